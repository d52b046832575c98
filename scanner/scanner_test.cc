/*
 * Runs the whole scanner against a bulletin board kept in memory and checks the screen text and
 * the exit code. The fixture holds the drop file, the caller's record and the area list; a test
 * changes these, writes its area directories, and then Run stores them, queues the keys and starts
 * the program. Settings must therefore be made before Run. Most checks look for exact pieces of
 * the screen, including column blanks and line ends.
 */
#include "scanner/scanner.h"

#include <gtest/gtest.h>

#include "door/console.h"
#include "scanner/tolvex.h"
#include "tests/sim_session.h"
#include "tests/str255_printing.h"
#include "tests/text_support.h"

namespace scanner {
namespace {

using testing_support::FilesBbsEntry;
using testing_support::Occurrences;

using samplebbs::AreaFile;
using samplebbs::AreaRecord;
using testing_support::Noon;

// With the fixture's last call of 12-14-26, Enter gives the cut-off 20261214: the first date is
// new, the second is not.
const time_t kNew = Noon(2026, 12, 20);
const time_t kOld = Noon(2026, 1, 10);

// The defaults describe a local caller of security 10 without colours. Tests that need paging,
// colours or a remote line change them before Run.
struct ScannerTest : ::testing::Test {
  ScannerTest() {
    bbs.machine.today = {2026, 12, 21};
    bbs.machine.env["RA"] = "C:\\BBS";
    user.last_call = "12-14-26";
    user.security = 10;
    // Length 0 turns the pager off, so listings are not broken by prompts unless a test asks for
    // them.
    user.screen_length = 0;
    drop.ansi = false;
  }
  // Writes the directory's files and its FILES.BBS separately, so a name may be listed without a
  // file, or a file left unlisted.
  void Area(const std::string& dir, const std::vector<AreaFile>& files, const std::vector<std::string>& lines) {
    bbs.WriteAreaFiles(bbs.root() / dir, files);
    bbs.WriteFilesBbs(bbs.root() / dir, lines);
  }
  // Each group of keys arrives a second after the one before; the listing
  // itself takes no virtual time, so a later group is seen only by a wait.
  int Run(const std::vector<std::string>& key_groups = {"\r"}) {
    bbs.WriteDropFiles(drop, user);
    if (write_files_ra) bbs.WriteFilesRa(bbs.root() / "bbs", areas);
    bbs.DateDirectories(kOld);
    // Starts from the machine's present time, so a second Run in the same test queues its keys
    // after the first one's time.
    uint64_t at = bbs.machine.now_ms;
    for (const auto& keys : key_groups) {
      // COM0 stands for a local session, whose keys come from the machine's own keyboard; with
      // another port they arrive on the line.
      if (drop.port == "COM0") {
        bbs.machine.TypeLocal(keys, at);
      } else {
        bbs.machine.TypeRemote(keys, at);
      }
      at += 1000;
    }
    return bbs.Run(Tolvex{}, RunTolvex);
  }
  const std::string& Screen() const { return bbs.machine.screen; }

