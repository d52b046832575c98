// The host file system under the DOS layer: what DosFileSystem needs of
// the host's names, directories and files, and nothing more. Two stand
// behind it: the POSIX one for the programs, an in-memory one for the
// simulated machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/name_list.h"

namespace platform {

// A failed file operation: the DOS error number that the door reports and
// the host's reason, for the messages that give one.
struct FileError {
  int dos_error = 0;
  std::string reason;
  // Nothing stands under the name, or a directory on its way is missing:
  // a file that the door may do without is then simply not there.
  bool absent = false;
};

// Nothing when the operation succeeded, else its error.
using FileStatus = std::optional<FileError>;

struct ReadResult {
  size_t bytes = 0;  // 0 at the end
  FileStatus error;
};

// The parts of a name's status that the DOS layer looks at. The mode has
// the host's file type and permission bits (S_IFDIR, S_IWUSR, ...).
struct NameStatus {
  int64_t size = 0;
  int64_t mtime = 0;
  uint32_t mode = 0;  // 0: the name could not be looked at (gone, dangling link)
  bool found() const { return mode != 0; }
};

// An open file of a host file system.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Up to `size` bytes from the file's position.
  virtual ReadResult Read(void* buffer, size_t size) = 0;
  // All bytes, at the end of the file.
  virtual FileStatus WriteAll(const void* data, size_t size) = 0;
  // A second open of the same file sharing its position: nothing when no
  // more can be had, with the error in `error`.
  virtual std::unique_ptr<OpenFile> Duplicate(FileError& error) const = 0;
  // Back to the first byte.
  virtual FileStatus Rewind() = 0;
  virtual FileStatus Close() = 0;
};

// An open file, or the error of an open that failed.
class File {
 public:
  File() = default;
  explicit File(std::unique_ptr<OpenFile> file) : file_(std::move(file)) {}
  static File Failed(FileError error) {
    File f;
    f.error_ = std::move(error);
    return f;
  }
  static File Failed(int dos_error) { return Failed(FileError{dos_error, {}}); }

  bool IsOpen() const { return file_ != nullptr; }
  int DosError() const { return error_.dos_error; }
  const FileError& Error() const { return error_; }

  // On an open file only.
  ReadResult Read(void* buffer, size_t size) { return file_->Read(buffer, size); }
  FileStatus WriteAll(const void* data, size_t size) { return file_->WriteAll(data, size); }
  FileStatus Rewind() { return file_->Rewind(); }
  File Duplicate() const {
    FileError error;
    std::unique_ptr<OpenFile> copy = file_->Duplicate(error);
    return copy ? File(std::move(copy)) : Failed(std::move(error));
  }
  // Closing a file that is not open is no error. What a failed close
  // means is the caller's to say (platform/file_close.h).
  [[nodiscard]] FileStatus Close() {
    if (!file_) return std::nullopt;
    FileStatus status = file_->Close();
    file_.reset();
    return status;
  }
  // For the file system that opened it.
  const OpenFile* open_file() const { return file_.get(); }

 private:
  std::unique_ptr<OpenFile> file_;
  FileError error_;
};

// A directory open for the directory search.
class HostDirectory {
 public:
  virtual ~HostDirectory() = default;
  // Appends every name in the directory's own order, "." and ".." too
  // where the directory has them.
  virtual void ReadNames(NameList& names) = 0;
  // The status of each of `names` (links followed) into the same place of
  // `out`, which is as long.
  virtual void StatNames(std::span<const char* const> names, std::span<NameStatus> out) = 0;
};

// Host paths are absolute, with '/' between names.
class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;
  // Whether anything stands under `path`, a dangling link too.
  virtual bool HasName(const std::string& path) = 0;
  // The status of what `path` stands for, links followed.
  virtual NameStatus Status(const std::string& path) = 0;
  // The path with every link resolved; `path` itself when it cannot be.
  virtual std::string Canonical(const std::string& path) = 0;
  // Nothing when the directory cannot be read, with the error in `error`.
  virtual std::unique_ptr<HostDirectory> OpenDirectory(const std::string& path, FileError& error) = 0;
  // An existing regular file, for reading; never blocks.
  virtual File OpenRead(const std::string& path) = 0;
  // A new file of this process's own under `path`, open for reading and
  // appending, that never shares an existing file and is never shared by
  // another live process; unnamed when the name cannot be had.
  virtual File CreateOwn(const std::string& path) = 0;
  // Erases `path` when it still names `file` (one that CreateOwn gave).
  virtual FileStatus EraseOwn(const std::string& path, const File& file) = 0;
};

}  // namespace platform
