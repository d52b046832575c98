// The course of every program's run: the common start-up, the program's
// own steps, and the common end prompt before the normal exit.
#pragma once

#include <string_view>

namespace door {

struct Session;

// What a program's run adds to the common course.
class ProgramSteps {
 public:
  virtual ~ProgramSteps() = default;

  // After the screen is cleared, before the host directory is found and
  // the colours are loaded: what the program asks before anything else.
  virtual void AfterClearScreen() {}
  // The program's own part, after the start-up: what it lists.
  virtual void RunListing() = 0;
  // The colour of the end prompt, sent only with ANSI.
  virtual std::string_view EndPromptColour() const = 0;
  // After the end prompt's key, before the normal exit.
  virtual void AfterEndPrompt() {}
};

// ReadDropFile, ReadUserRecord, the last-call key, ClearScreen,
// FindHostDirectory and LoadColours, in this order; then the program's
// listing, "Press [ANY] key to continue:" and NormalExit.
[[noreturn]] void RunProgram(Session& s, ProgramSteps& steps);

}  // namespace door
