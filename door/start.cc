#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/about.h"
#include "door/command_line.h"
#include "door/host_dropfiles.h"
#include "door/run.h"
#include "platform/path_components.h"
#include "platform/posix/operator_messages.h"
#include "platform/posix/posix_machine.h"

namespace door {
namespace {

void WriteAll(int fd, const std::string& text) {
  std::string_view v = text;
  while (!v.empty()) {
    ssize_t n = write(fd, v.data(), v.size());
    if (n <= 0) return;
    v.remove_prefix(static_cast<size_t>(n));
  }
}

// A drop file the command line names is a directory, or a file of a name
// the doors know; a missing file of a known name is the run's start-up
// failure, reported to the caller's screen as the host's missing files are.
std::string CheckDropFile(const std::string& path) {
  if (path.empty()) return {};
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  if (path.back() == '/') return {};  // a directory, missing: the start-up failure
  if (FormatOfName(platform::SplitHostPath(path).name) != nullptr) return {};
  return "--dropfile: " + Quoted(path) + " is no directory and no " + DropFormatNames();
}

}  // namespace

int StartDoor(int argc, char** argv, const ProgramHooks& program, const DoorMain& body) {
  ParsedStart start = ParseStartOptions(std::vector<std::string>(argv, argv + argc));
  std::string name(program.CommandName());
  if (start.action == StartAction::kRun) start.error = CheckDropFile(start.options.drop_file);
  if (!start.error.empty()) start.action = StartAction::kError;
  switch (start.action) {
    case StartAction::kHelp: WriteAll(STDOUT_FILENO, HelpText(program)); return 0;
    case StartAction::kVersion: WriteAll(STDOUT_FILENO, VersionText(name)); return 0;
    case StartAction::kError:
      // Not to the caller: the exit code tells the sysop.
      if (!platform::StandardErrorIsTheConnection()) WriteAll(STDERR_FILENO, name + ": " + start.error + "\n");
      return kCommandLineError;
    case StartAction::kRun: break;
  }
  StartOptions& o = start.options;
  platform::PosixMachine machine({o.arguments, o.settings, o.log, o.state_directory, o.LineIsStdio()});
  return RunDoor(machine, program, body, std::move(o));
}

}  // namespace door
