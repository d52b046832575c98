// Building the directory table of an area and looking every name up: the
// time per entry should stay flat as the area grows (linear, not
// quadratic). Run: build/bench/catalogue_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/catalogue.h"
#include "lister/kimbra.h"
#include "platform/posix/posix_file_system.h"
#include "platform/sim/sim_machine.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

// An area written to a temporary directory, and a session to search it.
struct Area {
  explicit Area(const std::vector<samplebbs::AreaFile>& files) {
    samplebbs::WriteAreaFiles(dir.path() / "area", files);
  }
  testing_support::TempDir dir;
  platform::PosixFileSystem host;
  platform::SimMachine machine{host, dir.path().string()};
  lister::Kimbra kimbra;
  door::Session s{machine, kimbra};
  door::DirectoryTable table;
  door::Str255 pattern = (dir.path() / "area").string() + "/*.*";
};

benchmark::Counter PerEntry(const benchmark::State& state, int n) {
  return benchmark::Counter(static_cast<double>(state.iterations() * n),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildTableAndLookUpEveryName(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<samplebbs::AreaFile> files;
  std::vector<door::Str255> names;
  for (int i = 0; i < n; ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    files.push_back({name, i, 0});
    names.emplace_back("f" + std::to_string(i) + ".zip");
  }
  Area area(files);
  for (auto _ : state) {
    door::BuildDirectoryTable(area.s, area.pattern, area.table);
    size_t found = 0;
    for (const auto& name : names) found += door::FindDirEntry(area.table, name) != nullptr;
    if (found != names.size()) state.SkipWithError("a name was not found");
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_entry"] = PerEntry(state, n);
}
BENCHMARK(BM_BuildTableAndLookUpEveryName)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_LookUpOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  door::DirectoryTable table;
  std::vector<door::Str255> names;
  for (int i = 0; i < n; ++i) {
    table.Add({0x20, 0, i, "F" + std::to_string(i) + ".ZIP"});
    names.emplace_back("F" + std::to_string(i) + ".ZIP");
  }
  for (auto _ : state) {
    for (const auto& name : names) benchmark::DoNotOptimize(door::FindDirEntry(table, name));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LookUpOnly)->Arg(512)->Arg(20000)->Arg(100000);

// An area of long host names that share their first characters, as dated
// reports do: each needs a short alias, and the time per entry should stay
// flat here too.
void BM_BuildTableOfLongNames(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<samplebbs::AreaFile> files;
  char name[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "report_2023_%06d.txt", i);
    files.push_back({name, i, 0});
  }
  Area area(files);
  for (auto _ : state) {
    door::BuildDirectoryTable(area.s, area.pattern, area.table);
    if (area.table.EntryCount() < static_cast<size_t>(n)) state.SkipWithError("an entry was not listed");
  }
  state.counters["ns_per_entry"] = PerEntry(state, n);
}
BENCHMARK(BM_BuildTableOfLongNames)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
