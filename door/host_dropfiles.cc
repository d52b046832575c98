#include "door/host_dropfiles.h"

#include <climits>
#include <string_view>

#include "door/dropfiles.h"
#include "platform/ascii.h"
#include "platform/decimal.h"

namespace door {
namespace {

constexpr char kInvalidPort[] = "#ERROR: Invalid port number! (only 1-4 allowed)";
constexpr char kInvalidSpeed[] = "#ERROR: Invalid baud rate!";

std::string_view Trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

using platform::AllDigits;
using platform::AsciiUpper;

// A number of at most `most`, blanks around it allowed; nothing for any
// other text.
std::optional<uint32_t> Number(std::string_view text, uint32_t most) {
  auto value = platform::ParseDecimal(Trimmed(text), {0, most});
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::string_view Line(const DropLines& lines, int number) {
  size_t k = static_cast<size_t>(number - 1);
  return k < lines.size() ? lines[k].view() : std::string_view();
}

// A port text COM0 (local) to COM4, with a colon after it where DOOR.SYS
// writes one; false for any other.
bool ReadPort(std::string_view text, HostDrop& d) {
  std::string port = AsciiUpper(Trimmed(text));
  if (port.size() == 5 && port.back() == ':') port.pop_back();
  if (port.size() != 4 || port.substr(0, 3) != "COM" || port[3] < '0' || port[3] > '4') return false;
  d.local = port[3] == '0';
  // The port counts from 0, so "com2:" gives 1. COM0 also leaves 0 here, and only d.local tells it
  // from COM1.
  d.port = d.local ? 0 : static_cast<uint8_t>(port[3] - '1');
  return true;
}

// Any speed; a speed of 0 sets none.
bool ReadSpeed(std::string_view text, HostDrop& d) {
  text = Trimmed(text);
  // "38400 N,8,1" is cut to "38400"; with no space, find gives npos and the whole text stays.
  text = text.substr(0, text.find(' '));  // line settings may follow
  auto speed = Number(text, 99999999);
  if (!speed) return false;
  d.speed = *speed;
  return true;
}

std::optional<uint16_t> Security(std::string_view text) {
  auto level = Number(text, 65535);
  if (!level) return std::nullopt;
  return static_cast<uint16_t>(*level);
}

// MM/DD/YY or MM-DD-YY, or the same with the whole year (MM-DD-YYYY), a
// day of the calendar, as MM-DD-YY; else empty. A whole year outside
// 1980-2079 has no two-digit form that reads back as it, and is none.
Str255 LastCall(std::string_view text) {
  text = Trimmed(text);
  if ((text.size() != 8 && text.size() != 10) || !(text[2] == '/' || text[2] == '-') || text[5] != text[2]) return {};
  std::string_view year = text.substr(6);
  if (year.size() == 4) {
    if (!platform::ParseDecimal(year, {1980, 2079})) return {};
    year.remove_prefix(2);
  }
  Str255 date(std::string(text.substr(0, 2)) + "-" + std::string(text.substr(3, 2)) + "-" + std::string(year));
  // The digits are read as a user record's last call is read.
  std::optional<CallDate> read = ReadLastCall(date);
  if (!read || !read->real) return {};
  return date;
}

// A record number above 0 wins over the name. The prefixes keep record 12 apart from a caller
// named "12", and upper case makes the name key ignore case. With neither, the key is empty.
std::string StateKey(std::string_view record_number, std::string_view name) {
  if (auto n = Number(record_number, 999999999); n && *n > 0) return "record " + std::to_string(*n);
  std::string who = AsciiUpper(Trimmed(name));
  return who.empty() ? std::string() : "name " + who;
}

HostDropReading Failed(std::string message) { return {std::nullopt, std::move(message)}; }

// --- The formats, each its lines and its reader ---

constexpr int kDoor32Lines[] = {1, 2, 3, 5, 6, 8, 10};

HostDropReading ReadDoor32(const DropLines& lines) {
  HostDrop d;
  auto type = Number(Line(lines, 1), 2);
  if (!type) return Failed("#ERROR: Invalid connection type! (only 0-2 allowed)");
  d.local = *type == 0;
  d.telnet = *type == 2;
  d.handle = ReadDoor32Handle(Line(lines, 2));
  d.stdio_unless_named = true;
  if (!d.local && !ReadSpeed(Line(lines, 3), d)) return Failed(kInvalidSpeed);
  d.security = Security(Line(lines, 8));
  auto emulation = Number(Line(lines, 10), 9);
  d.ansi = emulation && *emulation >= 1 && *emulation <= 4;
  d.state_key = StateKey(Line(lines, 5), Line(lines, 6));
  return {d, {}};
}

// Line 14 is the caller's password: never read into anything.
constexpr int kDoorSysLines[] = {1, 2, 10, 15, 17, 20, 21, 26};

HostDropReading ReadDoorSys(const DropLines& lines) {
  HostDrop d;
  if (!ReadPort(Line(lines, 1), d)) return Failed(kInvalidPort);
  if (!d.local && !ReadSpeed(Line(lines, 2), d)) return Failed(kInvalidSpeed);
  d.security = Security(Line(lines, 15));
  d.last_call = LastCall(Line(lines, 17));
  std::string graphics = AsciiUpper(Trimmed(Line(lines, 20)));
  d.ansi = graphics == "GR" || graphics == "RIP";
  d.screen_length = static_cast<uint16_t>(Number(Line(lines, 21), 999).value_or(0));
  d.state_key = StateKey(Line(lines, 26), Line(lines, 10));
  return {d, {}};
}

// DORINFOx.DEF: x the node in decimal digits, or nodes 10-15 as one hex
// digit A-F.
bool DorinfoName(std::string_view upper, int node) {
  constexpr std::string_view kHead = "DORINFO", kTail = ".DEF";
  if (upper.size() <= kHead.size() + kTail.size() || !upper.starts_with(kHead) || !upper.ends_with(kTail)) {
    return false;
  }
  std::string_view x = upper.substr(kHead.size(), upper.size() - kHead.size() - kTail.size());
  bool hex = x.size() == 1 && x[0] >= 'A' && x[0] <= 'F';
  if (!hex && !AllDigits(x)) return false;
  if (node == 0) return true;
  return hex ? node == 10 + (x[0] - 'A') : x == std::to_string(node);
}

constexpr int kDorinfoLines[] = {4, 5, 7, 8, 10, 11};

HostDropReading ReadDorinfo(const DropLines& lines) {
  HostDrop d;
  if (!ReadPort(Line(lines, 4), d)) return Failed(kInvalidPort);
  if (!d.local && !ReadSpeed(Line(lines, 5), d)) return Failed(kInvalidSpeed);
  std::string_view graphics = Trimmed(Line(lines, 10));
  d.ansi = graphics == "1" || graphics == "2" || graphics == "3";
  d.security = Security(Line(lines, 11));
  std::string name = std::string(Trimmed(Line(lines, 7))) + " " + std::string(Trimmed(Line(lines, 8)));
  d.state_key = StateKey({}, name);
  return {d, {}};
}

// CHAIN.TXT names no port: a remote caller is on COM1.
constexpr int kChainLines[] = {1, 2, 8, 10, 11, 14, 15};

HostDropReading ReadChain(const DropLines& lines) {
  HostDrop d;
  d.local = Trimmed(Line(lines, 15)) == "0";
  d.last_call = LastCall(Line(lines, 8));
  d.screen_length = static_cast<uint16_t>(Number(Line(lines, 10), 999).value_or(0));
  d.security = Security(Line(lines, 11));
  d.ansi = Trimmed(Line(lines, 14)) == "1";
  d.state_key = StateKey(Line(lines, 1), Line(lines, 2));
  return {d, {}};
}

// A COM port as a number, 0 local; false for any other text.
bool ReadPortNumber(std::string_view text, HostDrop& d) {
  auto port = Number(text, 4);
  if (!port) return false;
  d.local = *port == 0;
  d.port = d.local ? 0 : static_cast<uint8_t>(*port - 1);
  return true;
}

// DOORFILE.SR has no security level and no last call.
constexpr int kDoorfileLines[] = {1, 2, 4, 6};

HostDropReading ReadDoorfile(const DropLines& lines) {
  HostDrop d;
  if (!ReadPortNumber(Line(lines, 6), d)) return Failed(kInvalidPort);
  d.ansi = Trimmed(Line(lines, 2)) == "1";  // 0 and -1 (unknown) are none
  d.screen_length = static_cast<uint16_t>(Number(Line(lines, 4), 999).value_or(0));
  d.state_key = StateKey({}, Line(lines, 1));
  return {d, {}};
}

// CALLINFO.BBS; line 7 is the caller's password, never read into
// anything.
constexpr int kCallinfoLines[] = {1, 4, 6, 8, 18, 23, 28, 29};

HostDropReading ReadCallinfo(const DropLines& lines) {
  HostDrop d;
  if (AsciiUpper(Trimmed(Line(lines, 28))) == "LOCAL") {
    d.local = true;
  } else if (!ReadPort(Line(lines, 29), d)) {
    return Failed(kInvalidPort);
  }
  d.security = Security(Line(lines, 4));
  d.ansi = AsciiUpper(Trimmed(Line(lines, 6))) == "COLOR";
  std::string_view last_call = Trimmed(Line(lines, 18));
  d.last_call = LastCall(last_call.substr(0, last_call.find(' ')));  // the time after the date is not needed
  d.screen_length = static_cast<uint16_t>(Number(Line(lines, 23), 999).value_or(0));
  d.state_key = StateKey(Line(lines, 8), Line(lines, 1));
  return {d, {}};
}

// A session that is local where the speed is 0, else on the COM port
// (a number, 1 to 4): the start-up failure's message when neither.
std::optional<std::string> ReadSpeedAndPort(std::string_view speed, std::string_view port, HostDrop& d) {
  if (!ReadSpeed(speed, d)) return kInvalidSpeed;
  if (d.speed == 0) {
    d.local = true;
    return std::nullopt;
  }
  if (!ReadPortNumber(port, d) || d.local) return kInvalidPort;
  return std::nullopt;
}

// SFDOORS.DAT; line 3 is the caller's password, never read into anything.
constexpr int kSfdoorsLines[] = {1, 2, 5, 6, 10, 11};

HostDropReading ReadSfdoors(const DropLines& lines) {
  HostDrop d;
  if (auto error = ReadSpeedAndPort(Line(lines, 5), Line(lines, 6), d)) return Failed(*error);
  d.ansi = AsciiUpper(Trimmed(Line(lines, 10))) == "TRUE";
  d.security = Security(Line(lines, 11));
  d.state_key = StateKey(Line(lines, 1), Line(lines, 2));
  return {d, {}};
}

// TRIBBS.SYS; line 3 is the caller's password, never read into anything.
constexpr int kTribbsLines[] = {1, 2, 4, 6, 12, 13};

HostDropReading ReadTribbs(const DropLines& lines) {
  HostDrop d;
  if (auto error = ReadSpeedAndPort(Line(lines, 13), Line(lines, 12), d)) return Failed(*error);
  d.security = Security(Line(lines, 4));
  d.ansi = AsciiUpper(Trimmed(Line(lines, 6))) == "Y";
  d.state_key = StateKey(Line(lines, 1), Line(lines, 2));
  return {d, {}};
}

constexpr DropFormat kFormats[] = {
    {"DOOR32.SYS", nullptr, kDoor32Lines, ReadDoor32},         {"DOOR.SYS", nullptr, kDoorSysLines, ReadDoorSys},
    {"DORINFOn.DEF", DorinfoName, kDorinfoLines, ReadDorinfo}, {"CHAIN.TXT", nullptr, kChainLines, ReadChain},
    {"DOORFILE.SR", nullptr, kDoorfileLines, ReadDoorfile},    {"CALLINFO.BBS", nullptr, kCallinfoLines, ReadCallinfo},
    {"SFDOORS.DAT", nullptr, kSfdoorsLines, ReadSfdoors},      {"TRIBBS.SYS", nullptr, kTribbsLines, ReadTribbs},
};

}  // namespace

std::span<const DropFormat> DropFormats() { return kFormats; }

const DropFormat* FormatOfName(std::string_view file_name, int node) {
  std::string upper = AsciiUpper(file_name);
  for (const DropFormat& f : kFormats) {
    if (f.names ? f.names(upper, node) : upper == f.name) return &f;
  }
  return nullptr;
}

std::string DropFormatNames() {
  std::string names;
  for (size_t k = 0; k < std::size(kFormats); ++k) {
    if (k > 0) names += k + 1 == std::size(kFormats) ? " or " : ", ";
    names += kFormats[k].name;
  }
  return names;
}

LineHandle ReadDoor32Handle(std::string_view line) {
  std::string_view text = Trimmed(line);
  if (text.empty() || text == "-1") return {};
  std::optional<int> fd = platform::ParseDecimalInt(text, 0, INT_MAX, 10);
  if (!fd) return {std::nullopt, true};
  if (*fd == 0) return {};
  return {fd, false};
}

}  // namespace door
