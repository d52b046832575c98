/*
 * Turns a directory search into a hash table of its entries, which then tells whether a name is
 * there and gives the size and date to print for it. MakeSearchPattern makes the pattern,
 * BuildDirectoryTable fills the table from it, and FindDirEntry looks up a name field. The table
 * uses open addressing with one tag byte per slot: slots_ holds the entries, order_ their slot
 * numbers in the order added. Entry pointers it returns go stale once the table is cleared, grown
 * or filled again.
 */
#include "door/catalogue.h"

#include <charconv>
#include <new>
#include <utility>

#include "door/columns.h"
#include "door/host_files.h"
#include "door/text.h"
#include "platform/ascii.h"
#include "platform/calendar.h"
#include "platform/machine.h"
#include "platform/run_time_error.h"

namespace door {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr uint8_t kFreeTag = 0;
constexpr uint8_t kUsedTag = 0x80;
// At most seven eighths of the slots in use: a probe for a name that is not
// there reads a few more tag bytes, no more cache lines of entries.
constexpr size_t kMostFull = 7;
constexpr size_t kLoadDenominator = 8;
// A power of two, and capacities only double from it, so that size - 1 serves as the mask that
// wraps a probe.
constexpr size_t kFewestSlots = 16;

struct DosDate {
  int year, month, day;
};

// The date is the high half of EntryTime: seven bits of year from 1980, four of month, five of
// day. 0x2A21 there gives 21, 1 and 1, so 1 January 2001. Nothing is range-checked: month can come
// out as 0 or 13 to 15, day as 0.
DosDate DateOf(const DirEntry& e) {
  uint32_t date = e.EntryTime >> 16;
  return {1980 + static_cast<int>(date >> 9), static_cast<int>((date >> 5) & 0x0F), static_cast<int>(date & 0x1F)};
}

Str255 Cut(const Str255& text, size_t n) { return Str255(text.view().substr(0, n)); }

}  // namespace

