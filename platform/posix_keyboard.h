// The local keyboard of the POSIX machine: standard input, in raw mode
// while the door runs when it is a terminal (restored by the destructor),
// with the terminal's escape sequences turned into DOS keys.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>

#include "platform/key_decoder.h"

namespace platform {

class PosixKeyboard {
 public:
  explicit PosixKeyboard(int fd);
  ~PosixKeyboard();
  PosixKeyboard(const PosixKeyboard&) = delete;
  PosixKeyboard& operator=(const PosixKeyboard&) = delete;

  bool KeyPressed();
  // Blocks until a key is there; 0 when input has ended.
  uint8_t ReadKey();
  bool Ended() const { return ended_ && !decoder_.HasKey(); }
  // Takes in what has been typed, without waiting.
  void Refresh();
  bool HasKey() const { return decoder_.HasKey(); }
  // Nothing was typed during a wait: the keyboard was just looked at.
  void MarkLookedAt();
  // The descriptor a wait should watch, -1 after the end of input.
  int poll_fd() const { return ended_ || detached_ ? -1 : fd_; }
  // Standard input belongs to the caller's line from now on: no local keys,
  // and a terminal there is fully raw (no echo, output unchanged).
  void Detach();

 private:
  int fd_;
  bool is_terminal_ = false;
  bool ended_ = false;
  bool detached_ = false;
  unsigned asked_ = 0;
  termios saved_{};
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_refresh_{};
  std::chrono::steady_clock::time_point pending_since_{};
};

}  // namespace platform
