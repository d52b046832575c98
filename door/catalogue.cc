#include "door/catalogue.h"

#include <new>

#include "door/columns.h"
#include "door/text.h"
#include "platform/calendar.h"
#include "platform/run_time_error.h"

namespace door {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr uint32_t kNone = UINT32_MAX;
// No entry number reaches 2^32 - 1, so this cannot be a used slot.
constexpr uint64_t kEmptySlot = UINT64_MAX;

struct DosDate {
  int year, month, day;
};

DosDate DateOf(const DirEntry& e) {
  uint32_t date = e.EntryTime >> 16;
  return {1980 + static_cast<int>(date >> 9), static_cast<int>((date >> 5) & 0x0F), static_cast<int>(date & 0x1F)};
}

Str255 Cut(const Str255& text, size_t n) { return Str255(text.view().substr(0, n)); }

}  // namespace

uint64_t DirectoryTable::Hash(std::string_view name) {
  // FNV-1a: names are short.
  uint64_t h = 14695981039346656037ull;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

void DirectoryTable::Clear() {
  entries_.clear();
  slots_.clear();
  next_same_.clear();
  indexed_ = false;
}

void DirectoryTable::Add(const DirEntry& entry) {
  entries_.push_back(entry);
  indexed_ = false;
}

// An open-addressing table of entry numbers, at most two thirds full, probed
// linearly; each slot keeps the upper half of the name's hash beside the
// entry number, so that a probe passes other names without touching their
// entries. The first entry of each name is in it, later twins are chained
// behind it in directory order.
void DirectoryTable::BuildIndex() const {
  // Slots for half as many again as there are entries: probes stay short
  // and the slots small enough to stay in cache.
  size_t capacity = 16;
  while (capacity < entries_.size() * 3 / 2) capacity *= 2;
  slots_.assign(capacity, kEmptySlot);
  next_same_.assign(entries_.size(), kNone);
  std::vector<uint32_t> last(entries_.size(), kNone);
  size_t mask = capacity - 1;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    std::string_view name = entries_[i].EntryName.view();
    uint64_t hash = Hash(name);
    uint64_t tag = hash & ~uint64_t{0xFFFFFFFF};
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      uint64_t slot = slots_[at];
      if (slot == kEmptySlot) {
        slots_[at] = tag | i;
        last[i] = i;
        break;
      }
      uint32_t first = static_cast<uint32_t>(slot);
      if ((slot & ~uint64_t{0xFFFFFFFF}) == tag && entries_[first].EntryName == name) {
        next_same_[last[first]] = i;
        last[first] = i;
        break;
      }
    }
  }
  indexed_ = true;
}

const DirEntry* DirectoryTable::Lookup(std::string_view upper_name) const {
  if (entries_.empty()) return nullptr;
  if (!indexed_) BuildIndex();
  uint64_t hash = Hash(upper_name);
  uint64_t tag = hash & ~uint64_t{0xFFFFFFFF};
  size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    uint64_t slot = slots_[at];
    if (slot == kEmptySlot) return nullptr;
    if ((slot & ~uint64_t{0xFFFFFFFF}) != tag) continue;
    const DirEntry& e = entries_[static_cast<uint32_t>(slot)];
    if (e.EntryName == upper_name) return &e;
  }
}

const DirEntry* DirectoryTable::NextSameName(const DirEntry* entry) const {
  if (!indexed_) BuildIndex();
  uint32_t next = next_same_[static_cast<size_t>(entry - entries_.data())];
  return next == kNone ? nullptr : &entries_[next];
}

LineKind ClassifyLine(const Str255& line) {
  if (line.length() >= 2 && line.first() != ' ' && line.first() != '+') return LineKind::kFile;
  Str255 stripped = TextStrip('B', ' ', line);
  if (!stripped.empty() && stripped.first() == '+') return LineKind::kContinuation;
  return LineKind::kComment;
}

Str255 MakeSearchPattern(Session& s, const Str255& path) {
  platform::DosFileSystem& files = s.machine.Files();
  Str255 full = Cut(files.FullPath(path.view()), kSearchPathLimit);
  bool host_form = full.view().find('/') != std::string_view::npos;
  char last = full.empty() ? '\0' : static_cast<char>(full.last());
  if (last != '\\' && last != '/') {
    auto attr = files.Attributes(full.view());
    if (attr && (*attr & platform::kAttrDirectory)) full += host_form ? '/' : '\\';
  }
  return Cut(full + "*.*", kSearchPathLimit);
}

void BuildDirectoryTable(Session& s, const Str255& search_path, DirectoryTable& table) {
  try {
    table.Clear();
    platform::DirectorySearch search = s.machine.Files().FindFirst(search_path.view(), kSearchMask);
    if (search.Found()) table.Reserve(search.Remaining() + 1);
    while (search.Found()) {
      platform::FoundEntry f = search.TakeEntry();
      table.Add({f.attr, f.time, f.size, std::string_view(f.name)});
      search.Next();
    }
  } catch (const std::bad_alloc&) {
    throw platform::RunTimeError{platform::kErrorOutOfMemory, "no memory left for the directory table"};
  }
}

const DirEntry* FindDirEntry(const DirectoryTable& table, const Str255& name_field) {
  if (table.EntryCount() == 0) return nullptr;
  return table.Lookup(TextUpper(TextStrip('R', ' ', name_field)).view());
}

int32_t EntryDateKey(const DirEntry& entry) {
  DosDate d = DateOf(entry);
  return static_cast<int32_t>(platform::DateKey(d.year, d.month, d.day));
}

Str255 FormatNameColumn(const Str255& name_field) { return PadRight(name_field, kNameColumnWidth); }

Str255 FormatSizeColumn(const DirEntry& entry) {
  // The digits right-aligned in eight places, then a blank; a longer
  // number pushes the column wider.
  Str255 digits = NumText(entry.EntrySize);
  Str255 column;
  if (digits.length() < 8) column.Append(8 - digits.length(), ' ');
  column += digits.view();
  column += ' ';
  return column;
}

Str255 FormatDateColumn(const DirEntry& entry) {
  DosDate d = DateOf(entry);
  // A damaged month has no name; the column keeps its width.
  const char* month = d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : "???";
  int yy = d.year % 100;
  char text[9] = {d.day >= 10 ? static_cast<char>('0' + d.day / 10) : ' ',
                  static_cast<char>('0' + d.day % 10),
                  '-',
                  month[0],
                  month[1],
                  month[2],
                  '-',
                  static_cast<char>('0' + yy / 10),
                  static_cast<char>('0' + yy % 10)};
  return std::string_view(text, sizeof text);
}

}  // namespace door
