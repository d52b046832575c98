// mksample: writes a sample BBS installation for trying the doors out.
//   mksample friendly DIR
//   mksample synthetic DIR [AREAS [FILES_PER_AREA [NEW_PERCENT]]]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

#include "tools/sample_bbs.h"

// Exit status is 2 for bad arguments, 1 when building fails and 0 once the sample is written.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: mksample friendly DIR\n"
                 "       mksample synthetic DIR [AREAS [FILES_PER_AREA [NEW_PERCENT]]]\n");
    return 2;
  }
  std::string kind = argv[1];
  // Made absolute because the printed commands change into the node directory first; a relative
  // DIR such as out would then be looked up below out/node.
  samplebbs::fs::path root = samplebbs::fs::absolute(argv[2]);
  try {
    samplebbs::Installation inst;
    if (kind == "friendly") {
      inst = samplebbs::BuildFriendlySample(root, std::time(nullptr));
      std::printf("Sample BBS written to %s\n", root.c_str());
      std::printf("Run:  cd %s && DOS_DRIVE_C=%s RA='C:\\BBS' tolvex\n", inst.node.c_str(), root.c_str());
      std::printf("      cd %s && DOS_DRIVE_C=%s RA='C:\\BBS' kimbra 'C:\\FILES\\UPLOADS'\n", inst.node.c_str(),
                  root.c_str());
    } else if (kind == "synthetic") {
      samplebbs::SyntheticOptions o;
      // Arguments left out keep the defaults of SyntheticOptions, so giving only 20 areas still
      // yields 500 files in each. atoi turns text that is no number into 0, which here means an
      // empty FILES.RA.
      if (argc > 3) o.areas = std::atoi(argv[3]);
      if (argc > 4) o.files_per_area = std::atoi(argv[4]);
      if (argc > 5) o.new_percent = std::atoi(argv[5]);
      inst = samplebbs::BuildSynthetic(root, std::time(nullptr), o);
      std::printf("Synthetic BBS written to %s\n", root.c_str());
    } else {
      std::fprintf(stderr, "mksample: unknown kind %s\n", kind.c_str());
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mksample: %s\n", e.what());
    return 1;
  }
  return 0;
}
