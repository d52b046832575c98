// The end of a start that cannot go on, and the opening of the FOSSIL
// driver on the session's port: shared by the start with no options and
// the start from a command line.
#pragma once

#include <string_view>

#include "door/session.h"

namespace door {

inline constexpr char kNoDriver[] = "#ERROR: Fossil driver not found!";
inline constexpr char kNoDorinfo1[] = "#ERROR: DorInfo1.Def not found!";

// The start-up failure: the local screen cleared, the alarm, the message
// on the local screen only, exit code 0; nothing reaches the caller. The
// sysop's log gets the message and `detail`, when given, after it.
[[noreturn]] void StartupFailure(Session& s, std::string_view message, std::string_view detail = {});

// The driver on the session's port; with no line there, the start-up
// failure, and the sysop's log says why. A port set to telnet:door32 is
// first given the socket that the node's DOOR32.SYS hands over.
void InitDriver(Session& s);

}  // namespace door
