// The run's own steps inside the console's exits: what a program undoes or
// keeps when a stop, an error or a lost carrier ends it.
#pragma once

namespace door {

// The object of a program's run, while it lives, is the session's
// `cleanup`; the exits call it, and nothing else does.
class ProgramCleanups {
 public:
  virtual ~ProgramCleanups() = default;

  // At a stop, at an error exit, and before the exit of a lost carrier.
  virtual void StopCleanup() {}
  virtual void ErrorCleanup() {}
  virtual void CarrierLostCleanup() {}
};

}  // namespace door
