// The doors draw for a screen of exactly 80 columns: a row of 80 characters
// has no line end, and the screen's wrap starts the next row. A wider
// terminal would run such rows together, so the local screen follows the
// cursor's column as an 80-column terminal keeps it (tmux's rules, the
// pending wrap after the 80th column included) and, on a wider terminal,
// writes what puts the cursor where that terminal would have it: CR LF
// where it would wrap, a column move where it would stop at column 80.
//
// Rows are not followed: the wider terminal moves up and down as the
// narrower would, as long as its cursor stays in the same column.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class EightyColumns {
 public:
  static constexpr int kColumns = 80;

  // `lf_returns`: the terminal's output processing turns LF into CR LF.
  explicit EightyColumns(bool lf_returns) : lf_returns_(lf_returns) {}

  // Whether the terminal is wider than 80 columns, and so needs help.
  void SetWider(bool wider) { wider_ = wider; }
  bool wider() const { return wider_; }

  // Appends one byte of the output to `out`, with what a wider terminal
  // needs around it.
  void Put(unsigned char byte, std::string& out);
  // Appends a text of plain characters (0x20 to 0x7E) as Put would one by
  // one, but whole rows at a time.
  void PutText(std::string_view text, std::string& out);
  // Appends a character that shows as one glyph (one column) however many
  // bytes encode it.
  void PutGlyph(std::string_view glyph, std::string& out);

  // The cursor's column on an 80-column screen, from 0; kColumns while a
  // wrap is pending after the last column.
  int column() const { return column_; }

 private:
  enum class State { kText, kEscape, kEscapeIntermediate, kControlSequence, kString };

  void Printable(std::string& out);
  void Control(unsigned char byte, std::string& out);
  void Backspace(std::string& out);
  void Tab(std::string& out);
  void Escape(unsigned char byte);
  void ControlSequence(unsigned char final_byte, std::string& out);
  // Puts the cursor in `column`, telling a wider terminal too when the
  // column it reached by itself (`natural`) differs.
  void MoveTo(int column, int natural, std::string& out);
  int Parameter(int index, int absent) const;

  bool lf_returns_;
  bool wider_ = false;
  State state_ = State::kText;
  int column_ = 0;
  int saved_column_ = 0;
  // The cursor's row began where the row above wrapped: a backspace at its
  // start goes back up to the end of that row.
  bool row_wrapped_ = false;
  // The control sequence being read: numeric parameters, and whether it is
  // one of the private or intermediate forms, which leave the column.
  static constexpr int kMaxParameters = 2;
  int parameters_[kMaxParameters] = {};
  int parameter_count_ = 0;
  bool other_form_ = false;
};

}  // namespace platform