uint64_t DirectoryTable::Hash(std::string_view name) {
  // FNV-1a: names are short.
  uint64_t h = 14695981039346656037ull;
  // The cast keeps a character above 127 from being sign-extended into the upper bits of the hash
  // where char is signed.
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

// The top bits of the hash: the low ones choose the slot.
uint8_t DirectoryTable::TagOf(uint64_t hash) { return static_cast<uint8_t>(kUsedTag | hash >> 57); }

void DirectoryTable::Clear() {
  slots_.clear();
  tags_.clear();
  order_.clear();
  unlisted_.reset();
}

// The limit also leaves a free slot, which is what ends a probe for a missing name. 16 slots hold
// 14 entries (112 <= 112); a fifteenth needs 32. With no slots not even one entry fits, so the
// first Add allocates.
bool DirectoryTable::Holds(size_t entries, size_t slots) { return entries * kLoadDenominator <= slots * kMostFull; }

void DirectoryTable::Reserve(size_t entries) {
  size_t capacity = std::max(kFewestSlots, slots_.size());
  while (!Holds(entries, capacity)) capacity *= 2;
  if (capacity > slots_.size()) Rehash(capacity);
  order_.reserve(entries);
}

void DirectoryTable::Add(const DirEntry& entry) {
  if (!Holds(order_.size() + 1, slots_.size())) Rehash(std::max(kFewestSlots, slots_.size() * 2));
  order_.push_back(Place(entry));
}

// Entries of one name are placed in directory order, each past the ones
// before it on the same probe path (nothing is ever taken out), so a probe
// meets them in that order.
uint32_t DirectoryTable::Place(const DirEntry& entry) {
  uint64_t hash = Hash(entry.EntryName.view());
  size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (tags_[at] != kFreeTag) at = (at + 1) & mask;
  tags_[at] = TagOf(hash);
  slots_[at] = entry;
  return static_cast<uint32_t>(at);
}

void DirectoryTable::Rehash(size_t capacity) {
  std::vector<DirEntry> old = std::exchange(slots_, std::vector<DirEntry>(capacity));
  tags_.assign(capacity, kFreeTag);
  // Walks order_ rather than the old slots, so entries of one name are placed again in the order
  // they were added; each index is replaced by its new slot.
  for (uint32_t& at : order_) at = Place(old[at]);
}

// The first entry from slot `at` on, along the probe path, with this tag
// and name.
const DirEntry* DirectoryTable::ProbeFrom(size_t at, uint8_t tag, std::string_view name) const {
  size_t mask = slots_.size() - 1;
  for (;; at = (at + 1) & mask) {
    if (tags_[at] == kFreeTag) return nullptr;
    // Comparing the tag first spares reading the slot for most other names; equal tags prove
    // nothing, so the name still decides.
    if (tags_[at] == tag && slots_[at].EntryName == name) return &slots_[at];
  }
}

const DirEntry* DirectoryTable::Lookup(std::string_view upper_name) const {
  // With no slots the mask would wrap to the largest size_t and the probe would read outside
  // tags_.
  if (order_.empty()) return nullptr;
  uint64_t hash = Hash(upper_name);
  return ProbeFrom(hash & (slots_.size() - 1), TagOf(hash), upper_name);
}

// The entry must point into slots_, since its slot number comes from pointer subtraction. Its own
// tag is reused, so the name is not hashed again.
const DirEntry* DirectoryTable::NextSameName(const DirEntry* entry) const {
  size_t at = static_cast<size_t>(entry - slots_.data());
  return ProbeFrom((at + 1) & (slots_.size() - 1), tags_[at], entry->EntryName.view());
}

LineKind ClassifyLine(std::string_view line) {
  // A file line needs two characters: "A" alone is a comment, and so is an empty line.
  if (line.size() >= 2 && line.front() != ' ' && line.front() != '+') return LineKind::kFile;
  if (StripBothEnds(' ', line).starts_with('+')) return LineKind::kContinuation;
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
  // A path that is not a known directory gets no separator: C:\FILES becomes C:\FILES*.*, which
  // matches names beginning with FILES. The second cut can take off part of the "*.*" of a long
  // path.
  return Cut(full + "*.*", kSearchPathLimit);
}

void BuildDirectoryTable(Session& s, const Str255& search_path, DirectoryTable& table) {
  try {
    table.Clear();
    platform::DirectorySearch search = s.machine.Files().FindFirst(search_path.view(), kSearchMask);
    // Must follow Clear, which resets the stored failure.
    if (const auto& error = search.DirectoryError()) table.SetUnlisted(UnlistedText(search.Directory(), *error));
    // The entry now held is counted on top of the remaining ones, so the table is sized once
    // before filling.
    if (search.Found()) table.Reserve(search.Remaining() + 1);
    while (search.Found()) {
      const platform::FoundEntry& f = search.Entry();
      table.Add({f.attr, f.time, f.size, std::string_view(f.name)});
      search.Next();
    }
  } catch (const std::bad_alloc&) {
    throw platform::RunTimeError{platform::kErrorOutOfMemory, "no memory left for the directory table"};
  }
}

// Trailing blanks are padding of the field and are dropped. The table compares names exactly,
// hence the upper-case copy; the length check before it keeps the copy within its buffer.
const DirEntry* FindDirEntry(const DirectoryTable& table, std::string_view name_field) {
  std::string_view name = name_field;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // No entry has a longer name.
  if (name.size() > EntryNameText::kMaxLength) return nullptr;
  char upper[EntryNameText::kMaxLength];
  for (size_t i = 0; i < name.size(); ++i) upper[i] = platform::AsciiUpper(name[i]);
  return table.Lookup(std::string_view(upper, name.size()));
}

std::optional<std::string> AreaDirectoryFailure(Session& s, const Str255& path, const Str255& pattern,
                                                const DirectoryTable& table) {
  constexpr std::string_view kEveryName = "*.*";
  std::string_view p = pattern.view();
  // True when the pattern lists the whole directory: a separator stands right before "*.*". The
  // size test comes first so that the index of that separator cannot wrap.
  bool own_directory = p.size() > kEveryName.size() && p.ends_with(kEveryName) &&
                       (p[p.size() - kEveryName.size() - 1] == '\\' || p[p.size() - kEveryName.size() - 1] == '/');
  // The search already covered this directory, so its stored result is used; otherwise the path
  // itself is asked about.
  if (own_directory) return table.Unlisted();
  platform::DosFileSystem& files = s.machine.Files();
  std::optional<platform::FileError> error = files.ListingError(path.view());
  if (!error) return std::nullopt;
  return UnlistedText(files.ShownPath(path.view()), *error);
}

// Only the date counts: entries of one day get the same key whatever their time.
int32_t EntryDateKey(const DirEntry& entry) {
  DosDate d = DateOf(entry);
  return static_cast<int32_t>(platform::DateKey(d.year, d.month, d.day));
}

Str255 FormatNameColumn(const Str255& name_field) { return PadRight(name_field, kNameColumnWidth); }

Str255 FormatSizeColumn(const DirEntry& entry) {
  char column[kSizeColumnMost];
  return std::string_view(column, static_cast<size_t>(PutSizeColumn(entry, column) - column));
}

Str255 FormatDateColumn(const DirEntry& entry) {
  char column[kDateColumnWidth];
  return std::string_view(column, static_cast<size_t>(PutDateColumn(entry, column) - column));
}

// Returns the end of what it wrote, with no terminator; out needs room for kSizeColumnMost
// characters. 1234 takes nine characters, four blanks and the final one included, and 123456789
// takes ten.
char* PutSizeColumn(const DirEntry& entry, char* out) {
  // The digits right-aligned in eight places, then a blank; a longer
  // number pushes the column wider.
  constexpr size_t kDigitPlaces = 8;
  char digits[kSizeColumnMost - 1];
  size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, entry.EntrySize).ptr - digits);
  if (length < kDigitPlaces) out = std::fill_n(out, kDigitPlaces - length, ' ');
  out = std::copy_n(digits, length, out);
  *out++ = ' ';
  return out;
}

// Writes nine characters, such as " 1-Jan-01" for 1 January 2001, without a terminator, and
// returns their end. The year keeps two digits, so 1980 and 2080 look alike.
char* PutDateColumn(const DirEntry& entry, char* out) {
  DosDate d = DateOf(entry);
  // A damaged month has no name; the column keeps its width.
  const char* month = d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : "???";
  int yy = d.year % 100;
  *out++ = d.day >= 10 ? static_cast<char>('0' + d.day / 10) : ' ';
  *out++ = static_cast<char>('0' + d.day % 10);
  *out++ = '-';
  out = std::copy_n(month, 3, out);
  *out++ = '-';
  *out++ = static_cast<char>('0' + yy / 10);
  *out++ = static_cast<char>('0' + yy % 10);
  return out;
}

}  // namespace door
