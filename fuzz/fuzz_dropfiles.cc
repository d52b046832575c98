// DORINFO1.DEF and EXITINFO.BBS of any content: the start-up ends with one
// of its messages, a run-time error, or a session, never a crash.
#include <cstdint>
#include <cstdlib>

#include "door/dropfiles.h"
#include "door/run.h"
#include "fuzz/fuzz_support.h"
#include "lister/kimbra.h"
#include "platform/sim/sim_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  size_t dorinfo_size = in.Byte() * 4u;
  std::string dorinfo = in.Take(dorinfo_size);
  std::string exitinfo = in.Rest();
  platform::SimMachine machine(platform::SimMachine::InMemory{fuzz::kNode});
  machine.env["DOS_DRIVE_C"] = fuzz::kRoot;
  machine.disk.AddFile(std::string(fuzz::kNode) + "/DORINFO1.DEF", dorinfo);
  machine.disk.AddFile(std::string(fuzz::kNode) + "/EXITINFO.BBS", exitinfo);
  int code = door::RunDoor(machine, lister::Kimbra{}, [](door::Session& s) {
    door::ReadDropFile(s);
    door::ReadUserRecord(s);
    int32_t key = door::LastCallKey(s);
    // Six digits give years 1980-2079 with any month and day of two digits.
    if (key != 0 && (key < 19800000 || key > 20799999)) std::abort();
    throw door::SessionEnd{42};
  });
  if (code != 0 && code != 42 && code != 100) std::abort();
  return 0;
}
