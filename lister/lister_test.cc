#include "lister/lister.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "door/catalogue.h"
#include "door/console.h"
#include "door/text.h"
#include "lister/kimbra.h"
#include "tests/sim_session.h"
#include "tests/str255_printing.h"
#include "tests/text_support.h"

namespace lister {
namespace {

using testing_support::FilesBbsEntry;
using testing_support::Occurrences;

using samplebbs::AreaFile;
using testing_support::Noon;

const time_t kNew = Noon(2026, 12, 14);
const time_t kOld = Noon(2026, 12, 13);

struct ListerTest : ::testing::Test {
  ListerTest() {
    bbs.machine.today = {2026, 12, 21};
    user.last_call = "12-14-26";
    user.screen_length = 0;
    drop.ansi = true;
    bbs.machine.args = {"kimbra", "C:\\AREA"};
  }
  void Area(const std::vector<AreaFile>& files, const std::vector<std::string>& lines) {
    bbs.WriteAreaFiles(bbs.root() / "area", files);
    bbs.WriteFilesBbs(bbs.root() / "area", lines);
  }
  int Run(const std::vector<std::string>& key_groups) {
    bbs.WriteDropFiles(drop, user);
    // Keys come a second apart from the first wait on: the listing takes no
    // virtual time, so only a wait sees them.
    uint64_t at = bbs.machine.now_ms + 1000;
    for (const auto& keys : key_groups) {
      if (drop.port == "COM0") bbs.machine.TypeLocal(keys, at);
      else bbs.machine.TypeRemote(keys, at);
      at += 1000;
    }
    return bbs.Run(Kimbra{}, RunKimbra);
  }
  // A fresh installation with an area of one new file, for a case of a table.
  void OneEntryArea(testing_support::MemoryBbs& fresh) const {
    fresh.machine.args = {"kimbra", "C:\\AREA"};
    fresh.machine.today = {2026, 12, 21};
    fresh.WriteAreaFiles(fresh.root() / "area", {{"A.ZIP", 1, kNew}});
    fresh.WriteFilesBbs(fresh.root() / "area", {FilesBbsEntry("A.ZIP", " a")});
    fresh.WriteDropFiles(drop, user);
  }
  std::string Log() { return bbs.disk().Contents((bbs.node() / "kimbra.$$$").string()).value_or(""); }
  bool LogExists() { return bbs.disk().Exists((bbs.node() / "kimbra.$$$").string()); }
  const std::string& Screen() const { return bbs.machine.screen; }

