// Whole files for the command-line tools: read at once, and replaced at
// once so that a reader sees the old file or the new one, never a part.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bytes of `path`, a regular file or a pipe of at most `max_bytes`;
// nothing and `error` set (the reason) when it cannot be read, is
// something else (a device is never read), or is longer.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t max_bytes, std::string& error);

// Writes `bytes` to a new file beside the file that `path` names (at the
// end of its links: a link stays a link), flushes it to the disk and
// renames it over that file. A file already there keeps its owner, group
// and permission bits; a new one gets 0666 less the umask. Anything but a
// regular file under the name is left alone. On any failure the new file
// is removed, the file is as it was, and the result is the reason; "" on
// success.
std::string ReplaceWholeFile(const std::string& path, std::string_view bytes);

}  // namespace platform
