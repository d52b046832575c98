// The drop files that today's hosts write, read into what the doors take
// from them. Each format is one entry of one table (its name, the lines
// its reader looks at, the reader): the directory search, the help and
// the messages that name the formats all come from it. Each field a file
// does not hold has its default: no security level (--security, else 0),
// no flags, no last call, no screen length (the caller's terminal or 24
// then).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/str255.h"

namespace door {

// The caller's connection as a drop file hands it over.
struct LineHandle {
  std::optional<int> descriptor;  // none: the file hands over none
  bool bad = false;               // no descriptor and no "none": no line can be had
};

struct HostDrop {
  bool local = false;
  uint8_t port = 0;    // COMn as n - 1
  uint32_t speed = 0;  // 0: none to set
  bool ansi = false;
  std::optional<uint16_t> security;
  Str255 last_call;            // MM-DD-YY; empty: none known
  uint16_t screen_length = 0;  // 0: none given
  // An inherited descriptor for the caller's line (DOOR32.SYS).
  LineHandle handle;
  bool telnet = false;
  // Where no line is named (--line, FOSSIL_COMn), the caller is on standard
  // input and output (DOOR32.SYS); otherwise on the port's serial device.
  bool stdio_unless_named = false;
  // Who the caller is, for the state kept between calls: the host's record
  // number where the file has one, else the caller's name.
  std::string state_key;
};

struct HostDropReading {
  std::optional<HostDrop> drop;
  std::string error;  // the start-up failure's message when no drop
};

// `lines[k]` is line k + 1; the lines a reader does not look at are empty.
using DropLines = std::vector<Str255>;

struct DropFormat {
  // The file's name in upper case, as the help and the messages show it
  // (DORINFOn.DEF stands for a family of names).
  std::string_view name;
  // Whether a file name, in upper case, is one of this format, for the node
  // that --node gives (0: any); null: `name` alone.
  bool (*names)(std::string_view upper_name, int node);
  // The lines the reader looks at, in ascending order; the others (the
  // passwords among them) are read past and never kept.
  std::span<const int> lines;
  HostDropReading (*read)(const DropLines& lines);
};

// Every format, in the order a directory offers them when their files are
// equally new.
std::span<const DropFormat> DropFormats();

// The format of a file name, in any case; null for none.
const DropFormat* FormatOfName(std::string_view file_name, int node = 0);

// The formats' names for a message: "A, B, ... or Z".
std::string DropFormatNames();

// A handle as line 2 of DOOR32.SYS gives it: blanks, at most 10 digits
// (at most INT_MAX), blanks; 0, -1 or nothing there are no descriptor.
LineHandle ReadDoor32Handle(std::string_view line);

}  // namespace door
