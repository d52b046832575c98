// Speed, memory and scale of the doors, each figure measured side by side
// with its floor in the same run; every measurement is repeated and the
// median reported.
//   door_bench WORKDIR [REPEATS]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kMarker = "Press [ANY] key to continue:";

struct Run {
  double seconds = 0;        // start (or answer) until the marker reached the caller
  double first_byte = 0;     // start until the first byte reached the caller
  size_t bytes = 0;          // bytes before the marker
  long peak_kb = 0;          // the program's peak resident size when the marker came
  double user = 0, sys = 0;  // CPU seconds of the whole run
  int exit_code = -1;
};

struct Door {
  std::vector<std::string> argv;
  fs::path cwd;
  std::vector<std::string> env;  // NAME=VALUE
  std::string answer_after;      // text after which the caller answers "\r"
  bool first_byte_only = false;  // the run ends when the first byte arrives
};

// The peak resident size of a running process. Not the rusage of the
// ended child: that counts the bench's own pages, which the child held
// between fork and exec.
long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Starts the program with the caller on fd 3 of a socket pair and drains
// the caller's side, timing the way to the end marker.
Run Measure(const Door& d) {
  int sock[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock);
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(sock[1], 3);
    if (chdir(d.cwd.c_str()) != 0) _exit(126);
    for (const auto& e : d.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : d.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(sock[1]);
  Run r;
  std::string tail;
  std::vector<char> buf(1 << 16);
  bool answered = d.answer_after.empty();
  bool done = false;
  auto timing_from = start;
  while (true) {
    ssize_t n = read(sock[0], buf.data(), buf.size());
    if (n <= 0) break;
    if (r.bytes == 0 && r.first_byte == 0) {
      r.first_byte = std::chrono::duration<double>(Clock::now() - start).count();
      if (d.first_byte_only) {
        kill(pid, SIGKILL);
        break;
      }
    }
    if (done) continue;
    tail.append(buf.data(), static_cast<size_t>(n));
    r.bytes += static_cast<size_t>(n);
    if (!answered && tail.find(d.answer_after) != std::string::npos) {
      answered = true;
      timing_from = Clock::now();
      tail.clear();
      (void)!write(sock[0], "\r", 1);
      continue;
    }
    size_t at = tail.find(kMarker);
    if (answered && at != std::string::npos) {
      r.seconds = std::chrono::duration<double>(Clock::now() - timing_from).count();
      r.bytes -= tail.size() - at;
      r.peak_kb = PeakResidentKb(pid);
      done = true;
      (void)!write(sock[0], "x", 1);
    }
    if (tail.size() > 4096) tail.erase(0, tail.size() - 64);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  close(sock[0]);
  r.user = static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
  r.sys = static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) / 1e6;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Self(const char*, const std::string& name) {
  return fs::weakly_canonical(fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

struct Verdicts {
  bool all = true;
  void Line(const std::string& figure, const std::string& measured, const std::string& target, bool holds) {
    all = all && holds;
    std::printf("%-24s %-44s %-22s %s\n", figure.c_str(), measured.c_str(), target.c_str(), holds ? "holds" : "FAILS");
    std::fflush(stdout);
  }
};

// A fixture just written is still being written back to the disk; that
// must not run through the measurements.
samplebbs::Installation Settled(samplebbs::Installation inst) {
  sync();
  return inst;
}

samplebbs::Installation ListerArea(const fs::path& root, int names, time_t now) {
  samplebbs::SyntheticOptions o;
  o.areas = 1;
  o.files_per_area = names;
  o.missing_percent = 20;
  o.extra_lines_percent = 20;
  o.new_percent = 10;
  o.port = "COM1";
  return Settled(samplebbs::BuildSynthetic(root, now, o));
}

size_t Lines(const fs::path& files_bbs) {
  std::ifstream in(files_bbs, std::ios::binary);
  return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\r'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: door_bench WORKDIR [REPEATS]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);  // a door that has ended must not end the bench
  fs::path work = argv[1];
  int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string kimbra = Self(argv[0], "../lister/kimbra");
  std::string tolvex = Self(argv[0], "../scanner/tolvex");
  std::string floor = Self(argv[0], "floor");
  time_t now = std::time(nullptr);
  Verdicts v;
  char text[160];

  // BENCH_ONLY=P1 ... P7 (for a profile) measures that figure alone (P3
  // and P4 together).
  const char* only_env = std::getenv("BENCH_ONLY");
  std::string only = only_env ? only_env : "";
  auto want = [&](const char* figure) { return only.empty() || only == figure; };

  // P1 and P5: the lister on 20,000 files with 30,000 FILES.BBS lines.
  auto p1 = ListerArea(work / "p1", want("P1") || want("P5") ? 25000 : 100, now);
  fs::path area = p1.files / "area1";
  Door lister{{kimbra, area.string()}, p1.node, {"FOSSIL_COM1=fd:3"}, ""};
  std::vector<double> door_s, floor_s;
  size_t bytes = 0;
  for (int i = 0; i < repeats && want("P1"); ++i) {
    Run r = Measure(lister);
    door_s.push_back(r.seconds);
    if (std::getenv("BENCH_VERBOSE")) std::fprintf(stderr, "door user %.3f sys %.3f\n", r.user, r.sys);
    bytes = r.bytes;
    Door f{{floor, "3", std::to_string(r.bytes), "0", area.string()}, p1.node, {}, ""};
    Run fr = Measure(f);
    floor_s.push_back(fr.seconds);
    if (std::getenv("BENCH_VERBOSE")) std::fprintf(stderr, "floor user %.3f sys %.3f\n", fr.user, fr.sys);
  }
  if (want("P1")) {
    double p1_ratio = Median(door_s) / Median(floor_s);
    std::snprintf(text, sizeof text, "%.3f s, floor %.3f s: %.2fx (%zu lines, %zu bytes)", Median(door_s),
                  Median(floor_s), p1_ratio, Lines(area / "FILES.BBS"), bytes);
    v.Line("P1 lister throughput", text, "<= 1.5x the floor", p1_ratio <= 1.5);
  }

  // P2: the scanner over 200 areas of 500 files, a tenth of them new.
  if (want("P2")) {
    samplebbs::SyntheticOptions so;
    so.areas = 200;
    so.files_per_area = 500;
    so.new_percent = 10;
    so.port = "COM1";
    auto p2 = Settled(samplebbs::BuildSynthetic(work / "p2", now, so));
    Door scanner{{tolvex}, p2.node, {"FOSSIL_COM1=fd:3", "RA=" + p2.system.string()}, "days): "};
    std::vector<std::string> dirs;
    for (int a = 1; a <= so.areas; ++a) dirs.push_back((p2.files / ("area" + std::to_string(a))).string());
    door_s.clear();
    floor_s.clear();
    for (int i = 0; i < repeats; ++i) {
      Run r = Measure(scanner);
      door_s.push_back(r.seconds);
      bytes = r.bytes;
      Door f{{floor, "3", std::to_string(r.bytes), std::to_string(now - 10 * 24 * 3600)}, p2.node, {}, ""};
      f.argv.insert(f.argv.end(), dirs.begin(), dirs.end());
      floor_s.push_back(Measure(f).seconds);
    }
    double p2_ratio = Median(door_s) / Median(floor_s);
    std::snprintf(text, sizeof text, "%.3f s, floor %.3f s: %.2fx (%zu bytes)", Median(door_s), Median(floor_s),
                  p2_ratio, bytes);
    v.Line("P2 scanner throughput", text, "<= 1.5x the floor", p2_ratio <= 1.5);
  }

  // P3 and P4: the lister at 1,000, 10,000 and 100,000 files, the three
  // sizes taken in turn so that the machine's moods fall on all alike.
  if (want("P3") || want("P4")) {
    const int sizes[] = {1000, 10000, 100000};
    std::vector<samplebbs::Installation> areas;
    std::vector<std::vector<double>> s(std::size(sizes));
    for (int files : sizes) areas.push_back(ListerArea(work / ("p3-" + std::to_string(files)), files * 5 / 4, now));
    long rss_100k = 0;
    for (int i = 0; i < repeats; ++i) {
      for (size_t k = 0; k < areas.size(); ++k) {
        Door d{{kimbra, (areas[k].files / "area1").string()}, areas[k].node, {"FOSSIL_COM1=fd:3"}, ""};
        Run r = Measure(d);
        s[k].push_back(r.seconds);
        if (sizes[k] == 100000) rss_100k = std::max(rss_100k, r.peak_kb);
      }
    }
    std::vector<double> per_file;
    for (size_t k = 0; k < areas.size(); ++k) {
      per_file.push_back(Median(s[k]) / sizes[k]);
      std::snprintf(text, sizeof text, "%d files: %.3f s, %.2f us a file", sizes[k], Median(s[k]),
                    per_file.back() * 1e6);
      v.Line("P3 scaling", text, "", true);
      fs::remove_all(areas[k].root);
    }
    // Each turn's two runs side by side, the median of the turns' ratios.
    std::vector<double> growths;
    for (int i = 0; i < repeats; ++i) growths.push_back((s[2][i] / sizes[2]) / (s[1][i] / sizes[1]));
    double growth = Median(growths);
    std::snprintf(text, sizeof text, "a file at 100,000 costs %.2fx one at 10,000", growth);
    v.Line("P3 scaling", text, "<= 1.2x", growth <= 1.2);
    std::snprintf(text, sizeof text, "%.1f MiB peak resident at 100,000 files", static_cast<double>(rss_100k) / 1024.0);
    v.Line("P4 memory", text, "<= 32 MiB", rss_100k > 0 && rss_100k <= 32 * 1024);  // 0: not read
  }

  // P5: system calls per FILES.BBS line during P1, counted by strace.
  if (want("P5")) {
    if (system("command -v strace >/dev/null 2>&1") == 0) {
      fs::path counts = work / "strace.txt";
      Door traced = lister;
      traced.argv.insert(traced.argv.begin(), {"/usr/bin/strace", "-f", "-c", "-o", counts.string()});
      Measure(traced);
      std::ifstream in(counts);
      std::string line, last;
      while (std::getline(in, line)) {
        if (line.find("total") != std::string::npos) last = line;
      }
      std::istringstream fields(last);
      std::string pct, secs, usecs, calls;
      fields >> pct >> secs >> usecs >> calls;
      // Lines without microseconds per call have one field less.
      if (calls == "total" || calls.empty()) calls = usecs;
      double per_line = std::atof(calls.c_str()) / static_cast<double>(Lines(area / "FILES.BBS"));
      std::snprintf(text, sizeof text, "%.3f calls a FILES.BBS line (%s in all)", per_line, calls.c_str());
      v.Line("P5 system calls", text, "<= 2", per_line <= 2);
    } else {
      v.Line("P5 system calls", "strace is not installed", "<= 2", false);
    }
  }

  // P7: from start to the first byte at the caller, beside a program that
  // writes a byte as soon as it runs (what starting a process costs here).
  if (want("P7")) {
    auto small = samplebbs::BuildFriendlySample(work / "p7", now);
    {
      Door exec_only{{floor, "3", "1", "0", "/nonexistent"}, small.node, {}, ""};
      exec_only.first_byte_only = true;
      std::vector<double> s;
      for (int i = 0; i < repeats; ++i) s.push_back(Measure(exec_only).first_byte);
      std::snprintf(text, sizeof text, "a bare program: %.3f ms to its first byte", Median(s) * 1e3);
      v.Line("P7 start", text, "(the floor)", true);
    }
    samplebbs::DropFile drop;
    drop.port = "COM1";
    samplebbs::WriteDorinfo(small.node, drop);
    for (const auto& [name, door] : std::vector<std::pair<std::string, Door>>{
             {"tolvex",
              {{tolvex},
               small.node,
               {"FOSSIL_COM1=fd:3", "DOS_DRIVE_C=" + small.root.string(), "RA=C:\\BBS"},
               "days): "}},
             {"kimbra",
              {{kimbra, "C:\\FILES\\UPLOADS"},
               small.node,
               {"FOSSIL_COM1=fd:3", "DOS_DRIVE_C=" + small.root.string(), "RA=C:\\BBS"},
               ""}}}) {
      std::vector<double> s;
      Door first = door;
      first.first_byte_only = true;
      for (int i = 0; i < repeats; ++i) s.push_back(Measure(first).first_byte);
      std::snprintf(text, sizeof text, "%s: %.3f ms to the first byte", name.c_str(), Median(s) * 1e3);
      v.Line("P7 start", text, "< 5 ms", Median(s) < 0.005);
    }
  }
  return v.all ? 0 : 1;
}
