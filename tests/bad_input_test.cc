// Damaged and hostile input from the host, its files and the command line,
// each with the outcome it must give. Every run ends in time, and leaves
// every file of the host as it was, with nothing left behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "platform/posix/unique_fd.h"
#include "tests/file_support.h"
#include "tests/loopback.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing_support::Diff;
using testing_support::Snapshot;

// Builds a working sample BBS for each case, damages one thing in it, runs a door on it and checks
// the exit code, a text on the local screen and that the host's files are unchanged. Cases holds
// the hand-written table, and AllCases adds the descriptors from BadDescriptors in the two ways a
// host can name one. The test takes an index into that list, so the list must come out the same at
// each call. Random bytes come from fixed seeds for the same reason: a failure can be repeated.
std::string Random(size_t n, unsigned seed) {
  std::mt19937 r(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(r());
  return s;
}

// What a case may change before the door starts. The damage function gets it after the sample is
// built, and the test turns it into the runner's options afterwards, so program, args and env set
// there take effect.
struct Fixture {
  testing_support::TempDir dir;
  samplebbs::Installation inst;
  // The scanner unless a case picks the lister.
  std::string program = TOLVEX_PATH;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  // A descriptor handed over as the door's fd 3 (the runner closes it).
  int door_fd = -1;
  // What the case keeps open while the door runs.
  std::vector<platform::UniqueFd> held;
};

// One row of the table. damage prepares the Fixture, and the other members say what must come of
// it and under which user the run makes sense.
struct Case {
  std::string name;
  std::function<void(Fixture&)> damage;
  int exit_code;
  std::string shows;  // on the local screen
  // The door must meet the modes of files as a BBS's user does: a test
  // that is root runs it as nobody.
  bool as_bbs_user = false;
  // For cases that have to give a file to another user; they are skipped when the tests do not run
  // as root.
  bool needs_root = false;
};

void Bytes(const fs::path& p, const std::string& s) { samplebbs::WriteBytes(p, s); }

// A socket's name in the file system; the socket itself is closed again.
void BindSocket(const fs::path& p) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = p.string();
  // sun_path is a small fixed array. Strictly less keeps one byte for the NUL that the copy below
  // brings along.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Closing does not remove the name, so a socket file without a listener stays behind, which is
  // what the case wants.
  close(sock);
}

// A loopback port that nobody listens on: bound for a moment and freed.
std::string FreePort() {
  // The port is read while the socket still holds it and is freed when bound goes out of scope at
  // the return.
  testing_support::Loopback bound(AF_INET, testing_support::Loopback::Kind::kBound);
  EXPECT_NE(bound.port(), 0);
  return std::to_string(bound.port());
}

// The plain file that the test writes before each case's damage. Its fourth line names COM0, and
// the sessions on it need no FOSSIL_COM1.
const std::string kDorinfoOk = "A\r\nB\r\nC\r\nCOM0\r\n2400\r\n0\r\nJ\r\nD\r\nT\r\n1\r\n10\r\n60\r\n";

const std::string kDorinfoCom1 = "A\r\nB\r\nC\r\nCOM1\r\n2400\r\n0\r\nJ\r\nD\r\nT\r\n1\r\n10\r\n60\r\n";

// Security 0 and no flags, so that the area is open to any caller and only the damage decides what
// is shown.
samplebbs::AreaRecord Area(const std::string& name, const std::string& path) { return {name, path, 0, {}}; }

// A socket listening on a loopback port.
int ListeningSocket() {
  // The address has no port, so the system picks a free one. The raw descriptor goes into door_fd,
  // which the runner closes.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) ADD_FAILURE();
  return fd;
}

