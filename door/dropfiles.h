// The host's drop files and the start-up steps that read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "door/session.h"

namespace door {

// Reads DORINFO1.DEF (under the command-line start, the host's drop file)
// and, for a remote session, sets up the FOSSIL port. A failure ends the
// run at once (exit code 0) before the port exists.
void ReadDropFile(Session& s);
// Reads the caller's record from EXITINFO.BBS (under the command-line
// start, from the drop file where EXITINFO.BBS does not give it).
void ReadUserRecord(Session& s);
// The first record of the EXITINFO.BBS at `path`; ErrorExit when it cannot
// be opened, a run-time error (100) when it ends inside the record.
UserInfo ReadExitinfo(Session& s, const std::string& path);
// A last-call date as its MM-DD-YY text gives it.
struct CallDate {
  int year = 0;  // whole: 80-99 are 1980-1999, 00-79 are 2000-2079
  int month = 0;
  int day = 0;
  bool real = false;  // a day of the calendar (02-30-94 is none)
};
// The one reading of the last-call text, for its key and for the scan
// window's day count: a date only when the six characters of MM, DD and YY
// (the first two, the fourth and fifth, the last two) are all digits.
std::optional<CallDate> ReadLastCall(const Str255& text);
// The last-call date as YYYYMMDD; 0 when ReadLastCall finds no date.
int32_t LastCallKey(const Session& s);
void FindHostDirectory(Session& s);

// Decodes the fields of a 459-byte user record.
UserInfo DecodeUserRecord(const std::array<uint8_t, kUserRecordSize>& record);

}  // namespace door
