// A caller who floods the line with keys, at every kind of prompt and
// during a long listing, on every kind of connection: the door's memory
// stays within a fixed bound (shown under an address-space limit that the
// quiet run fits in with a few MB to spare), and the run goes on and ends
// exactly as it does without the flood.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/program_runner.h"
#include "tests/sanitizer.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

using namespace std::chrono_literals;
using testing_support::kEndPrompt;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

// Under the sanitizers each key costs some twenty times as much: their runs
// flood a little, for the outcome alone.
constexpr bool kSanitizer = testing_support::kUnderSanitizer;

constexpr size_t kFloodBytes = kSanitizer ? 1u << 20 : 100u << 20;
// What the flooded run may take beyond the quiet run: address space under
// the limit, and resident memory.
constexpr uint64_t kSpareAddressSpace = 8u << 20;
constexpr long kSpareResidentKiB = 4096;
constexpr int kLongAreaLines = 100000;
// Only a bound against a door that never takes the flood: a loaded machine
// of two cores takes about a minute for 100 MiB at a prompt.
constexpr auto kLongestFlood = 240s;

// Writes `total` bytes of one key to the caller's end of the line from a
// thread of its own, without blocking, until all are written, the line is
// gone or it is stopped. The door's full buffers hold it back.
class Flood {
 public:
  Flood(int fd, char key, size_t total) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
    writer_ = std::thread([this, key, total] { Write(key, total); });
  }
  ~Flood() { Stop(); }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  // Once stopped, the test's own answers wait for room again.
  void Stop() {
    if (!writer_.joinable()) return;
    stop_ = true;
    writer_.join();
    fcntl(fd_, F_SETFL, flags_);
  }
  bool done() const { return done_; }
  size_t sent() const { return sent_; }

 private:
  void Write(char key, size_t total) {
    const std::string chunk(65536, key);
    while (!stop_ && sent_ < total) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
      size_t want = std::min(chunk.size(), total - sent_);
      ssize_t n = send(fd_, chunk.data(), want, MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) n = write(fd_, chunk.data(), want);
      if (n > 0) {
        sent_ += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        break;  // the door has gone from the line
      }
    }
    done_ = true;
  }

  int fd_;
  int flags_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<size_t> sent_{0};
  std::thread writer_;
};

using Wire = testing_support::CallerLine;

struct Case {
  const char* name;
  const char* program;
  bool ansi;
  uint16_t screen_length;
  bool long_area;            // the lister on an area of kLongAreaLines lines
  const char* days_answer;   // typed at the scan window first, when the flood is elsewhere
  const char* flood_at;      // the flood starts once this has reached the caller
  const char* typed_before;  // typed there before the flood, in both runs
  char flood_key;
  const char* typed_after;  // and after it
  const char* prompt;       // then answered with `answer` until the closing prompt
  const char* answer;
};

const Case kCases[] = {
    {"ScannerPager", TOLVEX_PATH, true, 6, false, "\r", "Continue? [Y/n]:", "", 'x', "", "Continue? [Y/n]:", "y"},
    {"ListerPlainPager", KIMBRA_PATH, false, 6, false, nullptr, "Continue? [Y/n]:", "", 'x', "",
     "Continue? [Y/n]:", "y"},
    {"ListerThreeWayPrompt", KIMBRA_PATH, true, 6, false, nullptr, ">ackscroll :", "", 'x', "", ">ackscroll :", "C"},
    // The input line takes three characters; the flood's digits are dropped.
    {"ScanWindowInputLine", TOLVEX_PATH, true, 6, false, nullptr, "days): ", "555", '5', "\r", "Continue? [Y/n]:", "y"},
    // No pager: every key is read by the listing's pause and stop check,
    // and the last ones answer the closing prompt.
    {"LongListing", KIMBRA_PATH, false, 0, true, nullptr, "L000001.ZIP", "", 'x', "", "", ""},
};

