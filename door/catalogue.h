// The file catalogue: an area directory read into a table, name lookups in
// it, the FILES.BBS line kinds, and the name, size and date columns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "door/session.h"
#include "door/str255.h"

namespace door {

// A directory entry's name as the DOS search gives it: at most twelve
// characters, held in place so that an entry fits in half a cache line.
class EntryNameText {
 public:
  static constexpr size_t kMaxLength = 12;
  EntryNameText() = default;
  EntryNameText(std::string_view name)  // NOLINT: names convert freely
      : length_(static_cast<uint8_t>(std::min(name.size(), kMaxLength))) {
    if (length_ > 0) std::memcpy(chars_, name.data(), length_);
  }
  EntryNameText(const char* name) : EntryNameText(std::string_view(name)) {}         // NOLINT
  EntryNameText(const std::string& name) : EntryNameText(std::string_view(name)) {}  // NOLINT
  std::string_view view() const { return {chars_, length_}; }
  operator std::string_view() const { return view(); }  // NOLINT
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  char chars_[kMaxLength] = {};
  uint8_t length_ = 0;
};

// Aligned so that no entry straddles two cache lines: a lookup and the
// columns shown after it then read one line.
struct alignas(32) DirEntry {
  uint8_t EntryAttr = 0;
  uint32_t EntryTime = 0;  // DOS packed: date in the high 16 bits
  int64_t EntrySize = 0;
  EntryNameText EntryName;  // upper case, 8.3
};
static_assert(sizeof(DirEntry) == 32);

// Every entry the directory search returned, in directory order, with an
// index by name so that a lookup costs constant time.
class DirectoryTable {
 public:
  size_t EntryCount() const { return entries_.size(); }
  const DirEntry& Entry(size_t i) const { return entries_[i]; }
  void Clear();
  void Reserve(size_t entries) { entries_.reserve(entries); }
  void Add(const DirEntry& entry);
  // The first entry in directory order with this upper-case name.
  const DirEntry* Lookup(std::string_view upper_name) const;
  // The next entry after `entry` with the same name, in directory order.
  const DirEntry* NextSameName(const DirEntry* entry) const;

 private:
  void BuildIndex() const;
  static uint64_t Hash(std::string_view name);
  std::vector<DirEntry> entries_;
  mutable std::vector<uint64_t> slots_;  // hash tag in the high half, entry number in the low
  mutable std::vector<uint32_t> next_same_;
  mutable bool indexed_ = false;
};

enum class LineKind { kFile, kContinuation, kComment };
LineKind ClassifyLine(const Str255& line);

Str255 MakeSearchPattern(Session& s, const Str255& path);
void BuildDirectoryTable(Session& s, const Str255& search_path, DirectoryTable& table);
const DirEntry* FindDirEntry(const DirectoryTable& table, const Str255& name_field);
int32_t EntryDateKey(const DirEntry& entry);
Str255 FormatNameColumn(const Str255& name_field);
Str255 FormatSizeColumn(const DirEntry& entry);
Str255 FormatDateColumn(const DirEntry& entry);

inline constexpr size_t kSearchPathLimit = 79;
inline constexpr uint8_t kSearchMask = 0x31;

}  // namespace door
