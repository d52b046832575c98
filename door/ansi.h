// The ANSI sequences the doors send where no colour slot is used: fixed
// colours of prompts and banners, and the marks of the listing.
#pragma once

namespace door {

inline constexpr char kBrightYellow[] = "\x1b[33;1m";   // the scan window, the banner, the new-file star
inline constexpr char kBrightCyan[] = "\x1b[36;1m";     // the fixed colour of a page or end prompt
inline constexpr char kBlackBackground[] = "\x1b[40m";  // after an area's header line
inline constexpr char kRed[] = "\x1b[0;31m";            // the offline mark
inline constexpr char kBlink[] = "\x1b[5m";             // the new-file star
inline constexpr char kNormal[] = "\x1b[0m";            // after the star
inline constexpr char kClearAndHome[] = "\x1b[2J\x1b[H";

}  // namespace door
