// The host's files and directories that a session reads, opened so that a
// sysop learns why one could not be: each failure goes to the sysop's log
// with the host path tried and the system's reason ("cannot open
// /srv/bbs/files/prog/FILES.BBS: Permission denied"). What the caller and
// the local screen see of it stays the program's own.
#pragma once

#include <string>
#include <string_view>

#include "door/session.h"
#include "platform/host_file_system.h"

namespace door {

// Whether the session can do without a file that is not there.
enum class FileNeed {
  kRequired,  // every failed open is logged
  kOptional,  // one that is not there is not; one that is but will not open is
};

// Opens a file of the host's for reading, by its DOS or host path.
platform::File OpenHostFile(Session& s, std::string_view path, FileNeed need);

// The log's text for a directory that could not be listed: "cannot read
// /srv/bbs/files/prog: Permission denied".
std::string UnlistedText(std::string_view shown_directory, const platform::FileError& error);

}  // namespace door
