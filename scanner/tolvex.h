// Tolvex as the runtime knows it: its command, its help, its banner, its
// colour file, and a stop at a pause that ends the whole scan.
#pragma once

#include <string>
#include <string_view>

#include "door/program_hooks.h"

namespace scanner {

class Tolvex : public door::ProgramHooks {
 public:
  std::string_view CommandName() const override { return "tolvex"; }
  std::string_view Operands() const override { return ""; }
  std::string_view Summary() const override {
    return "Lists the files new since a day the caller picks, area by area.";
  }
  std::string Banner(std::string_view version) const override {
    return "Tolvex " + std::string(version) + " - new files scanner";
  }
  door::PauseStop StopAtPause() const override { return door::PauseStop::kRun; }
  // The colour configuration both doors share.
  std::string_view ColourFile() const override { return "tolvex.cfg"; }
};

}  // namespace scanner
