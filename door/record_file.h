// A file of fixed-size little-endian records, read forward through a
// buffer. A record that the file ends inside is a run-time error (100).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/file_blocks.h"
#include "platform/host_file_system.h"

namespace door {

class RecordFile {
 public:
  RecordFile(platform::File file, size_t record_size, std::string name);

  bool IsOpen() const { return blocks_.IsOpen(); }
  bool AtEnd();
  // Reads the next whole record into `record` (record_size bytes).
  void Read(uint8_t* record);
  void Close();

 private:
  bool Fill();

  FileBlocks blocks_;
  size_t record_size_;
  std::string name_;
  std::string_view block_;  // what the last read filled
  size_t pos_ = 0;
};

}  // namespace door
