// An area whose FILES.BBS is nothing but numbered comment lines
// (" line 00001" and on), for listings of any length, and a kimbra session
// on it over the friendly sample's node.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace testing_support {

inline std::string LineText(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " line %05d", n);
  return buf;
}

// The numbers of the lines " line NNNNN" in a stretch of output, in the
// order they were shown.
inline std::vector<int> LineNumbers(const std::string& text) {
  std::vector<int> out;
  for (size_t at = text.find(" line "); at != std::string::npos; at = text.find(" line ", at + 1)) {
    out.push_back(std::atoi(text.c_str() + at + 6));
  }
  return out;
}

// Kimbra on an area of `lines` such lines, locally or with the caller on
// a socket pair.
struct LongArea {
  LongArea(int lines, uint16_t screen_length, bool ansi, bool remote = false) {
    inst = samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr));
    samplebbs::DropFile d;
    d.ansi = ansi;
    if (remote) d.port = "COM1";
    samplebbs::WriteDorinfo(inst.node, d);
    samplebbs::UserRecord u;
    u.screen_length = screen_length;
    samplebbs::WriteExitinfo(inst.node, u);
    std::vector<std::string> text;
    for (int n = 1; n <= lines; ++n) text.push_back(LineText(n));
    std::filesystem::create_directories(inst.files / "LONG");
    samplebbs::WriteFilesBbs(inst.files / "LONG", text);
    options = DoorOptions(KIMBRA_PATH, inst.root, inst.node, {"C:\\FILES\\LONG"});
    options.remote_socket = remote;
  }
  TempDir dir;
  samplebbs::Installation inst;
  ProgramOptions options;
};

}  // namespace testing_support
