#include "door/console.h"

#include "door/about.h"
#include "door/ansi.h"
#include "door/fossil.h"
#include "door/program_cleanups.h"
#include "door/text.h"
#include "platform/ascii.h"
#include "platform/cp437.h"

namespace door {
namespace {

constexpr char kCrLf[] = "\r\n";
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kBackspace = 0x08;

}  // namespace

uint8_t InputFilter(uint8_t c) {
  if (c == 0x08 || c == 0x0A || c == 0x0C || c == 0x0D) return c;
  if (c < 0x20) return ' ';
  if (c == 0x40 || c == 0x7F) return ' ';
  if (c >= 0x80 && c <= 0xFD) return ' ';
  return c;
}

Str255 BannerText(const ProgramHooks& program) { return Str255(program.Banner(DoorsVersion())); }

void WriteLocal(Session& s, std::string_view text) {
  FlushOutput(s);
  s.machine.WriteScreen(text);
}

void PrintLong(Session& s, std::string_view text) {
  s.pending_output.AppendInBlocks(text, kOutputBlock, [&s] { FlushOutput(s); });
}

OutputBuffer& PrintRoom(Session& s, size_t most) {
  if (s.pending_output.room_left() < most) FlushOutput(s);
  return s.pending_output;
}

void PrintBuilt(Session& s, size_t start) {
  // A local session shows its text at once, as Print does.
  if (!s.Remote()) {
    s.machine.WriteScreen(s.pending_output.view().substr(start));
    s.pending_output.clear();
    return;
  }
  if (s.pending_output.size() >= kOutputBlock) FlushOutput(s);
}

void FlushOutput(Session& s) {
  // The carrier is tested before each block the driver takes, and what it
  // took shows on the local screen too, so a loss in the middle of a text
  // leaves both sides showing the same characters.
  std::string_view v = s.pending_output.view();
  while (!v.empty()) {
    if (!CarrierPresent(s)) CarrierLostExit(s);  // which drops what is gathered
    uint16_t taken = FossilSendBlock(s, v);
    s.machine.WriteScreen(v.substr(0, taken));
    v.remove_prefix(taken);
  }
  s.pending_output.clear();
}

void EraseCharacters(Session& s, int n) {
  for (int i = 0; i < n; ++i) Print(s, "\x08 \x08");
}

void ClearScreen(Session& s) {
  // Terminals of the xterm kind leave the cursor where it was on a clear;
  // the home puts the next text at the top on every terminal.
  Print(s, kClearAndHome);
  // A new screen reaches the caller at once, whatever work follows it.
  FlushOutput(s);
}

uint8_t WaitKey(Session& s) {
  FlushOutput(s);
  platform::Machine& m = s.machine;
  bool key = false;
  if (!s.Remote()) {
    for (;;) {
      IdleHook(s);
      // Before the key test: keys that keep coming (a prompt that ignores
      // them) must not hide a signal. Keys typed before the end of input
      // are still taken.
      if (m.LocalSessionLost()) CarrierLostExit(s);
      if (m.KeyPressed()) break;
    }
    key = true;
  } else {
    bool data = false;
    bool carrier = true;
    do {
      IdleHook(s);
      data = DataReady(s);
      key = m.KeyPressed();
      carrier = CarrierPresent(s);
    } while (!data && !key && carrier);
    if (!carrier) CarrierLostExit(s);
  }
  uint8_t c = key ? m.ReadKey() : FossilReceive(s).character;
  return InputFilter(c);
}

Str255 InputLine(Session& s, int16_t max_length) {
  Str255 line;
  int count = 0;
  for (;;) {
    uint8_t c = WaitKey(s);
    if (c == kCr) {
      PrintLine(s, "");
      return line;
    }
    if (c == kBackspace) {
      if (count > 0) {
        line = TextHead(line, static_cast<uint8_t>(count - 1));
        --count;
        EraseCharacters(s, 1);
      }
      continue;
    }
    if (count < max_length) {
      line += static_cast<char>(c);
      ++count;
      Print(s, std::string(1, static_cast<char>(c)));
    }
  }
}

bool KeyWaiting(Session& s) {
  // A listing that never waits still ends on a signal, in either mode; the
  // end of local input alone does not end it.
  if (s.machine.Terminated()) CarrierLostExit(s);
  if (s.machine.KeyPressed()) return true;
  return s.Remote() && DataReady(s);
}

bool PauseStopCheck(Session& s) {
  FlushOutput(s);
  uint8_t c = 0;
  if (!s.Remote()) {
    c = s.machine.ReadKey();
  } else {
    if (s.machine.KeyPressed()) c = s.machine.ReadKey();
    if (DataReady(s)) c = FossilReceive(s).character;
  }
  if (platform::AsciiUpper(c) == 'P') c = WaitKey(s);
  if (platform::AsciiUpper(c) == 'S') {
    if (s.program.StopAtPause() == PauseStop::kRun) StopRun(s);
    return false;
  }
  return true;
}

void Alarm(Session& s) {
  FlushOutput(s);
  platform::Machine& m = s.machine;
  for (int i = 0; i < 6; ++i) {
    m.Sound(600);
    m.Delay(150);
    m.NoSound();
    m.Delay(5);
  }
  m.Sound(600);
  m.Delay(400);
  m.NoSound();
}

void LogForSysop(Session& s, platform::LogSeverity severity, std::string_view reason) {
  std::string node = s.node_directory.empty() ? s.machine.Files().host_cwd() : s.node_directory;
  s.machine.LogForSysop({severity, std::string(s.program.CommandName()), std::move(node), std::string(reason)});
}

std::string DosTextForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += platform::Cp437ToUtf8(b);
    }
  }
  return out;
}

void NormalExit(Session& s) {
  s.machine.SessionEnding();
  ClearScreen(s);
  if (s.Ansi()) Print(s, kBrightYellow);
  PrintLine(s, BannerText(s.program));
  FlushOutput(s);
  if (s.Remote()) {
    while (!OutputEmpty(s) && CarrierPresent(s)) s.machine.Delay(1);
    FossilDeinit(s);
  }
  s.machine.Delay(1000);
  throw SessionEnd{0};
}

void ErrorExit(Session& s, const Str255& message) {
  s.machine.SessionEnding();
  LogForSysop(s, platform::LogSeverity::kError, "#ERROR: " + DosTextForLog(message.view()));
  ClearScreen(s);
  Alarm(s);
  WriteLocal(s, "#ERROR: ");
  WriteLocal(s, message.view());
  WriteLocal(s, kCrLf);
  s.machine.Delay(3000);
  if (s.cleanup) s.cleanup->ErrorCleanup();
  NormalExit(s);
}

void CarrierLostExit(Session& s) {
  s.machine.SessionEnding();
  // What the port never took is not shown either.
  s.pending_output.clear();
  LogForSysop(s, platform::LogSeverity::kNotice,
              s.machine.Terminated() ? "lost carrier (ended by a signal)" : "lost carrier");
  if (s.cleanup) s.cleanup->CarrierLostCleanup();
  s.machine.WriteScreen("*** NO CARRIER DETECTED ***");
  s.machine.Delay(500);
  // A local session has no driver to release.
  if (s.Remote()) FossilDeinit(s);
  throw SessionEnd{1};
}

void StopRun(Session& s) {
  if (s.cleanup) s.cleanup->StopCleanup();
  NormalExit(s);
}

}  // namespace door
