// Small text helpers the tests share.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// The doors' prompts as the caller sees them: the end, the plain page
// prompt and the close of the three-way page prompt.
inline constexpr char kEndPrompt[] = "Press [ANY] key to continue:";
inline constexpr char kContinuePrompt[] = "Continue? [Y/n]:";
inline constexpr char kThreeWayPrompt[] = ">ackscroll :";

// A FILES.BBS file line: the name in a field of 12, then the description.
inline std::string FilesBbsEntry(const std::string& name, const std::string& description) {
  std::string field = name;
  field.resize(12, ' ');
  return field + description;
}

// How often `what` stands in `text`, overlaps included.
inline size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace testing_support
