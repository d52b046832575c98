// A text of 0 to 255 8-bit characters, held in place as DOS held it: a
// length and the characters, with no allocation. Every assignment and
// concatenation is cut to 255 characters without error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace door {

class Str255 {
 public:
  static constexpr size_t kMaxLength = 255;

  Str255() = default;
  Str255(std::string_view text) { Assign(text); }                      // NOLINT: texts convert freely
  Str255(const char* text) : Str255(std::string_view(text)) {}         // NOLINT
  Str255(const std::string& text) : Str255(std::string_view(text)) {}  // NOLINT
  Str255(const Str255& other) { Assign(other.view()); }
  Str255& operator=(const Str255& other) {
    if (this != &other) Assign(other.view());
    return *this;
  }

  size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Character at position `pos`, counted from 1.
  uint8_t at(size_t pos) const { return static_cast<uint8_t>(chars_[pos - 1]); }
  uint8_t first() const { return at(1); }
  uint8_t last() const { return at(length()); }
  std::string_view view() const { return {chars_, length_}; }
  operator std::string_view() const { return view(); }  // NOLINT: a text is readable as a view
  std::string str() const { return std::string(view()); }
  char* data() { return chars_; }

  Str255& operator+=(std::string_view more) {
    size_t n = std::min(more.size(), kMaxLength - length_);
    std::memcpy(chars_ + length_, more.data(), n);
    length_ = static_cast<uint8_t>(length_ + n);
    return *this;
  }
  Str255& operator+=(char c) {
    if (length_ < kMaxLength) chars_[length_++] = c;
    return *this;
  }
  // Appends `n` copies of `c`, as far as there is room.
  Str255& Append(size_t n, char c) {
    n = std::min(n, kMaxLength - length_);
    std::memset(chars_ + length_, c, n);
    length_ = static_cast<uint8_t>(length_ + n);
    return *this;
  }
  friend Str255 operator+(Str255 a, std::string_view b) { return a += b; }
  friend Str255 operator+(Str255 a, const Str255& b) { return a += b.view(); }
  friend Str255 operator+(Str255 a, const char* b) { return a += std::string_view(b); }
  friend Str255 operator+(Str255 a, const std::string& b) { return a += std::string_view(b); }
  friend Str255 operator+(Str255 a, char c) { return a += c; }
  friend Str255 operator+(std::string_view a, const Str255& b) { return Str255(a) += b.view(); }
  friend Str255 operator+(const char* a, const Str255& b) { return Str255(a) += b.view(); }

  bool operator==(const Str255& other) const { return view() == other.view(); }
  bool operator==(std::string_view other) const { return view() == other; }
  bool operator==(const char* other) const { return view() == other; }
  bool operator==(const std::string& other) const { return view() == other; }

 private:
  void Assign(std::string_view text) {
    length_ = static_cast<uint8_t>(std::min(text.size(), kMaxLength));
    std::memmove(chars_, text.data(), length_);
  }

  uint8_t length_ = 0;
  char chars_[kMaxLength];
};

}  // namespace door
