/*
 * Reads a file block by block into one reused buffer.
 */
#include "door/file_blocks.h"

#include "platform/file_close.h"

namespace door {

platform::ReadResult FileBlocks::Next() {
  filled_ = 0;
  if (ended_ || !file_.IsOpen()) return {};
  if (!block_) block_ = std::make_unique_for_overwrite<char[]>(block_size_);
  platform::ReadResult read = file_.Read(block_.get(), block_size_);
  // An error leaves filled_ at 0 and ended_ unset, so a later call reads again.
  if (read.error) return read;
  filled_ = read.bytes;
  if (filled_ == 0) ended_ = true;
  return read;
}

void FileBlocks::Close() { platform::CloseReadFile(file_); }

}  // namespace door