const char* WireName(Wire w) { return testing_support::CallerLineName(w); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Outcome {
  std::optional<int> exit_code;
  std::string remote_output;
  long peak_resident_kib = -1;
  long peak_virtual_kib = -1;
  bool flood_done = false;
  size_t flooded = 0;
  double flood_seconds = 0;
};

// A node for the case's program and caller, with the long area when the
// case lists it.
struct Installation {
  explicit Installation(const Case& what) : c(what) {
    inst = samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr));
    samplebbs::DropFile d;
    d.port = "COM1";
    d.ansi = c.ansi;
    samplebbs::WriteDorinfo(inst.node, d);
    samplebbs::UserRecord u;
    u.last_call = samplebbs::LastCallText(std::time(nullptr) - 7 * 24 * 3600);
    u.security = 20;
    u.flags = {1, 0, 0, 0};
    u.screen_length = c.screen_length;
    samplebbs::WriteExitinfo(inst.node, u);
    if (c.long_area) {
      // Names without files: each line is listed with its offline mark.
      std::vector<std::string> lines;
      char name[16];
      for (int i = 1; i <= kLongAreaLines; ++i) {
        std::snprintf(name, sizeof name, "L%06d.ZIP", i);
        lines.push_back(testing_support::FilesBbsEntry(name, "One of many files in a long area"));
      }
      samplebbs::WriteFilesBbs(inst.files / "long", lines);
    }
  }

  ProgramOptions Options(Wire wire, uint64_t address_space_limit = 0) const {
    std::vector<std::string> args;
    if (c.program == std::string(KIMBRA_PATH)) args = {c.long_area ? "C:\\FILES\\LONG" : "C:\\FILES\\PROG"};
    ProgramOptions o = testing_support::DoorOptions(c.program, inst.root, inst.node, args);
    testing_support::UseCallerLine(o, wire, dir.path() / "local-screen");
    o.address_space_limit = address_space_limit;
    return o;
  }

  // Plays the caller up to the point where the case's flood starts.
  void ComeToTheFlood(RunningProgram& p) const {
    if (c.days_answer != nullptr) {
      EXPECT_TRUE(p.WaitForRemote("days): "));
      p.SendRemote(c.days_answer);
    }
    EXPECT_TRUE(p.WaitForRemote(c.flood_at));
    p.SendRemote(c.typed_before);
  }

  const Case& c;
  testing_support::TempDir dir;
  samplebbs::Installation inst;
};

class FloodTest : public ::testing::TestWithParam<std::tuple<Case, Wire>> {
 protected:
  FloodTest() : node_(std::get<0>(GetParam())) {}

  // One whole session; with `flood`, the caller floods the line at the
  // case's point before going on as usual.
  Outcome Run(bool flood, uint64_t address_space_limit) {
    const Case& c = std::get<0>(GetParam());
    Outcome r;
    RunningProgram p(node_.Options(std::get<1>(GetParam()), address_space_limit));
    auto note_peaks = [&] {
      r.peak_resident_kib = std::max(r.peak_resident_kib, p.PeakResidentKiB());
      r.peak_virtual_kib = std::max(r.peak_virtual_kib, p.PeakAddressSpaceKiB());
    };
    node_.ComeToTheFlood(p);
    if (flood) {
      Flood f(p.remote_fd(), c.flood_key, kFloodBytes);
      auto start = std::chrono::steady_clock::now();
      while (!f.done() && !p.Exited() && std::chrono::steady_clock::now() - start < kLongestFlood) {
        p.PumpFor(50ms);
        note_peaks();
      }
      r.flood_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      f.Stop();
      r.flood_done = f.done();
      r.flooded = f.sent();
    }
    // A door that has gone (out of memory, say) would leave a write to its
    // full line blocked: nothing more is typed then.
    bool gone = p.Exited();
    if (!gone) {
      p.SendRemote(c.typed_after);
      if (*c.prompt != '\0') {
        EXPECT_TRUE(p.AnswerUntil(c.prompt, c.answer, kEndPrompt, true)) << "flood " << flood;
      } else {
        EXPECT_TRUE(p.WaitForRemote(kEndPrompt, 30s)) << "flood " << flood;
      }
      note_peaks();
      // The flood's last keys may have answered the closing prompt already.
      if (!p.Exited()) p.SendRemote("x");
    }
    r.exit_code = p.Wait(30s);
    r.remote_output = p.remote_output();
    return r;
  }

  Installation node_;
};

