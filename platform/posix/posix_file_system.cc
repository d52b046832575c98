/*
 * Carries out the host file system interface with POSIX calls and turns their failures into
 * FileError values. An opened file is a HostFile inside a PosixFile, whose methods translate
 * negative errno results; an empty FileStatus means success. Own files are passed to own_file,
 * which reports DOS errors already, and directory lookups are spread over threads by stat_ahead.
 */
#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/posix/own_file.h"
#include "platform/posix/stat_ahead.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {

// Why a name that opened is still no file to read.
const char kIsADirectory[] = "a directory";
const char kNotARegularFile[] = "not a regular file";

// Expects a negated errno: -ENOSPC becomes the error for ENOSPC, while zero or more is success.
FileStatus StatusOf(int rc) {
  if (rc >= 0) return std::nullopt;
  return FileErrorFromErrno(-rc);
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

class PosixDirectory final : public HostDirectory {
 public:
  explicit PosixDirectory(DirHandle d) : dir_(std::move(d)) {}

  void ReadNames(NameList& names) override {
    struct stat dir_st;
    if (fstat(dirfd(dir_.get()), &dir_st) == 0 && dir_st.st_size > 0) {
      // A guess from the directory's size, so that the list is not copied
      // as it grows: an entry takes some 16 to 30 bytes of it on the
      // common file systems, its name fewer. Room reserved but never
      // filled is never touched.
      size_t size = static_cast<size_t>(std::min<off_t>(dir_st.st_size, off_t{1} << 24));
      try {
        // A directory of 4096 bytes reserves 256 names and 4096 bytes of text. The cap of 16 MiB
        // above limits the guess to 1048576 names.
        names.Reserve(size / 16, size);
      } catch (const std::bad_alloc&) {
        // Only a guess: the list grows as it needs.
      }
    }
    while (dirent* e = readdir(dir_.get())) names.Add(e->d_name);
  }

  void StatNames(std::span<const char* const> names, std::span<NameStatus> out) override {
    // The qualifier is needed: plain StatNames would find this method instead of the free
    // function. The descriptor still belongs to the directory stream and must not be closed here.
    platform::StatNames(dirfd(dir_.get()), names, out, StatThreads(names.size(), UsableCores()));
  }

 private:
  DirHandle dir_;
};

}  // namespace

FileError FileErrorFromErrno(int err) {
  // The last field marks a path that does not exist, including one that passes through something
  // that is not a directory (ENOTDIR).
  return {DosErrorFromErrno(err), std::strerror(err), err == ENOENT || err == ENOTDIR};
}

ReadResult PosixFile::Read(void* buffer, size_t size) {
  ssize_t n = file_.Read(buffer, size);
  // A count of 0 is no error and is passed on as an empty read.
  if (n < 0) return {0, FileErrorFromErrno(static_cast<int>(-n))};
  return {static_cast<size_t>(n), std::nullopt};
}

FileStatus PosixFile::WriteAll(const void* data, size_t size) { return StatusOf(file_.WriteAll(data, size)); }

std::unique_ptr<OpenFile> PosixFile::Duplicate(FileError& error) const {
  HostFile copy = file_.Duplicate();
  if (!copy.IsOpen()) {
    error = {copy.DosError(), {}};
    return nullptr;
  }
  return std::make_unique<PosixFile>(std::move(copy));
}

FileStatus PosixFile::Rewind() { return StatusOf(file_.Rewind()); }

FileStatus PosixFile::Close() { return StatusOf(file_.Close()); }

bool PosixFileSystem::HasName(const std::string& path) {
  struct stat st;
  // A dangling symbolic link counts as a name here, whereas Status follows links and gives the
  // default NameStatus for it.
  return lstat(path.c_str(), &st) == 0;
}

NameStatus PosixFileSystem::Status(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return {static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime), static_cast<uint32_t>(st.st_mode)};
}

std::string PosixFileSystem::Canonical(const std::string& path) {
  char buf[PATH_MAX];
  // realpath fails when part of the path is missing; the path then comes back as it was given.
  if (realpath(path.c_str(), buf) == nullptr) return path;
  return buf;
}

std::unique_ptr<HostDirectory> PosixFileSystem::OpenDirectory(const std::string& path, FileError& error) {
  DirHandle d(opendir(path.c_str()));
  if (!d) {
    error = FileErrorFromErrno(errno);
    return nullptr;
  }
  return std::make_unique<PosixDirectory>(std::move(d));
}

File PosixFileSystem::OpenRead(const std::string& path) {
  // Non-blocking so that a pipe in the file's place cannot hang the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return File::Failed(FileErrorFromErrno(errno));
  HostFile file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return File::Failed(FileErrorFromErrno(errno));
  // A directory opens for reading without an error, so the kind has to be tested afterwards. fstat
  // on the descriptor tests the very file that was opened, even if the name has changed since.
  if (S_ISDIR(st.st_mode)) return File::Failed(FileError{kErrorAccessDenied, kIsADirectory});
  if (!S_ISREG(st.st_mode)) return File::Failed(FileError{kErrorAccessDenied, kNotARegularFile});
  int flags = fcntl(fd, F_GETFL);
  // Non-blocking mode was for the open alone; the other status flags are kept.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return File(std::make_unique<PosixFile>(std::move(file)));
}

File PosixFileSystem::CreateOwn(const std::string& path) {
  HostFile file = CreateOwnFile(path);
  if (!file.IsOpen()) return File::Failed(file.DosError());
  return File(std::make_unique<PosixFile>(std::move(file)));
}

FileStatus PosixFileSystem::EraseOwn(const std::string& path, const File& file) {
  // The erase needs the descriptor to compare inodes, so a File with no open file, or one of
  // another kind, is refused.
  const auto* own = dynamic_cast<const PosixFile*>(file.open_file());
  if (own == nullptr) return FileError{kErrorInvalidHandle, "not a file of this file system"};
  if (int error = EraseOwnFile(path, own->host_file()); error != 0) return FileError{error, {}};
  return std::nullopt;
}

}  // namespace platform
