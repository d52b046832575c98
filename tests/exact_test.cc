// The real programs where the listings' rules are exact: kimbra's wrap
// after a lone first word, the last call read once for the key and the
// scan window, and text files with LF line ends.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

const char kSlot1[] = "\x1b[33;1m", kSlot4[] = "\x1b[36;1m";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The lines of a file with CR LF ends, counted from 1.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

struct ExactTest : ::testing::Test {
  ExactTest() { inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr)); }
  ProgramOptions Options(const std::string& program, std::vector<std::string> args = {}) {
    return testing_support::DoorOptions(program, inst.root, inst.node, std::move(args));
  }
  // Runs kimbra locally, answering each page prompt with C and the end
  // prompt with a key; the local screen.
  std::string ListArea(const std::string& area) {
    RunningProgram p(Options(KIMBRA_PATH, {area}));
    EXPECT_TRUE(p.AnswerUntil(">ackscroll :", "C", "Press [ANY] key to continue:", false)) << area;
    p.SendLocal("x");
    EXPECT_EQ(p.Wait(), 0) << area;
    return p.local_output();
  }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
};

// A box-drawn area banner of a 1992 listing: the description part holds
// blanks and one word in its first 49 characters, and the rest of the line
// lies within 48 characters of that word's start.
TEST_F(ExactTest, KimbraWrapsABannerAfterABlankFirstLine) {
  fs::path sample = fs::path(SAMPLES_DIR) / "05-stb-allfiles.bbs";
  if (!fs::exists(sample)) GTEST_SKIP() << "no sample at " << sample;
  std::vector<std::string> lines = CrLfLines(ReadAll(sample));
  ASSERT_GE(lines.size(), 35u);
  const std::string& banner = lines[33];
  ASSERT_EQ(banner, "\xb3" + std::string(31, ' ') + "Utilities/Misc." + std::string(31, ' ') + "\xb3");
  samplebbs::WriteFilesBbs(inst.files / "banner", {lines[32], banner, lines[34]});
  std::string screen = ListArea("C:\\FILES\\BANNER");
  // The blank first line, then the word and the rest on one line, then the
  // banner's last line.
  std::string piece = banner.substr(32);
  EXPECT_NE(screen.find(kSlot4 + std::string(49, ' ') + std::string(32, ' ') + piece +
                        std::string(48 - piece.size(), ' ') + kSlot1 + "\xd4"),
            std::string::npos);
  EXPECT_EQ(screen.find("Utilities/Misc." + std::string(33, ' ')), std::string::npos);
}

// MM-DD-YY of the local day `days` before today.
std::string DaysAgo(int days) {
  time_t now = std::time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  return samplebbs::LastCallText(samplebbs::LocalNoon(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday - days));
}

// The last call read once: the prompt's default and what Enter lists agree
// with the key. Text that is no six digits gives the default 0 and the key
// 0, so Enter lists every file; six digits that form no date keep their
// key with the default 0.
TEST_F(ExactTest, TolvexReadsTheLastCallOnce) {
  struct Row {
    std::string last_call;
    int n_default;
    std::vector<std::string> listed;
    std::vector<std::string> not_listed;
  } rows[] = {
      {DaysAgo(7), 7, {"DEMO.ZIP", "PROG1.ZIP"}, {"OLDNEWS.TXT", "PKZ110.EXE", "ARJ241.EXE"}},
      {" 1-05-94", 0, {"DEMO.ZIP", "OLDNEWS.TXT", "PKZ110.EXE", "ARJ241.EXE"}, {}},
      {"01-05- 4", 0, {"DEMO.ZIP", "OLDNEWS.TXT", "PKZ110.EXE", "ARJ241.EXE"}, {}},
      {"+1-05-94", 0, {"DEMO.ZIP", "OLDNEWS.TXT", "PKZ110.EXE", "ARJ241.EXE"}, {}},
      {"02-30-94", 0, {"DEMO.ZIP", "OLDNEWS.TXT", "PKZ110.EXE"}, {"ARJ241.EXE"}},
  };
  for (const Row& row : rows) {
    samplebbs::UserRecord user;
    user.last_call = row.last_call;
    user.flags = {0x01, 0, 0, 0};
    user.security = 20;
    user.screen_length = 0;
    samplebbs::WriteExitinfo(inst.node, user);
    RunningProgram p(Options(TOLVEX_PATH));
    std::string prompt = "(Enter = " + std::to_string(row.n_default) + " days): ";
    EXPECT_TRUE(p.WaitForLocal("days): ")) << row.last_call;
    EXPECT_NE(p.local_output().find(prompt), std::string::npos) << "[" << row.last_call << "]";
    p.SendLocal("\r");
    EXPECT_TRUE(p.WaitForLocal("Press [ANY] key to continue:")) << row.last_call;
    p.SendLocal("x");
    EXPECT_EQ(p.Wait(), 0) << row.last_call;
    const std::string& screen = p.local_output();
    for (const std::string& name : row.listed) {
      EXPECT_NE(screen.find(name), std::string::npos) << "[" << row.last_call << "] " << name;
    }
    for (const std::string& name : row.not_listed) {
      EXPECT_EQ(screen.find(name), std::string::npos) << "[" << row.last_call << "] " << name;
    }
  }
}

}  // namespace