TEST_P(FloodTest, MemoryStaysBoundedAndTheRunEndsAsItWould) {
  const Case& c = std::get<0>(GetParam());
  Outcome quiet = Run(false, 0);
  ASSERT_EQ(quiet.exit_code, 0);
  ASSERT_GT(quiet.peak_virtual_kib, 0);
  ASSERT_GT(quiet.peak_resident_kib, 0);
  ASSERT_NE(quiet.remote_output.find(" - "), std::string::npos);  // the banner

  uint64_t limit = kSanitizer ? 0 : static_cast<uint64_t>(quiet.peak_virtual_kib) * 1024 + kSpareAddressSpace;
  Outcome flooded = Run(true, limit);
  std::printf("%s: %zu KiB in %.2f s; peak resident %ld KiB quiet, %ld KiB flooded; address space %ld KiB, limit %s\n",
              testing::UnitTest::GetInstance()->current_test_info()->name(), flooded.flooded >> 10,
              flooded.flood_seconds, quiet.peak_resident_kib, flooded.peak_resident_kib, quiet.peak_virtual_kib,
              limit == 0 ? "none (sanitizer)" : (std::to_string(limit >> 10) + " KiB").c_str());

  // At a prompt the whole flood is taken; during the listing as much as
  // the listing reads, the rest waiting in the kernel until the end.
  if (!c.long_area) {
    EXPECT_TRUE(flooded.flood_done);
    EXPECT_EQ(flooded.flooded, kFloodBytes);
  } else {
    EXPECT_GT(flooded.flooded, static_cast<size_t>(kLongAreaLines));
  }
  EXPECT_EQ(flooded.exit_code, quiet.exit_code);
  if (!kSanitizer) {
    EXPECT_GT(flooded.peak_resident_kib, 0);
    EXPECT_LE(flooded.peak_resident_kib, quiet.peak_resident_kib + kSpareResidentKiB);
  }
  // Byte for byte what the quiet caller saw: the same keys had the same
  // outcomes and the flood's ignored keys none.
  EXPECT_EQ(flooded.remote_output.size(), quiet.remote_output.size());
  EXPECT_TRUE(flooded.remote_output == quiet.remote_output)
      << "flooded run ends with: "
      << flooded.remote_output.substr(flooded.remote_output.size() > 300 ? flooded.remote_output.size() - 300 : 0);
}

enum class End { kSigterm, kHangUp };
void PrintTo(End e, std::ostream* os) { *os << (e == End::kSigterm ? "SIGTERM" : "hang-up"); }

class FloodEndTest : public ::testing::TestWithParam<std::tuple<Case, Wire, End>> {};

// A signal or the caller's hang-up in the middle of a flood, at a prompt and
// while the listing leaves the buffer full: the session ends as a lost
// carrier, within the exit's own half second and some slack for a loaded
// machine.
TEST_P(FloodEndTest, SignalAndHangUpAreSeen) {
  const auto& [c, wire, end] = GetParam();
  Installation node(c);
  RunningProgram p(node.Options(wire));
  node.ComeToTheFlood(p);
  Flood f(p.remote_fd(), c.flood_key, kFloodBytes);
  // Nothing the door sends is read meanwhile: its full line holds the
  // listing up, so a fast machine cannot finish it before the end comes.
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(p.Exited());
  ASSERT_FALSE(f.done());
  auto ended = std::chrono::steady_clock::now();
  if (end == End::kSigterm) {
    p.Signal(SIGTERM);
  } else {
    f.Stop();
    p.CloseRemote();
  }
  while (!p.Exited() && std::chrono::steady_clock::now() - ended < 10s) p.PumpFor(5ms);
  auto took = std::chrono::steady_clock::now() - ended;
  f.Stop();
  EXPECT_EQ(p.Wait(), 1);
  std::printf("%s: ended after %lld ms\n", testing::UnitTest::GetInstance()->current_test_info()->name(),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, 3s);
  std::string local = p.local_output();
  if (wire == Wire::kStdio) {
    std::ifstream in(node.dir.path() / "local-screen", std::ios::binary);
    local.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_TRUE(local.ends_with("*** NO CARRIER DETECTED ***"));
}

std::string CaseName(const testing::TestParamInfo<std::tuple<Case, Wire>>& info) {
  return std::string(std::get<0>(info.param).name) + "On" + WireName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Flood, FloodTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Wire::kSocket, Wire::kTelnet, Wire::kStdio)),
                         CaseName);

std::string EndName(const testing::TestParamInfo<std::tuple<Case, Wire, End>>& info) {
  return std::string(std::get<2>(info.param) == End::kSigterm ? "SigtermIn" : "HangUpIn") +
         std::get<0>(info.param).name + "On" + WireName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Flood, FloodEndTest,
                         ::testing::Combine(::testing::Values(kCases[0], kCases[4]),
                                            ::testing::Values(Wire::kSocket, Wire::kTelnet, Wire::kStdio),
                                            ::testing::Values(End::kSigterm, End::kHangUp)),
                         EndName);

}  // namespace
