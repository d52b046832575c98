/*
 * Runs one listing of new files for a caller. door::RunProgram drives the overridden steps: the
 * scan window sets the session's cut-off, then the listing walks the FILES.RA records, tests the
 * caller's rights and scans each permitted area's directory. That scan fills the table and the
 * new-file count by which the FILES.BBS pass looks up names and stops, so it has to come first.
 * One line counter runs through all the output and decides when the pager asks.
 */
#include "scanner/scanner.h"

#include <cstdio>

#include "door/ansi.h"
#include "door/columns.h"
#include "door/console.h"
#include "door/file_text.h"
#include "door/host_files.h"
#include "door/pager.h"
#include "door/text.h"
#include "door/wrap.h"
#include "scanner/scan_window.h"

namespace scanner {

using door::Str255;

// Each flag bit the area sets must be set for the caller too. Area 0x05 against caller 0x04 leaves
// 0x01 and is refused; an area without flags asks for the security level alone.
bool MayListArea(const door::UserInfo& user, const FileAreaRecord& area) {
  if (user.SecurityLevel < area.ListSecurity) return false;
  for (size_t k = 0; k < kListFlagBytes; ++k) {
    if ((area.ListFlags[k] & ~user.UserFlags[k]) != 0) return false;
  }
  return true;
}

void RunTolvex(door::Session& s) {
  Scanner scanner(s);
  scanner.RunScanner();
}

void Scanner::RunScanner() {
  AreaNumber = 0;
  door::RunProgram(s_, *this);
}

void Scanner::AfterClearScreen() {
  // Enter at the question leaves the cut-off as it is, so it must start as the last call's key.
  s_.cutoff_date_key = s_.last_call_date_key;
  AskScanWindow(s_);
  // Set after the answer, so a run that ends at the question keeps no day.
  scan_window_answered_ = true;
  LinesShown = 1;
}

void Scanner::RunListing() {
  OpenFileAreas();
  bool found = NextFileArea();
  while (found) {
    // A refused area is passed over without output, but its number stays used.
    if (MayListArea(s_.user, area)) ShowArea();
    found = NextFileArea();
    if (door::KeyWaiting(s_)) door::PauseStopCheck(s_);
  }
  file_areas_->Close();
  // Emptied so that a later StopCleanup does not close the file again.
  file_areas_.reset();
}

std::string_view Scanner::EndPromptColour() const { return door::kBrightCyan; }

void Scanner::KeepScanDay() {
  if (!scan_window_answered_ || s_.state_key.empty()) return;
  // Cleared before the write, so several ending steps may call this and a failed write is not
  // tried again.
  scan_window_answered_ = false;  // once
  platform::CalendarDate t = s_.machine.Today();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d\n", t.year, t.month, t.day);
  if (!s_.machine.WriteState(s_.state_key, text)) {
    door::LogForSysop(s_, platform::LogSeverity::kWarning,
                      "cannot keep the caller's last scan in " + s_.start.state_directory);
  }
}

void Scanner::ErrorCleanup() {
  // An error exit keeps nothing, even when the caller is lost while it is
  // reported and the end becomes a lost carrier's.
  scan_window_answered_ = false;
}

void Scanner::StopCleanup() {
  KeepScanDay();
  // Empty when the run stops before FILES.RA is opened or after the listing has closed it.
  if (file_areas_) {
    file_areas_->Close();
    file_areas_.reset();
  }
}

void Scanner::OpenFileAreas() {
  Str255 name = s_.host_directory + "files.ra";
  platform::File file = door::OpenHostFile(s_, name.view(), door::FileNeed::kRequired);
  if (!file.IsOpen()) door::ErrorExit(s_, s_.host_directory + "files.ra not found !");
  file_areas_.emplace(std::move(file), kFileAreaRecordSize, "FILES.RA");
}

bool Scanner::NextFileArea() {
  uint8_t record[kFileAreaRecordSize];
  for (;;) {
    if (file_areas_->AtEnd()) return false;
    // Counted before the blank-name test: if record 3 has no name, the next area shown is still
    // number 4.
    ++AreaNumber;
    file_areas_->Read(record);
    area = DecodeFileAreaRecord(record);
    area.AreaName = door::FilterFileText(area.AreaName);
    if (!door::TextStrip('B', ' ', area.AreaName).empty()) return true;
  }
}

void Scanner::ShowArea() {
  if (s_.Ansi()) door::Print(s_, s_.colours.Slot(5));
  ++LinesShown;
  Str255 head = Str255("Area: ") + door::NumText(AreaNumber) + "  ";
  // Keeps names in line for numbers 1 to 99.
  if (AreaNumber < 10) head += " ";
  door::Print(s_, head);
  door::PrintLine(s_, area.AreaName);
  if (door::PageFull(s_, LinesShown)) PagerPrompt();
  if (s_.Ansi()) door::Print(s_, door::kBlackBackground);
  ScanAreaDirectory(door::TextHead(area.AreaPath, door::kSearchPathLimit));
  // FILES.BBS is opened only for an area with new files, so elsewhere its absence ends nothing.
  if (HasNewFiles) ListNewFiles(area.AreaPath);
}

void Scanner::ScanAreaDirectory(const Str255& path) {
  HasNewFiles = false;
  NewFileCount = 0;
  Str255 pattern = door::MakeSearchPattern(s_, path);
  door::BuildDirectoryTable(s_, pattern, table);
  // The caller sees an area without new files; the sysop learns why.
  if (auto failure = door::AreaDirectoryFailure(s_, path, pattern, table)) {
    door::LogForSysop(s_, platform::LogSeverity::kWarning, "area " + std::to_string(AreaNumber) + ": " + *failure);
  }
  for (size_t i = 0; i < table.EntryCount(); ++i) {
    const door::DirEntry& e = table.Entry(i);
    // The cut-off day itself counts as new.
    if (door::EntryDateKey(e) >= s_.cutoff_date_key && e.EntryName != "FILES.BBS") {
      HasNewFiles = true;
      ++NewFileCount;
    }
  }
}

void Scanner::ListNewFiles(const Str255& path) {
  Str255 dir = path;
  if (dir.empty() || dir.last() != '\\') dir += "\\";
  door::DosTextReader files_bbs(door::OpenHostFile(s_, (dir + "files.bbs").view(), door::FileNeed::kRequired),
                                door::TextLines::kFileText);
  if (!files_bbs.IsOpen()) door::ErrorExit(s_, "Files.bbs not found!");
  ListedCount = 0;
  for (;;) {
    if (files_bbs.AtEnd()) break;
    ListFileLine(files_bbs);
    if (door::PageFull(s_, LinesShown)) PagerPrompt();
    if (door::KeyWaiting(s_)) door::PauseStopCheck(s_);
    // Ends the reading once as many lines are shown as the scan counted; otherwise the end of the
    // file ends it.
    if (ListedCount == NewFileCount) break;
  }
  files_bbs.Close();
}

void Scanner::ListFileLine(door::DosTextReader& files_bbs) {
  Str255 line = files_bbs.ReadLine();
  if (door::ClassifyLine(line) != door::LineKind::kFile) return;
  // Shown filtered, looked up as FILES.BBS writes it.
  Str255 written = door::TextHead(Str255(files_bbs.WrittenLine(line)), door::kNameColumnWidth);
  if (!ShowNewEntry(door::TextHead(line, door::kNameColumnWidth), written)) return;
  ++ListedCount;
  if (s_.Ansi()) door::Print(s_, s_.colours.Slot(4));
  ShowDescription(line);
}

bool Scanner::ShowNewEntry(const Str255& name, const Str255& written_name) {
  if (table.EntryCount() == 0) return false;
  // Entries may share a name, so older ones are stepped over until one is new enough.
  const door::DirEntry* entry = door::FindDirEntry(table, written_name);
  while (entry && door::EntryDateKey(*entry) < s_.cutoff_date_key) entry = table.NextSameName(entry);
  if (!entry) return false;
  ++LinesShown;
  if (s_.Ansi()) door::Print(s_, s_.colours.Slot(1));
  door::Print(s_, door::FormatNameColumn(name));
  if (s_.Ansi()) door::Print(s_, s_.colours.Slot(2));
  door::Print(s_, door::FormatSizeColumn(*entry));
  if (s_.Ansi()) door::Print(s_, s_.colours.Slot(3));
  door::Print(s_, door::FormatDateColumn(*entry) + " ");
  return true;
}

void Scanner::ShowDescription(const Str255& line) {
  if (line.length() <= 14) {
    door::PrintLine(s_, " Tolvex: No comment available");
    return;
  }
  // The length is at least 15 here; a line of 17 characters leaves 5 after the 12 of the name
  // column.
  Str255 d = door::TextTail(line, static_cast<uint8_t>(line.length() - door::kNameColumnWidth));
  if (d.length() <= door::kDescriptionWidth) {
    door::PrintLine(s_, d);
    return;
  }
  door::Print(s_, " ");
  door::WrappedDescription wrapped = door::WrapDescription(d, door::LoneFirstWord::kOwnPiece);
  for (size_t i = 0; i < wrapped.count; ++i) {
    if (i > 0) {
      door::Print(s_, door::Blanks(door::kDescriptionColumn));
      // Only counted here: the page test follows the whole entry, so the count can step past the
      // page end.
      ++LinesShown;
    }
    door::PrintLine(s_, wrapped.Text(d, i));
  }
}

void Scanner::PagerPrompt() {
  if (s_.Ansi()) door::Print(s_, door::kBrightCyan);
  bool go_on = door::AskContinue(s_);
  // Counting restarts for the new page.
  LinesShown = 1;
  if (!go_on) door::StopRun(s_);
}

}  // namespace scanner
