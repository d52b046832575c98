/*
 * Runs the scratch-file functions against a real temporary directory, where links, sockets, locks
 * and permissions behave as they do in use. The tests create a file under one fixed name,
 * sometimes after putting something else there, then look at the inode, link count, bytes and
 * directory listing. A link count of 0 is the sign of a file made without a name.
 */
#include "platform/posix/own_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct OwnFileTest : ::testing::Test {
  std::string Name() const { return (dir.path() / "kimbra.$$$").string(); }
  // Directory order is unspecified, so the names go into a set that can be compared as a whole. A
  // dangling link is listed too, since its target is not needed.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
  }
  static struct stat Stat(const HostFile& f) {
    struct stat st {};
    fstat(f.fd(), &st);
    return st;
  }
  // Whether the name stands for the open file.
  bool NameIsOf(const HostFile& f) const {
    struct stat named {};
    // lstat looks at the name itself, so a symbolic link to the open file would not pass for the
    // file.
    if (lstat(Name().c_str(), &named) != 0) return false;
    struct stat own = Stat(f);
    return named.st_dev == own.st_dev && named.st_ino == own.st_ino;
  }
  static std::string ReadBack(const HostFile& f) {
    HostFile copy = f.Duplicate();
    EXPECT_TRUE(copy.IsOpen());
    EXPECT_EQ(copy.Rewind(), 0);
    std::string out(4096, '\0');
    ssize_t n = copy.Read(out.data(), out.size());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  static std::string Slurp(const fs::path& p) {
    std::string out(4096, '\0');
    HostFile f(open(p.c_str(), O_RDONLY | O_CLOEXEC));
    ssize_t n = f.Read(out.data(), out.size());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  testing_support::TempDir dir;
};

TEST_F(OwnFileTest, ANewFileUnderTheNameThatReadsBackWhatWasAppended) {
  HostFile f = CreateOwnFile(Name());
  ASSERT_TRUE(f.IsOpen());
  EXPECT_TRUE(NameIsOf(f));
  EXPECT_EQ(f.WriteAll("one\r\n", 5), 0);
  EXPECT_EQ(ReadBack(f), "one\r\n");
  // Reading moved the position, but appending still goes to the end.
  EXPECT_EQ(f.WriteAll("two\r\n", 5), 0);
  EXPECT_EQ(ReadBack(f), "one\r\ntwo\r\n");
  EXPECT_EQ(EraseOwnFile(Name(), f), 0);
  // symlink_status does not follow links, so even a dangling link left under the name would fail
  // this.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Name())));
}

// Whatever stands under the name is replaced by a new, empty file; a host
// file that the name stood for keeps its bytes; nothing waits.
TEST_F(OwnFileTest, ReplacesWhatStandsUnderTheName) {
  fs::path victim = dir.path() / "FILES.RA";
  struct Case {
    const char* name;
    std::function<void()> put;
  } cases[] = {
      {"a hard link", [&] { fs::create_hard_link(victim, Name()); }},
      {"a symbolic link", [&] { fs::create_symlink(victim, Name()); }},
      {"a dangling symbolic link", [&] { fs::create_symlink(dir.path() / "nowhere", Name()); }},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(Name().c_str(), 0644), 0); }},
      {"a socket",
       [&] {
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         // Strictly less, because the copy below also takes the terminating zero.
         ASSERT_LT(Name().size(), sizeof addr.sun_path);
         std::memcpy(addr.sun_path, Name().c_str(), Name().size() + 1);
         int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         // Closing the socket leaves the name that bind made, so a dead socket file stands in the
         // way.
         close(sock);
       }},
      {"a log left behind", [&] { samplebbs::WriteBytes(Name(), "an old caller's lines"); }},
  };
  for (const Case& c : cases) {
    // Written afresh for every case. Had the create opened the file behind a link and appended to
    // it, the victim would read "preciouslog" at the end of the round.
    samplebbs::WriteBytes(victim, "precious");
    c.put();
    HostFile f = CreateOwnFile(Name());
    ASSERT_TRUE(f.IsOpen()) << c.name;
    EXPECT_TRUE(NameIsOf(f)) << c.name;
    EXPECT_TRUE(S_ISREG(Stat(f).st_mode)) << c.name;
    // One link shows a fresh inode: the file that the hard link shares with the victim would count
    // two.
    EXPECT_EQ(Stat(f).st_nlink, 1u) << c.name;
    EXPECT_EQ(Stat(f).st_size, 0) << c.name;
    EXPECT_EQ(f.WriteAll("log", 3), 0) << c.name;
    EXPECT_EQ(Slurp(victim), "precious") << c.name;
    EXPECT_EQ(EraseOwnFile(Name(), f), 0) << c.name;
    EXPECT_EQ(Names(), std::set<std::string>{"FILES.RA"}) << c.name;
  }
}

