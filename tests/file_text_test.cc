// Text from the host's files on both screens, with the real programs: a
// FILES.BBS and a FILES.RA area name that hold every kind of sequence an
// uploader could write reach the caller and the operator with only what
// draws, byte for byte, in the listing and on kimbra's backscroll page;
// and a real terminal that answers queries sends the door nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

// The default colour slots 1 to 5.
const std::string kSlot1 = "\x1b[33;1m", kSlot2 = "\x1b[35;1m", kSlot3 = "\x1b[32;1m", kSlot4 = "\x1b[36;1m",
                  kSlot5 = "\x1b[37;1m";
const std::string kStar = "\x1b[5m\x1b[33;1m*\x1b[0m";

// The area name: an OSC title, a status report, a colour and an ENQ in 24
// of its 31 bytes.
const std::string kAreaName = "Ne\x1b]0;t\x07w\x1b[5n \x1b[1mfiles\x05";

// Each dropped kind and each kept kind, in a description, a comment line, a
// continuation line and a second comment line; a string that runs to the
// end of its line; and a name that is a file's only once the ENQ in it is
// gone.
const std::vector<std::string> kFilesBbs = {
    "PROBE.ZIP    Title\x1b]0;owned\x07 clip\x1b]52;c;aGk=\x1b\\ link\x1b]8;;http://x/\x1b\\here\x1b]8;;\x1b\\ \x1b[1;31mred\x1b[0m",
    // ESC c written \033c: \x1bc would read as one hexadecimal escape.
    " Queries\x1b[c\x1b[>c\x1b[6n\x1bP$qm\x1b\\\x1bP1;2|xyz\x1b\\ reset\033c\x05 ok",
    " +modes\x1b[?1000h\x1b[?1006h\x1b[?1004h\x1b[=7h\x1b[?7l apc\x1b_x\x1b\\ pm\x1b^y\x1b\\ sos\x1bXz\x1b\\ so\x0esi\x0f",
    " Moves\x1b[2A\x1b[B\x1b[3C\x1b[D\x1b[1;1H\x1b[5;10f\x1b[2J\x1b[K\x1b[s\x1b[u end",
    "TWO.TXT      Unended\x1b]0;runs to the end",
    "DEMO.ZIP\x05    same",
};

std::string Blanks(size_t n) { return std::string(n, ' '); }

// What kimbra shows and logs for each line, with ANSI.
const std::string kProbeLine = kSlot1 + "PROBE.ZIP   " + kSlot2 + "    1234 " + kSlot3 + " 2-Jan-25" + kStar + kSlot4 +
                               " Title clip linkhere \x1b[1;31mred\x1b[0m" + Blanks(13) + "\r\n";
const std::string kQueriesLine = kSlot5 + " Queries reset ok" + Blanks(62) + "\r\n";
const std::string kModesText = "modes\x1b[=7h\x1b[?7l apc pm sos sosi";
const std::string kModesLine = Blanks(32) + kSlot4 + kModesText + Blanks(48 - kModesText.size());
const std::string kMovesText = " Moves\x1b[2A\x1b[B\x1b[3C\x1b[D\x1b[1;1H\x1b[5;10f\x1b[2J\x1b[K\x1b[s\x1b[u end";
const std::string kMovesLine = kSlot5 + kMovesText + Blanks(79 - kMovesText.size()) + "\r\n";
const std::string kTwoLine = kSlot1 + "TWO.TXT     " + kSlot2 + "      56 " + kSlot3 + " 2-Jan-25" + kStar + kSlot4 +
                             " Unended" + Blanks(40) + "\r\n";
const std::string kDemoLine =
    kSlot1 + "DEMO.ZIP    " + "\x1b[0;31m" + "     <OFFLINE>     " + kSlot4 + "same" + Blanks(44) + "\r\n";

struct FileTextTest : ::testing::Test {
  FileTextTest() {
    node = dir.path() / "node";
    fs::path area = dir.path() / "files" / "probe";
    fs::create_directories(area);
    samplebbs::DropFile drop;
    drop.port = "COM1";
    samplebbs::WriteDorinfo(node, drop);
    fs::create_directories(dir.path() / "bbs");
    samplebbs::WriteFilesRa(dir.path() / "bbs", {{kAreaName, "C:\\FILES\\PROBE", 0, {}}});
    time_t day = samplebbs::LocalNoon(2025, 1, 2);
    samplebbs::WriteAreaFiles(area, {{"PROBE.ZIP", 1234, day}, {"TWO.TXT", 56, day}, {"DEMO.ZIP", 7, day}});
    samplebbs::WriteFilesBbs(area, kFilesBbs);
    samplebbs::SetModified(area / "FILES.BBS", samplebbs::LocalNoon(2024, 1, 1));
  }
  void User(uint16_t screen_length) {
    samplebbs::UserRecord u;
    u.last_call = "01-01-25";
    u.screen_length = screen_length;
    samplebbs::WriteExitinfo(node, u);
  }
  ProgramOptions Options(const std::string& program, std::vector<std::string> args = {}) {
    ProgramOptions o = testing_support::DoorOptions(program, dir.path(), node, std::move(args));
    o.remote_socket = true;
    return o;
  }
  testing_support::TempDir dir;
  fs::path node;
};

