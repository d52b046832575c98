#include "platform/posix/whole_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/file_support.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::Names;

constexpr size_t kMost = 1 << 20;

mode_t Mode(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(WholeFile, ReplacesKeepingThePermissionsAndNothingBeside) {
  testing_support::TempDir dir;
  std::string path = (dir.path() / "FILES.RA").string();
  EXPECT_EQ(ReplaceWholeFile(path, "first"), "");
  std::string error;
  EXPECT_EQ(ReadWholeFile(path, kMost, error), "first");
  fs::permissions(path, fs::perms(0640));
  std::string big(300000, 'b');  // more than one read block
  EXPECT_EQ(ReplaceWholeFile(path, big), "");
  EXPECT_EQ(ReadWholeFile(path, kMost, error), big);
  EXPECT_EQ(Mode(path), 0640u);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"FILES.RA"});
}

TEST(WholeFile, AFailedReplaceLeavesNoFile) {
  testing_support::TempDir dir;
  // A directory under the name cannot be replaced by a file.
  fs::create_directory(dir.path() / "FILES.RA");
  EXPECT_NE(ReplaceWholeFile((dir.path() / "FILES.RA").string(), "bytes"), "");
  EXPECT_TRUE(fs::is_directory(dir.path() / "FILES.RA"));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"FILES.RA"});
  // Nor can a file go into a directory that is not there.
  EXPECT_EQ(ReplaceWholeFile((dir.path() / "no" / "FILES.RA").string(), "bytes"), "No such file or directory");
  std::string error;
  EXPECT_FALSE(ReadWholeFile((dir.path() / "missing").string(), kMost, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(ReadWholeFile((dir.path() / "FILES.RA").string(), kMost, error));
  EXPECT_EQ(error, "Is a directory");
}

// A read has its bound, and never reads a device: one longer than the
// bound, a device and an endless pipe are each a reason, at once.
TEST(WholeFile, ReadsNoMoreThanItsBoundAndNoDevice) {
  testing_support::TempDir dir;
  std::string path = (dir.path() / "FILES.RA").string();
  ASSERT_EQ(ReplaceWholeFile(path, std::string(100, 'r')), "");
  std::string error;
  EXPECT_EQ(ReadWholeFile(path, 100, error), std::string(100, 'r'));
  EXPECT_FALSE(ReadWholeFile(path, 99, error));
  EXPECT_EQ(error, "longer than 99 bytes");
  EXPECT_FALSE(ReadWholeFile("/dev/zero", kMost, error));
  EXPECT_EQ(error, "not a regular file or a pipe");
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(pipe_fds[0]);
    std::string block(4096, '\0');
    while (write(pipe_fds[1], block.data(), block.size()) > 0) {
    }
    _exit(0);
  }
  close(pipe_fds[1]);
  EXPECT_FALSE(ReadWholeFile("/proc/self/fd/" + std::to_string(pipe_fds[0]), kMost, error));
  EXPECT_EQ(error, "longer than " + std::to_string(kMost) + " bytes");
  close(pipe_fds[0]);
  waitpid(writer, nullptr, 0);
}

// A FILES.RA that is a link: the link stays, the file it names is
// replaced beside itself and keeps its owner, group and mode.
TEST(WholeFile, ReplacesWhatALinkNamesKeepingItsOwner) {
  testing_support::TempDir dir;
  fs::create_directories(dir.path() / "host" / "data");
  fs::path real = dir.path() / "host" / "data" / "files.ra";
  ASSERT_EQ(ReplaceWholeFile(real.string(), "old"), "");
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
  }
  fs::permissions(real, fs::perms(0604));
  fs::path link = dir.path() / "FILES.RA";
  fs::create_symlink(fs::path("host") / "link", link);
  fs::create_symlink(fs::path("data") / "files.ra", dir.path() / "host" / "link");
  EXPECT_EQ(ReplaceWholeFile(link.string(), "new"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  std::string error;
  EXPECT_EQ(ReadWholeFile(real.string(), kMost, error), "new");
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(Names(dir.path() / "host" / "data"), std::set<std::string>{"files.ra"});
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"FILES.RA", "host"}));
  // A device under the name is never replaced.
  fs::create_symlink("/dev/null", dir.path() / "NULL.RA");
  EXPECT_EQ(ReplaceWholeFile((dir.path() / "NULL.RA").string(), "x"), "not a regular file");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace platform
