// Each speed-up that costs clarity against the obvious code it replaced,
// side by side in one run over the data of the lister figure (P1: 20,000
// files, 30,000 FILES.BBS lines): runs alternate between the two versions
// and the medians are reported, with what the speed-up saves per listing
// and that as a share of the listing's time when it is given.
//   clarity_bench WORKDIR [REPEATS] [P1_SECONDS]
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "door/catalogue.h"
#include "platform/calendar.h"
#include "platform/dos_files.h"
#include "platform/posix/stat_ahead.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- 1. the line-end finder of the DOS text reader

size_t LineEndSse2(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned ends =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chars, cr), _mm_cmpeq_epi8(chars, lf))));
    if (ends != 0) return i + static_cast<size_t>(std::countr_zero(ends));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n') return i;
  }
  return n;
}

size_t LineEndPlain(const char* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
  return i;
}

// Splits the whole text into lines as the reader does; the sum of the line
// lengths keeps the work from being optimised away.
template <size_t (*Find)(const char*, size_t)>
size_t SplitLines(std::string_view text) {
  size_t total = 0;
  for (size_t at = 0; at < text.size();) {
    size_t n = Find(text.data() + at, text.size() - at);
    total += n;
    at += n + 1;
  }
  return total;
}

// ---- 1b. the word finder of the description wrap

uint64_t BlanksSse2(const unsigned char* p) {
#if defined(__SSE2__)
  __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, _mm_set1_epi8(' '))));
#else
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t{p[i] == ' '} << i;
  return bits;
#endif
}

uint64_t BlanksPlain(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t{p[i] == ' '} << i;
  return bits;
}

// FindWords of the wrap, with the blank finder as a parameter.
template <uint64_t (*Blanks)(const unsigned char*)>
uint64_t FindWords(std::string_view v) {
  unsigned char text[256 + 16];
  std::memcpy(text, v.data(), v.size());
  std::memset(text + v.size(), ' ', 16);
  const size_t chunks = v.size() / 16 + 1;
  uint64_t blank[4] = {};
  for (size_t c = 0; c < chunks; ++c) blank[c / 4] |= Blanks(text + c * 16) << (c % 4 * 16);
  for (size_t c = chunks; c < 16; ++c) blank[c / 4] |= uint64_t{0xFFFF} << (c % 4 * 16);
  uint64_t starts = 0, carry = 1;
  for (uint64_t bits : blank) {
    uint64_t before = (bits << 1) | carry;
    starts += static_cast<uint64_t>(std::popcount(~bits & before));
    carry = bits >> 63;
  }
  return starts;
}

template <uint64_t (*Blanks)(const unsigned char*)>
uint64_t WordsOfAll(const std::vector<std::string>& descriptions) {
  uint64_t total = 0;
  for (const auto& d : descriptions) total += FindWords<Blanks>(d);
  return total;
}

// ---- 2. the name index of the directory table

// What a maintainer writes first: a hash map from the name to its first
// entry, later twins chained in directory order.
class PlainIndex {
 public:
  explicit PlainIndex(const std::vector<door::DirEntry>& entries) : entries_(entries) {
    first_.reserve(entries.size());
    next_same_.assign(entries.size(), kNone);
    std::vector<uint32_t> last(entries.size(), kNone);
    for (uint32_t i = 0; i < entries.size(); ++i) {
      auto [at, added] = first_.try_emplace(std::string(entries[i].EntryName.view()), i);
      if (added) {
        last[i] = i;
      } else {
        next_same_[last[at->second]] = i;
        last[at->second] = i;
      }
    }
  }
  const door::DirEntry* Lookup(std::string_view name) const {
    auto at = first_.find(std::string(name));
    return at == first_.end() ? nullptr : &entries_[at->second];
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  const std::vector<door::DirEntry>& entries_;
  std::unordered_map<std::string, uint32_t> first_;
  std::vector<uint32_t> next_same_;
};

// ---- 4. the time-zone cache of the directory search

constexpr uint32_t kFirstDosTime = (1u << 5 | 1u) << 16;
constexpr uint32_t kLastDosTime = ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);

