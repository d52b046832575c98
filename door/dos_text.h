// Reads a DOS text file line by line: a line ends at CR, an LF right after
// it is skipped, and an LF that follows no CR (a file saved on Linux) ends
// a line too; Ctrl-Z or the end ends the file, each line is kept up to a
// maximum and the rest of it skipped, and reading at the end gives empty
// lines. A UTF-8 byte-order mark at the very start of the file is skipped.
// A reader of file text for the screens filters each line as it reads it
// (file_text.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/file_blocks.h"
#include "door/file_text.h"
#include "door/str255.h"
#include "platform/host_file_system.h"

namespace door {

// How the lines are taken: as the file holds them, or as text from the
// host's files that goes to the screens, filtered before it is cut.
enum class TextLines { kAsWritten, kFileText };

class DosTextReader {
 public:
  explicit DosTextReader(platform::File file, TextLines lines = TextLines::kAsWritten);

  bool IsOpen() const { return blocks_.IsOpen(); }
  // The end of the file, or a Ctrl-Z, is next.
  bool AtEnd();
  Str255 ReadLine(size_t max_length = Str255::kMaxLength) { return ReadLineView(max_length); }
  // The same line where it lies, with no copy where it lies whole in the
  // block read: readable until the next read.
  std::string_view ReadLineView(size_t max_length = Str255::kMaxLength);
  // The line that ReadLine gave last, `read`, as the file holds it (cut
  // to the same maximum): other than `read` only where the filter took
  // something out.
  std::string_view WrittenLine(std::string_view read) const { return filtered_ ? written_.view() : read; }
  void Close();

 private:
  // Makes at least one byte available unless the file has ended; the first
  // block read passes over a byte-order mark.
  bool Fill();
  // The first `c` in the block at or after pos_ and before `limit`, or
  // `limit`. The place is kept in `found_at` until the reading has passed
  // it, so each byte of a block is searched once for each kind of byte.
  size_t NextOf(char c, size_t limit, size_t& found_at);
  // Where the block's first Ctrl-Z stands, or its end: the file ends there.
  size_t CtrlZAt();
  // Where the block's next byte stands that the file text filter acts on,
  // or its end.
  size_t FilteredByteAt();
  // Passes over the end of the line read, which stands at pos_.
  void EndLine();

  FileBlocks blocks_;
  TextLines lines_;
  std::string_view buffer_;  // what the last read filled
  size_t pos_ = 0;
  // The block's next Ctrl-Z, CR and LF as NextOf found them; SIZE_MAX: not
  // looked for yet.
  size_t ctrl_z_at_ = SIZE_MAX;
  size_t cr_at_ = SIZE_MAX;
  size_t lf_at_ = SIZE_MAX;
  size_t esc_at_ = SIZE_MAX;
  size_t enq_at_ = SIZE_MAX;
  size_t so_at_ = SIZE_MAX;
  size_t si_at_ = SIZE_MAX;
  bool ctrl_z_ = false;
  bool at_start_ = true;  // no block read yet
  // The last line went through the filter; written_ is that line as the
  // file holds it.
  bool filtered_ = false;
  Str255 written_;
  // The last line, where it did not lie whole in one block or was filtered.
  Str255 line_;
  FileTextFilter filter_;
};

}  // namespace door
