// Runs a door program on a machine and turns every way it can end into the
// process's exit code.
#pragma once

#include <functional>

#include "door/session.h"

namespace door {

using DoorMain = std::function<void(Session&)>;

// The one place that catches the exits: a SessionEnd carries its exit
// code; a run-time error is reported as "Runtime error N" and exits N.
int RunDoor(platform::Machine& machine, const ProgramHooks& program, const DoorMain& body, StartOptions options = {});

// The whole start of a door program from its command line: --help,
// --version and command-line errors (on standard error, exit code 64)
// before anything else, then the run on this machine.
int StartDoor(int argc, char** argv, const ProgramHooks& program, const DoorMain& body);

}  // namespace door
