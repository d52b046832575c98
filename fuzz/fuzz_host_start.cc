// A host's command line and drop file of any content: the options are taken
// or refused with a message, and the start-up ends with one of its
// messages, a run-time error, or a session with a sane record, never a
// crash.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "door/command_line.h"
#include "door/dropfiles.h"
#include "door/host_dropfiles.h"
#include "door/run.h"
#include "fuzz/fuzz_support.h"
#include "lister/kimbra.h"
#include "platform/sim/sim_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  // The command line: arguments split at NUL bytes.
  std::string line = in.Take(in.Byte());
  std::vector<std::string> argv = {"door"};
  for (size_t at = 0; at <= line.size();) {
    size_t end = std::min(line.find('\0', at), line.size());
    argv.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  door::ParsedStart parsed = door::ParseStartOptions(argv);
  if (parsed.action == door::StartAction::kError && parsed.error.empty()) std::abort();
  if (parsed.error.find('\n') != std::string::npos) std::abort();

  // Any format the doors read, by its name (DORINFO3.DEF for its family).
  std::span<const door::DropFormat> formats = door::DropFormats();
  const door::DropFormat& format = formats[in.Byte() % formats.size()];
  std::string name = format.names ? "DORINFO3.DEF" : std::string(format.name);
  bool exitinfo = in.Byte() & 1;
  std::string state = in.Take(in.Byte());
  std::string drop = in.Rest();
  const std::string node = fuzz::kNode;
  platform::SimMachine machine(platform::SimMachine::InMemory{node});
  machine.disk.AddFile(node + "/" + name, drop);
  if (exitinfo) machine.disk.AddFile(node + "/EXITINFO.BBS", drop);
  machine.env["DOS_DRIVE_C"] = fuzz::kRoot;
  machine.env["FOSSIL_COM1"] = "stdio";
  door::StartOptions options;
  options.drop_file = node + "/" + name;
  int code = door::RunDoor(
      machine, lister::Kimbra{},
      [&](door::Session& s) {
        s.machine.WriteState("record 1", state);
        door::ReadDropFile(s);
        door::ReadUserRecord(s);
        int32_t key = door::LastCallKey(s);
        if (key != 0 && (key < 19800000 || key > 20799999)) std::abort();
        // With no EXITINFO.BBS every caller has a last call and a screen.
        if (!exitinfo && (key == 0 || s.user.ScreenLength == 0)) std::abort();
        throw door::SessionEnd{42};
      },
      options);
  if (code != 0 && code != 42 && code != 100) std::abort();
  return 0;
}
