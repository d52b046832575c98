// What the sysop's log tells with the real programs when a file or a
// directory of the session cannot be read: the host path tried and the
// system's reason, for the drop files, FILES.RA, FILES.BBS, tolvex.cfg and
// the area directories, while the screens show what they always showed and
// the exit codes stay; nothing for an optional file that is simply not
// there.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/sanitizer.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ProgramOptions;
using testing_support::ReadFile;
using testing_support::RunningProgram;

constexpr char kNotThere[] = "No such file or directory";
constexpr char kDenied[] = "Permission denied";

// The friendly sample, and the sysop's log in the node directory, which
// the door's user may write.
struct Bbs {
  Bbs() : inst(samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr))) {}
  std::string Root() const { return inst.root.string(); }
  // The door with the log and `args` (kimbra's area, say).
  ProgramOptions Door(const std::string& program, std::vector<std::string> args = {}) const {
    args.insert(args.begin(), {"--log", log.string()});
    return testing_support::DoorOptions(program, inst.root, inst.node, args);
  }
  // The log's lines without their times.
  std::vector<std::string> Logged() const {
    std::vector<std::string> lines;
    std::string text = ReadFile(log);
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .*)"))) << line;
      lines.push_back(line.size() > 20 ? line.substr(20) : line);
      at = end + 1;
    }
    return lines;
  }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
  fs::path log = inst.node / "doors.log";
};

struct Case {
  std::string name;
  const char* program;
  std::vector<std::string> args;  // kimbra's area
  std::function<void(const samplebbs::Installation&)> damage;
  // The door must meet the modes of files as a BBS's user does.
  bool as_bbs_user;
  std::string shows;  // on the local screen, as it always did
  // The log's texts after the program and the node directory, in order;
  // ROOT stands for the installation's root.
  std::vector<std::string> logged;
};

void Remove(const fs::path& p) { ASSERT_TRUE(fs::remove(p)) << p; }
void Mode(const fs::path& p, mode_t mode) { ASSERT_EQ(chmod(p.c_str(), mode), 0) << p; }