  testing_support::MemoryBbs bbs;
  samplebbs::DropFile drop;
  samplebbs::UserRecord user;
};

const char kS1[] = "\x1b[33;1m", kS2[] = "\x1b[35;1m", kS3[] = "\x1b[32;1m", kS4[] = "\x1b[36;1m", kS5[] = "\x1b[37;1m";

// What the screen and the log receive for one FILES.BBS line, with ANSI.
TEST_F(ListerTest, EachLineKindOnScreenAndInTheLog) {
  std::string d48(48, 'x');
  std::string wrapped = " first part of a description that runs past the column and on";
  struct Case {
    std::string line;
    std::string screen;
    std::string log;
  } cases[] = {
      {" a comment", std::string(kS5) + " a comment" + std::string(69, ' ') + "\r\n",
       std::string(kS5) + " a comment" + std::string(69, ' ') + "\r\n"},
      {"", std::string(kS5) + std::string(79, ' ') + "\r\n", std::string(kS5) + std::string(79, ' ') + "\r\n"},
      {"+", std::string(32, ' ') + kS4 + std::string(48, ' '),
       std::string(32, ' ') + kS4 + std::string(48, ' ') + "\r\n"},
      {"   + word ", std::string(32, ' ') + kS4 + " word" + std::string(43, ' '),
       std::string(32, ' ') + kS4 + " word" + std::string(43, ' ') + "\r\n"},
      {"NEW.ZIP      short",
       std::string(kS1) + "NEW.ZIP     " + kS2 + "     100 " + kS3 + "14-Dec-26" + "\x1b[5m\x1b[33;1m*\x1b[0m" + kS4 +
           " short" + std::string(42, ' ') + "\r\n",
       ""},
      {"OLD.ZIP      ",
       std::string(kS1) + "OLD.ZIP     " + kS2 + "      50 " + kS3 + "13-Dec-26 " + kS4 +
           " Tolvex: No comment available" + std::string(19, ' ') + "\r\n",
       ""},
      {"GONE.ZIP" + std::string(4, ' ') + d48,
       std::string(kS1) + "GONE.ZIP    \x1b[0;31m     <OFFLINE>     " + kS4 + d48 + "\r\n", ""},
      {"NEW.ZIP a b  c",
       std::string(kS1) + "NEW.ZIP a b \x1b[0;31m     <OFFLINE>     " + kS4 + " c" + std::string(46, ' ') + "\r\n", ""},
  };
  for (auto& c : cases) {
    if (c.log.empty()) c.log = c.screen;
    bbs.machine.screen.clear();
    Area({{"NEW.ZIP", 100, kNew}, {"OLD.ZIP", 50, kOld}}, {c.line});
    bbs.DateDirectories(kOld);
    drop.port = "COM1";
    bbs.machine.sent.clear();
    bbs.machine.carrier_drop_at_ms = bbs.machine.now_ms + 500;  // a lost carrier leaves the log behind
    EXPECT_EQ(Run({}), 1);
    EXPECT_NE(bbs.machine.sent.find(c.screen), std::string::npos) << "[" << c.line << "]";
    EXPECT_EQ(Log(), c.log) << "[" << c.line << "]";
  }
}

TEST_F(ListerTest, WrappedDescriptionOnScreenAndInTheLog) {
  std::string d =
      " A demonstration archive that holds the sample files, the setup notes and a short guide to the "
      "first steps with the tool";
  Area({{"DEMO.ZIP", 12345, kNew}}, {"DEMO.ZIP    " + d});
  drop.port = "COM1";
  bbs.machine.carrier_drop_at_ms = 500;
  EXPECT_EQ(Run({}), 1);
  std::string first = " A demonstration archive that holds the sample";
  std::string second = "files, the setup notes and a short guide to the";
  std::string third = "first steps with the tool";
  std::string screen = std::string(kS4) + first + std::string(49 - first.size(), ' ') + std::string(32, ' ') + second +
                       std::string(48 - second.size(), ' ') + std::string(32, ' ') + third +
                       std::string(48 - third.size(), ' ');
  EXPECT_NE(bbs.machine.sent.find(screen), std::string::npos);
  std::string head =
      std::string(kS1) + "DEMO.ZIP    " + kS2 + "   12345 " + kS3 + "14-Dec-26\x1b[5m\x1b[33;1m*\x1b[0m" + kS4;
  std::string log = head + first + std::string(48 - first.size(), ' ') + "\r\n" + std::string(32, ' ') + kS4 + second +
                    "\r\n" + std::string(32, ' ') + kS4 + third + std::string(47 - third.size(), ' ') + "\r\n";
  EXPECT_EQ(Log(), log);
}

// Blanks, then one word alone in the first 49 characters of the description
// part: the first line stays blank, and the wrap starts again at that word,
// its window of 49 counted from the word's start.
TEST_F(ListerTest, LoneFirstWordLeavesTheFirstLineBlank) {
  std::string long_word(60, 'w');
  struct Case {
    std::string line;
    std::vector<std::string> pieces;  // the lines under the blank first line
  } cases[] = {
      // A real banner line of 1992 (05-stb-allfiles.bbs, line 34): the word
      // and the rest are within 48 characters of the word's start.
      {"\xb3" + std::string(31, ' ') + "Utilities/Misc." + std::string(31, ' ') + "\xb3",
       {"Utilities/Misc." + std::string(31, ' ') + "\xb3"}},
      {"LONE.ZIP" + std::string(34, ' ') + "one" + std::string(20, ' ') + "two three",
       {"one" + std::string(20, ' ') + "two three"}},
      // A word of more than 48 characters, words after it: the word gets its
      // line, and the rest follows.
      {"LONG.ZIP      " + long_word + " and the rest", {long_word, "and the rest"}},
      // A lone word followed only by blanks, which stay with it.
      {"BLANK.ZIP      word" + std::string(50, ' '), {"word" + std::string(50, ' ')}},
  };
  for (const Case& c : cases) {
    Area({}, {c.line});
    drop.port = "COM1";
    bbs.machine.sent.clear();
    bbs.machine.carrier_drop_at_ms = bbs.machine.now_ms + 500;
    EXPECT_EQ(Run({}), 1);
    std::string screen = std::string(kS4) + std::string(49, ' ');
    std::string head = std::string(kS1) + door::FormatNameColumn(door::TextHead(c.line, 12)).str() +
                       "\x1b[0;31m     <OFFLINE>     " + kS4;
    std::string log = head + std::string(48, ' ') + "\r\n";
    for (const std::string& piece : c.pieces) {
      screen += std::string(32, ' ') + piece + std::string(piece.size() < 48 ? 48 - piece.size() : 0, ' ');
      std::string padded = piece + std::string(piece.size() < 47 ? 47 - piece.size() : 0, ' ');
      log += std::string(32, ' ') + kS4 + padded.substr(0, 47) + "\r\n";
    }
    EXPECT_NE(bbs.machine.sent.find(screen + std::string(kS5) + "\r\n"), std::string::npos) << "[" << c.line << "]";
    EXPECT_EQ(Log(), log) << "[" << c.line << "]";
  }
}

TEST_F(ListerTest, WithoutAnsiNoLogAndThePlainPrompt) {
  drop.ansi = false;
  user.screen_length = 3;
  Area({{"A.ZIP", 1, kNew}},
       {FilesBbsEntry("A.ZIP", " a"), FilesBbsEntry("B.ZIP", " b"), FilesBbsEntry("C.ZIP", " c")});
  EXPECT_EQ(Run({"q", "Y", "x"}), 0);
  EXPECT_EQ(Occurrences(Screen(), "Continue? [Y/n]:"), 1u);
  EXPECT_NE(Screen().find("Continue? [Y/n]:" + std::string("\x08 \x08") + "\x08 \x08"), std::string::npos);
  EXPECT_EQ(Screen().find("\x1b[3"), std::string::npos);
  EXPECT_NE(Screen().find("A.ZIP              1 14-Dec-26* a"), std::string::npos);
  EXPECT_FALSE(LogExists());
  EXPECT_EQ(Run({"N"}), 0);
  EXPECT_EQ(Screen().rfind("Press [ANY]"), Screen().find("Press [ANY]"));
}

TEST_F(ListerTest, StarOnTheLastCallDateNotTheDayBefore) {
  drop.ansi = false;
  Area({{"NEW.ZIP", 1, kNew}, {"OLD.ZIP", 1, kOld}, {"Y1994.ZIP", 1, Noon(1994, 12, 31)}},
       {FilesBbsEntry("NEW.ZIP", " n"), FilesBbsEntry("OLD.ZIP", " o"), FilesBbsEntry("y1994.zip", " y")});
  EXPECT_EQ(Run({"x"}), 0);
  EXPECT_NE(Screen().find("14-Dec-26* n"), std::string::npos);
  EXPECT_NE(Screen().find("13-Dec-26  o"), std::string::npos);
  EXPECT_NE(Screen().find("y1994.zip          1 31-Dec-94  y"), std::string::npos);
}

TEST_F(ListerTest, NineDigitSizePushesTheLineRight) {
  drop.ansi = false;
  Area({{"BIG.ZIP", 123456789, kOld}}, {FilesBbsEntry("BIG.ZIP", " big")});
  EXPECT_EQ(Run({"x"}), 0);
  EXPECT_NE(Screen().find("BIG.ZIP     123456789 13-Dec-26  big"), std::string::npos);
}

// The worked backscroll example: 100 one-line entries, ScreenLength 24.
TEST_F(ListerTest, BackscrollPagesOfTheWorkedExample) {
  std::vector<AreaFile> files;
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) {
    char name[16];
    snprintf(name, sizeof name, "L%03d.ZIP", i);
    files.push_back({name, i, kOld});
    lines.push_back(FilesBbsEntry(name, " entry"));
  }
  Area(files, lines);
  user.screen_length = 24;
  drop.port = "COM1";
  // C at the prompts after 23, 46 and 69; at 92: B, B, C, C; then the listing
  // goes on; the line drops before the end prompt is answered.
  bbs.machine.carrier_drop_at_ms = 9500;
  EXPECT_EQ(Run({"C", "\r", "c", "B", "B", "C", "C"}), 1);
  const std::string& sent = bbs.machine.sent;
  auto lines_of_page = [&](size_t from) {
    std::vector<int> shown;
    size_t end = sent.find("\x1b[37;1m<", from);
    std::string page = sent.substr(from, end == std::string::npos ? std::string::npos : end - from);
    for (size_t at = page.find("\x1b[33;1mL"); at != std::string::npos; at = page.find("\x1b[33;1mL", at + 1)) {
      shown.push_back(std::stoi(page.substr(at + 8, 3)));
    }
    return shown;
  };
  std::vector<size_t> pages;
  for (size_t at = sent.find("\x1b[23A"); at != std::string::npos; at = sent.find("\x1b[23A", at + 1))
    pages.push_back(at);
  ASSERT_EQ(pages.size(), 4u);
  auto range = [](int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
  };
  EXPECT_EQ(lines_of_page(pages[0]), range(57, 79));
  EXPECT_EQ(lines_of_page(pages[1]), range(47, 69));
  EXPECT_EQ(lines_of_page(pages[2]), range(69, 91));
  std::vector<int> last = lines_of_page(pages[3]);
  ASSERT_GE(last.size(), 3u);
  EXPECT_EQ(last[0], 91);
  EXPECT_EQ(last[1], 92);
  EXPECT_EQ(last[2], 93);  // the listing goes on below line 92
  // Without a prompt between them, lines 93-100, then the end prompt.
  EXPECT_EQ(Occurrences(sent.substr(pages[3]), "\x1b[37;1m<"), 0u);
  EXPECT_NE(sent.find("Press [ANY] key to continue:"), std::string::npos);
  // The caller never gets the local-only lines; the local screen does.
  std::string local_only = "\x1b[1A" + std::string(77, ' ') + "\r\n";
  EXPECT_EQ(Occurrences(sent, local_only), 0u);
  EXPECT_EQ(Occurrences(Screen(), "\x1b[23A" + local_only), 4u);
  // The log holds every line once, in order, after the backscroll too.
  std::string log = Log();
  EXPECT_EQ(Occurrences(log, "\r\n"), 100u);
  size_t prev = 0;
  for (int i = 1; i <= 100; ++i) {
    char name[16];
    snprintf(name, sizeof name, "L%03d.ZIP", i);
    size_t at = log.find(name);
    ASSERT_NE(at, std::string::npos) << i;
    EXPECT_GE(at, prev);
    prev = at;
  }
}

TEST_F(ListerTest, BackscrollToTheTopAndTheTopMessage) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 80; ++i) {
    char name[16];
    snprintf(name, sizeof name, "L%03d.ZIP", i);
    lines.push_back(FilesBbsEntry(name, " entry"));
  }
  Area({}, lines);
  user.screen_length = 24;
  drop.port = "COM1";
  bbs.machine.carrier_drop_at_ms = 9500;
  // B at the first prompt gives the top message and any key goes on. At the
  // second prompt (LogLine 47): B shows from line 11, B from line 1, B
  // again (start raised to 1) the same, then C, C back to the listing.
  EXPECT_EQ(Run({"B", "k", "B", "B", "B", "C", "C", "C"}), 1);
  const std::string& sent = bbs.machine.sent;
  std::string top = "You are allready on the top of the list!   Press [ANY] key :";
  EXPECT_EQ(Occurrences(sent, top), 1u);
  std::string erase60;
  for (int i = 0; i < 60; ++i) erase60 += "\x08 \x08";
  EXPECT_NE(sent.find(top + erase60 + "\x1b[33;1mL024.ZIP"), std::string::npos);
  std::vector<int> firsts;
  for (size_t at = sent.find("\x1b[23A"); at != std::string::npos; at = sent.find("\x1b[23A", at + 1)) {
    size_t name = sent.find("\x1b[33;1mL", at);
    firsts.push_back(std::stoi(sent.substr(name + 8, 3)));
  }
  EXPECT_EQ(firsts, (std::vector<int>{11, 1, 1, 22, 44}));
  EXPECT_EQ(Occurrences(Log(), "\r\n"), 80u);
}

