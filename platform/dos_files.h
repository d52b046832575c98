// Files as DOS shows them, over a host file system: DOS paths with drive
// letters mapped to host directories, names found without regard to case,
// the directory search with its attribute mask, and full-path expansion.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_file_system.h"
#include "platform/name_list.h"

namespace platform {

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// One entry returned by the directory search.
struct FoundEntry {
  uint8_t attr = 0;
  uint32_t time = 0;  // DOS packed: date in the high 16 bits
  int64_t size = 0;
  std::string name;  // upper case, 8.3 (a short alias for a long name)
};

// DOS packed date and time of a host time in local time, held to the DOS
// range 1980-01-01 to 2107-12-31.
uint32_t PackDosTime(time_t when);

// A find first / find next search. The names, and what each stands for,
// are read when the search starts.
class DirectorySearch {
 public:
  DirectorySearch() = default;
  bool Found() const { return found_; }
  const FoundEntry& Entry() const { return entry_; }
  void Next();
  // How many more entries the search can find at most.
  size_t Remaining() const { return host_names_.size() - next_; }
  // The entry found as the host has it: its own name (a long one too) and
  // its modification time in seconds since 1970.
  std::string_view HostName() const { return host_names_[found_at_]; }
  int64_t HostModified() const { return status_[found_at_].mtime; }
  // Why the pattern's directory could not be listed; nothing when it was.
  const std::optional<FileError>& DirectoryError() const { return directory_error_; }
  // That directory as a message names it (DosFileSystem::ShownPath).
  const std::string& Directory() const { return directory_; }

 private:
  friend class DosFileSystem;
  // The names that the search may find, in its order, and the DOS name
  // and the status of each in the same places.
  NameList host_names_;
  NameList dos_names_;
  std::vector<NameStatus> status_;
  size_t next_ = 0;
  size_t found_at_ = 0;
  uint8_t mask_ = 0;
  bool found_ = false;
  FoundEntry entry_;
  std::optional<FileError> directory_error_;
  std::string directory_;
};

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

class DosFileSystem {
 public:
  // Over `host`, which outlives it.
  DosFileSystem(HostFileSystem& host, EnvironmentLookup env, std::string host_cwd);

  // The host path that a DOS path (or a host path with '/') stands for;
  // each existing component found without regard to case. Nothing when
  // the path's drive is not mapped. The current directory is a host path
  // whatever characters its names hold: a relative path goes on from it,
  // and so does a host path that begins with it.
  std::optional<std::string> HostPath(std::string_view path) const;

  // Expansion to a full path: drive and colon, the current directory in
  // front of a relative path, "." and ".." folded, upper case. A host path
  // expands to an absolute host path.
  std::string FullPath(std::string_view path) const;

  // DOS attributes of a path, nothing when it does not exist.
  std::optional<uint8_t> Attributes(std::string_view path) const;

  // The host path that a path stands for, as a message names it: the path
  // itself where its drive is not mapped.
  std::string ShownPath(std::string_view path) const;

  // Opens an existing regular file for reading.
  File OpenRead(std::string_view path) const;
  // A new file of this process's own under `path`, open for reading and
  // appending, that never shares an existing file and is never shared by
  // another live process (see CreateOwnFile).
  File CreateOwn(std::string_view path) const;
  // Erases `path` when it still names `file`: nothing, or the error of the
  // failed erase.
  FileStatus EraseOwn(std::string_view path, const File& file) const;

  DirectorySearch FindFirst(std::string_view pattern, uint8_t mask) const;
  // Why the directory at `path` cannot be listed (missing, no directory,
  // unreadable); nothing when it can.
  std::optional<FileError> ListingError(std::string_view path) const;

  const std::string& host_cwd() const { return host_cwd_; }

 private:
  struct SplitPath {
    std::string root;  // host directory of the drive, or "/"
    std::vector<std::string> components;
    bool dos_form = false;
    char drive = 'C';
    bool trailing_separator = false;
  };
  std::optional<SplitPath> Split(std::string_view path) const;
  // The error of a path whose drive is not mapped.
  static FileError UnmappedDrive(std::string_view path);
  std::optional<std::string> DriveRoot(char letter) const;

  HostFileSystem* host_;
  EnvironmentLookup env_;
  std::string host_cwd_;
};

}  // namespace platform
