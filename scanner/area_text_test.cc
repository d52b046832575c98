/*
 * Checks the text form of FILES.RA in both directions: single lines and whole texts are parsed,
 * the areas are compiled to bytes, and bytes are listed as text again. The small helpers build
 * lines, records and byte strings, and the expected bytes come from the samplebbs encoder where
 * the exact layout matters. The round trips run parse, compile and list in a ring, so a rule that
 * one step breaks shows as a difference at the end. The remaining tests pin down the error
 * messages and the places where a listing stops.
 */
#include "scanner/area_text.h"

#include <gtest/gtest.h>

#include <random>

#include "door/text.h"
#include "scanner/scanner.h"
#include "tests/str255_printing.h"
#include "tools/sample_bbs.h"

namespace scanner {
namespace {

// The canonical form of four clear groups: 4 times 8 characters and 3 blanks between them, 35 in
// all.
constexpr char kNoFlags[] = "-------- -------- -------- --------";

// Joins the fields just as given, without escaping, trimming or checking, so that a test can pass
// a bad field through unchanged. The defaults for security and flags are valid, which leaves the
// field under test as the one that can fail.
std::string Line(const std::string& number, const std::string& name, const std::string& path,
                 const std::string& security = "0", const std::string& flags = kNoFlags) {
  return number + "|" + name + "|" + path + "|" + security + "|" + flags;
}

// The rooms of 31 and 81 characters are not applied here; texts are cut to them when the record is
// encoded.
FileAreaRecord Record(const std::string& name, const std::string& path, uint16_t security = 0,
                      std::array<uint8_t, 4> flags = {}) {
  FileAreaRecord r;
  r.AreaName = name;
  r.AreaPath = path;
  r.ListSecurity = security;
  r.ListFlags = flags;
  return r;
}

// Takes the size from the array, not from a terminator, since records are full of zero bytes.
std::string Bytes(const std::array<uint8_t, kFileAreaRecordSize>& r) {
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

// Numbers count from 1 as in the text, so record 3 starts at byte 2 * 126 = 252. The string must
// hold that record in full, as the decoder is given no length.
FileAreaRecord DecodeAt(const std::string& files_ra, size_t number) {
  return DecodeFileAreaRecord(reinterpret_cast<const uint8_t*>(files_ra.data()) + (number - 1) * kFileAreaRecordSize);
}

// The encoder writes the layout that a host writes: the same bytes for the
// same fields, every other byte zero.
TEST(AreaRecordCodec, EncoderWritesTheHostsLayout) {
  // The second case fills both rooms to the last character and sets every bit of the security and
  // the flags. In the third, 1234h has two different bytes, so a word written in the wrong byte
  // order would show, and each flag byte has its own value, so swapped groups would show too.
  struct Case {
    samplebbs::AreaRecord host;
  } cases[] = {
      {{"General Uploads", "C:\\FILES\\UPLOADS", 10, {}}},
      {{std::string(31, 'N'), std::string(81, 'P'), 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}},
      {{"A", "", 0x1234, {0x01, 0x80, 0x05, 0x40}}},
  };
  for (const auto& c : cases) {
    FileAreaRecord r = Record(c.host.name, c.host.path, c.host.list_security, c.host.list_flags);
    std::string encoded = Bytes(EncodeFileAreaRecord(r));
    EXPECT_EQ(encoded, samplebbs::EncodeFileAreaRecord(c.host)) << c.host.name;
    // Decoding must give back the whole record, which also proves that nothing in these cases was
    // cut.
    EXPECT_EQ(DecodeFileAreaRecord(reinterpret_cast<const uint8_t*>(encoded.data())), r) << c.host.name;
  }
}

TEST(AreaText, FlagCharactersAreFlagOneOfGroupAFirst) {
  // Character k of a group, from 1, stands for bit k - 1: X-X----- sets bits 0 and 2, 1 + 4 = 05h,
  // and an X in the last place sets bit 7, 80h. The last two cases show that blanks between groups
  // do not matter as long as 32 flag characters remain.
  struct Case {
    std::string flags;
    std::array<uint8_t, 4> bytes;
  } cases[] = {
      {kNoFlags, {0, 0, 0, 0}},
      {"X------- -------- -------- --------", {0x01, 0, 0, 0}},
      {"X-X----- -------- -------- --------", {0x05, 0, 0, 0}},
      {"-------X -------- -------- --------", {0x80, 0, 0, 0}},
      {"-------- X------- -------- -------X", {0, 0x01, 0, 0x80}},
      {"-------- -------- -X------ --------", {0, 0, 0x02, 0}},
      {"XXXXXXXX XXXXXXXX XXXXXXXX XXXXXXXX", {0xFF, 0xFF, 0xFF, 0xFF}},
      // Lower case, more blanks between the groups, or none at all.
      {"x-x-----   --------\t-------- --------", {0x05, 0, 0, 0}},
      {"X-------"
       "--------"
       "--------"
       "-------X",
       {0x01, 0, 0, 0x80}},
  };
  for (const auto& c : cases) {
    AreaLine parsed = ParseAreaLine(Line("1", "A", "B", "0", c.flags));
    // Stops the test here if the line was refused, because the next check reads through the
    // optional.
    ASSERT_TRUE(parsed.area) << c.flags << ": " << parsed.error;
    EXPECT_EQ(parsed.area->area.ListFlags, c.bytes) << c.flags;
  }
  // As the access test reads them: byte 0 = 05h needs flags 1 and 3 of A.
  door::UserInfo user;
  FileAreaRecord area = ParseAreaLine(Line("1", "A", "B", "0", "X-X----- -------- -------- --------")).area->area;
  // 07h has flags 1, 2 and 3; the area asks for 05h, and 07h & 05h is 05h, so nothing is lacking.
  // The extra flag 2 does no harm.
  user.UserFlags = {0x07, 0, 0, 0};
  EXPECT_TRUE(MayListArea(user, area));
  // 04h & 05h is 04h: flag 3 alone is not enough, since every flag set in the area must be set for
  // the user.
  user.UserFlags = {0x04, 0, 0, 0};
  EXPECT_FALSE(MayListArea(user, area));
}

TEST(AreaText, BadLinesAndTheirMessages) {
  // Several cases fix the order of the checks. 99999999999x is a bad number and not one out of
  // range, so digits are checked before the value, and the 23-digit number is reported in full
  // instead of overflowing. A name of %20%20 is blank and 30 letters with %41%42 make 32
  // characters, so both checks look at the text after its escapes are read. The limits are tried
  // one step outside: 0 and 1000000, 32 and 82 characters, 65536.
  struct Case {
    std::string line;
    std::string message;
  } cases[] = {
      {"1|Name|C:\\X|0", "expected 5 fields (number|name|path|security|flags), found 4"},
      {Line("1", "Name", "C:\\X") + "|extra", "expected 5 fields (number|name|path|security|flags), found 6"},
      {"just some words", "expected 5 fields (number|name|path|security|flags), found 1"},
      {Line("", "Name", "C:\\X"), "bad record number \"\" (digits only, 1 to 999999)"},
      {Line("x1", "Name", "C:\\X"), "bad record number \"x1\" (digits only, 1 to 999999)"},
      {Line("-1", "Name", "C:\\X"), "bad record number \"-1\" (digits only, 1 to 999999)"},
      {Line("99999999999x", "Name", "C:\\X"), "bad record number \"99999999999x\" (digits only, 1 to 999999)"},
      {Line("0", "Name", "C:\\X"), "record number 0 is out of range (1 to 999999)"},
      {Line("1000000", "Name", "C:\\X"), "record number 1000000 is out of range (1 to 999999)"},
      {Line("99999999999999999999999", "Name", "C:\\X"),
       "record number 99999999999999999999999 is out of range (1 to 999999)"},
      {Line("1", "", "C:\\X"), "name is blank (the scanner skips such a record: leave its number out instead)"},
      {Line("1", "%20%20", "C:\\X"), "name is blank (the scanner skips such a record: leave its number out instead)"},
      {Line("1", std::string(32, 'N'), "C:\\X"), "name is 32 characters long; the record has room for 31"},
      {Line("1", std::string(30, 'N') + "%41%42", "C:\\X"), "name is 32 characters long; the record has room for 31"},
      {Line("1", "Name", std::string(82, 'P')), "path is 82 characters long; the record has room for 81"},
      {Line("1", "100% free", "C:\\X"), "name has a % without two hex digits after it (write %25 for a % sign)"},
      {Line("1", "Name", "C:\\X%4"), "path has a % without two hex digits after it (write %25 for a % sign)"},
      {Line("1", "Na\tme", "C:\\X"), "name holds the control character 09h: write it as %09"},
      {Line("1", "Name", "C:\\\x7fX"), "path holds the control character 7Fh: write it as %7F"},
      {Line("1", "Name", "C:\\X", ""), "bad security \"\" (a number from 0 to 65535)"},
      {Line("1", "Name", "C:\\X", "65536"), "bad security \"65536\" (a number from 0 to 65535)"},
      {Line("1", "Name", "C:\\X", "ten"), "bad security \"ten\" (a number from 0 to 65535)"},
      {Line("1", "Name", "C:\\X", "0", ""),
       "bad flags \"\" (four groups of eight X or -, as X------- -------- -------- --------)"},
      {Line("1", "Name", "C:\\X", "0", "-------- -------- --------"),
       "bad flags \"-------- -------- --------\" (four groups of eight X or -, as X------- -------- -------- --------)"},
      {Line("1", "Name", "C:\\X", "0", "------- --------- -------- --------"),
       "bad flags \"------- --------- -------- --------\" (four groups of eight X or -, as X------- -------- -------- "
       "--------)"},
      {Line("1", "Name", "C:\\X", "0", "-------- -------- -------- -------Y"),
       "bad flags \"-------- -------- -------- -------Y\" (four groups of eight X or -, as X------- -------- -------- "
       "--------)"},
      {Line("1", "Name", "C:\\X", "0", "11111111 -------- -------- --------"),
       "bad flags \"11111111 -------- -------- --------\" (four groups of eight X or -, as X------- -------- -------- "
       "--------)"},
  };
  for (const auto& c : cases) {
    // A refused line gives no area at all, not one with the good fields filled in, and the message
    // quotes the field as it was written.
    AreaLine parsed = ParseAreaLine(c.line);
    EXPECT_FALSE(parsed.area) << c.line;
    EXPECT_EQ(parsed.error, c.message) << c.line;
  }
}

TEST(AreaText, FieldsAreTrimmedAndEscapesRead) {
  // The line is split at |, then the fields are trimmed, and the escapes are read last. That is
  // why %7C gives a | without starting a new field, and why the blank from %20 stays at the end of
  // the name while the plain blank after it goes.
  AreaLine parsed = ParseAreaLine("  7 |  Games %26 more%20 |\tC:\\FILES\\GAMES%7CX \t| 25 | " + std::string(kNoFlags));
  ASSERT_TRUE(parsed.area) << parsed.error;
  EXPECT_EQ(parsed.area->number, 7u);
  EXPECT_EQ(parsed.area->area.AreaName, "Games & more ");
  EXPECT_EQ(parsed.area->area.AreaPath, "C:\\FILES\\GAMES|X");
  EXPECT_EQ(parsed.area->area.ListSecurity, 25);
  // Leading zeros and an empty path are allowed; names and paths keep
  // bytes above 7Fh as they are.
  parsed = ParseAreaLine(Line("007", "Caf\x82", "", "65535"));
  ASSERT_TRUE(parsed.area) << parsed.error;
  // 007 is 7: leading zeros do not change the number.
  EXPECT_EQ(parsed.area->number, 7u);
  EXPECT_EQ(parsed.area->area.AreaName, "Caf\x82");
  EXPECT_EQ(parsed.area->area.AreaPath, "");
  EXPECT_EQ(parsed.area->area.ListSecurity, 65535);
  // Full rooms fit.
  parsed = ParseAreaLine(Line("1", std::string(31, 'N'), std::string(81, 'P')));
  // 31 and 81 characters are the longest texts accepted; the bad lines above have one more of
  // each.
  ASSERT_TRUE(parsed.area) << parsed.error;
}

TEST(AreaText, TextLinesCommentsAndLineNumbers) {
  std::string text =
      "\xEF\xBB\xBF# areas of the board\r\n"  // 1 (with a byte order mark)
      "\r\n"                                  // 2
      "   # indented comment\r\n"             // 3
      + Line("2", "Two", "C:\\TWO") + "\r\n"  // 4
      + "1|bad\n"                             // 5
      + Line("1", "One", "C:\\ONE") + "\r"    // 6 (a lone CR ends it too)
      + " \t \n"                              // 7
      + Line("2", "Again", "C:\\X") + "\n"    // 8
      + Line("4", "Four", "C:\\FOUR")         // 9, no line end
      + "\x1a" + Line("5", "After Ctrl-Z", "C:\\X") + "\r\n";
  ParsedAreaText parsed = ParseAreaText(text);
  // Parsing goes on after an error, so one pass reports both bad lines.
  ASSERT_EQ(parsed.errors.size(), 2u);
  EXPECT_EQ(parsed.errors[0].line, 5u);
  EXPECT_EQ(parsed.errors[0].message, "expected 5 fields (number|name|path|security|flags), found 2");
  EXPECT_EQ(parsed.errors[1].line, 8u);
  EXPECT_EQ(parsed.errors[1].message, "record number 2 is given twice (first on line 4)");
  // The areas keep the order of the text, 2, 1, 4, and are not sorted. The second record 2 is
  // dropped in favour of the first, and record 5 stands after the Ctrl-Z and is not read.
  ASSERT_EQ(parsed.areas.size(), 3u);
  EXPECT_EQ(parsed.areas[0].number, 2u);
  EXPECT_EQ(parsed.areas[1].number, 1u);
  EXPECT_EQ(parsed.areas[2].number, 4u);
  EXPECT_EQ(parsed.areas[2].area.AreaName, "Four");
}

TEST(AreaText, CompilePutsEachAreaAtItsNumberWithBlankRecordsBetween) {
  // The higher number comes first, so the compiler has to place records by number and not by their
  // order in the text.
  ParsedAreaText parsed = ParseAreaText(Line("4", "Four", "C:\\FOUR", "7", "X------- -------- -------- --------") +
                                        "\n" + Line("2", "Two", "C:\\TWO") + "\n");
  ASSERT_TRUE(parsed.errors.empty());
  std::string files_ra = CompileAreas(parsed.areas);
  // The highest number alone sets the length: 4 * 126 = 504 bytes for two areas.
  ASSERT_EQ(files_ra.size(), 4 * kFileAreaRecordSize);
  // Records 1 and 3, at bytes 0 and 252, have no line in the text and must be zero throughout.
  EXPECT_EQ(files_ra.substr(0, kFileAreaRecordSize), std::string(kFileAreaRecordSize, '\0'));
  EXPECT_EQ(files_ra.substr(2 * kFileAreaRecordSize, kFileAreaRecordSize), std::string(kFileAreaRecordSize, '\0'));
  EXPECT_EQ(files_ra.substr(kFileAreaRecordSize, kFileAreaRecordSize),
            samplebbs::EncodeFileAreaRecord({"Two", "C:\\TWO", 0, {}}));
  EXPECT_EQ(files_ra.substr(3 * kFileAreaRecordSize),
            samplebbs::EncodeFileAreaRecord({"Four", "C:\\FOUR", 7, {0x01, 0, 0, 0}}));
  // Without areas there is no highest number, and the file is empty.
  EXPECT_EQ(CompileAreas({}), "");
}

// A canonical text compiles and lists as itself.
TEST(AreaText, CanonicalTextListsAsItself) {
  // Each line is already as the listing writes it: numbers rising and without leading zeros, only
  // the needed escapes, upper case X, one blank between groups. Numbers 2 and 5 to 8 are left out;
  // they become blank records when compiled and are skipped again when listed.
  std::string text =
      std::string(kAreaTextHeader) + "\n" + Line("1", "General Uploads", "C:\\FILES\\UPLOADS", "10") + "\n" +
      Line("3", "%20Padded%20", "/srv/bbs/files/padded", "0", "X-X----- -------- -------- -------X") + "\n" +
      Line("4", "100%25 %7C odd %01", "", "65535", "XXXXXXXX XXXXXXXX XXXXXXXX XXXXXXXX") + "\n" +
      Line("9", std::string(31, 'N'), std::string(81, 'P'), "1", "-------- X------- -X------ --X-----") + "\n";
  ParsedAreaText parsed = ParseAreaText(text);
  // The message reads errors[0] only when the check fails, and then there is one.
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].message;
  AreaListing listing = ListAreas(CompileAreas(parsed.areas));
  EXPECT_EQ(listing.text, text);
  EXPECT_TRUE(listing.notes.empty());
  EXPECT_EQ(listing.error, "");
}

// Every byte value in a name and a path comes back as it was.
TEST(AreaText, EveryByteRoundTrips) {
  std::vector<NumberedArea> areas;
  // Sixteen areas with 16 byte values each cover 0 to 255. A name is 16 + 1 + 14 = 31 characters,
  // exactly its room, so nothing is cut on the way.
  for (int first = 0; first < 256; first += 16) {
    std::string bytes;
    for (int c = first; c < first + 16; ++c) bytes += static_cast<char>(c);
    // A name that is not blank, with the bytes at both ends.
    areas.push_back({static_cast<uint32_t>(areas.size() + 1), Record(bytes + "n" + bytes.substr(0, 14), bytes)});
  }
  // Blanks at the ends, and a path that is one blank, come back only if the listing escapes them,
  // since parsing trims plain ones.
  areas.push_back({static_cast<uint32_t>(areas.size() + 1), Record("  spaces  ", " ")});
  AreaListing listing = ListAreas(CompileAreas(areas));
  ASSERT_EQ(listing.error, "");
  // No line of the listing holds a control character.
  for (char c : listing.text) EXPECT_FALSE(static_cast<uint8_t>(c) < 0x20 && c != '\n') << int(c);
  ParsedAreaText parsed = ParseAreaText(listing.text);
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].line << ": " << parsed.errors[0].message;
  // The numbers run from 1 without a gap and no name is blank, so no area is skipped and the lists
  // can be compared whole.
  EXPECT_EQ(parsed.areas, areas);
}

// A file that a host wrote, with bytes in every place the scanner does not
// read and damaged length bytes, lists as a text that compiles to the same
// fields the scanner reads, record by record.
TEST(AreaText, HostFileRoundTripsInEveryFieldTheScannerReads) {
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Fills the bytes from `from` up to but not including `to`.
  auto noise = [&](std::string& r, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) r[i] = static_cast<char>(random() % 256);
  };
  std::vector<samplebbs::AreaRecord> host = {
      {"General Uploads", "C:\\FILES\\UPLOADS", 10, {}},
      {"Sysop Only", "C:\\FILES\\SYSOP", 100, {0x81, 0, 0x10, 0}},
      {"", "C:\\FILES\\DELETED", 5, {1, 2, 3, 4}},  // blank: skipped
      {"   ", "", 0, {}},                           // blank too
      {"Programming", "C:\\FILES\\PROG", 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"Damaged", "C:\\FILES\\DAMAGED", 1, {}},
  };
  std::string files_ra;
  for (const auto& a : host) {
    std::string r = samplebbs::EncodeFileAreaRecord(a);
    // The name's length byte and text stay; noise fills the room behind them up to the path's
    // length byte. For Damaged these are bytes 8 to 31.
    noise(r, 1 + a.name.size(), kAreaPathOffset);
    noise(r, kAreaPathOffset + 1 + a.path.size(), kListSecurityOffset);
    // The tail behind the flags, bytes 120 to 125.
    noise(r, kListFlagsOffset + kListFlagBytes, kFileAreaRecordSize);
    files_ra += r;
  }
  // Record 6: length bytes beyond the rooms, read as the rooms.
  files_ra[5 * kFileAreaRecordSize + kAreaNameOffset] = '\xFF';
  // 52h is 82, one more than the path's room. With both lengths raised, the noise behind the texts
  // becomes part of the name and path, so the listing has to escape whatever it holds.
  files_ra[5 * kFileAreaRecordSize + kAreaPathOffset] = '\x52';
  AreaListing listing = ListAreas(files_ra);
  EXPECT_EQ(listing.error, "");
  EXPECT_EQ(listing.notes,
            (std::vector<std::string>{"record 6: the name's length byte 255 is beyond its room of 31; listed as 31 "
                                      "characters, as the scanner reads it",
                                      "record 6: the path's length byte 82 is beyond its room of 81; listed as 81 "
                                      "characters, as the scanner reads it"}));
  // The record has a path, a security and flags, but its blank name alone keeps it out.
  EXPECT_EQ(listing.text.find("|C:\\FILES\\DELETED|"), std::string::npos);
  EXPECT_NE(listing.text.find("\n1|General Uploads|C:\\FILES\\UPLOADS|10|" + std::string(kNoFlags) + "\n"),
            std::string::npos);
  // 81h is bits 7 and 0, so flags 8 and 1; 10h is bit 4, flag 5 of group C.
  EXPECT_NE(listing.text.find("\n2|Sysop Only|C:\\FILES\\SYSOP|100|X------X -------- ----X--- --------\n"),
            std::string::npos);
  ParsedAreaText parsed = ParseAreaText(listing.text);
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].line << ": " << parsed.errors[0].message;
  std::string compiled = CompileAreas(parsed.areas);
  // The sizes agree because the last record has a name. Blank records at the end of a file would
  // have no line to bring them back.
  ASSERT_EQ(compiled.size(), files_ra.size());
  for (size_t n = 1; n <= host.size(); ++n) {
    FileAreaRecord was = DecodeAt(files_ra, n);
    FileAreaRecord now = DecodeAt(compiled, n);
    // A skipped record is compiled as zeros, so its path, security and flags are lost and only the
    // blank name can be compared.
    if (door::TextStrip('B', ' ', was.AreaName).empty()) {
      EXPECT_TRUE(now.AreaName.empty()) << n;
    } else {
      EXPECT_EQ(now, was) << n;
    }
  }
  // Listed again, the compiled file gives the same text, without the notes.
  AreaListing again = ListAreas(compiled);
  EXPECT_EQ(again.text, listing.text);
  // The encoder wrote length bytes within their rooms, so nothing is left to note.
  EXPECT_TRUE(again.notes.empty());
}

