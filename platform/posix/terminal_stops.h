// A terminal in a mode of the door's own across job-control stops from
// outside: SIGTSTP gives the terminal back in the mode it had before the
// door and then stops the process as its default action would; SIGCONT
// puts the door's mode back, after a SIGTSTP as after a SIGSTOP. (In raw
// mode the terminal itself sends no stop signal: Ctrl-Z is just a key.)
// The handlers can reach only static storage, so there is one at a time.
// A stop signal that the door was started with ignored stays ignored.
#pragma once

#include <signal.h>
#include <termios.h>

namespace platform {

class TerminalStops {
 public:
  TerminalStops(int fd, const termios& before, const termios& door_mode);
  ~TerminalStops();
  TerminalStops(const TerminalStops&) = delete;
  TerminalStops& operator=(const TerminalStops&) = delete;

  // The mode that a continue puts back from now on.
  void SetDoorMode(const termios& door_mode);

 private:
  // What the signals did before, put back at the end.
  struct sigaction old_stop_ {};
  struct sigaction old_continue_ {};
};

}  // namespace platform
