// A FILES.RA of any bytes walked with the access test: every record is
// counted, blank names skipped, a partial record is run-time error 100.
#include <cstdint>
#include <cstdlib>

#include "door/run.h"
#include "fuzz/fuzz_support.h"
#include "platform/sim/sim_machine.h"
#include "scanner/scanner.h"
#include "scanner/tolvex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  door::UserInfo user;
  // Bytes past the end read as 0, so a very short input still gives a complete user, and an empty
  // FILES.RA.
  user.SecurityLevel = static_cast<uint16_t>(in.Byte() << 8 | in.Byte());
  for (auto& f : user.UserFlags) f = in.Byte();
  std::string records = in.Rest();
  platform::SimMachine machine(platform::SimMachine::InMemory{fuzz::kNode});
  machine.env["DOS_DRIVE_C"] = fuzz::kRoot;
  machine.disk.AddFile(std::string(fuzz::kRoot) + "/FILES.RA", records);
  int code = door::RunDoor(machine, scanner::Tolvex{}, [&](door::Session& s) {
    s.user = user;
    // The backslash stands for the drive's root, where FILES.RA was added above.
    s.host_directory = "\\";
    scanner::Scanner sc(s);
    sc.OpenFileAreas();
    int listed = 0;
    while (sc.NextFileArea()) {
      if (sc.area.AreaName.length() > 31 || sc.area.AreaPath.length() > 81) std::abort();
      // The sum is never checked; it is here to run the access test on each area returned, with
      // arbitrary level and flags.
      listed += scanner::MayListArea(s.user, sc.area);
    }
    if (sc.AreaNumber != static_cast<int32_t>(records.size() / scanner::kFileAreaRecordSize)) std::abort();
    (void)listed;
  });
  // An empty file counts as whole and must end with 0, while one stray byte must end with 100.
  bool whole = records.size() % scanner::kFileAreaRecordSize == 0;
  if (code != (whole ? 0 : 100)) std::abort();
  return 0;
}
