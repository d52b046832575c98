// The host's drop files and the start-up steps that read them.
#pragma once

#include <cstdint>

#include "door/session.h"

namespace door {

// Reads DORINFO1.DEF and, for a remote session, sets up the FOSSIL port.
// A failure ends the run at once (exit code 0) before the port exists.
void ReadDropFile(Session& s);
// Reads the caller's record from EXITINFO.BBS.
void ReadUserRecord(Session& s);
// The last-call date as YYYYMMDD (two-digit years 80-99 are 1980-1999,
// 00-79 are 2000-2079); 0 when its six digits are no number.
int32_t LastCallKey(const Session& s);
void FindHostDirectory(Session& s);

// Decodes the fields of a 459-byte user record.
UserInfo DecodeUserRecord(const std::array<uint8_t, kUserRecordSize>& record);

}  // namespace door
