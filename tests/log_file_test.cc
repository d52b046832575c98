// The lister's backscroll log with the real program: each session keeps a
// log of its own, even beside another session in the same node directory,
// erases only its own, says so when the erase fails, and finds its node
// directory by the host's name for it, whatever characters that holds.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Names;
using testing_support::ReadFile;
using namespace std::chrono_literals;
using testing_support::kEndPrompt;
using testing_support::kThreeWayPrompt;
using testing_support::RunningProgram;

constexpr char kLog[] = "kimbra.$$$";
constexpr char kProgFirst[] = "Programming: compilers";

// The friendly sample with a local ANSI caller whose pages hold
// `screen_length` - 1 lines.
struct Node {
  explicit Node(uint16_t screen_length) {
    inst = samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr));
    samplebbs::UserRecord u;
    u.last_call = samplebbs::LastCallText(std::time(nullptr) - 7 * 24 * 3600);
    u.screen_length = screen_length;
    samplebbs::WriteExitinfo(inst.node, u);
  }
  testing_support::ProgramOptions Lister(const std::string& area) const {
    return testing_support::DoorOptions(KIMBRA_PATH, inst.root, inst.node, {area});
  }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
};

// Whether a page shows lines of C:\FILES\PROG, of C:\FILES\UPLOADS.
bool ShowsProg(const std::string& page) { return page.find("PROG") != std::string::npos; }
bool ShowsUploads(const std::string& page) {
  for (const char* line : {"Recent uploads", "DEMO.ZIP", "QEDIT30.ZIP", "Registered version", "READ.ME", "OLDNEWS.TXT",
                           "BIGDISK.ARJ", "GONE.ZIP"}) {
    if (page.find(line) != std::string::npos) return true;
  }
  return false;
}

// Waits for the next page prompt: true when it came.
bool NextPrompt(RunningProgram& p, size_t& prompts) { return p.WaitForLocalCount(kThreeWayPrompt, ++prompts); }

// Presses B at the prompt now showing; what came until the next prompt is
// the page of the log that it showed.
std::string ScrollBack(RunningProgram& p, size_t& prompts) {
  size_t from = p.local_output().size();
  p.SendLocal("B");
  if (!NextPrompt(p, prompts)) return "no prompt after the page: " + p.local_output().substr(from);
  return p.local_output().substr(from, p.local_output().rfind(kThreeWayPrompt) - from);
}

// Answers C at every further prompt and a key at the end; the exit code.
std::optional<int> Finish(RunningProgram& p, size_t prompts) {
  auto until = std::chrono::steady_clock::now() + 20s;
  p.SendLocal("C");
  while (p.local_output().find(kEndPrompt) == std::string::npos && std::chrono::steady_clock::now() < until) {
    if (p.WaitForLocalCount(kThreeWayPrompt, prompts + 1, 100ms)) {
      ++prompts;
      p.SendLocal("C");
    }
  }
  p.SendLocal("x");
  return p.Wait(10s);
}

// Two callers in one node directory, each paging back while the other is
// on line and ending before or after it: every page shows the caller's own
// lines, and both runs end normally with no log left.
TEST(LogFile, TwoSessionsInOneNodeDirectoryKeepTheirOwnLogs) {
  Node node(6);
  auto before = Names(node.inst.node);
  RunningProgram first(node.Lister("C:\\FILES\\PROG"));
  size_t first_prompts = 0;
  ASSERT_TRUE(NextPrompt(first, first_prompts));
  first.SendLocal("C");
  ASSERT_TRUE(NextPrompt(first, first_prompts));
  std::string page = ScrollBack(first, first_prompts);
  EXPECT_NE(page.find(kProgFirst), std::string::npos) << page;
  EXPECT_FALSE(ShowsUploads(page)) << page;
  // Forward through the log until the listing goes on to its next page.
  while (first.local_output().find("PROG10.ZIP") == std::string::npos) {
    first.SendLocal("C");
    ASSERT_TRUE(NextPrompt(first, first_prompts)) << first.local_output();
  }

  RunningProgram second(node.Lister("C:\\FILES\\UPLOADS"));
  size_t second_prompts = 0;
  ASSERT_TRUE(NextPrompt(second, second_prompts));
  second.SendLocal("C");
  ASSERT_TRUE(NextPrompt(second, second_prompts));
  page = ScrollBack(second, second_prompts);
  EXPECT_TRUE(ShowsUploads(page)) << page;
  EXPECT_FALSE(ShowsProg(page)) << page;

  // The first caller pages back while the second is still on line.
  page = ScrollBack(first, first_prompts);
  EXPECT_TRUE(ShowsProg(page)) << page;
  EXPECT_FALSE(ShowsUploads(page)) << page;

  EXPECT_EQ(Finish(second, second_prompts), 0);
  EXPECT_EQ(second.local_output().find("Runtime error"), std::string::npos) << second.local_output();
  // And again once the second has ended.
  page = ScrollBack(first, first_prompts);
  EXPECT_TRUE(ShowsProg(page)) << page;
  EXPECT_FALSE(ShowsUploads(page)) << page;
  EXPECT_EQ(Finish(first, first_prompts), 0);
  EXPECT_EQ(first.local_output().find("Runtime error"), std::string::npos) << first.local_output();
  EXPECT_EQ(Names(node.inst.node), before);
}

