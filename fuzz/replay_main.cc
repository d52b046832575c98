// A fuzz target run without libFuzzer over the inputs given (files, or
// directories of them such as a seed corpus), each also cut short at a few
// lengths: the ordinary build's test of the targets. It fails on a crash
// or abort as the fuzzer would, and when any input reached the host's
// file system, which no target needs: the simulated machine keeps its
// files in memory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix/posix_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> Inputs(int argc, char** argv) {
  std::vector<std::filesystem::path> out;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p = argv[i];
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p)) {
        if (e.is_regular_file()) out.push_back(e.path());
      }
    } else {
      out.push_back(p);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs = Inputs(argc, argv);
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs\n");
    return 2;
  }
  const uint64_t before = platform::PosixFileSystem::EntryCalls();
  size_t runs = 0;
  for (const auto& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t length : {bytes.size(), bytes.size() / 2, std::min<size_t>(bytes.size(), 1), size_t{0}}) {
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), length);
      ++runs;
    }
  }
  const uint64_t calls = platform::PosixFileSystem::EntryCalls() - before;
  if (calls != 0) {
    std::fprintf(stderr, "the inputs called the host's file system %llu times\n",
                 static_cast<unsigned long long>(calls));
    return 1;
  }
  std::printf("%zu runs of %zu inputs, the host's file system untouched\n", runs, inputs.size());
  return 0;
}
