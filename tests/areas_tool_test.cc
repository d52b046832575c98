// tolvex-areas, the real tool: a text compiles to FILES.RA and lists back
// as itself, bad lines and command lines are refused without a file left
// behind, and the scanner walks a compiled FILES.RA as it walks the host's.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/sanitizer.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Names;
using testing_support::ProgramOptions;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::ToolRun;

// Runs the built tolvex-areas as a separate process and compares its exit code, both output
// streams and the files it leaves with exact expectations. Each test writes its inputs into its
// own temporary directory, calls the tool there, and reads back what was written or listed.
// Records made by the sample BBS encoder serve as the independent measure of the compiled bytes.
// The last test goes further and runs the scanner itself over a host's FILES.RA and over its
// recompiled listing, and wants the same session from both.
constexpr char kHeader[] = "# number|name|path|security|flags A B C D, flag 1 first (X set, - clear)\n";
// Bytes of one record. As the tests below use it: the name's length byte at 0 with 31 bytes of
// room, the path's length byte at 32 with 81 bytes of room, security and the four flag bytes in
// 114 to 119, and six bytes from 120 that the scanner does not read.
constexpr size_t kRecord = 126;

// The tool runs with the temporary directory as its working directory, so arguments are bare file
// names and the expected messages can name them without a path that changes from run to run.
struct AreasToolTest : ::testing::Test {
  ToolRun Tool(const std::vector<std::string>& args) {
    return testing_support::RunTool(AREAS_TOOL_PATH, args, dir.path());
  }
  void Write(const std::string& name, const std::string& bytes) { samplebbs::WriteBytes(dir.path() / name, bytes); }
  std::string Read(const std::string& name) { return ReadFile(dir.path() / name); }
  testing_support::TempDir dir;
};