// A second session started while the first one holds the log's name ends
// first, and one started after the first has ended takes the name again.
TEST(LogFile, TheNameServesTheNextSessionOnceFree) {
  Node node(6);
  RunningProgram first(node.Lister("C:\\FILES\\PROG"));
  size_t first_prompts = 0;
  ASSERT_TRUE(NextPrompt(first, first_prompts));
  std::string first_log = ReadFile(node.inst.node / kLog);
  {
    RunningProgram second(node.Lister("C:\\FILES\\UPLOADS"));
    size_t second_prompts = 0;
    ASSERT_TRUE(NextPrompt(second, second_prompts));
    EXPECT_EQ(Finish(second, second_prompts), 0);
  }
  // The first session's log is there still, and its own.
  ASSERT_TRUE(fs::exists(node.inst.node / kLog));
  EXPECT_EQ(Finish(first, first_prompts), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(node.inst.node / kLog)));

  RunningProgram third(node.Lister("C:\\FILES\\UPLOADS"));
  size_t third_prompts = 0;
  ASSERT_TRUE(NextPrompt(third, third_prompts));
  EXPECT_TRUE(fs::exists(node.inst.node / kLog));
  EXPECT_EQ(Finish(third, third_prompts), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(node.inst.node / kLog)));
}

// A run that loses its caller leaves its log, which holds no lock once the
// run has ended: the next run replaces it with a new, empty log.
TEST(LogFile, ALostCarrierLeavesTheLogForTheNextRunToReplace) {
  Node node(6);
  {
    RunningProgram lost(node.Lister("C:\\FILES\\PROG"));
    size_t prompts = 0;
    ASSERT_TRUE(NextPrompt(lost, prompts));
    lost.Signal(SIGHUP);
    EXPECT_EQ(lost.Wait(10s), 1);
  }
  std::string left = ReadFile(node.inst.node / kLog);
  EXPECT_TRUE(ShowsProg(left)) << left;
  RunningProgram next(node.Lister("C:\\FILES\\UPLOADS"));
  size_t prompts = 0;
  ASSERT_TRUE(NextPrompt(next, prompts));
  // Nothing logged has reached the new file yet.
  EXPECT_EQ(ReadFile(node.inst.node / kLog), "");
  next.SendLocal("C");
  ASSERT_TRUE(NextPrompt(next, prompts));
  std::string page = ScrollBack(next, prompts);
  EXPECT_TRUE(ShowsUploads(page)) << page;
  EXPECT_FALSE(ShowsProg(page)) << page;
  EXPECT_EQ(Finish(next, prompts), 0);
  EXPECT_FALSE(fs::exists(node.inst.node / kLog));
}

// The log's name is removed, or taken by another file, while the lister
// runs: its pages still show its own lines, read through the open log, and
// at its end it erases nothing that is not its own. A log that was already
// gone is no error.
TEST(LogFile, ALogWhoseNameWentOnSeparately) {
  struct Case {
    const char* name;
    bool replaced;
  } cases[] = {{"removed", false}, {"taken by another file", true}};
  for (const Case& c : cases) {
    Node node(6);
    RunningProgram p(node.Lister("C:\\FILES\\PROG"));
    size_t prompts = 0;
    ASSERT_TRUE(NextPrompt(p, prompts)) << c.name;
    p.SendLocal("C");
    ASSERT_TRUE(NextPrompt(p, prompts)) << c.name;
    fs::remove(node.inst.node / kLog);
    if (c.replaced) samplebbs::WriteBytes(node.inst.node / kLog, "another session's lines\r\n");
    std::string page = ScrollBack(p, prompts);
    EXPECT_TRUE(ShowsProg(page)) << c.name << ": " << page;
    EXPECT_EQ(page.find("another session's"), std::string::npos) << c.name << ": " << page;
    EXPECT_EQ(Finish(p, prompts), 0) << c.name << ": " << p.local_output();
    EXPECT_EQ(p.local_output().find("Runtime error"), std::string::npos) << c.name;
    if (c.replaced) {
      EXPECT_EQ(ReadFile(node.inst.node / kLog), "another session's lines\r\n") << c.name;
    } else {
      EXPECT_FALSE(fs::exists(node.inst.node / kLog)) << c.name;
    }
  }
}

