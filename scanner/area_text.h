// The plain text form of FILES.RA that tolvex-areas compiles and lists.
// One line per record:
//
//   N|NAME|PATH|SECURITY|AAAAAAAA BBBBBBBB CCCCCCCC DDDDDDDD
//
// N is the record's position in the file (from 1), the flags are the four
// list flag bytes A to D, each as eight characters X (set) or - (clear),
// flag 1 (the least significant bit) first. In NAME and PATH, %HH stands
// for the byte HH: a listing writes so every byte that could not stand in
// the line as itself (a control character, |, % and blanks at either end),
// and compiling turns it back. Blanks around fields are not part of them;
// a line whose first non-blank is # is a comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/file_area_record.h"

namespace scanner {

// Keeps a slip of the keyboard from making a file of gigabytes: 999,999
// records are 126 MB.
inline constexpr uint32_t kHighestAreaNumber = 999999;

// The comment line that starts a listing.
inline constexpr std::string_view kAreaTextHeader =
    "# number|name|path|security|flags A B C D, flag 1 first (X set, - clear)";

struct NumberedArea {
  uint32_t number = 0;  // the record's position in FILES.RA, from 1
  FileAreaRecord area;
  bool operator==(const NumberedArea& other) const = default;
};

// What one line of the text holds: an area, or what is wrong with it.
struct AreaLine {
  std::optional<NumberedArea> area;
  std::string error;
};

// One record line, without its line end.
AreaLine ParseAreaLine(std::string_view line);

struct AreaTextError {
  size_t line = 0;  // from 1
  std::string message;
};

struct ParsedAreaText {
  std::vector<NumberedArea> areas;  // in the order of the text
  std::vector<AreaTextError> errors;
};

// A whole text: lines end in LF, CR LF or CR; a Ctrl-Z ends the text as in
// DOS; comments and blank lines are skipped; every bad line is reported.
ParsedAreaText ParseAreaText(std::string_view text);

// FILES.RA with each area at its number and blank records (all zero)
// between; as long as the highest number needs.
std::string CompileAreas(const std::vector<NumberedArea>& areas);

// The canonical line of a record, without a line end.
std::string FormatAreaLine(uint32_t number, const FileAreaRecord& area);

struct AreaListing {
  // The header and one line (ended with LF) per record with a name.
  std::string text;
  // Damaged records listed as the scanner reads them, each naming the record.
  std::vector<std::string> notes;
  // Where the listing had to stop: a record the file ends inside (where the
  // scanner stops with run-time error 100), or a record beyond the highest
  // number. Empty when the whole file was listed.
  std::string error;
};

// The listing of FILES.RA's bytes. Records whose name is blank are skipped
// as the scanner skips them.
AreaListing ListAreas(std::string_view files_ra);

}  // namespace scanner
