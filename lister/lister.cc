#include "lister/lister.h"

#include <algorithm>

#include "door/ansi.h"
#include "door/columns.h"
#include "door/console.h"
#include "door/file_text.h"
#include "door/host_files.h"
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

void Lister::RunLister() { door::RunProgram(s_, *this); }

void Lister::RunListing() {
  BuildPromptText();
  StartLog();
  Str255 area = door::TextHead(Str255(s_.machine.Argument(1)), door::kSearchPathLimit);
  Str255 pattern = door::MakeSearchPattern(s_, area);
  door::BuildDirectoryTable(s_, pattern, table);
  // Every file of an area that cannot be listed shows offline; the sysop
  // learns why.
  if (auto failure = door::AreaDirectoryFailure(s_, area, pattern, table)) {
    door::LogForSysop(s_, platform::LogSeverity::kWarning, *failure);
  }
  ListArea();
}

std::string_view Lister::EndPromptColour() const { return s_.colours.Slot(5).view(); }

void Lister::AfterEndPrompt() {
  if (s_.Ansi()) log_.DiscardLog();
}

void Lister::StartLog() {
  if (s_.Ansi()) log_.CreateLog();
}

void Lister::StopCleanup() {
  if (log_.Created()) log_.DiscardLog();
}

void Lister::ErrorCleanup() { StopCleanup(); }

void Lister::BuildPromptText() {
  const door::ColourTable& c = s_.colours;
  PromptText = c.Slot(5) + "<" + c.Slot(4) + "C" + c.Slot(5) + ">ontinue (default)   <" + c.Slot(4) + "S" + c.Slot(5) +
               ">top   <" + c.Slot(4) + "B" + c.Slot(5) + ">ackscroll :";
}

std::string_view Lister::Colour(int slot) const {
  return s_.Ansi() ? s_.colours.Slot(slot).view() : std::string_view();
}

void Lister::ListArea() {
  Str255 dir = s_.machine.Argument(1);
  if (dir.empty() || dir.last() != '\\') dir += "\\";
  door::DosTextReader files_bbs(door::OpenHostFile(s_, (dir + "files.bbs").view(), door::FileNeed::kRequired),
                                door::TextLines::kFileText);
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

// The line is built once, in shown_; the caller gets it whole or less its
// last bytes, and the log gets it whole, or a wrapped description's own
// log texts (logged_).
void Lister::ShowListLine(door::DosTextReader& files_bbs) {
  Str255 line = files_bbs.ReadLine();
  ++LinesShown;
  ++LogLine;
  shown_.clear();
  switch (door::ClassifyLine(line)) {
    case door::LineKind::kComment: {
      shown_ += Colour(5);
      size_t colour = shown_.size();
      shown_ += line.view();
      shown_ += door::Blanks(door::kCommentWidth, line.length());
      // The padded text and its line end, the whole cut to 255 characters.
      size_t text = shown_.size() - colour;
      shown_ += "\r\n";
      size_t cut = text + 2 - std::min<size_t>(text + 2, Str255::kMaxLength);
      ShowAndLog(shown_.size() - cut, shown_);
      return;
    }
    case door::LineKind::kContinuation: {
      // The text after the +, without the blanks around the line.
      Str255 stripped = door::TextStrip('B', ' ', line);
      std::string_view text = stripped.view().substr(stripped.empty() ? 0 : 1);
      shown_ += door::Blanks(door::kDescriptionColumn);
      shown_ += Colour(4);
      shown_ += text;
      shown_ += door::Blanks(door::kDescriptionWidth, text.size());
      // The row ends at the screen's edge; only the log ends it.
      shown_ += "\r\n";
      ShowAndLog(shown_.size() - 2, shown_);
      return;
    }
    case door::LineKind::kFile: {
      shown_ += Colour(1);
      Str255 name = door::FormatNameColumn(door::TextHead(line, door::kNameColumnWidth));
      shown_ += name.view();
      // Looked up as FILES.BBS writes it: a name that only the filter made
      // a file's is none.
      ShowEntryInfo(door::TextHead(Str255(files_bbs.WrittenLine(line)), door::kNameColumnWidth));
      shown_ += Colour(4);
      ShowDescription(line);
      return;
    }
  }
}

void Lister::ShowAndLog(size_t shown, std::string_view logged) {
  door::Print(s_, std::string_view(shown_).substr(0, shown));
  log_.LogWrite(logged);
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
  // The first row: a blank and the first piece in the window's width; the
  // log keeps one character less of it.
  std::string_view first = wrapped.first_line_blank ? std::string_view() : wrapped.Text(d, next++);
  first = first.substr(0, Str255::kMaxLength - 1);
  size_t row = shown_.size();
  shown_ += ' ';
  shown_ += first;
  shown_ += door::Blanks(door::kWrapWindow, first.size() + 1);
  logged_.assign(shown_, 0, row + door::kDescriptionWidth);
  logged_ += "\r\n";
  // The log's rows have the colour again and the first 47 characters of
  // the padded piece, in one text of at most 255 characters.
  std::string_view colour = Colour(4);
  size_t room = std::min<size_t>(47, Str255::kMaxLength - colour.size());
  for (; next < wrapped.count; ++next) {
    std::string_view piece = wrapped.Text(d, next);
    shown_ += door::Blanks(door::kDescriptionColumn);
    shown_ += piece;
    shown_ += door::Blanks(door::kDescriptionWidth, piece.size());
    ++LinesShown;
    ++LogLine;
    // Cut short of a sequence that the cut would split.
    std::string_view head = piece.substr(0, door::CutBeforeSequence(piece, room));
    logged_ += door::Blanks(door::kDescriptionColumn);
    logged_ += colour;
    logged_ += head;
    logged_ += door::Blanks(room, head.size());
    logged_ += "\r\n";
  }
  ShowAndLog(shown_.size(), logged_);
}

void Lister::ShowPaddedLine(std::string_view text) {
  shown_ += text;
  shown_ += door::Blanks(door::kDescriptionWidth, text.size());
  shown_ += "\r\n";
  ShowAndLog(shown_.size(), shown_);
}

void Lister::ShowEntryInfo(const Str255& name_field) {
  const door::DirEntry* entry = door::FindDirEntry(table, name_field);
  if (!entry) {
    if (s_.Ansi()) shown_ += door::kRed;
    shown_ += "     <OFFLINE>     ";
    return;
  }
  shown_ += Colour(2);
  shown_ += door::FormatSizeColumn(*entry).view();
  shown_ += Colour(3);
  shown_ += door::FormatDateColumn(*entry).view();
  if (door::EntryDateKey(*entry) >= s_.last_call_date_key) {
    if (s_.Ansi()) {
      shown_ += door::kBlink;
      shown_ += door::kBrightYellow;
    }
    shown_ += '*';
    if (s_.Ansi()) shown_ += door::kNormal;
  } else {
    shown_ += ' ';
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
  door::Print(s_, s_.colours.Slot(5));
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
  int32_t screen = s_.user.ScreenLength;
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
    door::Print(s_, s_.colours.Slot(5));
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
  int32_t screen = s_.user.ScreenLength;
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
      // A line cut to 255 characters as it is read back ends short of a
      // sequence the cut split: the caller's terminal would finish it with
      // whatever came next.
      Str255 logged = log_.ReadLogLine();
      door::PrintLine(s_, logged.view().substr(0, door::CutBeforeSequence(logged, logged.length())));
      ++LogLine;
    }
    if (door::KeyWaiting(s_) && !door::PauseStopCheck(s_)) door::StopRun(s_);
  }
}

}  // namespace lister
