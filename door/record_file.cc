#include "door/record_file.h"

#include <cstring>

#include "platform/file_close.h"
#include "platform/run_time_error.h"

namespace door {
namespace {
constexpr size_t kBlockRecords = 512;
}

RecordFile::RecordFile(platform::File file, size_t record_size, std::string name)
    : file_(std::move(file)), record_size_(record_size), name_(std::move(name)) {}

bool RecordFile::Fill() {
  if (pos_ < filled_) return true;
  if (physical_end_ || !file_.IsOpen()) return false;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(record_size_ * kBlockRecords);
  platform::ReadResult read = file_.Read(buffer_.get(), record_size_ * kBlockRecords);
  if (read.error) {
    throw platform::RunTimeError{platform::kErrorReadFault, "cannot read " + name_};
  }
  size_t n = read.bytes;
  filled_ = n;
  pos_ = 0;
  if (n == 0) physical_end_ = true;
  return n > 0;
}

bool RecordFile::AtEnd() { return !Fill(); }

void RecordFile::Read(uint8_t* record) {
  size_t got = 0;
  while (got < record_size_ && Fill()) {
    size_t take = std::min(record_size_ - got, filled_ - pos_);
    std::memcpy(record + got, buffer_.get() + pos_, take);
    pos_ += take;
    got += take;
  }
  if (got < record_size_) {
    throw platform::RunTimeError{platform::kErrorReadFault, name_ + " ends inside a record"};
  }
}

void RecordFile::Close() { platform::CloseReadFile(file_); }

}  // namespace door
