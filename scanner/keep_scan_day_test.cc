// The day of a caller's last scan, kept for the next run where no record
// gives a last call: when it is written and when not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/console.h"
#include "door/dropfiles.h"
#include "door/run.h"
#include "lister/kimbra.h"
#include "scanner/scanner.h"
#include "scanner/tolvex.h"
#include "tests/sim_session.h"
#include "tests/str255_printing.h"
#include "tests/text_support.h"

namespace scanner {
namespace {

using samplebbs::AreaFile;
using testing_support::FilesBbsEntry;
using testing_support::Noon;

// The entry that Kept looks up; its number is the record number on the last line of DoorSys.
constexpr char kKey[] = "record 1";
// The fixture's today as it is kept: year first and with a line end.
constexpr char kToday[] = "2026-12-21\n";
// One day before the fixture's today, while kOld lies more than eleven months back.
const time_t kNew = Noon(2026, 12, 20);
const time_t kOld = Noon(2026, 1, 10);

// DOOR.SYS with no last call: the day is the kept state's to give.
std::string DoorSys(const std::string& port, const std::string& rows) {
  // Index n is line n + 1 of the drop file; lines that are not set below hold a filler.
  std::vector<std::string> lines(26, "x");
  lines[0] = port;
  lines[1] = "38400";
  lines[9] = "JANE CALLER";
  lines[14] = "10";
  lines[16] = "";
  lines[19] = "NG";
  lines[20] = rows;
  lines[25] = "1";
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// A board with two areas that share one directory of four files dated yesterday. Machine, screen,
// log and kept state live as long as the test, so a test that runs the door twice clears what it
// wants to check afresh.
struct KeepScanDayTest : ::testing::Test {
  KeepScanDayTest() {
    bbs.machine.today = {2026, 12, 21};
    bbs.machine.env["RA"] = "C:\\BBS";
    std::vector<AreaFile> files;
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
      files.push_back({"S" + std::to_string(i) + ".ZIP", 1, kNew});
      lines.push_back(FilesBbsEntry("S" + std::to_string(i) + ".ZIP", " entry"));
    }
    samplebbs::WriteAreaFiles(bbs.root() / "a1", files);
    samplebbs::WriteFilesBbs(bbs.root() / "a1", lines);
    samplebbs::WriteFilesRa(bbs.root() / "bbs", {{"One", "C:\\A1", 0, {}}, {"Two", "C:\\A1", 0, {}}});
    // Comes after the writes, because creating files in a directory changes its date.
    testing_support::DateDirectories(bbs.root(), kOld);
    options.drop_file = (bbs.node() / "DOOR.SYS").string();
    options.state_directory = "/var/state";
  }
  // Each group of keys a second after the one before.
  int Run(const std::vector<std::string>& key_groups,
          const std::string& port = "COM0:", const std::string& rows = "0") {
    // Written anew for each run, as port and rows may differ.
    samplebbs::WriteBytes(bbs.node() / "DOOR.SYS", DoorSys(port, rows));
    // Key times count from the machine's present time, so a second run in the same test gets its
    // keys after its own start.
    uint64_t at = bbs.machine.now_ms;
    for (const auto& keys : key_groups) {
      // COM0: is a local session, so the keys come from the keyboard; with another port they come
      // from the caller's side.
      if (port == "COM0:") {
        bbs.machine.TypeLocal(keys, at);
      } else {
        bbs.machine.TypeRemote(keys, at);
      }
      at += 1000;
    }
    return door::RunDoor(bbs.machine, Tolvex{}, RunTolvex, options);
  }
  // Tells an absent entry from one that is there but empty.
  std::optional<std::string> Kept() const {
    auto it = bbs.machine.state.find(kKey);
    if (it == bbs.machine.state.end()) return std::nullopt;
    return it->second;
  }
  // Searches everything shown since the screen was last cleared, earlier runs included.
  bool Shown(const std::string& text) const { return bbs.machine.screen.find(text) != std::string::npos; }

  testing_support::SimBbs bbs;
  door::StartOptions options;
};

TEST_F(KeepScanDayTest, KeptOnceTheScanWindowIsAnsweredAndTheRunEnds) {
  // Normal end.
  EXPECT_EQ(Run({"\r", "x"}), 0);
  EXPECT_TRUE(Shown("Press [ANY] key"));
  EXPECT_EQ(Kept(), kToday);
  EXPECT_TRUE(bbs.machine.sysop_log.empty());
}

TEST_F(KeepScanDayTest, KeptOnAStop) {
  struct Case {
    std::vector<std::string> keys;
    const char* rows;
  } cases[] = {
      {{"\rS"}, "0"},           // S during the listing
      {{"\r", "z", "n"}, "5"},  // N at the pager's prompt
  };
  for (const auto& c : cases) {
    // Without this the second case could pass on the day kept by the first.
    bbs.machine.state.clear();
    bbs.machine.screen.clear();
    EXPECT_EQ(Run(c.keys, "COM0:", c.rows), 0) << c.keys[0];
    // The closing prompt is not reached, so the run did end by the stop.
    EXPECT_FALSE(Shown("Press [ANY]")) << c.keys[0];
    EXPECT_EQ(Kept(), kToday) << c.keys[0];
  }
}

TEST_F(KeepScanDayTest, KeptOnALostCarrierAfterTheAnswer) {
  // The caller hangs up at the last prompt.
  bbs.machine.carrier_drop_at_ms = bbs.machine.now_ms + 5000;
  // Enter is there at the start and the carrier drops 5 seconds later, so the answer comes first.
  // The run ends with 1, but the day is kept all the same.
  EXPECT_EQ(Run({"\r"}, "COM1:"), 1);
  EXPECT_TRUE(Shown("Press [ANY] key"));
  EXPECT_EQ(Kept(), kToday);
  EXPECT_EQ(bbs.machine.sysop_log.size(), 1u);
}

TEST_F(KeepScanDayTest, KeptWhenLocalInputEndsAfterTheAnswer) {
  // With no key after Enter, the input ends at a later prompt.
  bbs.machine.local_input_ends = true;
  EXPECT_EQ(Run({"\r"}), 1);
  EXPECT_EQ(Kept(), kToday);
}

TEST_F(KeepScanDayTest, KeptWhenASignalEndsTheRunAfterTheAnswer) {
  // Five seconds leave time for the answer, as with the lost carrier.
  bbs.machine.signal_at_ms = bbs.machine.now_ms + 5000;
  EXPECT_EQ(Run({"\r"}, "COM1:"), 1);
  EXPECT_TRUE(Shown("Press [ANY] key"));
  EXPECT_EQ(Kept(), kToday);
}

TEST_F(KeepScanDayTest, NotKeptBeforeTheAnswer) {
  // No key is typed, so the carrier drops while the first question waits.
  bbs.machine.carrier_drop_at_ms = bbs.machine.now_ms + 500;
  EXPECT_EQ(Run({}, "COM1:"), 1);
  EXPECT_TRUE(Shown("Scan how many days back?"));
  EXPECT_FALSE(Kept());
  // Half an answer is none.
  bbs.machine.carrier_drop_at_ms = bbs.machine.now_ms + 1500;
  // The digit arrives without Enter, and the carrier is gone 1.5 seconds later.
  EXPECT_EQ(Run({"1"}, "COM1:"), 1);
  EXPECT_FALSE(Kept());
  // Taken back so that the third run can end only by the end of local input.
  bbs.machine.carrier_drop_at_ms.reset();
  bbs.machine.local_input_ends = true;
  EXPECT_EQ(Run({}), 1);
  EXPECT_FALSE(Kept());
}

TEST_F(KeepScanDayTest, NotKeptOnAnErrorExitOrARunTimeError) {
  // FILES.RA missing: an error exit after the answer.
  std::filesystem::remove(bbs.root() / "bbs" / "FILES.RA");
  // The exit code is 0 as after a normal end, so the code alone does not tell whether the day is
  // kept.
  EXPECT_EQ(Run({"\r"}), 0);
  EXPECT_TRUE(Shown("#ERROR: C:\\BBS\\files.ra not found !"));
  EXPECT_FALSE(Kept());
  // The same with the caller gone while the error is reported: the end is
  // the error's, not the lost carrier's.
  bbs.machine.screen.clear();
  bbs.machine.carrier_drop_at_ms = bbs.machine.now_ms + 2000;
  int code = Run({"\r"}, "COM1:");
  EXPECT_TRUE(Shown("#ERROR: C:\\BBS\\files.ra not found !")) << code;
  EXPECT_FALSE(Kept()) << code;
  bbs.machine.carrier_drop_at_ms.reset();
  bbs.machine.state.clear();
  // A partial FILES.RA record: run-time error 100.
  samplebbs::WriteBytes(bbs.root() / "bbs" / "FILES.RA",
                        samplebbs::EncodeFileAreaRecord({"One", "C:\\A1", 0, {}}) + std::string(60, 'z'));
  // The first record is whole and the file ends 60 bytes into the second, so the run fails after
  // the question was answered.
  EXPECT_EQ(Run({"\r", "x"}), 100);
  EXPECT_FALSE(Kept());
}

TEST_F(KeepScanDayTest, AFailedWriteIsLoggedAndTheSessionGoesOn) {
  bbs.machine.state_writable = false;
  EXPECT_EQ(Run({"\r", "x"}), 0);
  // The closing banner is still the last thing on the screen; the failure goes to the sysop's log
  // alone.
  EXPECT_TRUE(bbs.machine.screen.ends_with(door::BannerText(Tolvex{}).str() + "\r\n"));
  EXPECT_EQ(bbs.machine.sysop_log, std::vector<std::string>{"tolvex " + bbs.node().string() +
                                                            "/: cannot keep the caller's last scan in /var/state"});
}

TEST_F(KeepScanDayTest, TheNextRunReadsTheKeptDay) {
  EXPECT_EQ(Run({"\r", "x"}), 0);
  // 15 days after the kept day: 10 to the end of December and 5 in January.
  bbs.machine.today = {2027, 1, 5};
  bbs.machine.screen.clear();
  door::UserInfo user;
  // Another door reads the drop file and then the user record, so the kept day is seen to reach
  // the user's data outside the scanner too.
  int code = door::RunDoor(
      bbs.machine, lister::Kimbra{},
      [&](door::Session& s) {
        door::ReadDropFile(s);
        door::ReadUserRecord(s);
        user = s.user;
      },
      options);
  EXPECT_EQ(code, 0);
  // The kept 2026-12-21 arrives in the month-day-year form of a user record.
  EXPECT_EQ(user.LastCallDate, "12-21-26");
  // And the scanner offers the days since.
  EXPECT_EQ(Run({"\r", "x"}), 0);
  EXPECT_TRUE(Shown("Scan how many days back? (Enter = 15 days): "));
  // This run's own day replaces the one kept before.
  EXPECT_EQ(Kept(), "2027-01-05\n");
}

TEST_F(KeepScanDayTest, NothingKeptWhereTheRecordGivesTheLastCall) {
  // EXITINFO.BBS beside the drop file has the last call.
  samplebbs::UserRecord u;
  u.last_call = "12-14-26";
  // With a last call of 12-14-26 in the record there is no gap to fill, so even a normal end
  // writes no entry.
  samplebbs::WriteExitinfo(bbs.node(), u);
  EXPECT_EQ(Run({"\r", "x"}), 0);
  EXPECT_TRUE(bbs.machine.state.empty());
}

}  // namespace
}  // namespace scanner
