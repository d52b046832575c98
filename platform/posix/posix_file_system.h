// The host file system of the programs: the POSIX calls, with the
// directory's names looked at on a few threads at once (stat_ahead) and
// the own files of own_file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host_file_system.h"
#include "platform/posix/host_file.h"

namespace platform {

// The error of a failed call by its errno.
FileError FileErrorFromErrno(int err);

// An open descriptor as an open file.
class PosixFile final : public OpenFile {
 public:
  explicit PosixFile(HostFile file) : file_(std::move(file)) {}
  ReadResult Read(void* buffer, size_t size) override;
  FileStatus WriteAll(const void* data, size_t size) override;
  std::unique_ptr<OpenFile> Duplicate(FileError& error) const override;
  FileStatus Rewind() override;
  FileStatus Close() override;
  const HostFile& host_file() const { return file_; }

 private:
  HostFile file_;
};

class PosixFileSystem final : public HostFileSystem {
 public:
  bool HasName(const std::string& path) override;
  NameStatus Status(const std::string& path) override;
  std::string Canonical(const std::string& path) override;
  std::unique_ptr<HostDirectory> OpenDirectory(const std::string& path, FileError& error) override;
  File OpenRead(const std::string& path) override;
  File CreateOwn(const std::string& path) override;
  FileStatus EraseOwn(const std::string& path, const File& file) override;
};

}  // namespace platform
