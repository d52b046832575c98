// Callers' state between calls: one small file per key (a caller's name)
// in a directory that the sysop made. A file's name comes from a hash of
// the key, never from its characters, so no key can name a path outside
// the directory; the key itself is the file's first line, so a hash that
// two keys share reads as no state, never as another caller's.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class StateDirectory {
 public:
  // The most text kept under one key.
  static constexpr size_t kMaxTextBytes = 4096;
  // The longest key, as written on the file's first line.
  static constexpr size_t kMaxKeyLineBytes = 1024;
  // Written by the door's user, read by the sysop's group: the group may
  // look, but no other door or user in it can plant a caller's state.
  static constexpr mode_t kFileMode = 0640;

  explicit StateDirectory(std::string directory) : directory_(std::move(directory)) {}

  // The text kept under `key`; nothing when there is none, or the file
  // cannot be read, is too large or is not the key's. A file that is there
  // but cannot be read, or is too large, leaves why in `failure` (where
  // given) with the file's path; no file, or one of another key, leaves it
  // as it was.
  std::optional<std::string> Read(std::string_view key, std::string* failure = nullptr) const;
  // Keeps `text` under `key`, whole or not at all: an earlier text stays
  // as it was when this fails. A missing directory is a failure; it is
  // never made here.
  bool Write(std::string_view key, std::string_view text) const;

  // The name of the key's file in the directory: caller-HHHHHHHHHHHHHHHH.state.
  static std::string FileName(std::string_view key);

 private:
  std::string PathOf(std::string_view key) const { return directory_ + "/" + FileName(key); }

  std::string directory_;
};

}  // namespace platform
