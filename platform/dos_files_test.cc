/*
 * Checks DosFileSystem and PackDosTime against real files on the host. The fixture maps drive C:
 * to a temporary directory and makes its node subdirectory the current directory; a test writes
 * files there, then resolves, opens or searches them by DOS or host paths. Results are compared
 * with the host's own names and sizes, which shows that a search and a later lookup agree on what
 * a DOS name stands for.
 */
#include "platform/dos_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "platform/posix/posix_file_system.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The order of the members matters: files is declared last because its initializers use dir and
// posix, and members are constructed in the order of declaration.
struct DosFilesTest : ::testing::Test {
  DosFilesTest()
      : files(
            posix,
            [this](std::string_view n) -> std::optional<std::string> {
              // The map is read at each lookup, not copied, so a test can map another drive after
              // files has been constructed.
              auto it = env.find(std::string(n));
              if (it == env.end()) return std::nullopt;
              return it->second;
            },
            (dir.path() / "node").string()) {
    fs::create_directories(dir.path() / "node");
    // Without this entry DriveRoot would take the host's root as drive C:.
    env["DOS_DRIVE_C"] = dir.path().string();
  }
  // The default mask 0x31 is archive, directory and read-only. Next leaves out entries by the
  // hidden, system, volume and directory bits alone, so here directories are let in while hidden
  // and system entries are not. The names are sorted because the host lists a directory in an
  // order of its own.
  std::vector<std::string> Names(const std::string& pattern, uint8_t mask = 0x31) {
    std::vector<std::string> names;
    for (auto s = files.FindFirst(pattern, mask); s.Found(); s.Next()) names.push_back(s.Entry().name);
    std::sort(names.begin(), names.end());
    return names;
  }
  testing_support::TempDir dir;
  std::map<std::string, std::string> env;
  PosixFileSystem posix;
  DosFileSystem files;
};

TEST_F(DosFilesTest, PathsMapToDrivesAndIgnoreCase) {
  samplebbs::WriteBytes(dir.path() / "node" / "EXITINFO.BBS", "x");
  samplebbs::WriteBytes(dir.path() / "Files" / "Upload" / "files.bbs", "y");
  // Found by the upper-cased try, before the directory has to be listed.
  EXPECT_EQ(*files.HostPath("exitinfo.bbs"), (dir.path() / "node" / "EXITINFO.BBS").string());
  // Files is neither all upper nor all lower case, so this one needs the listing and its
  // comparison without regard to case.
  EXPECT_EQ(*files.HostPath("C:\\FILES\\UPLOAD\\FILES.BBS"), (dir.path() / "Files/Upload/files.bbs").string());
  // The leading backslash starts at the root of the drive, not in node.
  EXPECT_EQ(*files.HostPath("\\files\\upload\\..\\upload\\.\\Files.Bbs"),
            (dir.path() / "Files/Upload/files.bbs").string());
  EXPECT_TRUE(files.OpenRead((dir.path() / "Files/Upload/files.bbs").string()).IsOpen());
  // Only C: has a fallback; another drive without a setting has no host path.
  EXPECT_FALSE(files.HostPath("D:\\X").has_value());
  env["DOS_DRIVE_D"] = (dir.path() / "Files").string();
  EXPECT_TRUE(files.OpenRead("d:\\upload\\files.bbs").IsOpen());
}

TEST_F(DosFilesTest, FullPathExpansion) {
  EXPECT_EQ(files.FullPath("files\\new"), "C:\\NODE\\FILES\\NEW");
  // An empty path counts as ending in a separator, hence the backslash after NODE.
  EXPECT_EQ(files.FullPath(""), "C:\\NODE\\");
  EXPECT_EQ(files.FullPath("\\a\\.\\b\\..\\c\\"), "C:\\A\\C\\");
  EXPECT_EQ(files.FullPath("C:\\"), "C:\\");
  // The first .. leaves NODE for the root; the second has nothing left to remove.
  EXPECT_EQ(files.FullPath("..\\.."), "C:\\");
  // A slash makes it a host path: no drive is put in front and the case is kept.
  EXPECT_EQ(files.FullPath("/srv/bbs/../files/x"), "/srv/files/x");
}

