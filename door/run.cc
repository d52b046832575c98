/*
 * Runs the body on a fresh Session and maps a normal return, a SessionEnd, a run-time error or a
 * failed allocation to an exit code.
 */
#include "door/run.h"

#include <new>
#include <string>

#include "door/console.h"
#include "platform/run_time_error.h"

namespace door {
namespace {

int ReportRunTimeError(Session& s, const platform::RunTimeError& e) {
  std::string text = "Runtime error " + std::to_string(e.code);
  if (!e.reason.empty()) text += ": " + e.reason;
  try {
    // The log comes first, so a failing screen does not cost the sysop the entry.
    LogForSysop(s, platform::LogSeverity::kError, text);
    s.machine.WriteScreen(text + "\r\n");
  } catch (const platform::RunTimeError&) {
    // The screen itself failed; the exit code still tells.
  }
  return e.code;
}

}  // namespace

int RunDoor(platform::Machine& machine, const ProgramHooks& program, const DoorMain& body, StartOptions options) {
  Session session(machine, program, std::move(options));
  try {
    body(session);
    return 0;
  } catch (const SessionEnd& end) {
    return end.exit_code;
  } catch (const platform::RunTimeError& e) {
    // Pending output goes out before the error text to keep the order; a second failure here is
    // dropped so that the first one is reported.
    try {
      FlushOutput(session);  // what was shown before the failure
    } catch (const SessionEnd&) {
    } catch (const platform::RunTimeError&) {
    }
    return ReportRunTimeError(session, e);
  } catch (const std::bad_alloc&) {
    return ReportRunTimeError(session, {platform::kErrorOutOfMemory, "out of memory"});
  }
}

}  // namespace door
