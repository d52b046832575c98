// Kimbra as the runtime knows it: its command, its help, its banner, its
// colour file, and a stop at a pause that ends the listing only.
#pragma once

#include <string>
#include <string_view>

#include "door/program_hooks.h"

namespace lister {

class Kimbra : public door::ProgramHooks {
 public:
  std::string_view CommandName() const override { return "kimbra"; }
  std::string_view Operands() const override { return "AREA-DIRECTORY"; }
  std::string_view Summary() const override { return "Lists one file area's FILES.BBS for the caller."; }
  std::string Banner(std::string_view version) const override {
    return "Kimbra " + std::string(version) + " - file area lister";
  }
  door::PauseStop StopAtPause() const override { return door::PauseStop::kListing; }
  // The colour configuration both doors share.
  std::string_view ColourFile() const override { return "tolvex.cfg"; }
};

}  // namespace lister
