// The session that a caller's record gives under the start the doors were
// first made for (DORINFO1.DEF and EXITINFO.BBS in the node directory, the
// caller on a socket): what every other start of the same record must
// give the caller, byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace testing_support {

inline constexpr time_t kDaySeconds = 24 * 60 * 60;

// What the caller's record is, as a test writes it into a host's drop file
// and into the EXITINFO.BBS of the reference.
struct CallerRecord {
  uint16_t security;
  std::array<uint8_t, 4> flags;
  uint16_t rows;
  int days;  // the last call, this many days ago
  bool ansi = true;
};

// What the program takes after its options: kimbra's area.
inline std::vector<std::string> ProgramOperands(const std::string& program) {
  if (program == KIMBRA_PATH) return {"C:\\FILES\\UPLOADS"};
  return {};
}

inline samplebbs::UserRecord ExitinfoOf(const CallerRecord& r) {
  samplebbs::UserRecord u;
  u.last_call = samplebbs::LastCallText(std::time(nullptr) - r.days * kDaySeconds);
  u.flags = r.flags;
  u.security = r.security;
  u.screen_length = r.rows;
  return u;
}

// The caller's bytes of a whole session: the scan window's default (Enter
// as the caller's terminal sends it), every page, the end.
inline std::string Converse(RunningProgram& p, bool tolvex, bool ansi, const std::string& enter = "\r") {
  if (tolvex) {
    EXPECT_TRUE(p.WaitForRemote("days): ")) << p.remote_output();
    p.SendRemote(enter);
    EXPECT_TRUE(p.AnswerUntil(kContinuePrompt, "y", kEndPrompt, true)) << p.remote_output();
  } else if (ansi) {
    EXPECT_TRUE(p.AnswerUntil(kThreeWayPrompt, "C", kEndPrompt, true)) << p.remote_output();
  } else {
    EXPECT_TRUE(p.AnswerUntil(kContinuePrompt, "y", kEndPrompt, true)) << p.remote_output();
  }
  p.SendRemote("x");
  EXPECT_EQ(p.Wait(), 0);
  return p.remote_output();
}

// The session that the pair gives for `r` under the start with no options.
inline std::string ClassicSession(const samplebbs::Installation& inst, const std::string& program,
                                  const CallerRecord& r) {
  samplebbs::DropFile d;
  d.port = "COM1";
  d.ansi = r.ansi;
  samplebbs::WriteDorinfo(inst.node, d);
  samplebbs::WriteExitinfo(inst.node, ExitinfoOf(r));
  ProgramOptions o = DoorOptions(program, inst.root, inst.node, ProgramOperands(program));
  o.remote_socket = true;
  RunningProgram p(o);
  return Converse(p, program == TOLVEX_PATH, r.ansi);
}

}  // namespace testing_support