// A node directory whose host name holds backslashes: the lister reads its
// own drop files and keeps its log there, never in the directory that the
// name would stand for as a DOS path; relative and host-path areas are
// found in it too.
TEST(LogFile, NodeDirectoryWithBackslashesInItsName) {
  testing_support::TempDir dir;
  auto inst = samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr));
  fs::path node = inst.root / "a\\..\\b";
  fs::path decoy = inst.root / "b";
  fs::create_directories(node);
  fs::create_directories(decoy);
  for (const char* f : {"DORINFO1.DEF", "EXITINFO.BBS"}) fs::copy_file(inst.node / f, node / f);
  samplebbs::UserRecord u;
  u.screen_length = 0;
  samplebbs::WriteExitinfo(node, u);
  // The decoy's own drop file would end the run at once.
  samplebbs::DropFile bad;
  bad.port = "COM9";
  samplebbs::WriteDorinfo(decoy, bad);
  samplebbs::WriteExitinfo(decoy, u);
  samplebbs::WriteBytes(decoy / kLog, "the decoy's");
  samplebbs::WriteAreaFiles(node / "area", {{"MINE.ZIP", 4242, std::time(nullptr)}});
  samplebbs::WriteFilesBbs(node / "area", {"MINE.ZIP     found in the node directory"});
  auto decoy_before = Names(decoy);
  // Each area with a file of it and that file's size, which shows that the
  // area's directory was found as well as its FILES.BBS.
  struct Case {
    std::string area;
    std::string name;
    std::string size;
  } cases[] = {
      {"C:\\FILES\\UPLOADS", "QEDIT30.ZIP ", " 98214 "},
      {"AREA", "MINE.ZIP ", " 4242 "},
      {(node / "area").string(), "MINE.ZIP ", " 4242 "},
  };
  for (const Case& c : cases) {
    RunningProgram p(testing_support::DoorOptions(KIMBRA_PATH, inst.root, node, {c.area}));
    ASSERT_TRUE(p.WaitForLocal(kEndPrompt)) << c.area << ": " << p.local_output();
    EXPECT_NE(p.local_output().find(c.name), std::string::npos) << c.area;
    EXPECT_NE(p.local_output().find(c.size), std::string::npos) << c.area;
    EXPECT_TRUE(fs::exists(node / kLog)) << c.area;
    EXPECT_EQ(ReadFile(decoy / kLog), "the decoy's") << c.area;
    p.SendLocal("x");
    EXPECT_EQ(p.Wait(10s), 0) << c.area;
    EXPECT_FALSE(fs::exists(node / kLog)) << c.area;
    EXPECT_EQ(Names(decoy), decoy_before) << c.area;
    EXPECT_EQ(ReadFile(decoy / kLog), "the decoy's") << c.area;
  }
}

// A log that cannot be erased at the end (the node directory has become
// read-only for the user the lister runs as) ends the run with the
// run-time error of the failed erase, at the end prompt and on S alike.
TEST(LogFile, AFailedEraseIsARunTimeError) {
  struct Case {
    const char* name;
    uint16_t screen_length;
    const char* wait_for;
    const char* key;
  } cases[] = {{"at the end prompt", 0, kEndPrompt, "x"}, {"on S at a page prompt", 6, kThreeWayPrompt, "S"}};
  for (const Case& c : cases) {
    Node node(c.screen_length);
    auto o = node.Lister("C:\\FILES\\PROG");
    // Root writes whatever a directory's mode says: the lister runs as
    // nobody, in a node directory of nobody's.
    testing_support::RunAsNobody(o, node.dir.path(), {node.inst.node});
    RunningProgram p(o);
    ASSERT_TRUE(p.WaitForLocal(c.wait_for)) << c.name << ": " << p.local_output();
    ASSERT_TRUE(fs::exists(node.inst.node / kLog)) << c.name;
    fs::permissions(node.inst.node, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    p.SendLocal(c.key);
    EXPECT_EQ(p.Wait(10s), 5) << c.name << ": " << p.local_output();
    EXPECT_NE(p.local_output().find("Runtime error 5"), std::string::npos) << c.name << ": " << p.local_output();
    EXPECT_TRUE(fs::exists(node.inst.node / kLog)) << c.name;
    fs::permissions(node.inst.node, fs::perms::owner_all);
  }
}

}  // namespace