// Goes from a loosely written text to bytes, from the bytes to the canonical text, and from that
// text to bytes again. The second round shows that the listing loses nothing the compiler needs.
TEST_F(AreasToolTest, CompileAndListRoundTrip) {
  // As a sysop may write it: CR LF, comments, blank lines, blanks around
  // the fields, lower-case x, flags without blanks, records out of order.
  Write("AREAS.TXT",
        "# The areas of the board\r\n"
        "\r\n"
        " 4 | Games (members) | C:\\FILES\\GAMES | 10 | x------- -------- -------- --------\r\n"
        "1|General Uploads|C:\\FILES\\UPLOADS|10|-------- -------- -------- --------\r\n"
        "   # gap: record 3 stays blank\r\n"
        "2|Sysop Only|C:\\FILES\\SYSOP|100|XXXXXXXX" +
            std::string(23, '-') + "X\r\n" +
            "7|100%25 %7C pipes%20|/srv/bbs/files/odd|65535|-X------ --X----- ---X---- ----X---\r\n");
  ToolRun r = Tool({"compile", "AREAS.TXT", "FILES.RA"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  std::string compiled = Read("FILES.RA");
  // The highest record number sets the size, not the count of lines: four areas numbered up to 7
  // give 7 * 126 = 882 bytes.
  ASSERT_EQ(compiled.size(), 7 * kRecord);
  // Record n starts at (n - 1) * 126, so the missing record 3 is at 252. A gap is filled with zero
  // bytes, which keeps the later records at the places their numbers ask for.
  EXPECT_EQ(compiled.substr(2 * kRecord, kRecord), std::string(kRecord, '\0'));
  // The first character of a group is flag 1 and becomes bit 0, so "x-------" is 0x01. The blanks
  // around the fields must not reach the record.
  EXPECT_EQ(compiled.substr(3 * kRecord, kRecord),
            samplebbs::EncodeFileAreaRecord({"Games (members)", "C:\\FILES\\GAMES", 10, {0x01, 0, 0, 0}}));
  // The flags were written as 32 characters without blanks: eight X fill group A as 0xFF, and the
  // X in the last place is flag 8 of group D, bit 7, so 0x80.
  EXPECT_EQ(compiled.substr(kRecord, kRecord),
            samplebbs::EncodeFileAreaRecord({"Sysop Only", "C:\\FILES\\SYSOP", 100, {0xFF, 0, 0, 0x80}}));

  // Canonical means sorted by number, without comments or blank records, with capital X and flags
  // in groups of eight. A % or | inside a name, and a blank at its end, stay escaped, because the
  // compiler would otherwise read them as an escape, a field border or padding.
  std::string canonical = std::string(kHeader) +
                          "1|General Uploads|C:\\FILES\\UPLOADS|10|-------- -------- -------- --------\n"
                          "2|Sysop Only|C:\\FILES\\SYSOP|100|XXXXXXXX -------- -------- -------X\n"
                          "4|Games (members)|C:\\FILES\\GAMES|10|X------- -------- -------- --------\n"
                          "7|100%25 %7C pipes%20|/srv/bbs/files/odd|65535|-X------ --X----- ---X---- ----X---\n";
  r = Tool({"list", "FILES.RA"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, canonical);

  // The canonical text compiles to the same bytes and lists as itself.
  Write("CANON.TXT", canonical);
  r = Tool({"compile", "CANON.TXT", "AGAIN.RA"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Read("AGAIN.RA"), compiled);
  r = Tool({"list", "AGAIN.RA"});
  EXPECT_EQ(r.out, canonical);
  // The whole directory is compared, so a temporary file left by either compile would fail here.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"AREAS.TXT", "CANON.TXT", "FILES.RA", "AGAIN.RA"}));
}

// Each kind of bad line must name its file, line and reason, and must leave the target as it was,
// whether that means the old bytes or no file.
TEST_F(AreasToolTest, BadLinesAreReportedAndNoFileIsWritten) {
  const std::string good = "1|General Uploads|C:\\FILES\\UPLOADS|10|-------- -------- -------- --------\n";
  const std::string flags = "|-------- -------- -------- --------";
  // The length cases go one past the room: 32 characters of name against 31, and "C:\" plus 79
  // characters, 82 in all, against 81. The number cases take both sides of the range, 0 and
  // 1000000.
  struct Case {
    std::string line;
    std::string message;
  } cases[] = {
      {"2|Name|C:\\X|10", "expected 5 fields (number|name|path|security|flags), found 4"},
      {"two|Name|C:\\X|10" + flags, "bad record number \"two\" (digits only, 1 to 999999)"},
      {"1|Again|C:\\X|10" + flags, "record number 1 is given twice (first on line 2)"},
      {"0|Name|C:\\X|10" + flags, "record number 0 is out of range (1 to 999999)"},
      {"1000000|Name|C:\\X|10" + flags, "record number 1000000 is out of range (1 to 999999)"},
      {"2|Name|C:\\X|high" + flags, "bad security \"high\" (a number from 0 to 65535)"},
      {"2|Name|C:\\X|10|XXXXXXXX",
       "bad flags \"XXXXXXXX\" (four groups of eight X or -, as X------- -------- -------- "
       "--------)"},
      {"2|" + std::string(32, 'N') + "|C:\\X|10" + flags, "name is 32 characters long; the record has room for 31"},
      {"2|Name|C:\\" + std::string(79, 'P') + "|10" + flags, "path is 82 characters long; the record has room for 81"},
      {"2|50% off|C:\\X|10" + flags, "name has a % without two hex digits after it (write %25 for a % sign)"},
  };
  for (const auto& c : cases) {
    for (bool existing : {false, true}) {
      // The round before may have left its FILES.RA, so it is removed before this round decides
      // whether one exists.
      fs::remove(dir.path() / "FILES.RA");
      if (existing) Write("FILES.RA", "the host's old bytes");
      // CR LF line ends: the number is still the line's.
      Write("AREAS.TXT", "# areas\r\n" + good + c.line + "\r\n" + "# end\r\n");
      ToolRun r = Tool({"compile", "AREAS.TXT", "FILES.RA"});
      EXPECT_EQ(r.exit_code, 1) << c.line;
      EXPECT_EQ(r.err, "AREAS.TXT:3: " + c.message + "\ntolvex-areas: FILES.RA not written\n") << c.line;
      EXPECT_EQ(r.out, "");
      if (existing) {
        // The directory listing below adds that no half-written file stands beside the old one.
        EXPECT_EQ(Read("FILES.RA"), "the host's old bytes") << c.line;
        EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"AREAS.TXT", "FILES.RA"})) << c.line;
      } else {
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"AREAS.TXT"}) << c.line;
      }
    }
  }
  // Every bad line is reported, each with its number.
  Write("AREAS.TXT", "x\n" + good + "\n\n1|dup|C:\\X|1" + flags + "\n");
  ToolRun r = Tool({"compile", "AREAS.TXT", "FILES.RA"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "AREAS.TXT:1: expected 5 fields (number|name|path|security|flags), found 1\n"
            "AREAS.TXT:5: record number 1 is given twice (first on line 2)\n"
            "tolvex-areas: FILES.RA not written\n");
  // A FILES.RA that cannot be written is reported; nothing is left beside it.
  Write("AREAS.TXT", good);
  fs::remove(dir.path() / "FILES.RA");
  // A directory under the target's name makes the write fail for root as well, where a missing
  // write permission would not.
  fs::create_directory(dir.path() / "FILES.RA");
  r = Tool({"compile", "AREAS.TXT", "FILES.RA"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.starts_with("tolvex-areas: cannot write FILES.RA: ")) << r.err;
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"AREAS.TXT", "FILES.RA"}));
  EXPECT_TRUE(fs::is_directory(dir.path() / "FILES.RA"));
}

