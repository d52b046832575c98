/*
 * Tests how many threads a search is given, and that the lookups give the same answers on any of
 * the tested numbers of threads. The first test is arithmetic alone; the second builds a real
 * directory and looks at it through one descriptor, with names relative to it.
 */
#include "platform/posix/stat_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace platform {
namespace {

TEST(StatAheadTest, ThreadsOnlyForLargeSearchesAndWithinTheCores) {
  struct Case {
    size_t names;
    unsigned cores;
    unsigned threads;
  };
  // 100000 names ask for 48 threads (100000 / 2048), so the cores or kMostThreads set the limit;
  // zero cores counts as one.
  const Case cases[] = {
      {0, 8, 1},
      {kNamesPerThread - 1, 8, 1},
      {2 * kNamesPerThread, 8, 2},
      {100000, 8, 8},
      {100000, 64, kMostThreads},
      {100000, 3, 3},
      {100000, 1, 1},
      {100000, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatThreads(c.names, c.cores), c.threads) << c.names << " names, " << c.cores << " cores";
  }
}

// Every name's status lands in its own place, however the names are shared
// out: files of distinct sizes and times, a directory, a dangling link and
// a name that is not there, spread over every thread's share.
TEST(StatAheadTest, EveryNameGetsItsOwnStatusOnAnyNumberOfThreads) {
  testing_support::TempDir dir;
  constexpr int kFiles = 1500;  // several runs of names for the threads to share
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "F" + std::to_string(i);
    std::string path = (dir.path() / name).string();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Size and time both follow from the number in the name, so a status in the wrong slot shows
    // up.
    ASSERT_EQ(ftruncate(fd, i * 3), 0);
    close(fd);
    timespec times[2] = {{1000000 + i * 60, 0}, {1000000 + i * 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    names.push_back(name);
  }
  ASSERT_EQ(mkdir((dir.path() / "SUB").c_str(), 0755), 0);
  ASSERT_EQ(symlink("nowhere", (dir.path() / "LINK").c_str()), 0);
  // Each list goes in ascending order, so a later insertion never moves an earlier one of the same
  // list. The links end at 0, 256 and 1100; 256 is the first name of the second run.
  for (size_t at : {size_t{3}, size_t{700}, size_t{1497}}) names.insert(names.begin() + at, "SUB");
  for (size_t at : {size_t{0}, size_t{256}, size_t{1100}}) names.insert(names.begin() + at, "LINK");
  names.push_back("MISSING");
  std::vector<const char*> c_names;
  // These pointers hold only while `names` stays unchanged, so it is complete by now.
  for (const auto& n : names) c_names.push_back(n.c_str());

  int dir_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir_fd, 0);
  // 1 takes the path without helpers; 64 is more than the six runs that 1507 names make, so some
  // threads find nothing left.
  for (unsigned threads : {1u, 2u, 5u, 64u}) {
    // Mode 7 is neither a regular file nor a directory, so a skipped slot fails the checks for
    // those.
    std::vector<NameStatus> out(names.size(), NameStatus{-1, -1, 7});
    StatNames(dir_fd, c_names, out, threads);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& n = names[i];
      SCOPED_TRACE(n + " on " + std::to_string(threads) + " threads");
      if (n == "LINK" || n == "MISSING") {
        EXPECT_FALSE(out[i].found());
      } else if (n == "SUB") {
        EXPECT_TRUE(S_ISDIR(out[i].mode));
      } else {
        int number = std::stoi(n.substr(1));
        EXPECT_TRUE(S_ISREG(out[i].mode));
        EXPECT_EQ(out[i].size, number * 3);
        EXPECT_EQ(out[i].mtime, 1000000 + number * 60);
      }
    }
  }
  close(dir_fd);
}

}  // namespace
}  // namespace platform