TEST_F(DosFilesTest, OpenReadRefusesDirectoriesAndPipes) {
  fs::create_directories(dir.path() / "node" / "sub");
  EXPECT_FALSE(files.OpenRead("sub").IsOpen());
  // A blocking open of a pipe for reading waits for a writer, and there is none here.
  ASSERT_EQ(mkfifo((dir.path() / "node" / "fifo").c_str(), 0644), 0);
  EXPECT_FALSE(files.OpenRead("fifo").IsOpen());  // and does not hang
  EXPECT_FALSE(files.OpenRead("missing").IsOpen());
}

// A failed open tells the DOS error and the host's reason; a read that
// the host refuses does too.
TEST_F(DosFilesTest, ErrorsCarryTheDosNumberAndTheHostsReason) {
  samplebbs::WriteBytes(dir.path() / "node" / "plain", "x");
  File missing = files.OpenRead("missing");
  EXPECT_EQ(missing.DosError(), 2);
  EXPECT_EQ(missing.Error().reason, std::strerror(ENOENT));
  // A regular file stands where a directory is needed, so the error is 3, path not found, rather
  // than 2, file not found.
  File through_a_file = files.OpenRead((dir.path() / "node" / "plain" / "below").string());
  EXPECT_EQ(through_a_file.DosError(), 3);
  EXPECT_EQ(through_a_file.Error().reason, std::strerror(ENOTDIR));
  // This error comes from UnmappedDrive; the host is not asked.
  EXPECT_EQ(files.OpenRead("Q:\\X").DosError(), 3);  // no such drive

  PosixFileSystem host;
  File own = host.CreateOwn((dir.path() / "node" / "own").string());
  ASSERT_TRUE(own.IsOpen());
  char buf[4];
  // Reading the new, empty file meets its end at once: zero bytes, and no error.
  ReadResult r = own.Read(buf, sizeof buf);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_FALSE(own.Close());
  // A closed file names nothing: the erase is refused and the name stays.
  FileStatus erase = host.EraseOwn((dir.path() / "node" / "own").string(), own);
  ASSERT_TRUE(erase);
  EXPECT_EQ(erase->dos_error, 6);
  EXPECT_TRUE(fs::exists(dir.path() / "node" / "own"));
}

TEST_F(DosFilesTest, CreateOwnReplacesASymbolicLink) {
  fs::path victim = dir.path() / "victim.txt";
  samplebbs::WriteBytes(victim, "precious");
  // Opening through the link would overwrite the victim, so the link itself has to give way to a
  // new file.
  fs::create_symlink(victim, dir.path() / "node" / "kimbra.$$$");
  File f = files.CreateOwn("kimbra.$$$");
  ASSERT_TRUE(f.IsOpen());
  EXPECT_FALSE(f.WriteAll("log", 3));
  EXPECT_FALSE(f.Close());
  EXPECT_FALSE(fs::is_symlink(dir.path() / "node" / "kimbra.$$$"));
  // Still the 8 bytes of "precious"; the 3 bytes of the log went to the new file.
  EXPECT_EQ(fs::file_size(victim), 8u);
  EXPECT_EQ(fs::file_size(dir.path() / "node" / "kimbra.$$$"), 3u);
}

