// The file catalogue: an area directory read into a table, name lookups in
// it, the FILES.BBS line kinds, and the name, size and date columns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/session.h"
#include "door/str255.h"
#include "platform/dos_files.h"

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
// A table taken from a search looks at each name's status only when it is
// needed, while the search's threads look at the rest: a lookup may wait
// for one name, a count or a walk in directory order for all of them.
class DirectoryTable {
 public:
  size_t EntryCount() {
    LookAtAll();
    return order_.size();
  }
  const DirEntry& Entry(size_t i) {
    LookAtAll();
    return slots_[order_[i]];
  }
  void Clear();
  // Every name the search may find, each looked at when first needed.
  void TakeSearch(platform::DirectorySearch search);
  // Room for this many entries, so that adding them moves none.
  void Reserve(size_t entries);
  void Add(const DirEntry& entry);
  // The first entry in directory order with this upper-case name.
  const DirEntry* Lookup(std::string_view upper_name);
  // The next entry after `entry` with the same name, in directory order.
  const DirEntry* NextSameName(const DirEntry* entry);

 private:
  static uint64_t Hash(std::string_view name);
  static uint8_t TagOf(uint64_t hash);
  // Whether so many slots hold so many entries with probes kept short.
  static bool Holds(size_t entries, size_t slots);
  void Rehash(size_t capacity);
  uint32_t Place(const DirEntry& entry, uint8_t tag);
  // The first entry of this name from slot `at` on, each looked at first.
  const DirEntry* FirstFrom(size_t at, std::string_view name, uint8_t tag);
  void LookAt(size_t at);
  void LookAtAll();
  // The entries in an open-addressing table by name, probed linearly.
  std::vector<DirEntry> slots_;
  // Beside each slot a byte: free, taken by a name the search passed by,
  // or 6 bits of its name's hash with whether it is still to be looked at.
  // These bytes stay in cache, so a probe passes other names without
  // reading their entries.
  std::vector<uint8_t> tags_;
  std::vector<uint32_t> order_;  // the slot of each entry, in directory order
  // While names are still to be looked at: the search, and for each slot
  // the number of its name in the search.
  std::shared_ptr<platform::DirectorySearch> search_;
  std::vector<uint32_t> search_place_;
};

enum class LineKind { kFile, kContinuation, kComment };
LineKind ClassifyLine(const Str255& line);

Str255 MakeSearchPattern(Session& s, const Str255& path);
// Starts the search: the table's names are there at once, their statuses
// as they are needed.
void BuildDirectoryTable(Session& s, const Str255& search_path, DirectoryTable& table);
const DirEntry* FindDirEntry(DirectoryTable& table, const Str255& name_field);
int32_t EntryDateKey(const DirEntry& entry);
Str255 FormatNameColumn(const Str255& name_field);
Str255 FormatSizeColumn(const DirEntry& entry);
Str255 FormatDateColumn(const DirEntry& entry);

inline constexpr size_t kSearchPathLimit = 79;
inline constexpr uint8_t kSearchMask = 0x31;

}  // namespace door
