/*
 * Checks the file catalogue from its small parts up to whole directories. The first tests call the
 * line and column functions on values made by hand, and one fills a DirectoryTable through Add
 * alone. The TableTest cases lay out files on a simulated disk, turn a path into a pattern with
 * MakeSearchPattern, read it with BuildDirectoryTable and then ask the table by name. Several run
 * search after search into one table, so they also need each build to drop what the last one left.
 */
#include "door/catalogue.h"

#include <gtest/gtest.h>

#include "tests/sim_session.h"
#include "tests/str255_printing.h"
#include "tests/test_program.h"

namespace door {
namespace {

using testing_support::MemoryBbs;
using testing_support::Noon;

// Packs the date as DOS does: years since 1980 from bit 9, month from bit 5, day below, all moved
// to the high 16 bits with the time left at zero. 5 March 1994 is 14 << 9 | 3 << 5 | 5 = 7269.
// Seven year bits end at 2107. Month and day go in unchecked, so that a test can make a month of 0
// or 13.
DirEntry Dated(int y, int m, int d, int64_t size = 0) {
  DirEntry e;
  e.EntryTime = static_cast<uint32_t>(((y - 1980) << 9 | m << 5 | d)) << 16;
  e.EntrySize = size;
  return e;
}

// The edges are what count here: two characters at the line's start make a file line, one does
// not. A plus sign makes a continuation only when nothing but blanks stands before it, so " a + b"
// is a comment, and it wins over a name that follows it, as in "+A.ZIP".
TEST(LineKinds, AsBothProgramsSeeThem) {
  struct Case {
    const char* line;
    LineKind kind;
  } cases[] = {
      {"README.TXT   A file", LineKind::kFile},
      {"AB", LineKind::kFile},
      {"", LineKind::kComment},
      {"x", LineKind::kComment},
      {"+", LineKind::kContinuation},
      {"+more", LineKind::kContinuation},
      {"    + more text", LineKind::kContinuation},
      {" a + b", LineKind::kComment},
      {" ====", LineKind::kComment},
      {"+A.ZIP       desc", LineKind::kContinuation},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyLine(c.line), c.kind) << "[" << c.line << "]";
}

TEST(Columns, SizeAndDate) {
  struct SizeCase {
    int64_t size;
    // Sizes are set to the right in eight places with a blank after them. A ninth digit widens the
    // column rather than being cut.
    const char* column;
  } sizes[] = {{0, "       0 "}, {12345678, "12345678 "}, {123456789, "123456789 "}, {5368709120LL, "5368709120 "}};
  for (const auto& c : sizes) EXPECT_EQ(FormatSizeColumn(Dated(1994, 1, 1, c.size)), c.column);
  struct DateCase {
    int y, m, d;
    // The year shows two digits only, so 2107 reads "07", while the key keeps all four. A month
    // outside 1 to 12 shows question marks but still goes into the key as it is: year 1994, month
    // 13, day 5 gives 19941305. The marks are escaped because two of them before a minus sign
    // would form a trigraph.
    const char* column;
    int32_t key;
  } dates[] = {{1980, 1, 1, " 1-Jan-80", 19800101},     {1994, 3, 5, " 5-Mar-94", 19940305},
               {2000, 2, 29, "29-Feb-00", 20000229},    {2003, 1, 15, "15-Jan-03", 20030115},
               {2009, 12, 31, "31-Dec-09", 20091231},   {2026, 12, 21, "21-Dec-26", 20261221},
               {2107, 12, 31, "31-Dec-07", 21071231},   {1994, 0, 5, " 5-\?\?\?-94", 19940005},
               {1994, 13, 5, " 5-\?\?\?-94", 19941305}, {1994, 5, 0, " 0-May-94", 19940500}};
  for (const auto& c : dates) {
    EXPECT_EQ(FormatDateColumn(Dated(c.y, c.m, c.d)), c.column);
    EXPECT_EQ(EntryDateKey(Dated(c.y, c.m, c.d)), c.key);
  }
  // Keys must sort across the century, which the two-digit years 99 and 00 of the column would
  // not.
  EXPECT_LT(EntryDateKey(Dated(1999, 12, 31)), EntryDateKey(Dated(2000, 1, 1)));
  EXPECT_EQ(FormatNameColumn("A.ZIP"), "A.ZIP       ");
  EXPECT_EQ(FormatNameColumn("ABCDEFGH.ZIP"), "ABCDEFGH.ZIP");
}

// The session is built from the machine and the program, so both must be declared before it:
// members are made in the order they stand here.
struct TableTest : ::testing::Test {
  TableTest() : s(bbs.machine, program) {}
  MemoryBbs bbs;
  testing_support::TestProgram program;
  Session s;
  DirectoryTable table;
};

// Entries added one by one, with no room reserved: the table grows many
// times over, and each growth must keep the directory order and the order
// of names that come twice.
TEST(DirectoryTableTest, GrowingKeepsTheOrderOfEntriesAndOfTwins) {
  DirectoryTable table;
  constexpr int kEntries = 3000;
  for (int i = 0; i < kEntries; ++i) {
    // Every tenth entry repeats the name of the one five before it.
    std::string name = i % 10 == 9 ? "N" + std::to_string(i - 5) : "N" + std::to_string(i);
    // The size holds the entry's number, which tells twins apart: entries 4 and 9 are both named
    // N4, with sizes 4 and 9.
    table.Add({0x20, 0, i, name});
  }
  ASSERT_EQ(table.EntryCount(), static_cast<size_t>(kEntries));
  for (int i = 0; i < kEntries; ++i) EXPECT_EQ(table.Entry(i).EntrySize, i) << i;
  // Entries 4, 14, 24 and so on are the ones whose name comes again five places later.
  for (int i = 4; i < kEntries; i += 10) {
    std::string name = "N" + std::to_string(i);
    const DirEntry* first = FindDirEntry(table, Str255(name));
    ASSERT_NE(first, nullptr) << name;
    EXPECT_EQ(first->EntrySize, i);
    const DirEntry* twin = table.NextSameName(first);
    ASSERT_NE(twin, nullptr) << name;
    EXPECT_EQ(twin->EntrySize, i + 5);
    EXPECT_EQ(table.NextSameName(twin), nullptr) << name;
  }
  EXPECT_EQ(table.Lookup("N9"), nullptr);  // only ever a twin's place
  // The name field is upper-cased and loses its trailing blank before the lookup. Comparing
  // addresses shows that both ways lead to the very same entry.
  EXPECT_EQ(FindDirEntry(table, "n12 "), &table.Entry(12));
  EXPECT_EQ(FindDirEntry(table, "N1234567890123"), nullptr);  // longer than any name
  table.Clear();
  EXPECT_EQ(table.EntryCount(), 0u);
  EXPECT_EQ(FindDirEntry(table, "N0"), nullptr);
  // A cleared table must take new entries, and must answer with the new N0 of size 7, not the old
  // one of size 0.
  table.Add({0x20, 0, 7, "N0"});
  ASSERT_NE(FindDirEntry(table, "N0"), nullptr);
  EXPECT_EQ(FindDirEntry(table, "N0")->EntrySize, 7);
}

// A path that is a directory gets a separator and "*.*", and one already ending in the separator
// gets no second. NEW does not exist, so the mask is joined straight to its name and the search
// falls in the directory above. An empty path stands for the current directory.
TEST_F(TableTest, SearchPatterns) {
  bbs.disk().AddDirectory((bbs.root() / "files" / "upload").string());
  EXPECT_EQ(MakeSearchPattern(s, "C:\\FILES\\UPLOAD"), "C:\\FILES\\UPLOAD\\*.*");
  EXPECT_EQ(MakeSearchPattern(s, "c:\\files\\upload\\"), "C:\\FILES\\UPLOAD\\*.*");
  EXPECT_EQ(MakeSearchPattern(s, "C:\\FILES\\NEW"), "C:\\FILES\\NEW*.*");
  EXPECT_EQ(MakeSearchPattern(s, "C:\\"), "C:\\*.*");
  EXPECT_EQ(MakeSearchPattern(s, ""), "C:\\NODE\\*.*");
  // With "*.*" the pattern would have 80 characters. The limit of 79 cuts the last one, which
  // leaves "*." at the end.
  std::string deep = "C:\\" + std::string(74, 'D');  // 77 characters
  EXPECT_EQ(MakeSearchPattern(s, deep).length(), 79u);
  EXPECT_EQ(MakeSearchPattern(s, deep), deep + "*.");
  // A path in the host's own form keeps its case and its kind of separator.
  std::string host = (bbs.root() / "files" / "upload").string();
  EXPECT_EQ(MakeSearchPattern(s, host), host + "/*.*");
}

TEST_F(TableTest, LookupIgnoresCaseAndCountsDots) {
  bbs.WriteAreaFiles(bbs.root() / "area",
                     {{"readme.txt", 3, Noon(1994, 3, 5)}, {"BIG.ZIP", 1, Noon(2001, 1, 1)}, {".secret", 1, 0}});
  bbs.disk().AddDirectory((bbs.root() / "area" / "SUBDIR").string());
  BuildDirectoryTable(s, MakeSearchPattern(s, "C:\\AREA"), table);
  EXPECT_EQ(table.EntryCount(), 5u);  // . .. README.TXT BIG.ZIP SUBDIR
  // Blanks that pad the name field are ignored, but text after a blank is not: "README.TXT A"
  // below finds nothing, and neither does a name one letter short.
  const DirEntry* e = FindDirEntry(table, "README.TXT  ");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->EntrySize, 3);
  EXPECT_EQ(EntryDateKey(*e), 19940305);
  ASSERT_NE(FindDirEntry(table, "big.zip"), nullptr);
  ASSERT_NE(FindDirEntry(table, "subdir"), nullptr);
  EXPECT_EQ(FindDirEntry(table, "subdir")->EntrySize, 0);
  EXPECT_EQ(FindDirEntry(table, ".SECRET"), nullptr);
  EXPECT_EQ(FindDirEntry(table, "README.TX"), nullptr);
  EXPECT_EQ(FindDirEntry(table, "README.TXT A"), nullptr);
  // The same table is built again, so this also shows that the earlier entries are gone after a
  // search that finds nothing.
  BuildDirectoryTable(s, MakeSearchPattern(s, "C:\\MISSING"), table);
  EXPECT_EQ(table.EntryCount(), 0u);
  EXPECT_EQ(FindDirEntry(table, "README.TXT"), nullptr);
}

// A name that the search passes by (here one that is no file or
// directory) is not found, and does not hide a twin of the same name after
// it; the same answers before and after the table has looked at every name.
TEST_F(TableTest, NamesPassedByHideNoTwin) {
  struct Case {
    const char* name;
    bool special_first;
  } cases[] = {{"special first", true}, {"file first", false}};
  // Each case has a directory of its own, so that the files of the first are not seen by the
  // second. The names differ in case only and become one name in the table; the sizes 5 and 6 tell
  // which file was found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path area = bbs.root() / (c.special_first ? "one" : "two");
    bbs.disk().AddDirectory(area.string());
    if (c.special_first) bbs.disk().AddSpecial((area / "x.zip").string());
    bbs.disk().AddSizedFile((area / "X.ZIP").string(), 5);
    if (!c.special_first) bbs.disk().AddSpecial((area / "x.zip").string());
    bbs.disk().AddSizedFile((area / "x.Zip").string(), 6);
    BuildDirectoryTable(s, MakeSearchPattern(s, "C:\\" + std::string(c.special_first ? "ONE" : "TWO")), table);
    for (bool all_looked_at : {false, true}) {
      SCOPED_TRACE(all_looked_at ? "after the count" : "before the count");
      if (all_looked_at) {
        EXPECT_EQ(table.EntryCount(), 4u);  // . .. X.ZIP x.Zip
      }
      const DirEntry* first = FindDirEntry(table, "x.zip");
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->EntrySize, 5);
      const DirEntry* second = table.NextSameName(first);
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(second->EntrySize, 6);
      EXPECT_EQ(table.NextSameName(second), nullptr);
    }
  }
}