TEST_F(ListerTest, StopsEraseTheLog) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back(FilesBbsEntry("X" + std::to_string(i) + ".ZIP", " entry"));
  Area({}, lines);
  user.screen_length = 24;
  // S at the prompt, at the backscroll prompt, while a page is drawn, and
  // after a P while a page is drawn.
  std::vector<std::vector<std::string>> runs = {{"S"}, {"C", "B", "s"}, {"C", "BS"}, {"C", "BP", "s"}};
  for (const auto& keys : runs) {
    bbs.machine.screen.clear();
    EXPECT_EQ(Run(keys), 0) << keys[0];
    EXPECT_FALSE(LogExists()) << keys[0];
    EXPECT_EQ(Screen().find("Press [ANY]"), std::string::npos) << keys[0];
  }
  // S at PauseStopCheck between lines: the end prompt still comes.
  bbs.machine.screen.clear();
  user.screen_length = 0;
  EXPECT_EQ(Run({"S", "x"}), 0);
  EXPECT_NE(Screen().find("Press [ANY]"), std::string::npos);
  EXPECT_FALSE(LogExists());
}

TEST_F(ListerTest, MissingFilesBbsErasesTheEmptyLog) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_NE(Screen().find("#ERROR: Files.bbs not found!"), std::string::npos);
  EXPECT_FALSE(LogExists());
}

