#include "platform/posix/eighty_columns.h"

#include <algorithm>
#include <string>

namespace platform {
namespace {

constexpr unsigned char kBackspaceByte = 0x08;
constexpr unsigned char kTabByte = 0x09;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kVerticalTab = 0x0B;
constexpr unsigned char kFormFeed = 0x0C;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1A;
constexpr unsigned char kEscapeByte = 0x1B;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kBell = 0x07;
constexpr int kTabStop = 8;
constexpr int kLastColumn = EightyColumns::kColumns - 1;
// Parameters beyond any screen's size need not be read exactly.
constexpr int kParameterLimit = 9999;

// Where a wider terminal wraps or stops is none of the rows' business: CR
// LF starts the next row as the wrap does, and going up and to the last
// column is where a backspace at the start of a wrapped row goes.
constexpr std::string_view kNextRow = "\r\n";
constexpr std::string_view kUpToTheLastColumn = "\x1b[A\x1b[80G";

void AppendColumnMove(int column, std::string& out) {
  out.append("\x1b[");
  out.append(std::to_string(column + 1));
  out.push_back('G');
}

}  // namespace

void EightyColumns::Put(unsigned char byte, std::string& out) {
  switch (state_) {
    case State::kText:
      if (byte == kEscapeByte) {
        state_ = State::kEscape;
        out.push_back(static_cast<char>(byte));
      } else if (byte < 0x20) {
        Control(byte, out);
      } else if (byte == kDelete) {
        out.push_back(static_cast<char>(byte));  // shows nothing
      } else {
        Printable(out);
        out.push_back(static_cast<char>(byte));
      }
      return;
    case State::kString:
      // Operating system commands and the like end with BEL or ESC \.
      out.push_back(static_cast<char>(byte));
      if (byte == kBell) state_ = State::kText;
      if (byte == kEscapeByte) state_ = State::kEscape;
      return;
    default: break;
  }
  // Inside an escape sequence: controls still act, ESC starts afresh, CAN
  // and SUB abandon it.
  if (byte < 0x20) {
    if (byte == kEscapeByte) {
      state_ = State::kEscape;
      out.push_back(static_cast<char>(byte));
    } else if (byte == kCancel || byte == kSubstitute) {
      state_ = State::kText;
      out.push_back(static_cast<char>(byte));
    } else {
      Control(byte, out);
    }
    return;
  }
  out.push_back(static_cast<char>(byte));
  if (state_ == State::kEscape) {
    Escape(byte);
  } else if (state_ == State::kEscapeIntermediate) {
    if (byte >= 0x30 && byte <= 0x7E) state_ = State::kText;
  } else if (byte >= '0' && byte <= '9') {
    if (parameter_count_ <= kMaxParameters) {
      int& p = parameters_[parameter_count_ - 1];
      p = std::min((p < 0 ? 0 : p) * 10 + (byte - '0'), kParameterLimit);
    }
  } else if (byte == ';') {
    ++parameter_count_;
    if (parameter_count_ <= kMaxParameters) parameters_[parameter_count_ - 1] = -1;
  } else if ((byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x3F)) {
    other_form_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::kText;
    if (!other_form_) ControlSequence(byte, out);
  }
}

void EightyColumns::PutText(std::string_view text, std::string& out) {
  while (!text.empty()) {
    // Inside a sequence, or with a wrap due, one character at a time.
    if (state_ != State::kText || column_ >= kColumns) {
      Put(static_cast<unsigned char>(text.front()), out);
      text.remove_prefix(1);
      continue;
    }
    std::string_view row = text.substr(0, static_cast<size_t>(kColumns - column_));
    out.append(row);
    column_ += static_cast<int>(row.size());
    text.remove_prefix(row.size());
  }
}

void EightyColumns::PutGlyph(std::string_view glyph, std::string& out) {
  state_ = State::kText;
  Printable(out);
  out.append(glyph);
}

void EightyColumns::Printable(std::string& out) {
  if (column_ >= kColumns) {
    if (wider_) out.append(kNextRow);
    column_ = 0;
    row_wrapped_ = true;
  }
  ++column_;
}

void EightyColumns::Control(unsigned char byte, std::string& out) {
  switch (byte) {
    case kBackspaceByte: Backspace(out); return;
    case kTabByte: Tab(out); return;
    case kCarriageReturn: column_ = 0; break;
    case kLineFeed:
    case kVerticalTab:
    case kFormFeed:
      // A line feed alone keeps the column, a pending wrap too.
      row_wrapped_ = false;
      if (byte == kLineFeed && lf_returns_) column_ = 0;
      break;
    default: break;
  }
  out.push_back(static_cast<char>(byte));
}

void EightyColumns::Backspace(std::string& out) {
  if (column_ > 0) {
    // From a pending wrap too: the cursor is then on the last column.
    --column_;
  } else if (row_wrapped_) {
    column_ = kLastColumn;
    row_wrapped_ = false;
    if (wider_) {
      out.append(kUpToTheLastColumn);
      return;
    }
  }
  out.push_back(static_cast<char>(kBackspaceByte));
}

void EightyColumns::Tab(std::string& out) {
  // An 80-column screen has no tab stop past its last column, and a tab on
  // the last column (or with a wrap pending) does nothing.
  int natural = (column_ / kTabStop + 1) * kTabStop;
  int target = column_ >= kLastColumn ? column_ : std::min(natural, kLastColumn);
  if (!wider_ || target == natural) {
    column_ = target;
    out.push_back(static_cast<char>(kTabByte));
    return;
  }
  if (target != column_) AppendColumnMove(target, out);
  column_ = target;
}

void EightyColumns::Escape(unsigned char byte) {
  state_ = State::kText;
  switch (byte) {
    case '[':
      state_ = State::kControlSequence;
      parameters_[0] = -1;
      parameters_[1] = -1;
      parameter_count_ = 1;
      other_form_ = false;
      return;
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X': state_ = State::kString; return;
    case 'c':  // the terminal's full reset: home
      column_ = 0;
      saved_column_ = 0;
      row_wrapped_ = false;
      return;
    case 'E':  // next line
      column_ = 0;
      row_wrapped_ = false;
      return;
    case 'D':  // index and reverse index keep the column
    case 'M': row_wrapped_ = false; return;
    case '7': saved_column_ = column_; return;
    case '8':
      column_ = saved_column_;
      row_wrapped_ = false;
      return;
    default:
      if (byte >= 0x20 && byte <= 0x2F) state_ = State::kEscapeIntermediate;
      return;
  }
}

int EightyColumns::Parameter(int index, int absent) const {
  if (index >= parameter_count_ || index >= kMaxParameters) return absent;
  int p = parameters_[index];
  return p > 0 ? p : absent;
}

void EightyColumns::MoveTo(int column, int natural, std::string& out) {
  column_ = column;
  if (wider_ && column != natural) AppendColumnMove(column, out);
}

void EightyColumns::ControlSequence(unsigned char final_byte, std::string& out) {
  switch (final_byte) {
    case 'H':  // cursor position: row; column
    case 'f': {
      int natural = Parameter(1, 1) - 1;
      row_wrapped_ = false;
      MoveTo(std::min(natural, kLastColumn), natural, out);
      return;
    }
    case 'G':  // to a column
    case '`': {
      int natural = Parameter(0, 1) - 1;
      MoveTo(std::min(natural, kLastColumn), natural, out);
      return;
    }
    case 'A':  // up, down: a pending wrap stays on the last column
    case 'B':
    case 'd':
    case 'e':
    case 'k':
      row_wrapped_ = false;
      if (column_ > kLastColumn) MoveTo(kLastColumn, column_, out);
      return;
    case 'E':  // next or previous line, at its start
    case 'F':
      row_wrapped_ = false;
      column_ = 0;
      return;
    case 'C':  // right, never past the last column
    case 'a': {
      int natural = column_ + Parameter(0, 1);
      MoveTo(std::min(natural, kLastColumn), natural, out);
      return;
    }
    case 'D':  // left, never before the first
      column_ = std::max(column_ - Parameter(0, 1), 0);
      return;
    case 'J':  // a clear of the rows above forgets their wraps
      if (Parameter(0, 0) >= 1) row_wrapped_ = false;
      return;
    case 's':  // the console's save and restore of the cursor
      if (parameter_count_ == 1 && parameters_[0] < 0) saved_column_ = column_;
      return;
    case 'u':
      column_ = saved_column_;
      row_wrapped_ = false;
      return;
    default: return;  // colours and the rest leave the cursor
  }
}

}  // namespace platform
