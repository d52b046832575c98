// The DOS layer over the file system in memory: the same lookups, aliases,
// attributes and searches as over the host's disk, and the failures that a
// test can make there.
#include "platform/sim/memory_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "door/dos_text.h"
#include "platform/dos_files.h"
#include "platform/run_time_error.h"
#include "tests/str255_printing.h"

namespace platform {
namespace {

struct MemoryFilesTest : ::testing::Test {
  MemoryFilesTest()
      : files(
            disk,
            [this](std::string_view n) -> std::optional<std::string> {
              auto it = env.find(std::string(n));
              if (it == env.end()) return std::nullopt;
              return it->second;
            },
            "/bbs/node") {
    disk.AddDirectory("/bbs/node");
    env["DOS_DRIVE_C"] = "/bbs";
  }
  std::vector<std::string> Names(const std::string& pattern, uint8_t mask = 0x31) {
    std::vector<std::string> names;
    for (auto s = files.FindFirst(pattern, mask); s.Found(); s.Next()) names.push_back(s.Entry().name);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string ReadAll(File f) {
    std::string out;
    char buf[7];  // less than the files, so that reads go on where they stopped
    for (;;) {
      ReadResult r = f.Read(buf, sizeof buf);
      EXPECT_FALSE(r.error);
      if (r.bytes == 0) return out;
      out.append(buf, r.bytes);
    }
  }
  MemoryFileSystem disk;
  std::map<std::string, std::string> env;
  DosFileSystem files;
};

TEST_F(MemoryFilesTest, PathsMapToDrivesAndIgnoreCase) {
  disk.AddFile("/bbs/node/EXITINFO.BBS", "x");
  disk.AddFile("/bbs/Files/Upload/files.bbs", "y");
  EXPECT_EQ(*files.HostPath("exitinfo.bbs"), "/bbs/node/EXITINFO.BBS");
  EXPECT_EQ(*files.HostPath("C:\\FILES\\UPLOAD\\FILES.BBS"), "/bbs/Files/Upload/files.bbs");
  EXPECT_EQ(*files.HostPath("\\files\\upload\\..\\upload\\.\\Files.Bbs"), "/bbs/Files/Upload/files.bbs");
  EXPECT_EQ(ReadAll(files.OpenRead("/bbs/Files/Upload/files.bbs")), "y");
  EXPECT_FALSE(files.HostPath("D:\\X").has_value());
  env["DOS_DRIVE_D"] = "/bbs/Files";
  EXPECT_EQ(ReadAll(files.OpenRead("d:\\upload\\files.bbs")), "y");
  EXPECT_EQ(files.FullPath("files\\new"), "C:\\NODE\\FILES\\NEW");
  EXPECT_EQ(files.FullPath("..\\.."), "C:\\");
}

TEST_F(MemoryFilesTest, SearchAttributesAliasesAndDots) {
  disk.AddSizedFile("/bbs/area/readme.txt", 10, 0);
  disk.AddSizedFile("/bbs/area/A.ZIP", 5, 0);
  disk.SetPermissions("/bbs/area/A.ZIP", 0444);
  disk.AddSizedFile("/bbs/area/.hidden", 1, 0);
  disk.AddDirectory("/bbs/area/SUBDIR");
  disk.AddSpecial("/bbs/area/FIFO");
  disk.AddSizedFile("/bbs/area/a very long name.document", 7, 0);
  disk.AddSizedFile("/bbs/area/AVERYL~1.DOC", 3, 0);
  EXPECT_EQ(Names("C:\\AREA\\*.*"),
            (std::vector<std::string>{".", "..", "A.ZIP", "AVERYL~1.DOC", "AVERYL~2.DOC", "README.TXT", "SUBDIR"}));
  EXPECT_EQ(Names("C:\\AREA\\*.*", 0x37).size(), 9u);  // hidden and system too
  std::map<std::string, FoundEntry> found;
  for (auto s = files.FindFirst("C:\\AREA\\*.*", 0x37); s.Found(); s.Next()) found[s.Entry().name] = s.Entry();
  EXPECT_EQ(found["A.ZIP"].attr, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(found["A.ZIP"].size, 5);
  EXPECT_EQ(found["README.TXT"].attr, kAttrArchive);
  EXPECT_EQ(found["SUBDIR"].attr, kAttrDirectory);
  EXPECT_EQ(found["SUBDIR"].size, 0);
  EXPECT_EQ(found["FIFO"].attr, kAttrSystem);
  // ".hidden" is found under an alias, hidden.
  EXPECT_EQ(std::count_if(found.begin(), found.end(),
                          [](const auto& e) { return e.second.attr == (kAttrArchive | kAttrHidden); }),
            1);
  EXPECT_EQ(*files.HostPath("C:\\AREA\\AVERYL~2.DOC"), "/bbs/area/a very long name.document");
  EXPECT_EQ(Names("C:\\AREA\\*.ZIP"), std::vector<std::string>{"A.ZIP"});
  EXPECT_EQ(files.Attributes("C:\\AREA"), kAttrDirectory);
  EXPECT_FALSE(files.Attributes("C:\\NOPE").has_value());
  // The root of a drive has no dots; a missing directory finds nothing.
  for (const auto& n : Names("C:\\*.*")) EXPECT_NE(n, "..");
  EXPECT_TRUE(Names("C:\\NOPE\\*.*").empty());
}

TEST_F(MemoryFilesTest, DatesPackInLocalTime) {
  time_t noon = 0;
  {
    struct tm t {};
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    noon = mktime(&t);
  }
  disk.AddSizedFile("/bbs/area/OLD.ZIP", 1, noon);
  auto s = files.FindFirst("C:\\AREA\\OLD.ZIP", 0x31);
  ASSERT_TRUE(s.Found());
  EXPECT_EQ(s.Entry().time, PackDosTime(noon));
  EXPECT_EQ(s.Entry().time >> 16, (14u << 9) | (3u << 5) | 5u);
}

// "." is the directory itself, ".." the one above it, dates and all.
TEST_F(MemoryFilesTest, DotsAreTheDirectoryAndItsParent) {
  const time_t kArea = 800000000, kRoot = 700000000;
  disk.AddDirectory("/bbs/area", kArea);
  disk.SetModified("/bbs", kRoot);
  std::map<std::string, uint32_t> times;
  for (auto s = files.FindFirst("C:\\AREA\\*.*", 0x31); s.Found(); s.Next()) times[s.Entry().name] = s.Entry().time;
  EXPECT_EQ(times["."], PackDosTime(kArea));
  EXPECT_EQ(times[".."], PackDosTime(kRoot));
  disk.DateDirectories(kRoot);
  for (auto s = files.FindFirst("C:\\AREA\\*.*", 0x31); s.Found(); s.Next()) {
    EXPECT_EQ(s.Entry().time, PackDosTime(kRoot)) << s.Entry().name;
  }
}

// What a test can make fail, as the door sees it.
TEST_F(MemoryFilesTest, UnreadableNamesAndFailingReads) {
  disk.AddFile("/bbs/area/FILES.BBS", "line\r\n");
  disk.MakeUnreadable("/bbs/area/FILES.BBS");
  File f = files.OpenRead("C:\\AREA\\FILES.BBS");
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.DosError(), 5);
  EXPECT_EQ(f.Error().reason, "Permission denied");
  EXPECT_EQ(files.OpenRead("C:\\AREA\\MISSING").DosError(), 2);
  EXPECT_EQ(files.OpenRead("C:\\AREA").DosError(), 5);  // a directory is no file

  disk.AddFile("/bbs/shut/FILES.BBS", "x");
  disk.MakeUnreadable("/bbs/shut");
  EXPECT_TRUE(Names("C:\\SHUT\\*.*").empty());
  EXPECT_FALSE(files.OpenRead("C:\\SHUT\\FILES.BBS").IsOpen());

  disk.AddFile("/bbs/bad/FILES.BBS", "x\r\n");
  disk.FailReads("/bbs/bad/FILES.BBS");
  door::DosTextReader reader(files.OpenRead("C:\\BAD\\FILES.BBS"));
  ASSERT_TRUE(reader.IsOpen());
  try {
    reader.ReadLine();
    ADD_FAILURE() << "the read did not fail";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, kErrorReadFault);
    EXPECT_EQ(e.reason, "read error: Input/output error");
  }
}

// Closes fail for what is opened or created under a named path, before
// the file is there too; other files close cleanly.
TEST_F(MemoryFilesTest, ClosesFailUnderANamedPath) {
  disk.AddFile("/bbs/area/FILES.BBS", "x");
  disk.AddFile("/bbs/area/OTHER.BBS", "y");
  disk.FailCloses("/bbs/area/FILES.BBS");
  disk.FailCloses("/bbs/node/kimbra.$$$");
  File read = files.OpenRead("C:\\AREA\\FILES.BBS");
  ASSERT_TRUE(read.IsOpen());
  FileStatus closed = read.Close();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->dos_error, kErrorReadFault);
  EXPECT_FALSE(read.IsOpen());
  File other = files.OpenRead("C:\\AREA\\OTHER.BBS");
  EXPECT_FALSE(other.Close());
  File own = files.CreateOwn("kimbra.$$$");
  ASSERT_TRUE(own.IsOpen());
  EXPECT_TRUE(own.Close());
}

// An own file holds its name while open: a second one gets none, a left
// file under the name is replaced, and only the holder erases the name.
TEST_F(MemoryFilesTest, OwnFilesHoldTheirName) {
  disk.AddFile("/bbs/node/kimbra.$$$", "left by a run that ended");
  File first = files.CreateOwn("kimbra.$$$");
  ASSERT_TRUE(first.IsOpen());
  EXPECT_EQ(disk.Contents("/bbs/node/kimbra.$$$"), "");
  EXPECT_FALSE(first.WriteAll("one", 3));
  File second = files.CreateOwn("kimbra.$$$");
  ASSERT_TRUE(second.IsOpen());
  EXPECT_FALSE(second.WriteAll("two", 3));
  EXPECT_EQ(disk.Contents("/bbs/node/kimbra.$$$"), "one");
  EXPECT_EQ(disk.Names("/bbs/node"), std::vector<std::string>{"kimbra.$$$"});

  // Read back through a second open from the start; appending goes on at
  // the end wherever the read stopped.
  File again = first.Duplicate();
  ASSERT_TRUE(again.IsOpen());
  EXPECT_FALSE(first.WriteAll("-more", 5));
  EXPECT_FALSE(again.Rewind());
  EXPECT_EQ(ReadAll(std::move(again)), "one-more");

  EXPECT_FALSE(files.EraseOwn("kimbra.$$$", second));  // not its name: left alone
  EXPECT_TRUE(disk.Exists("/bbs/node/kimbra.$$$"));
  EXPECT_FALSE(files.EraseOwn("kimbra.$$$", first));
  EXPECT_FALSE(disk.Exists("/bbs/node/kimbra.$$$"));
  EXPECT_EQ(files.CreateOwn("C:\\MISSING\\kimbra.$$$").DosError(), 2);
  EXPECT_EQ(files.CreateOwn("Q:\\kimbra.$$$").DosError(), 3);
}

// A sized file reads as its size in zero bytes, and what is appended
// comes after them.
TEST_F(MemoryFilesTest, SizedFilesReadAsZeros) {
  disk.AddSizedFile("/bbs/z", 9, 0);
  EXPECT_EQ(ReadAll(files.OpenRead("/bbs/z")), std::string(9, '\0'));
}

TEST_F(MemoryFilesTest, NothingReachesTheHostsFileSystem) {
  // Nothing of the installation is on the host's disk: what is found,
  // opened and made is in memory alone.
  ASSERT_FALSE(std::filesystem::exists("/bbs"));
  disk.AddFile("/bbs/area/FILES.BBS", "x");
  EXPECT_EQ(Names("C:\\AREA\\*.*"), (std::vector<std::string>{".", "..", "FILES.BBS"}));
  EXPECT_TRUE(files.OpenRead("C:\\AREA\\files.bbs").IsOpen());
  EXPECT_TRUE(files.CreateOwn("kimbra.$$$").IsOpen());
  EXPECT_TRUE(disk.Exists("/bbs/node/kimbra.$$$"));
  EXPECT_FALSE(std::filesystem::exists("/bbs"));
}

}  // namespace
}  // namespace platform
