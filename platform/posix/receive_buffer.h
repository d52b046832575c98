// A fixed number of bytes received, taken in the order they came. While it
// is full nothing more is read, so the sender waits in the connection's own
// buffers: the FOSSIL driver's receive buffer and the keyboard's type-ahead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform {

template <size_t Capacity>
class FixedReceiveBuffer {
 public:
  static constexpr size_t kCapacity = Capacity;

  bool Empty() const { return begin_ == end_; }
  bool Full() const { return end_ - begin_ == kCapacity; }
  size_t size() const { return end_ - begin_; }
  // The oldest byte; the buffer must not be empty.
  uint8_t Take() { return static_cast<uint8_t>(bytes_[begin_++]); }
  // Where the line may put what it reads next: all the room there is, the
  // waiting bytes moved to the front first. Then Added says how much came.
  std::span<char> Room() {
    if (begin_ > 0) {
      std::memmove(bytes_.data(), bytes_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    return std::span<char>(bytes_).subspan(end_);
  }
  void Added(size_t count) { end_ += count; }

 private:
  std::array<char, kCapacity> bytes_{};
  size_t begin_ = 0;
  size_t end_ = 0;
};

// What the FOSSIL driver holds of the caller's bytes.
using ReceiveBuffer = FixedReceiveBuffer<4096>;

}  // namespace platform
