// The key test of the POSIX machine with its watcher thread, on a real
// socket as a host hands one over: keys typed before the first test and
// during the tests are seen, a hang-up is noticed, a receive buffer left
// full does not keep the watcher busy, and with no descriptor to be had
// for a watcher every test looks for itself.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/posix/input_watcher.h"
#include "platform/posix/posix_machine.h"
#include "platform/posix/unique_fd.h"
#include "tests/handed_over.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The door's end of a handed-over socket, and the caller's.
struct Call {
  Call() {
    int pair[2];
    if (!testing_support::HandedOverPair(pair)) return;
    door = UniqueFd(pair[0]);
    caller = UniqueFd(pair[1]);
  }
  PosixMachine::Start Start(std::string log = "") const {
    return {{"door"}, {{"FOSSIL_COM1", "fd:" + std::to_string(door.get())}}, std::move(log), ""};
  }
  void Type(const std::string& keys) const { ASSERT_EQ(write(caller.get(), keys.data(), keys.size()), keys.size()); }
  UniqueFd door, caller;
};

uint16_t Status(PosixMachine& m) {
  Registers r;
  r.set_ah(kFossilStatus);
  m.Fossil(r);
  return r.ax;
}

bool OpenPort(PosixMachine& m) {
  Registers r;
  r.set_ah(kFossilInit);
  m.Fossil(r);
  return r.ax == kFossilSignature;
}

uint8_t Receive(PosixMachine& m) {
  Registers r;
  r.set_ah(kFossilReceive);
  m.Fossil(r);
  return r.al();
}

// The listing's key test: a key at the keyboard, or data at the driver.
bool KeyWaiting(PosixMachine& m) { return m.KeyPressed() || (Status(m) & kStatusDataReady) != 0; }

// Tests as a listing makes them, one after another, until `done` or 5 s.
template <typename Done>
bool TestUntil(PosixMachine& m, Done done) {
  for (auto until = Clock::now() + 5s; Clock::now() < until;) {
    if (done(m)) return true;
  }
  return false;
}

// The CPU time of this process's thread named `name`, in seconds; -1
// when there is none.
double ThreadCpuSeconds(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    double ns = -1;
    std::ifstream(task.path() / "schedstat") >> ns;
    return ns / 1e9;
  }
  return -1;
}

double ThisThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST(KeyWatcher, KeysTypedBeforeAndDuringTheTestsAreSeen) {
  for (int round = 0; round < 20; ++round) {
    Call call;
    PosixMachine m(call.Start());
    ASSERT_TRUE(OpenPort(m));
    // Typed ahead: the first test sees it, whatever the watcher's thread
    // has done by then.
    call.Type("S");
    ASSERT_TRUE(KeyWaiting(m)) << round;
    EXPECT_EQ(Receive(m), 'S');
    EXPECT_FALSE(KeyWaiting(m));
    // Typed while the tests go on: one of them sees it.
    call.Type("P");
    EXPECT_TRUE(TestUntil(m, KeyWaiting)) << round;
    EXPECT_EQ(Receive(m), 'P');
  }
}

TEST(KeyWatcher, AHangUpIsNoticedByTheTests) {
  Call call;
  PosixMachine m(call.Start());
  ASSERT_TRUE(OpenPort(m));
  EXPECT_FALSE(KeyWaiting(m));
  call.caller.Reset();
  EXPECT_TRUE(TestUntil(m, [](PosixMachine& tested) {
    tested.KeyPressed();
    return (Status(tested) & kStatusCarrier) == 0;
  }));
}

// The caller sends far more than the driver holds and the door takes none
// of it: the watcher, told of it once, must not be woken over and over
// while the tests go on and while the door waits.
TEST(KeyWatcher, AFullReceiveBufferDoesNotKeepTheWatcherBusy) {
  Call call;
  PosixMachine m(call.Start());
  ASSERT_TRUE(OpenPort(m));
  EXPECT_FALSE(KeyWaiting(m));
  double watcher_before = ThreadCpuSeconds(InputWatcher::kThreadName);
  ASSERT_GE(watcher_before, 0);
  // The driver's buffer and the socket's, full.
  std::string flood(4096, 'x');
  while (send(call.caller.get(), flood.data(), flood.size(), MSG_DONTWAIT) > 0) {
  }
  ASSERT_TRUE(TestUntil(m, KeyWaiting));
  double main_before = ThisThreadCpuSeconds();
  int unseen = 0;
  for (int line = 0; line < 200000; ++line) unseen += KeyWaiting(m) ? 0 : 1;
  std::this_thread::sleep_for(200ms);
  for (int line = 0; line < 200000; ++line) unseen += KeyWaiting(m) ? 0 : 1;
  EXPECT_EQ(unseen, 0);
  double watcher = ThreadCpuSeconds(InputWatcher::kThreadName) - watcher_before;
  double main = ThisThreadCpuSeconds() - main_before;
  // Woken a few times at most: a wake-up takes microseconds.
  EXPECT_LT(watcher, 0.005) << "main thread " << main << " s";
  EXPECT_LT(watcher, main / 20) << "main thread " << main << " s";
}

// With the descriptors used up, the first test finds no watcher to start:
// the sysop's log says so, and from then on every test looks at the line
// itself, so a key typed just before a test is seen by that very test.
TEST(KeyWatcher, WithoutADescriptorForTheWatcherEveryTestLooks) {
  testing_support::TempDir dir;
  std::string log = (dir.path() / "door.log").string();
  Call call;
  PosixMachine m(call.Start(log));
  ASSERT_TRUE(OpenPort(m));
  {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free number: from it on nothing can be opened.
    UniqueFd probe(dup(0));
    ASSERT_TRUE(probe.valid());
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(probe.get());
    probe.Reset();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    bool key = KeyWaiting(m);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(key);
  }
  EXPECT_EQ(ThreadCpuSeconds(InputWatcher::kThreadName), -1);  // no such thread
  for (int round = 0; round < 50; ++round) {
    call.Type("k");
    ASSERT_TRUE(KeyWaiting(m)) << round;
    EXPECT_EQ(Receive(m), 'k');
  }
  std::ostringstream text;
  text << std::ifstream(log).rdbuf();
  EXPECT_NE(text.str().find("no watcher for keys (epoll_create1: Too many open files); they are looked for after every "
                            "line"),
            std::string::npos)
      << text.str();
}

}  // namespace
}  // namespace platform
