#include "door/dos_text.h"

#include <cstdint>
#include <cstring>

#include "platform/run_time_error.h"

namespace door {
namespace {
constexpr size_t kBlock = 65536;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = 0x1A;
constexpr size_t kUnknown = SIZE_MAX;
}  // namespace

DosTextReader::DosTextReader(platform::HostFile file) : file_(std::move(file)) {}

bool DosTextReader::Fill() {
  if (pos_ < buffer_.size()) return true;
  if (physical_end_ || !file_.IsOpen()) return false;
  if (!block_) block_ = std::make_unique_for_overwrite<char[]>(kBlock);
  ssize_t n = file_.Read(block_.get(), kBlock);
  if (n < 0) {
    throw platform::RunTimeError{platform::kErrorReadFault,
                                 std::string("read error: ") + std::strerror(static_cast<int>(-n))};
  }
  buffer_ = std::string_view(block_.get(), static_cast<size_t>(n));
  pos_ = 0;
  ctrl_z_at_ = kUnknown;
  if (n == 0) physical_end_ = true;
  return n > 0;
}

bool DosTextReader::AtEnd() {
  if (ctrl_z_) return true;
  if (!Fill()) return true;
  if (buffer_[pos_] == kCtrlZ) ctrl_z_ = true;
  return ctrl_z_;
}

Str255 DosTextReader::ReadLine(size_t max_length) {
  Str255 line;
  max_length = std::min(max_length, Str255::kMaxLength);
  while (!ctrl_z_ && Fill()) {
    const char* start = buffer_.data() + pos_;
    size_t avail = buffer_.size() - pos_;
    // The line runs to the next CR or Ctrl-Z; where the next Ctrl-Z of the
    // block stands is found once a block.
    if (ctrl_z_at_ == kUnknown) {
      const void* z = std::memchr(start, kCtrlZ, avail);
      ctrl_z_at_ = z ? pos_ + static_cast<size_t>(static_cast<const char*>(z) - start) : buffer_.size();
    }
    size_t limit = ctrl_z_at_ - pos_;
    const void* cr = std::memchr(start, kCr, limit);
    size_t stop = cr ? static_cast<size_t>(static_cast<const char*>(cr) - start) : limit;
    if (line.length() < max_length) line += std::string_view(start, std::min(stop, max_length - line.length()));
    pos_ += stop;
    if (stop == avail) continue;
    if (buffer_[pos_] == kCtrlZ) {
      ctrl_z_ = true;
      break;
    }
    ++pos_;  // the CR
    if (Fill() && buffer_[pos_] == kLf) ++pos_;
    break;
  }
  return line;
}

void DosTextReader::Close() {
  if (int rc = file_.Close(); rc < 0) {
    throw platform::RunTimeError{platform::kErrorReadFault, "close failed"};
  }
}

}  // namespace door
