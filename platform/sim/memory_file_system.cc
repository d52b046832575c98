/*
 * Answers the HostFileSystem calls from a tree of nodes in memory. Paths are folded into names,
 * which Find and Parent follow down from the root; Put places files and directories in the tree,
 * and the test's setters change nodes already there. An open file shares its node with the tree,
 * so it sees later changes to that node and keeps it alive after its name is unlinked. Opens made
 * by CreateOwn are counted in the node, and that count decides whether the name may be taken over.
 */
#include "platform/sim/memory_file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/path_components.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {

using Node = MemoryFileSystem::Node;
using Kind = MemoryFileSystem::Kind;

// The reasons that the host gives for the errors.
const char kNoSuchFile[] = "No such file or directory";
const char kPermissionDenied[] = "Permission denied";
const char kNotADirectory[] = "Not a directory";
const char kInputOutputError[] = "Input/output error";

constexpr uint32_t kDirectoryPermissions = 0755;

// The names of an absolute path, "." and ".." folded: nothing links, so
// folding them by name finds what the host would.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> out;
  AppendComponents(path, "/", out);
  return out;
}

// Joins type and permission bits as st_mode does; a kSpecial node passes for a pipe.
uint32_t ModeOf(const Node& n) {
  uint32_t type = n.kind == Kind::kDirectory ? S_IFDIR : n.kind == Kind::kFile ? S_IFREG : S_IFIFO;
  return type | n.permissions;
}

// An absolute path with "." and ".." folded, to compare paths by.
std::string Folded(std::string_view path) {
  std::string out;
  for (std::string_view name : Components(path)) {
    out += '/';
    out += name;
  }
  return out.empty() ? "/" : out;
}

// Only a file reports its own size; the other kinds give 4096 whatever they hold.
NameStatus StatusOf(const Node& n) { return {n.kind == Kind::kFile ? n.size : 4096, n.mtime, ModeOf(n)}; }

// An open file: a place in the node shared with its duplicates, as an
// open file description is.
class MemoryFile final : public OpenFile {
 public:
  // With `own` set, the open counts in the node until Release, and CreateOwn treats the name as
  // held while the count is above zero.
  MemoryFile(std::shared_ptr<Node> node, bool own, bool close_fails)
      : node_(std::move(node)), position_(std::make_shared<int64_t>(0)), own_(own), close_fails_(close_fails) {
    if (own_) ++node_->own_opens;
  }
  // The copy shares the position, so a read or Rewind through one moves the other as well. It is
  // counted separately, so an own name stays held until the last duplicate is closed.
  MemoryFile(const MemoryFile& other)
      : OpenFile(), node_(other.node_), position_(other.position_), own_(other.own_), close_fails_(other.close_fails_) {
    if (own_) ++node_->own_opens;
  }
  ~MemoryFile() override { Release(); }

  ReadResult Read(void* buffer, size_t size) override {
    if (!node_) return {0, FileError{kErrorInvalidHandle, "Bad file descriptor"}};
    if (node_->reads_fail) return {0, FileError{kErrorReadFault, kInputOutputError}};
    int64_t& at = *position_;
    // A position at or past the end clamps to 0 bytes, which is the end of the file. With a size
    // of 9, no stored bytes and a 7-byte buffer, successive reads give 7, 2 and 0.
    size_t n = static_cast<size_t>(std::clamp<int64_t>(node_->size - at, 0, static_cast<int64_t>(size)));
    // The part of `n` that `bytes` really holds; the rest is zeroed below. The comparison comes
    // first because the unsigned subtraction would wrap for a position beyond the stored bytes.
    size_t held =
        at < static_cast<int64_t>(node_->bytes.size()) ? std::min(n, node_->bytes.size() - static_cast<size_t>(at)) : 0;
    char* out = static_cast<char*>(buffer);
    if (held > 0) std::copy_n(node_->bytes.data() + at, held, out);
    std::memset(out + held, 0, n - held);
    at += static_cast<int64_t>(n);
    return {n, std::nullopt};
  }

