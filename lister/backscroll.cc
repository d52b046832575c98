#include "lister/backscroll.h"

#include <cstring>

#include "door/text.h"
#include "platform/run_time_error.h"

namespace lister {
namespace {
constexpr size_t kFlushAt = 65536;
}

door::Str255 CursorUp(int16_t n) { return door::Str255("\x1b[") + door::NumText(n) + "A"; }

BackscrollLog::~BackscrollLog() {
  if (writer_ && !pending_.empty()) writer_->WriteAll(pending_.data(), pending_.size());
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

void BackscrollLog::LogWrite(const door::Str255& text) {
  if (!s_.Ansi() || !writer_) return;
  pending_.append(text.view());
  if (pending_.size() >= kFlushAt) FlushPending();
}

void BackscrollLog::LogWriteLine(const door::Str255& text) {
  if (!s_.Ansi() || !writer_) return;
  pending_.append(text.view());
  pending_.append("\r\n");
  if (pending_.size() >= kFlushAt) FlushPending();
}

void BackscrollLog::FlushPending() {
  if (!writer_ || pending_.empty()) return;
  if (int rc = writer_->WriteAll(pending_.data(), pending_.size()); rc < 0) {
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
