#include "door/host_start.h"

#include <optional>
#include <span>
#include <string_view>
#include <tuple>

#include "door/command_line.h"
#include "door/console.h"
#include "door/dos_text.h"
#include "door/driver_start.h"
#include "door/dropfiles.h"
#include "door/fossil.h"
#include "door/host_files.h"
#include "door/text.h"
#include "platform/calendar.h"
#include "platform/decimal.h"
#include "platform/path_components.h"

namespace door {
namespace {

constexpr uint16_t kDefaultScreenLength = 24;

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

// The caller's line. With --line, it alone says which and how: the file's
// handle is not looked at, and a local mark is a host that runs its doors
// on standard input and output so when the line is stdio (a local session
// with any other). Otherwise the file's handle or its port.
void ConnectCaller(Session& s, const HostDrop& d, std::string_view shown_name) {
  if (d.local && !s.start.LineIsStdio()) {
    s.drop.SessionMode = SessionMode::kLocal;
    return;
  }
  s.drop.FossilPort = d.local ? 0 : d.port;
  if (!s.start.line_given()) {
    std::string setting = "FOSSIL_COM" + std::to_string(s.drop.FossilPort + 1);
    if (d.handle.bad) StartupFailure(s, kNoDriver, std::string(shown_name) + " hands over no descriptor");
    if (d.handle.descriptor) {
      // The host hands over the caller's connection itself.
      s.machine.SetSetting(setting, (d.telnet ? "telnet:" : "fd:") + std::to_string(*d.handle.descriptor));
    } else if (d.stdio_unless_named && !s.machine.Environment(setting)) {
      s.machine.SetSetting(setting, "stdio");
    }
  }
  InitDriver(s);
  s.drop.baud_rate = d.speed;
  if (d.speed != 0) FossilSetSpeed(s, d.speed);
}

// A host's drop file, in its own format.
void ReadNamedDropFile(Session& s, const std::string& path, std::string_view shown_name) {
  const DropFormat* format = FormatOfName(platform::SplitHostPath(path).name);
  DosTextReader file(OpenHostFile(s, path, FileNeed::kRequired));
  if (format == nullptr || !file.IsOpen()) StartupFailure(s, "#ERROR: " + std::string(shown_name) + " not found!");
  DropLines lines = ReadFormatLines(file, *format);
  file.Close();
  HostDropReading reading = format->read(lines);
  if (!reading.drop) StartupFailure(s, reading.error);
  const HostDrop& d = *reading.drop;

  // The caller's record as far as the file gives it; the command line
  // gives what it does not.
  s.named_drop_file = true;
  s.drop_user.SecurityLevel = d.security ? *d.security : s.start.security.value_or(0);
  s.drop_user.UserFlags = s.start.flags.value_or(FlagBytes{});
  s.drop_user.ScreenLength = d.screen_length;
  s.drop_user.LastCallDate = d.last_call;
  s.state_key = d.state_key;
  s.drop.ansi = d.ansi;
  ConnectCaller(s, d, shown_name);
}

// A caller with no host in front of the door: a guest, whose record the
// command line gives, with ANSI, a last call --new-days ago, and nothing
// kept between calls (nobody knows who called).
void TakeGuest(Session& s) {
  s.named_drop_file = true;
  s.guest = true;
  s.drop_user.SecurityLevel = s.start.security.value_or(0);
  s.drop_user.UserFlags = s.start.flags.value_or(FlagBytes{});
  s.drop.ansi = true;
  s.drop.FossilPort = 0;
  InitDriver(s);
}

// EXITINFO.BBS beside the drop file, when it is there and holds a whole
// user record; a shorter one is not used, and the log says why.
std::optional<UserInfo> RecordBeside(Session& s) {
  std::string path = s.node_directory + "EXITINFO.BBS";
  platform::DirectorySearch found = s.machine.Files().FindFirst(path, 0);
  if (!found.Found()) {
    // Not there is no failure; a directory that cannot be looked in is.
    if (const auto& error = found.DirectoryError(); error && !error->absent) {
      LogForSysop(s, platform::LogSeverity::kWarning, UnlistedText(found.Directory(), *error));
    }
    return std::nullopt;
  }
  if (found.Entry().size < static_cast<int64_t>(kUserRecordSize)) {
    LogForSysop(s, platform::LogSeverity::kWarning,
                "EXITINFO.BBS of " + std::to_string(found.Entry().size) + " bytes holds no whole user record (" +
                    std::to_string(kUserRecordSize) + "): not used");
    return std::nullopt;
  }
  return ReadExitinfo(s, path);
}

// Words a host appended to the command line: left alone, and told once.
void NoteAppendedWords(Session& s) {
  std::vector<std::string> words = AppendedWords(s.start, s.program);
  if (words.empty()) return;
  std::string text = "left alone, after the program's own words:";
  for (const std::string& word : words) text += " " + Quoted(word);
  LogForSysop(s, platform::LogSeverity::kInfo, text);
}

// A day as the last-call text of a user record, MM-DD-YY.
Str255 LastCallText(const platform::CivilDate& d) {
  auto two = [](int64_t v) { return ZeroFill(static_cast<int16_t>(v), 2); };
  return two(d.month) + "-" + two(d.day) + "-" + two(d.year % 100);
}

// A last call that tells when the caller last called: a day of the
// calendar no later than today (a later one is a host's placeholder or a
// clock gone wrong, not a call).
bool KnownLastCall(const Str255& text, int64_t today) {
  std::optional<CallDate> date = ReadLastCall(text);
  return date && date->real && platform::DaysFromCivil(date->year, date->month, date->day) <= today;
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

}  // namespace

std::string FindDropFile(Session& s, const std::string& dir, const DropFormat* only) {
  struct Found {
    size_t format;
    int64_t modified;
    std::string name;
  };
  std::optional<Found> best;
  std::span<const DropFormat> formats = DropFormats();
  platform::DirectorySearch search = s.machine.Files().FindFirst(dir + "*.*", 0);
  if (const auto& error = search.DirectoryError()) {
    LogForSysop(s, platform::LogSeverity::kWarning, UnlistedText(search.Directory(), *error));
  }
  for (; search.Found(); search.Next()) {
    const DropFormat* format = FormatOfName(search.HostName(), s.start.node);
    if (format == nullptr || (only != nullptr && format != only)) continue;
    Found f{static_cast<size_t>(format - formats.data()), search.HostModified(), std::string(search.HostName())};
    if (!best || std::tie(f.modified, best->format, best->name) > std::tie(best->modified, f.format, f.name)) {
      best = std::move(f);
    }
  }
  return best ? dir + best->name : std::string();
}

void ReadHostDropFile(Session& s) {
  const std::string& given = s.start.drop_file;
  if (given.empty() && s.start.LineIsTelnetServer()) return TakeGuest(s);
  auto attr = given.empty() ? std::nullopt : s.machine.Files().Attributes(given);
  bool named = !given.empty() && (!attr || (*attr & platform::kAttrDirectory) == 0);
  // A named file's directory; else a directory, or with no -d the current
  // one, where the file is looked for.
  std::string dir = named                                  ? std::string(platform::SplitHostPath(given).directory)
                    : given.empty() || given.back() == '/' ? given
                                                           : given + "/";
  s.node_directory = dir;
  NoteAppendedWords(s);
  if (named) return ReadNamedDropFile(s, given, given);
  std::string path = FindDropFile(s, dir);
  // With no -d the sysop named no drop file: a missing one is the message
  // of the start the doors were first made for.
  if (path.empty() && given.empty()) StartupFailure(s, kNoDorinfo1);
  if (path.empty()) StartupFailure(s, "#ERROR: No drop file found in " + given + "!");
  // Where -d named the directory, the sysop learns which file it gave; the
  // current directory is that of a start the sysop knows.
  std::string_view name = platform::SplitHostPath(path).name;
  if (!given.empty()) LogForSysop(s, platform::LogSeverity::kInfo, "drop file " + std::string(name));
  ReadNamedDropFile(s, path, name);
}

void ReadHostUserRecord(Session& s) {
  std::optional<UserInfo> record = s.guest ? std::nullopt : RecordBeside(s);
  s.user = record ? *record : s.drop_user;
  if (s.start.rows) {
    s.user.ScreenLength = static_cast<uint16_t>(*s.start.rows);
  } else if (!record && s.user.ScreenLength == 0) {
    s.user.ScreenLength = s.machine.CallerRows().value_or(kDefaultScreenLength);
  }
  platform::CalendarDate t = s.machine.Today();
  int64_t today = platform::DaysFromCivil(t.year, t.month, t.day);
  if (KnownLastCall(s.user.LastCallDate, today)) {
    s.state_key.clear();  // the record has the last call: nothing to keep
    return;
  }
  // Nobody knows the last call: the last scan kept for the caller, else
  // the days back that the command line gives.
  std::optional<platform::CivilDate> day;
  if (!s.state_key.empty()) {
    if (auto kept = s.machine.ReadState(s.state_key)) day = KeptDay(*kept, today);
  }
  if (!day) day = platform::CivilFromDays(today - s.start.new_days);
  s.user.LastCallDate = LastCallText(*day);
}

}  // namespace door