// The current directory is the host's name for it, backslashes and all:
// relative names, full paths made from them and host paths that begin with
// it stay in it, never in the directory that it would name as a DOS path.
TEST_F(DosFilesTest, BackslashesInTheCurrentDirectoryAreNoSeparators) {
  // To the host this is one directory name. Read as a DOS path it would fold to b, which is why
  // the decoy of that name holds the same files with other contents.
  fs::path cwd = dir.path() / "a\\..\\b";
  fs::path decoy = dir.path() / "b";
  samplebbs::WriteBytes(cwd / "DORINFO1.DEF", "mine");
  samplebbs::WriteBytes(decoy / "DORINFO1.DEF", "the decoy's");
  samplebbs::WriteAreaFiles(cwd / "area", {{"MINE.ZIP", 1, 0}});
  samplebbs::WriteAreaFiles(decoy / "area", {{"DECOY.ZIP", 1, 0}});
  DosFileSystem here(
      posix,
      [this](std::string_view n) -> std::optional<std::string> {
        auto it = env.find(std::string(n));
        if (it == env.end()) return std::nullopt;
        return it->second;
      },
      cwd.string());
  EXPECT_EQ(*here.HostPath("dorinfo1.def"), (cwd / "DORINFO1.DEF").string());
  EXPECT_EQ(*here.HostPath("area\\mine.zip"), (cwd / "area" / "MINE.ZIP").string());
  // The current directory is cut off the front as it stands, and only the rest, /area\mine.zip, is
  // split at both separators.
  EXPECT_EQ(*here.HostPath(cwd.string() + "/area\\mine.zip"), (cwd / "area" / "MINE.ZIP").string());
  // Nothing named sub exists, so the remaining components are kept as written.
  EXPECT_EQ(*here.HostPath("sub/x"), (cwd / "sub" / "x").string());
  // Such a directory has no DOS form: its full path is the host's.
  std::string full = here.FullPath("area");
  // Split falls back to the host form when a component below the drive's root holds a backslash,
  // so the name is not upper-cased either.
  EXPECT_EQ(full, (cwd / "area").string());
  EXPECT_EQ(*here.HostPath(full), (cwd / "area").string());
  std::vector<std::string> names;
  // No sorting is needed: FindFirst puts the dots ahead of the other names, and there is one file.
  for (auto s = here.FindFirst(full + "/*.*", 0x31); s.Found(); s.Next()) names.push_back(s.Entry().name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "MINE.ZIP"}));
  names.clear();
  for (auto s = here.FindFirst("area\\*.zip", 0x31); s.Found(); s.Next()) names.push_back(s.Entry().name);
  EXPECT_EQ(names, std::vector<std::string>{"MINE.ZIP"});
  // DOS paths of the drive still mean what they say, ".." too.
  EXPECT_EQ(*here.HostPath("C:\\B\\DORINFO1.DEF"), (decoy / "DORINFO1.DEF").string());
  // The .. removes the whole odd name as one component, which leads to the real b.
  EXPECT_EQ(*here.HostPath("..\\b\\dorinfo1.def"), (decoy / "DORINFO1.DEF").string());
  // And a directory whose names hold none keeps its DOS form.
  EXPECT_EQ(files.FullPath("area"), "C:\\NODE\\AREA");
}