  // Writes at the end wherever the shared position was, and leaves the position there. To read the
  // data back, a caller has to Rewind first.
  FileStatus WriteAll(const void* data, size_t size) override {
    if (!node_) return FileError{kErrorInvalidHandle, "Bad file descriptor"};
    // Appending: a sized file's zeros come first.
    node_->bytes.resize(static_cast<size_t>(node_->size));
    node_->bytes.append(static_cast<const char*>(data), size);
    node_->size = static_cast<int64_t>(node_->bytes.size());
    *position_ = node_->size;
    return std::nullopt;
  }

  std::unique_ptr<OpenFile> Duplicate(FileError& error) const override {
    if (!node_) {
      error = {kErrorInvalidHandle, "Bad file descriptor"};
      return nullptr;
    }
    return std::make_unique<MemoryFile>(*this);
  }

  FileStatus Rewind() override {
    *position_ = 0;
    return std::nullopt;
  }

  FileStatus Close() override {
    // Released before the error is reported, so a failing close still frees the name.
    Release();
    if (close_fails_) return FileError{kErrorReadFault, kInputOutputError};
    return std::nullopt;
  }

  const Node* node() const { return node_.get(); }

 private:
  // Runs from both Close and the destructor; dropping `node_` makes the second run do nothing, so
  // an open is subtracted from the count once.
  void Release() {
    if (node_ && own_) --node_->own_opens;
    node_.reset();
  }

  std::shared_ptr<Node> node_;
  std::shared_ptr<int64_t> position_;
  bool own_;
  bool close_fails_;
};

class MemoryDirectory final : public HostDirectory {
 public:
  explicit MemoryDirectory(std::shared_ptr<Node> dir) : dir_(std::move(dir)) {}

  void ReadNames(NameList& names) override {
    names.Add(".");
    names.Add("..");
    // `children` is unordered, so the listing follows `order`.
    for (const std::string& name : dir_->order) names.Add(name);
  }

  // `out` needs a place for each name; a name that is not there gets a default NameStatus in its
  // place.
  void StatNames(std::span<const char* const> names, std::span<NameStatus> out) override {
    for (size_t i = 0; i < names.size(); ++i) {
      std::string_view name = names[i];
      const Node* n = nullptr;
      // Held for the whole step, as `n` may point into it. An unlinked directory has no parent
      // and, like the root, answers ".." with itself.
      std::shared_ptr<Node> up = dir_->parent.lock();
      if (name == ".") {
        n = dir_.get();
      } else if (name == "..") {
        n = up ? up.get() : dir_.get();  // the root is its own parent
      } else if (auto it = dir_->children.find(std::string(name)); it != dir_->children.end()) {
        n = it->second.get();
      }
      out[i] = n ? StatusOf(*n) : NameStatus{};
    }
  }

