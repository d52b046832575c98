// What a directory holds under many names at once: for a large search the
// kernel's per-name lookups take most of the time, and they run well side
// by side, so the names are looked at on a few threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/host_file_system.h"

namespace platform {

// One thread for every so many names: below twice as many the calling
// thread does it alone, since starting one costs more than it saves.
inline constexpr size_t kNamesPerThread = 2048;
inline constexpr unsigned kMostThreads = 8;

// The cores this process may run on.
unsigned UsableCores();

// How many threads pay for `names` names with `cores` cores (0 when
// unknown), the calling thread included.
unsigned StatThreads(size_t names, unsigned cores);

// Looks at every name of `names` (relative to the directory open as
// `dir_fd`, links followed) and writes its status to the same place of
// `out`, which is as long as `names`; on `threads` threads, the calling
// one included, or on fewer when no more can be started.
void StatNames(int dir_fd, std::span<const char* const> names, std::span<NameStatus> out, unsigned threads);

}  // namespace platform
