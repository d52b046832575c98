#include "lister/backscroll.h"

#include "door/text.h"
#include "platform/file_close.h"
#include "platform/machine.h"
#include "platform/run_time_error.h"

namespace lister {
door::Str255 CursorUp(int32_t n) { return door::Str255("\x1b[") + door::NumText(n) + "A"; }

// The run is ending on a lost carrier: a failed write or close of the log
// can no longer be told.
BackscrollLog::~BackscrollLog() {
  if (file_ && !pending_.empty()) file_->WriteAll(pending_.view().data(), pending_.size());
}

void BackscrollLog::CreateLog() {
  // In the node's directory: a host's current directory may be shared by
  // all its nodes.
  platform::File f = s_.machine.Files().CreateOwn(s_.node_directory + kLogName);
  if (!f.IsOpen()) {
    throw platform::RunTimeError{f.DosError(), std::string("cannot create ") + kLogName};
  }
  file_.emplace(std::move(f));
  created_ = true;
}

void BackscrollLog::LogWriteLong(std::string_view text) {
  pending_.AppendInBlocks(text, kFlushAt, [this] { FlushPending(); });
}

void BackscrollLog::FlushPending() {
  if (!file_ || pending_.empty()) return;
  if (platform::FileStatus failed = file_->WriteAll(pending_.view().data(), pending_.size())) {
    pending_.clear();
    throw platform::RunTimeError{platform::kErrorWriteFault,
                                 std::string("cannot write ") + kLogName + ": " + failed->reason};
  }
  pending_.clear();
}

void BackscrollLog::CloseLog() {
  FlushPending();
  reader_.reset();
}

void BackscrollLog::DiscardLog() {
  CloseLog();
  if (!file_) return;
  // Erased while still open: the lock keeps the name this session's until
  // it has gone. Closed even when the erase fails, which is told first.
  platform::FileStatus erased = s_.machine.Files().EraseOwn(s_.node_directory + kLogName, *file_);
  platform::FileStatus closed = file_->Close();
  file_.reset();
  platform::ThrowWrittenFileFailure(erased, std::string("cannot erase ") + kLogName);
  platform::ThrowWrittenFileFailure(closed, std::string("cannot close ") + kLogName);
}

void BackscrollLog::OpenForReading() {
  CloseLog();
  // Read again through the open file, from its start: the name may stand
  // for nothing (an unnamed log) or, by now, for another file.
  platform::File f = file_ ? file_->Duplicate() : platform::File::Failed(platform::kErrorFileNotOpen);
  if (!f.IsOpen()) {
    throw platform::RunTimeError{f.DosError(), std::string("cannot read ") + kLogName};
  }
  if (platform::FileStatus failed = f.Rewind()) {
    throw platform::RunTimeError{platform::kErrorReadFault,
                                 std::string("cannot read ") + kLogName + ": " + failed->reason};
  }
  reader_.emplace(std::move(f));
}

bool BackscrollLog::ReadAtEnd() { return !reader_ || reader_->AtEnd(); }

door::Str255 BackscrollLog::ReadLogLine() { return reader_ ? reader_->ReadLine() : door::Str255(); }

// The file appends wherever a read has left its position.
void BackscrollLog::OpenForAppending() { reader_.reset(); }

}  // namespace lister
