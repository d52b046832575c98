/*
 * Opens host files for reading and words failures for the sysop's log; a failed open and an
 * unlisted directory share one fallback from reason to error number.
 */
#include "door/host_files.h"

#include "door/console.h"

namespace door {
namespace {

// The system's reason, or the DOS error where the system gave none.
std::string Reason(const platform::FileError& error) {
  return error.reason.empty() ? "DOS error " + std::to_string(error.dos_error) : error.reason;
}

}  // namespace

platform::File OpenHostFile(Session& s, std::string_view path, FileNeed need) {
  platform::File file = s.machine.Files().OpenRead(path);
  // A failed open still returns its file, so the caller must test IsOpen(); under kRequired an
  // absent file is logged too.
  if (file.IsOpen() || (need == FileNeed::kOptional && file.Error().absent)) return file;
  LogForSysop(s, platform::LogSeverity::kWarning,
              "cannot open " + s.machine.Files().ShownPath(path) + ": " + Reason(file.Error()));
  return file;
}

std::string UnlistedText(std::string_view shown_directory, const platform::FileError& error) {
  return "cannot read " + std::string(shown_directory) + ": " + Reason(error);
}

}  // namespace door
