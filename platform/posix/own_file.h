// A scratch file of one process under a fixed name, in a directory that
// other processes may share (several sessions started in one node
// directory). The file is always a new one, never an existing file reached
// through the name, and while it is open it holds a lock that tells the
// others that the name is in use.
#pragma once

#include <string>

#include "platform/posix/host_file.h"

namespace platform {

// Creates a new file for `host_path`, open for reading and appending and
// locked for as long as it is open. Whatever else stands under the name (a
// file that no live process holds, a link of either kind, a pipe, a
// device) is removed first; nothing is opened through a link, and no open
// can block. When the name is held by a live process, or cannot be freed
// (a directory), the file is made without a name in the same directory and
// serves just as well. A failure gives no descriptor and the DOS error.
HostFile CreateOwnFile(const std::string& host_path);

// Erases `host_path` when it still names `file`. 0 also when the name has
// gone or stands for another file by now (which is not this process's to
// erase); otherwise the DOS error of the failed erase.
int EraseOwnFile(const std::string& host_path, const HostFile& file);

// A file without a name in the directory of `host_path`, open for reading
// and appending: where the file system cannot make an unnamed file at
// once, one with a fresh name beside `host_path` whose name goes at once.
HostFile CreateUnnamedFile(const std::string& host_path);
// That second way alone, open for tests.
HostFile CreateUnnamedThroughAName(const std::string& host_path);

}  // namespace platform