// Wrong usage gives code 64 with the usage text on stderr; a well-formed command that cannot do
// its work gives code 1 without it.
TEST_F(AreasToolTest, CommandLine) {
  // One good record lets the wrong "list" command lines fail for their arguments alone, and serves
  // the one listing that succeeds.
  Write("FILES.RA", samplebbs::EncodeFileAreaRecord({"One", "C:\\ONE", 0, {}}));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // the start of standard output
    std::string err;  // the start of standard error
  } cases[] = {
      {{}, 64, "", "tolvex-areas: no command given\nUsage: tolvex-areas compile AREAS.TXT FILES.RA\n"},
      {{"frobnicate"}, 64, "", "tolvex-areas: unknown command frobnicate\nUsage: "},
      {{"compile", "AREAS.TXT"}, 64, "", "tolvex-areas: compile takes AREAS.TXT and FILES.RA\nUsage: "},
      {{"compile", "A", "B", "C"}, 64, "", "tolvex-areas: compile takes AREAS.TXT and FILES.RA\nUsage: "},
      {{"list"}, 64, "", "tolvex-areas: list takes FILES.RA\nUsage: "},
      {{"list", "FILES.RA", "more"}, 64, "", "tolvex-areas: list takes FILES.RA\nUsage: "},
      {{"--help"}, 0, "Usage: tolvex-areas compile AREAS.TXT FILES.RA\n", ""},
      {{"--version"}, 0, "tolvex-areas 1.", ""},
      {{"list", "MISSING.RA"}, 1, "", "tolvex-areas: cannot read MISSING.RA: No such file or directory\n"},
      {{"compile", "MISSING.TXT", "NEW.RA"},
       1,
       "",
       "tolvex-areas: cannot read MISSING.TXT: No such file or directory\n"},
      {{"list", "FILES.RA"}, 0, std::string(kHeader) + "1|One|C:\\ONE|0|", ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << shown;
    // Only the start is compared, so the usage text and the version number may grow without a
    // change here.
    EXPECT_TRUE(r.out.starts_with(c.out)) << shown << "\n" << r.out;
    // Each text starts with the empty string, so the comparison above says nothing when "" is
    // expected. This one turns "" into a demand for no output at all.
    EXPECT_EQ(r.out.empty(), c.out.empty()) << shown;
    EXPECT_TRUE(r.err.starts_with(c.err)) << shown << "\n" << r.err;
    EXPECT_EQ(r.err.empty(), c.err.empty()) << shown;
  }
  // The refused compiles name A, B and NEW.RA as files; none of them may have come into being.
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"FILES.RA"});
}

