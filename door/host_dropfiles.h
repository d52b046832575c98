// The drop files that today's hosts write (DOOR32.SYS, DOOR.SYS and
// DORINFOn.DEF of any node), read into what the doors take from them. Each
// field a file does not hold has its default: a security level of 0, no
// flags, no last call, no screen length (the caller's terminal or 24 then).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "door/start_options.h"
#include "door/str255.h"

namespace door {

struct HostDrop {
  bool local = false;
  uint8_t port = 0;    // COMn as n - 1
  uint32_t speed = 0;  // 0: none to set
  bool ansi = false;
  uint16_t security = 0;
  Str255 last_call;            // MM-DD-YY; empty: none known
  uint16_t screen_length = 0;  // 0: none given
  // An inherited descriptor for the caller's line (DOOR32.SYS), -1: none.
  int handle = -1;
  bool telnet = false;
  // Who the caller is, for the state kept between calls: the host's record
  // number where the file has one, else the caller's name.
  std::string state_key;
};

struct HostDropReading {
  std::optional<HostDrop> drop;
  std::string error;  // the start-up failure's message when no drop
};

// How many lines of each kind a reader takes; later lines are not read.
int LinesRead(DropFileKind kind);
// Whether line `number` (from 1) is one the reader looks at: the others,
// DOOR.SYS's password among them, are skipped unkept.
bool LineWanted(DropFileKind kind, int number);

// `lines[k]` is line k + 1 (lines not wanted are empty).
HostDropReading ReadHostDrop(DropFileKind kind, const std::vector<Str255>& lines);

}  // namespace door