TEST(AreaText, ListingStopsWhereTheScannerStops) {
  std::string one = samplebbs::EncodeFileAreaRecord({"One", "C:\\ONE", 0, {}});
  // 126 + 60 bytes: one whole record and the start of a second. The whole one must still be listed
  // beside the error.
  AreaListing listing = ListAreas(one + one.substr(0, 60));
  EXPECT_EQ(listing.text, std::string(kAreaTextHeader) + "\n" + Line("1", "One", "C:\\ONE") + "\n");
  EXPECT_EQ(listing.error,
            "the file ends inside record 2 (60 of 126 bytes), where the scanner stops with run-time error 100; the "
            "records before it are listed");
  // An empty file is complete, not cut short, so it gives the bare header and no error.
  listing = ListAreas("");
  EXPECT_EQ(listing.text, std::string(kAreaTextHeader) + "\n");
  EXPECT_EQ(listing.error, "");
}

TEST(AreaText, ListingRefusesARecordBeyondTheHighestNumber) {
  // 999,999 blank records, about 126 MB, put the next one at number 1000000.
  std::string files_ra(kHighestAreaNumber * kFileAreaRecordSize, '\0');
  files_ra += samplebbs::EncodeFileAreaRecord({"Far", "C:\\FAR", 0, {}});
  AreaListing listing = ListAreas(files_ra);
  EXPECT_EQ(listing.error, "record 1000000 is beyond the highest number a listing can give (999999)");
  // The highest number itself is listed.
  files_ra.erase((kHighestAreaNumber - 1) * kFileAreaRecordSize, kFileAreaRecordSize);
  listing = ListAreas(files_ra);
  EXPECT_EQ(listing.error, "");
  EXPECT_NE(listing.text.find("\n999999|Far|C:\\FAR|0|"), std::string::npos);
}

}  // namespace
}  // namespace scanner