 private:
  std::shared_ptr<Node> dir_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {
  root_->kind = Kind::kDirectory;
  root_->permissions = kDirectoryPermissions;
}

// The unreadable flag is tested on directories passed through, not on the node found, so callers
// that open it test the flag themselves. A path without names gives the root.
std::shared_ptr<Node> MemoryFileSystem::Find(std::string_view path, bool as_door) const {
  std::shared_ptr<Node> at = root_;
  for (std::string_view name : Components(path)) {
    if (at->kind != Kind::kDirectory || (as_door && at->unreadable)) return nullptr;
    auto it = at->children.find(std::string(name));
    if (it == at->children.end()) return nullptr;
    at = it->second;
  }
  return at;
}

// For "/bbs/area/A.ZIP" the result is the node of /bbs/area, with `name` set to "A.ZIP". Null for
// the root, which has no last name, for a missing directory when `make` is off, and where a file
// stands in place of a directory. Unreadable directories do not stop it.
std::shared_ptr<Node> MemoryFileSystem::Parent(std::string_view path, bool make, int64_t mtime, std::string& name) {
  std::vector<std::string_view> names = Components(path);
  if (names.empty()) return nullptr;
  name = std::string(names.back());
  names.pop_back();
  std::shared_ptr<Node> at = root_;
  for (std::string_view part : names) {
    std::string key(part);
    auto it = at->children.find(key);
    if (it == at->children.end()) {
      if (!make) return nullptr;
      auto dir = std::make_shared<Node>();
      dir->kind = Kind::kDirectory;
      dir->permissions = kDirectoryPermissions;
      dir->mtime = mtime;
      dir->parent = at;
      // `order` and `children` must hold the same names: listings use the first, lookups the
      // second.
      at->order.push_back(key);
      it = at->children.emplace(key, std::move(dir)).first;
    }
    at = it->second;
    if (at->kind != Kind::kDirectory) return nullptr;
  }
  return at;
}

void MemoryFileSystem::Unlink(Node& dir, const std::string& name) {
  auto it = dir.children.find(name);
  if (it == dir.children.end()) return;
  // The node may live on in an open file, so it must no longer claim a place in the tree.
  it->second->parent.reset();
  dir.children.erase(it);
  dir.order.erase(std::find(dir.order.begin(), dir.order.end(), name));
}

// A directory put over a directory keeps the old node with its contents. Otherwise whatever has
// the name is unlinked and a fresh node goes to the end of the listing, with default flags and
// permissions, while files open on the old node keep reading it.
std::shared_ptr<Node> MemoryFileSystem::Put(std::string_view path, Kind kind, int64_t mtime) {
  std::string name;
  std::shared_ptr<Node> dir = Parent(path, true, mtime, name);
  if (dir == nullptr) return nullptr;
  auto it = dir->children.find(name);
  if (it != dir->children.end()) {
    if (kind == Kind::kDirectory && it->second->kind == Kind::kDirectory) return it->second;
    Unlink(*dir, name);
  }
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->mtime = mtime;
  node->parent = dir;
  if (kind == Kind::kDirectory) node->permissions = kDirectoryPermissions;
  dir->order.push_back(name);
  dir->children.emplace(name, node);
  return node;
}

void MemoryFileSystem::AddDirectory(std::string_view path, int64_t mtime) {
  // The root has no parent to be put into, so it can only be dated.
  if (Components(path).empty()) {
    root_->mtime = mtime;
    return;
  }
  // Put returns a directory that was already there with its old date, so the date is set here.
  if (auto node = Put(path, Kind::kDirectory, mtime)) node->mtime = mtime;
}

void MemoryFileSystem::AddFile(std::string_view path, std::string bytes, int64_t mtime) {
  if (auto node = Put(path, Kind::kFile, mtime)) {
    // Taken before the move, which leaves `bytes` unspecified.
    node->size = static_cast<int64_t>(bytes.size());
    node->bytes = std::move(bytes);
  }
}

void MemoryFileSystem::AddSizedFile(std::string_view path, int64_t size, int64_t mtime) {
  // Only the number is stored, so a huge size costs nothing until WriteAll or Contents fills in
  // the zeros.
  if (auto node = Put(path, Kind::kFile, mtime)) node->size = size;
}

void MemoryFileSystem::AddSpecial(std::string_view path, int64_t mtime) { Put(path, Kind::kSpecial, mtime); }

void MemoryFileSystem::SetModified(std::string_view path, int64_t mtime) {
  if (auto node = Find(path)) node->mtime = mtime;
}

void MemoryFileSystem::SetPermissions(std::string_view path, uint32_t bits) {
  // The mask keeps type bits out, which ModeOf derives from the kind.
  if (auto node = Find(path)) node->permissions = bits & 07777;
}

void MemoryFileSystem::MakeUnreadable(std::string_view path) {
  if (auto node = Find(path)) node->unreadable = true;
}

void MemoryFileSystem::FailReads(std::string_view path) {
  if (auto node = Find(path)) node->reads_fail = true;
}

// Stored folded, so that other spellings of the path match, and by name, so that the file need not
// exist yet. The list is consulted at open time, so files already open are not affected.
void MemoryFileSystem::FailCloses(std::string_view path) { failing_closes_.push_back(Folded(path)); }

bool MemoryFileSystem::ClosesFail(std::string_view path) const {
  return std::find(failing_closes_.begin(), failing_closes_.end(), Folded(path)) != failing_closes_.end();
}

void MemoryFileSystem::DateDirectories(int64_t mtime) {
  // The plain pointers hold because the walk changes dates and never the tree.
  std::vector<Node*> todo{root_.get()};
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    n->mtime = mtime;
    for (auto& [name, child] : n->children) {
      if (child->kind == Kind::kDirectory) todo.push_back(child.get());
    }
  }
}

bool MemoryFileSystem::Exists(std::string_view path) const { return Find(path) != nullptr; }

