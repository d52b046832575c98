// A door run on the simulated machine, its files in memory (MemoryBbs) or
// in a real temporary directory (SimBbs): drive C: is the installation's
// root, the door's current directory is its node/.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/program_hooks.h"
#include "door/run.h"
#include "door/session.h"
#include "platform/posix/posix_file_system.h"
#include "platform/sim/sim_machine.h"
#include "tests/str255_printing.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace testing_support {

class SimBbs {
 public:
  SimBbs()
      : machine(host_files,
                (std::filesystem::create_directories(dir.path() / "node"), (dir.path() / "node").string())) {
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
  platform::PosixFileSystem host_files;
  platform::SimMachine machine;
};

// The installation in the simulated machine's memory, written as the host
// writes it: what is written now is dated now.
class MemoryBbs {
 public:
  MemoryBbs() : machine(platform::SimMachine::InMemory{node().string()}) {
    machine.env["DOS_DRIVE_C"] = root().string();
  }

  std::filesystem::path root() const { return "/bbs"; }
  std::filesystem::path node() const { return root() / "node"; }
  platform::MemoryFileSystem& disk() { return machine.disk; }

  // A session that never reaches the host's file system: the machine has
  // none to reach.
  int Run(const door::ProgramHooks& program, const door::DoorMain& body) {
    return door::RunDoor(machine, program, body);
  }

  void WriteDropFiles(const samplebbs::DropFile& drop, const samplebbs::UserRecord& user) {
    WriteBytes(node() / "DORINFO1.DEF", samplebbs::DorinfoText(drop));
    WriteExitinfo(node(), user);
  }
  void WriteExitinfo(const std::filesystem::path& dir, const samplebbs::UserRecord& user) {
    WriteBytes(dir / "EXITINFO.BBS", samplebbs::EncodeUserRecord(user));
  }
  void WriteFilesRa(const std::filesystem::path& dir, const std::vector<samplebbs::AreaRecord>& areas) {
    WriteBytes(dir / "FILES.RA", samplebbs::FilesRaBytes(areas));
  }
  void WriteAreaFiles(const std::filesystem::path& dir, const std::vector<samplebbs::AreaFile>& files) {
    disk().AddDirectory(dir.string(), std::time(nullptr));
    for (const auto& f : files) disk().AddSizedFile((dir / f.name).string(), f.size, f.modified);
  }
  void WriteFilesBbs(const std::filesystem::path& dir, const std::vector<std::string>& lines) {
    WriteBytes(dir / "FILES.BBS", samplebbs::CrLfText(lines));
  }
  void WriteColours(const std::filesystem::path& dir, const std::vector<std::string>& lines) {
    WriteBytes(dir / "tolvex.cfg", samplebbs::CrLfText(lines));
  }
  void WriteBytes(const std::filesystem::path& file, std::string bytes) {
    disk().AddFile(file.string(), std::move(bytes), std::time(nullptr));
  }
  // Every directory, so that their "." and ".." entries do not count as
  // new files.
  void DateDirectories(time_t when) { disk().DateDirectories(when); }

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
