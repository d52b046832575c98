/*
 * Checks how the host drop files are recognised by name and read into a HostDrop. For a format, a
 * table of usual lines is overlaid with a case's changes, cut down to the lines the format lists,
 * passed to its reader and flattened into one text, which is compared with the expected text. A
 * case therefore states only what differs from a good file, and a failed reading compares as its
 * error message. Further tests call the name lookup, the list of names and the handle parser
 * directly.
 */
#include "door/host_dropfiles.h"
#include "tests/str255_printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace door {
namespace {

using Lines = std::map<int, std::string>;  // line number → text

// These messages are written out again because the reader's own constants are local to its source
// file. A change of wording there has to be made here too.
constexpr char kBadPort[] = "#ERROR: Invalid port number! (only 1-4 allowed)";
constexpr char kBadSpeed[] = "#ERROR: Invalid baud rate!";
constexpr char kBadType[] = "#ERROR: Invalid connection type! (only 0-2 allowed)";

// The lookup gives no node, so the default of 0 applies and a DORINFO name with any number is
// accepted. That is why "DORINFO1.DEF" finds the entry whose table name is "DORINFOn.DEF".
const DropFormat& Format(std::string_view name) {
  const DropFormat* f = FormatOfName(name);
  EXPECT_NE(f, nullptr) << name;
  return *f;
}

// A file of `format` with its usual lines, `changed` put over them, as the
// reader hands them on: only the lines it wants.
DropLines File(const DropFormat& format, const Lines& usual, const Lines& changed) {
  // A change replaces the usual text of its line or adds a line. Changing a line to "" has the
  // same effect as leaving it out, since entries that are not filled stay empty.
  Lines all = usual;
  for (const auto& [n, text] : changed) all[n] = text;
  // The format lists its lines in ascending order, so the last one is the greatest and sizes the
  // vector: 10 entries for DOOR32.SYS, 26 for DOOR.SYS. If the order were broken, the store below
  // could run past the end.
  DropLines lines(static_cast<size_t>(format.lines.back()));
  for (const auto& [n, text] : all) {
    // Lines the format does not list are dropped here. A reader that begins to use a line without
    // listing it sees an empty text, and its cases fail.
    if (std::find(format.lines.begin(), format.lines.end(), n) != format.lines.end()) {
      lines[static_cast<size_t>(n - 1)] = text;
    }
  }
  return lines;
}

// Every field in one line, to compare whole.
std::string Fields(const HostDropReading& r) {
  // A failure shows as its bare message, so a case that expects one gives just that message and no
  // fields.
  if (!r.drop) return r.error;
  const HostDrop& d = *r.drop;
  // std::to_string prints the flags as 0 or 1 and the 8-bit port as a number, not as a character.
  // The port is the COM number less one, so COM4 shows as port=3. A missing security level shows
  // as "none", which keeps it apart from a level of 0, and a missing descriptor as -1, which no
  // valid handle can be.
  return "local=" + std::to_string(d.local) + " port=" + std::to_string(d.port) + " speed=" + std::to_string(d.speed) +
         " ansi=" + std::to_string(d.ansi) + " security=" + (d.security ? std::to_string(*d.security) : "none") +
         " last=" + std::string(d.last_call.view()) + " rows=" + std::to_string(d.screen_length) +
         " handle=" + (d.handle.bad ? "bad" : std::to_string(d.handle.descriptor.value_or(-1))) +
         " telnet=" + std::to_string(d.telnet) + " key=" + d.state_key;
}

// One reading: the lines that differ from the usual file, by line number, and the exact text that
// Fields must give for the result.
struct Case {
  Lines changed;
  std::string fields;
};

// Runs each case on a fresh copy of the usual lines, so no change carries over into the next case.
// EXPECT_EQ lets the remaining cases run after a mismatch.
void Check(std::string_view name, const Lines& usual, const std::vector<Case>& cases) {
  const DropFormat& format = Format(name);
  for (const Case& c : cases) {
    std::string shown;
    // Lists the changed lines, such as 1:'0' 3:'none', so that a failure message identifies its
    // case. The unchanged file shows nothing here.
    for (const auto& [n, text] : c.changed) shown += std::to_string(n) + ":'" + text + "' ";
    EXPECT_EQ(Fields(format.read(File(format, usual, c.changed))), c.fields) << name << " " << shown;
  }
}

const Lines kDoor32 = {{1, "2"},    {2, "-1"},  {3, "115200"}, {4, "HOST 1.0"}, {5, "1"}, {6, "Jane Caller"},
                       {7, "jane"}, {8, "255"}, {9, "58"},     {10, "1"},       {11, "1"}};

TEST(HostDropFileTest, Door32) {
  // The end of the expected text for cases that stay on telnet with no descriptor and record 1.
  // Cases that change the type, the handle or the key write the whole text out.
  const std::string tail = " last= rows=0 handle=-1 telnet=1 key=record 1";
  // The speed text is cut at its first blank before it is parsed, so "38400 BAUD,N,8,1" gives
  // 38400. A wrong type or speed fails the whole reading, while a wrong security level, emulation
  // or handle only changes its own field. Emulation 5 is still a number the reader accepts, but it
  // lies outside 1-4 and so gives no ANSI.
  Check("DOOR32.SYS", kDoor32,
        {
            {{}, "local=0 port=0 speed=115200 ansi=1 security=255" + tail},
            // Local: no speed read, whatever the line holds.
            {{{1, "0"}, {3, "none"}},
             "local=1 port=0 speed=0 ansi=1 security=255 last= rows=0 handle=-1 telnet=0 key=record 1"},
            // Serial, with the line handed over.
            {{{1, "1"}, {2, "5"}},
             "local=0 port=0 speed=115200 ansi=1 security=255 last= rows=0 handle=5 telnet=0 key=record 1"},
            // Telnet: a handle above 0 is an inherited descriptor; 0 and -1
            // are none.
            {{{2, "5"}}, "local=0 port=0 speed=115200 ansi=1 security=255 last= rows=0 handle=5 telnet=1 key=record 1"},
            {{{2, " 12 "}},
             "local=0 port=0 speed=115200 ansi=1 security=255 last= rows=0 handle=12 telnet=1 key=record 1"},
            {{{2, "0"}}, "local=0 port=0 speed=115200 ansi=1 security=255" + tail},
            {{{2, "-1"}}, "local=0 port=0 speed=115200 ansi=1 security=255" + tail},
            {{{2, ""}}, "local=0 port=0 speed=115200 ansi=1 security=255" + tail},
            {{{2, "-3"}},
             "local=0 port=0 speed=115200 ansi=1 security=255 last= rows=0 handle=bad telnet=1 key=record 1"},
            // Any speed; 0 sets none.
            {{{3, "57600"}}, "local=0 port=0 speed=57600 ansi=1 security=255" + tail},
            {{{3, "1"}}, "local=0 port=0 speed=1 ansi=1 security=255" + tail},
            {{{3, "0"}}, "local=0 port=0 speed=0 ansi=1 security=255" + tail},
            {{{3, "38400 BAUD,N,8,1"}}, "local=0 port=0 speed=38400 ansi=1 security=255" + tail},
            {{{3, "fast"}}, kBadSpeed},
            {{{3, ""}}, kBadSpeed},
            {{{3, "-9600"}}, kBadSpeed},
            // Emulation: 1-4 include ANSI.
            {{{10, "0"}}, "local=0 port=0 speed=115200 ansi=0 security=255" + tail},
            {{{10, "2"}}, "local=0 port=0 speed=115200 ansi=1 security=255" + tail},
            {{{10, "3"}}, "local=0 port=0 speed=115200 ansi=1 security=255" + tail},
            {{{10, "4"}}, "local=0 port=0 speed=115200 ansi=1 security=255" + tail},
            {{{10, "5"}}, "local=0 port=0 speed=115200 ansi=0 security=255" + tail},
            {{{10, ""}}, "local=0 port=0 speed=115200 ansi=0 security=255" + tail},
            {{{8, "10"}}, "local=0 port=0 speed=115200 ansi=1 security=10" + tail},
            {{{8, "x"}}, "local=0 port=0 speed=115200 ansi=1 security=none" + tail},
            {{{8, ""}}, "local=0 port=0 speed=115200 ansi=1 security=none" + tail},
            // The state's key: the record number, else the caller's name.
            {{{5, "4711"}},
             "local=0 port=0 speed=115200 ansi=1 security=255 last= rows=0 handle=-1 telnet=1 key=record 4711"},
            {{{5, "0"}},
             "local=0 port=0 speed=115200 ansi=1 security=255 last= rows=0 handle=-1 telnet=1 key=name JANE CALLER"},
            {{{5, ""}, {6, " jane caller "}},
             "local=0 port=0 speed=115200 ansi=1 security=255 last= rows=0 handle=-1 telnet=1 key=name JANE CALLER"},
            {{{5, ""}, {6, ""}},
             "local=0 port=0 speed=115200 ansi=1 security=255 last= rows=0 handle=-1 telnet=1 key="},
            {{{1, "3"}}, kBadType},
            {{{1, ""}}, kBadType},
            {{{1, "telnet"}}, kBadType},
        });
}

const Lines kDoorSys = {{1, "COM1:"},        {2, "38400"},    {3, "8"},       {4, "1"},
                        {10, "JANE CALLER"}, {11, "ANYTOWN"}, {12, "SECRET"}, {15, "110"},
                        {17, "03/14/88"},    {20, "GR"},      {21, "23"},     {26, "1"}};

TEST(HostDropFileTest, DoorSys) {
  // Most cases below change just the last call or the page length, so the other fields are fixed
  // to those of the usual file.
  auto with = [](const std::string& last, const std::string& rows) {
    return "local=0 port=0 speed=38400 ansi=1 security=110 last=" + last + " rows=" + rows +
           " handle=-1 telnet=0 key=record 1";
  };
  Check(
      "DOOR.SYS", kDoorSys,
      {
          {{}, with("03-14-88", "23")},
          {{{1, "COM0:"}, {2, "none"}},
           "local=1 port=0 speed=0 ansi=1 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 1"},
          {{{1, "COM0"}},
           "local=1 port=0 speed=0 ansi=1 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 1"},
          {{{1, "COM4:"}},
           "local=0 port=3 speed=38400 ansi=1 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 1"},
          {{{1, "COM2"}},
           "local=0 port=1 speed=38400 ansi=1 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 1"},
          {{{1, "COM5:"}}, kBadPort},
          {{{1, "COM1::"}}, kBadPort},
          {{{1, "LPT1:"}}, kBadPort},
          {{{1, ""}}, kBadPort},
          {{{2, "115200"}},
           "local=0 port=0 speed=115200 ansi=1 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 1"},
          {{{2, "0"}},
           "local=0 port=0 speed=0 ansi=1 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 1"},
          {{{2, "fast"}}, kBadSpeed},
          // The last call, MM/DD/YY or MM-DD-YY, a day of the calendar;
          // anything else is no last call.
          {{{17, "03-14-88"}}, with("03-14-88", "23")},
          {{{17, " 03/14/88 "}}, with("03-14-88", "23")},
          {{{17, "02/29/00"}}, with("02-29-00", "23")},  // 2000, a leap year
          {{{17, "02/29/80"}}, with("02-29-80", "23")},
          {{{17, "12-31-79"}}, with("12-31-79", "23")},  // 2079
          {{{17, "02/29/01"}}, with("", "23")},
          {{{17, "02/30/94"}}, with("", "23")},
          {{{17, "13/01/90"}}, with("", "23")},
          {{{17, "00/10/90"}}, with("", "23")},
          {{{17, "01/00/90"}}, with("", "23")},
          {{{17, "3/14/88"}}, with("", "23")},
          {{{17, "03/4/88"}}, with("", "23")},
          {{{17, "3/4/88"}}, with("", "23")},
          {{{17, "03/14-88"}}, with("", "23")},
          {{{17, "03-14/88"}}, with("", "23")},
          {{{17, "03.14.88"}}, with("", "23")},
          // The whole year, read as written; one that two digits cannot
          // hold is no last call.
          {{{17, "03/14/1988"}}, with("03-14-88", "23")},
          {{{17, "12-31-2079"}}, with("12-31-79", "23")},
          {{{17, "02-29-2000"}}, with("02-29-00", "23")},
          {{{17, "01-01-1980"}}, with("01-01-80", "23")},
          {{{17, "01-01-1971"}}, with("", "23")},
          {{{17, "12-31-1979"}}, with("", "23")},
          {{{17, "01/01/2080"}}, with("", "23")},
          {{{17, "02/29/2001"}}, with("", "23")},
          {{{17, "03/14/198x"}}, with("", "23")},
          {{{17, "03/14-1988"}}, with("", "23")},
          {{{17, "03/14/01988"}}, with("", "23")},
          {{{17, "ab/cd/ef"}}, with("", "23")},
          {{{17, ""}}, with("", "23")},
          // Page length: 0 and anything that is no length give none.
          {{{21, "0"}}, with("03-14-88", "0")},
          {{{21, "50"}}, with("03-14-88", "50")},
          {{{21, ""}}, with("03-14-88", "0")},
          {{{21, "x"}}, with("03-14-88", "0")},
          {{{20, "gr"}}, with("03-14-88", "23")},
          {{{20, "RIP"}},
           "local=0 port=0 speed=38400 ansi=1 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 1"},
          {{{20, "NG"}},
           "local=0 port=0 speed=38400 ansi=0 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 1"},
          {{{20, "7E"}},
           "local=0 port=0 speed=38400 ansi=0 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 1"},
          {{{26, "12"}},
           "local=0 port=0 speed=38400 ansi=1 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=record 12"},
          {{{26, ""}},
           "local=0 port=0 speed=38400 ansi=1 security=110 last=03-14-88 rows=23 handle=-1 telnet=0 key=name JANE CALLER"},
      });
}

// The reader is called directly with two lines, past File, which would have padded them to 26. A
// line beyond the end reads as empty, so the later fields take their defaults, and with neither
// record number nor name the key is empty. The list is compared in order as well as in content,
// because File takes its last entry as the greatest line number.
TEST(HostDropFileTest, DoorSysShortFormAndTheLinesKept) {
  const DropFormat& format = Format("DOOR.SYS");
  // An older host's file that ends after line 2 still reads.
  EXPECT_EQ(Fields(format.read({"COM1:", "2400"})),
            "local=0 port=0 speed=2400 ansi=0 security=none last= rows=0 handle=-1 telnet=0 key=");
  // Only the lines the door uses are kept: never the password or any other
  // personal line.
  EXPECT_EQ(std::vector<int>(format.lines.begin(), format.lines.end()),
            (std::vector<int>{1, 2, 10, 15, 17, 20, 21, 26}));
}

const Lines kDorinfo = {{1, "SAMPLE BBS"}, {2, "JOHN"}, {3, "DOE"},    {4, "COM1"},    {5, "19200 BAUD,N,8,1"},
                        {6, "0"},          {7, "JANE"}, {8, "CALLER"}, {9, "ANYTOWN"}, {10, "1"},
                        {11, "100"},       {12, "60"},  {13, "-1"}};

TEST(HostDropFileTest, Dorinfo) {
  // `port` is the stored value, one less than the COM number, so "3" stands for COM4. The key is a
  // name in these cases because this reader passes no record number.
  auto with = [](const std::string& port, const std::string& speed, const std::string& ansi) {
    return "local=0 port=" + port + " speed=" + speed + " ansi=" + ansi +
           " security=100 last= rows=0 handle=-1 telnet=0 key=name JANE CALLER";
  };
  // Each half of the name is trimmed before the two are joined with one blank and upper-cased, so
  // " jane" and "caller " still give JANE CALLER. "38400 " is trimmed and then has no blank left
  // to cut at. COM0 is local, so the "x" on the speed line is not read.
  Check("DORINFO1.DEF", kDorinfo,
        {
            {{}, with("0", "19200", "1")},
            // A speed with its line settings after it, or alone; any speed.
            {{{5, "57600"}}, with("0", "57600", "1")},
            {{{5, "115200 BAUD,N,8,1"}}, with("0", "115200", "1")},
            {{{5, "38400 "}}, with("0", "38400", "1")},
            {{{5, "BAUD"}}, kBadSpeed},
            {{{5, ""}}, kBadSpeed},
            {{{4, "COM4"}}, with("3", "19200", "1")},
            {{{4, "COM0"}, {5, "x"}},
             "local=1 port=0 speed=0 ansi=1 security=100 last= rows=0 handle=-1 telnet=0 key=name JANE CALLER"},
            {{{4, "COM5"}}, kBadPort},
            {{{4, "COM"}}, kBadPort},
            {{{4, ""}}, kBadPort},
            // Graphics: 1, 2 and 3 include ANSI.
            {{{10, "0"}}, with("0", "19200", "0")},
            {{{10, "2"}}, with("0", "19200", "1")},
            {{{10, "3"}}, with("0", "19200", "1")},
            {{{10, "4"}}, with("0", "19200", "0")},
            {{{10, ""}}, with("0", "19200", "0")},
            {{{11, "5"}},
             "local=0 port=0 speed=19200 ansi=1 security=5 last= rows=0 handle=-1 telnet=0 key=name JANE CALLER"},
            {{{7, " jane"}, {8, "caller "}}, with("0", "19200", "1")},
        });
}

// The lines as one host writes them: the alias and the first lines
// upper-cased, one log file name (so the speed is on line 20).
const Lines kChain = {{1, "27"},
                      {2, "JANEC"},
                      {3, "JANE CALLER"},
                      {4, ""},
                      {5, "21"},
                      {6, "F"},
                      {7, "0"},
                      {8, "12/27/26"},
                      {9, "80"},
                      {10, "25"},
                      {11, "30"},
                      {12, "0"},
                      {13, "0"},
                      {14, "1"},
                      {15, "1"},
                      {16, "3600"},
                      {17, "C:\\GFILES\\"},
                      {18, "C:\\DATA\\"},
                      {19, "NODE1.LOG"},
                      {20, "38400"},
                      {21, "1"},
                      {22, "SAMPLE BBS"},
                      {23, "SYSOP"}};

TEST(HostDropFileTest, Chain) {
  auto with = [](const std::string& local, const std::string& ansi, const std::string& security,
                 const std::string& last, const std::string& rows) {
    return "local=" + local + " port=0 speed=0 ansi=" + ansi + " security=" + security + " last=" + last +
           " rows=" + rows + " handle=-1 telnet=0 key=record 27";
  };
  Check("CHAIN.TXT", kChain,
        {
            {{}, with("0", "1", "30", "12-27-26", "25")},
            // Remote unless line 15 says 0: then local, whatever else.
            {{{15, "0"}}, with("1", "1", "30", "12-27-26", "25")},
            {{{15, ""}}, with("0", "1", "30", "12-27-26", "25")},
            {{{14, "0"}}, with("0", "0", "30", "12-27-26", "25")},
            {{{14, ""}}, with("0", "0", "30", "12-27-26", "25")},
            {{{14, "2"}}, with("0", "0", "30", "12-27-26", "25")},
            {{{11, "255"}}, with("0", "1", "255", "12-27-26", "25")},
            {{{11, ""}}, with("0", "1", "none", "12-27-26", "25")},
            {{{8, "12-27-2026"}}, with("0", "1", "30", "12-27-26", "25")},
            {{{8, "13/27/26"}}, with("0", "1", "30", "", "25")},
            {{{8, ""}}, with("0", "1", "30", "", "25")},
            {{{10, "0"}}, with("0", "1", "30", "12-27-26", "0")},
            {{{10, "x"}}, with("0", "1", "30", "12-27-26", "0")},
            {{{1, "0"}, {2, "jane c"}},
             "local=0 port=0 speed=0 ansi=1 security=30 last=12-27-26 rows=25 handle=-1 telnet=0 key=name JANE C"},
        });
  // The real name, the speed and everything else are not kept.
  const DropFormat& format = Format("CHAIN.TXT");
  // The list is pinned exactly, so a reader that comes to need another line must have it added
  // here as well as to the format's table.
  EXPECT_EQ(std::vector<int>(format.lines.begin(), format.lines.end()), (std::vector<int>{1, 2, 8, 10, 11, 14, 15}));
}

const Lines kDoorfile = {{1, "Jane Caller"}, {2, "1"}, {3, "1"},  {4, "24"},
                         {5, "19200"},       {6, "2"}, {7, "60"}, {8, "Jane Caller"}};

TEST(HostDropFileTest, Doorfile) {
  auto with = [](const std::string& local_port, const std::string& ansi, const std::string& rows) {
    return local_port + " speed=0 ansi=" + ansi + " security=none last= rows=" + rows +
           " handle=-1 telnet=0 key=name JANE CALLER";
  };
  Check("DOORFILE.SR", kDoorfile,
        {
            {{}, with("local=0 port=1", "1", "24")},
            {{{6, "0"}}, with("local=1 port=0", "1", "24")},
            {{{6, "1"}}, with("local=0 port=0", "1", "24")},
            {{{6, "4"}}, with("local=0 port=3", "1", "24")},
            {{{6, "5"}}, kBadPort},
            {{{6, "COM1"}}, kBadPort},
            {{{6, ""}}, kBadPort},
            // ANSI: 1 only; one host writes a blank after the digit.
            {{{2, "1 "}}, with("local=0 port=1", "1", "24")},
            {{{2, "0"}}, with("local=0 port=1", "0", "24")},
            {{{2, "-1"}}, with("local=0 port=1", "0", "24")},
            {{{2, "-1 "}}, with("local=0 port=1", "0", "24")},
            // The page length as given, 25 when the host knows none.
            {{{4, "25"}}, with("local=0 port=1", "1", "25")},
            {{{4, ""}}, with("local=0 port=1", "1", "0")},
            {{{1, ""}, {8, "Jane Caller"}},
             "local=0 port=1 speed=0 ansi=1 security=none last= rows=24 handle=-1 telnet=0 key="},
        });
}

const Lines kCallinfo = {{1, "JANE CALLER"},     {2, "4"},         {3, "ANYTOWN"}, {4, "30"},      {5, "60"},
                         {6, "COLOR"},           {7, "HUSH"},      {8, "12"},      {9, "60"},      {10, "1"},
                         {18, "12/27/26 10:58"}, {21, "12/27/26"}, {23, "23"},     {28, "REMOTE"}, {29, "COM2"},
                         {31, "38400"},          {35, "1"}};

TEST(HostDropFileTest, Callinfo) {
  auto with = [](const std::string& local_port, const std::string& ansi, const std::string& last,
                 const std::string& rows) {
    return local_port + " speed=0 ansi=" + ansi + " security=30 last=" + last + " rows=" + rows +
           " handle=-1 telnet=0 key=record 12";
  };
  Check("CALLINFO.BBS", kCallinfo,
        {
            {{}, with("local=0 port=1", "1", "12-27-26", "23")},
            {{{28, "LOCAL"}}, with("local=1 port=0", "1", "12-27-26", "23")},
            {{{28, "local"}, {29, "COM9"}}, with("local=1 port=0", "1", "12-27-26", "23")},
            {{{29, "COM0"}}, with("local=1 port=0", "1", "12-27-26", "23")},
            {{{29, "COM4"}}, with("local=0 port=3", "1", "12-27-26", "23")},
            {{{29, "COM5"}}, kBadPort},
            {{{29, ""}}, kBadPort},
            {{{6, "MONO"}}, with("local=0 port=1", "0", "12-27-26", "23")},
            {{{6, "color"}}, with("local=0 port=1", "1", "12-27-26", "23")},
            {{{6, ""}}, with("local=0 port=1", "0", "12-27-26", "23")},
            // The date of line 18; the time after it is not needed.
            {{{18, "12/27/26"}}, with("local=0 port=1", "1", "12-27-26", "23")},
            {{{18, " 01/02/03 00:00"}}, with("local=0 port=1", "1", "01-02-03", "23")},
            {{{18, "12/32/26 10:58"}}, with("local=0 port=1", "1", "", "23")},
            {{{18, "10:58 12/27/26"}}, with("local=0 port=1", "1", "", "23")},
            {{{23, "0"}}, with("local=0 port=1", "1", "12-27-26", "0")},
            {{{8, ""}},
             "local=0 port=1 speed=0 ansi=1 security=30 last=12-27-26 rows=23 handle=-1 telnet=0 key=name JANE CALLER"},
        });
  // The password (line 7) is read past, never kept.
  const DropFormat& format = Format("CALLINFO.BBS");
  EXPECT_EQ(std::find(format.lines.begin(), format.lines.end(), 7), format.lines.end());
}

const Lines kSfdoors = {{1, "7"},    {2, "Jane Caller"}, {3, "HUSH"},  {4, "Jane"}, {5, "19200"}, {6, "1"}, {7, "60"},
                        {8, "3600"}, {9, "C:\\"},        {10, "TRUE"}, {11, "30"},  {12, "0"},    {24, "1"}};

TEST(HostDropFileTest, Sfdoors) {
  auto with = [](const std::string& line, const std::string& ansi, const std::string& security) {
    return line + " ansi=" + ansi + " security=" + security + " last= rows=0 handle=-1 telnet=0 key=record 7";
  };
  // The speed is read first, and 0 ends the reading of the connection, so even "x" as the port is
  // accepted then. With a speed above 0 the port must be 1 to 4: a port of 0 parses as local, but
  // that contradicts the speed and fails. ANSI needs the word TRUE in any case of letters; "1" is
  // not taken for it.
  Check("SFDOORS.DAT", kSfdoors,
        {
            {{}, with("local=0 port=0 speed=19200", "1", "30")},
            // A speed of 0 is a local session, whatever the port says.
            {{{5, "0"}, {6, "0"}}, with("local=1 port=0 speed=0", "1", "30")},
            {{{5, "0"}, {6, "x"}}, with("local=1 port=0 speed=0", "1", "30")},
            {{{5, "115200"}, {6, "4"}}, with("local=0 port=3 speed=115200", "1", "30")},
            {{{6, "0"}}, kBadPort},
            {{{6, "5"}}, kBadPort},
            {{{6, "COM1"}}, kBadPort},
            {{{5, "fast"}}, kBadSpeed},
            {{{5, ""}}, kBadSpeed},
            {{{10, "FALSE"}}, with("local=0 port=0 speed=19200", "0", "30")},
            {{{10, "true"}}, with("local=0 port=0 speed=19200", "1", "30")},
            {{{10, "1"}}, with("local=0 port=0 speed=19200", "0", "30")},
            {{{11, ""}}, with("local=0 port=0 speed=19200", "1", "none")},
        });
  // The password (line 3) is read past, never kept.
  const DropFormat& format = Format("SFDOORS.DAT");
  EXPECT_EQ(std::find(format.lines.begin(), format.lines.end(), 3), format.lines.end());
}

const Lines kTribbs = {{1, "7"},  {2, "Jane Caller"}, {3, "HUSH"},     {4, "30"},   {5, "N"},
                       {6, "Y"},  {7, "60"},          {8, "555-1234"}, {9, "Town"}, {10, "01/01/94"},
                       {11, "1"}, {12, "2"},          {13, "19200"},   {14, "0"},   {19, "janec"}};

TEST(HostDropFileTest, Tribbs) {
  auto with = [](const std::string& line, const std::string& ansi, const std::string& security) {
    return line + " ansi=" + ansi + " security=" + security + " last= rows=0 handle=-1 telnet=0 key=record 7";
  };
  Check("TRIBBS.SYS", kTribbs,
        {
            {{}, with("local=0 port=1 speed=19200", "1", "30")},
            {{{13, "0"}}, with("local=1 port=0 speed=0", "1", "30")},
            {{{13, "57600"}, {12, "1"}}, with("local=0 port=0 speed=57600", "1", "30")},
            {{{12, "0"}}, kBadPort},
            {{{12, "9"}}, kBadPort},
            {{{13, "x"}}, kBadSpeed},
            {{{6, "N"}}, with("local=0 port=1 speed=19200", "0", "30")},
            {{{6, "y"}}, with("local=0 port=1 speed=19200", "1", "30")},
            {{{6, "YES"}}, with("local=0 port=1 speed=19200", "0", "30")},
            {{{4, "65535"}}, with("local=0 port=1 speed=19200", "1", "65535")},
            {{{4, "65536"}}, with("local=0 port=1 speed=19200", "1", "none")},
        });
  // The password (line 3) is read past, never kept.
  const DropFormat& format = Format("TRIBBS.SYS");
  EXPECT_EQ(std::find(format.lines.begin(), format.lines.end(), 3), format.lines.end());
}

TEST(HostDropFileTest, FormatsByNameWithoutRegardToCase) {
  // A file name, the node that asks for it and the table name of the format it should find. Node 0
  // accepts any DORINFO number, and the formats with one fixed name ignore the node.
  struct NameCase {
    std::string name;
    int node;
    const char* format;  // "": none
  } cases[] = {
      {"DOOR32.SYS", 0, "DOOR32.SYS"},
      {"door32.sys", 0, "DOOR32.SYS"},
      {"Door32.Sys", 3, "DOOR32.SYS"},
      {"DOOR.SYS", 0, "DOOR.SYS"},
      {"door.sys", 0, "DOOR.SYS"},
      {"DORINFO1.DEF", 0, "DORINFOn.DEF"},
      {"dorinfo9.def", 0, "DORINFOn.DEF"},
      {"DorInfo12.Def", 0, "DORINFOn.DEF"},
      {"DORINFOA.DEF", 0, "DORINFOn.DEF"},
      {"dorinfof.def", 0, "DORINFOn.DEF"},
      // A node picks its own: in decimal, and 10-15 as one hex digit too.
      {"DORINFO2.DEF", 2, "DORINFOn.DEF"},
      {"DORINFO2.DEF", 3, ""},
      {"DORINFO10.DEF", 10, "DORINFOn.DEF"},
      {"DORINFOA.DEF", 10, "DORINFOn.DEF"},
      {"dorinfof.def", 15, "DORINFOn.DEF"},
      {"DORINFOB.DEF", 10, ""},
      {"DORINFOA.DEF", 1, ""},
      {"DORINFO02.DEF", 2, ""},
      {"DORINFO16.DEF", 16, "DORINFOn.DEF"},
      {"DORINFO.DEF", 0, ""},
      {"DORINFOX.DEF", 0, ""},
      {"DORINFOAB.DEF", 0, ""},
      {"DORINFO1.DEF.bak", 0, ""},
      {"DOOR32.SYS.bak", 0, ""},
      {"XDOOR.SYS", 0, ""},
      {"CHAIN.TXT", 0, "CHAIN.TXT"},
      {"chain.txt", 4, "CHAIN.TXT"},
      {"CHAIN.TX", 0, ""},
      {"DOORFILE.SR", 0, "DOORFILE.SR"},
      {"doorfile.sr", 0, "DOORFILE.SR"},
      {"CALLINFO.BBS", 0, "CALLINFO.BBS"},
      {"callinfo.bbs", 2, "CALLINFO.BBS"},
      {"SFDOORS.DAT", 0, "SFDOORS.DAT"},
      {"sfdoors.dat", 0, "SFDOORS.DAT"},
      {"TRIBBS.SYS", 0, "TRIBBS.SYS"},
      {"tribbs.sys", 0, "TRIBBS.SYS"},
      {"EXITINFO.BBS", 0, ""},
      {"", 0, ""},
  };
  // For a given node the decimal form must match exactly: "02" is not "2", so DORINFO02.DEF is
  // refused for node 2. The letter A means 10 and B 11, so DORINFOB.DEF is refused for node 10.
  // Two letters, as in DORINFOAB.DEF, are neither one hex digit nor a decimal number. Node 16 has
  // no single hex digit and is found by its decimal form.
  for (const NameCase& c : cases) {
    const DropFormat* f = FormatOfName(c.name, c.node);
    // A null result is turned into an empty string, which matches the "" that stands for no format
    // in the table.
    EXPECT_EQ(f ? std::string(f->name) : std::string(), c.format) << c.name << " node " << c.node;
  }
}

// The names that the help and the messages give come from the table, in
// its order.
TEST(HostDropFileTest, TheNamesOfTheFormatsForAMessage) {
  std::string names = DropFormatNames();
  // Where the next search starts. It moves past each name found, so a name that appears earlier
  // than its place in the table is not found and the test fails.
  size_t at = 0;
  for (const DropFormat& f : DropFormats()) {
    size_t found = names.find(f.name, at);
    // This has to end the test at once, because `found` is used to work out the next starting
    // position.
    ASSERT_NE(found, std::string::npos) << f.name << " in " << names;
    at = found + f.name.size();
  }
  // With the loop having checked the order, these two look at the separators: a comma between the
  // first names and "or" before the last.
  EXPECT_TRUE(names.starts_with("DOOR32.SYS, DOOR.SYS")) << names;
  EXPECT_NE(names.find(" or "), std::string::npos) << names;
}

// Line 2 of DOOR32.SYS: a descriptor, none, or nothing usable.
TEST(HostDropFileTest, TheDoor32Handle) {
  struct HandleCase {
    // A std::string, not a char pointer, so that the case with a zero byte after the "3" keeps
    // both characters. As a C string it would end at the zero byte and look like a valid 3.
    std::string line;
    const char* read;  // the descriptor, "none" or "bad"
  } cases[] = {
      {"5", "5"},
      {" 12 ", "12"},
      {"\t7\t", "7"},
      {"2147483647", "2147483647"},
      {"0000000009", "9"},
      {"0", "none"},
      {"-1", "none"},
      {"", "none"},
      {"   ", "none"},
      {"-3", "bad"},
      {"+3", "bad"},
      {std::string("3\0", 2), "bad"},
      {"3 4", "bad"},
      {"0x3", "bad"},
      {"2147483648", "bad"},
      {"4294967299", "bad"},
      {"00000000009", "bad"},  // eleven digits
      {std::string(100000, '5'), "bad"},
      {"socket", "bad"},
      {"-2", "bad"},
  };
  // Ten digits are the limit whatever their value, so "0000000009" reads as 9 while the same
  // number in eleven digits is bad. 2147483648 is one more than INT_MAX, and 4294967299 is 2^32 +
  // 3, which would pass for 3 if it were cut to 32 bits. "-1" is recognised as text before any
  // number is parsed, so "-2" and "-3" get no such treatment.
  for (const HandleCase& c : cases) {
    LineHandle h = ReadDoor32Handle(c.line);
    // `bad` is tested first because a bad handle has no descriptor either and would otherwise show
    // as "none".
    std::string read = h.bad ? "bad" : h.descriptor ? std::to_string(*h.descriptor) : "none";
    // Only the first 20 characters are printed, as one of the cases is 100000 characters long.
    EXPECT_EQ(read, c.read) << "'" << c.line.substr(0, 20) << "'";
  }
}

}  // namespace
}  // namespace door
