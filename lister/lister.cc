#include "lister/lister.h"

#include <algorithm>

#include "door/ansi.h"
#include "door/colours.h"
#include "door/columns.h"
#include "door/console.h"
#include "door/dropfiles.h"
#include "door/pager.h"
#include "door/text.h"
#include "door/wrap.h"
#include "platform/ascii.h"

namespace lister {
namespace {

using door::Str255;

constexpr int kPromptWidth = 46;
constexpr int kTopMessageWidth = 60;
// The first B shows the page that ends 13 lines above the one the listing
// showed; each further B goes 10 lines up, each C a page less two lines down,
// so the last line of a page is the first of the next.
constexpr int32_t kFirstBackscrollLines = 11;
constexpr int32_t kBackscrollStep = 10;
constexpr int32_t kPageOverlap = 2;
// A 24-line caller on the operator's 25-row screen: the local copy of a
// page also blanks the row the prompt left above it.
constexpr int32_t kOperatorPageLength = 24;
constexpr size_t kOperatorRowBlank = 77;

}  // namespace

void RunKimbra(door::Session& s) {
  Lister lister(s);
  lister.RunLister();
}

void Lister::RunLister() {
  door::ReadDropFile(s_);
  door::ReadUserRecord(s_);
  s_.LastCallDateKey = door::LastCallKey(s_);
  door::ClearScreen(s_);
  door::FindHostDirectory(s_);
  door::LoadColours(s_);
  BuildPromptText();
  StartLog();
  Str255 argument = s_.machine.Argument(1);
  door::BuildDirectoryTable(s_, door::MakeSearchPattern(s_, door::TextHead(argument, door::kSearchPathLimit)), Table);
  ListArea();
  if (s_.Ansi()) door::Print(s_, s_.Colours.Slot(5));
  door::PrintLine(s_, "");
  door::Print(s_, "Press [ANY] key to continue:");
  door::WaitKey(s_);
  if (s_.Ansi()) log_.DiscardLog();
  door::NormalExit(s_);
}

void Lister::StartLog() {
  if (s_.Ansi()) log_.CreateLog();
}

void Lister::StopCleanup() {
  if (log_.Created()) log_.DiscardLog();
}

void Lister::ErrorCleanup() { StopCleanup(); }

void Lister::BuildPromptText() {
  const door::ColourTable& c = s_.Colours;
  PromptText = c.Slot(5) + "<" + c.Slot(4) + "C" + c.Slot(5) + ">ontinue (default)   <" + c.Slot(4) + "S" + c.Slot(5) +
               ">top   <" + c.Slot(4) + "B" + c.Slot(5) + ">ackscroll :";
}

void Lister::ShowAndLog(std::string_view text) {
  door::Print(s_, text);
  log_.LogWrite(text);
}

void Lister::ColourShownAndLogged(int slot) {
  if (s_.Ansi()) ShowAndLog(s_.Colours.Slot(slot));
}

void Lister::ListArea() {
  Str255 dir = s_.machine.Argument(1);
  if (dir.empty() || dir.last() != '\\') dir += "\\";
  door::DosTextReader files_bbs(s_.machine.Files().OpenRead((dir + "files.bbs").view()));
  if (!files_bbs.IsOpen()) door::ErrorExit(s_, "Files.bbs not found!");
  LinesShown = 1;
  LogLine = 1;
  for (;;) {
    if (files_bbs.AtEnd()) break;
    ShowListLine(files_bbs);
    if (door::PageFull(s_, LinesShown)) ContinuePrompt();
    if (door::KeyWaiting(s_) && !door::PauseStopCheck(s_)) break;
  }
  files_bbs.Close();
}

void Lister::ShowListLine(door::DosTextReader& files_bbs) {
  Str255 line = files_bbs.ReadLine();
  ++LinesShown;
  ++LogLine;
  switch (door::ClassifyLine(line)) {
    case door::LineKind::kComment: {
      ColourShownAndLogged(5);
      Str255 padded = door::PadRight(line, door::kCommentWidth);
      door::PrintLine(s_, padded);
      log_.LogWriteLine(padded);
      return;
    }
    case door::LineKind::kContinuation: {
      Str255 stripped = door::TextStrip('B', ' ', line);
      ShowAndLog(door::Blanks(door::kDescriptionColumn));
      ColourShownAndLogged(4);
      Str255 text = door::PadRight(door::TextTail(stripped, static_cast<uint8_t>(stripped.length() - 1)),
                                   door::kDescriptionWidth);
      door::Print(s_, text);
      log_.LogWriteLine(text);
      return;
    }
    case door::LineKind::kFile: {
      ColourShownAndLogged(1);
      Str255 name = door::FormatNameColumn(door::TextHead(line, door::kNameColumnWidth));
      ShowAndLog(name);
      ShowEntryInfo(name);
      ColourShownAndLogged(4);
      ShowDescription(line);
      return;
    }
  }
}

void Lister::ShowDescription(const Str255& line) {
  if (line.length() <= 13) {
    ShowPaddedLine(" Tolvex: No comment available");
    return;
  }
  std::string_view d = line.view().substr(door::kNameColumnWidth);
  if (d.size() < door::kWrapWindow) {
    ShowPaddedLine(d);
    return;
  }
  door::WrappedDescription wrapped = door::WrapDescription(d, door::LoneFirstWord::kBlankFirstLine);
  size_t next = 0;
  Str255 first(" ");
  if (!wrapped.first_line_blank) first += wrapped.Text(d, next++);
  first = door::PadRight(first, door::kWrapWindow);
  door::Print(s_, first);
  log_.LogWriteLine(first.view().substr(0, door::kDescriptionWidth));
  for (; next < wrapped.count; ++next) {
    ShowAndLog(door::Blanks(door::kDescriptionColumn));
    std::string_view piece = wrapped.Text(d, next);
    door::Print(s_, piece);
    door::Print(s_, door::Blanks(door::kDescriptionWidth, piece.size()));
    ++LinesShown;
    ++LogLine;
    // The colour and the first 47 characters of the padded piece, in one
    // text of at most 255 characters.
    std::string_view colour = s_.Ansi() ? s_.Colours.Slot(4).view() : std::string_view();
    size_t room = std::min<size_t>(47, Str255::kMaxLength - colour.size());
    std::string_view head = piece.substr(0, room);
    log_.LogWrite(colour);
    log_.LogWrite(head);
    log_.LogWriteLine(door::Blanks(room, head.size()));
  }
}

void Lister::ShowPaddedLine(std::string_view text) {
  door::Print(s_, text);
  door::Print(s_, door::Blanks(door::kDescriptionWidth, text.size()));
  door::Print(s_, "\r\n");
  log_.LogWrite(text);
  log_.LogWriteLine(door::Blanks(door::kDescriptionWidth, text.size()));
}

void Lister::ShowEntryInfo(const Str255& name_field) {
  const door::DirEntry* entry = door::FindDirEntry(Table, name_field);
  if (!entry) {
    if (s_.Ansi()) ShowAndLog(door::kRed);
    ShowAndLog("     <OFFLINE>     ");
    return;
  }
  ColourShownAndLogged(2);
  ShowAndLog(door::FormatSizeColumn(*entry));
  ColourShownAndLogged(3);
  ShowAndLog(door::FormatDateColumn(*entry));
  if (door::EntryDateKey(*entry) >= s_.LastCallDateKey) {
    if (s_.Ansi()) ShowAndLog(door::kBlink);
    if (s_.Ansi()) ShowAndLog(door::kBrightYellow);
    ShowAndLog("*");
    if (s_.Ansi()) ShowAndLog(door::kNormal);
  } else {
    ShowAndLog(" ");
  }
}

void Lister::ContinuePrompt() {
  if (!s_.Ansi()) {
    bool go_on = door::AskContinue(s_);
    prompt_lines_shown_ = LinesShown;
    LinesShown = 1;
    if (!go_on) door::StopRun(s_);
    return;
  }
  door::Print(s_, s_.Colours.Slot(5));
  door::Print(s_, PromptText);
  uint8_t key = 0;
  while (key != '\r' && key != 'S' && key != 'B' && key != 'C') key = platform::AsciiUpper(door::WaitKey(s_));
  door::EraseCharacters(s_, kPromptWidth);
  prompt_lines_shown_ = LinesShown;
  LinesShown = 1;
  if (key == 'B') {
    Backscroll();
    return;
  }
  if (key == 'S') door::StopRun(s_);
}

void Lister::Backscroll() {
  int32_t screen = s_.User.ScreenLength;
  if (LogLine == prompt_lines_shown_) {
    door::Print(s_, "You are allready on the top of the list!   Press [ANY] key :");
    door::WaitKey(s_);
    door::EraseCharacters(s_, kTopMessageWidth);
    return;
  }
  log_.CloseLog();
  int32_t start = LogLine - screen - kFirstBackscrollLines;
  // Every C moves on by at least a line, so it always leads back to the
  // listing (a page of 2 rows would otherwise stand still).
  int32_t forward = std::max<int32_t>(screen - kPageOverlap, 1);
  ShowLogPage(start);
  for (;;) {
    if (!(LogLine > start + screen - kPageOverlap - 1)) break;
    door::Print(s_, s_.Colours.Slot(5));
    door::Print(s_, PromptText);
    uint8_t key = platform::AsciiUpper(door::WaitKey(s_));
    door::EraseCharacters(s_, kPromptWidth);
    if (key == 'B') {
      start -= kBackscrollStep;
    } else if (key == 'S') {
      door::StopRun(s_);
    } else {
      start += forward;
    }
    ShowLogPage(start);
  }
  log_.OpenForAppending();
}

void Lister::ShowLogPage(int32_t& page_start) {
  int32_t screen = s_.User.ScreenLength;
  LogLine = page_start - 1;
  if (page_start < 1) page_start = 1;
  if (LogLine < 1) LogLine = 0;
  log_.OpenForReading();
  if (page_start > 1) {
    for (int i = 0; i < page_start - 2; ++i) log_.ReadLogLine();
  }
  door::Print(s_, CursorUp(screen - 1));
  if (screen == kOperatorPageLength) {
    door::WriteLocal(s_, CursorUp(1).view());
    door::WriteLocal(s_, std::string(kOperatorRowBlank, ' ') + "\r\n");
  }
  for (int32_t i = 1; i <= screen - 1; ++i) {
    if (!log_.ReadAtEnd()) {
      door::PrintLine(s_, log_.ReadLogLine());
      ++LogLine;
    }
    if (door::KeyWaiting(s_) && !door::PauseStopCheck(s_)) door::StopRun(s_);
  }
}

}  // namespace lister
