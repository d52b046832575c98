/*
 * Runs each byte of a line through a small state machine that copies text and drawing sequences to
 * the output and swallows the rest. Plain bytes go through Text, which opens a sequence on ESC; a
 * CSI sequence is held back in parameters_ until its final byte, when EndCsi writes it whole or
 * not at all. The state lives in the object between Append calls, so StartLine has to separate one
 * line from the next. CutBeforeSequence works apart from this, on text already put together.
 */
#include "door/file_text.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"

namespace door {
namespace {

constexpr char kBel = 0x07;

// Bytes 80h-FFh fail these four tests whether char is signed (negative) or unsigned (above 7Eh),
// so a PC letter can't continue or end a sequence.
bool IsParameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsEscapeFinal(char c) { return c >= 0x30 && c <= 0x7E; }
bool IsCsiFinal(char c) { return c >= 0x40 && c <= 0x7E; }

// Empty parameters pass, which is what keeps ESC [ m and ESC [ H.
bool DigitsAndSemicolons(std::string_view p) {
  for (char c : p) {
    if ((c < '0' || c > '9') && c != ';') return false;
  }
  return true;
}

// The CSI sequences that only draw: colours, cursor moves and positions,
// erases, save and restore, and the screen modes of the PC's ANSI driver.
bool Draws(std::string_view parameters, char final) {
  switch (final) {
    case 'm':
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'f':
    case 'K':
    case 's':
    case 'u': return DigitsAndSemicolons(parameters);
    // Not 3J, which erases a terminal's scrollback.
    case 'J': return parameters.empty() || parameters == "0" || parameters == "1" || parameters == "2";
    case 'h':
    case 'l': return parameters == "?7" || (parameters.starts_with('=') && platform::AllDigits(parameters.substr(1)));
    default: return false;
  }
}

bool Filtered(char c) { return c == kFileTextEsc || c == kFileTextEnq || c == kFileTextSo || c == kFileTextSi; }

}  // namespace

// string_ needs no reset: it is set whenever a string opens, before kStringEscape can read it.
void FileTextFilter::StartLine() {
  state_ = State::kText;
  full_ = false;
  parameters_ = Str255();
  parameters_overflow_ = false;
}

void FileTextFilter::Append(std::string_view bytes, Str255& out, size_t max_length) {
  max_length = std::min(max_length, Str255::kMaxLength);
  for (char c : bytes) {
    if (full_) return;
    switch (state_) {
      case State::kText: Text(c, out, max_length); break;
      case State::kEscape:
        if (c == '[') {
          state_ = State::kCsiParameters;
          parameters_ = Str255();
          parameters_overflow_ = false;
        } else if (c == ']') {
          // string_ remembers the kind of string, because state_ turns to kStringEscape at an ESC
          // and must find its way back.
          state_ = string_ = State::kOscString;
        } else if (c == 'P' || c == '_' || c == '^' || c == 'X') {
          state_ = string_ = State::kString;  // DCS, APC, PM, SOS
        } else if (IsIntermediate(c)) {
          state_ = State::kEscapeIntermediate;
        } else if (IsEscapeFinal(c)) {
          state_ = State::kText;  // a two-byte sequence: ESC c, ESC 7, ...
        } else {
          // No sequence: the ESC alone goes, and the byte is text.
          state_ = State::kText;
          // The state is reset first because Text may set it again: in ESC ESC [1m the second ESC
          // opens a new sequence, which is kept.
          Text(c, out, max_length);
        }
        break;
      case State::kEscapeIntermediate:
        if (IsIntermediate(c)) break;
        state_ = State::kText;
        if (!IsEscapeFinal(c)) Text(c, out, max_length);
        break;
      case State::kCsiParameters:
      case State::kCsiIntermediate:
        // Once an intermediate byte has come, a parameter byte is malformed and becomes text.
        if (IsParameter(c) && state_ == State::kCsiParameters) {
          if (parameters_.length() == Str255::kMaxLength) parameters_overflow_ = true;
          parameters_ += c;
        } else if (IsIntermediate(c)) {
          state_ = State::kCsiIntermediate;
        } else if (IsCsiFinal(c)) {
          EndCsi(c, out, max_length);
        } else {
          // A malformed sequence is dropped; what broke it is text.
          state_ = State::kText;
          Text(c, out, max_length);
        }
        break;
      case State::kString:
      case State::kOscString:
        if (c == kFileTextEsc) {
          state_ = State::kStringEscape;
        } else if (c == kBel && state_ == State::kOscString) {
          state_ = State::kText;
        }
        break;
      // A second ESC stays here, as it may itself begin the ST; another byte is swallowed with the
      // string.
      case State::kStringEscape: state_ = c == '\\' ? State::kText : c == kFileTextEsc ? state_ : string_; break;
    }
  }
}

void FileTextFilter::Text(char c, Str255& out, size_t max_length) {
  // Dropped bytes are sorted out before the length test, so they can't fill the line.
  if (Filtered(c)) {
    if (c == kFileTextEsc) state_ = State::kEscape;
    return;
  }
  if (out.length() >= max_length) {
    full_ = true;
    return;
  }
  out += c;
}

void FileTextFilter::EndCsi(char final, Str255& out, size_t max_length) {
  // No sequence with an intermediate byte only draws.
  bool intermediate = state_ == State::kCsiIntermediate;
  state_ = State::kText;
  if (intermediate || parameters_overflow_ || !Draws(parameters_.view(), final)) return;
  size_t length = 2 + parameters_.length() + 1;
  // With 6 characters out and a limit of 8, ESC [31m needs 2 + 2 + 1 = 5, so the line is full and
  // later text is refused too, even if it would fit.
  if (out.length() + length > max_length) {
    full_ = true;
    return;
  }
  out += "\x1b[";
  out += parameters_.view();
  out += final;
}

bool NeedsFileTextFilter(std::string_view bytes) {
  for (char c : {kFileTextEsc, kFileTextEnq, kFileTextSo, kFileTextSi}) {
    if (std::memchr(bytes.data(), c, bytes.size()) != nullptr) return true;
  }
  return false;
}

Str255 FilterFileText(std::string_view text) {
  if (!NeedsFileTextFilter(text)) return Str255(text);
  FileTextFilter filter;
  Str255 out;
  filter.Append(text, out, Str255::kMaxLength);
  return out;
}

size_t CutBeforeSequence(std::string_view text, size_t n) {
  n = std::min(n, text.size());
  // Looking at the last ESC before the cut is enough, since an earlier sequence ends before it.
  size_t esc = text.substr(0, n).rfind(kFileTextEsc);
  if (esc == std::string_view::npos) return n;
  // The sequence is whole when its final byte comes before the cut.
  size_t at = esc + 1;
  if (at < n && text[at] == '[') {
    for (++at; at < n; ++at) {
      if (IsCsiFinal(text[at])) return n;
    }
    return esc;
  }
  return at < n ? n : esc;
}

}  // namespace door
