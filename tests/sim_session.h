// A door run on the simulated machine over a real temporary directory:
// drive C: is the directory, the door's current directory is its node/.
#pragma once

#include <filesystem>
#include <string>

#include "door/run.h"
#include "door/program_hooks.h"
#include "door/session.h"
#include "platform/sim_machine.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace testing_support {

class SimBbs {
 public:
  SimBbs() : machine((std::filesystem::create_directories(dir.path() / "node"), (dir.path() / "node").string())) {
    machine.env["DOS_DRIVE_C"] = dir.path().string();
  }

  std::filesystem::path root() const { return dir.path(); }
  std::filesystem::path node() const { return dir.path() / "node"; }

  int Run(const door::ProgramHooks& program, const door::DoorMain& body) {
    return door::RunDoor(machine, program, body);
  }

  // Writes the usual drop files: local or remote, ANSI, and a user.
  void WriteDropFiles(const samplebbs::DropFile& drop, const samplebbs::UserRecord& user) {
    samplebbs::WriteDorinfo(node(), drop);
    samplebbs::WriteExitinfo(node(), user);
  }

  TempDir dir;
  platform::SimMachine machine;
};

// Dates a directory and every directory below it, so that their "." and
// ".." entries do not count as new files.
inline void DateDirectories(const std::filesystem::path& root, time_t when) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_directory()) samplebbs::SetModified(e.path(), when);
  }
  samplebbs::SetModified(root, when);
}

// Local time of a calendar day at noon.
inline time_t Noon(int y, int m, int d) { return samplebbs::LocalNoon(y, m, d); }

}  // namespace testing_support