// The whole session, its log created, read back and erased, happens in the
// simulated machine's memory: the host's file system is never called.
TEST_F(ListerTest, AWholeSessionStaysInTheMachinesMemory) {
  user.screen_length = 3;
  Area({{"A.ZIP", 1, kNew}, {"B.ZIP", 2, kNew}}, {FilesBbsEntry("A.ZIP", " a"), FilesBbsEntry("B.ZIP", " b"),
                                                  FilesBbsEntry("C.ZIP", " c"), FilesBbsEntry("D.ZIP", " d")});
  ASSERT_FALSE(std::filesystem::exists(bbs.root())) << "the installation must be in memory alone";
  EXPECT_EQ(Run({"B", "C", "C", "x"}), 0);
  EXPECT_NE(Screen().find("D.ZIP"), std::string::npos);
  EXPECT_NE(Screen().find("Press [ANY]"), std::string::npos);
  EXPECT_FALSE(LogExists());
}

// A FILES.BBS or an area that the door cannot read, as the file system
// in memory makes it even where the tests run as root.
TEST_F(ListerTest, UnreadableAndFailingFilesBbs) {
  struct Case {
    const char* name;
    void (*spoil)(platform::MemoryFileSystem& disk);
    int code;
    const char* shown;
  } cases[] = {
      {"FILES.BBS unreadable", [](platform::MemoryFileSystem& d) { d.MakeUnreadable("/bbs/area/FILES.BBS"); }, 0,
       "#ERROR: Files.bbs not found!"},
      {"an unreadable area directory", [](platform::MemoryFileSystem& d) { d.MakeUnreadable("/bbs/area"); }, 0,
       "#ERROR: Files.bbs not found!"},
      {"FILES.BBS a pipe", [](platform::MemoryFileSystem& d) { d.AddSpecial("/bbs/area/FILES.BBS"); }, 0,
       "#ERROR: Files.bbs not found!"},
      {"reads of FILES.BBS fail", [](platform::MemoryFileSystem& d) { d.FailReads("/bbs/area/FILES.BBS"); }, 100,
       "Runtime error 100: read error: Input/output error"},
  };
  for (const Case& c : cases) {
    testing_support::MemoryBbs fresh;
    OneEntryArea(fresh);
    c.spoil(fresh.disk());
    EXPECT_EQ(fresh.Run(Kimbra{}, RunKimbra), c.code) << c.name;
    EXPECT_NE(fresh.machine.screen.find(c.shown), std::string::npos) << c.name << "\n" << fresh.machine.screen;
    EXPECT_EQ(fresh.machine.screen.find("A.ZIP"), std::string::npos) << c.name;
  }
}

