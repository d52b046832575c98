// How a door waits: the CPU time it spends at the scan-window prompt over a
// stretch of seconds, and the time from a key reaching it to its echo
// reaching the caller, for each kind of connection.
//   door_wait [SECONDS] [TOLVEX]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/loopback.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

using namespace std::chrono;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

// Time on a CPU, in nanoseconds as the scheduler counts it.
double CpuSeconds(pid_t pid) {
  // Only the first field of schedstat is read, the time run so far. It is a running total, so Run
  // takes the difference of two readings.
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e9;
}

// One row of the table in Run: port goes into the drop file, setting to the door's fossil_setting,
// and how picks the descriptors or terminal set up for it.
struct Kind {
  std::string name;
  std::string port;  // DORINFO1.DEF line 4
  std::string setting;
  enum { kSocketPair, kTcp, kPtySerial, kStdioPty, kLocalPty } how;
};

// Returns the caller's end and hands the door's end back through served. A failure throws past the
// loop in Run to main, so no further kind is measured.
int TcpPair(int& served) {
  auto [caller, accepted] = testing_support::LoopbackPair();
  if (caller < 0 || accepted < 0) throw std::runtime_error("cannot connect on the loopback");
  served = accepted;
  return caller;
}

int Run(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  std::string tolvex = argc > 2 ? argv[2] : TOLVEX_PATH;
  testing_support::TempDir dir;
  auto inst = samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr));
  std::vector<Kind> kinds = {{"local terminal", "COM0", "", Kind::kLocalPty},
                             {"socket (fd:N)", "COM1", "fd:3", Kind::kSocketPair},
                             {"telnet over TCP", "COM1", "telnet:3", Kind::kTcp},
                             {"serial (pty)", "COM1", "", Kind::kPtySerial},
                             {"standard I/O (pty)", "COM1", "stdio", Kind::kStdioPty}};
  std::printf("%-20s %14s %16s %16s\n", "connection", "CPU waiting", "echo median", "echo worst");
  bool all_hold = true;
  for (const Kind& k : kinds) {
    samplebbs::DropFile d;
    d.port = k.port;
    samplebbs::WriteDorinfo(inst.node, d);
    ProgramOptions o;
    o.program = tolvex;
    o.cwd = inst.node;
    o.env = {{"DOS_DRIVE_C", inst.root.string()}, {"RA", "C:\\BBS"}};
    o.fossil_setting = k.setting;
    if (k.how == Kind::kSocketPair) o.remote_socket = true;
    if (k.how == Kind::kTcp) o.peer_fd = TcpPair(o.door_fd);
    if (k.how == Kind::kStdioPty || k.how == Kind::kLocalPty) o.stdio_pty = true;
    if (k.how == Kind::kPtySerial) {
      // The bench keeps the master and the door gets the slave's path in place of the table's
      // empty setting. The slave can't be opened until unlockpt has run. O_CLOEXEC keeps the
      // master out of the door's process.
      int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      grantpt(master);
      unlockpt(master);
      o.fossil_setting = ptsname(master);
      o.peer_fd = master;
    }
    RunningProgram p(o);
    // Waiting for the prompt keeps start-up work out of the CPU figure.
    if (!p.WaitForRemote("days): ")) {
      std::printf("%-20s did not reach the prompt\n", k.name.c_str());
      all_hold = false;
      continue;
    }
    double cpu0 = CpuSeconds(p.pid());
    auto t0 = steady_clock::now();
    std::this_thread::sleep_for(duration<double>(seconds));
    // Divided by the time measured, since a sleep may overrun. 0.05 s of CPU over 10 s gives
    // 0.005, printed as 0.500%.
    double cpu = (CpuSeconds(p.pid()) - cpu0) / duration<double>(steady_clock::now() - t0).count();
    std::vector<double> echo_ms;
    for (int i = 0; i < 25; ++i) {
      auto sent = steady_clock::now();
      p.SendRemote("1");
      // Earlier rounds have left their own 1s in the output, so the wait is for one more than the
      // count so far.
      p.WaitForRemoteCount("1", std::count(p.remote_output().begin(), p.remote_output().end(), '1') + 1);
      echo_ms.push_back(duration<double, std::milli>(steady_clock::now() - sent).count());
      // Rubs the digit out so that digits don't pile up at the prompt. This is outside the timed
      // span; round i waits for erasure i + 1.
      p.SendRemote("\x08");
      p.WaitForRemoteCount("\x08 \x08", static_cast<size_t>(i) + 1);
    }
    std::sort(echo_ms.begin(), echo_ms.end());
    // Of 25 sorted samples, index 12 is the middle one. The worst is printed but not held to a
    // target.
    double median = echo_ms[echo_ms.size() / 2];
    bool holds = cpu < 0.01 && median < 5.0;
    all_hold = all_hold && holds;
    std::printf("%-20s %13.3f%% %13.3f ms %13.3f ms   %s (targets: CPU < 1%%, echo < 5 ms)\n", k.name.c_str(),
                cpu * 100, median, echo_ms.back(), holds ? "holds" : "FAILS");
    // The door is stopped before the next kind rewrites the drop file in the same node directory.
    p.Signal(SIGTERM);
    p.Wait();
  }
  return all_hold ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "door_wait: %s\n", e.what());
    return 1;
  }
}
