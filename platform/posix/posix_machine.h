// The machine the programs run on: Linux with standard input as the local
// keyboard, standard output as the local screen, and a FOSSIL driver over
// the connection that FOSSIL_COMn names.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/posix/host_file.h"
#include "platform/posix/input_arrivals.h"
#include "platform/posix/input_look.h"
#include "platform/posix/operator_messages.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_fossil.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_screen.h"
#include "platform/posix/signals.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/posix/state_directory.h"
#include "platform/posix/sysop_log.h"

namespace platform {

class PosixMachine : public Machine {
 public:
  // Settings given on the command line win over the environment.
  using Settings = std::map<std::string, std::string, std::less<>>;
  struct Start {
    std::vector<std::string> args;  // the program, then its arguments
    Settings settings;
    // The sysop's log: a file, "syslog" or "syslog:SOCKET"; empty: none.
    std::string log;
    // Where callers' state is kept; empty: nowhere.
    std::string state_directory;
    // The command line puts the caller on standard input and output: from
    // the start, nothing but the caller's bytes goes to standard output.
    bool caller_on_stdio = false;
  };
  explicit PosixMachine(Start start);
  ~PosixMachine() override;

  DosFileSystem& Files() override { return files_; }
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  bool LocalSessionLost() override { return signals_.Raised() || keyboard_.Ended(); }
  bool Terminated() override { return signals_.Raised(); }
  void WriteScreen(std::string_view bytes) override;
  void ClearLocalScreen() override { screen_.ClearScreen(); }
  void Sound(unsigned hertz) override;
  void NoSound() override;
  void Delay(unsigned milliseconds) override;
  CalendarDate Today() override;
  std::optional<std::string> Environment(std::string_view name) override;
  std::string Argument(int index) override;
  void SetSetting(std::string_view name, std::string_view value) override;
  std::optional<uint16_t> CallerRows() override;
  void LogForSysop(const LogEntry& entry) override { log_.Write(entry); }
  void SessionEnding() override;
  std::optional<std::string> ReadState(std::string_view key) override;
  bool WriteState(std::string_view key, std::string_view text) override;
  void Fossil(Registers& regs) override { fossil_.Call(regs); }
  std::string LineFailure() override { return fossil_.line_failure(); }
  void MultitaskerDetect(Registers& regs) override;
  void Multitasker(Registers& regs) override;

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

  void FlushAll();
  // Writes the local screen out, waiting while it takes nothing. A
  // terminating signal or the caller's hang-up ends the wait early (what
  // is left stays buffered), and so does the deadline; once the session is
  // lost, only a deadline (an exit's wait) makes it wait at all.
  void WriteOutScreen(Clock::time_point deadline);
  // A terminating signal came, or the caller's line has lost its carrier.
  bool SessionLost() const { return signals_.Raised() || fossil_.LineLost(); }
  // Once: the keyboard and the local screen leave the standard streams.
  void UseStandardStreamsForTheCaller();
  void GiveUpTimeSlice();
  // An event of the machine's own for the sysop's log.
  void Log(LogSeverity severity, std::string text) { log_.Write({severity, program_, {}, std::move(text)}); }
  // One look, without waiting, at the keyboard and at the line while it
  // has nothing waiting: whatever has arrived is taken in.
  void LookAtInput();
  // The line's descriptor for a look: none while the driver holds input.
  int LineToLookAt() const { return fossil_.HasInput() ? -1 : fossil_.poll_fd(); }

  StandardDescriptors standard_descriptors_;  // before anything is opened
  std::vector<std::string> args_;
  Settings settings_;
  OperatorMessages operator_messages_;
  SysopLog log_;
  std::optional<StateDirectory> state_;  // none named: nothing is kept
  SignalWatch signals_;
  PosixFileSystem host_files_;
  DosFileSystem files_;
  PosixScreen screen_;
  PosixKeyboard keyboard_;
  PosixFossil fossil_;
  InputLook input_look_;
  InputArrivals arrivals_;
  int speaker_fd_ = -1;
  // The program's name in messages and the sysop's log.
  std::string program_;
  // The operator's copy of the screen while the caller has the standard
  // streams.
  HostFile local_screen_file_;
  std::string screen_copy_path_;
  bool standard_streams_given_ = false;
};

}  // namespace platform
