#include "door/catalogue.h"

#include <new>
#include <utility>

#include "door/columns.h"
#include "door/text.h"
#include "platform/ascii.h"
#include "platform/calendar.h"
#include "platform/run_time_error.h"

namespace door {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr uint8_t kFreeTag = 0;
constexpr uint8_t kGoneTag = 0x40;      // a name the search passed by: probes go past
constexpr uint8_t kUsedBit = 0x80;      // with 6 bits of the name's hash
constexpr uint8_t kUnlookedBit = 0x40;  // beside kUsedBit: the status is still to be looked at
constexpr int kHashBitsKept = 58;
// At most seven eighths of the slots in use: a probe for a name that is not
// there reads a few more tag bytes, no more cache lines of entries.
constexpr size_t kMostFull = 7;
constexpr size_t kLoadDenominator = 8;
constexpr size_t kFewestSlots = 16;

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

// The top bits of the hash: the low ones choose the slot.
uint8_t DirectoryTable::TagOf(uint64_t hash) { return static_cast<uint8_t>(kUsedBit | hash >> kHashBitsKept); }

void DirectoryTable::Clear() {
  search_.reset();
  search_place_.clear();
  slots_.clear();
  tags_.clear();
  order_.clear();
}

bool DirectoryTable::Holds(size_t entries, size_t slots) { return entries * kLoadDenominator <= slots * kMostFull; }

void DirectoryTable::TakeSearch(platform::DirectorySearch search) {
  Clear();
  auto taken = std::make_shared<platform::DirectorySearch>(std::move(search));
  Reserve(taken->CandidateCount());
  search_place_.assign(slots_.size(), 0);
  for (size_t i = 0; i < taken->CandidateCount(); ++i) {
    if (taken->IsEmptyPlace(i)) continue;
    DirEntry waiting;
    waiting.EntryName = taken->DosName(i);
    uint32_t at = Place(waiting, TagOf(Hash(waiting.EntryName.view())) | kUnlookedBit);
    search_place_[at] = static_cast<uint32_t>(i);
    order_.push_back(at);
  }
  search_ = std::move(taken);
}

void DirectoryTable::Reserve(size_t entries) {
  LookAtAll();
  size_t capacity = std::max(kFewestSlots, slots_.size());
  while (!Holds(entries, capacity)) capacity *= 2;
  if (capacity > slots_.size()) Rehash(capacity);
  order_.reserve(entries);
}

void DirectoryTable::Add(const DirEntry& entry) {
  LookAtAll();
  if (!Holds(order_.size() + 1, slots_.size())) Rehash(std::max(kFewestSlots, slots_.size() * 2));
  order_.push_back(Place(entry, TagOf(Hash(entry.EntryName.view()))));
}

// Entries of one name are placed in directory order, each past the ones
// before it on the same probe path (nothing is ever taken out), so a probe
// meets them in that order.
uint32_t DirectoryTable::Place(const DirEntry& entry, uint8_t tag) {
  size_t mask = slots_.size() - 1;
  size_t at = Hash(entry.EntryName.view()) & mask;
  while (tags_[at] != kFreeTag) at = (at + 1) & mask;
  tags_[at] = tag;
  slots_[at] = entry;
  return static_cast<uint32_t>(at);
}

// Only ever with every name looked at.
void DirectoryTable::Rehash(size_t capacity) {
  std::vector<DirEntry> old = std::exchange(slots_, std::vector<DirEntry>(capacity));
  tags_.assign(capacity, kFreeTag);
  for (uint32_t& at : order_) at = Place(old[at], TagOf(Hash(old[at].EntryName.view())));
}

void DirectoryTable::LookAt(size_t at) {
  std::optional<platform::FoundEntry> found = search_->EntryAt(search_place_[at]);
  if (!found) {
    tags_[at] = kGoneTag;
    return;
  }
  slots_[at] = {found->attr, found->time, found->size, std::string_view(found->name)};
  tags_[at] &= static_cast<uint8_t>(~kUnlookedBit);
}

void DirectoryTable::LookAtAll() {
  if (!search_) return;
  for (uint32_t at : order_) {
    if (tags_[at] & kUnlookedBit) LookAt(at);
  }
  std::erase_if(order_, [&](uint32_t at) { return tags_[at] == kGoneTag; });
  search_.reset();
  search_place_.clear();
}

const DirEntry* DirectoryTable::FirstFrom(size_t at, std::string_view name, uint8_t tag) {
  size_t mask = slots_.size() - 1;
  for (;; at = (at + 1) & mask) {
    uint8_t t = tags_[at];
    if (t == kFreeTag) return nullptr;
    if ((t | kUnlookedBit) != (tag | kUnlookedBit) || slots_[at].EntryName != name) continue;
    if (t & kUnlookedBit) LookAt(at);
    if (tags_[at] != kGoneTag) return &slots_[at];
  }
}

const DirEntry* DirectoryTable::Lookup(std::string_view upper_name) {
  if (order_.empty()) return nullptr;
  uint64_t hash = Hash(upper_name);
  return FirstFrom(hash & (slots_.size() - 1), upper_name, TagOf(hash));
}

const DirEntry* DirectoryTable::NextSameName(const DirEntry* entry) {
  size_t at = static_cast<size_t>(entry - slots_.data());
  return FirstFrom((at + 1) & (slots_.size() - 1), entry->EntryName.view(), tags_[at]);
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
    table.TakeSearch(s.machine.Files().FindFirst(search_path.view(), kSearchMask));
  } catch (const std::bad_alloc&) {
    throw platform::RunTimeError{platform::kErrorOutOfMemory, "no memory left for the directory table"};
  }
}

const DirEntry* FindDirEntry(DirectoryTable& table, const Str255& name_field) {
  std::string_view name = name_field.view();
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // No entry has a longer name.
  if (name.size() > EntryNameText::kMaxLength) return nullptr;
  char upper[EntryNameText::kMaxLength];
  for (size_t i = 0; i < name.size(); ++i) upper[i] = platform::AsciiUpper(name[i]);
  return table.Lookup(std::string_view(upper, name.size()));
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
