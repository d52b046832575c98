#include "door/run.h"

#include <new>
#include <string>

#include "door/console.h"
#include "platform/run_time_error.h"

namespace door {
namespace {

int ReportRunTimeError(platform::Machine& machine, const platform::RunTimeError& e) {
  try {
    std::string text = "Runtime error " + std::to_string(e.code);
    if (!e.reason.empty()) text += ": " + e.reason;
    machine.WriteScreen(text + "\r\n");
  } catch (const platform::RunTimeError&) {
    // The screen itself failed; the exit code still tells.
  }
  return e.code;
}

}  // namespace

int RunDoor(platform::Machine& machine, Program program, const DoorMain& body) {
  Session session(machine, program);
  try {
    body(session);
    return 0;
  } catch (const SessionEnd& end) {
    return end.exit_code;
  } catch (const platform::RunTimeError& e) {
    try {
      FlushOutput(session);  // what was shown before the failure
    } catch (const SessionEnd&) {
    } catch (const platform::RunTimeError&) {
    }
    return ReportRunTimeError(machine, e);
  } catch (const std::bad_alloc&) {
    return ReportRunTimeError(machine, {platform::kErrorOutOfMemory, "out of memory"});
  }
}

}  // namespace door
