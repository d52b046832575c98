#include "door/host_dropfiles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace door {
namespace {

using Lines = std::map<int, std::string>;  // line number → text

constexpr char kBadPort[] = "#ERROR: Invalid port number! (only 1-4 allowed)";
constexpr char kBadSpeed[] = "#ERROR: Invalid baud rate!";
constexpr char kBadType[] = "#ERROR: Invalid connection type! (only 0-2 allowed)";

// A file of `kind` with its usual lines, `changed` put over them, as the
// reader hands them on: only the lines it wants.
std::vector<Str255> File(DropFileKind kind, const Lines& usual, const Lines& changed) {
  Lines all = usual;
  for (const auto& [n, text] : changed) all[n] = text;
  std::vector<Str255> lines(static_cast<size_t>(LinesRead(kind)));
  for (const auto& [n, text] : all) {
    if (n <= LinesRead(kind) && LineWanted(kind, n)) lines[static_cast<size_t>(n - 1)] = text;
  }
  return lines;
}

// Every field in one line, to compare whole.
std::string Fields(const HostDropReading& r) {
  if (!r.drop) return r.error;
  const HostDrop& d = *r.drop;
  return "local=" + std::to_string(d.local) + " port=" + std::to_string(d.port) + " speed=" + std::to_string(d.speed) +
         " ansi=" + std::to_string(d.ansi) + " security=" + std::to_string(d.security) +
         " last=" + std::string(d.last_call.view()) + " rows=" + std::to_string(d.screen_length) +
         " handle=" + std::to_string(d.handle) + " telnet=" + std::to_string(d.telnet) + " key=" + d.state_key;
}

struct Case {
  Lines changed;
  std::string fields;
};

void Check(DropFileKind kind, const Lines& usual, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [n, text] : c.changed) shown += std::to_string(n) + ":'" + text + "' ";
    EXPECT_EQ(Fields(ReadHostDrop(kind, File(kind, usual, c.changed))), c.fields) << shown;
  }
}

const Lines kDoor32 = {{1, "2"},    {2, "-1"},  {3, "115200"}, {4, "HOST 1.0"}, {5, "1"}, {6, "Jane Caller"},
                       {7, "jane"}, {8, "255"}, {9, "58"},     {10, "1"},       {11, "1"}};

TEST(HostDropFileTest, Door32) {
  const std::string tail = " last= rows=0 handle=-1 telnet=1 key=record 1";
  Check(DropFileKind::kDoor32, kDoor32,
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
            {{{8, "x"}}, "local=0 port=0 speed=115200 ansi=1 security=0" + tail},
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
  auto with = [](const std::string& last, const std::string& rows) {
    return "local=0 port=0 speed=38400 ansi=1 security=110 last=" + last + " rows=" + rows +
           " handle=-1 telnet=0 key=record 1";
  };
  Check(
      DropFileKind::kDoorSys, kDoorSys,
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
          {{{17, "03/14/1988"}}, with("", "23")},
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

TEST(HostDropFileTest, DoorSysShortFormAndTheLinesKept) {
  // An older host's file that ends after line 2 still reads.
  EXPECT_EQ(Fields(ReadHostDrop(DropFileKind::kDoorSys, {"COM1:", "2400"})),
            "local=0 port=0 speed=2400 ansi=0 security=0 last= rows=0 handle=-1 telnet=0 key=");
  // Only the lines the door uses are kept: never the password (line 12) or
  // any other personal line.
  std::vector<int> wanted;
  for (int n = 1; n <= 52; ++n) {
    if (LineWanted(DropFileKind::kDoorSys, n)) wanted.push_back(n);
  }
  EXPECT_EQ(wanted, (std::vector<int>{1, 2, 10, 15, 17, 20, 21, 26}));
  EXPECT_EQ(LinesRead(DropFileKind::kDoorSys), 26);
}

const Lines kDorinfo = {{1, "SAMPLE BBS"}, {2, "JOHN"}, {3, "DOE"},    {4, "COM1"},    {5, "19200 BAUD,N,8,1"},
                        {6, "0"},          {7, "JANE"}, {8, "CALLER"}, {9, "ANYTOWN"}, {10, "1"},
                        {11, "100"},       {12, "60"},  {13, "-1"}};

TEST(HostDropFileTest, Dorinfo) {
  auto with = [](const std::string& port, const std::string& speed, const std::string& ansi) {
    return "local=0 port=" + port + " speed=" + speed + " ansi=" + ansi +
           " security=100 last= rows=0 handle=-1 telnet=0 key=name JANE CALLER";
  };
  Check(DropFileKind::kDorinfo, kDorinfo,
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

TEST(HostDropFileTest, UnknownKindIsAStartUpFailure) {
  HostDropReading r = ReadHostDrop(DropFileKind::kNone, {});
  EXPECT_FALSE(r.drop);
  EXPECT_TRUE(r.error.starts_with("#ERROR: ")) << r.error;
}

}  // namespace
}  // namespace door
