// A file read forward a block at a time, under the readers of text lines
// and of records. The block is allocated at the first read and each read
// fills it from its start without clearing it first, so a small file
// touches only the bytes it fills.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/host_file_system.h"

namespace door {

class FileBlocks {
 public:
  FileBlocks(platform::File file, size_t block_size) : file_(std::move(file)), block_size_(block_size) {}

  bool IsOpen() const { return file_.IsOpen(); }
  // Reads the next block; at the end of the file (and ever after) it reads
  // nothing and the block is empty.
  platform::ReadResult Next();
  // What the last read filled.
  std::string_view Bytes() const { return {block_.get(), filled_}; }
  void Close();

 private:
  platform::File file_;
  size_t block_size_;
  std::unique_ptr<char[]> block_;
  size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace door
