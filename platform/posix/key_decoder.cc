/*
 * Decodes terminal input byte by byte into a queue of DOS keys. Feed runs a state machine: a plain
 * byte is queued at once, while an escape holds back what follows until a final byte picks a scan
 * code or the sequence is dropped. Timeout instead queues the held bytes as they came, and TakeKey
 * drains the queue from the front.
 */
#include "platform/posix/key_decoder.h"

#include <climits>
#include <optional>
#include <string_view>

#include "platform/decimal.h"

namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
constexpr uint8_t kHome = 0x47, kEnd = 0x4F, kPgUp = 0x49, kPgDn = 0x51;
constexpr uint8_t kIns = 0x52, kDel = 0x53, kF1 = 0x3B;
constexpr size_t kMaxParams = 16;

// The scan code of a letter-final sequence (ESC [ A, ESC O P, ...), 0 if
// none.
uint8_t LetterScan(uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF1 + 1;
    case 'R': return kF1 + 2;
    case 'S': return kF1 + 3;
    default: return 0;
  }
}

// The scan code of ESC [ n ~.
uint8_t TildeScan(int n) {
  switch (n) {
    case 1:
    case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4:
    case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    // Numbers 11 to 15 run on from F1, so 15 gives 0x3B + 4 = 0x3F. 16 is no key, which is why 17
    // starts afresh at F1 + 5.
    case 15: return static_cast<uint8_t>(kF1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<uint8_t>(kF1 + 5 + (n - 17));
    default: return 0;
  }
}

}  // namespace

void KeyDecoder::Feed(uint8_t b) {
  switch (state_) {
    case State::kIdle:
      if (b == kEsc) {
        state_ = State::kEscape;
      } else {
        Emit(b);
      }
      return;
    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
        params_.clear();
      } else if (b == 'O') {
        state_ = State::kSs3;
      } else {
        // The escape was a key by itself. The state must be idle before b is fed again, or the
        // call would recurse without end; a second escape then starts a new sequence.
        Emit(kEsc);
        state_ = State::kIdle;
        Feed(b);
      }
      return;
    case State::kSs3:
      state_ = State::kIdle;
      if (uint8_t scan = LetterScan(b)) {
        EmitScan(scan);
      }
      return;
    case State::kCsiBracket:
      // Linux console: ESC [ [ A .. E are F1 to F5.
      state_ = State::kIdle;
      if (b >= 'A' && b <= 'E') EmitScan(static_cast<uint8_t>(kF1 + (b - 'A')));
      return;
    case State::kCsi:
      // '[' (0x5B) also lies in the final-byte range below, so it has to be tested first.
      if (b == '[' && params_.empty()) {
        state_ = State::kCsiBracket;
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kIdle;
        FinishCsi(b);
      } else if (b >= 0x20 && b <= 0x3F && params_.size() < kMaxParams) {
        params_.push_back(static_cast<char>(b));
      } else {
        // Not a sequence a terminal sends for a key: dropped.
        state_ = State::kIdle;
      }
      return;
  }
}

void KeyDecoder::FinishCsi(uint8_t final_byte) {
  if (final_byte == '~') {
    // The key's number is the first parameter; a modifier may follow.
    std::string_view first = std::string_view(params_).substr(0, params_.find_first_not_of("0123456789"));
    // ESC [ 3 ; 5 ~ yields 3, hence Del; a number TildeScan does not know queues nothing.
    std::optional<int> key = ParseDecimalInt(first, 0, INT_MAX);
    if (uint8_t scan = key ? TildeScan(*key) : 0) EmitScan(scan);
    return;
  }
  // Parameters are ignored here: ESC [ 1 ; 5 A is plain cursor up.
  if (uint8_t scan = LetterScan(final_byte)) EmitScan(scan);
}

void KeyDecoder::Timeout() {
  switch (state_) {
    case State::kIdle: return;
    case State::kEscape: Emit(kEsc); break;
    case State::kSs3:
      Emit(kEsc);
      Emit('O');
      break;
    case State::kCsi:
    case State::kCsiBracket:
      Emit(kEsc);
      Emit('[');
      if (state_ == State::kCsiBracket) Emit('[');
      for (char c : params_) Emit(static_cast<uint8_t>(c));
      break;
  }
  state_ = State::kIdle;
  params_.clear();
}

// Needs HasKey to be true, as front on an empty deque is undefined. A scan-code key takes two
// calls.
uint8_t KeyDecoder::TakeKey() {
  uint8_t b = keys_.front();
  keys_.pop_front();
  return b;
}

}  // namespace platform
