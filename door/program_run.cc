#include "door/program_run.h"

#include "door/colours.h"
#include "door/console.h"
#include "door/dropfiles.h"
#include "door/session.h"

namespace door {
namespace {

// ReadDropFile comes first: every output and every exit depends on the
// session mode, the port and the ANSI flag it sets.
void StartUp(Session& s, ProgramSteps& steps) {
  ReadDropFile(s);
  ReadUserRecord(s);
  s.last_call_date_key = LastCallKey(s);
  ClearScreen(s);
  steps.AfterClearScreen();
  FindHostDirectory(s);
  LoadColours(s);
}

// The key is not used.
void EndPrompt(Session& s, const ProgramSteps& steps) {
  if (s.Ansi()) Print(s, steps.EndPromptColour());
  PrintLine(s, "");
  Print(s, "Press [ANY] key to continue:");
  WaitKey(s);
}

}  // namespace

void RunProgram(Session& s, ProgramSteps& steps) {
  StartUp(s, steps);
  steps.RunListing();
  EndPrompt(s, steps);
  steps.AfterEndPrompt();
  NormalExit(s);
}

}  // namespace door