// Input without a bound: a device, a pipe that never ends, a sparse
// FILES.RA of 4 GiB, and a text whose FILES.RA needs more memory than the
// tool has. Each is a message and exit code 1, soon, under a 1 GiB (or
// less) address space; nothing is written.
TEST_F(AreasToolTest, EndlessInputIsRefusedWithAMessage) {
  std::string sparse = (dir.path() / "SPARSE.RA").string();
  { std::ofstream(sparse, std::ios::binary) << "x"; }
  // Growing the one-byte file leaves a hole, so 4 GiB of length costs almost no disk space.
  fs::resize_file(sparse, uint64_t{4} << 30);
  // A text of one line whose record number asks for 999999 * 126 = 125999874 bytes of FILES.RA,
  // far more than the 64 MiB of address space its case allows.
  Write("HIGH.TXT", "999999|High|C:\\HIGH|0|-------- -------- -------- --------\n");
  // The byte limits in the messages are the tool's own: 999999 records of 126 bytes for a
  // FILES.RA, and 128 * 1048576 = 134217728 for a text.
  struct Case {
    std::vector<std::string> args;
    std::string stdin_command;
    uint64_t address_space = uint64_t{1} << 30;
    std::string err;
  } cases[] = {
      {{"list", "/dev/zero"},
       "",
       uint64_t{1} << 30,
       "tolvex-areas: cannot read /dev/zero: not a regular file or a pipe\n"},
      {{"compile", "/dev/zero", "NEW.RA"},
       "",
       uint64_t{1} << 30,
       "tolvex-areas: cannot read /dev/zero: not a regular file or a pipe\n"},
      {{"list", "/dev/stdin"},
       "exec cat /dev/zero",
       uint64_t{1} << 30,
       "tolvex-areas: cannot read /dev/stdin: longer than 125999874 bytes\n"},
      {{"compile", "/dev/stdin", "NEW.RA"},
       "exec cat /dev/zero",
       uint64_t{1} << 30,
       "tolvex-areas: cannot read /dev/stdin: longer than 134217728 bytes\n"},
      {{"list", "SPARSE.RA"},
       "",
       uint64_t{1} << 30,
       "tolvex-areas: cannot read SPARSE.RA: longer than 125999874 bytes\n"},
      {{"compile", "HIGH.TXT", "NEW.RA"}, "", uint64_t{64} << 20, "tolvex-areas: out of memory\n"},
  };
  for (const auto& c : cases) {
    // Under the sanitizer no address-space limit can hold; the bounds must
    // hold without one, and only running out of memory needs it.
    bool out_of_memory = c.err == "tolvex-areas: out of memory\n";
    // Without the limit the compile of HIGH.TXT would succeed, and its message would never come.
    if (testing_support::kUnderSanitizer && out_of_memory) continue;
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    ProgramOptions o;
    o.program = AREAS_TOOL_PATH;
    o.args = c.args;
    o.cwd = dir.path();
    o.stdin_command = c.stdin_command;
    // A case without a feeding command gets an empty standard input, so the tool cannot wait on
    // the terminal of whoever runs the tests.
    if (c.stdin_command.empty()) o.stdin_path = "/dev/null";
    o.address_space_limit = testing_support::kUnderSanitizer ? 0 : c.address_space;
    // The messages go to a file in the same directory. It is read first and then removed, so that
    // the comparison of names below sees only what the tool itself left.
    o.stderr_path = (dir.path() / "err").string();
    RunningProgram p(o);
    // The time limit is part of the test: a tool that tried to read an endless pipe to its end
    // would fail here instead of hanging the run.
    EXPECT_EQ(p.Wait(std::chrono::seconds(30)), 1) << shown;
    EXPECT_EQ(p.local_output(), "") << shown;
    EXPECT_EQ(Read("err"), c.err) << shown;
    fs::remove(dir.path() / "err");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"HIGH.TXT", "SPARSE.RA"})) << shown;
  }
}

