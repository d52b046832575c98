// The real programs where the listings' rules are exact: kimbra's wrap
// after a lone first word, the last call read once for the key and the
// scan window, and text files with LF line ends.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ReadFile;
using testing_support::RunningProgram;

const char kSlot1[] = "\x1b[33;1m", kSlot4[] = "\x1b[36;1m";

// The lines of a file with CR LF ends, counted from 1.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

struct ExactTest : ::testing::Test {
  ExactTest() { inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr)); }
  ProgramOptions Options(const std::string& program, std::vector<std::string> args = {}) {
    return testing_support::DoorOptions(program, inst.root, inst.node, std::move(args));
  }
  // Runs kimbra locally, answering each page prompt with C and the end
  // prompt with a key; the local screen.
  std::string ListArea(const std::string& area) {
    RunningProgram p(Options(KIMBRA_PATH, {area}));
    EXPECT_TRUE(p.AnswerUntil(">ackscroll :", "C", "Press [ANY] key to continue:", false)) << area;
    p.SendLocal("x");
    EXPECT_EQ(p.Wait(), 0) << area;
    return p.local_output();
  }
  void Remote() {
    samplebbs::DropFile d;
    d.port = "COM1";
    samplebbs::WriteDorinfo(inst.node, d);
  }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
};

// A box-drawn area banner of a 1992 listing: the description part holds
// blanks and one word in its first 49 characters, and the rest of the line
// lies within 48 characters of that word's start.
TEST_F(ExactTest, KimbraWrapsABannerAfterABlankFirstLine) {
  fs::path sample = fs::path(SAMPLES_DIR) / "05-stb-allfiles.bbs";
  if (!fs::exists(sample)) GTEST_SKIP() << "no sample at " << sample;
  std::vector<std::string> lines = CrLfLines(ReadFile(sample));
  ASSERT_GE(lines.size(), 35u);
  const std::string& banner = lines[33];
  ASSERT_EQ(banner, "\xb3" + std::string(31, ' ') + "Utilities/Misc." + std::string(31, ' ') + "\xb3");
  samplebbs::WriteFilesBbs(inst.files / "banner", {lines[32], banner, lines[34]});
  std::string screen = ListArea("C:\\FILES\\BANNER");
  // The blank first line, then the word and the rest on one line, then the
  // banner's last line.
  std::string piece = banner.substr(32);
  EXPECT_NE(screen.find(kSlot4 + std::string(49, ' ') + std::string(32, ' ') + piece +
                        std::string(48 - piece.size(), ' ') + kSlot1 + "\xd4"),
            std::string::npos);
  EXPECT_EQ(screen.find("Utilities/Misc." + std::string(33, ' ')), std::string::npos);
}

// MM-DD-YY of the local day `days` before today.
std::string DaysAgo(int days) {
  time_t now = std::time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  return samplebbs::LastCallText(samplebbs::LocalNoon(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday - days));
}

