// Where options stand on the real programs' command line: anywhere before
// "--", kimbra's area among them, so that one after the area takes effect;
// and the words some hosts append of their own (the node and socket
// numbers, say) leave the session as it was, noted once in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::RunningProgram;

constexpr char kArea[] = "C:\\FILES\\UPLOADS";

struct OptionsAnywhere : ::testing::Test {
  OptionsAnywhere() : inst(samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr))) {}
  // The whole session with these arguments, answered from the local side:
  // what the local screen showed.
  std::string Session(const std::string& program, const std::vector<std::string>& args) {
    RunningProgram p(testing_support::DoorOptions(program, inst.root, inst.node, args));
    p.Converse(false, 60s);
    EXPECT_EQ(p.Wait(20s), 0) << ::testing::PrintToString(args);
    return p.local_output();
  }
  // A log's texts without their times.
  static std::vector<std::string> Logged(const fs::path& log) { return testing_support::LogTexts(log); }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
};

// --rows and --log after kimbra's area do what they do before it: the
// listing pages at 5 rows, exactly as with the options first, and the log
// is opened.
TEST_F(OptionsAnywhere, AnOptionAfterKimbrasAreaTakesEffect) {
  fs::path before_log = dir.path() / "before.log";
  fs::path after_log = dir.path() / "after.log";
  std::string before = Session(KIMBRA_PATH, {"--rows", "5", "--log", before_log.string(), kArea});
  std::string after = Session(KIMBRA_PATH, {kArea, "--rows", "5", "--log", after_log.string()});
  EXPECT_NE(before.find(testing_support::kThreeWayPrompt), std::string::npos) << before;
  EXPECT_NE(before.find("QEDIT30.ZIP"), std::string::npos) << before;
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::exists(after_log));
  EXPECT_EQ(Logged(after_log), Logged(before_log));
}

// A host that appends its node and socket numbers: the session is the one
// without them, and the log says once which words were left alone.
TEST_F(OptionsAnywhere, WordsAHostAppendsLeaveTheSessionUnchanged) {
  struct Case {
    const char* program;
    std::vector<std::string> operands;
  } cases[] = {{TOLVEX_PATH, {}}, {KIMBRA_PATH, {kArea}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    fs::path plain_log = dir.path() / "plain.log";
    fs::path appended_log = dir.path() / "appended.log";
    std::vector<std::string> plain = {"--log", plain_log.string()};
    plain.insert(plain.end(), c.operands.begin(), c.operands.end());
    std::vector<std::string> appended = plain;
    appended[1] = appended_log.string();
    appended.insert(appended.end(), {"7", "1234"});
    std::string without = Session(c.program, plain);
    std::string with = Session(c.program, appended);
    EXPECT_NE(without.find(testing_support::kEndPrompt), std::string::npos) << without;
    EXPECT_EQ(with, without);
    EXPECT_EQ(Logged(plain_log), std::vector<std::string>{});
    std::string name = c.program == std::string(TOLVEX_PATH) ? "tolvex" : "kimbra";
    EXPECT_EQ(Logged(appended_log),
              std::vector<std::string>{name + " " + inst.node.string() +
                                       ": left alone, after the program's own words: '7' '1234'"});
    fs::remove(plain_log);
    fs::remove(appended_log);
  }
}

}  // namespace
