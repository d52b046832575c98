/*
 * Runs the read and replace functions against real files in a temporary directory. One test
 * follows a file through creation and replacement, the other goes through failures, and both list
 * the directory afterwards to catch a leftover temporary file.
 */
#include "platform/whole_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/file_support.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::Names;

mode_t Mode(const fs::path& p) {
  // Zeroed, so that a failed stat gives mode 0.
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(WholeFile, ReplacesKeepingThePermissionsAndNothingBeside) {
  testing_support::TempDir dir;
  std::string path = (dir.path() / "FILES.RA").string();
  EXPECT_EQ(ReplaceWholeFile(path, "first"), "");
  std::string error;
  EXPECT_EQ(ReadWholeFile(path, error), "first");
  fs::permissions(path, fs::perms(0640));
  std::string big(300000, 'b');  // more than one read block
  // The 300000 bytes are four blocks of 65536 and 37856 more, so the reader has to join several
  // reads.
  EXPECT_EQ(ReplaceWholeFile(path, big), "");
  EXPECT_EQ(ReadWholeFile(path, error), big);
  EXPECT_EQ(Mode(path), 0640u);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"FILES.RA"});
}

TEST(WholeFile, AFailedReplaceLeavesNoFile) {
  testing_support::TempDir dir;
  // A directory under the name cannot be replaced by a file.
  fs::create_directory(dir.path() / "FILES.RA");
  // Here the temporary file is already written when the rename fails, so the cleanup has something
  // to remove.
  EXPECT_NE(ReplaceWholeFile((dir.path() / "FILES.RA").string(), "bytes"), "");
  EXPECT_TRUE(fs::is_directory(dir.path() / "FILES.RA"));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"FILES.RA"});
  // Nor can a file go into a directory that is not there.
  EXPECT_EQ(ReplaceWholeFile((dir.path() / "no" / "FILES.RA").string(), "bytes"), "No such file or directory");
  std::string error;
  EXPECT_FALSE(ReadWholeFile((dir.path() / "missing").string(), error));
  EXPECT_EQ(error, "No such file or directory");
  // A directory can be opened for reading, so this error comes from the read, not the open.
  EXPECT_FALSE(ReadWholeFile((dir.path() / "FILES.RA").string(), error));
  EXPECT_EQ(error, "Is a directory");
}

}  // namespace
}  // namespace platform
