#include "door/dos_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/run_time_error.h"

namespace door {
namespace {
constexpr size_t kBlock = 65536;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = 0x1A;
constexpr size_t kUnknown = SIZE_MAX;
// What an editor that saves UTF-8 may put before the first line.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

DosTextReader::DosTextReader(platform::File file, TextLines lines) : blocks_(std::move(file), kBlock), lines_(lines) {}

bool DosTextReader::Fill() {
  while (pos_ >= buffer_.size()) {
    platform::ReadResult read = blocks_.Next();
    if (read.error) {
      throw platform::RunTimeError{platform::kErrorReadFault, "read error: " + read.error->reason};
    }
    buffer_ = blocks_.Bytes();
    if (buffer_.empty()) return false;
    pos_ = 0;
    ctrl_z_at_ = kUnknown;
    cr_at_ = kUnknown;
    lf_at_ = kUnknown;
    esc_at_ = enq_at_ = so_at_ = si_at_ = kUnknown;
    // The mark is no text of the first line. A file's first block holds
    // its first three bytes whenever it has them: a regular file is read
    // whole up to the block's size.
    if (std::exchange(at_start_, false) && buffer_.starts_with(kUtf8ByteOrderMark)) pos_ = kUtf8ByteOrderMark.size();
  }
  return true;
}

size_t DosTextReader::NextOf(char c, size_t limit, size_t& found_at) {
  // A cached place equal to `limit` means none is left in this block, so a file without CR is not
  // searched for one again at every line.
  if (found_at == kUnknown || found_at < pos_) {
    const void* found = std::memchr(buffer_.data() + pos_, c, limit - pos_);
    found_at = found ? static_cast<size_t>(static_cast<const char*>(found) - buffer_.data()) : limit;
  }
  return found_at;
}

size_t DosTextReader::CtrlZAt() { return NextOf(kCtrlZ, buffer_.size(), ctrl_z_at_); }

size_t DosTextReader::FilteredByteAt() {
  // Looked for through the whole block: a block without any of them is
  // searched once for each, and no line of it again.
  size_t end = buffer_.size();
  return std::min({NextOf(kFileTextEsc, end, esc_at_), NextOf(kFileTextEnq, end, enq_at_),
                   NextOf(kFileTextSo, end, so_at_), NextOf(kFileTextSi, end, si_at_)});
}

bool DosTextReader::AtEnd() {
  if (ctrl_z_) return true;
  if (!Fill()) return true;
  if (buffer_[pos_] == kCtrlZ) ctrl_z_ = true;
  return ctrl_z_;
}

std::string_view DosTextReader::ReadLineView(size_t max_length) {
  line_ = Str255();
  max_length = std::min(max_length, Str255::kMaxLength);
  filtered_ = false;
  bool first_piece = true;
  while (!ctrl_z_ && Fill()) {
    // The line runs to the next CR, LF or Ctrl-Z, or on into the next block.
    size_t limit = CtrlZAt();
    size_t stop = std::min(NextOf(kCr, limit, cr_at_), NextOf(kLf, limit, lf_at_));
    std::string_view piece(buffer_.data() + pos_, stop - pos_);
    if (!filtered_ && lines_ == TextLines::kFileText && FilteredByteAt() < stop) {
      // The filter takes the line over from here; what came before it
      // needed nothing taken out.
      filtered_ = true;
      written_ = line_;
      filter_.StartLine();
    }
    // A line that ends in this block, and whose end is passed over without
    // reading the next, is handed out where it lies.
    bool ends_in_block = stop < buffer_.size() && !(buffer_[stop] == kCr && stop + 1 == buffer_.size());
    if (first_piece && !filtered_ && ends_in_block) {
      pos_ = stop;
      EndLine();
      return piece.substr(0, max_length);
    }
    first_piece = false;
    if (filtered_) {
      if (written_.length() < max_length) written_ += piece.substr(0, max_length - written_.length());
      filter_.Append(piece, line_, max_length);
    } else if (line_.length() < max_length) {
      line_ += piece.substr(0, max_length - line_.length());
    }
    pos_ = stop;
    if (stop == buffer_.size()) continue;
    EndLine();
    break;
  }
  return line_.view();
}

void DosTextReader::EndLine() {
  char end = buffer_[pos_];
  if (end == kCtrlZ) {
    ctrl_z_ = true;
    return;
  }
  ++pos_;  // the CR or LF
  if (end == kCr && Fill() && buffer_[pos_] == kLf) ++pos_;
}

void DosTextReader::Close() { blocks_.Close(); }

}  // namespace door
