// Speed, memory and scale of the doors, each figure measured side by side
// with its floors in the same run; every measurement is repeated, door and
// floors in turn, and the median reported. A floor does the least work a
// program can do for the door's result by the door's own means: its
// threads, its linking, its bytes to the caller, the screen and the log.
// The limit floor looks for no key at all, as a door that learns of keys
// without asking need not; the floor that looks after every line, as a door
// that asks the kernel each time must, is shown beside it.
//   door_bench WORKDIR [REPEATS] [LOOKING_KIMBRA]
// LOOKING_KIMBRA, a kimbra built to look for keys after every line, is
// timed beside this build's for P10.
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/child_runs.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using bench::Door;
using bench::Run;
using bench::Screen;

constexpr time_t kDay = 24 * 3600;
constexpr int kNodes = 64;
constexpr int kPinnedCores = 2;
constexpr int kPages = 200;
constexpr int kKeyRuns = 50;

bool Verbose() { return std::getenv("BENCH_VERBOSE") != nullptr; }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// A ratio of nothing to nothing fails rather than passes.
double Ratio(double a, double b) { return b > 0 ? a / b : 1e9; }

std::string Beside(const char* name) {
  return fs::weakly_canonical(fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

struct Programs {
  std::string kimbra = Beside("../lister/kimbra");
  std::string looking_kimbra;
  std::string tolvex = Beside("../scanner/tolvex");
  std::string floor = Beside("floor");
  std::string one_byte = Beside("one_byte");
};

std::vector<int> UsableCpus() {
  cpu_set_t set;
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  }
  return cpus;
}

// What the machine was doing beside a figure: the cores the bench may use
// and the load average of the last minute.
std::string Conditions(size_t cores) {
  std::ifstream in("/proc/loadavg");
  std::string load = "?";
  in >> load;
  return "[" + std::to_string(cores) + " cores, load " + load + "]";
}

struct Verdicts {
  bool all = true;
  void Line(const std::string& figure, const std::string& measured, const std::string& target, bool holds) {
    all = all && holds;
    std::printf("%-22s %-86s %-26s %s\n", figure.c_str(), measured.c_str(), target.c_str(), holds ? "holds" : "FAILS");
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

bool Whole(const Run& r) { return r.marker_seen && r.exit_code == 0; }

// What a door sent where, from a run of its own: the bytes before the
// marker to the caller, all it showed on the screen (a file here) and the
// files it had made in its directory by the marker, which it still holds.
struct Output {
  size_t caller = 0;
  size_t screen = 0;
  std::string log = "-";  // a name in the door's directory
  size_t log_bytes = 0;
  bool whole = false;
};

Output OutputOf(Door d, const fs::path& screen_file) {
  d.screen = Screen::kFile;
  d.screen_file = screen_file;
  d.look_for_logs = true;
  Run r = bench::RunOne(d);
  Output o;
  o.caller = r.bytes;
  o.screen = static_cast<size_t>(fs::file_size(screen_file));
  o.whole = Whole(r);
  if (!r.logs.empty()) o.log = r.logs.front();
  o.log_bytes = r.log_bytes;
  fs::remove(screen_file);
  std::string logs;
  for (const auto& l : r.logs) logs += " " + l;
  std::printf("  %s wrote %zu bytes to the caller, %zu to the screen, %zu to its log (%s)\n",
              fs::path(d.argv[0]).filename().c_str(), o.caller, o.screen, o.log_bytes,
              logs.empty() ? "none made" : logs.substr(1).c_str());
  // One log is what a floor writes; more would need more of it.
  if (r.logs.size() > 1) o.whole = false;
  return o;
}

// The two floors: no look for a key at all (the limit), and a look after
// every line.
enum class Looks { kNone, kEveryLine };
constexpr Looks kBothFloors[] = {Looks::kNone, Looks::kEveryLine};
const char* FloorName(Looks looks) { return looks == Looks::kNone ? "limit floor" : "looking floor"; }

Door FloorOf(const Programs& p, const Output& o, const fs::path& cwd, time_t cutoff,
             const std::vector<std::string>& dirs, Looks looks) {
  Door f{{p.floor, looks == Looks::kNone ? "none" : "every-line", "3", std::to_string(o.caller), std::to_string(o.screen), o.log == "-" ? "-" : (cwd / o.log).string(),
          std::to_string(o.log_bytes), std::to_string(cutoff)},
         cwd};
  f.argv.insert(f.argv.end(), dirs.begin(), dirs.end());
  return f;
}

// Door and both floors, run in turn.
struct Sample {
  std::vector<double> wall, cpu;
  void Add(double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
  }
};
struct SideBySide {
  Sample door;
  Sample floors[std::size(kBothFloors)];
  bool whole = true;
  Sample& Floor(Looks looks) { return floors[static_cast<size_t>(looks)]; }
  const Sample& Floor(Looks looks) const { return floors[static_cast<size_t>(looks)]; }
  void Add(const Run& d, const Run& limit, const Run& looking) {
    door.Add(d.seconds, d.Cpu());
    Floor(Looks::kNone).Add(limit.seconds, limit.Cpu());
    Floor(Looks::kEveryLine).Add(looking.seconds, looking.Cpu());
    for (const Run* f : {&limit, &looking}) whole = whole && Whole(d) && Whole(*f) && f->bytes == d.bytes;
    if (Verbose()) {
      std::fprintf(stderr, "door %.3f s (user %.3f sys %.3f), floors %.3f s (CPU %.3f), %.3f s (CPU %.3f)\n", d.seconds,
                   d.user, d.sys, limit.seconds, limit.Cpu(), looking.seconds, looking.Cpu());
    }
  }
};

// The wall and the CPU ratio of a figure to the floor its targets are
// against, one line each, then the ratios to the other floor for
// comparison; a CPU target of 0 shows the ratio without a verdict.
void Report(Verdicts& v, const std::string& figure, const std::string& cpu_figure, const SideBySide& s,
            const std::string& about,
            const std::string& conditions, Looks against, double wall_target, double cpu_target) {
  char text[240];
  char target[60];
  const Sample& f = s.Floor(against);
  double wall = Ratio(Median(s.door.wall), Median(f.wall));
  double cpu = Ratio(Median(s.door.cpu), Median(f.cpu));
  std::snprintf(text, sizeof text, "%.4f s, %s %.4f s: %.2fx%s%s %s", Median(s.door.wall), FloorName(against),
                Median(f.wall), wall, about.empty() ? "" : " ", about.c_str(), conditions.c_str());
  std::snprintf(target, sizeof target, "<= %.1fx the %s", wall_target, FloorName(against));
  v.Line(figure, s.whole ? text : "a run did not end as it should", target, s.whole && wall <= wall_target);
  std::snprintf(text, sizeof text, "CPU %.4f s, %s %.4f s: %.2fx %s", Median(s.door.cpu), FloorName(against),
                Median(f.cpu), cpu, conditions.c_str());
  if (cpu_target > 0) {
    std::snprintf(target, sizeof target, "<= %.1fx the %s", cpu_target, FloorName(against));
    v.Line(cpu_figure, text, target, s.whole && cpu <= cpu_target);
  } else {
    std::printf("%-22s %s\n", cpu_figure.c_str(), text);
  }
  Looks other = against == Looks::kNone ? Looks::kEveryLine : Looks::kNone;
  const Sample& o = s.Floor(other);
  std::snprintf(text, sizeof text, "%s %.4f s, CPU %.4f s: %.2fx wall, %.2fx CPU (for comparison)", FloorName(other),
                Median(o.wall), Median(o.cpu), Ratio(Median(s.door.wall), Median(o.wall)),
                Ratio(Median(s.door.cpu), Median(o.cpu)));
  std::printf("%-22s %s\n", figure.c_str(), text);
}

// Many sessions at once: from the start of the first to the last marker,
// and the CPU of all over their number.
struct Crowd {
  double wall = 0;
  double cpu_each = 0;
  bool whole = true;
};

Crowd RunCrowd(const std::vector<Door>& doors, size_t caller_bytes) {
  std::vector<Run> runs = bench::RunAll(doors);
  Crowd c;
  auto first = runs.front().started;
  auto last = runs.front().marked;
  double cpu = 0;
  for (const Run& r : runs) {
    first = std::min(first, r.started);
    last = std::max(last, r.marked);
    cpu += r.Cpu();
    c.whole = c.whole && Whole(r) && r.bytes == caller_bytes;
  }
  c.wall = std::chrono::duration<double>(last - first).count();
  c.cpu_each = cpu / static_cast<double>(runs.size());
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: door_bench WORKDIR [REPEATS]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);  // a door that has ended must not end the bench
  fs::path work = argv[1];
  int repeats = std::max(1, argc > 2 ? std::atoi(argv[2]) : 21);
  Programs p;
  if (argc > 3) p.looking_kimbra = argv[3];
  time_t now = std::time(nullptr);
  Verdicts v;
  char text[200];
  std::vector<int> cpus = UsableCpus();
  std::printf("door_bench: %zu usable cores (%ld online), %d rounds, door and floor in turn\n", cpus.size(),
              sysconf(_SC_NPROCESSORS_ONLN), repeats);

  // BENCH_ONLY=P1 ... P10 (for a profile) measures that figure alone (P3
  // and P4 together).
  const char* only_env = std::getenv("BENCH_ONLY");
  std::string only = only_env ? only_env : "";
  auto want = [&](const char* figure) { return only.empty() || only == figure; };

  // P1, P5, P8 and P9: the lister on 20,000 files with 30,000 FILES.BBS lines.
  bool big = want("P1") || want("P5") || want("P8") || want("P9") || want("P10");
  auto p1 = ListerArea(work / "p1", big ? 25000 : 100, now);
  fs::path area = p1.files / "area1";
  Door lister{{p.kimbra, area.string()}, p1.node, {"FOSSIL_COM1=fd:3"}};
  Output listed;
  if (want("P1") || want("P8") || want("P10")) listed = OutputOf(lister, work / "screen");
  if (want("P1")) {
    SideBySide s;
    for (int i = 0; i < repeats; ++i) {
      Run door = bench::RunOne(lister);
      Run limit = bench::RunOne(FloorOf(p, listed, p1.node, 0, {area.string()}, Looks::kNone));
      s.Add(door, limit, bench::RunOne(FloorOf(p, listed, p1.node, 0, {area.string()}, Looks::kEveryLine)));
      s.whole = s.whole && listed.whole && door.bytes == listed.caller;
    }
    std::snprintf(text, sizeof text, "(%zu lines)", Lines(area / "FILES.BBS"));
    Report(v, "P1 lister throughput", "P1 lister CPU", s, text, Conditions(cpus.size()), Looks::kNone, 1.5, 1.3);

    // The same with the screen a terminal, which the bench reads as fast as
    // it can; the floor shows what the door showed in the run before it.
    SideBySide t;
    Door shown = lister;
    shown.screen = Screen::kTerminal;
    size_t shown_bytes = 0;
    for (int i = 0; i < repeats; ++i) {
      Run door = bench::RunOne(shown);
      shown_bytes = door.screen_bytes;
      Output o = listed;
      o.screen = door.screen_bytes;
      std::vector<Run> floors;
      for (Looks looks : kBothFloors) {
        Door f = FloorOf(p, o, p1.node, 0, {area.string()}, looks);
        f.screen = Screen::kTerminal;
        floors.push_back(bench::RunOne(f));
        t.whole = t.whole && listed.whole && floors.back().screen_bytes == door.screen_bytes;
      }
      t.Add(door, floors[0], floors[1]);
    }
    std::snprintf(text, sizeof text, "(%zu screen bytes)", shown_bytes);
    Report(v, "P1 on a terminal", "P1 on a terminal CPU", t, text, Conditions(cpus.size()), Looks::kNone, 1.5, 1.3);
  }

  // P2: the scanner over 200 areas of 500 files, a tenth of them new.
  if (want("P2")) {
    samplebbs::SyntheticOptions so;
    so.areas = 200;
    so.files_per_area = 500;
    so.new_percent = 10;
    so.port = "COM1";
    auto p2 = Settled(samplebbs::BuildSynthetic(work / "p2", now, so));
    Door scanner{{p.tolvex}, p2.node, {"FOSSIL_COM1=fd:3", "RA=" + p2.system.string()}, "days): "};
    std::vector<std::string> dirs;
    for (int a = 1; a <= so.areas; ++a) dirs.push_back((p2.files / ("area" + std::to_string(a))).string());
    Output scanned = OutputOf(scanner, work / "screen");
    SideBySide s;
    for (int i = 0; i < repeats; ++i) {
      Run door = bench::RunOne(scanner);
      Run limit = bench::RunOne(FloorOf(p, scanned, p2.node, now - 10 * kDay, dirs, Looks::kNone));
      s.Add(door, limit, bench::RunOne(FloorOf(p, scanned, p2.node, now - 10 * kDay, dirs, Looks::kEveryLine)));
      s.whole = s.whole && scanned.whole && door.bytes == scanned.caller;
    }
    std::snprintf(text, sizeof text, "(%zu bytes)", scanned.caller);
    // Against the floor it was always held to.
    Report(v, "P2 scanner throughput", "P2 scanner CPU", s, text, Conditions(cpus.size()), Looks::kEveryLine, 1.5, 0);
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
        Door d{{p.kimbra, (areas[k].files / "area1").string()}, areas[k].node, {"FOSSIL_COM1=fd:3"}, ""};
        Run r = bench::RunOne(d);
        s[k].push_back(r.seconds);
        if (sizes[k] == 100000) rss_100k = std::max(rss_100k, r.peak_kb);
      }
    }
    std::vector<double> per_file;
    for (size_t k = 0; k < areas.size(); ++k) {
      per_file.push_back(Median(s[k]) / sizes[k]);
      std::snprintf(text, sizeof text, "%d files: %.3f s, %.2f us a file", sizes[k], Median(s[k]),
                    per_file.back() * 1e6);
      std::printf("%-22s %s\n", "P3 scaling", text);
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

  // P5: system calls per FILES.BBS line during P1, every thread's (the
  // stat threads' and the key watcher's too), counted by strace -f.
  if (want("P5")) {
    if (system("command -v strace >/dev/null 2>&1") == 0) {
      fs::path counts = work / "strace.txt";
      Door traced = lister;
      traced.argv.insert(traced.argv.begin(), {"/usr/bin/strace", "-f", "-c", "-o", counts.string()});
      bench::RunOne(traced);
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
  // writes a byte as soon as it runs, linked as the doors are (what
  // starting a process costs here); the two in turn.
  if (want("P7")) {
    auto small = samplebbs::BuildFriendlySample(work / "p7", now);
    Door one_byte{{p.one_byte}, small.node};
    one_byte.first_byte_only = true;
    samplebbs::DropFile drop;
    drop.port = "COM1";
    samplebbs::WriteDorinfo(small.node, drop);
    std::vector<std::string> env = {"FOSSIL_COM1=fd:3", "DOS_DRIVE_C=" + small.root.string(), "RA=C:\\BBS"};
    for (const auto& [name, door] :
         std::vector<std::pair<std::string, Door>>{{"tolvex", {{p.tolvex}, small.node, env}},
                                                   {"kimbra", {{p.kimbra, "C:\\FILES\\UPLOADS"}, small.node, env}}}) {
      std::vector<double> s, bare;
      Door first = door;
      first.first_byte_only = true;
      for (int i = 0; i < repeats; ++i) {
        s.push_back(bench::RunOne(first).first_byte);
        bare.push_back(bench::RunOne(one_byte).first_byte);
      }
      std::snprintf(text, sizeof text, "%s: %.3f ms to the first byte (one-byte program %.3f ms)", name.c_str(),
                    Median(s) * 1e3, Median(bare) * 1e3);
      v.Line("P7 start", text, "< 5 ms", Median(s) < 0.005 && Median(bare) > 0);
    }
  }

  // P8: 64 sessions on the area of P1 at once, each in a node directory of
  // its own (its drop files, its log), against 64 of each floor run the
  // same way; on all the cores and on two: the time from the first start
  // to the last marker, and the CPU of a session.
  if (want("P8")) {
    std::vector<Door> doors;
    std::vector<Door> floors[std::size(kBothFloors)];
    for (int k = 0; k < kNodes; ++k) {
      fs::path node = p1.root / "nodes" / ("node" + std::to_string(k + 1));
      fs::create_directories(node);
      for (const char* file : {"DORINFO1.DEF", "EXITINFO.BBS"}) {
        fs::copy_file(p1.node / file, node / file, fs::copy_options::overwrite_existing);
      }
      Door d = lister;
      d.cwd = node;
      doors.push_back(d);
      for (Looks looks : kBothFloors) {
        floors[static_cast<size_t>(looks)].push_back(FloorOf(p, listed, node, 0, {area.string()}, looks));
      }
    }
    std::vector<int> two(cpus.begin(), cpus.begin() + std::min<size_t>(cpus.size(), kPinnedCores));
    for (const auto& cores : {std::vector<int>(), two}) {
      for (auto* group : {&doors, &floors[0], &floors[1]}) {
        for (Door& d : *group) d.cores = cores;
      }
      SideBySide s;
      s.whole = listed.whole;
      for (int i = 0; i < repeats; ++i) {
        Crowd d = RunCrowd(doors, listed.caller);
        s.door.Add(d.wall, d.cpu_each);
        s.whole = s.whole && d.whole;
        for (Looks looks : kBothFloors) {
          Crowd f = RunCrowd(floors[static_cast<size_t>(looks)], listed.caller);
          s.Floor(looks).Add(f.wall, f.cpu_each);
          s.whole = s.whole && f.whole;
        }
        if (Verbose()) {
          std::fprintf(stderr, "%d sessions: %.3f s, %.4f s CPU each; limit floors %.3f s, %.4f s each\n", kNodes,
                       d.wall, d.cpu_each, s.Floor(Looks::kNone).wall.back(), s.Floor(Looks::kNone).cpu.back());
        }
      }
      size_t on = cores.empty() ? cpus.size() : cores.size();
      std::snprintf(text, sizeof text, "(%d sessions, CPU a session)", kNodes);
      Report(v, "P8 many nodes", "P8 many nodes CPU", s, text, Conditions(on), Looks::kNone, 1.5, 1.3);
    }
  }

  // P9: a caller with ANSI and 24-line pages over a socket, who answers
  // every page prompt with C: from the key sent to the first byte after the
  // prompt's erase, and to the next prompt.
  if (want("P9")) {
    fs::path node = p1.root / "node-pages";
    samplebbs::DropFile drop;
    drop.port = "COM1";
    drop.ansi = true;
    samplebbs::WriteDorinfo(node, drop);
    samplebbs::UserRecord user;
    user.last_call = samplebbs::LastCallText(now - 10 * kDay);
    user.security = 100;
    user.screen_length = 24;
    samplebbs::WriteExitinfo(node, user);
    Door paged = lister;
    paged.cwd = node;
    paged.pages = kPages;
    Run r = bench::RunOne(paged);
    bool whole = r.to_erased.size() == kPages && r.to_prompt.size() == kPages;
    std::snprintf(text, sizeof text, "%zu pages: after the erase %.3f ms median, %.3f ms worst", r.to_prompt.size(),
                  Median(r.to_erased) * 1e3, Worst(r.to_erased) * 1e3);
    std::printf("%-22s %s\n", "P9 caller latency", text);
    std::snprintf(text, sizeof text, "%zu pages: next prompt %.3f ms median", r.to_prompt.size(),
                  Median(r.to_prompt) * 1e3);
    v.Line("P9 caller latency", whole ? text : "the pages did not come", "< 1 ms", whole && Median(r.to_prompt) < 1e-3);
    std::snprintf(text, sizeof text, "%zu pages: next prompt %.3f ms worst", r.to_prompt.size(),
                  Worst(r.to_prompt) * 1e3);
    v.Line("P9 caller latency", whole ? text : "the pages did not come", "< 10 ms", whole && Worst(r.to_prompt) < 1e-2);
  }
  // P10: the time a key takes to act during a listing. The caller reads as
  // fast as it can and sends S while kimbra lists P1's area, at points
  // from a tenth of the way to six tenths: from the send to the end prompt,
  // for this build and for one that looks after every line, in turn.
  if (want("P10")) {
    if (p.looking_kimbra.empty()) {
      v.Line("P10 key in a listing", "no build that looks after every line was given", "", false);
    } else {
      Door looking = lister;
      looking.argv[0] = p.looking_kimbra;
      std::vector<double> ours, theirs;
      bool whole = listed.whole;
      for (int i = 0; i < kKeyRuns; ++i) {
        size_t at = listed.caller / 10 + listed.caller * static_cast<size_t>(i) / (2 * kKeyRuns);
        for (auto [door, times] : {std::pair{&lister, &ours}, std::pair{&looking, &theirs}}) {
          Door d = *door;
          d.stop_after = at;
          Run r = bench::RunOne(d);
          whole = whole && Whole(r) && r.bytes < listed.caller;
          times->push_back(r.seconds);
        }
      }
      double median = Median(ours) - Median(theirs), worst = Worst(ours) - Worst(theirs);
      std::snprintf(text, sizeof text, "S to the end prompt: this build %.3f ms median, %.3f ms worst; %s",
                    Median(ours) * 1e3, Worst(ours) * 1e3, Conditions(cpus.size()).c_str());
      std::printf("%-22s %s\n", "P10 key in a listing", text);
      std::snprintf(text, sizeof text, "the build that looks after every line %.3f ms median, %.3f ms worst",
                    Median(theirs) * 1e3, Worst(theirs) * 1e3);
      std::printf("%-22s %s\n", "P10 key in a listing", text);
      std::snprintf(text, sizeof text, "median %+.3f ms beside the looking build (%d runs each)", median * 1e3,
                    kKeyRuns);
      v.Line("P10 key in a listing", whole ? text : "a run did not stop at the key", "<= +0.2 ms",
             whole && median <= 0.2e-3);
      std::snprintf(text, sizeof text, "worst %+.3f ms beside the looking build", worst * 1e3);
      v.Line("P10 key in a listing", whole ? text : "a run did not stop at the key", "<= +2 ms",
             whole && worst <= 2e-3);
    }
  }
  return v.all ? 0 : 1;
}
