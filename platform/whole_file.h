// Whole files for the command-line tools: read at once, and replaced at
// once so that a reader sees the old file or the new one, never a part.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bytes of `path`; nothing and `error` set (the system's reason) when
// it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error);

// Writes `bytes` to a new file in the directory of `path`, flushes it to
// the disk and renames it over `path`. A file already there keeps its
// permission bits; a new one gets 0666 less the umask. On any failure the
// new file is removed, `path` is as it was, and the result is the reason;
// "" on success.
std::string ReplaceWholeFile(const std::string& path, std::string_view bytes);

}  // namespace platform