// A FILES.RA that is a link to the host's file elsewhere: the link stays,
// the file it names gets the records, written beside it at once, with its
// owner, group and mode as they were.
TEST_F(AreasToolTest, CompilingOntoALinkWritesTheFileItNames) {
  fs::create_directories(dir.path() / "host");
  fs::path real = dir.path() / "host" / "files.ra";
  Write("host/files.ra", "old records");
  // Only root may give a file to another user, so the owner and group are set, and later checked,
  // in a root run alone.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
  }
  // An unusual mode on purpose. A new file under the common umask 022 would get 0644, so 0604
  // afterwards shows that the mode was carried over.
  fs::permissions(real, fs::perms(0604));
  // The target of the link is relative and resolves from the directory of the link, not from that
  // of the file it names.
  fs::create_symlink(fs::path("host") / "files.ra", dir.path() / "FILES.RA");
  Write("AREAS.TXT", "1|One|C:\\ONE|0|-------- -------- -------- --------\n");
  ToolRun r = Tool({"compile", "AREAS.TXT", "FILES.RA"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // is_symlink looks at the name itself. Renaming a new file over FILES.RA would have turned the
  // link into a plain file and left the host's records old.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "FILES.RA"));
  EXPECT_EQ(ReadFile(real), samplebbs::EncodeFileAreaRecord({"One", "C:\\ONE", 0, {}}));
  struct stat st {};
  // stat follows names to the file now in place, so it sees the new file if the old one was
  // replaced.
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  // Checks the directory of the real file, since a temporary file would be written there and not
  // beside the link.
  EXPECT_EQ(Names(dir.path() / "host"), std::set<std::string>{"files.ra"});
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"AREAS.TXT", "FILES.RA", "host"}));
}

