// The session console: the only channel to the caller (through the FOSSIL
// port) and the operator (local screen and keyboard), the carrier watch,
// and the exits, none of which returns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/output_buffer.h"
#include "door/session.h"
#include "door/str255.h"
#include "platform/machine.h"

namespace door {

// Hands what Print has gathered to the port, and shows on the local screen
// what the port took; a lost carrier ends the run here.
void FlushOutput(Session& s);

// Gathers a text longer than the room Print has left.
void PrintLong(Session& s, std::string_view text);

// Text to the caller and the local screen. Gathered here, it goes to the
// port in blocks and shows locally as the port takes it.
inline void Print(Session& s, std::string_view text) {
  if (!s.Remote()) {
    s.machine.WriteScreen(text);
    return;
  }
  if (text.size() > s.pending_output.room_left()) return PrintLong(s, text);
  s.pending_output.Append(text);
  if (s.pending_output.size() >= kOutputBlock) FlushOutput(s);
}

// A text built in place at the end of what Print gathers, so that it is
// written once: PrintRoom makes room for `most` more bytes (handing on
// what is gathered where there is less) and gives the buffer to build in;
// PrintBuilt then hands the text built since `start` on as Print would.
OutputBuffer& PrintRoom(Session& s, size_t most);
void PrintBuilt(Session& s, size_t start);

// The text and CR LF, the whole cut to 255 characters.
inline void PrintLine(Session& s, std::string_view text) {
  text = text.substr(0, Str255::kMaxLength);
  Print(s, text);
  Print(s, std::string_view("\r\n", std::min<size_t>(2, Str255::kMaxLength - text.size())));
}
void ClearScreen(Session& s);
// Backspace, blank, backspace for each of `n` characters already shown:
// the typed character InputLine takes back, or a prompt.
void EraseCharacters(Session& s, int n);
uint8_t WaitKey(Session& s);
Str255 InputLine(Session& s, int16_t max_length);
bool KeyWaiting(Session& s);
// True: go on. Called only when KeyWaiting is true.
bool PauseStopCheck(Session& s);
void Alarm(Session& s);
// Text to the local screen only; the caller never sees it.
void WriteLocal(Session& s, std::string_view text);

// One entry for the sysop's log, where the command line named one: the
// program, the node directory and the reason, at its severity.
void LogForSysop(Session& s, platform::LogSeverity severity, std::string_view reason);
// Text from the DOS side (a drop file's names, an area name, a message the
// local screen shows) as the log holds it: its code page 437 letters in
// UTF-8, as the local screen shows them.
std::string DosTextForLog(std::string_view text);

[[noreturn]] void NormalExit(Session& s);
[[noreturn]] void ErrorExit(Session& s, const Str255& message);
[[noreturn]] void CarrierLostExit(Session& s);
[[noreturn]] void StopRun(Session& s);

// The key a caller's or operator's character stands for.
uint8_t InputFilter(uint8_t c);

// The banner line that NormalExit shows.
Str255 BannerText(const ProgramHooks& program);

}  // namespace door