  testing_support::MemoryBbs bbs;
  samplebbs::DropFile drop;
  samplebbs::UserRecord user;
  std::vector<AreaRecord> areas;
  bool write_files_ra = true;
};

// Area 1 asks for security 10, which the caller just has, and area 2 asks for 11. Area 3 has a
// blank name and area 4 a flag the caller lacks. Area 5 may be listed but has nothing new, and
// area 6 shows the first directory again.
TEST_F(ScannerTest, WalkShowsWhatTheCallerMayList) {
  Area("a1", {{"NEW.ZIP", 100, kNew}, {"OLD.ZIP", 50, kOld}},
       {FilesBbsEntry("NEW.ZIP", " A new file"), FilesBbsEntry("OLD.ZIP", " An old file"), " comment NEW.ZIP",
        "+NEW.ZIP"});
  Area("a2", {{"SECRET.ZIP", 1, kNew}}, {FilesBbsEntry("SECRET.ZIP", " hidden")});
  Area("a4", {{"FLAG.ZIP", 1, kNew}}, {FilesBbsEntry("FLAG.ZIP", " flagged")});
  Area("a5", {{"OLDER.ZIP", 1, kOld}}, {});
  areas = {{"First", "C:\\A1", 10, {}},    {"Too high", "C:\\A2", 11, {}}, {"   ", "C:\\A2", 0, {}},
           {"Flags", "C:\\A4", 0, {0x05}}, {" Old ", "C:\\A5", 0, {}},     {"Last", "C:\\A1", 0, {}}};
  user.flags = {0x04};
  EXPECT_EQ(Run({"\r", "x"}), 0);
  const std::string& out = Screen();
  EXPECT_NE(out.find("Area: 1   First\r\nNEW.ZIP          100 20-Dec-26  A new file\r\n"), std::string::npos);
  EXPECT_EQ(out.find("OLD.ZIP"), std::string::npos);
  EXPECT_EQ(out.find("Too high"), std::string::npos);
  EXPECT_EQ(out.find("Flags"), std::string::npos);  // needs bits 0 and 2, the caller has 2 only
  // The skipped areas keep their numbers, and the name of area 5 is printed with its own leading
  // and trailing blanks. Its header is followed at once by the next one, as it has no new files.
  EXPECT_NE(out.find("Area: 5    Old \r\nArea: 6   Last\r\nNEW.ZIP"), std::string::npos);
  // Once for area 1 and once for area 6; the comment line and the line with a plus sign in the
  // same FILES.BBS add none.
  EXPECT_EQ(Occurrences(out, "NEW.ZIP "), 2u);
  EXPECT_NE(out.find("\r\nPress [ANY] key to continue:\x1b[2J\x1b[H"), std::string::npos);
}

TEST_F(ScannerTest, FlagsThatTheCallerHolds) {
  Area("a1", {{"FLAG.ZIP", 1, kNew}}, {FilesBbsEntry("FLAG.ZIP", " flagged")});
  areas = {{"Flags", "C:\\A1", 0, {0x05, 0, 0, 0x80}}};
  // The caller may hold more than the area asks: 0x07 covers 0x05. The fourth byte shows that the
  // test does not stop at the first.
  user.flags = {0x07, 0, 0, 0x80};
  EXPECT_EQ(Run({"\r", "x"}), 0);
  EXPECT_NE(Screen().find("FLAG.ZIP"), std::string::npos);
}

TEST_F(ScannerTest, TheDemoEntryInItsColumns) {
  drop.ansi = true;
  Area("a1", {{"DEMO.ZIP", 12345, Noon(2026, 12, 5)}},
       {"DEMO.ZIP     A demonstration archive that holds the sample files, the setup notes and a short guide to "
        "the first steps with the tool"});
  areas = {{"Demo", "C:\\A1", 0, {}}};
  // Moved back from the fixture's 14 December, as the file is dated 5 December and would otherwise
  // be too old to show.
  user.last_call = "12-01-26";
  EXPECT_EQ(Run({"\r", "x"}), 0);
  // Name 12, size with its blank 9 and date with its blank 10 make 31 columns; one more blank
  // precedes the text, so continuation lines begin with 32.
  std::string want = std::string("\x1b[33;1mDEMO.ZIP    \x1b[35;1m   12345 \x1b[32;1m 5-Dec-26 \x1b[36;1m") +
                     " A demonstration archive that holds the sample\r\n" + std::string(32, ' ') +
                     "files, the setup notes and a short guide to the\r\n" + std::string(32, ' ') +
                     "first steps with the tool\r\n";
  EXPECT_NE(Screen().find(want), std::string::npos) << Screen();
  // The header has its own colour, and the black background is set only after the header's line
  // end.
  EXPECT_NE(Screen().find("\x1b[37;1mArea: 1   Demo\r\n\x1b[40m"), std::string::npos);
}

TEST_F(ScannerTest, DescriptionsShortAndMissing) {
  // A bare name and a name padded to 14 characters both count as having no comment. The third line
  // has 17 characters, so its text is shown with the two blanks left after the name column.
  Area("a1", {{"A.ZIP", 1, kNew}, {"B.ZIP", 1, kNew}, {"C.ZIP", 1, kNew}, {"D.ZIP", 1, kNew}},
       {"A.ZIP", "B.ZIP         ", "C.ZIP         xyz", FilesBbsEntry("D.ZIP", std::string(48, 'd'))});
  areas = {{"Area", "C:\\A1", 0, {}}};
  EXPECT_EQ(Run({"\r", "x"}), 0);
  EXPECT_NE(Screen().find("A.ZIP              1 20-Dec-26  Tolvex: No comment available\r\n"), std::string::npos);
  EXPECT_NE(Screen().find("B.ZIP              1 20-Dec-26  Tolvex: No comment available\r\n"), std::string::npos);
  EXPECT_NE(Screen().find("C.ZIP              1 20-Dec-26   xyz\r\n"), std::string::npos);
  EXPECT_NE(Screen().find(std::string(48, 'd') + "\r\n"), std::string::npos);
}

// Both areas lack a FILES.BBS. The first has only an old file, so the list is not looked for and
// the walk goes on; the second has a new file, and the run ends with the error and without the end
// prompt.
TEST_F(ScannerTest, MissingFilesBbsWhereThereAreNewFiles) {
  bbs.WriteAreaFiles(bbs.root() / "a1", {{"NEW.ZIP", 1, kNew}});
  bbs.WriteAreaFiles(bbs.root() / "a0", {{"OLD.ZIP", 1, kOld}});
  areas = {{"No list, nothing new", "C:\\A0", 0, {}}, {"No list", "C:\\A1", 0, {}}};
  EXPECT_EQ(Run({"\r"}), 0);
  EXPECT_NE(Screen().find("Area: 1   No list, nothing new\r\nArea: 2"), std::string::npos);
  EXPECT_NE(Screen().find("Area: 2   No list\r\n"), std::string::npos);
  EXPECT_NE(Screen().find("#ERROR: Files.bbs not found!\r\n"), std::string::npos);
  EXPECT_EQ(Screen().find("Press [ANY]"), std::string::npos);
}

TEST_F(ScannerTest, MissingFilesRa) {
  write_files_ra = false;
  EXPECT_EQ(Run({"\r"}), 0);
  // The question comes before FILES.RA is opened, so the caller has answered it by the time the
  // error appears.
  EXPECT_NE(Screen().find("Scan how many days back?"), std::string::npos);
  EXPECT_NE(Screen().find("#ERROR: C:\\BBS\\files.ra not found !\r\n"), std::string::npos);
}

// The whole walk happens in the simulated machine's memory: the host's
// file system is never called.
TEST_F(ScannerTest, AWholeSessionStaysInTheMachinesMemory) {
  Area("a1", {{"NEW.ZIP", 100, kNew}}, {FilesBbsEntry("NEW.ZIP", " A new file")});
  Area("a2", {{"TWO.ZIP", 1, kNew}}, {FilesBbsEntry("TWO.ZIP", " another")});
  areas = {{"First", "C:\\A1", 0, {}}, {"Second", "C:\\A2", 0, {}}};
  bbs.WriteColours(bbs.root() / "bbs", {"[31m"});
  // Checked before the run, since a directory left on the host would let the test pass without
  // proving anything.
  ASSERT_FALSE(std::filesystem::exists(bbs.root())) << "the installation must be in memory alone";
  EXPECT_EQ(Run({"\r", "x"}), 0);
  EXPECT_NE(Screen().find("NEW.ZIP"), std::string::npos);
  EXPECT_NE(Screen().find("TWO.ZIP"), std::string::npos);
}

TEST_F(ScannerTest, FailingReadsOfFilesRaAreRunTimeError100) {
  bbs.WriteDropFiles(drop, user);
  bbs.WriteFilesRa(bbs.root() / "bbs", {{"One", "C:\\X", 0, {}}});
  bbs.disk().FailReads("/bbs/bbs/FILES.RA");
  bbs.machine.TypeLocal("\r");
  // The run-time error number is also the exit code, unlike the missing-file errors, which end
  // with 0.
  EXPECT_EQ(bbs.Run(Tolvex{}, RunTolvex), 100);
  EXPECT_NE(Screen().find("Runtime error 100: cannot read FILES.RA"), std::string::npos) << Screen();
}

// Every file tolvex reads, it only reads: a failed close of one is no
// error, and the walk goes on to its end.
TEST_F(ScannerTest, FailedClosesOfTheFilesReadAreNoError) {
  for (const char* path : {"/bbs/bbs/FILES.RA", "/bbs/a1/FILES.BBS", "/bbs/bbs/tolvex.cfg", "/bbs/node/DORINFO1.DEF",
                           "/bbs/node/EXITINFO.BBS"}) {
    // A new board for each path, so exactly one file fails to close in each run.
    testing_support::MemoryBbs fresh;
    fresh.machine.today = {2026, 12, 21};
    fresh.machine.env["RA"] = "C:\\BBS";
    fresh.WriteAreaFiles(fresh.root() / "a1", {{"NEW.ZIP", 100, kNew}});
    fresh.WriteFilesBbs(fresh.root() / "a1", {FilesBbsEntry("NEW.ZIP", " A new file")});
    fresh.WriteFilesRa(fresh.root() / "bbs", {{"First", "C:\\A1", 0, {}}});
    fresh.WriteColours(fresh.root() / "bbs", {"[31m"});
    fresh.WriteDropFiles(drop, user);
    fresh.DateDirectories(kOld);
    fresh.disk().FailCloses(path);
    fresh.machine.TypeLocal("\r", fresh.machine.now_ms);
    // Comes a second later, so it is left for the end prompt and is not taken as a key pressed
    // during the listing.
    fresh.machine.TypeLocal("x", fresh.machine.now_ms + 1000);
    EXPECT_EQ(fresh.Run(Tolvex{}, RunTolvex), 0) << path;
    EXPECT_NE(fresh.machine.screen.find("NEW.ZIP          100"), std::string::npos) << path;
    EXPECT_NE(fresh.machine.screen.find("Press [ANY] key to continue:"), std::string::npos) << path << "\n"
                                                                                            << fresh.machine.screen;
  }
}

TEST_F(ScannerTest, PartialLastRecordIsRunTimeError100) {
  bbs.WriteDropFiles(drop, user);
  // One whole record followed by 60 bytes. The first area is shown as usual; the walk then is not
  // yet at the end, and reading the rest as a record fails.
  bbs.WriteBytes(bbs.root() / "bbs" / "FILES.RA",
                 samplebbs::EncodeFileAreaRecord({"One", "C:\\X", 0, {}}) + std::string(60, 'z'));
  bbs.machine.TypeLocal("\r");
  EXPECT_EQ(bbs.Run(Tolvex{}, RunTolvex), 100);
  EXPECT_NE(Screen().find("Area: 1   One\r\n"), std::string::npos);
  EXPECT_NE(Screen().find("Runtime error 100"), std::string::npos);
}

TEST_F(ScannerTest, PagesOfTwentyThreeLines) {
  std::vector<AreaFile> files;
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    files.push_back({name, i, kNew});
    lines.push_back(FilesBbsEntry(name, " one line"));
  }
  Area("a1", files, lines);
  areas = {{"Many", "C:\\A1", 0, {}}};
  // The count starts at 1 and the page is full at 24, which leaves 23 printed lines: the header
  // and 22 files on the first page, 23 files on the second, 15 on the last.
  user.screen_length = 24;
  EXPECT_EQ(Run({"\r", "y", "y", "y", "x"}), 0);
  // Cut at the last screen clear before the first header, so that line ends from the start-up and
  // the question are not counted.
  std::string listing = Screen().substr(Screen().rfind("\x1b[2J", Screen().find("Area: 1")));
  size_t start = 0;
  int pages = 0;
  for (size_t at = listing.find("Continue? [Y/n]:"); at != std::string::npos;
       at = listing.find("Continue? [Y/n]:", at + 1)) {
    // Line ends are counted from the previous prompt to this one.
    EXPECT_EQ(Occurrences(listing.substr(start, at - start), "\r\n"), 23u) << "page " << pages;
    start = at;
    ++pages;
  }
  EXPECT_EQ(pages, 2);  // 61 lines: 23, 23, then 15
}

TEST_F(ScannerTest, PagerComesBackAfterAWrapStepsOverThePageEnd) {
  std::vector<AreaFile> files;
  std::vector<std::string> lines;
  std::string longer = " " + std::string(40, 'a') + " " + std::string(40, 'b') + " " + std::string(40, 'c');
  for (int i = 0; i < 6; ++i) {
    std::string name = "W" + std::to_string(i) + ".ZIP";
    files.push_back({name, i, kNew});
    lines.push_back(FilesBbsEntry(name, longer));  // three lines each
  }
  Area("a1", files, lines);
  areas = {{"Wrapped", "C:\\A1", 0, {}}};
  // The header brings the count to 2 and the first file's three lines bring it to 5, past the
  // length of 4. A test for equality alone would miss that page end. Each later file goes from 1
  // to exactly 4.
  user.screen_length = 4;
  EXPECT_EQ(Run({"\r", "y", "y", "y", "y", "y", "y", "y", "y", "x"}), 0);
  // One prompt after each file, the last included, because the page test comes before the test
  // that ends the listing.
  EXPECT_EQ(Occurrences(Screen(), "Continue? [Y/n]:"), 6u);
  // Every third piece is still printed, so no prompt cuts a description short.
  EXPECT_EQ(Occurrences(Screen(), std::string(40, 'c')), 6u);
}

TEST_F(ScannerTest, NoPagerForScreenLengthZeroOrOne) {
  for (uint16_t length : {uint16_t{0}, uint16_t{1}}) {
    testing_support::MemoryBbs fresh;
    std::swap(bbs.machine.screen, fresh.machine.screen);
    user.screen_length = length;
    Area("a1", {{"A.ZIP", 1, kNew}}, {FilesBbsEntry("A.ZIP", " a")});
    areas = {{"One", "C:\\A1", 0, {}}, {"Two", "C:\\A1", 0, {}}};
    bbs.machine.screen.clear();
    EXPECT_EQ(Run({"\r", "x"}), 0);
    EXPECT_EQ(Screen().find("Continue?"), std::string::npos);
  }
}

TEST_F(ScannerTest, ScreenLengthTwoPromptsAfterTheFirstHeader) {
  Area("a1", {{"A.ZIP", 1, kOld}}, {});
  areas = {{"One", "C:\\A1", 0, {}}};
  // The header alone takes the count from 1 to 2, so the prompt appears before the directory is
  // scanned, even though nothing new follows.
  user.screen_length = 2;
  EXPECT_EQ(Run({"\r", "\r", "x"}), 0);
  EXPECT_NE(Screen().find("Area: 1   One\r\nContinue? [Y/n]:"), std::string::npos);
}

TEST_F(ScannerTest, StopsEndThroughStopRun) {
  std::vector<AreaFile> files;
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    files.push_back({"S" + std::to_string(i) + ".ZIP", 1, kNew});
    lines.push_back(FilesBbsEntry("S" + std::to_string(i) + ".ZIP", " entry"));
  }
  Area("a1", files, lines);
  areas = {{"One", "C:\\A1", 0, {}}, {"Two", "C:\\A1", 0, {}}};
  user.screen_length = 10;
  // N at the pager prompt; S during the listing, also after P.
  std::vector<std::vector<std::string>> runs = {{"\r", "z", "n"}, {"\rS"}, {"\rPs"}, {"\rp", "S"}};
  for (const auto& keys : runs) {
    bbs.machine.screen.clear();
    EXPECT_EQ(Run(keys), 0) << keys[0];
    EXPECT_EQ(Screen().find("Press [ANY]"), std::string::npos) << keys[0];
    // A stop skips the end prompt, and the banner is the last thing on the screen.
    EXPECT_TRUE(Screen().ends_with(door::BannerText(Tolvex{}).str() + "\r\n")) << keys[0];
  }
}

