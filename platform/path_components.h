// The names of a path, as DOS and the host fold them.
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

}  // namespace platform
