// The session console: the only channel to the caller (through the FOSSIL
// port) and the operator (local screen and keyboard), the carrier watch,
// and the exits, none of which returns.
#pragma once

#include <cstdint>

#include "door/session.h"
#include "door/str255.h"

namespace door {

void Print(Session& s, const Str255& text);
void PrintLine(Session& s, const Str255& text);
void ClearScreen(Session& s);
uint8_t WaitKey(Session& s);
Str255 InputLine(Session& s, int16_t max_length);
bool KeyWaiting(Session& s);
// True: go on. Called only when KeyWaiting is true.
bool PauseStopCheck(Session& s);
void Alarm(Session& s);
// Hands what Print has gathered to the port, and shows on the local screen
// what the port took; a lost carrier ends the run here.
void FlushOutput(Session& s);
// Text to the local screen only; the caller never sees it.
void WriteLocal(Session& s, std::string_view text);

[[noreturn]] void NormalExit(Session& s);
[[noreturn]] void ErrorExit(Session& s, const Str255& message);
[[noreturn]] void CarrierLostExit(Session& s);
[[noreturn]] void StopRun(Session& s);

// The key a caller's or operator's character stands for.
uint8_t InputFilter(uint8_t c);

// The banner line that NormalExit shows.
Str255 BannerText(Program program);

}  // namespace door