uint32_t PackLocalSeconds(int64_t local) {
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secs = local - days * 86400;
  platform::CivilDate civil = platform::CivilFromDays(days);
  if (civil.year < 1980) return kFirstDosTime;
  if (civil.year > 2107) return kLastDosTime;
  uint32_t date = static_cast<uint32_t>((civil.year - 1980) << 9 | civil.month << 5 | civil.day);
  uint32_t time = static_cast<uint32_t>((secs / 3600) << 11 | ((secs / 60) % 60) << 5 | (secs % 60) / 2);
  return date << 16 | time;
}

// The packer it replaced: the local time offset looked up once for each
// quarter of an hour, in which it cannot change.
class DosTimePacker {
 public:
  uint32_t Pack(time_t when) {
    constexpr time_t kOffsetWindow = 900;
    time_t window = when >= 0 ? when / kOffsetWindow : (when - kOffsetWindow + 1) / kOffsetWindow;
    if (window != window_) {
      struct tm tm {};
      if (localtime_r(&when, &tm) == nullptr) return kFirstDosTime;
      window_ = window;
      offset_ = tm.tm_gmtoff;
    }
    return PackLocalSeconds(static_cast<int64_t>(when) + offset_);
  }

 private:
  time_t window_ = -1;
  long offset_ = 0;
};

// ---- 5. the clock reads of the port driver's status

// The driver's status call: with the clock looked at on every 16th call,
// or on every call.
template <bool kCountDown>
size_t StatusCalls(size_t calls) {
  constexpr auto kInterval = std::chrono::milliseconds(5);
  auto last = Clock::now();
  unsigned count = 0;
  size_t refreshes = 0;
  for (size_t i = 0; i < calls; ++i) {
    bool look = !kCountDown || (++count & 15) == 0;
    if (look && Clock::now() - last >= kInterval) {
      last = Clock::now();
      ++refreshes;
    }
  }
  return refreshes;
}

