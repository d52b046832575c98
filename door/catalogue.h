// The file catalogue: an area directory read into a table, name lookups in
// it, the FILES.BBS line kinds, and the name, size and date columns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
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

// Every entry the directory search returned, in directory order, placed
// by name so that a lookup costs constant time and reads one cache line.
class DirectoryTable {
 public:
  size_t EntryCount() const { return order_.size(); }
  const DirEntry& Entry(size_t i) const { return slots_[order_[i]]; }
  void Clear();
  // Room for this many entries, so that adding them moves none.
  void Reserve(size_t entries);
  void Add(const DirEntry& entry);
  // The first entry in directory order with this upper-case name.
  const DirEntry* Lookup(std::string_view upper_name) const;
  // The next entry after `entry` with the same name, in directory order.
  const DirEntry* NextSameName(const DirEntry* entry) const;
  // Why the search could not list its directory, as the sysop's log tells
  // it; nothing when it could.
  const std::optional<std::string>& Unlisted() const { return unlisted_; }
  void SetUnlisted(std::optional<std::string> text) { unlisted_ = std::move(text); }

 private:
  static uint64_t Hash(std::string_view name);
  static uint8_t TagOf(uint64_t hash);
  // Whether so many slots hold so many entries with probes kept short.
  static bool Holds(size_t entries, size_t slots);
  void Rehash(size_t capacity);
  uint32_t Place(const DirEntry& entry);
  const DirEntry* ProbeFrom(size_t at, uint8_t tag, std::string_view name) const;
  // The entries in an open-addressing table by name, probed linearly.
  std::vector<DirEntry> slots_;
  // Beside each slot a byte: 0 when the slot is free, else 7 bits of its
  // name's hash. These bytes stay in cache, so a probe passes other names
  // without reading their entries.
  std::vector<uint8_t> tags_;
  std::vector<uint32_t> order_;  // the slot of each entry, in directory order
  std::optional<std::string> unlisted_;
};

enum class LineKind { kFile, kContinuation, kComment };
LineKind ClassifyLine(std::string_view line);

Str255 MakeSearchPattern(Session& s, const Str255& path);
void BuildDirectoryTable(Session& s, const Str255& search_path, DirectoryTable& table);
const DirEntry* FindDirEntry(const DirectoryTable& table, std::string_view name_field);
// Why the area directory at `path`, searched with `pattern` (its
// MakeSearchPattern) into `table`, cannot be listed: missing, no
// directory, unreadable; nothing when it can. The search's own failure
// where it listed the area's directory itself; a pattern that names the
// directory above (no directory of the area's name, or a path cut short)
// is looked into anew.
std::optional<std::string> AreaDirectoryFailure(Session& s, const Str255& path, const Str255& pattern,
                                                const DirectoryTable& table);
int32_t EntryDateKey(const DirEntry& entry);
Str255 FormatNameColumn(const Str255& name_field);
Str255 FormatSizeColumn(const DirEntry& entry);
Str255 FormatDateColumn(const DirEntry& entry);
// The same columns written in place from `out`, each giving where it
// ends: so many bytes at most.
inline constexpr size_t kSizeColumnMost = 21;  // a blank after 20 digits and sign
inline constexpr size_t kDateColumnWidth = 9;
char* PutSizeColumn(const DirEntry& entry, char* out);
char* PutDateColumn(const DirEntry& entry, char* out);

inline constexpr size_t kSearchPathLimit = 79;
inline constexpr uint8_t kSearchMask = 0x31;

}  // namespace door
