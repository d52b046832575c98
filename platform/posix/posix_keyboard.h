// The local keyboard of the POSIX machine: standard input, in raw mode
// while the door runs when it is a terminal (restored by the destructor,
// and across stops from outside), with the terminal's escape sequences
// turned into DOS keys.
//
// What has been typed is read into a type-ahead buffer of fixed size only
// as the door takes keys, as the PC's keyboard buffer filled: a keyboard
// that never stops typing (a program's output, /dev/zero) costs a key's
// handling per key but never more memory, and while the buffer is full the
// descriptor is not watched at all.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/posix/key_decoder.h"
#include "platform/posix/receive_buffer.h"
#include "platform/posix/terminal_stops.h"

namespace platform {

class PosixKeyboard {
 public:
  static constexpr size_t kTypeAhead = 256;

  explicit PosixKeyboard(int fd);
  ~PosixKeyboard();
  PosixKeyboard(const PosixKeyboard&) = delete;
  PosixKeyboard& operator=(const PosixKeyboard&) = delete;

  bool HasKey() const { return decoder_.HasKey(); }
  // The next key; only when HasKey().
  uint8_t TakeKey();
  // Input has ended and every key typed before it has been taken.
  bool Ended() const { return ended_ && !HasKey() && !decoder_.Pending() && typed_.Empty(); }
  bool detached() const { return detached_; }
  // Takes in what has been typed, as much as the buffer has room for,
  // without waiting.
  void Refresh();
  // The same, when a poll() of poll_fd() has just reported `revents`:
  // nothing more is asked of the kernel unless something was reported.
  void TakeIn(short revents);
  // Nothing was typed during a wait: the keyboard was just looked at.
  void MarkLookedAt();
  // The descriptor a wait should watch; -1 after the end of input, once
  // detached, and while the type-ahead buffer is full.
  int poll_fd() const { return ended_ || detached_ || Full() ? -1 : fd_; }
  // Standard input belongs to the caller's line from now on: no local keys,
  // and a terminal there is fully raw (no echo, output unchanged).
  void Detach();

 private:
  // Too little room to be worth a read: a keyboard that keeps typing is
  // read in blocks, not a key at a time.
  bool Full() const { return kTypeAhead - typed_.size() < kTypeAhead / 2; }
  // Feeds the decoder from the buffer until a key comes out or the buffer
  // is empty.
  void Decode();
  // An escape sequence that no byte has completed in time, or that the end
  // of input cut short, is keys as it stands.
  void ExpireSequence();

  int fd_;
  bool is_terminal_ = false;
  bool ended_ = false;
  bool detached_ = false;
  termios saved_{};
  std::optional<TerminalStops> stops_;
  FixedReceiveBuffer<kTypeAhead> typed_;  // read and not yet decoded
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_refresh_{};
  std::chrono::steady_clock::time_point pending_since_{};
};

}  // namespace platform
