// The names of a path, as DOS and the host fold them, and a host path's
// split into its directory and its last name.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform {

// Appends the names of `text`, which any of `separators` part, to `out`:
// "." dropped, ".." taking back the name before it. `Name` is a string,
// or a string_view into `text`.
template <typename Name>
void AppendComponents(std::string_view text, std::string_view separators, std::vector<Name>& out) {
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = std::min(text.find_first_of(separators, i), text.size());
    std::string_view part = text.substr(i, j - i);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.emplace_back(part);
    }
    i = j + 1;
  }
}

// A host path at its last '/': the directory with that '/' (empty when
// there is none) and the name after it.
struct HostPathParts {
  std::string_view directory;
  std::string_view name;
};

constexpr HostPathParts SplitHostPath(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace platform
