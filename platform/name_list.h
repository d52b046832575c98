// Names in one buffer, each followed by a NUL: a directory's names come in
// and go on to the search without a string of their own, and each is at
// hand both as a view and as the C string the host's calls take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class NameList {
 public:
  void Reserve(size_t names, size_t bytes) {
    starts_.reserve(starts_.size() + names);
    text_.reserve(text_.size() + bytes);
  }
  void Add(std::string_view name) {
    starts_.push_back(text_.size());
    text_.append(name);
    text_.push_back('\0');
  }
  size_t size() const { return starts_.size(); }
  // The bytes of all names, their NULs included.
  size_t text_size() const { return text_.size(); }
  std::string_view operator[](size_t i) const { return {CString(i), End(i) - starts_[i]}; }
  // Valid until the next Add.
  const char* CString(size_t i) const { return text_.data() + starts_[i]; }

 private:
  // Where the name's NUL stands.
  size_t End(size_t i) const { return (i + 1 < starts_.size() ? starts_[i + 1] : text_.size()) - 1; }

  std::string text_;
  std::vector<size_t> starts_;
};

}  // namespace platform
