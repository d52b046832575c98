#include "lister/backscroll.h"

#include <cstring>

#include "door/text.h"
#include "platform/run_time_error.h"

namespace lister {
door::Str255 CursorUp(int32_t n) { return door::Str255("\x1b[") + door::NumText(n) + "A"; }

BackscrollLog::~BackscrollLog() {
  if (writer_ && !pending_.empty()) writer_->WriteAll(pending_.view().data(), pending_.size());
}

void BackscrollLog::CreateLog() {
  // Create never writes through a symbolic link: one in the log's place is
  // replaced by a new file.
  platform::HostFile f = s_.machine.Files().Create(kLogName);
  if (!f.IsOpen()) {
    throw platform::RunTimeError{f.DosError(), std::string("cannot create ") + kLogName};
  }
  writer_.emplace(std::move(f));
  created_ = true;
}

void BackscrollLog::LogWriteLong(std::string_view text) {
  pending_.AppendInBlocks(text, kFlushAt, [this] { FlushPending(); });
}

void BackscrollLog::FlushPending() {
  if (!writer_ || pending_.empty()) return;
  if (int rc = writer_->WriteAll(pending_.view().data(), pending_.size()); rc < 0) {
    pending_.clear();
    throw platform::RunTimeError{platform::kErrorWriteFault,
                                 std::string("cannot write ") + kLogName + ": " + std::strerror(-rc)};
  }
  pending_.clear();
}

void BackscrollLog::CloseLog() {
  FlushPending();
  if (writer_) {
    writer_->Close();
    writer_.reset();
  }
  reader_.reset();
}

void BackscrollLog::DiscardLog() {
  CloseLog();
  s_.machine.Files().Erase(kLogName);
}

void BackscrollLog::OpenForReading() {
  CloseLog();
  platform::HostFile f = s_.machine.Files().OpenRead(kLogName);
  if (!f.IsOpen()) {
    throw platform::RunTimeError{f.DosError(), std::string("cannot read ") + kLogName};
  }
  reader_.emplace(std::move(f));
}

bool BackscrollLog::ReadAtEnd() { return !reader_ || reader_->AtEnd(); }

door::Str255 BackscrollLog::ReadLogLine() { return reader_ ? reader_->ReadLine() : door::Str255(); }

void BackscrollLog::OpenForAppending() {
  reader_.reset();
  platform::HostFile f = s_.machine.Files().OpenAppend(kLogName);
  if (!f.IsOpen()) {
    throw platform::RunTimeError{f.DosError(), std::string("cannot append to ") + kLogName};
  }
  writer_.emplace(std::move(f));
}

}  // namespace lister
