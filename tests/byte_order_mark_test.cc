// A FILES.BBS and a tolvex.cfg saved by an editor that puts a UTF-8
// byte-order mark before the first line: both programs show exactly what
// the same files without the mark give.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RunningProgram;

constexpr char kMark[] = "\xEF\xBB\xBF";

// The first line of each is where a mark would do harm: a comment of the
// colour file would be taken for slot 1, and the first file's name would
// not be found.
const std::vector<std::string> kColours = {"; colours of the listings", "[31m", "[32m", "[34m", "[35m", "[36m"};
const std::vector<std::string> kFilesBbs = {"DEMO.ZIP     A demonstration archive",
                                            "QEDIT30.ZIP  Quick text editor 3.0, shareware"};

TEST(ByteOrderMark, FilesWithTheMarkGiveWhatTheSameFilesWithoutItGive) {
  for (const char* program : {TOLVEX_PATH, KIMBRA_PATH}) {
    SCOPED_TRACE(program);
    testing_support::TempDir dir;
    samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr));
    std::vector<std::string> args;
    if (program == std::string(KIMBRA_PATH)) args.emplace_back("C:\\FILES\\UPLOADS");
    std::string shown[2];
    for (bool marked : {false, true}) {
      std::string head = marked ? kMark : "";
      samplebbs::WriteBytes(inst.system / "tolvex.cfg", head + samplebbs::CrLfText(kColours));
      samplebbs::WriteBytes(inst.files / "uploads" / "FILES.BBS", head + samplebbs::CrLfText(kFilesBbs));
      RunningProgram p(testing_support::DoorOptions(program, inst.root, inst.node, args));
      p.Converse(false, 60s);
      EXPECT_EQ(p.Wait(20s), 0);
      shown[marked] = p.local_output();
    }
    // The files' own colours, and the first file found in the directory.
    EXPECT_NE(shown[0].find("\x1b[31mDEMO.ZIP    \x1b[32m   12345 "), std::string::npos) << shown[0];
    EXPECT_EQ(shown[1], shown[0]);
  }
}

}  // namespace