// The file of a live process (one that holds its lock) is never touched:
// the second file has no name, and each keeps its own bytes.
TEST_F(OwnFileTest, ALiveProcesssFileIsLeftAlone) {
  HostFile first = CreateOwnFile(Name());
  ASSERT_TRUE(first.IsOpen());
  EXPECT_EQ(first.WriteAll("first", 5), 0);
  // flock locks belong to the open file, not to the process, so a second open in this same process
  // is refused just as another process would be. That lets one test play both sides.
  HostFile second = CreateOwnFile(Name());
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(Stat(second).st_nlink, 0u);
  EXPECT_EQ(second.WriteAll("second", 6), 0);
  EXPECT_TRUE(NameIsOf(first));
  EXPECT_EQ(Slurp(Name()), "first");
  EXPECT_EQ(ReadBack(second), "second");
  // The second erases nothing; the first its own.
  EXPECT_EQ(EraseOwnFile(Name(), second), 0);
  EXPECT_EQ(Slurp(Name()), "first");
  EXPECT_EQ(EraseOwnFile(Name(), first), 0);
  EXPECT_TRUE(Names().empty());
}

// A lock taken by any other open of the file counts, not only this
// module's own.
TEST_F(OwnFileTest, AnyLockHoldsTheName) {
  samplebbs::WriteBytes(Name(), "held");
  HostFile holder(open(Name().c_str(), O_RDONLY | O_CLOEXEC));
  // A shared lock is enough: the create asks for an exclusive one, which is refused while a shared
  // one is held.
  ASSERT_EQ(flock(holder.fd(), LOCK_SH), 0);
  HostFile f = CreateOwnFile(Name());
  ASSERT_TRUE(f.IsOpen());
  EXPECT_FALSE(NameIsOf(f));
  EXPECT_EQ(Slurp(Name()), "held");
  // Closing the descriptor gives up its lock, as no duplicate of it exists.
  holder.Close();
  // Once nobody holds it, it is a left-over and gets replaced.
  HostFile g = CreateOwnFile(Name());
  EXPECT_TRUE(NameIsOf(g));
  EXPECT_EQ(Stat(g).st_size, 0);
}

TEST_F(OwnFileTest, ADirectoryUnderTheNameStaysAndTheFileIsUnnamed) {
  // unlink refuses a directory, so the name counts as held and the file is made unnamed beside it.
  fs::create_directory(Name());
  HostFile f = CreateOwnFile(Name());
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(Stat(f).st_nlink, 0u);
  EXPECT_EQ(f.WriteAll("log", 3), 0);
  EXPECT_EQ(ReadBack(f), "log");
  EXPECT_EQ(EraseOwnFile(Name(), f), 0);
  EXPECT_TRUE(fs::is_directory(Name()));
}

TEST_F(OwnFileTest, EraseLeavesANameThatAnotherFileHasTaken) {
  HostFile f = CreateOwnFile(Name());
  ASSERT_TRUE(f.IsOpen());
  // The open file now has link count 0, so both erases below return 0 at that check, whatever
  // stands under the name by then.
  fs::remove(Name());
  EXPECT_EQ(EraseOwnFile(Name(), f), 0);  // already gone: nothing to do
  samplebbs::WriteBytes(Name(), "another's");
  EXPECT_EQ(EraseOwnFile(Name(), f), 0);
  EXPECT_EQ(Slurp(Name()), "another's");
}

TEST_F(OwnFileTest, AFailedEraseGivesItsDosError) {
  if (geteuid() == 0) GTEST_SKIP() << "root erases whatever the mode says (the program test runs as nobody)";
  HostFile f = CreateOwnFile(Name());
  ASSERT_TRUE(f.IsOpen());
  // Removing a name needs write permission on the directory, not on the file. Read and search are
  // left, so the lookup still works and unlink is what fails, giving access denied (5).
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(EraseOwnFile(Name(), f), 5);
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_TRUE(NameIsOf(f));
}

TEST_F(OwnFileTest, CreateInAMissingDirectoryFails) {
  HostFile f = CreateOwnFile((dir.path() / "missing" / "kimbra.$$$").string());
  EXPECT_FALSE(f.IsOpen());
  // The missing directory makes the name look free, and the create then fails with ENOENT. That is
  // returned at once as DOS error 2, without trying an unnamed file.
  EXPECT_EQ(f.DosError(), 2);
}

// Both ways to an unnamed file leave no name behind.
TEST_F(OwnFileTest, UnnamedFilesLeaveNoName) {
  for (auto create : {CreateUnnamedFile, CreateUnnamedThroughAName}) {
    HostFile f = create(Name());
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(Stat(f).st_nlink, 0u);
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(f.WriteAll("a", 1), 0);
    EXPECT_EQ(f.WriteAll("b", 1), 0);
    EXPECT_EQ(ReadBack(f), "ab");
  }
}

}  // namespace
}  // namespace platform
