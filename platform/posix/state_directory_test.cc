#include "platform/posix/state_directory.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct StateDirectoryTest : ::testing::Test {
  StateDirectoryTest() { fs::create_directory(StatePath()); }
  fs::path StatePath() const { return dir.path() / "state"; }
  fs::path FileOf(std::string_view key) const { return StatePath() / StateDirectory::FileName(key); }
  std::set<std::string> Names(const fs::path& p) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(p)) names.insert(e.path().filename().string());
    return names;
  }
  void Put(const fs::path& p, const std::string& bytes) const {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  testing_support::TempDir dir;
  StateDirectory state{StatePath().string()};
};

TEST_F(StateDirectoryTest, TextKeptUnderAKeyReadsBackAndIsReplaced) {
  EXPECT_EQ(state.Read("Jane Caller"), std::nullopt);
  ASSERT_TRUE(state.Write("Jane Caller", "last=2026-12-21\n"));
  EXPECT_EQ(state.Read("Jane Caller"), "last=2026-12-21\n");
  ASSERT_TRUE(state.Write("Jane Caller", ""));
  EXPECT_EQ(state.Read("Jane Caller"), "");
  std::string binary("a\0b\r\n\xff", 6);
  ASSERT_TRUE(state.Write("Jane Caller", binary));
  EXPECT_EQ(state.Read("Jane Caller"), binary);
  EXPECT_EQ(Names(StatePath()), std::set<std::string>{StateDirectory::FileName("Jane Caller")});
  // The key heads the file, for the sysop who looks.
  EXPECT_EQ(Slurp(FileOf("Jane Caller")), "Jane Caller\n" + binary);
}

TEST_F(StateDirectoryTest, TheFileNameIsAHashOfTheKey) {
  EXPECT_TRUE(std::regex_match(StateDirectory::FileName("Jane Caller"), std::regex("caller-[0-9a-f]{16}\\.state")));
  // 64-bit FNV-1a: the empty key is the offset basis, "a" a known value.
  EXPECT_EQ(StateDirectory::FileName(""), "caller-cbf29ce484222325.state");
  EXPECT_EQ(StateDirectory::FileName("a"), "caller-af63dc4c8601ec8c.state");
}

TEST_F(StateDirectoryTest, ANewFileIsReadableByTheGroupAloneWhateverTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    mode_t old = umask(mask);
    bool kept = state.Write("Jane Caller", "x");
    umask(old);
    ASSERT_TRUE(kept);
    struct stat st {};
    ASSERT_EQ(stat(FileOf("Jane Caller").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, StateDirectory::kFileMode);
  }
}

// No character of a key reaches a path: every key, whatever it holds, is
// one file of its own inside the directory.
TEST_F(StateDirectoryTest, AnyKeyIsAFileOfItsOwnInsideTheDirectory) {
  const std::string keys[] = {
      "Jane Caller",
      "John Caller",
      "../../etc/passwd",
      "/etc/passwd",
      "a/b",
      "..",
      ".",
      "",
      "\\",
      "x\ny",
      "x\\x0ay",  // a key written the way the first key line holds "x\ny"
      "\x01\x7f\x80\xff",
      "caller-cbf29ce484222325.state",
      std::string(900, 'k'),
  };
  for (const auto& key : keys) ASSERT_TRUE(state.Write(key, "text of " + key)) << key;
  for (const auto& key : keys) EXPECT_EQ(state.Read(key), "text of " + key) << key;
  std::set<std::string> names = Names(StatePath());
  EXPECT_EQ(names.size(), std::size(keys));
  for (const auto& name : names) EXPECT_TRUE(std::regex_match(name, std::regex("caller-[0-9a-f]{16}\\.state"))) << name;
  // Nothing was written beside the directory.
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"state"});
}

TEST_F(StateDirectoryTest, TooMuchIsNotKeptAndLeavesTheEarlierText) {
  ASSERT_TRUE(state.Write("Jane", "earlier"));
  EXPECT_FALSE(state.Write("Jane", std::string(StateDirectory::kMaxTextBytes + 1, 'x')));
  EXPECT_EQ(state.Read("Jane"), "earlier");
  EXPECT_TRUE(state.Write("Jane", std::string(StateDirectory::kMaxTextBytes, 'x')));
  EXPECT_EQ(state.Read("Jane"), std::string(StateDirectory::kMaxTextBytes, 'x'));
  EXPECT_FALSE(state.Write(std::string(StateDirectory::kMaxKeyLineBytes + 1, 'k'), "x"));
  EXPECT_EQ(Names(StatePath()).size(), 1u);
}

