// A file of fixed-size little-endian records, read forward through a
// buffer. A record that the file ends inside is a run-time error (100).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host_file_system.h"

namespace door {

class RecordFile {
 public:
  RecordFile(platform::File file, size_t record_size, std::string name);

  bool IsOpen() const { return file_.IsOpen(); }
  bool AtEnd();
  // Reads the next whole record into `record` (record_size bytes).
  void Read(uint8_t* record);
  void Close();

 private:
  bool Fill();

  platform::File file_;
  size_t record_size_;
  std::string name_;
  // Filled from the file without being cleared first: a file shorter than
  // the buffer touches only what it fills.
  std::unique_ptr<char[]> buffer_;
  size_t filled_ = 0;
  size_t pos_ = 0;
  bool physical_end_ = false;
};

}  // namespace door
