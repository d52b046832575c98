// Bytes gathered for one write: room fixed when it is made, so that adding
// a text is one copy, with no allocation and no growth.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace door {

class OutputBuffer {
 public:
  explicit OutputBuffer(size_t room) : bytes_(std::make_unique_for_overwrite<char[]>(room)), room_(room) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t room_left() const { return room_ - size_; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  // Clearing or cutting keeps the bytes in place until the next append:
  // a view of them taken before stays readable until then.
  void clear() { size_ = 0; }
  // Keeps the first `size` bytes.
  void CutTo(size_t size) { size_ = std::min(size, size_); }
  // The caller makes sure that `text` fits in the room left.
  void Append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(bytes_.get() + size_, text.data(), text.size());
    size_ += text.size();
  }
  // Writes a text in place: `put` writes from the place it is given and
  // gives back where the text ends. The caller makes sure that it fits.
  template <typename Put>
  void AppendInPlace(Put put) {
    char* end = put(bytes_.get() + size_);
    size_ = static_cast<size_t>(end - bytes_.get());
  }
  // Adds a text of any length: what is gathered is flushed first, then the
  // text goes in in blocks, each flushed as soon as it is in.
  template <typename Flush>
  void AppendInBlocks(std::string_view text, size_t block, Flush flush) {
    flush();
    while (!text.empty()) {
      std::string_view part = text.substr(0, block);
      Append(part);
      text.remove_prefix(part.size());
      flush();
    }
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t room_;
  size_t size_ = 0;
};

}  // namespace door
