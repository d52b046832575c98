// Reads a DOS text file line by line: a line ends at CR, an LF right after
// it is skipped, and an LF that follows no CR (a file saved on Linux) ends
// a line too; Ctrl-Z or the end ends the file, each line is kept up to a
// maximum and the rest of it skipped, and reading at the end gives empty
// lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/file_blocks.h"
#include "door/str255.h"
#include "platform/host_file_system.h"

namespace door {

class DosTextReader {
 public:
  explicit DosTextReader(platform::File file);

  bool IsOpen() const { return blocks_.IsOpen(); }
  // The end of the file, or a Ctrl-Z, is next.
  bool AtEnd();
  Str255 ReadLine(size_t max_length = Str255::kMaxLength);
  void Close();

 private:
  // Makes at least one byte available unless the file has ended.
  bool Fill();
  // Where the block's first Ctrl-Z stands, or its end: searched for once a
  // block, since the file ends there.
  size_t CtrlZAt();

  FileBlocks blocks_;
  std::string_view buffer_;  // what the last read filled
  size_t pos_ = 0;
  size_t ctrl_z_at_ = SIZE_MAX;  // the block's first Ctrl-Z, or its end; SIZE_MAX: not looked for yet
  bool ctrl_z_ = false;
};

}  // namespace door
