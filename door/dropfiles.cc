/*
 * Fills the session from the host's drop files at start-up. ReadDropFile settles mode, port, speed
 * and graphics and opens the driver for a remote caller; ReadUserRecord then fills s.user, which
 * LastCallKey reads. Both have a second path to the readers of a host's own formats.
 */
#include "door/dropfiles.h"

#include <array>

#include "door/console.h"
#include "door/dos_text.h"
#include "door/driver_start.h"
#include "door/fossil.h"
#include "door/host_files.h"
#include "door/host_start.h"
#include "door/record_fields.h"
#include "door/record_file.h"
#include "door/text.h"
#include "platform/ascii.h"
#include "platform/calendar.h"

namespace door {
namespace {

// One maximum per line of DORINFO1.DEF. The reader skips what is over it, so a long line does not
// shift the next.
constexpr std::array<size_t, 12> kLineMaximum = {50, 50, 50, 50, 255, 255, 50, 50, 50, 255, 50, 50};
// The text's length byte stands here, its characters after it.
constexpr size_t kLastCallOffset = 351;
constexpr size_t kLastCallRoom = 8;
constexpr size_t kFlagsOffset = 361;
constexpr size_t kSecurityOffset = 373;
constexpr size_t kScreenLengthOffset = 389;

// The pair DORINFO1.DEF and EXITINFO.BBS in the node directory.
void ReadDorinfo1(Session& s) {
  DosTextReader file(OpenHostFile(s, s.node_directory + "dorinfo1.def", FileNeed::kRequired));
  if (!file.IsOpen()) StartupFailure(s, kNoDorinfo1);
  std::array<Str255, 12> line;
  for (size_t i = 0; i < line.size(); ++i) line[i] = file.ReadLine(kLineMaximum[i]);
  file.Close();

  s.drop.ansi = line[9] == "1";
  Str255 speed = WordSpan(1, 1, line[4]);
  const Str255& port = line[3];
  // Returns before speed and driver are looked at, so a local session needs neither.
  if (port == "COM0") {
    s.drop.SessionMode = SessionMode::kLocal;
    s.drop.baud_rate = 0;
    return;
  }
  if (port == "COM1" || port == "COM2" || port == "COM3" || port == "COM4") {
    // Str255 counts from 1: COM2 has '2' at place 4, which gives port 1.
    s.drop.FossilPort = static_cast<uint8_t>(port.at(4) - '1');
  } else {
    StartupFailure(s, "#ERROR: Invalid port number! (only 1-4 allowed)");
  }
  uint16_t baud = 0;
  for (uint16_t rate : {uint16_t{300}, uint16_t{1200}, uint16_t{2400}, uint16_t{9600}, uint16_t{19200}}) {
    // Compared as text, so the word must match exactly; 38400 is not in the list and ends the
    // start.
    if (speed == NumText(rate)) baud = rate;
  }
  if (baud == 0) StartupFailure(s, "#ERROR: Invalid baud rate!");
  s.drop.baud_rate = baud;
  // The driver has to be open before its line speed is set.
  InitDriver(s);
  FossilSetLine(s, baud);
}

}  // namespace

void ReadDropFile(Session& s) {
  DesqviewDetect(s);
  // Remote until a drop file says otherwise; here COM0 does.
  s.drop.SessionMode = SessionMode::kRemote;
  if (s.start.CommandLineStart()) return ReadHostDropFile(s);
  ReadDorinfo1(s);
}

UserInfo DecodeUserRecord(const std::array<uint8_t, kUserRecordSize>& r) {
  UserInfo u;
  u.record = r;
  u.LastCallDate = ReadLengthPrefixed(&r[kLastCallOffset], kLastCallRoom);
  for (size_t k = 0; k < 4; ++k) u.UserFlags[k] = r[kFlagsOffset + k];
  u.SecurityLevel = ReadWord(&r[kSecurityOffset]);
  u.ScreenLength = ReadWord(&r[kScreenLengthOffset]);
  return u;
}

UserInfo ReadExitinfo(Session& s, const std::string& path) {
  platform::File file = OpenHostFile(s, path, FileNeed::kRequired);
  if (!file.IsOpen()) ErrorExit(s, "exitinfo.bbs not found");
  RecordFile records(std::move(file), kUserRecordSize, "EXITINFO.BBS");
  std::array<uint8_t, kUserRecordSize> record{};
  records.Read(record.data());
  records.Close();
  return DecodeUserRecord(record);
}

void ReadUserRecord(Session& s) {
  if (s.named_drop_file) return ReadHostUserRecord(s);
  s.user = ReadExitinfo(s, s.node_directory + "EXITINFO.BBS");
}

std::optional<CallDate> ReadLastCall(const Str255& text) {
  Str255 mm = TextHead(text, 2);
  Str255 dd = TextTail(TextHead(text, 5), 2);
  Str255 yy = TextTail(text, 2);
  Str255 digits = mm + dd + yy;
  // The length test is needed for short texts: an empty one has no character to fail the digit
  // test.
  if (digits.length() != 6 || !platform::AllDigits(digits.view())) return std::nullopt;
  CallDate date;
  date.year = platform::WholeYear(TextLong(yy));
  date.month = TextLong(mm);
  date.day = TextLong(dd);
  date.real = platform::IsCalendarDay(date.year, date.month, date.day);
  return date;
}

int32_t LastCallKey(const Session& s) {
  std::optional<CallDate> date = ReadLastCall(s.user.LastCallDate);
  // The date need not be real: 02-30-94 gives 19940230.
  return date ? static_cast<int32_t>(platform::DateKey(date->year, date->month, date->day)) : 0;
}

void FindHostDirectory(Session& s) {
  Str255 dir = s.machine.Environment("RA").value_or("");
  if (dir.empty() || dir.last() != '\\') dir += '\\';
  s.host_directory = dir;
}

}  // namespace door
