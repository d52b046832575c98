// Turns a terminal's key bytes into DOS keys: cursor and function keys,
// which arrive as escape sequences, become a zero followed by the DOS scan
// code. Keeps its state between reads, so a sequence split over two reads
// decodes the same.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace platform {

class KeyDecoder {
 public:
  void Feed(uint8_t byte);
  // An unfinished sequence that no further byte completes in time: its
  // bytes are keys as they are.
  void Timeout();
  // A byte that is a key as it stands.
  void PushRaw(uint8_t byte) { keys_.push_back(byte); }
  bool Pending() const { return state_ != State::kIdle; }
  bool HasKey() const { return !keys_.empty(); }
  uint8_t TakeKey();

 private:
  enum class State { kIdle, kEscape, kCsi, kSs3, kCsiBracket };
  void Emit(uint8_t b) { keys_.push_back(b); }
  void EmitScan(uint8_t scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }
  void FinishCsi(uint8_t final_byte);

  State state_ = State::kIdle;
  std::string params_;
  std::deque<uint8_t> keys_;
};

}  // namespace platform