TEST_F(ScannerTest, RemoteRunOverTheSimulatedLine) {
  drop.port = "COM1";
  Area("a1", {{"NEW.ZIP", 1, kNew}}, {FilesBbsEntry("NEW.ZIP", " remote")});
  areas = {{"One", "C:\\A1", 0, {}}};
  EXPECT_EQ(Run({"\r", "x"}), 0);
  EXPECT_NE(bbs.machine.sent.find("NEW.ZIP            1 20-Dec-26  remote\r\n"), std::string::npos);
  // The caller on the line and the local screen get the same text.
  EXPECT_EQ(bbs.machine.sent, bbs.machine.screen);
}

TEST_F(ScannerTest, NewFileNamedTwiceCountsTwice) {
  // FILES.BBS is dated new as well but is left out of the count, which is 2 for A.ZIP and B.ZIP.
  Area("a1", {{"A.ZIP", 1, kNew}, {"B.ZIP", 1, kNew}, {"FILES.BBS", 1, kNew}},
       {FilesBbsEntry("A.ZIP", " first"), FilesBbsEntry("A.ZIP", " again"), FilesBbsEntry("B.ZIP", " never reached")});
  areas = {{"One", "C:\\A1", 0, {}}};
  EXPECT_EQ(Run({"\r", "x"}), 0);
  // The two lines for A.ZIP bring the listed count to 2, so reading ends before the line for
  // B.ZIP.
  EXPECT_EQ(Occurrences(Screen(), "A.ZIP "), 2u);
  EXPECT_EQ(Screen().find("never reached"), std::string::npos);
}

}  // namespace
}  // namespace scanner
