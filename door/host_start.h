// The start from a command line (any option given): the host's drop file,
// named or found in a directory, read in its own format as today's hosts
// write it, the caller's line as --line or the file gives it, and the
// caller's record from EXITINFO.BBS beside it or from the file itself.
#pragma once

#include <string>

#include "door/host_dropfiles.h"
#include "door/session.h"

namespace door {

// The drop file that a directory holds (empty: the current one): of the
// files of a format's name (DORINFOn.DEF of the node --node gives; only
// those of `only` when given), the newest; of equally new ones, the format
// that comes first, then the name in byte order. Empty when there is none.
std::string FindDropFile(Session& s, const std::string& dir, const DropFormat* only = nullptr);

// ReadDropFile under the command-line start.
void ReadHostDropFile(Session& s);
// ReadUserRecord under the command-line start.
void ReadHostUserRecord(Session& s);

}  // namespace door