TEST_F(TableTest, TwentyThousandFilesAllFoundFirstWins) {
  std::vector<samplebbs::AreaFile> files;
  for (int i = 0; i < 20000; ++i) files.push_back({"F" + std::to_string(i) + ".ZIP", i, Noon(1995, 1, 1)});
  files.push_back({"f7.zip", 99, Noon(1995, 1, 1)});  // a twin that differs in case only
  bbs.WriteAreaFiles(bbs.root() / "big", files);
  BuildDirectoryTable(s, MakeSearchPattern(s, "C:\\BIG"), table);
  // The 20000 files, the one twin, and the two entries "." and ".." make 20003.
  EXPECT_EQ(table.EntryCount(), 20003u);
  for (int i = 0; i < 20000; ++i) {
    const DirEntry* e = FindDirEntry(table, "f" + std::to_string(i) + ".zip");
    ASSERT_NE(e, nullptr) << i;
  }
  // The first F7.ZIP is found by walking the entries in order, without the name lookup, so that
  // the lookup can then be held against it.
  const DirEntry* first = nullptr;
  for (size_t i = 0; i < table.EntryCount(); ++i) {
    if (table.Entry(i).EntryName == "F7.ZIP") {
      first = &table.Entry(i);
      break;
    }
  }
  EXPECT_EQ(FindDirEntry(table, "F7.ZIP"), first);
  ASSERT_NE(table.NextSameName(first), nullptr);
  EXPECT_EQ(table.NextSameName(table.NextSameName(first)), nullptr);
}