// The door's own log socket: --log syslog at a datagram socket the case
// binds; the door's first descriptor, 3.
void OwnLogSocket(Fixture& f) {
  fs::path path = f.dir.path() / "log.sock";
  platform::UniqueFd sock(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.string().size() + 1);
  EXPECT_EQ(bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The socket has to stay open while the door runs; closed at the end of this function, it would
  // leave the door's log without a receiver.
  f.held.push_back(std::move(sock));
  // door_fd stays -1 here. Nothing is handed over, so descriptor 3 is the one the door opens
  // itself.
  f.args.insert(f.args.end(), {"--log", "syslog:" + path.string()});
}

// An inherited descriptor that can be no caller's line, named by
// DOOR32.SYS line 2 and by FOSSIL_COM1 fd:N: a start-up failure, the
// descriptor neither read nor written.
struct BadDescriptor {
  const char* what;
  // Kept as text because several cases are about the spelling: a sign, a NUL, or more digits than
  // an int holds.
  std::string number;  // as DOOR32.SYS line 2 and fd:N write it
  std::function<void(Fixture&)> give;
};

// Bad numbers are mostly paired with a real host file on descriptor 3. A door that read "+3", "3"
// with a NUL, or 4294967299, which is 2^32 + 3 and wraps to 3 in 32 bits, as plain 3 would reach
// that file, and being open for writing it would show the damage in the snapshots.
std::vector<BadDescriptor> BadDescriptors() {
  auto host_file = [](Fixture& f) { f.door_fd = open((f.inst.system / "FILES.RA").c_str(), O_RDWR | O_CLOEXEC); };
  return {
      {"a host file opened read-write", "3", host_file},
      {"standard input", "0", nullptr},
      {"standard output", "1", nullptr},
      {"standard error", "2", nullptr},
      {"a listening socket", "3", [](Fixture& f) { f.door_fd = ListeningSocket(); }},
      {"a UDP socket", "3", [](Fixture& f) { f.door_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }},
      {"the door's own log socket", "3", OwnLogSocket},
      {"nothing open", "9", nullptr},
      {"a sign: -3", "-3", host_file},
      {"a plus sign: +3", "+3", host_file},
      {"3 and a NUL", std::string("3\0", 2), host_file},
      {"4294967299", "4294967299", host_file},
      {"100,000 digits", std::string(100000, '3'), host_file},
  };
}

std::vector<Case> Cases() {
  // The lambdas below capture these helpers by value, as they run long after this function has
  // returned.
  auto uploads = [](Fixture& f) { return f.inst.files / "uploads"; };
  auto kimbra = [](Fixture& f, const std::string& area) {
    f.program = KIMBRA_PATH;
    f.args = {area};
  };
  // Kimbra on a missing area, which it tells the sysop's log.
  auto with_log = [=](Fixture& f, const fs::path& log) {
    // kimbra assigns args as a whole, so the log option has to be inserted after it, and in front
    // of the area.
    kimbra(f, "C:\\FILES\\NOWHERE");
    f.args.insert(f.args.begin(), {"--log", log.string()});
  };
  // Each row is a name, the damage, the exit code and a text that must appear. Sizes sit on the
  // borders: 458 bytes of EXITINFO.BBS fail with error 100 where the 459 random bytes further down
  // are enough, and the random FILES.RA is 40 whole records of 126 bytes, so that no partial
  // record ends it.
  return {
      {"EXITINFO.BBS empty", [](Fixture& f) { Bytes(f.inst.node / "EXITINFO.BBS", ""); }, 100, "Runtime error 100"},
      {"EXITINFO.BBS of 458 bytes", [](Fixture& f) { Bytes(f.inst.node / "EXITINFO.BBS", std::string(458, 'x')); }, 100,
       "Runtime error 100"},
      {"EXITINFO.BBS of 10 MB",
       [](Fixture& f) {
         samplebbs::UserRecord u;
         u.screen_length = 0;
         // A good record comes first and 10 MB follow it; the session has to start from the record
         // and not trip over the rest.
         Bytes(f.inst.node / "EXITINFO.BBS", samplebbs::EncodeUserRecord(u) + std::string(10 << 20, '\x7f'));
       },
       0, "Press [ANY] key to continue:"},
      {"EXITINFO.BBS of random bytes", [](Fixture& f) { Bytes(f.inst.node / "EXITINFO.BBS", Random(459, 1)); }, 0,
       "Press [ANY] key to continue:"},
      {"EXITINFO.BBS a directory",
       [](Fixture& f) {
         // The file must go first, since a directory cannot be created under a name that is taken.
         fs::remove(f.inst.node / "EXITINFO.BBS");
         fs::create_directory(f.inst.node / "EXITINFO.BBS");
       },
       0, "#ERROR: exitinfo.bbs not found"},
      {"FILES.RA with a partial last record",
       [](Fixture& f) {
         // One whole record and three bytes more, so the scan gets through area 1 and fails on the
         // second read.
         Bytes(f.inst.system / "FILES.RA", samplebbs::EncodeFileAreaRecord(Area("One", "C:\\FILES\\UPLOADS")) + "xyz");
       },
       100, "Runtime error 100"},
      {"FILES.RA with damaged length bytes",
       [](Fixture& f) {
         std::string r = samplebbs::EncodeFileAreaRecord(Area("Damaged", "C:\\FILES\\UPLOADS"));
         // Offsets 0 and 32 are the length bytes of name and path. 255 is far beyond their rooms
         // of 31 and 81 bytes, yet the area must still be shown.
         r[0] = '\xff';
         r[32] = '\xff';
         Bytes(f.inst.system / "FILES.RA", r);
       },
       0, "Area: 1   Damaged"},
      {"FILES.RA of 100,000 records",
       [](Fixture& f) {
         std::string blank = samplebbs::EncodeFileAreaRecord(Area("", ""));
         std::string all;
         // 99,999 blank records put the one real area at number 100,000. The scan must pass over
         // all of them and show the number in full.
         for (int i = 0; i < 99999; ++i) all += blank;
         Bytes(f.inst.system / "FILES.RA", all + samplebbs::EncodeFileAreaRecord(Area("Last", "C:\\FILES\\ARCHIVE")));
       },
       0, "Area: 100000  Last"},
      {"FILES.RA of random bytes", [](Fixture& f) { Bytes(f.inst.system / "FILES.RA", Random(126 * 40, 2)); }, 0,
       "Press [ANY] key to continue:"},
      {"FILES.RA a directory",
       [](Fixture& f) {
         fs::remove(f.inst.system / "FILES.RA");
         fs::create_directory(f.inst.system / "FILES.RA");
       },
       0, "files.ra not found !"},
      // The message is the host directory and the text, cut to 255 characters.
      {"RA of 300 characters", [](Fixture& f) { f.env["RA"] = "C:\\" + std::string(297, 'R'); }, 0,
       "#ERROR: C:\\" + std::string(252, 'R') + "\r\n"},
      {"RA naming a file", [](Fixture& f) { f.env["RA"] = (f.inst.node / "DORINFO1.DEF").string(); }, 0,
       "files.ra not found !"},
      // Written on Linux or on an old Mac: each line still ends.
      {"DORINFO1.DEF with LF line ends",
       [](Fixture& f) { Bytes(f.inst.node / "DORINFO1.DEF", "A\nB\nC\nCOM0\n2400\n"); }, 0, "Scan how many days back?"},
      {"DORINFO1.DEF with CR line ends",
       [](Fixture& f) { Bytes(f.inst.node / "DORINFO1.DEF", "A\rB\rC\rCOM0\r2400\r"); }, 0, "Scan how many days back?"},
      {"DORINFO1.DEF with NUL bytes",
       [](Fixture& f) { Bytes(f.inst.node / "DORINFO1.DEF", std::string("A\r\nB\r\nC\r\nCOM\0\r\n2400\r\n\0", 22)); },
       0, "#ERROR: Invalid port number! (only 1-4 allowed)"},
      {"DORINFO1.DEF of one 1 MB line",
       [](Fixture& f) { Bytes(f.inst.node / "DORINFO1.DEF", std::string(1 << 20, 'C')); }, 0,
       "#ERROR: Invalid port number! (only 1-4 allowed)"},
      {"DORINFO1.DEF missing", [](Fixture& f) { fs::remove(f.inst.node / "DORINFO1.DEF"); }, 0,
       "#ERROR: DorInfo1.Def not found!"},
      {"FILES.BBS of random bytes", [=](Fixture& f) { Bytes(uploads(f) / "FILES.BBS", Random(100000, 3)); }, 0,
       "Press [ANY] key to continue:"},
      {"FILES.BBS of 10 MB in one line",
       [=](Fixture& f) {
         // One line without any line end, much longer than a line buffer would hold.
         Bytes(uploads(f) / "FILES.BBS", "DEMO.ZIP     " + std::string(10 << 20, 'w'));
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "DEMO.ZIP"},
      {"FILES.BBS with Ctrl-Z in the middle",
       [=](Fixture& f) {
         // Ctrl-Z is the DOS mark for the end of a text. The case asks only for the part in front
         // of it.
         Bytes(uploads(f) / "FILES.BBS", "DEMO.ZIP     before\r\n\x1aREAD.ME      after\r\n");
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "before"},
      {"FILES.BBS with LF line ends",
       [=](Fixture& f) {
         // READ.ME can get the colour of a file name only if the bare LF ended the line before it.
         Bytes(uploads(f) / "FILES.BBS", "DEMO.ZIP     first\nREAD.ME      second\n");
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "\x1b[33;1mREAD.ME     "},
      {"tolvex.cfg with LF line ends",
       [=](Fixture& f) {
         // The comment line must not count as a colour: the first file name is expected in 31, the
         // first real setting, with the escape character put in front.
         Bytes(f.inst.system / "tolvex.cfg", "; colours\n[31m\n[32m\n[34m\n[35m\n[36m\n");
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "\x1b[31mDEMO.ZIP"},
      {"FILES.BBS with NUL bytes",
       [=](Fixture& f) {
         // The length is given because a string made from the pointer alone would stop at the
         // first NUL. Twenty bytes take the text up to its last CR.
         Bytes(uploads(f) / "FILES.BBS", std::string("DEMO.ZIP\0\0\0\0 x\0y\r\n\0\r\n", 20));
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "<OFFLINE>"},
      {"FILES.BBS with lines of 100,000 characters",
       [=](Fixture& f) {
         // Three lines of about 100,000 characters, one of them blank and one starting with +.
         // "end" on the short line after them shows that the reader got past all three.
         Bytes(uploads(f) / "FILES.BBS", "DEMO.ZIP     " + std::string(100000, 'a') + "\r\n" +
                                             std::string(100000, ' ') + "\r\n+" + std::string(100000, 'b') +
                                             "\r\nREAD.ME      end\r\n");
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "end"},
      {"FILES.BBS unreadable", [=](Fixture& f) { chmod((uploads(f) / "FILES.BBS").c_str(), 0); }, 0,
       "#ERROR: Files.bbs not found!", true},
      {"FILES.BBS a directory",
       [=](Fixture& f) {
         // Unlike a missing file, a directory exists under the name and can even be opened for
         // reading, so existence alone must not count as found.
         fs::remove(uploads(f) / "FILES.BBS");
         fs::create_directory(uploads(f) / "FILES.BBS");
       },
       0, "#ERROR: Files.bbs not found!"},
      {"FILES.BBS a pipe",
       [=](Fixture& f) {
         fs::remove(uploads(f) / "FILES.BBS");
         // Opening a pipe for reading normally waits for a writer, and none comes here. A door
         // that simply opened it would run into the test's time limit.
         mkfifo((uploads(f) / "FILES.BBS").c_str(), 0644);
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "#ERROR: Files.bbs not found!"},
      {"an unreadable area directory",
       [=](Fixture& f) {
         // Mode bits do not stop root, hence the trailing true, which has a root test run the door
         // as nobody. The test puts the mode back afterwards.
         chmod(uploads(f).c_str(), 0);
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "#ERROR: Files.bbs not found!", true},
      {"a symbolic link loop as the area",
       [](Fixture& f) {
         // The link names itself, so following it fails in the system. The argument is in capitals
         // while the name on disk is not, so the lookup has to meet the link through its other
         // case.
         fs::create_symlink(f.inst.files / "loop", f.inst.files / "loop");
         f.program = KIMBRA_PATH;
         f.args = {"C:\\FILES\\LOOP"};
       },
       0, "#ERROR: Files.bbs not found!"},
      {"names with spaces, non-ASCII and invalid UTF-8",
       [=](Fixture& f) {
         // The hexadecimal escapes are followed by T and by a dot, which are no hexadecimal
         // digits; a following letter from A to F would be taken into the escape.
         samplebbs::WriteAreaFiles(uploads(f), {{"with space.zip", 1, 0},
                                                {"TELEN\xc3\x84T.ZIP", 2, 0},
                                                {"bad\xff\xfe.zip", 3, 0},
                                                {"a very long name.tar.gz", 4, 0}});
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "Press [ANY] key to continue:"},
      {"files dated 1970 and 2200",
       [=](Fixture& f) {
         // 86400 is 2 January 1970 and 7258118400 is 1 January 2200. DOS dates begin in 1980, so
         // the first file is expected as 1 January 1980.
         samplebbs::WriteAreaFiles(uploads(f), {{"DEMO.ZIP", 5, 86400}, {"READ.ME", 6, 7258118400}});
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, " 1-Jan-80"},
      {"a sparse 5 GiB file",
       [=](Fixture& f) {
         // 5 * 2^30 bytes. Held in 32 bits the size would wrap to 1073741824, so the full number
         // on the screen shows that it is carried wider.
         samplebbs::WriteAreaFiles(uploads(f), {{"DEMO.ZIP", 5368709120LL, std::time(nullptr)}});
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "5368709120 "},
      {"a pipe and a dangling link under a listed file's name in other cases",
       [=](Fixture& f) {
         // The three names differ only in case. The size 777777 can come only from the regular
         // file, so neither the pipe nor the dangling link may be taken for it.
         samplebbs::WriteAreaFiles(uploads(f), {{"DEMO.ZIP", 777777, std::time(nullptr)}});
         mkfifo((uploads(f) / "demo.zip").c_str(), 0644);
         fs::create_symlink(uploads(f) / "nowhere", uploads(f) / "Demo.Zip");
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "  777777 "},
      {"tolvex.cfg of random bytes", [](Fixture& f) { Bytes(f.inst.system / "tolvex.cfg", Random(4000, 4)); }, 0,
       "Press [ANY] key to continue:"},
      {"kimbra with a missing directory", [=](Fixture& f) { kimbra(f, "C:\\FILES\\NOWHERE"); }, 0,
       "#ERROR: Files.bbs not found!"},
      {"kimbra with a file", [=](Fixture& f) { kimbra(f, (uploads(f) / "DEMO.ZIP").string()); }, 0,
       "#ERROR: Files.bbs not found!"},
      {"kimbra with an argument of 300 characters", [=](Fixture& f) { kimbra(f, "C:\\" + std::string(297, 'Z')); }, 0,
       "#ERROR: Files.bbs not found!"},
      {"kimbra.$$$ a link to a host file",
       [=](Fixture& f) {
         // The lister uses kimbra.$$$ as its own log. Writing through this link would change
         // FILES.RA, and the snapshots would tell.
         fs::create_symlink(f.inst.system / "FILES.RA", f.inst.node / "kimbra.$$$");
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "Press [ANY] key to continue:"},
      {"kimbra.$$$ a hard link to a host file",
       [=](Fixture& f) {
         // A hard link is no link to look at but the same file under a second name. Emptying it in
         // place would empty FILES.RA too, whereas removing the name leaves the data alone.
         fs::create_hard_link(f.inst.system / "FILES.RA", f.inst.node / "kimbra.$$$");
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "Press [ANY] key to continue:"},
      {"kimbra.$$$ left over from a lost carrier",
       [=](Fixture& f) {
         Bytes(f.inst.node / "kimbra.$$$", std::string(100000, 'o'));
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "Press [ANY] key to continue:"},
      {"kimbra.$$$ a pipe",
       [=](Fixture& f) {
         // Opening this one for writing would wait for a reader, so the name has to be replaced
         // and not opened.
         mkfifo((f.inst.node / "kimbra.$$$").c_str(), 0644);
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "Press [ANY] key to continue:"},
      {"kimbra.$$$ a socket",
       [=](Fixture& f) {
         BindSocket(f.inst.node / "kimbra.$$$");
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "Press [ANY] key to continue:"},
      // A name that cannot be freed: the lister keeps an unnamed log.
      {"kimbra.$$$ a directory",
       [=](Fixture& f) {
         // Here the test expects the directory to survive: it is left in the first snapshot and
         // must be in the second.
         fs::create_directory(f.inst.node / "kimbra.$$$");
         kimbra(f, "C:\\FILES\\UPLOADS");
       },
       0, "Press [ANY] key to continue:"},
      // The door's own connection to the host: one that cannot be made is
      // no driver.
      {"FOSSIL_COM1 a TCP port where nobody listens",
       [](Fixture& f) {
         Bytes(f.inst.node / "DORINFO1.DEF", kDorinfoCom1);
         f.env["FOSSIL_COM1"] = "tcp:127.0.0.1:" + FreePort();
       },
       0, "#ERROR: Fossil driver not found!"},
      {"FOSSIL_COM1 a TCP port out of range",
       [](Fixture& f) {
         Bytes(f.inst.node / "DORINFO1.DEF", kDorinfoCom1);
         // Ports end at 65535. Cut to 16 bits, 99999 would become 34463 and reach some other port.
         f.env["FOSSIL_COM1"] = "telnet-tcp:127.0.0.1:99999";
       },
       0, "#ERROR: Fossil driver not found!"},
      // A log that the BBS user could plant for the door (run as root) to
      // write through: the session goes on, the file the name stands for
      // is left as it was.
      {"--log a link to a host file",
       [=](Fixture& f) {
         // The missing area gives the door something to log, so the link really is put to the
         // test. The message on the screen shows that the session went on without the log.
         fs::create_symlink(f.inst.system / "FILES.RA", f.inst.node / "doors.log");
         with_log(f, f.inst.node / "doors.log");
       },
       0, "#ERROR: Files.bbs not found!"},
      {"--log a hard link to a host file",
       [=](Fixture& f) {
         fs::create_hard_link(f.inst.system / "FILES.RA", f.inst.node / "doors.log");
         with_log(f, f.inst.node / "doors.log");
       },
       0, "#ERROR: Files.bbs not found!"},
      {"--log a file of the BBS user's for the door run as root",
       [=](Fixture& f) {
         Bytes(f.inst.node / "doors.log", "");
         // The file starts empty and has to stay so: a line logged by the root door would show in
         // the snapshots.
         EXPECT_EQ(chown((f.inst.node / "doors.log").c_str(), 65534, 65534), 0);
         with_log(f, f.inst.node / "doors.log");
       },
       0, "#ERROR: Files.bbs not found!", false, true},
      // A setting of no line's form fails as a line that cannot be opened.
      {"FOSSIL_COM1 an IPv6 address without brackets",
       [](Fixture& f) {
         Bytes(f.inst.node / "DORINFO1.DEF", kDorinfoCom1);
         // The colons leave open where the address ends and the port begins, so the setting must
         // be refused and not guessed at.
         f.env["FOSSIL_COM1"] = "tcp:::1:80";
       },
       0, "#ERROR: Fossil driver not found!"},
      {"FOSSIL_COM1 a bracket in a host name",
       [](Fixture& f) {
         Bytes(f.inst.node / "DORINFO1.DEF", kDorinfoCom1);
         f.env["FOSSIL_COM1"] = "tcp:a[b:80";
       },
       0, "#ERROR: Fossil driver not found!"},
      {"a last call that is no date",
       [](Fixture& f) {
         samplebbs::UserRecord u;
         // No part of this reads as a date, so the scanner is expected to offer 0 days as its
         // default.
         u.last_call = "\xff\xfe-QQ-zz";
         u.screen_length = 0;
         samplebbs::WriteExitinfo(f.inst.node, u);
       },
       0, "(Enter = 0 days)"},
  };
}

// Builds the list from scratch at each call, in a fixed order. The functions in it run only inside
// a test, so listing the cases touches no file or socket. The 13 descriptors give 12 cases for
// DOOR32.SYS, without 0, and 12 for the variable, without the NUL.
std::vector<Case> AllCases() {
  std::vector<Case> cases = Cases();
  for (const BadDescriptor& b : BadDescriptors()) {
    // On DOOR32.SYS line 2, 0 is no descriptor: the host hands over none.
    if (b.number != "0") {
      // The lambda takes a copy of b, because the vector it comes from is gone once the loop ends.
      cases.push_back({"DOOR32.SYS naming " + std::string(b.what),
                       [b](Fixture& f) {
                         // For the standard descriptors and the unopened 9 there is nothing to
                         // give, and calling an empty std::function would throw.
                         if (b.give) b.give(f);
                         Bytes(f.inst.node / "DOOR32.SYS",
                               "2\r\n" + b.number +
                                   "\r\n115200\r\nHOST\r\n1\r\nJane\r\njane\r\n20\r\n60\r\n1\r\n1\r\n");
                         // Appended, so that a --log option put in by give stays in place.
                         f.args.insert(f.args.end(), {"-d", (f.inst.node / "DOOR32.SYS").string()});
                       },
                       0, "#ERROR: Fossil driver not found!"});
    }
    // A NUL cannot stand in a variable; -3 and the like are refused as the
    // option's syntax (exit 64) on the command line, and as no line here.
    if (b.number.find('\0') != std::string::npos) continue;
    cases.push_back({"FOSSIL_COM1 fd:N naming " + std::string(b.what),
                     [b](Fixture& f) {
                       if (b.give) b.give(f);
                       // Replaces the COM0 file that the test wrote, so that the door looks at
                       // FOSSIL_COM1.
                       Bytes(f.inst.node / "DORINFO1.DEF", kDorinfoCom1);
                       f.env["FOSSIL_COM1"] = "fd:" + b.number;
                     },
                     0, "#ERROR: Fossil driver not found!"});
  }
  return cases;
}

// The parameter is an index and not the Case, so what the framework has to store and print for
// each test is a plain number.
class BadInput : public ::testing::TestWithParam<size_t> {};

// Build, damage, snapshot, run, snapshot, compare. Because the first snapshot comes after the
// damage, the damage itself counts as the host's state and the door has to leave it alone.
TEST_P(BadInput, HasItsOutcome) {
  // A copy, since the vector that AllCases returns is gone at the end of this statement.
  const Case c = AllCases()[GetParam()];
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another user";
  Fixture f;
  f.inst = samplebbs::BuildFriendlySample(f.dir.path(), std::time(nullptr));
  Bytes(f.inst.node / "DORINFO1.DEF", kDorinfoOk);
  // Comes after the sample and the plain DORINFO1.DEF, so that a case can overwrite or remove
  // either of them, and before the options, which read what it set.
  c.damage(f);
  auto o = testing_support::DoorOptions(f.program, f.inst.root, f.inst.node, f.args);
  // The option is set only for cases about file modes; the others run as whoever runs the tests.
  if (c.as_bbs_user) testing_support::RunAsNobody(o, f.dir.path(), {f.inst.node});
  // What stands under the log's name, unless it is a directory, is the
  // door's to replace and erase: the name only, never a host file that it
  // stands for.
  fs::path log = f.inst.node / "kimbra.$$$";
  // symlink_status looks at the name itself. With plain status a link to FILES.RA would be judged
  // by its target, and a dangling one would seem not to be there.
  bool log_replaced = fs::exists(fs::symlink_status(log)) && !fs::is_directory(fs::symlink_status(log));
  auto before = Snapshot(f.inst.root);
  // Taken out of the first snapshot only, so the door must also have removed the name by its end;
  // one left behind would show as a new file.
  if (log_replaced) before.erase(log.string());
  for (const auto& [k, v] : f.env) o.env[k] = v;
  o.door_fd = f.door_fd;
  if (f.env.contains("FOSSIL_COM1")) o.fossil_setting = f.env["FOSSIL_COM1"];
  testing_support::RunningProgram p(o);
  // Plays the caller for at most 60 seconds; the wait below then gives the door 20 more to end by
  // itself.
  p.Converse(false, 60s);
  auto code = p.Wait(20s);
  // Taken before the modes are put back, so that both snapshots see the tree under the same modes.
  auto after = Snapshot(f.inst.root);
  // Readable again, so that the directory can be removed.
  chmod((f.inst.files / "uploads").c_str(), 0755);
  chmod((f.inst.files / "uploads" / "FILES.BBS").c_str(), 0644);
  EXPECT_EQ(code, c.exit_code) << c.name;
  // A part of the output is enough. The failure message is cut to 400 characters, as some cases
  // print a great deal.
  EXPECT_NE(p.local_output().find(c.shows), std::string::npos) << c.name << ": " << p.local_output().substr(0, 400);
  // An empty difference covers changed, missing and newly left files at once.
  EXPECT_EQ(Diff(before, after), "") << c.name;
}

// Names of parameterised tests may hold only letters, digits and underscores and must differ from
// each other. Other characters become underscores, so "-3" and "+3" both give "_3"; the words
// around them in the case names keep the two apart.
std::string CaseName(const ::testing::TestParamInfo<size_t>& param) {
  std::string name;
  std::string shown = AllCases()[param.param].name;
  for (char ch : shown) {
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  }
  return name;
}

// The upper end is left out, so the indices run from 0 to size - 1. A row added to either table
// becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::Range<size_t>(0, AllCases().size()), CaseName);

}  // namespace