// The last call read once: the prompt's default and what Enter lists agree
// with the key. Text that is no six digits gives the default 0 and the key
// 0, so Enter lists every file; six digits that form no date keep their
// key with the default 0.
TEST_F(ExactTest, TolvexReadsTheLastCallOnce) {
  struct Row {
    std::string last_call;
    int n_default;
    std::vector<std::string> listed;
    std::vector<std::string> not_listed;
  } rows[] = {
      {DaysAgo(7), 7, {"DEMO.ZIP", "PROG1.ZIP"}, {"OLDNEWS.TXT", "PKZ110.EXE", "ARJ241.EXE"}},
      {" 1-05-94", 0, {"DEMO.ZIP", "OLDNEWS.TXT", "PKZ110.EXE", "ARJ241.EXE"}, {}},
      {"01-05- 4", 0, {"DEMO.ZIP", "OLDNEWS.TXT", "PKZ110.EXE", "ARJ241.EXE"}, {}},
      {"+1-05-94", 0, {"DEMO.ZIP", "OLDNEWS.TXT", "PKZ110.EXE", "ARJ241.EXE"}, {}},
      {"02-30-94", 0, {"DEMO.ZIP", "OLDNEWS.TXT", "PKZ110.EXE"}, {"ARJ241.EXE"}},
  };
  for (const Row& row : rows) {
    samplebbs::UserRecord user;
    user.last_call = row.last_call;
    user.flags = {0x01, 0, 0, 0};
    user.security = 20;
    user.screen_length = 0;
    samplebbs::WriteExitinfo(inst.node, user);
    RunningProgram p(Options(TOLVEX_PATH));
    std::string prompt = "(Enter = " + std::to_string(row.n_default) + " days): ";
    EXPECT_TRUE(p.WaitForLocal("days): ")) << row.last_call;
    EXPECT_NE(p.local_output().find(prompt), std::string::npos) << "[" << row.last_call << "]";
    p.SendLocal("\r");
    EXPECT_TRUE(p.WaitForLocal("Press [ANY] key to continue:")) << row.last_call;
    p.SendLocal("x");
    EXPECT_EQ(p.Wait(), 0) << row.last_call;
    const std::string& screen = p.local_output();
    for (const std::string& name : row.listed) {
      EXPECT_NE(screen.find(name), std::string::npos) << "[" << row.last_call << "] " << name;
    }
    for (const std::string& name : row.not_listed) {
      EXPECT_EQ(screen.find(name), std::string::npos) << "[" << row.last_call << "] " << name;
    }
  }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every text file of the sample BBS that the doors read: the drop file,
// the colour file and each area's FILES.BBS.
std::vector<fs::path> TextFiles(const samplebbs::Installation& inst) {
  std::vector<fs::path> out = {inst.node / "DORINFO1.DEF", inst.system / "tolvex.cfg"};
  for (const auto& e : fs::directory_iterator(inst.files)) out.push_back(e.path() / "FILES.BBS");
  return out;
}

struct Listing {
  std::optional<int> exit_code;
  std::string screen;  // what the caller got (remote) or the local screen
};

// The sample BBS with its text files as written (CR LF) and converted to LF
// ends: both programs, locally and over a socket, show the same bytes.
TEST_F(ExactTest, TextFilesWithLfEndsReadAsWithCrLf) {
  auto run = [&](const std::string& program, const std::vector<std::string>& args, bool remote) {
    ProgramOptions o = Options(program, args);
    o.remote_socket = remote;
    RunningProgram p(o);
    // Every prompt is answered (kimbra's now and then with B, so that the
    // backscroll reads its log back), until the door ends.
    p.Converse(remote);
    Listing l;
    l.exit_code = p.Wait();
    l.screen = remote ? p.remote_output() : p.local_output();
    return l;
  };
  struct Case {
    std::string program;
    std::vector<std::string> args;
    bool remote;
    std::string listed;
  } cases[] = {
      {TOLVEX_PATH, {}, false, "DEMO.ZIP"},
      {KIMBRA_PATH, {"C:\\FILES\\UPLOADS"}, false, "GONE.ZIP"},
      {KIMBRA_PATH, {"C:\\FILES\\PROG"}, false, "PROG18.ZIP"},
      {TOLVEX_PATH, {}, true, "PROG18.ZIP"},
      {KIMBRA_PATH, {"C:\\FILES\\PROG"}, true, "PROG18.ZIP"},
  };
  for (const Case& c : cases) {
    samplebbs::DropFile drop;
    if (c.remote) drop.port = "COM1";
    samplebbs::WriteDorinfo(inst.node, drop);
    std::map<fs::path, std::string> crlf;
    for (const fs::path& f : TextFiles(inst)) crlf[f] = ReadFile(f);
    Listing with_crlf = run(c.program, c.args, c.remote);
    for (const auto& [f, bytes] : crlf) {
      std::string lf = Replaced(bytes, "\r\n", "\n");
      ASSERT_EQ(lf.find('\r'), std::string::npos) << f;
      samplebbs::WriteBytes(f, lf);
    }
    Listing with_lf = run(c.program, c.args, c.remote);
    for (const auto& [f, bytes] : crlf) samplebbs::WriteBytes(f, bytes);
    std::string what = c.program + " " + (c.args.empty() ? "" : c.args[0]) + (c.remote ? " remote" : " local");
    EXPECT_EQ(with_crlf.exit_code, 0) << what;
    EXPECT_NE(with_crlf.screen.find(c.listed), std::string::npos) << what;
    EXPECT_NE(with_crlf.screen.find("Press [ANY] key to continue:"), std::string::npos) << what;
    EXPECT_EQ(with_lf.exit_code, 0) << what;
    EXPECT_TRUE(with_lf.screen == with_crlf.screen) << what << "\nwith LF ends:\n" << with_lf.screen.substr(0, 2000);
  }
}

// door32.sys names the caller's socket on its line 2, with whatever line
// ends the host writes. Line 2 is the second line as every text file is
// read: a blank line is a line, so a handle on line 3 names no connection.
TEST_F(ExactTest, Door32SysWithEveryLineEnd) {
  struct Case {
    std::string text;
    bool connects;
  };
  std::vector<Case> cases;
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    std::string text;
    for (const char* line : {"2", "3", "38400", "Host", "1", "Jane"}) text += line + end;
    cases.push_back({text, true});
  }
  cases.push_back({"2\r\n\r\n3\r\n38400\r\n", false});
  Remote();
  for (const Case& c : cases) {
    std::string what = testing::PrintToString(c.text);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    samplebbs::WriteBytes(inst.node / "door32.sys", c.text);
    ProgramOptions o = Options(TOLVEX_PATH);
    o.door_fd = pair[1];
    o.peer_fd = pair[0];
    o.fossil_setting = "telnet:door32";
    RunningProgram p(o);
    if (c.connects) {
      EXPECT_TRUE(p.WaitForRemote("days): ")) << what;
      p.CloseRemote();
      EXPECT_EQ(p.Wait(), 1) << what;
    } else {
      EXPECT_EQ(p.Wait(), 0) << what;
      EXPECT_NE(p.local_output().find("#ERROR: Fossil driver not found!"), std::string::npos) << what;
    }
  }
}

}  // namespace
