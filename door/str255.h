// A text of 0 to 255 8-bit characters. Every assignment and concatenation
// is cut to 255 characters without error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

class Str255 {
 public:
  static constexpr size_t kMaxLength = 255;

  Str255() = default;
  Str255(std::string_view text) : text_(text.substr(0, kMaxLength)) {}  // NOLINT: texts convert freely
  Str255(const char* text) : Str255(std::string_view(text)) {}          // NOLINT
  Str255(const std::string& text) : Str255(std::string_view(text)) {}   // NOLINT

  size_t length() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  // Character at position `pos`, counted from 1.
  uint8_t at(size_t pos) const { return static_cast<uint8_t>(text_[pos - 1]); }
  uint8_t first() const { return at(1); }
  uint8_t last() const { return at(length()); }
  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }

  Str255& operator+=(std::string_view more) {
    text_.append(more.substr(0, kMaxLength - text_.size()));
    return *this;
  }
  Str255& operator+=(char c) {
    if (text_.size() < kMaxLength) text_.push_back(c);
    return *this;
  }
  friend Str255 operator+(Str255 a, std::string_view b) { return a += b; }
  friend Str255 operator+(Str255 a, const Str255& b) { return a += b.view(); }
  friend Str255 operator+(Str255 a, const char* b) { return a += std::string_view(b); }
  friend Str255 operator+(Str255 a, const std::string& b) { return a += std::string_view(b); }
  friend Str255 operator+(Str255 a, char c) { return a += c; }
  friend Str255 operator+(std::string_view a, const Str255& b) { return Str255(a) += b.view(); }
  friend Str255 operator+(const char* a, const Str255& b) { return Str255(a) += b.view(); }

  bool operator==(const Str255& other) const = default;
  bool operator==(std::string_view other) const { return text_ == other; }
  bool operator==(const char* other) const { return text_ == other; }
  bool operator==(const std::string& other) const { return text_ == other; }

 private:
  std::string text_;
};

}  // namespace door
