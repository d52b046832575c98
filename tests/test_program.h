// A program for the runtime's own tests: a name and a banner of its own,
// the meaning of a stop at a pause that the test picks, and a log of the
// cleanups the exits ran.
#pragma once

#include <string>
#include <string_view>

#include "door/program_cleanups.h"
#include "door/program_hooks.h"

namespace testing_support {

class TestProgram : public door::ProgramHooks, public door::ProgramCleanups {
 public:
  explicit TestProgram(door::PauseStop stop = door::PauseStop::kRun) : stop_at_pause(stop) {}

  std::string_view CommandName() const override { return "testdoor"; }
  std::string_view Operands() const override { return "THING"; }
  std::string_view Summary() const override { return "Does what a test asks."; }
  std::string Banner(std::string_view version) const override {
    return "Testdoor " + std::string(version) + " - a door under test";
  }
  door::PauseStop StopAtPause() const override { return stop_at_pause; }
  // The colour file the fixtures write.
  std::string_view ColourFile() const override { return "tolvex.cfg"; }

  void StopCleanup() override { log += "stop;"; }
  void ErrorCleanup() override { log += "error;"; }
  void CarrierLostCleanup() override { log += "carrier;"; }

  door::PauseStop stop_at_pause;
  std::string log;
};

}  // namespace testing_support
