// Keys from both ends as the real programs take them: a key already typed
// is seen at the first test for one, a key typed at a prompt answers that
// prompt, and DEL from the caller's line is a backspace on every kind of
// line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/long_area.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::kContinuePrompt;
using testing_support::kEndPrompt;
using testing_support::LineNumbers;
using testing_support::LineText;
using testing_support::LongArea;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

constexpr time_t kDay = 24 * 60 * 60;

enum class Side { kLocal, kRemote };

void Type(RunningProgram& p, Side side, const std::string& keys) {
  if (side == Side::kRemote) {
    p.SendRemote(keys);
  } else {
    p.SendLocal(keys);
  }
}

const std::string& Screen(const RunningProgram& p, Side side) {
  return side == Side::kRemote ? p.remote_output() : p.local_output();
}

const char* Name(Side side) { return side == Side::kRemote ? "remote" : "local"; }

// A key typed before kimbra starts is there at the test after the first
// line: S stops the listing there, P pauses it there until another key
// (S then stops it too). Both with no page prompt and with one near, which
// must not take the key as its answer.
TEST(Keys, AKeyTypedBeforeTheListingActsAfterItsFirstLine) {
  struct Case {
    std::string key;
    uint16_t screen_length;
  } cases[] = {{"S", 0}, {"s", 0}, {"P", 0}, {"S", 6}, {"P", 6}};
  for (Side side : {Side::kLocal, Side::kRemote}) {
    for (const Case& c : cases) {
      std::string what = std::string(Name(side)) + " " + c.key + " page " + std::to_string(c.screen_length);
      LongArea area(400, c.screen_length, false, side == Side::kRemote);
      (side == Side::kRemote ? area.options.typed_ahead_remote : area.options.typed_ahead_local) = c.key;
      RunningProgram p(area.options);
      if (c.key == "P") {
        EXPECT_TRUE(p.WaitForLocal(LineText(1))) << what;
        // Paused: nothing more comes until the next key.
        p.PumpFor(300ms);
        size_t shown = Screen(p, side).size();
        p.PumpFor(500ms);
        EXPECT_EQ(Screen(p, side).size(), shown) << what;
        EXPECT_EQ(Screen(p, side).find(kContinuePrompt), std::string::npos) << what;
        Type(p, side, "S");
      }
      // A case that went wrong leaves no end prompt: the next case still runs.
      EXPECT_TRUE(p.WaitForLocal(kEndPrompt, 3s)) << what;
      EXPECT_EQ(LineNumbers(Screen(p, side)), std::vector<int>{1}) << what;
      EXPECT_EQ(Screen(p, side).find(kContinuePrompt), std::string::npos) << what;
      Type(p, side, "x");
      EXPECT_EQ(p.Wait(5s), 0) << what;
    }
  }
}

// A key typed while the page prompt is on screen answers it: N there ends
// the program at once, with no end prompt.
TEST(Keys, AKeyTypedAtThePagePromptAnswersIt) {
  for (Side side : {Side::kLocal, Side::kRemote}) {
    LongArea area(400, 6, false, side == Side::kRemote);
    RunningProgram p(area.options);
    ASSERT_TRUE(p.WaitForLocal(kContinuePrompt)) << Name(side);
    Type(p, side, "N");
    EXPECT_EQ(p.Wait(), 0) << Name(side);
    EXPECT_EQ(LineNumbers(Screen(p, side)), (std::vector<int>{1, 2, 3, 4, 5})) << Name(side);
    EXPECT_EQ(Screen(p, side).find(kEndPrompt), std::string::npos) << Name(side);
  }
}

// P typed while a long listing runs with no page prompt pauses it: the
// output stops growing until another key, and S then stops the listing.
TEST(Keys, PTypedDuringAListingPausesIt) {
  constexpr int kLines = 30000;
  for (Side side : {Side::kLocal, Side::kRemote}) {
    LongArea area(kLines, 0, false, side == Side::kRemote);
    RunningProgram p(area.options);
    ASSERT_TRUE(p.WaitForLocal(LineText(200))) << Name(side);
    Type(p, side, "P");
    p.PumpFor(300ms);
    size_t shown = Screen(p, side).size();
    p.PumpFor(500ms);
    EXPECT_EQ(Screen(p, side).size(), shown) << Name(side);
    EXPECT_EQ(Screen(p, side).find(kEndPrompt), std::string::npos) << Name(side);
    Type(p, side, "S");
    ASSERT_TRUE(p.WaitForLocal(kEndPrompt)) << Name(side);
    std::vector<int> lines = LineNumbers(Screen(p, side));
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.back(), kLines) << Name(side);
    Type(p, side, "x");
    EXPECT_EQ(p.Wait(), 0) << Name(side);
  }
}

// The caller's Backspace key sends DEL: "12", DEL, "5" at the scan window
// is 15 days, echoed as backspace, space, backspace, over every kind of
// line.
TEST(Keys, DelFromTheCallerIsABackspace) {
  using Wire = testing_support::CallerLine;
  for (Wire wire : {Wire::kSocket, Wire::kTelnet, Wire::kStdio}) {
    const char* what = testing_support::CallerLineName(wire);
    testing_support::TempDir dir;
    time_t now = std::time(nullptr);
    samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", now);
    samplebbs::DropFile d;
    d.port = "COM1";
    samplebbs::WriteDorinfo(inst.node, d);
    samplebbs::UserRecord u;
    u.last_call = samplebbs::LastCallText(now - 7 * kDay);
    u.flags = {0x01, 0, 0, 0};
    u.security = 20;
    u.screen_length = 0;
    samplebbs::WriteExitinfo(inst.node, u);
    // Within 15 days and just beyond: 12 or 125 days would tell.
    fs::remove_all(inst.files / "archive");
    samplebbs::WriteAreaFiles(inst.files / "archive",
                              {{"FRESH.ZIP", 100, now - 14 * kDay}, {"STALE.ZIP", 100, now - 16 * kDay}});
    samplebbs::WriteFilesBbs(inst.files / "archive", {"FRESH.ZIP   Two weeks old", "STALE.ZIP   Sixteen days old"});
    ProgramOptions o = testing_support::DoorOptions(TOLVEX_PATH, inst.root, inst.node);
    testing_support::UseCallerLine(o, wire, dir.path() / "local-screen");
    RunningProgram p(o);
    ASSERT_TRUE(p.WaitForRemote("days): ")) << what;
    p.SendRemote(wire == Wire::kTelnet ? "12\x7f"
                                         "5\r\n"
                                       : "12\x7f"
                                         "5\r");
    ASSERT_TRUE(p.WaitForRemote(kEndPrompt)) << what;
    const std::string& screen = p.remote_output();
    EXPECT_NE(screen.find("days): 12\b \b5\r\n"), std::string::npos) << what;
    EXPECT_NE(screen.find("FRESH.ZIP"), std::string::npos) << what;
    EXPECT_EQ(screen.find("STALE.ZIP"), std::string::npos) << what;
    p.SendRemote("x");
    EXPECT_EQ(p.Wait(), 0) << what;
  }
}

}  // namespace
