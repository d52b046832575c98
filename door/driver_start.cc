/*
 * Opens the FOSSIL driver on the session's port and ends a start that cannot go on. InitDriver
 * first has a setting of telnet:door32 replaced by a socket number, then initialises the driver.
 * Failures on that path leave through StartupFailure, which throws SessionEnd and so does not
 * return.
 */
#include "door/driver_start.h"

#include <optional>
#include <string>

#include "door/command_line.h"
#include "door/console.h"
#include "door/dos_text.h"
#include "door/fossil.h"
#include "door/host_dropfiles.h"
#include "door/host_files.h"
#include "door/host_start.h"

namespace door {
namespace {

// telnet:door32 on the port named `setting`: the socket that line 2 of the
// node's DOOR32.SYS hands over, found and read as the drop file is.
void NameDoor32Socket(Session& s, const std::string& setting) {
  std::string path = FindDropFile(s, s.node_directory, FormatOfName("DOOR32.SYS"));
  DosTextReader file(path.empty() ? platform::File() : OpenHostFile(s, path, FileNeed::kRequired));
  if (!file.IsOpen()) StartupFailure(s, kNoDriver, "telnet:door32: no DOOR32.SYS to read");
  file.ReadLine(0);
  LineHandle handle = ReadDoor32Handle(file.ReadLine().view());
  file.Close();
  if (!handle.descriptor) StartupFailure(s, kNoDriver, "telnet:door32: " + path + " hands over no descriptor");
  s.machine.SetSetting(setting, "telnet:" + std::to_string(*handle.descriptor));
}

}  // namespace

void StartupFailure(Session& s, std::string_view message, std::string_view detail) {
  LogForSysop(s, platform::LogSeverity::kError,
              detail.empty() ? std::string(message) : std::string(message) + " (" + std::string(detail) + ")");
  s.machine.ClearLocalScreen();
  Alarm(s);
  WriteLocal(s, message);
  WriteLocal(s, "\r\n");
  throw SessionEnd{0};
}

void InitDriver(Session& s) {
  // FossilPort counts from 0: 1 gives COM2 and FOSSIL_COM2.
  std::string port = "COM" + std::to_string(s.drop.FossilPort + 1);
  std::string setting = "FOSSIL_" + port;
  if (s.machine.Environment(setting) == "telnet:door32") NameDoor32Socket(s, setting);
  if (FossilInit(s) != 0) return;
  std::string why = s.machine.LineFailure();
  if (!why.empty()) {
    // Read again, since NameDoor32Socket may have replaced the value.
    std::optional<std::string> value = s.machine.Environment(setting);
    why = port + (value ? " " + Quoted(*value) : std::string()) + ": " + why;
  }
  StartupFailure(s, kNoDriver, why);
}

}  // namespace door
