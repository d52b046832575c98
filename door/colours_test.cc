/*
 * Checks which colour file LoadColours picks and how its lines fill the five slots, by writing
 * files to a simulated disk and loading them into one session.
 */
#include "door/colours.h"

#include <gtest/gtest.h>

#include "door/dropfiles.h"
#include "tests/sim_session.h"
#include "tests/str255_printing.h"
#include "tests/test_program.h"

namespace door {
namespace {

struct ColoursTest : ::testing::Test {
  ColoursTest() : s(bbs.machine, program) {}
  // The host directory must be found first, since LoadColours falls back on it. Both run anew on
  // each call, so files and variables set between two calls count.
  ColourTable Load() {
    FindHostDirectory(s);
    LoadColours(s);
    return s.colours;
  }
  testing_support::TestProgram program;
  testing_support::MemoryBbs bbs;
  Session s;
};

TEST_F(ColoursTest, DefaultsWithoutAFile) {
  ColourTable t = Load();
  EXPECT_EQ(t.Slot(1), "\x1b[33;1m");
  EXPECT_EQ(t.Slot(5), "\x1b[37;1m");
}

TEST_F(ColoursTest, CurrentDirectoryFirstThenHostDirectory) {
  bbs.machine.env["RA"] = "C:\\BBS";
  bbs.WriteColours(bbs.root() / "bbs", {"[31m", "[32m", "[33m", "[34m", "[35m"});
  EXPECT_EQ(Load().Slot(1), "\x1b[31m");
  // The host directory's file is still there, but the current directory is tried before it.
  bbs.WriteColours(bbs.node(), {"[41m", "[42m", "[43m", "[44m", "[45m"});
  EXPECT_EQ(Load().Slot(1), "\x1b[41m");
}

TEST_F(ColoursTest, RootOfTheCurrentDriveWhenRaIsUnset) {
  bbs.WriteColours(bbs.root(), {"[36m"});
  EXPECT_EQ(Load().Slot(1), "\x1b[36m");
}

// Comment lines use up no slot, but an empty line does. A semicolon after a blank is ordinary
// text, and lines beyond the fifth slot are not read.
TEST_F(ColoursTest, CommentsShortFilesAndEmptyLines) {
  struct Case {
    std::vector<std::string> lines;
    std::array<const char*, 5> slots;
  } cases[] = {
      {{";a", ";b", ";c", "[31m", "[32m", "[33m", "[34m", "[35m"},
       {"\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[34m", "\x1b[35m"}},
      {{"[31m", "[32m"}, {"\x1b[31m", "\x1b[32m", "\x1b", "\x1b", "\x1b"}},
      {{"[31m", "", "[33m"}, {"\x1b[31m", "\x1b", "\x1b[33m", "\x1b", "\x1b"}},
      {{"[31m red", " ;x", "[33m", "[34m", "[35m", "[36m"},
       {"\x1b[31m red", "\x1b ;x", "\x1b[33m", "\x1b[34m", "\x1b[35m"}},
  };
  for (const auto& c : cases) {
    bbs.WriteColours(bbs.node(), c.lines);
    ColourTable t = Load();
    // Slots count from 1, the expected array from 0.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(t.Slot(k), c.slots[static_cast<size_t>(k - 1)]) << k;
  }
}

}  // namespace
}  // namespace door
