// A simulated machine for fast in-process tests: a virtual clock whose
// waits take no real time and are recorded, scripted local keys, a
// scripted caller's line with a record of every FOSSIL call, and files in
// memory (or, where a test hands it a host file system, in a real host
// directory).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/sim/memory_file_system.h"

namespace platform {

// Thrown when a simulated session would wait for ever: the script has
// nothing more to give and the door is still waiting.
struct SimulationStalled : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SimMachine : public Machine {
 public:
  struct FossilCall {
    Registers in;
    Registers out;
    std::string block;  // the bytes of a block call
  };
  struct Tone {
    uint64_t at_ms;
    unsigned hertz;  // 0: silence from here
  };

  // Files in `disk`, the current directory `host_cwd` there (made when
  // missing); drive C: is "/" unless DOS_DRIVE_C names another.
  struct InMemory {
    std::string host_cwd = "/";
  };
  explicit SimMachine(const InMemory& in_memory);
  SimMachine();
  // Files in `host` (the host's disk, where the test hands it the POSIX
  // file system), the current directory `host_cwd`.
  SimMachine(HostFileSystem& host, std::string host_cwd);

  // --- script ---
  // The files of a machine in memory.
  MemoryFileSystem disk;
  std::map<std::string, std::string> env;
  std::vector<std::string> args{"door"};
  CalendarDate today{2026, 12, 21};
  // Local keys, each available from its time on.
  void TypeLocal(std::string_view keys, uint64_t at_ms = 0);
  // When set, local input ends once the scripted keys are used up.
  bool local_input_ends = false;
  // A terminating signal arrives at this time.
  std::optional<uint64_t> signal_at_ms;
  // Caller's bytes, each received from its time on.
  void TypeRemote(std::string_view bytes, uint64_t at_ms = 0);
  bool fossil_installed = true;
  // Why a driver that is not installed found no line.
  std::string line_failure;
  uint8_t fossil_revision = 5;
  bool multitasker_present = true;
  // The carrier drops after this many bytes have been sent.
  std::optional<size_t> carrier_drop_after_sent;
  // The carrier drops at this time.
  std::optional<uint64_t> carrier_drop_at_ms;
  // Virtual time after which a wait that nothing can end is an error.
  uint64_t stall_limit_ms = 3600ull * 1000;

  // The caller's terminal rows that CallerRows gives.
  std::optional<uint16_t> caller_rows;

  // --- record ---
  // Each entry's line as a file holds it, and its severity.
  std::vector<std::string> sysop_log;
  std::vector<LogSeverity> sysop_log_severities;
  bool session_ending = false;  // an exit has begun
  std::map<std::string, std::string> state;
  bool state_writable = true;
  std::string screen;    // everything written to the local screen
  int local_clears = 0;  // screen-driver clears
  std::string sent;      // every byte the caller received
  std::vector<FossilCall> fossil_calls;
  std::vector<uint16_t> multitasker_calls;  // AX of each int 15h call
  std::vector<unsigned> delays;             // each Delay in ms
  std::vector<Tone> tones;
  uint64_t now_ms = 0;
  // A mark in `screen` and `sent` at each delay, to see what came before.
  std::vector<std::pair<size_t, size_t>> delay_marks;

  // --- Machine ---
  DosFileSystem& Files() override { return files_; }
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  bool LocalSessionLost() override;
  bool Terminated() override { return signal_at_ms && now_ms >= *signal_at_ms; }
  void WriteScreen(std::string_view bytes) override { screen.append(bytes); }
  void ClearLocalScreen() override { ++local_clears; }
  void Sound(unsigned hertz) override { tones.push_back({now_ms, hertz}); }
  void NoSound() override { tones.push_back({now_ms, 0}); }
  void Delay(unsigned milliseconds) override;
  CalendarDate Today() override { return today; }
  std::optional<std::string> Environment(std::string_view name) override;
  std::string Argument(int index) override;
  void SetSetting(std::string_view name, std::string_view value) override {
    env[std::string(name)] = std::string(value);
  }
  std::optional<uint16_t> CallerRows() override { return caller_rows; }
  void LogForSysop(const LogEntry& entry) override {
    sysop_log.push_back(entry.Line());
    sysop_log_severities.push_back(entry.severity);
  }
  void SessionEnding() override { session_ending = true; }
  std::optional<std::string> ReadState(std::string_view key) override {
    auto it = state.find(std::string(key));
    if (it == state.end()) return std::nullopt;
    return it->second;
  }
  bool WriteState(std::string_view key, std::string_view text) override {
    if (!state_writable) return false;
    state[std::string(key)] = std::string(text);
    return true;
  }
  void Fossil(Registers& regs) override;
  std::string LineFailure() override { return fossil_installed ? std::string() : line_failure; }
  void MultitaskerDetect(Registers& regs) override;
  void Multitasker(Registers& regs) override;

 private:
  struct Timed {
    uint64_t at_ms;
    uint8_t byte;
  };
  bool Carrier() const;
  bool RemoteReady() const;
  void Advance(uint64_t ms);

  DosFileSystem files_;
  std::deque<Timed> local_;
  std::deque<Timed> remote_;
  bool port_open_ = false;
  unsigned idle_polls_ = 0;
};

}  // namespace platform