std::vector<Case> Cases() {
  const std::string uploads = "C:\\FILES\\UPLOADS";
  auto files = [](const samplebbs::Installation& i) { return i.files; };
  return {
      {"tolvex, FILES.BBS missing",
       TOLVEX_PATH,
       {},
       [=](const auto& i) { Remove(files(i) / "uploads" / "FILES.BBS"); },
       false,
       "#ERROR: Files.bbs not found!",
       {"cannot open ROOT/files/uploads/files.bbs: " + std::string(kNotThere), "#ERROR: Files.bbs not found!"}},
      {"tolvex, FILES.BBS unreadable",
       TOLVEX_PATH,
       {},
       [=](const auto& i) { Mode(files(i) / "uploads" / "FILES.BBS", 0); },
       true,
       "#ERROR: Files.bbs not found!",
       {"cannot open ROOT/files/uploads/FILES.BBS: " + std::string(kDenied), "#ERROR: Files.bbs not found!"}},
      {"kimbra, FILES.BBS missing",
       KIMBRA_PATH,
       {uploads},
       [=](const auto& i) { Remove(files(i) / "uploads" / "FILES.BBS"); },
       false,
       "#ERROR: Files.bbs not found!",
       {"cannot open ROOT/files/uploads/files.bbs: " + std::string(kNotThere), "#ERROR: Files.bbs not found!"}},
      {"kimbra, FILES.BBS unreadable",
       KIMBRA_PATH,
       {uploads},
       [=](const auto& i) { Mode(files(i) / "uploads" / "FILES.BBS", 0); },
       true,
       "#ERROR: Files.bbs not found!",
       {"cannot open ROOT/files/uploads/FILES.BBS: " + std::string(kDenied), "#ERROR: Files.bbs not found!"}},
      {"FILES.RA missing",
       TOLVEX_PATH,
       {},
       [](const auto& i) { Remove(i.system / "FILES.RA"); },
       false,
       "#ERROR: C:\\BBS\\files.ra not found !",
       {"cannot open ROOT/bbs/files.ra: " + std::string(kNotThere), "#ERROR: C:\\BBS\\files.ra not found !"}},
      {"FILES.RA unreadable",
       TOLVEX_PATH,
       {},
       [](const auto& i) { Mode(i.system / "FILES.RA", 0); },
       true,
       "#ERROR: C:\\BBS\\files.ra not found !",
       {"cannot open ROOT/bbs/FILES.RA: " + std::string(kDenied), "#ERROR: C:\\BBS\\files.ra not found !"}},
      // The area shows as one without new files, as it always did.
      {"tolvex, an area directory missing",
       TOLVEX_PATH,
       {},
       [=](const auto& i) { fs::remove_all(files(i) / "prog"); },
       false,
       "Area: 4   Programming",
       {"area 4: cannot read ROOT/files/PROG: " + std::string(kNotThere)}},
      {"tolvex, an area directory unreadable",
       TOLVEX_PATH,
       {},
       [=](const auto& i) { Mode(files(i) / "prog", 0); },
       true,
       "Area: 4   Programming",
       {"area 4: cannot read ROOT/files/prog: " + std::string(kDenied)}},
      {"kimbra, an area directory missing",
       KIMBRA_PATH,
       {"C:\\FILES\\NOWHERE"},
       nullptr,
       false,
       "#ERROR: Files.bbs not found!",
       {"cannot read ROOT/files/NOWHERE: " + std::string(kNotThere),
        "cannot open ROOT/files/NOWHERE/files.bbs: " + std::string(kNotThere), "#ERROR: Files.bbs not found!"}},
      // Its FILES.BBS can be opened, its names not listed: every file
      // shows offline.
      {"kimbra, an area directory that cannot be listed",
       KIMBRA_PATH,
       {uploads},
       [=](const auto& i) { Mode(files(i) / "uploads", 0311); },
       true,
       "QEDIT30.ZIP \x1b[0;31m     <OFFLINE>",
       {"cannot read ROOT/files/uploads: " + std::string(kDenied)}},
      {"the drop file unreadable",
       KIMBRA_PATH,
       {uploads},
       [](const auto& i) { Mode(i.node / "DORINFO1.DEF", 0); },
       true,
       "#ERROR: DORINFO1.DEF not found!",
       {"cannot open ROOT/node/DORINFO1.DEF: " + std::string(kDenied), "#ERROR: DORINFO1.DEF not found!"}},
      {"EXITINFO.BBS unreadable",
       TOLVEX_PATH,
       {},
       [](const auto& i) { Mode(i.node / "EXITINFO.BBS", 0); },
       true,
       "#ERROR: exitinfo.bbs not found",
       {"cannot open ROOT/node/EXITINFO.BBS: " + std::string(kDenied), "#ERROR: exitinfo.bbs not found"}},
      // An optional file that is there but will not open: the session goes
      // on with the defaults.
      {"tolvex.cfg unreadable",
       TOLVEX_PATH,
       {},
       [](const auto& i) { Mode(i.system / "tolvex.cfg", 0); },
       true,
       testing_support::kEndPrompt,
       {"cannot open ROOT/bbs/tolvex.cfg: " + std::string(kDenied)}},
  };
}

class SysopErrors : public ::testing::TestWithParam<size_t> {};

