// File helpers the tests share: a file's bytes, a log's texts, a
// directory's names, and a snapshot of a whole tree to tell what a run changed in it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The texts of a sysop's log file, each line without its time (the 20
// characters "YYYY-MM-DD HH:MM:SS ").
inline std::vector<std::string> LogTexts(const std::filesystem::path& log) {
  std::vector<std::string> out;
  std::string text = ReadFile(log);
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    out.push_back(text.substr(at + 20, nl - at - 20));
  }
  return out;
}

// The names in one directory.
inline std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

struct TreeEntry {
  std::filesystem::file_type type;
  std::string content;  // regular files up to 16 MiB
  uintmax_t size = 0;
  int64_t mtime_ns = 0;
};
using TreeSnapshot = std::map<std::string, TreeEntry>;

// Everything under `root`, by path: its type, and for all but directories
// its size, modification time and (readable regular files) bytes.
inline TreeSnapshot Snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  TreeSnapshot out;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    // A directory is compared by its being there: the log that the lister
    // writes and erases in the node directory dates the directory.
    bool dir = S_ISDIR(st.st_mode);
    TreeEntry e{it->symlink_status().type(), "", dir ? 0 : static_cast<uintmax_t>(st.st_size),
                dir ? 0 : static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    if (S_ISREG(st.st_mode) && st.st_size < (16 << 20) && (st.st_mode & S_IRUSR)) {
      std::ifstream in(it->path(), std::ios::binary);
      e.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    out[it->path().string()] = e;
  }
  return out;
}

// The first difference from `before` to `after`, or "" for none.
inline std::string Diff(const TreeSnapshot& before, const TreeSnapshot& after) {
  for (const auto& [p, e] : after) {
    auto it = before.find(p);
    if (it == before.end()) return "left behind: " + p;
    if (it->second.type != e.type || it->second.size != e.size || it->second.mtime_ns != e.mtime_ns ||
        it->second.content != e.content) {
      return "changed: " + p;
    }
  }
  for (const auto& [p, e] : before) {
    if (!after.count(p)) return "gone: " + p;
  }
  return "";
}

}  // namespace testing_support
