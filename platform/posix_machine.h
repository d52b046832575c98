// The machine the programs run on: Linux with standard input as the local
// keyboard, standard output as the local screen, and a FOSSIL driver over
// the connection that FOSSIL_COMn names.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/posix_fossil.h"
#include "platform/posix_keyboard.h"
#include "platform/posix_screen.h"
#include "platform/signals.h"

namespace platform {

class PosixMachine : public Machine {
 public:
  PosixMachine(int argc, char** argv);
  ~PosixMachine() override;

  DosFileSystem& Files() override { return files_; }
  bool KeyPressed() override { return keyboard_.KeyPressed(); }
  uint8_t ReadKey() override;
  bool LocalSessionLost() override { return signals_.Raised() || keyboard_.Ended(); }
  void WriteScreen(std::string_view bytes) override { screen_.Write(bytes); }
  void ClearLocalScreen() override { screen_.ClearScreen(); }
  void Sound(unsigned hertz) override;
  void NoSound() override;
  void Delay(unsigned milliseconds) override;
  CalendarDate Today() override;
  std::optional<std::string> Environment(std::string_view name) override;
  std::string Argument(int index) override;
  void Fossil(Registers& regs) override { fossil_.Call(regs); }
  void MultitaskerDetect(Registers& regs) override;
  void Multitasker(Registers& regs) override;

 private:
  void FlushAll();
  void UseStandardStreamsForTheCaller();
  void GiveUpTimeSlice();

  std::vector<std::string> args_;
  SignalWatch signals_;
  DosFileSystem files_;
  PosixScreen screen_;
  PosixKeyboard keyboard_;
  PosixFossil fossil_;
  int speaker_fd_ = -1;
  int local_screen_file_ = -1;
};

}  // namespace platform
