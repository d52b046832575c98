// Text that the host's files bring to the screens: FILES.BBS descriptions,
// comment and continuation lines, written by whoever uploaded a file, and
// FILES.RA area names. It reaches the caller's terminal and the operator's
// as it is, so it keeps only what draws: CSI sequences with digit and ';'
// parameters that set colours, move the cursor, erase, or save and restore
// it, and the PC's screen modes (ESC [ = N h/l, ESC [ ? 7 h/l). Every other
// escape sequence or control string, and ENQ, SO and SI, is dropped whole,
// so that no file can make a terminal answer (and the answer be taken as
// the caller's keys), retitle it, reach its clipboard or reset it. Bytes
// 80h-FFh are the PC's letters and stay.
#pragma once

#include <cstddef>
#include <string_view>

#include "door/str255.h"

namespace door {

// The bytes the filter acts on; text without any of them passes unchanged.
inline constexpr char kFileTextEsc = 0x1B;
inline constexpr char kFileTextEnq = 0x05;
inline constexpr char kFileTextSo = 0x0E;
inline constexpr char kFileTextSi = 0x0F;

// Filters one line as it is read, in pieces: a sequence may be split
// between two pieces, and one left open at the end of the line (a string
// without its terminator) is dropped to there.
class FileTextFilter {
 public:
  // A new line begins: nothing of the last one is open any more.
  void StartLine();
  // Appends what `bytes` keeps to `out`, never beyond `max_length`, and
  // never part of a sequence: once a kept sequence does not fit, the line
  // is full and takes nothing more.
  void Append(std::string_view bytes, Str255& out, size_t max_length);

 private:
  enum class State {
    kText,
    kEscape,              // after ESC
    kEscapeIntermediate,  // ESC and bytes 20h-2Fh, until the final byte
    kCsiParameters,       // ESC [ and parameter bytes 30h-3Fh
    kCsiIntermediate,     // ... then bytes 20h-2Fh, until the final byte
    kString,              // a control string, to ST (ESC \)
    kOscString,           // an OSC string, to ST or BEL
    kStringEscape,        // ESC inside a string: ST when '\' follows
  };
  // The byte as text, or as the start of a sequence.
  void Text(char c, Str255& out, size_t max_length);
  // The CSI sequence ends with `final`: kept when it is one that draws.
  void EndCsi(char final, Str255& out, size_t max_length);

  State state_ = State::kText;
  State string_ = State::kString;  // which string an ESC inside it belongs to
  bool full_ = false;
  // The parameters of the CSI sequence under way; one longer than a line
  // could hold is dropped.
  Str255 parameters_;
  bool parameters_overflow_ = false;
};

// Whether `bytes` holds anything the filter would act on.
bool NeedsFileTextFilter(std::string_view bytes);

// One whole line or field of file text, filtered, cut to 255 characters.
Str255 FilterFileText(std::string_view text);

// The length of the longest start of `text`, at most `n`, that cuts no
// escape sequence in two: a cut there leaves nothing half sent for the
// next text to complete.
size_t CutBeforeSequence(std::string_view text, size_t n);

}  // namespace door
