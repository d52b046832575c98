// Both programs' handling of any FILES.BBS bytes against a directory table
// made from the input, on the simulated machine, with the caller's keys
// from the input too: every run ends through an exit or waits for a key
// that the script does not give, never crashes.
#include <cstdint>
#include <cstdlib>

#include "door/colours.h"
#include "door/run.h"
#include "fuzz/fuzz_support.h"
#include "lister/kimbra.h"
#include "lister/lister.h"
#include "platform/sim/sim_machine.h"
#include "scanner/scanner.h"
#include "scanner/tolvex.h"

namespace {

const char* const kNames[] = {"A.ZIP", "B.ZIP", "DEMO.ZIP", "README.TXT", "FILES.BBS", "X", "LONGNAME.EXT", "."};

void FillTable(fuzz::Input& in, door::DirectoryTable& table) {
  table.Clear();
  size_t n = in.Byte() % 12;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in.Byte();
    uint32_t date = static_cast<uint32_t>(((b & 0x7F) << 9) | ((in.Byte() & 0x0F) << 5) | (in.Byte() & 0x1F));
    int64_t size = static_cast<int64_t>(in.Byte()) << (in.Byte() % 40);
    table.Add({0x20, date << 16, size, kNames[b % 8]});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t options = in.Byte();
  bool ansi = options & 1;
  bool lister = options & 2;
  uint16_t screen = in.Byte() % 40;
  std::string keys = in.Take(in.Byte() % 32);
  platform::SimMachine machine(platform::SimMachine::InMemory{fuzz::kNode});
  machine.env["DOS_DRIVE_C"] = fuzz::kRoot;
  machine.args = {"door", "C:\\AREA"};
  machine.stall_limit_ms = 40000;
  for (size_t i = 0; i < keys.size(); ++i) machine.TypeLocal(keys.substr(i, 1), 1000 * (i + 1));
  door::DirectoryTable table;
  FillTable(in, table);
  std::string files_bbs = in.Rest();
  machine.disk.AddFile(std::string(fuzz::kRoot) + "/area/FILES.BBS", files_bbs);
  auto body = [&](door::Session& s) {
    s.drop.SessionMode = door::SessionMode::kLocal;
    s.desqview_present = true;
    s.drop.ansi = ansi;
    s.user.ScreenLength = screen;
    s.last_call_date_key = 19940101;
    s.cutoff_date_key = 19940101;
    s.colours = door::DefaultColours();
    if (lister) {
      lister::Lister l(s);
      l.table = table;
      l.BuildPromptText();
      l.StartLog();
      l.ListArea();
    } else {
      scanner::Scanner sc(s);
      sc.table = table;
      for (size_t i = 0; i < sc.table.EntryCount(); ++i) {
        const door::DirEntry& e = sc.table.Entry(i);
        if (door::EntryDateKey(e) >= s.cutoff_date_key && e.EntryName != "FILES.BBS") ++sc.NewFileCount;
      }
      sc.ListNewFiles("C:\\AREA");
      if (sc.ListedCount > sc.NewFileCount) std::abort();
    }
  };
  try {
    lister::Kimbra kimbra;
    scanner::Tolvex tolvex;
    int code = door::RunDoor(machine, lister ? static_cast<const door::ProgramHooks&>(kimbra) : tolvex, body);
    if (code != 0) std::abort();
  } catch (const platform::SimulationStalled&) {
    // A prompt waits for a key the input did not give.
  }
  return 0;
}
