// The backscroll log: what the listing logs reads back line by line, and
// a caller without ANSI has nothing logged.
#include "lister/backscroll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lister/kimbra.h"
#include "tests/sim_session.h"
#include "tests/str255_printing.h"

namespace lister {
namespace {

TEST(BackscrollLogTest, LoggedLinesReadBackAsTheyWereWritten) {
  struct Case {
    bool ansi;
    std::vector<std::string> read_back;
  };
  const Case cases[] = {
      {true, {"first", "second", ""}},
      {false, {}},
  };
  for (const Case& c : cases) {
    testing_support::MemoryBbs bbs;
    Kimbra kimbra;
    door::Session s(bbs.machine, kimbra);
    s.drop.ansi = c.ansi;
    s.node_directory = bbs.node().string() + "/";
    BackscrollLog log(s);
    log.CreateLog();
    log.LogWriteLine("first");
    log.LogWrite("sec");
    log.LogWriteLine("ond");
    log.LogWriteLine("");
    log.OpenForReading();
    std::vector<std::string> read;
    while (!log.ReadAtEnd()) read.emplace_back(log.ReadLogLine().view());
    EXPECT_EQ(read, c.read_back) << "ANSI " << c.ansi;
    log.DiscardLog();
    EXPECT_FALSE(bbs.disk().Exists((bbs.node() / kLogName).string()));
  }
}

}  // namespace
}  // namespace lister
