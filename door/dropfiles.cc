#include "door/dropfiles.h"

#include <array>
#include <span>
#include <tuple>

#include "door/console.h"
#include "door/dos_text.h"
#include "door/fossil.h"
#include "door/host_dropfiles.h"
#include "door/record_fields.h"
#include "door/record_file.h"
#include "door/text.h"
#include "platform/ascii.h"
#include "platform/calendar.h"
#include "platform/decimal.h"

namespace door {
namespace {

constexpr std::array<size_t, 12> kLineMaximum = {50, 50, 50, 50, 255, 255, 50, 50, 50, 255, 50, 50};
constexpr size_t kLastCallOffset = 351;
constexpr size_t kLastCallRoom = 8;
constexpr size_t kFlagsOffset = 361;
constexpr size_t kSecurityOffset = 373;
constexpr size_t kScreenLengthOffset = 389;
constexpr uint16_t kDefaultScreenLength = 24;

constexpr char kNoDriver[] = "#ERROR: Fossil driver not found!";

// `detail`, when given, tells the sysop's log more than the screen shows.
[[noreturn]] void StartupFailure(Session& s, std::string_view message, std::string_view detail = {}) {
  LogForSysop(s, detail.empty() ? std::string(message) : std::string(message) + " (" + std::string(detail) + ")");
  s.machine.ClearLocalScreen();
  Alarm(s);
  WriteLocal(s, message);
  WriteLocal(s, "\r\n");
  throw SessionEnd{0};
}

void InitDriver(Session& s);

// The pair DORINFO1.DEF and EXITINFO.BBS in the node directory.
void ReadDorinfo1(Session& s) {
  DosTextReader file(s.machine.Files().OpenRead(s.NodeDirectory + "dorinfo1.def"));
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
  InitDriver(s);
  FossilSetLine(s, baud);
}

std::string DirectoryOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string_view NameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool FileThere(Session& s, const std::string& path) {
  auto attr = s.machine.Files().Attributes(path);
  return attr && (*attr & platform::kAttrDirectory) == 0;
}

// The drop file that a directory holds (empty: the current one): of the
// files of a format's name (DORINFOn.DEF of the node --node gives), the
// newest, as a host that writes the format each door asks for leaves the
// others' files behind; of equally new ones, the format that comes first,
// then the name in byte order. Empty when there is none.
std::string FindDropFile(Session& s, const std::string& dir, const DropFormat* only = nullptr) {
  struct Found {
    size_t format;
    int64_t modified;
    std::string name;
  };
  std::optional<Found> best;
  std::span<const DropFormat> formats = DropFormats();
  for (platform::DirectorySearch search = s.machine.Files().FindFirst(dir + "*.*", 0);
       search.Found(); search.Next()) {
    const DropFormat* format = FormatOfName(search.HostName(), s.Start.node);
    if (format == nullptr || (only != nullptr && format != only)) continue;
    Found f{static_cast<size_t>(format - formats.data()), search.HostModified(), search.HostName()};
    if (!best || std::tie(f.modified, best->format, best->name) > std::tie(best->modified, f.format, f.name)) {
      best = std::move(f);
    }
  }
  return best ? dir + best->name : std::string();
}

// telnet:door32 on the port named `setting`: the socket that line 2 of the
// node's DOOR32.SYS hands over, found and read as the drop file is.
void NameDoor32Socket(Session& s, const std::string& setting) {
  std::string path = FindDropFile(s, s.NodeDirectory, FormatOfName("DOOR32.SYS"));
  DosTextReader file(path.empty() ? platform::File() : s.machine.Files().OpenRead(path));
  if (!file.IsOpen()) StartupFailure(s, kNoDriver, "telnet:door32: no DOOR32.SYS to read");
  file.ReadLine(0);
  LineHandle handle = ReadDoor32Handle(file.ReadLine().view());
  file.Close();
  if (!handle.descriptor) StartupFailure(s, kNoDriver, "telnet:door32: " + path + " hands over no descriptor");
  s.machine.SetSetting(setting, "telnet:" + std::to_string(*handle.descriptor));
}

// The driver on the session's port; with no line there, the start-up
// failure, and the sysop's log says why.
void InitDriver(Session& s) {
  std::string port = "COM" + std::to_string(s.Drop.FossilPort + 1);
  if (s.machine.Environment("FOSSIL_" + port) == "telnet:door32") NameDoor32Socket(s, "FOSSIL_" + port);
  if (FossilInit(s) != 0) return;
  std::string why = s.machine.LineFailure();
  if (!why.empty()) {
    std::optional<std::string> setting = s.machine.Environment("FOSSIL_" + port);
    why = port + (setting ? " " + Quoted(*setting) : std::string()) + ": " + why;
  }
  StartupFailure(s, kNoDriver, why);
}

// The lines of a drop file that its format's reader looks at; the others
// are read past, never kept.
DropLines ReadFormatLines(DosTextReader& file, const DropFormat& format) {
  DropLines lines(static_cast<size_t>(format.lines.back()));
  int next = 1;
  for (int wanted : format.lines) {
    for (; next < wanted; ++next) file.ReadLine(0);
    lines[static_cast<size_t>(wanted - 1)] = file.ReadLine();
    ++next;
  }
  return lines;
}

// A host's drop file, in its own format.
void ReadNamedDropFile(Session& s, const std::string& path, std::string_view shown_name) {
  const DropFormat* format = FormatOfName(NameOf(path));
  DosTextReader file(s.machine.Files().OpenRead(path));
  if (format == nullptr || !file.IsOpen()) StartupFailure(s, "#ERROR: " + std::string(shown_name) + " not found!");
  DropLines lines = ReadFormatLines(file, *format);
  file.Close();
  HostDropReading reading = format->read(lines);
  if (!reading.drop) StartupFailure(s, reading.error);
  const HostDrop& d = *reading.drop;

  s.NamedDropFile = true;
  s.DropUser.SecurityLevel = d.security.value_or(0);
  s.DropUser.ScreenLength = d.screen_length;
  s.DropUser.LastCallDate = d.last_call;
  if (d.last_call.empty()) s.StateKey = d.state_key;
  s.Drop.Ansi = d.ansi;
  if (d.local) {
    s.Drop.SessionMode = SessionMode::kLocal;
    return;
  }
  s.Drop.FossilPort = d.port;
  std::string port_setting = "FOSSIL_COM" + std::to_string(d.port + 1);
  if (d.handle.bad) StartupFailure(s, kNoDriver, std::string(shown_name) + " hands over no descriptor");
  if (d.handle.descriptor) {
    // The host hands over the caller's connection itself.
    s.machine.SetSetting(port_setting, (d.telnet ? "telnet:" : "fd:") + std::to_string(*d.handle.descriptor));
  } else if (d.stdio_unless_named && !s.machine.Environment(port_setting)) {
    s.machine.SetSetting(port_setting, "stdio");
  }
  InitDriver(s);
  s.Drop.BaudRate = d.speed;
  if (d.speed != 0) FossilSetSpeed(s, d.speed);
}

// A day as the last-call text of a user record, MM-DD-YY.
Str255 LastCallText(const platform::CivilDate& d) {
  auto two = [](int64_t v) {
    return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
  };
  return Str255(two(d.month) + "-" + two(d.day) + "-" + two(d.year % 100));
}

// The day of a caller's last scan as kept: YYYY-MM-DD, a day of the
// calendar no later than today.
std::optional<platform::CivilDate> KeptDay(const std::string& text, int64_t today) {
  std::string_view v = text;
  if (!v.empty() && v.back() == '\n') v.remove_suffix(1);
  if (v.size() != 10 || v[4] != '-' || v[7] != '-') return std::nullopt;
  int64_t parts[3] = {0, 0, 0};
  size_t at[3][2] = {{0, 4}, {5, 2}, {8, 2}};
  for (int k = 0; k < 3; ++k) {
    auto part = platform::ParseDecimal(v.substr(at[k][0], at[k][1]));
    if (!part) return std::nullopt;
    parts[k] = static_cast<int64_t>(*part);
  }
  int month = static_cast<int>(parts[1]), day = static_cast<int>(parts[2]);
  if (!platform::IsCalendarDay(parts[0], month, day) || platform::DaysFromCivil(parts[0], month, day) > today) {
    return std::nullopt;
  }
  // The record's text holds two digits of the year, read 1980-2079.
  if (parts[0] < platform::WholeYear(80) || parts[0] > platform::WholeYear(79)) return std::nullopt;
  return platform::CivilDate{parts[0], month, day};
}

// The caller's record from the host's drop file where EXITINFO.BBS is not
// there to give it.
void UseDropRecord(Session& s) {
  s.User = s.DropUser;
  if (s.User.ScreenLength == 0) {
    if (s.Start.rows) {
      s.User.ScreenLength = static_cast<uint16_t>(*s.Start.rows);
    } else {
      s.User.ScreenLength = s.machine.CallerRows().value_or(kDefaultScreenLength);
    }
  }
  if (!s.User.LastCallDate.empty()) return;
  // Nobody knows the last call: the last scan kept for the caller, else
  // the days back that the command line gives.
  platform::CalendarDate t = s.machine.Today();
  int64_t today = platform::DaysFromCivil(t.year, t.month, t.day);
  std::optional<platform::CivilDate> day;
  if (!s.StateKey.empty()) {
    if (auto kept = s.machine.ReadState(s.StateKey)) day = KeptDay(*kept, today);
  }
  if (!day) day = platform::CivilFromDays(today - s.Start.new_days);
  s.User.LastCallDate = LastCallText(*day);
}

}  // namespace

void ReadDropFile(Session& s) {
  DesqviewDetect(s);
  s.Drop.SessionMode = SessionMode::kRemote;
  if (!s.Start.CommandLineStart()) return ReadDorinfo1(s);
  const std::string& given = s.Start.drop_file;
  auto attr = given.empty() ? std::nullopt : s.machine.Files().Attributes(given);
  if (given.empty() || (attr && (*attr & platform::kAttrDirectory) != 0)) {
    // A directory, or with no -d the current one: the file is looked for.
    std::string dir = given.empty() || given.back() == '/' ? given : given + "/";
    s.NodeDirectory = dir;
    std::string path = FindDropFile(s, dir);
    std::string shown = given.empty() ? s.machine.Files().host_cwd() : given;
    if (path.empty()) StartupFailure(s, "#ERROR: No drop file found in " + shown + "!");
    LogForSysop(s, "drop file " + std::string(NameOf(path)));
    return ReadNamedDropFile(s, path, NameOf(path));
  }
  s.NodeDirectory = DirectoryOf(given);
  ReadNamedDropFile(s, given, given);
}

UserInfo DecodeUserRecord(const std::array<uint8_t, kUserRecordSize>& r) {
  UserInfo u;
  u.Record = r;
  u.LastCallDate = ReadLengthPrefixed(&r[kLastCallOffset], kLastCallRoom);
  for (size_t k = 0; k < 4; ++k) u.UserFlags[k] = r[kFlagsOffset + k];
  u.SecurityLevel = ReadWord(&r[kSecurityOffset]);
  u.ScreenLength = ReadWord(&r[kScreenLengthOffset]);
  return u;
}

void ReadUserRecord(Session& s) {
  std::string name = s.NodeDirectory + "EXITINFO.BBS";
  if (s.NamedDropFile && !FileThere(s, name)) return UseDropRecord(s);
  platform::File file = s.machine.Files().OpenRead(name);
  if (!file.IsOpen()) ErrorExit(s, "exitinfo.bbs not found");
  RecordFile records(std::move(file), kUserRecordSize, "EXITINFO.BBS");
  std::array<uint8_t, kUserRecordSize> record{};
  records.Read(record.data());
  records.Close();
  s.User = DecodeUserRecord(record);
  s.StateKey.clear();  // the record has the last call
}

std::optional<CallDate> ReadLastCall(const Str255& text) {
  Str255 mm = TextHead(text, 2);
  Str255 dd = TextTail(TextHead(text, 5), 2);
  Str255 yy = TextTail(text, 2);
  Str255 digits = mm + dd + yy;
  if (digits.length() != 6 || !platform::AllDigits(digits.view())) return std::nullopt;
  CallDate date;
  date.year = platform::WholeYear(TextLong(yy));
  date.month = TextLong(mm);
  date.day = TextLong(dd);
  date.real = platform::IsCalendarDay(date.year, date.month, date.day);
  return date;
}

int32_t LastCallKey(const Session& s) {
  std::optional<CallDate> date = ReadLastCall(s.User.LastCallDate);
  return date ? static_cast<int32_t>(platform::DateKey(date->year, date->month, date->day)) : 0;
}

void FindHostDirectory(Session& s) {
  Str255 dir = s.machine.Environment("RA").value_or("");
  if (dir.empty() || dir.last() != '\\') dir += '\\';
  s.HostDirectory = dir;
}

}  // namespace door
