/*
 * Serves fixed-size records from a file that is fetched in larger blocks. AtEnd and Read both go
 * through Fill, which fetches only when block_ is used up, so AtEnd may load data but consumes
 * none.
 */
#include "door/record_file.h"

#include <algorithm>
#include <cstring>

#include "platform/run_time_error.h"

namespace door {
namespace {
constexpr size_t kBlockRecords = 512;
}

RecordFile::RecordFile(platform::File file, size_t record_size, std::string name)
    : blocks_(std::move(file), record_size * kBlockRecords), record_size_(record_size), name_(std::move(name)) {}

bool RecordFile::Fill() {
  if (pos_ < block_.size()) return true;
  if (blocks_.Next().error) throw platform::RunTimeError{platform::kErrorReadFault, "cannot read " + name_};
  block_ = blocks_.Bytes();
  pos_ = 0;
  return !block_.empty();
}

bool RecordFile::AtEnd() { return !Fill(); }

void RecordFile::Read(uint8_t* record) {
  size_t got = 0;
  // A record may straddle blocks: with 10 bytes wanted and 4 left in the block, the first pass
  // copies 4 and the next one 6.
  while (got < record_size_ && Fill()) {
    size_t take = std::min(record_size_ - got, block_.size() - pos_);
    std::memcpy(record + got, block_.data() + pos_, take);
    pos_ += take;
    got += take;
  }
  if (got < record_size_) {
    throw platform::RunTimeError{platform::kErrorReadFault, name_ + " ends inside a record"};
  }
}

void RecordFile::Close() { blocks_.Close(); }

}  // namespace door