TEST_F(DosFilesTest, SearchAttributesAndDots) {
  fs::path area = dir.path() / "area";
  samplebbs::WriteAreaFiles(area, {{"readme.txt", 10, 0}, {"A.ZIP", 5, 0}, {".hidden", 1, 0}});
  fs::create_directories(area / "SUBDIR");
  // The read-only attribute follows from the missing write permission of the owner.
  chmod((area / "A.ZIP").c_str(), 0444);
  // A socket is neither a directory nor a regular file, so AttributesOf gives it the system
  // attribute.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sp = (area / "SOCK").string();
  // The path is copied without a bound below, and sun_path is short; a long temporary directory
  // must stop the test here.
  ASSERT_LT(sp.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sp.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(Names("C:\\AREA\\*.*"), (std::vector<std::string>{".", "..", "A.ZIP", "README.TXT", "SUBDIR"}));
  // 0x37 adds the hidden bit 02h and the system bit 04h: the five names above, the file with the
  // leading dot and the socket.
  EXPECT_EQ(Names("C:\\AREA\\*.*", 0x37).size(), 7u);  // hidden and system too
  std::map<std::string, uint8_t> attr;
  for (auto s = files.FindFirst("C:\\AREA\\*.*", 0x31); s.Found(); s.Next()) attr[s.Entry().name] = s.Entry().attr;
  EXPECT_EQ(attr["A.ZIP"], kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(attr["README.TXT"], kAttrArchive);
  EXPECT_EQ(attr["SUBDIR"] & kAttrDirectory, kAttrDirectory);
  close(sock);
  // The root of a drive has no dots.
  for (const auto& n : Names("C:\\*.*")) EXPECT_NE(n, "..");
  // A directory that cannot be listed gives a search that finds nothing.
  EXPECT_TRUE(Names("C:\\NOPE\\*.*").empty());
}

TEST_F(DosFilesTest, SearchWithANamePrefix) {
  samplebbs::WriteAreaFiles(dir.path() / "files", {{"NEWS.TXT", 1, 0}, {"NEWFILES.ZIP", 1, 0}, {"OLD.ZIP", 1, 0}});
  EXPECT_EQ(Names("C:\\FILES\\NEW*.*"), (std::vector<std::string>{"NEWFILES.ZIP", "NEWS.TXT"}));
}

TEST_F(DosFilesTest, LongNamesGetAliasesThatOpen) {
  samplebbs::WriteAreaFiles(dir.path() / "long", {{"a very long name.document", 7, 0}, {"AVERYL~1.DOC", 3, 0}});
  auto names = Names("C:\\LONG\\*.*");
  // AddCandidates gathers the real DOS names before it makes an alias, so the long name passes by
  // ~1, which a file already bears, whichever of the two the host lists first.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "AVERYL~1.DOC", "AVERYL~2.DOC"}));
  // The alias is stored nowhere: the lookup lists the directory again and has to arrive at the
  // same one.
  EXPECT_EQ(*files.HostPath("C:\\LONG\\AVERYL~2.DOC"), (dir.path() / "long" / "a very long name.document").string());
}

TEST_F(DosFilesTest, AnEmptyDirectoryListsItsDotsAlone) {
  fs::create_directories(dir.path() / "empty");
  EXPECT_EQ(Names("C:\\EMPTY\\*.*"), (std::vector<std::string>{".", ".."}));
  // The pattern applies to the dots as well, and neither has the extension ZIP.
  EXPECT_TRUE(Names("C:\\EMPTY\\*.ZIP").empty());
}

TEST_F(DosFilesTest, ANameOfTheLongestLengthIsFoundUnderItsAlias) {
  std::string longest = std::string(251, 'x') + ".zip";  // 255 bytes
  samplebbs::WriteAreaFiles(dir.path() / "long", {{"A.ZIP", 1, 0}, {longest, 9, 0}, {"B.ZIP", 2, 0}});
  std::map<std::string, int64_t> sizes;
  for (auto s = files.FindFirst("C:\\LONG\\*.ZIP", 0x31); s.Found(); s.Next()) sizes[s.Entry().name] = s.Entry().size;
  EXPECT_EQ(sizes, (std::map<std::string, int64_t>{{"A.ZIP", 1}, {"B.ZIP", 2}, {"XXXXXX~1.ZIP", 9}}));
  // The search above had the pattern *.ZIP while the lookup lists every name. Both give the same
  // alias because AddCandidates makes it before it applies the pattern.
  EXPECT_EQ(*files.HostPath("C:\\LONG\\XXXXXX~1.ZIP"), (dir.path() / "long" / longest).string());
}

TEST_F(DosFilesTest, ManyLikeLongNamesEachOpenTheirOwnFile) {
  // Past ~9 the alias stem gets shorter; a real file holds one alias.
  std::vector<samplebbs::AreaFile> like = {{"REPORT~3.TXT", 1000, 0}};
  // The size is the file's number, from 0 to 29, and so tells later which file an alias opened;
  // the real DOS name has 1000.
  for (int i = 0; i < 30; ++i) like.push_back({"report_2023_" + std::to_string(i) + ".txt", i, 0});
  samplebbs::WriteAreaFiles(dir.path() / "reports", like);
  std::map<std::string, int64_t> sizes;
  for (auto s = files.FindFirst("C:\\REPORTS\\*.TXT", 0x31); s.Found(); s.Next())
    sizes[s.Entry().name] = s.Entry().size;
  ASSERT_EQ(sizes.size(), 31u);
  EXPECT_EQ(sizes["REPORT~3.TXT"], 1000);
  // Thirty aliases that skip the taken ~3 run from 1 to 31. With two digits the stem drops to five
  // letters, so that REPOR~31 still has eight characters.
  EXPECT_TRUE(sizes.count("REPOR~31.TXT"));
  std::set<std::string> hosts;
  for (const auto& [alias, size] : sizes) {
    auto host = files.HostPath("C:\\REPORTS\\" + alias);
    ASSERT_TRUE(host) << alias;
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(*host)), size) << alias;
    hosts.insert(*host);
  }
  // No two aliases lead to the same host file.
  EXPECT_EQ(hosts.size(), 31u);
}

TEST(PackDosTimeTest, HeldToTheDosRange) {
  uint32_t t1970 = PackDosTime(samplebbs::LocalNoon(1970, 6, 1));
  // The year is stored as an offset from 1980, so the earliest date has only month 1 and day 1
  // set.
  EXPECT_EQ(t1970 >> 16, (1u << 5) | 1u);
  uint32_t t2200 = PackDosTime(samplebbs::LocalNoon(2200, 1, 1));
  EXPECT_EQ(t2200 >> 16, (127u << 9) | (12u << 5) | 31u);
  uint32_t t = PackDosTime(samplebbs::LocalNoon(1994, 3, 5));
  // 1994 is stored as 14, above four bits of month and five of day.
  EXPECT_EQ(t >> 16, (14u << 9) | (3u << 5) | 5u);
  // The hour is the top five bits of the low word; 12 shows that the packed time is local.
  EXPECT_EQ((t & 0xFFFF) >> 11, 12u);
}

}  // namespace
}  // namespace platform
