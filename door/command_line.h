// The doors' command line read into StartOptions: where the host's drop
// file is, the caller's line, and every setting a host that replaces the
// environment must be able to give; --help's text and the one-line
// messages of its errors. With no option the doors start as they always
// have.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/start_options.h"

namespace door {

class ProgramHooks;

// A command-line error: no run-time error number, and nothing has been
// sent to the caller.
inline constexpr int kCommandLineError = 64;

enum class StartAction { kRun, kHelp, kVersion, kError };

struct ParsedStart {
  StartAction action = StartAction::kRun;
  StartOptions options;
  std::string error;  // for kError: one line, without the program's name
};

ParsedStart ParseStartOptions(const std::vector<std::string>& argv);

// The words of the command line beyond the program's operands (as many
// as its help names): some hosts append words of their own, which the
// doors leave alone.
std::vector<std::string> AppendedWords(const StartOptions& options, const ProgramHooks& program);

// What --help prints.
std::string HelpText(const ProgramHooks& program);

// A text as a one-line message shows it: quoted, control characters as
// '?', cut after 80 characters.
std::string Quoted(std::string_view value);

}  // namespace door
