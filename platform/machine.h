// The seam between the door runtime and the machine it runs on: what DOS,
// the BIOS, the FOSSIL driver and the multitasker provide. Two machines
// stand behind it: PosixMachine for the programs, SimMachine for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/log_entry.h"
#include "platform/machine_calls.h"
#include "platform/registers.h"

namespace platform {

// The longest an ending session waits for a caller who takes nothing.
inline constexpr std::chrono::seconds kEndingStall{30};

struct CalendarDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

class Machine {
 public:
  virtual ~Machine() = default;

  // Files, DOS paths and the directory search.
  virtual DosFileSystem& Files() = 0;

  // Local keyboard: a test that does not wait, and a read of one character
  // (function and cursor keys as 0 followed by the scan code).
  virtual bool KeyPressed() = 0;
  virtual uint8_t ReadKey() = 0;
  // True once nobody can be at the local side any more (local input ended)
  // or a terminating signal arrived; a local session then ends as on a
  // lost carrier.
  virtual bool LocalSessionLost() = 0;
  // True once a terminating signal arrived: a session in either mode ends
  // as on a lost carrier at its next wait or key test.
  virtual bool Terminated() = 0;

  // Local screen (standard output).
  virtual void WriteScreen(std::string_view bytes) = 0;
  // The screen driver's clear: never an escape sequence into a redirected
  // output.
  virtual void ClearLocalScreen() = 0;

  // Speaker and clock.
  virtual void Sound(unsigned hertz) = 0;
  virtual void NoSound() = 0;
  virtual void Delay(unsigned milliseconds) = 0;
  virtual CalendarDate Today() = 0;

  // Process environment and command line (argument 0 is the program).
  virtual std::optional<std::string> Environment(std::string_view name) = 0;
  virtual std::string Argument(int index) = 0;

  // A setting that the command line gives or the host's drop file implies
  // (FOSSIL_COM1, DOS_DRIVE_C, RA, ...): it wins over the environment
  // variable of the same name, for Environment() and the machine's own use.
  virtual void SetSetting(std::string_view name, std::string_view value) = 0;
  // The rows of the caller's terminal where the caller's line is a
  // terminal that knows its size (locally: the screen's); nothing else.
  virtual std::optional<uint16_t> CallerRows() = 0;
  // One entry for the sysop's log, where the command line named one (the
  // machine adds the time); nothing is written otherwise.
  virtual void LogForSysop(const LogEntry& entry) = 0;
  // The session has begun to end (one of the console's exits): from here
  // on no wait for the caller's line lasts longer than kEndingStall
  // without a byte moving; what the caller has not taken by then is
  // dropped, and the log says so.
  virtual void SessionEnding() = 0;

  // A caller's state kept between runs in the state directory that the
  // command line named: the text last kept under `key` (any text, a
  // caller's name say), nothing when there is none or no directory.
  virtual std::optional<std::string> ReadState(std::string_view key) = 0;
  // Keeps `text` under `key`, whole or not at all; false when it could not
  // be kept (no directory named is no failure: nothing is kept).
  virtual bool WriteState(std::string_view key, std::string_view text) = 0;

  // Interrupt 14h: the FOSSIL driver.
  virtual void Fossil(Registers& regs) = 0;
  // Why the driver's last initialisation (function 04h) found no line, for
  // the sysop's log; empty when it found one or cannot say.
  virtual std::string LineFailure() = 0;
  // Interrupt 21h AX=2B01h (kMultitaskerDetect): the multitasker presence
  // test.
  virtual void MultitaskerDetect(Registers& regs) = 0;
  // Interrupt 15h: the multitasker's calls (kMultitaskerGiveUpSlice, ...).
  virtual void Multitasker(Registers& regs) = 0;
};

}  // namespace platform
