#include "lister/lister.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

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
// The most a listed line can take: its colours, its name, size, date and
// star (each sequence's size counting one more, for the star), and each
// row a wrapped description can have, the rows' texts together no longer
// than the description. The offline mark takes less than size and date.
constexpr size_t kLongestLine =
    4 * Str255::kMaxLength + door::kNameColumnWidth + door::kSizeColumnMost + door::kDateColumnWidth +
    sizeof door::kBlink + sizeof door::kBrightYellow + sizeof door::kNormal + door::kWrapWindow +
    std::extent_v<decltype(door::WrappedDescription::pieces)> * (door::kDescriptionColumn + door::kDescriptionWidth) +
    Str255::kMaxLength;
static_assert(kLongestLine + door::kOutputBlock <= door::kPendingOutputRoom);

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

// The line is built once, in place in what goes to the caller and the
// local screen; the caller gets it whole or less its last bytes, and the
// log gets it whole, or a wrapped description's own log texts.
void Lister::ShowListLine(door::DosTextReader& files_bbs) {
  std::string_view line = files_bbs.ReadLineView();
  ++LinesShown;
  ++LogLine;
  door::OutputBuffer& out = door::PrintRoom(s_, kLongestLine);
  size_t start = out.size();
  switch (door::ClassifyLine(line)) {
    case door::LineKind::kComment: {
      out.Append(Colour(5));
      size_t colour = out.size();
      out.Append(line);
      out.Append(door::Blanks(door::kCommentWidth, line.size()));
      // The padded text and its line end, the whole cut to 255 characters.
      size_t text = out.size() - colour;
      out.Append("\r\n");
      size_t cut = text + 2 - std::min<size_t>(text + 2, Str255::kMaxLength);
      ShowAndLog(start, out.size() - cut);
      return;
    }
    case door::LineKind::kContinuation: {
      // The text after the +, without the blanks around the line.
      std::string_view text = door::StripBothEnds(' ', line).substr(1);
      out.Append(door::Blanks(door::kDescriptionColumn));
      out.Append(Colour(4));
      out.Append(text);
      out.Append(door::Blanks(door::kDescriptionWidth, text.size()));
      // The row ends at the screen's edge; only the log ends it.
      out.Append("\r\n");
      ShowAndLog(start, out.size() - 2);
      return;
    }
    case door::LineKind::kFile: {
      out.Append(Colour(1));
      std::string_view name = line.substr(0, door::kNameColumnWidth);
      out.Append(name);
      out.Append(door::Blanks(door::kNameColumnWidth, name.size()));
      // Looked up as FILES.BBS writes it: a name that only the filter made
      // a file's is none.
      ShowEntryInfo(files_bbs.WrittenLine(line).substr(0, door::kNameColumnWidth));
      out.Append(Colour(4));
      ShowDescription(start, line);
      return;
    }
  }
}

void Lister::ShowAndLog(size_t start, size_t shown_end) {
  door::OutputBuffer& out = s_.pending_output;
  std::string_view logged = out.view().substr(start);
  out.CutTo(shown_end);
  door::PrintBuilt(s_, start);
  log_.LogWrite(logged);
}

void Lister::ShowDescription(size_t start, std::string_view line) {
  if (line.size() <= 13) {
    ShowPaddedLine(start, " Tolvex: No comment available");
    return;
  }
  std::string_view d = line.substr(door::kNameColumnWidth);
  if (d.size() < door::kWrapWindow) {
    ShowPaddedLine(start, d);
    return;
  }
  door::OutputBuffer& out = s_.pending_output;
  door::WrappedDescription wrapped = door::WrapDescription(d, door::LoneFirstWord::kBlankFirstLine);
  size_t next = 0;
  // The first row: a blank and the first piece in the window's width; the
  // log keeps one character less of it.
  std::string_view first = wrapped.first_line_blank ? std::string_view() : wrapped.Text(d, next++);
  first = first.substr(0, Str255::kMaxLength - 1);
  size_t row = out.size();
  out.Append(" ");
  out.Append(first);
  out.Append(door::Blanks(door::kWrapWindow, first.size() + 1));
  std::string_view logged_row = out.view().substr(start, row + door::kDescriptionWidth - start);
  for (size_t i = next; i < wrapped.count; ++i) {
    std::string_view piece = wrapped.Text(d, i);
    out.Append(door::Blanks(door::kDescriptionColumn));
    out.Append(piece);
    out.Append(door::Blanks(door::kDescriptionWidth, piece.size()));
    ++LinesShown;
    ++LogLine;
  }
  door::PrintBuilt(s_, start);
  log_.LogWrite(logged_row);
  log_.LogWrite("\r\n");
  // The log's rows have the colour again and the first 47 characters of
  // the padded piece, in one text of at most 255 characters.
  std::string_view colour = Colour(4);
  size_t room = std::min<size_t>(47, Str255::kMaxLength - colour.size());
  for (; next < wrapped.count; ++next) {
    std::string_view piece = wrapped.Text(d, next);
    // Cut short of a sequence that the cut would split.
    std::string_view head = piece.substr(0, door::CutBeforeSequence(piece, room));
    log_.LogWrite(door::Blanks(door::kDescriptionColumn));
    log_.LogWrite(colour);
    log_.LogWrite(head);
    log_.LogWrite(door::Blanks(room, head.size()));
    log_.LogWrite("\r\n");
  }
}

void Lister::ShowPaddedLine(size_t start, std::string_view text) {
  door::OutputBuffer& out = s_.pending_output;
  out.Append(text);
  out.Append(door::Blanks(door::kDescriptionWidth, text.size()));
  out.Append("\r\n");
  ShowAndLog(start, out.size());
}

void Lister::ShowEntryInfo(std::string_view name_field) {
  door::OutputBuffer& out = s_.pending_output;
  const door::DirEntry* entry = door::FindDirEntry(table, name_field);
  if (!entry) {
    if (s_.Ansi()) out.Append(door::kRed);
    out.Append("     <OFFLINE>     ");
    return;
  }
  out.Append(Colour(2));
  out.AppendInPlace([entry](char* at) { return door::PutSizeColumn(*entry, at); });
  out.Append(Colour(3));
  out.AppendInPlace([entry](char* at) { return door::PutDateColumn(*entry, at); });
  if (door::EntryDateKey(*entry) < s_.last_call_date_key) {
    out.Append(" ");
    return;
  }
  if (s_.Ansi()) {
    out.Append(door::kBlink);
    out.Append(door::kBrightYellow);
  }
  out.Append("*");
  if (s_.Ansi()) out.Append(door::kNormal);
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