// A write that fails half way (here: the file size limit, which holds
// for root too) leaves the earlier text whole and no temporary behind.
TEST_F(StateDirectoryTest, AWriteThatFailsHalfWayLeavesTheEarlierText) {
  ASSERT_TRUE(state.Write("Jane", "earlier"));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(state.Write("Jane", std::string(1000, 'n')) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the write did not fail";
  EXPECT_EQ(state.Read("Jane"), "earlier");
  EXPECT_EQ(Names(StatePath()), std::set<std::string>{StateDirectory::FileName("Jane")});
}

// A rename that cannot replace what stands under the name removes the
// temporary file.
TEST_F(StateDirectoryTest, AFailedRenameLeavesNoTemporary) {
  fs::create_directory(FileOf("Jane"));
  Put(FileOf("Jane") / "inside", "x");
  EXPECT_FALSE(state.Write("Jane", "text"));
  EXPECT_EQ(Names(StatePath()), std::set<std::string>{StateDirectory::FileName("Jane")});
  EXPECT_EQ(state.Read("Jane"), std::nullopt);
}

// A directory that the door's user may not write: the write fails and
// the earlier text stays. Root writes any directory, so as root the
// write is made by nobody, to whom the directory belongs.
TEST_F(StateDirectoryTest, ADirectoryThatCannotBeWrittenKeepsTheEarlierText) {
  constexpr uid_t kNobody = 65534;
  ASSERT_TRUE(state.Write("Jane", "earlier"));
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(StatePath().c_str(), kNobody, kNobody), 0);
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(StatePath(), fs::perms::owner_read | fs::perms::owner_exec);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
    _exit(state.Write("Jane", "later") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  fs::permissions(StatePath(), fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the write did not fail";
  EXPECT_EQ(state.Read("Jane"), "earlier");
  EXPECT_EQ(Names(StatePath()), std::set<std::string>{StateDirectory::FileName("Jane")});
}

TEST_F(StateDirectoryTest, AMissingDirectoryIsAFailedWriteAndIsNotMade) {
  StateDirectory missing((dir.path() / "typo").string());
  EXPECT_FALSE(missing.Write("Jane", "text"));
  EXPECT_EQ(missing.Read("Jane"), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() / "typo"));
}

// Whatever stands under a key's name and is not a state file of that key
// reads as no state, at once. What is there but cannot be read as a state
// file says why, with the file's path; no file, or a file of another key
// or damaged, is no failure to tell.
TEST_F(StateDirectoryTest, WhatIsNotTheKeysStateReadsAsNothing) {
  fs::path elsewhere = dir.path() / "elsewhere";
  Put(elsewhere, "Jane\nsomebody else's text");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string failure;  // after the path; "" for none
  } cases[] = {
      {"no file", [](const fs::path&) {}, ""},
      {"an empty file", [&](const fs::path& p) { Put(p, ""); }, ""},
      {"no line feed", [&](const fs::path& p) { Put(p, "Jane"); }, ""},
      {"another key (a shared hash)", [&](const fs::path& p) { Put(p, "John\ntext of John"); }, ""},
      {"the key with more after it", [&](const fs::path& p) { Put(p, "Jane Caller\ntext"); }, ""},
      {"a key line cut short", [&](const fs::path& p) { Put(p, "Jan\ntext"); }, ""},
      {"too much text",
       [&](const fs::path& p) { Put(p, "Jane\n" + std::string(StateDirectory::kMaxTextBytes + 1, 'x')); }, ""},
      {"a huge file", [&](const fs::path& p) { Put(p, "Jane\n" + std::string(1 << 20, 'x')); },
       "larger than a state file can be"},
      {"a link to a state file", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }, "a symbolic link"},
      {"a pipe", [&](const fs::path& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
      {"a directory", [&](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(FileOf("Jane"));
    c.make(FileOf("Jane"));
    auto start = std::chrono::steady_clock::now();
    std::string failure;
    EXPECT_EQ(state.Read("Jane", &failure), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(failure, c.failure.empty() ? "" : FileOf("Jane").string() + ": " + c.failure);
  }
}

TEST_F(StateDirectoryTest, AKeyWithALineFeedIsOneLineInTheFile) {
  ASSERT_TRUE(state.Write("Jane\nCaller", "text"));
  EXPECT_EQ(Slurp(FileOf("Jane\nCaller")), "Jane\\x0aCaller\ntext");
  EXPECT_EQ(state.Read("Jane\nCaller"), "text");
  // The same bytes under the other key's name are not that key's.
  Put(FileOf("Jane\\x0aCaller"), "Jane\\x0aCaller\ntext");
  EXPECT_EQ(state.Read("Jane\\x0aCaller"), std::nullopt);
}

}  // namespace
}  // namespace platform