// Two kinds of damage with different outcomes: a file cut short is an error with code 1, a length
// byte that is too large is only a note with code 0.
TEST_F(AreasToolTest, ListingOfDamagedFiles) {
  std::string one = samplebbs::EncodeFileAreaRecord({"One", "C:\\ONE", 0, {}});
  // The file ends inside record 3: listed up to there, as far as the
  // scanner walks it, then refused.
  Write("PARTIAL.RA", one + one + one.substr(0, 100));
  // 126 + 126 + 100 bytes: two whole records and 100 bytes of a third. Both whole records must be
  // on stdout although the command fails.
  ToolRun r = Tool({"list", "PARTIAL.RA"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string(kHeader) + "1|One|C:\\ONE|0|-------- -------- -------- --------\n" +
                       "2|One|C:\\ONE|0|-------- -------- -------- --------\n");
  EXPECT_EQ(r.err,
            "PARTIAL.RA: the file ends inside record 3 (100 of 126 bytes), where the scanner stops with run-time error "
            "100; the records before it are listed\n");
  // A length byte beyond the room reads as the room, with a note.
  std::string damaged = samplebbs::EncodeFileAreaRecord({std::string(31, 'N'), "C:\\ONE", 0, {}});
  // 0xC8 is 200, well beyond the 31 bytes of room. The name fills its room, so reading the length
  // as 31 gives back exactly the name that was encoded.
  damaged[0] = '\xC8';
  Write("DAMAGED.RA", damaged);
  r = Tool({"list", "DAMAGED.RA"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            std::string(kHeader) + "1|" + std::string(31, 'N') + "|C:\\ONE|0|-------- -------- -------- --------\n");
  EXPECT_EQ(r.err,
            "DAMAGED.RA: record 1: the name's length byte 200 is beyond its room of 31; listed as 31 characters, as "
            "the scanner reads it\n");
}

// The host's FILES.RA of the sample BBS, with areas that ask for flags of
// every group, full-length names and paths, and bytes in every place the
// scanner does not read; its listing compiled into FILES.RA instead walks
// the same for every caller, byte for byte.
TEST_F(AreasToolTest, ScannerWalksTheCompiledFileAsTheHosts) {
  samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr));
  samplebbs::DropFile drop;
  drop.port = "COM1";
  samplebbs::WriteDorinfo(inst.node, drop);
  fs::path files_ra = inst.system / "FILES.RA";
  std::string host = ReadFile(files_ra);
  // These follow the six records of the sample and so become areas 7 to 11. B3 is bit 2 of the
  // second byte, 0x04, and D8 bit 7 of the fourth, 0x80. The last one fills both rooms: 31
  // characters of name and 9 + 72 = 81 of path.
  std::vector<samplebbs::AreaRecord> more = {
      {"Members B3 D8", "C:\\FILES\\GAMES", 0, {0, 0x04, 0, 0x80}},
      {"Flag A8", "C:\\FILES\\PROG", 0, {0x80, 0, 0, 0}},
      {"", "C:\\FILES\\UPLOADS", 0, {}},
      {" Spaced | 100% ", "C:\\FILES\\ARCHIVE", 65535, {}},
      {std::string(31, 'L'), "C:\\FILES\\" + std::string(72, 'D'), 5, {}},
  };
  for (const auto& a : more) host += samplebbs::EncodeFileAreaRecord(a);
  // A fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 random(11);
  for (size_t at = 0; at < host.size(); at += kRecord) {
    auto noise = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) host[at + i] = static_cast<char>(random() % 256);
    };
    // From the end of the name to the end of its room: "Flag A8" has 7 characters, so bytes 8 to
    // 31. A name of 31 gives an empty range. The next line does the same for the path, up to 114.
    noise(1 + static_cast<uint8_t>(host[at]), 32);
    noise(32 + 1 + static_cast<uint8_t>(host[at + 32]), 114);
    // Bytes 114 to 119 are skipped, since they hold the security and flags that decide who sees
    // the area.
    noise(120, kRecord);
  }
  samplebbs::WriteBytes(files_ra, host);

  // The first caller holds only flag A1, the second exactly B3 and D8, and the third has all flags
  // and the highest security. Between them each added restriction is met by one caller and failed
  // by another.
  struct Caller {
    uint16_t security;
    std::array<uint8_t, 4> flags;
  } callers[] = {{20, {0x01, 0, 0, 0}}, {10, {0, 0x04, 0, 0x80}}, {65535, {0xFF, 0xFF, 0xFF, 0xFF}}};
  // Runs one whole scanner session for the caller and returns what went down the line. The
  // FILES.RA on disk at that moment is the one scanned, so the order of these calls against the
  // rewriting below matters.
  auto walk = [&](const Caller& c) {
    samplebbs::UserRecord u;
    // A last call seven days back. Both rounds compute it anew from the clock.
    u.last_call = samplebbs::LastCallText(std::time(nullptr) - 7 * 24 * 3600);
    u.security = c.security;
    u.flags = c.flags;
    samplebbs::WriteExitinfo(inst.node, u);
    ProgramOptions o = testing_support::DoorOptions(TOLVEX_PATH, inst.root, inst.node);
    o.remote_socket = true;
    RunningProgram p(o);
    p.Converse(true);
    EXPECT_EQ(p.Wait(), 0);
    return p.remote_output();
  };
  std::vector<std::string> from_host;
  // The sessions on the host's own file are kept before that file is overwritten.
  for (const auto& c : callers) from_host.push_back(walk(c));
  // Makes sure that the callers really get different lists; sessions without areas would also
  // compare equal. The first caller sees the A1 area but not the one that needs B3 and D8.
  EXPECT_NE(from_host[0].find("Area: 5   Games (members)"), std::string::npos);
  EXPECT_EQ(from_host[0].find("Members B3 D8"), std::string::npos);
  EXPECT_NE(from_host[1].find("Area: 7   Members B3 D8"), std::string::npos);
  EXPECT_NE(from_host[2].find("Area: 8   Flag A8"), std::string::npos);
  // The blanks at both ends of the name and its | and % must pass through the listing's escapes
  // unharmed.
  EXPECT_NE(from_host[2].find("Area: 10   Spaced | 100% \r\n"), std::string::npos);
  EXPECT_NE(from_host[2].find("Area: 11  " + std::string(31, 'L') + "\r\n"), std::string::npos);

  // The listing must give code 0, as a text cut short by an error would lack areas.
  ToolRun listed = testing_support::RunTool(AREAS_TOOL_PATH, {"list", files_ra.string()}, dir.path());
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  samplebbs::WriteBytes(dir.path() / "AREAS.TXT", listed.out);
  ToolRun compiled = testing_support::RunTool(AREAS_TOOL_PATH, {"compile", "AREAS.TXT", files_ra.string()}, dir.path());
  ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
  // If the file were unchanged, the walks below would only compare it with itself.
  ASSERT_NE(ReadFile(files_ra), host);  // the unread bytes are gone
  for (size_t i = 0; i < std::size(callers); ++i) EXPECT_EQ(walk(callers[i]), from_host[i]) << "caller " << i;
}

}  // namespace