std::optional<std::string> MemoryFileSystem::Contents(std::string_view path) const {
  auto node = Find(path);
  if (!node || node->kind != Kind::kFile) return std::nullopt;
  std::string out = node->bytes;
  out.resize(static_cast<size_t>(node->size));
  return out;
}

std::vector<std::string> MemoryFileSystem::Names(std::string_view path) const {
  auto node = Find(path);
  if (!node) return {};
  return node->order;
}

bool MemoryFileSystem::HasName(const std::string& path) { return Find(path, true) != nullptr; }

NameStatus MemoryFileSystem::Status(const std::string& path) {
  auto node = Find(path, true);
  return node ? StatusOf(*node) : NameStatus{};
}

std::string MemoryFileSystem::Canonical(const std::string& path) {
  // A path that the door cannot reach comes back as it was given, not folded.
  if (!HasName(path)) return path;
  return Folded(path);
}

std::unique_ptr<HostDirectory> MemoryFileSystem::OpenDirectory(const std::string& path, FileError& error) {
  auto node = Find(path, true);
  if (!node) {
    error = {kErrorFileNotFound, kNoSuchFile, true};
    return nullptr;
  }
  if (node->kind != Kind::kDirectory) {
    error = {kErrorPathNotFound, kNotADirectory, true};
    return nullptr;
  }
  // Tested after the kind, so an unreadable file gives "Not a directory" here and not access
  // denied.
  if (node->unreadable) {
    error = {kErrorAccessDenied, kPermissionDenied};
    return nullptr;
  }
  return std::make_unique<MemoryDirectory>(std::move(node));
}

File MemoryFileSystem::OpenRead(const std::string& path) {
  auto node = Find(path, true);
  if (!node) return File::Failed(FileError{kErrorFileNotFound, kNoSuchFile, true});
  if (node->unreadable) return File::Failed(FileError{kErrorAccessDenied, kPermissionDenied});
  if (node->kind != Kind::kFile) return File::Failed(FileError{kErrorAccessDenied, "not a regular file"});
  // Opened without `own`, so a reader does not hold the name: CreateOwn may replace the file while
  // the reader goes on with the old node.
  return File(std::make_unique<MemoryFile>(std::move(node), false, ClosesFail(path)));
}

File MemoryFileSystem::CreateOwn(const std::string& path) {
  std::string name;
  std::shared_ptr<Node> dir = Parent(path, false, 0, name);
  if (dir == nullptr) return File::Failed(FileError{kErrorFileNotFound, kNoSuchFile, true});
  if (dir->unreadable) return File::Failed(FileError{kErrorAccessDenied, kPermissionDenied});
  auto it = dir->children.find(name);
  // A directory, or a file with an own open left, keeps its name. A leftover file with a count of
  // 0 is replaced.
  bool held = it != dir->children.end() && (it->second->kind == Kind::kDirectory || it->second->own_opens > 0);
  if (held) {
    // The name is another's, or cannot be freed: a file without one.
    auto unnamed = std::make_shared<Node>();
    // This node is not in the tree: reads and writes work, but no path finds it, and it is gone
    // with its last open.
    return File(std::make_unique<MemoryFile>(std::move(unnamed), true, ClosesFail(path)));
  }
  // The directory was found above, so Put cannot return null, which MemoryFile would dereference
  // when counting the open.
  return File(std::make_unique<MemoryFile>(Put(path, Kind::kFile, 0), true, ClosesFail(path)));
}

// Ownership is decided by comparing nodes, not names. The file must still be open: once closed it
// has no node to match, and nothing is erased. A missing directory or another's file under the
// name counts as success.
FileStatus MemoryFileSystem::EraseOwn(const std::string& path, const File& file) {
  const auto* own = dynamic_cast<const MemoryFile*>(file.open_file());
  if (own == nullptr) return FileError{kErrorInvalidHandle, "Bad file descriptor"};
  std::string name;
  std::shared_ptr<Node> dir = Parent(path, false, 0, name);
  if (dir == nullptr) return std::nullopt;
  auto it = dir->children.find(name);
  // Another's file by now, or no file, is not this one's to erase.
  if (it != dir->children.end() && it->second.get() == own->node()) Unlink(*dir, name);
  return std::nullopt;
}

}  // namespace platform
