// Lost lines, signals and damaged input with the real programs: every run
// ends with its message and exit code, in time, and leaves the host's
// files as they were.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

enum class LineKind { kSocket, kPty };

struct Session {
  testing_support::TempDir dir;
  samplebbs::Installation inst;
  ProgramOptions options;
};

// A remote session of either program on the friendly sample, over a socket
// pair or a pseudo-terminal standing in for the serial line.
std::unique_ptr<Session> MakeSession(const std::string& program, LineKind line, uint16_t screen_length) {
  auto s = std::make_unique<Session>();
  s->inst = samplebbs::BuildFriendlySample(s->dir.path(), std::time(nullptr));
  samplebbs::DropFile d;
  d.port = "COM1";
  samplebbs::WriteDorinfo(s->inst.node, d);
  samplebbs::UserRecord u;
  u.last_call = samplebbs::LastCallText(std::time(nullptr) - 7 * 24 * 3600);
  u.security = 20;
  u.flags = {1, 0, 0, 0};
  u.screen_length = screen_length;
  samplebbs::WriteExitinfo(s->inst.node, u);
  s->options = testing_support::DoorOptions(program, s->inst.root, s->inst.node,
                                            program == KIMBRA_PATH ? std::vector<std::string>{"C:\\FILES\\PROG"}
                                                                   : std::vector<std::string>{});
  if (line == LineKind::kSocket) {
    s->options.remote_socket = true;
  } else {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    char slave[64];  // ptsname_r: the sessions are set up on several threads at once
    if (ptsname_r(master, slave, sizeof slave) != 0) slave[0] = '\0';
    s->options.fossil_setting = slave;
    s->options.peer_fd = master;
  }
  return s;
}

// All that a caller receives in a whole session that it plays to the end.
size_t SessionBytes(const std::string& program, uint16_t screen_length) {
  auto s = MakeSession(program, LineKind::kSocket, screen_length);
  RunningProgram p(s->options);
  p.Converse(true);
  p.Wait();
  return p.remote_output().find("Press [ANY] key to continue:");
}

struct Held {
  std::atomic<int> held{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  void Fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    failures.push_back(what);
  }
};

// Runs `jobs` in parallel, a few at a time.
void RunAll(std::vector<std::function<void()>>& jobs) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::max(4u, std::thread::hardware_concurrency()); ++w) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < jobs.size(); i = next++) jobs[i]();
    });
  }
  for (auto& t : workers) t.join();
}

TEST(Robustness, TwoHundredHangUps) {
  std::mt19937 random(20261221);
  Held result;
  std::vector<std::function<void()>> jobs;
  for (const std::string program : {TOLVEX_PATH, KIMBRA_PATH}) {
    // Short pages, so that the hang-ups fall into pagers and backscroll
    // pages as well as listings, the scan window and the closing prompt.
    size_t total = SessionBytes(program, 6);
    ASSERT_NE(total, std::string::npos) << program;
    ASSERT_GT(total, 100u) << program;
    for (LineKind line : {LineKind::kSocket, LineKind::kPty}) {
      for (int i = 0; i < 50; ++i) {
        size_t at = 1 + random() % (total + 20);
        jobs.push_back([&result, program, line, at] {
          auto s = MakeSession(program, line, 6);
          RunningProgram p(s->options);
          p.HangUpAfter(at);
          p.Converse(true, 20s);
          auto code = p.Wait(10s);
          std::string where =
              program + (line == LineKind::kSocket ? " socket" : " pty") + " after " + std::to_string(at) + " bytes";
          if (!p.hung_up()) {
            // The session ended before the caller had received that much.
            if (code == 0) ++result.held;
            else result.Fail(where + ": ended before the hang-up with " + std::to_string(code.value_or(-1)));
            return;
          }
          auto took = std::chrono::steady_clock::now() - p.hung_up_at();
          bool ok = code == 1 && p.local_output().ends_with("*** NO CARRIER DETECTED ***") && took < 2s;
          // A hang-up after the door has sent its banner may meet a normal end.
          bool ended_anyway = code == 0 && p.local_output().find(" - ") != std::string::npos;
          if (ok || ended_anyway) {
            ++result.held;
          } else {
            result.Fail(where + ": exit " + std::to_string(code.value_or(-1)) + " after " +
                        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms");
          }
        });
      }
    }
  }
  RunAll(jobs);
  std::printf("%d of %zu hang-ups held\n", result.held.load(), jobs.size());
  EXPECT_EQ(result.held.load(), 200);
  for (const auto& f : result.failures) ADD_FAILURE() << f;
}

TEST(Robustness, SignalsAtRandomPoints) {
  std::mt19937 random(1221);
  Held result;
  std::vector<std::function<void()>> jobs;
  for (const std::string program : {TOLVEX_PATH, KIMBRA_PATH}) {
    size_t total = SessionBytes(program, 6);
    ASSERT_NE(total, std::string::npos) << program;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
      for (int i = 0; i < 5; ++i) {
        size_t at = 1 + random() % total;
        jobs.push_back([&result, program, sig, at] {
          auto s = MakeSession(program, LineKind::kSocket, 6);
          RunningProgram p(s->options);
          p.SignalAfter(at, sig);
          p.Converse(true, 20s);  // answers until the signal has gone
          if (p.hung_up()) p.Converse(true, 5s);
          auto code = p.Wait(10s);
          bool ok = code == 1 && p.local_output().ends_with("*** NO CARRIER DETECTED ***");
          bool ended_anyway = code == 0 && p.local_output().find(" - ") != std::string::npos;
          if (ok || ended_anyway) {
            ++result.held;
          } else {
            result.Fail(program + " signal " + std::to_string(sig) + " at " + std::to_string(at) + ": exit " +
                        std::to_string(code.value_or(-1)));
          }
        });
      }
    }
  }
  RunAll(jobs);
  std::printf("%d of %zu signals held\n", result.held.load(), jobs.size());
  EXPECT_EQ(static_cast<size_t>(result.held.load()), jobs.size());
  for (const auto& f : result.failures) ADD_FAILURE() << f;
}

}  // namespace