TEST_P(SysopErrors, TheLogNamesTheHostPathAndTheReason) {
  const Case c = Cases()[GetParam()];
  Bbs bbs;
  if (c.damage) c.damage(bbs.inst);
  ProgramOptions o = bbs.Door(c.program, c.args);
  if (c.as_bbs_user) testing_support::RunAsNobody(o, bbs.dir.path(), {bbs.inst.node});
  RunningProgram p(o);
  p.Converse(false, 60s);
  EXPECT_EQ(p.Wait(20s), 0) << c.name;
  EXPECT_NE(p.local_output().find(c.shows), std::string::npos) << c.name << ": " << p.local_output().substr(0, 600);
  std::string who = std::string(c.program == std::string(TOLVEX_PATH) ? "tolvex " : "kimbra ") + bbs.inst.node.string();
  std::vector<std::string> wanted;
  for (const std::string& text : c.logged) {
    wanted.push_back(who + ": " + std::regex_replace(text, std::regex("ROOT"), bbs.Root()));
  }
  EXPECT_EQ(bbs.Logged(), wanted) << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<size_t>& param) {
  std::string name = Cases()[param.param].name;
  for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, SysopErrors, ::testing::Range<size_t>(0, Cases().size()), CaseName);

// The optional files that are not there (tolvex.cfg in both places,
// EXITINFO.BBS beside the drop file, a new caller's state) leave the log
// empty: the session is as it should be.
TEST(SysopErrorsOptional, FilesThatAreNotThereAreNotLogged) {
  for (const char* program : {TOLVEX_PATH, KIMBRA_PATH}) {
    Bbs bbs;
    fs::remove(bbs.inst.system / "tolvex.cfg");
    fs::remove(bbs.inst.node / "EXITINFO.BBS");
    fs::path state = bbs.dir.path() / "state";
    fs::create_directories(state);
    std::vector<std::string> args = {"--state", state.string()};
    if (program == std::string(KIMBRA_PATH)) args.emplace_back("C:\\FILES\\UPLOADS");
    ProgramOptions o = bbs.Door(program, args);
    RunningProgram p(o);
    p.Converse(false, 60s);
    EXPECT_EQ(p.Wait(20s), 0) << program;
    EXPECT_NE(p.local_output().find(testing_support::kEndPrompt), std::string::npos) << program;
    EXPECT_TRUE(fs::exists(bbs.log)) << program;
    EXPECT_EQ(bbs.Logged(), std::vector<std::string>{}) << program;
  }
}

// A door that runs out of descriptors tells which file it could not open
// and why, wherever that happens: under each limit that leaves the log
// open, every failure the log gives names an absolute host path, and one of
// them is FILES.BBS's. The screen shows what a failed open always showed.
TEST(SysopErrorsDescriptors, RunningOutOfDescriptorsIsLoggedWithTheHostPath) {
  if (testing_support::kUnderSanitizer) {
    // The sanitizers' own checks take descriptors (a pipe to test memory
    // with), and fail in their own ways once there are none.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
  }
  bool files_bbs_seen = false;
  for (uint64_t limit = 4; limit <= 24 && !files_bbs_seen; ++limit) {
    Bbs bbs;
    ProgramOptions o = bbs.Door(KIMBRA_PATH, {"C:\\FILES\\UPLOADS"});
    o.open_files_limit = limit;
    o.stderr_path = (bbs.dir.path() / "stderr").string();
    RunningProgram p(o);
    p.Converse(false, 60s);
    std::optional<int> code = p.Wait(20s);
    ASSERT_TRUE(code) << limit;
    if (!fs::exists(bbs.log)) continue;  // the limit left no room for the log itself
    for (const std::string& line : bbs.Logged()) {
      if (line.find("Too many open files") == std::string::npos) continue;
      EXPECT_TRUE(std::regex_match(line, std::regex("kimbra " + bbs.inst.node.string() +
                                                    ": cannot (open|read) /.*: Too many open files")))
          << limit << ": " << line;
      if (line.ends_with(": cannot open " + bbs.Root() + "/files/uploads/FILES.BBS: Too many open files")) {
        files_bbs_seen = true;
        EXPECT_NE(p.local_output().find("#ERROR: Files.bbs not found!"), std::string::npos) << limit;
        EXPECT_EQ(code, 0) << limit;
      }
    }
  }
  EXPECT_TRUE(files_bbs_seen) << "no limit made the open of FILES.BBS fail";
}

}  // namespace
