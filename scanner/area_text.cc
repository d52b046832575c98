/*
 * Converts file areas between an editable text, one area per line, and the binary image of
 * fixed-size records. ParseAreaText cuts the text into lines and ParseAreaLine checks each one;
 * the resulting areas go to CompileAreas, which places each record by its number. ListAreas goes
 * the other way, decoding record after record and writing lines through FormatAreaLine.
 * EscapeField and UnescapeField must stay inverses, or a listing would not read back as the same
 * names and paths. Faults in the input are returned as messages, not thrown.
 */
#include "scanner/area_text.h"

#include <unordered_map>

#include "door/flags_text.h"
#include "door/text.h"
#include "platform/ascii.h"
#include "platform/decimal.h"

namespace scanner {
namespace {

constexpr size_t kFieldCount = 5;
constexpr char kSeparator = '|';
constexpr char kEscape = '%';
constexpr uint32_t kHighestSecurity = 0xFFFF;
constexpr char kCtrlZ = '\x1a';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Takes the byte as unsigned, so characters from 80h up count as text; as negative chars they
// would compare below 20h. A tab is both blank and control: Trim drops it at the ends of a field,
// and inside a name or path it is refused.
bool IsControl(uint8_t c) { return c < 0x20 || c == 0x7F; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Hex(uint8_t c) { return {kHexDigits[c >> 4], kHexDigits[c & 0xF]}; }

// A field as a message can quote it: on one line, readable.
std::string Quoted(std::string_view field) {
  std::string out = "\"";
  for (char c : field) {
    // Only control characters are rewritten; a % or a quote mark stays as it is, so the result is
    // for reading and cannot be parsed back.
    if (IsControl(static_cast<uint8_t>(c))) {
      out += kEscape + Hex(static_cast<uint8_t>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The text of a name or path as a field: bytes that would read back as
// something else are escaped. Spaces at either end would be trimmed away.
std::string EscapeField(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  size_t last = text.find_last_not_of(' ');
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<uint8_t>(text[i]);
    // Spaces between words stay readable: " A B " becomes "%20A B%20". In a text of spaces alone,
    // first is npos and each of them is escaped.
    bool outer_space = c == ' ' && (first == std::string_view::npos || i < first || i > last);
    if (IsControl(c) || c == kSeparator || c == kEscape || outer_space) {
      out += kEscape + Hex(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The bytes that a name or path field stands for, or an error.
std::optional<std::string> UnescapeField(std::string_view field, std::string_view what, std::string& error) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    auto c = static_cast<uint8_t>(field[i]);
    // Only raw control characters are refused; the same byte written as an escape passes, so %09
    // gives a tab.
    if (IsControl(c)) {
      error = std::string(what) + " holds the control character " + Hex(c) + "h: write it as %" + Hex(c);
      return std::nullopt;
    }
    if (c != kEscape) {
      out += static_cast<char>(c);
      continue;
    }
    // A digit past the end of the field counts as -1, so "%4" at the end is reported like "%4G".
    int high = i + 1 < field.size() ? platform::HexDigitValue(field[i + 1]) : -1;
    int low = i + 2 < field.size() ? platform::HexDigitValue(field[i + 2]) : -1;
    if (high < 0 || low < 0) {
      error = std::string(what) + " has a % without two hex digits after it (write %25 for a % sign)";
      return std::nullopt;
    }
    out += static_cast<char>(high << 4 | low);
    // Skips the two digits, and the loop steps past the last one. A decoded % is not looked at
    // again: "%2541" gives "%41".
    i += 2;
  }
  return out;
}

// A number of digits only, at most `highest`; `too_high` tells digits
// that are too many from a field that is no number.
std::optional<uint32_t> ParseNumber(std::string_view field, uint32_t highest, bool& too_high) {
  std::optional<uint64_t> value = platform::ParseDecimal(field, {0, highest});
  // Set on each call, so the caller must look at it before parsing the next number.
  too_high = !value && platform::AllDigits(field);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

bool BlankName(const door::Str255& name) { return door::TextStrip('B', ' ', name).empty(); }

// A text field of the record: its bytes, within the room.
std::optional<door::Str255> TextField(std::string_view field, std::string_view what, size_t room, std::string& error) {
  auto bytes = UnescapeField(field, what, error);
  if (!bytes) return std::nullopt;
  // Measured after unescaping, since the record holds the decoded bytes: "%41" takes one byte of
  // the room, not three.
  if (bytes->size() > room) {
    error = std::string(what) + " is " + std::to_string(bytes->size()) + " characters long; the record has room for " +
            std::to_string(room);
    return std::nullopt;
  }
  return door::Str255(*bytes);
}

AreaLine Bad(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

AreaLine ParseAreaLine(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t at = 0;;) {
    size_t bar = line.find(kSeparator, at);
    // Splitting comes before unescaping, so a bar written as %7C stays inside its field. The piece
    // is stored before the test for the end, so "1||" gives three fields, the last two empty.
    fields.push_back(Trim(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at)));
    if (bar == std::string_view::npos) break;
    at = bar + 1;
  }
  if (fields.size() != kFieldCount) {
    return Bad("expected 5 fields (number|name|path|security|flags), found " + std::to_string(fields.size()));
  }
  NumberedArea a;
  bool too_high = false;
  auto number = ParseNumber(fields[0], kHighestAreaNumber, too_high);
  // ParseNumber lets 0 through, so it is caught here and gets the range message. CompileAreas
  // relies on this, as it subtracts 1 from the number to find the record's place.
  if (too_high || (number && *number == 0)) {
    return Bad("record number " + std::string(fields[0]) + " is out of range (1 to " +
               std::to_string(kHighestAreaNumber) + ")");
  }
  if (!number)
    return Bad("bad record number " + Quoted(fields[0]) + " (digits only, 1 to " + std::to_string(kHighestAreaNumber) +
               ")");
  a.number = *number;
  std::string error;
  auto name = TextField(fields[1], "name", kAreaNameRoom, error);
  if (!name) return Bad(error);
  // Tested on the decoded name, so escaped spaces do not get a blank one through; ListAreas would
  // leave such a record out.
  if (BlankName(*name)) {
    return Bad("name is blank (the scanner skips such a record: leave its number out instead)");
  }
  a.area.AreaName = *name;
  auto path = TextField(fields[2], "path", kAreaPathRoom, error);
  if (!path) return Bad(error);
  a.area.AreaPath = *path;
  auto security = ParseNumber(fields[3], kHighestSecurity, too_high);
  if (!security) return Bad("bad security " + Quoted(fields[3]) + " (a number from 0 to 65535)");
  // The bound of kHighestSecurity makes this narrowing lossless.
  a.area.ListSecurity = static_cast<uint16_t>(*security);
  auto flags = door::ParseFlagsText(fields[4]);
  if (!flags) {
    return Bad("bad flags " + Quoted(fields[4]) +
               " (four groups of eight X or -, as X------- -------- -------- --------)");
  }
  a.area.ListFlags = *flags;
  return {a, ""};
}

ParsedAreaText ParseAreaText(std::string_view text) {
  ParsedAreaText out;
  // Left in place, the mark would stick to the first line and spoil its number or its leading '#'.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Text from the first Ctrl-Z on is ignored, the old DOS end-of-file mark; without one, find
  // gives npos and the whole text stays.
  text = text.substr(0, text.find(kCtrlZ));
  std::unordered_map<uint32_t, size_t> seen;  // number -> line
  size_t line_number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end;
    // Steps over one line end: CR LF together, or a CR or LF alone. Taking CR LF as two would add
    // an empty line and put the line numbers in the messages out of step.
    if (at < text.size() && text[at++] == '\r' && at < text.size() && text[at] == '\n') ++at;
    ++line_number;
    std::string_view content = Trim(line);
    if (content.empty() || content.front() == '#') continue;
    AreaLine parsed = ParseAreaLine(line);
    if (!parsed.area) {
      out.errors.push_back({line_number, parsed.error});
      continue;
    }
    // A number is noted only once its line has parsed, so a faulty line does not reserve it. On a
    // repeat, emplace leaves the first entry alone, so the first area is kept and the message
    // names its line.
    auto [it, fresh] = seen.emplace(parsed.area->number, line_number);
    if (!fresh) {
      out.errors.push_back({line_number, "record number " + std::to_string(parsed.area->number) +
                                             " is given twice (first on line " + std::to_string(it->second) + ")"});
      continue;
    }
    out.areas.push_back(*parsed.area);
  }
  return out;
}

std::string CompileAreas(const std::vector<NumberedArea>& areas) {
  uint32_t highest = 0;
  for (const auto& a : areas) highest = std::max(highest, a.number);
  // Numbers not given stay as zero bytes, whose name length of 0 makes them blank records. Areas 1
  // and 3 alone give three records, the second blank; no areas give an empty string.
  std::string out(static_cast<size_t>(highest) * kFileAreaRecordSize, '\0');
  for (const auto& a : areas) {
    auto record = EncodeFileAreaRecord(a.area);
    // Record 1 starts at offset 0 and record 3 after two whole records, so the order of the areas
    // does not matter. Numbers must be 1 or more and unique, as a later duplicate would overwrite
    // the earlier one.
    out.replace((a.number - 1) * kFileAreaRecordSize, kFileAreaRecordSize, reinterpret_cast<const char*>(record.data()),
                record.size());
  }
  return out;
}

std::string FormatAreaLine(uint32_t number, const FileAreaRecord& area) {
  std::string out = std::to_string(number);
  out += kSeparator;
  out += EscapeField(area.AreaName.view());
  out += kSeparator;
  out += EscapeField(area.AreaPath.view());
  out += kSeparator;
  out += std::to_string(area.ListSecurity);
  out += kSeparator;
  out += door::FlagsText(area.ListFlags);
  return out;
}

AreaListing ListAreas(std::string_view files_ra) {
  AreaListing out;
  out.text = std::string(kAreaTextHeader) + "\n";
  size_t whole = files_ra.size() / kFileAreaRecordSize;
  for (size_t i = 0; i < whole; ++i) {
    const auto* record = reinterpret_cast<const uint8_t*>(files_ra.data()) + i * kFileAreaRecordSize;
    FileAreaRecord area = DecodeFileAreaRecord(record);
    // A skipped record still uses up its number, since numbers come from the position; compiling
    // the listing puts the others back in their places.
    if (BlankName(area.AreaName)) continue;
    std::string which = "record " + std::to_string(i + 1);
    // Comes after the blank test, so blank records beyond the limit are no error. The lines listed
    // so far stay in the text.
    if (i + 1 > kHighestAreaNumber) {
      out.error =
          which + " is beyond the highest number a listing can give (" + std::to_string(kHighestAreaNumber) + ")";
      return out;
    }
    // Looks at the raw length byte, because the message needs the value as stored in the file.
    auto damaged = [&](std::string_view what, size_t offset, size_t room) {
      if (record[offset] <= room) return;
      out.notes.push_back(which + ": the " + std::string(what) + "'s length byte " + std::to_string(record[offset]) +
                          " is beyond its room of " + std::to_string(room) + "; listed as " + std::to_string(room) +
                          " characters, as the scanner reads it");
    };
    damaged("name", kAreaNameOffset, kAreaNameRoom);
    damaged("path", kAreaPathOffset, kAreaPathRoom);
    out.text += FormatAreaLine(static_cast<uint32_t>(i + 1), area) + "\n";
  }
  size_t rest = files_ra.size() % kFileAreaRecordSize;
  if (rest != 0) {
    out.error = "the file ends inside record " + std::to_string(whole + 1) + " (" + std::to_string(rest) + " of " +
                std::to_string(kFileAreaRecordSize) +
                " bytes), where the scanner stops with run-time error 100; the records before it are listed";
  }
  return out;
}

}  // namespace scanner
