// All the runtime knows of who the program it runs is: its command, its
// help, its banner, its colour file, and what a stop at a pause means to it.
// The runtime names no program and no program's file.
#pragma once

#include <string>
#include <string_view>

namespace door {

// What S at a pause prompt stops.
enum class PauseStop {
  kRun,      // the whole run: the stop's cleanup, then the normal exit
  kListing,  // what is being listed: the program goes on after it
};

// A program gives the runtime one object of its own for the whole start.
class ProgramHooks {
 public:
  virtual ~ProgramHooks() = default;

  // The name as a command: --help, --version, command-line errors and the
  // sysop's log.
  virtual std::string_view CommandName() const = 0;
  // What --help's usage line names after "[OPTION]..."; empty for nothing.
  virtual std::string_view Operands() const = 0;
  // --help's one line on what the program does, without its line end.
  virtual std::string_view Summary() const = 0;
  // The line that the normal exit shows, with the doors' version.
  virtual std::string Banner(std::string_view version) const = 0;
  virtual PauseStop StopAtPause() const = 0;
  // The colour configuration that LoadColours reads, in the current
  // directory or the host directory.
  virtual std::string_view ColourFile() const = 0;
};

}  // namespace door