// What a screen got from the end of `from` up to the start of `to`.
std::string Between(const std::string& screen, const std::string& from, const std::string& to) {
  size_t start = screen.find(from);
  if (start == std::string::npos) return "no " + from;
  start += from.size();
  size_t end = screen.find(to, start);
  if (end == std::string::npos) return "no " + to;
  return screen.substr(start, end - start);
}

TEST_F(FileTextTest, TolvexShowsWhatDrawsAndNothingElse) {
  User(0);
  RunningProgram p(Options(TOLVEX_PATH));
  ASSERT_TRUE(p.WaitForRemote("days): "));
  p.SendRemote("\r");
  ASSERT_TRUE(p.WaitForRemote("Press [ANY] key to continue:"));
  p.SendRemote("x");
  EXPECT_EQ(p.Wait(), 0);
  // The scan window's answer, the clear after it, the area and its files.
  const std::string listing = "\r\n\x1b[2J\x1b[H" + kSlot5 + "Area: 1   New \x1b[1mfiles\r\n" + "\x1b[40m" + kSlot1 +
                              "PROBE.ZIP   " + kSlot2 + "    1234 " + kSlot3 + " 2-Jan-25 " + kSlot4 +
                              " Title clip linkhere \x1b[1;31mred\x1b[0m\r\n" + kSlot1 + "TWO.TXT     " + kSlot2 +
                              "      56 " + kSlot3 + " 2-Jan-25 " + kSlot4 + " Unended\r\n" + "\x1b[36;1m\r\n";
  EXPECT_EQ(Between(p.remote_output(), "days): ", "Press [ANY]"), listing);
  EXPECT_EQ(Between(p.local_output(), "days): ", "Press [ANY]"), listing);
}

TEST_F(FileTextTest, KimbraShowsWhatDrawsAndNothingElse) {
  User(0);
  RunningProgram p(Options(KIMBRA_PATH, {"C:\\FILES\\PROBE"}));
  ASSERT_TRUE(p.WaitForRemote("Press [ANY] key to continue:"));
  p.SendRemote("x");
  EXPECT_EQ(p.Wait(), 0);
  const std::string listing =
      kProbeLine + kQueriesLine + kModesLine + kMovesLine + kTwoLine + kDemoLine + kSlot5 + "\r\n";
  EXPECT_EQ(Between(p.remote_output(), "\x1b[2J\x1b[H", "Press [ANY]"), listing);
  EXPECT_EQ(Between(p.local_output(), "\x1b[2J\x1b[H", "Press [ANY]"), listing);
}

// Three lines a page: at the listing's second prompt B shows the first
// page again from the log.
TEST_F(FileTextTest, KimbraScrollsBackToWhatItShowed) {
  User(4);
  const std::string prompt = kSlot5 + "<" + kSlot4 + "C" + kSlot5 + ">ontinue (default)   <" + kSlot4 + "S" + kSlot5 +
                             ">top   <" + kSlot4 + "B" + kSlot5 + ">ackscroll :";
  RunningProgram p(Options(KIMBRA_PATH, {"C:\\FILES\\PROBE"}));
  ASSERT_TRUE(p.WaitForRemoteCount(prompt, 1));
  p.SendRemote("C");
  ASSERT_TRUE(p.WaitForRemoteCount(prompt, 2));
  // The local copy of the page may come after the caller's.
  ASSERT_TRUE(p.WaitForLocalCount(prompt, 2));
  size_t page_from = p.remote_output().size();
  size_t local_from = p.local_output().size();
  p.SendRemote("B");
  ASSERT_TRUE(p.WaitForRemoteCount(prompt, 3));
  ASSERT_TRUE(p.WaitForLocalCount(prompt, 3));
  p.SendRemote("S");
  EXPECT_EQ(p.Wait(), 0);
  std::string erase;
  for (int i = 0; i < 46; ++i) erase += "\b \b";
  const std::string page = erase + "\x1b[3A" + kProbeLine + kQueriesLine + kModesLine + "\r\n" + kSlot5;
  std::string remote = p.remote_output().substr(page_from);
  EXPECT_EQ(remote.substr(0, remote.find(prompt)), page);
  std::string local = p.local_output().substr(local_from);
  EXPECT_EQ(local.substr(0, local.find(prompt)), page);
}

}  // namespace
