// The session record: every value that start-up sets and the operations
// read. There are no other globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/output_buffer.h"
#include "door/program_hooks.h"
#include "door/start_options.h"
#include "door/str255.h"

namespace platform {
class Machine;
}  // namespace platform

namespace door {

class ProgramCleanups;

enum class SessionMode { kLocal, kRemote };

struct DropInfo {
  door::SessionMode SessionMode = SessionMode::kRemote;
  uint8_t FossilPort = 0;
  uint32_t baud_rate = 0;
  bool ansi = false;
};

inline constexpr size_t kUserRecordSize = 459;

struct UserInfo {
  std::array<uint8_t, kUserRecordSize> record{};
  Str255 LastCallDate;
  std::array<uint8_t, 4> UserFlags{};
  uint16_t SecurityLevel = 0;
  uint16_t ScreenLength = 0;
};

struct ColourTable {
  std::array<Str255, 5> slots;
  // Slot k, counted from 1.
  const Str255& Slot(int k) const { return slots[static_cast<size_t>(k - 1)]; }
};

// How a run ends: thrown by the console's exits, caught only by RunDoor.
struct SessionEnd {
  int exit_code;
};

// How much of the caller's output Print gathers before it goes to the port.
inline constexpr size_t kOutputBlock = 4096;
// Its room: a block, and a listing's longest line built in place after it.
inline constexpr size_t kPendingOutputRoom = 4 * kOutputBlock;

struct Session {
  Session(platform::Machine& m, const ProgramHooks& p, StartOptions o = {})
      : machine(m), program(p), start(std::move(o)) {}
  // The session keeps the program's hooks: never a temporary.
  Session(platform::Machine& m, const ProgramHooks&& p, StartOptions o = {}) = delete;

  platform::Machine& machine;
  // Who runs, from the start to the exit code.
  const ProgramHooks& program;
  StartOptions start;
  // The host directory of the drop files, ending in '/'; empty: the
  // current directory.
  std::string node_directory;
  // The drop file was read under the command-line start, in a host's own
  // format: EXITINFO.BBS beside it is optional, and drop_user is the
  // caller's record without it.
  bool named_drop_file = false;
  // No drop file at all: the door is the caller's telnet server, and the
  // caller a guest whose record the command line gives.
  bool guest = false;
  UserInfo drop_user;
  // Who the caller is for the state kept between calls; empty: nobody
  // known, or no last call to keep (the record has one).
  std::string state_key;
  DropInfo drop;
  UserInfo user;
  // The last-call DateKey (YYYYMMDD); a program's cut-off starts from it.
  int32_t last_call_date_key = 0;
  int32_t cutoff_date_key = 0;
  Str255 host_directory;
  ColourTable colours;
  bool desqview_present = false;
  // The program's object of the run while it lives: its cleanups in the
  // exits.
  ProgramCleanups* cleanup = nullptr;
  // What Print has given for the caller and the port has not yet taken: it
  // goes to the driver in blocks, before every wait and at every exit.
  OutputBuffer pending_output{kPendingOutputRoom};

  bool Remote() const { return drop.SessionMode == SessionMode::kRemote; }
  bool Ansi() const { return drop.ansi; }
};

}  // namespace door