// Why an area directory cannot be listed, for each way it can fail, with
// and without the separator at its end: the host path and the reason, and
// nothing for one that can be listed, empty or not. DOS_DRIVE_D is not
// set.
TEST_F(TableTest, AnAreaDirectoryThatCannotBeListedSaysWhy) {
  bbs.WriteAreaFiles(bbs.root() / "files", {{"GOOD.ZIP", 1, Noon(1995, 1, 1)}});
  bbs.WriteAreaFiles(bbs.root() / "files" / "good", {{"A.ZIP", 1, Noon(1995, 1, 1)}});
  bbs.disk().AddDirectory((bbs.root() / "files" / "empty").string());
  bbs.WriteAreaFiles(bbs.root() / "files" / "locked", {{"B.ZIP", 1, Noon(1995, 1, 1)}});
  bbs.disk().MakeUnreadable((bbs.root() / "files" / "locked").string());
  const std::string files = (bbs.root() / "files").string();
  // A directory that exists is named in the message as the host spells it ("locked"), a missing
  // one as the caller wrote it ("NOWHERE"). A separator at the end does not show in either.
  struct Case {
    const char* path;
    std::string failure;  // "" for none
  } cases[] = {
      {"C:\\FILES\\GOOD", ""},
      {"C:\\FILES\\GOOD\\", ""},
      {"C:\\FILES\\EMPTY", ""},
      // The pattern of a missing name lists the directory above it, where
      // GOOD.ZIP is found: the area's directory is still none.
      {"C:\\FILES\\GOOD.ZIP", "cannot read " + files + "/GOOD.ZIP: Not a directory"},
      {"C:\\FILES\\NOWHERE", "cannot read " + files + "/NOWHERE: No such file or directory"},
      {"C:\\FILES\\NOWHERE\\", "cannot read " + files + "/NOWHERE: No such file or directory"},
      {"C:\\FILES\\LOCKED", "cannot read " + files + "/locked: Permission denied"},
      {"C:\\FILES\\LOCKED\\", "cannot read " + files + "/locked: Permission denied"},
      {"D:\\FILES", "cannot read D:\\FILES: drive D: is not mapped (no DOS_DRIVE_D)"},
  };
  for (const Case& c : cases) {
    // The pattern, the table and the question must belong together: AreaDirectoryFailure draws on
    // what the search with this very pattern left in the table.
    Str255 pattern = MakeSearchPattern(s, c.path);
    BuildDirectoryTable(s, pattern, table);
    EXPECT_EQ(AreaDirectoryFailure(s, c.path, pattern, table).value_or(""), c.failure) << c.path;
  }
}

}  // namespace
}  // namespace door