// A failed close of a file the door only read is no error; of the log,
// which it wrote, it is the run-time I/O error.
TEST_F(ListerTest, FailedClosesOfReadAndWrittenFiles) {
  struct Case {
    const char* path;
    int code;
    const char* shown;
  } cases[] = {
      {"/bbs/area/FILES.BBS", 0, "Press [ANY]"},
      {"/bbs/node/DORINFO1.DEF", 0, "Press [ANY]"},
      {"/bbs/node/EXITINFO.BBS", 0, "Press [ANY]"},
      {"/bbs/node/kimbra.$$$", 100, "Runtime error 100: cannot close kimbra.$$$: Input/output error"},
  };
  for (const Case& c : cases) {
    testing_support::MemoryBbs fresh;
    OneEntryArea(fresh);
    fresh.disk().FailCloses(c.path);
    if (drop.port == "COM0") fresh.machine.TypeLocal("x", fresh.machine.now_ms + 1000);
    else fresh.machine.TypeRemote("x", fresh.machine.now_ms + 1000);
    EXPECT_EQ(fresh.Run(Kimbra{}, RunKimbra), c.code) << c.path;
    EXPECT_NE(fresh.machine.screen.find("A.ZIP"), std::string::npos) << c.path;
    EXPECT_NE(fresh.machine.screen.find(c.shown), std::string::npos) << c.path << "\n" << fresh.machine.screen;
    EXPECT_FALSE(fresh.disk().Exists("/bbs/node/kimbra.$$$")) << c.path;
  }
}

TEST_F(ListerTest, NoArgumentTablesTheCurrentDirectoryAndListsTheRoot) {
  bbs.machine.args = {"kimbra"};
  drop.ansi = false;
  bbs.WriteFilesBbs(bbs.root(), {FilesBbsEntry("DORINFO1.DEF", " the drop file")});
  EXPECT_EQ(Run({"x"}), 0);
  EXPECT_EQ(Screen().find("<OFFLINE>"), std::string::npos);
  EXPECT_NE(Screen().find("DORINFO1.DEF"), std::string::npos);
}

TEST_F(ListerTest, HostPathArgument) {
  drop.ansi = false;
  Area({{"A.ZIP", 7, kOld}}, {FilesBbsEntry("a.zip", " host path")});
  bbs.machine.args = {"kimbra", (bbs.root() / "area").string()};
  EXPECT_EQ(Run({"x"}), 0);
  EXPECT_NE(Screen().find("a.zip              7 13-Dec-26  host path"), std::string::npos);
}

}  // namespace
}  // namespace lister
