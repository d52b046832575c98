#include "door/dos_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace door {
namespace {

class DosTextTest : public ::testing::Test {
 protected:
  DosTextReader Open(const std::string& bytes) {
    auto p = dir_.path() / "f.txt";
    samplebbs::WriteBytes(p, bytes);
    return DosTextReader(platform::HostFile(open(p.c_str(), O_RDONLY | O_CLOEXEC)));
  }
  testing_support::TempDir dir_;
};

TEST_F(DosTextTest, LinesEndAtCrWithLfSkipped) {
  auto r = Open("one\r\ntwo\rthree\nstill three\r\n");
  EXPECT_EQ(r.ReadLine(), "one");
  EXPECT_EQ(r.ReadLine(), "two");
  EXPECT_EQ(r.ReadLine(), "three\nstill three");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.ReadLine(), "");  // reading at the end is no error
}

TEST_F(DosTextTest, CtrlZEndsTheFile) {
  auto r = Open("a\r\nb\x1a" "c\r\nd\r\n");
  EXPECT_EQ(r.ReadLine(), "a");
  EXPECT_FALSE(r.AtEnd());
  EXPECT_EQ(r.ReadLine(), "b");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.ReadLine(), "");
}

TEST_F(DosTextTest, LongLineKeepsItsMaximumAndSkipsTheRest) {
  std::string big(200000, 'x');
  auto r = Open(big + "\r\nnext\r\n");
  EXPECT_EQ(r.ReadLine(50).length(), 50u);
  EXPECT_EQ(r.ReadLine(), "next");
  auto r2 = Open(std::string(300, 'y') + "\r\nz");
  EXPECT_EQ(r2.ReadLine().length(), 255u);
  EXPECT_EQ(r2.ReadLine(), "z");
  EXPECT_TRUE(r2.AtEnd());
}

TEST_F(DosTextTest, EmptyFileAndEmptyLines) {
  auto r = Open("");
  EXPECT_TRUE(r.AtEnd());
  auto r2 = Open("\r\n\r\n");
  EXPECT_FALSE(r2.AtEnd());
  EXPECT_EQ(r2.ReadLine(), "");
  EXPECT_EQ(r2.ReadLine(), "");
  EXPECT_TRUE(r2.AtEnd());
}

TEST_F(DosTextTest, CrLfSplitAcrossReadBlocks) {
  std::string first(65535, 'a');
  auto r = Open(first + "\r\nsecond\r\n");
  EXPECT_EQ(r.ReadLine().length(), 255u);
  EXPECT_EQ(r.ReadLine(), "second");
}

}  // namespace
}  // namespace door
