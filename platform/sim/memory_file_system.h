// A host file system in memory for the simulated machine: a tree of
// directories and files with sizes, dates and modes that a test fills,
// and where it can make a name unreadable or a file's reads or closes
// fail. Nothing
// of it touches the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host_file_system.h"

namespace platform {

class MemoryFileSystem final : public HostFileSystem {
 public:
  MemoryFileSystem();

  // --- what a test puts in (absolute paths; missing directories above
  // are made, dated `mtime` too) ---
  void AddDirectory(std::string_view path, int64_t mtime = 0);
  // A file with these bytes; one that stands there is replaced.
  void AddFile(std::string_view path, std::string bytes, int64_t mtime = 0);
  // A file of `size` bytes that reads as zero bytes: room taken by none.
  void AddSizedFile(std::string_view path, int64_t size, int64_t mtime = 0);
  // Something neither a file nor a directory (a pipe, a device).
  void AddSpecial(std::string_view path, int64_t mtime = 0);
  // Each of these leaves a missing name alone.
  void SetModified(std::string_view path, int64_t mtime);
  // The permission bits (0444: read-only).
  void SetPermissions(std::string_view path, uint32_t bits);
  // Opens fail with access denied; a directory can be neither listed nor
  // looked into (the host's mode 0).
  void MakeUnreadable(std::string_view path);
  // Reads of the file, from opens made before or after, fail.
  void FailReads(std::string_view path);
  // Closes of what is opened or created under `path` from now on fail,
  // with the host's I/O error, though the file is closed all the same.
  void FailCloses(std::string_view path);
  // Every directory, the root too, dated `mtime`.
  void DateDirectories(int64_t mtime);

  // --- what a test looks at ---
  bool Exists(std::string_view path) const;
  // The bytes of a file; nothing for a missing name or a directory.
  std::optional<std::string> Contents(std::string_view path) const;
  // The names of a directory in its order.
  std::vector<std::string> Names(std::string_view path) const;

  // --- HostFileSystem ---
  bool HasName(const std::string& path) override;
  NameStatus Status(const std::string& path) override;
  std::string Canonical(const std::string& path) override;
  std::unique_ptr<HostDirectory> OpenDirectory(const std::string& path, FileError& error) override;
  File OpenRead(const std::string& path) override;
  File CreateOwn(const std::string& path) override;
  FileStatus EraseOwn(const std::string& path, const File& file) override;

  enum class Kind { kDirectory, kFile, kSpecial };
  struct Node {
    Kind kind = Kind::kFile;
    int64_t mtime = 0;
    uint32_t permissions = 0644;
    bool unreadable = false;
    bool reads_fail = false;
    std::string bytes;
    int64_t size = 0;   // at least as many as `bytes`; the rest reads as zero
    int own_opens = 0;  // opens of CreateOwn, which hold the name
    std::weak_ptr<Node> parent;
    std::vector<std::string> order;  // a directory's names as it lists them
    std::unordered_map<std::string, std::shared_ptr<Node>> children;
  };

 private:
  // What `path` names; the door's lookups stop at an unreadable
  // directory, a test's do not.
  std::shared_ptr<Node> Find(std::string_view path, bool as_door = false) const;
  // The directory that would hold `path`, made when `make` is set, and the
  // last name of the path.
  std::shared_ptr<Node> Parent(std::string_view path, bool make, int64_t mtime, std::string& name);
  std::shared_ptr<Node> Put(std::string_view path, Kind kind, int64_t mtime);
  static void Unlink(Node& dir, const std::string& name);
  // Whether closes of a file opened under `path` fail.
  bool ClosesFail(std::string_view path) const;

  std::shared_ptr<Node> root_;
  std::vector<std::string> failing_closes_;  // folded paths
};

}  // namespace platform