// ---- measuring

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Seconds(const std::function<size_t()>& work, int times, size_t& sink) {
  auto start = Clock::now();
  for (int i = 0; i < times; ++i) sink += work();
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

struct Pair {
  double clever, plain;
};

// Alternating runs of the two versions; each run does the work of one
// listing `times` times, and the time of one listing is kept.
Pair SideBySide(int repeats, int times, const std::function<size_t()>& clever, const std::function<size_t()>& plain) {
  std::vector<double> a, b;
  size_t sink = 0;
  Seconds(clever, 1, sink);  // warm caches
  Seconds(plain, 1, sink);
  for (int i = 0; i < repeats; ++i) {
    a.push_back(Seconds(clever, times, sink));
    b.push_back(Seconds(plain, times, sink));
  }
  if (sink == 42) std::puts("");  // keeps the work
  return {Median(a), Median(b)};
}

void Report(const char* name, Pair p, double p1_seconds) {
  double saved = p.plain - p.clever;
  std::printf("%-30s clever %9.3f ms  plain %9.3f ms  saved %8.3f ms", name, p.clever * 1e3, p.plain * 1e3,
              saved * 1e3);
  if (p1_seconds > 0) std::printf("  share of P1 %5.1f%%", 100 * saved / p1_seconds);
  std::printf("\n");
  std::fflush(stdout);
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: clarity_bench WORKDIR [REPEATS] [P1_SECONDS]\n");
    return 2;
  }
  fs::path work = argv[1];
  int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
  double p1 = argc > 3 ? std::atof(argv[3]) : 0;
  std::printf("clarity bench: %u usable cores (nproc), %d alternating runs, medians per listing\n",
              platform::UsableCores(), repeats);

  // The area of P1.
  samplebbs::SyntheticOptions o;
  o.areas = 1;
  o.files_per_area = 25000;
  o.missing_percent = 20;
  o.extra_lines_percent = 20;
  o.new_percent = 10;
  o.port = "COM1";
  auto inst = samplebbs::BuildSynthetic(work / "p1", std::time(nullptr), o);
  fs::path area = inst.files / "area1";
  std::string files_bbs = ReadAll(area / "FILES.BBS");

  // 1: every line of FILES.BBS, and every description through the word finder.
  Report("1a line-end finder (SSE2)",
         SideBySide(
             repeats, 20, [&] { return SplitLines<LineEndSse2>(files_bbs); },
             [&] { return SplitLines<LineEndPlain>(files_bbs); }),
         p1);
  std::vector<std::string> descriptions;
  std::vector<std::string> names;
  for (size_t at = 0; at < files_bbs.size();) {
    size_t n = LineEndPlain(files_bbs.data() + at, files_bbs.size() - at);
    std::string_view line(files_bbs.data() + at, n);
    at += n + 1;
    if (!line.empty() && line[0] == '\n') line.remove_prefix(1);
    if (line.size() < 2 || line[0] == ' ' || line[0] == '+') continue;
    size_t blank = line.find(' ');
    names.emplace_back(line.substr(0, blank));
    std::transform(names.back().begin(), names.back().end(), names.back().begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    if (blank != std::string_view::npos) {
      std::string_view d = line.substr(blank);
      d.remove_prefix(std::min(d.find_first_not_of(' '), d.size()));
      descriptions.emplace_back(d.substr(0, 255));
    }
  }
  Report("1b word finder (SSE2)",
         SideBySide(
             repeats, 20, [&] { return WordsOfAll<BlanksSse2>(descriptions); },
             [&] { return WordsOfAll<BlanksPlain>(descriptions); }),
         p1);

  // The directory: its names, and their status as the search needs it.
  std::vector<std::string> host_names;
  for (const auto& e : fs::directory_iterator(area)) host_names.push_back(e.path().filename().string());
  std::vector<const char*> name_ptrs;
  for (const auto& n : host_names) name_ptrs.push_back(n.c_str());
  std::vector<platform::NameStatus> status(name_ptrs.size());
  int dir_fd = open(area.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  unsigned threads = platform::StatThreads(name_ptrs.size(), platform::UsableCores());
  Report("3 threaded directory stat",
         SideBySide(
             repeats, 3,
             [&] {
               platform::StatNames(dir_fd, name_ptrs, status, threads);
               return status.size();
             },
             [&] {
               platform::StatNames(dir_fd, name_ptrs, status, 1);
               return status.size();
             }),
         p1);
  close(dir_fd);
  std::printf("  (%zu names, %u threads)\n", name_ptrs.size(), threads);

  // 2: the table built from the directory and every FILES.BBS name looked up.
  std::vector<door::DirEntry> entries;
  for (const auto& n : host_names) {
    std::string upper = n;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    if (upper == "FILES.BBS") continue;
    door::DirEntry e;
    e.EntryName = upper;
    entries.push_back(e);
  }
  Report("2 tagged open-addressing index",
         SideBySide(
             repeats, 20,
             [&] {
               door::DirectoryTable table;
               table.Reserve(entries.size());
               for (const auto& e : entries) table.Add(e);
               size_t found = 0;
               for (const auto& n : names) found += table.Lookup(n) != nullptr;
               return found;
             },
             [&] {
               PlainIndex index(entries);
               size_t found = 0;
               for (const auto& n : names) found += index.Lookup(n) != nullptr;
               return found;
             }),
         p1);

  // 4: every file's time packed.
  std::vector<time_t> times;
  for (const auto& st : status) times.push_back(static_cast<time_t>(st.mtime));
  Report("4 time-zone cache",
         SideBySide(
             repeats, 20,
             [&] {
               DosTimePacker packer;
               size_t sum = 0;
               for (time_t t : times) sum += packer.Pack(t);
               return sum;
             },
             [&] {
               size_t sum = 0;
               for (time_t t : times) sum += platform::PackDosTime(t);
               return sum;
             }),
         p1);

  // 5: the port driver's status calls of a listing. Each listed line asks
  // for the status at most twice (the carrier before a block, a key
  // waiting), which bounds the calls from above.
  size_t calls = 2 * names.size();
  Report("5 counted-down clock reads",
         SideBySide(
             repeats, 20, [&] { return StatusCalls<true>(calls); }, [&] { return StatusCalls<false>(calls); }),
         p1);
  std::printf("  (%zu status calls, an upper bound)\n", calls);
  return 0;
}
