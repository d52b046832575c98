#include "door/dropfiles.h"

#include <array>

#include "door/console.h"
#include "door/dos_text.h"
#include "door/fossil.h"
#include "door/record_file.h"
#include "door/text.h"
#include "platform/calendar.h"
#include "platform/run_time_error.h"

namespace door {
namespace {

constexpr std::array<size_t, 12> kLineMaximum = {50, 50, 50, 50, 255, 255, 50, 50, 50, 255, 50, 50};
constexpr size_t kLastCallOffset = 351;
constexpr size_t kLastCallRoom = 8;
constexpr size_t kFlagsOffset = 361;
constexpr size_t kSecurityOffset = 373;
constexpr size_t kScreenLengthOffset = 389;

[[noreturn]] void StartupFailure(Session& s, std::string_view message) {
  s.machine.ClearLocalScreen();
  Alarm(s);
  WriteLocal(s, message);
  WriteLocal(s, "\r\n");
  throw SessionEnd{0};
}

uint16_t Word(const std::array<uint8_t, kUserRecordSize>& r, size_t at) {
  return static_cast<uint16_t>(r[at] | r[at + 1] << 8);
}

bool AllDigits(const Str255& text) {
  if (text.empty()) return false;
  for (char c : text.view()) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

void ReadDropFile(Session& s) {
  DesqviewDetect(s);
  s.Drop.SessionMode = SessionMode::kRemote;
  DosTextReader file(s.machine.Files().OpenRead("dorinfo1.def"));
  if (!file.IsOpen()) StartupFailure(s, "#ERROR: DorInfo1.Def not found!");
  std::array<Str255, 12> line;
  for (size_t i = 0; i < line.size(); ++i) line[i] = file.ReadLine(kLineMaximum[i]);
  file.Close();

  s.Drop.Ansi = line[9] == "1";
  Str255 speed = WordSpan(1, 1, line[4]);
  const Str255& port = line[3];
  if (port == "COM0") {
    s.Drop.SessionMode = SessionMode::kLocal;
    s.Drop.BaudRate = 0;
    return;
  }
  if (port == "COM1" || port == "COM2" || port == "COM3" || port == "COM4") {
    s.Drop.FossilPort = static_cast<uint8_t>(port.at(4) - '1');
  } else {
    StartupFailure(s, "#ERROR: Invalid port number! (only 1-4 allowed)");
  }
  uint16_t baud = 0;
  for (uint16_t rate : {uint16_t{300}, uint16_t{1200}, uint16_t{2400}, uint16_t{9600}, uint16_t{19200}}) {
    if (speed == NumText(rate)) baud = rate;
  }
  if (baud == 0) StartupFailure(s, "#ERROR: Invalid baud rate!");
  s.Drop.BaudRate = baud;
  if (FossilInit(s) == 0) StartupFailure(s, "#ERROR: Fossil driver not found!");
  FossilSetLine(s, baud);
}

UserInfo DecodeUserRecord(const std::array<uint8_t, kUserRecordSize>& r) {
  UserInfo u;
  u.Record = r;
  // A damaged length byte reads as the field's room.
  size_t n = std::min<size_t>(r[kLastCallOffset], kLastCallRoom);
  u.LastCallDate = std::string_view(reinterpret_cast<const char*>(&r[kLastCallOffset + 1]), n);
  for (size_t k = 0; k < 4; ++k) u.UserFlags[k] = r[kFlagsOffset + k];
  u.SecurityLevel = Word(r, kSecurityOffset);
  u.ScreenLength = Word(r, kScreenLengthOffset);
  return u;
}

void ReadUserRecord(Session& s) {
  platform::HostFile file = s.machine.Files().OpenRead("EXITINFO.BBS");
  if (!file.IsOpen()) ErrorExit(s, "exitinfo.bbs not found");
  RecordFile records(std::move(file), kUserRecordSize, "EXITINFO.BBS");
  std::array<uint8_t, kUserRecordSize> record{};
  records.Read(record.data());
  records.Close();
  s.User = DecodeUserRecord(record);
}

std::optional<CallDate> ReadLastCall(const Str255& text) {
  Str255 mm = TextHead(text, 2);
  Str255 dd = TextTail(TextHead(text, 5), 2);
  Str255 yy = TextTail(text, 2);
  Str255 digits = mm + dd + yy;
  if (digits.length() != 6 || !AllDigits(digits)) return std::nullopt;
  CallDate date;
  date.year = TextLong(yy);
  date.year += date.year >= 80 ? 1900 : 2000;
  date.month = TextLong(mm);
  date.day = TextLong(dd);
  // A day of the calendar comes back unchanged from its day number.
  platform::CivilDate back = platform::CivilFromDays(platform::DaysFromCivil(date.year, date.month, date.day));
  date.real = back.year == date.year && back.month == date.month && back.day == date.day;
  return date;
}

int32_t LastCallKey(const Session& s) {
  std::optional<CallDate> date = ReadLastCall(s.User.LastCallDate);
  return date ? date->year * 10000 + date->month * 100 + date->day : 0;
}

void FindHostDirectory(Session& s) {
  Str255 dir = s.machine.Environment("RA").value_or("");
  if (dir.empty() || dir.last() != '\\') dir += '\\';
  s.HostDirectory = dir;
}

}  // namespace door
