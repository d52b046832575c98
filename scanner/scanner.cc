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
  s_.CutoffDateKey = s_.LastCallDateKey;
  AskScanWindow(s_);
  ScanWindowAnswered = true;
  LinesShown = 1;
}

void Scanner::RunListing() {
  OpenFileAreas();
  bool found = NextFileArea();
  while (found) {
    if (MayListArea(s_.User, Area)) ShowArea();
    found = NextFileArea();
    if (door::KeyWaiting(s_)) door::PauseStopCheck(s_);
  }
  file_areas_->Close();
  file_areas_.reset();
}

std::string_view Scanner::EndPromptColour() const { return door::kBrightCyan; }

void Scanner::KeepScanDay() {
  if (!ScanWindowAnswered || s_.StateKey.empty()) return;
  ScanWindowAnswered = false;  // once
  platform::CalendarDate t = s_.machine.Today();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d\n", t.year, t.month, t.day);
  if (!s_.machine.WriteState(s_.StateKey, text)) {
    door::LogForSysop(s_, platform::LogSeverity::kWarning,
                      "cannot keep the caller's last scan in " + s_.Start.state_directory);
  }
}

void Scanner::ErrorCleanup() {
  // An error exit keeps nothing, even when the caller is lost while it is
  // reported and the end becomes a lost carrier's.
  ScanWindowAnswered = false;
}

void Scanner::StopCleanup() {
  KeepScanDay();
  if (file_areas_) {
    file_areas_->Close();
    file_areas_.reset();
  }
}

void Scanner::OpenFileAreas() {
  Str255 name = s_.HostDirectory + "files.ra";
  platform::File file = door::OpenHostFile(s_, name.view(), door::FileNeed::kRequired);
  if (!file.IsOpen()) door::ErrorExit(s_, s_.HostDirectory + "files.ra not found !");
  file_areas_.emplace(std::move(file), kFileAreaRecordSize, "FILES.RA");
}

bool Scanner::NextFileArea() {
  uint8_t record[kFileAreaRecordSize];
  for (;;) {
    if (file_areas_->AtEnd()) return false;
    ++AreaNumber;
    file_areas_->Read(record);
    Area = DecodeFileAreaRecord(record);
    Area.AreaName = door::FilterFileText(Area.AreaName);
    if (!door::TextStrip('B', ' ', Area.AreaName).empty()) return true;
  }
}

void Scanner::ShowArea() {
  if (s_.Ansi()) door::Print(s_, s_.Colours.Slot(5));
  ++LinesShown;
  Str255 head = Str255("Area: ") + door::NumText(AreaNumber) + "  ";
  if (AreaNumber < 10) head += " ";
  door::Print(s_, head);
  door::PrintLine(s_, Area.AreaName);
  if (door::PageFull(s_, LinesShown)) PagerPrompt();
  if (s_.Ansi()) door::Print(s_, door::kBlackBackground);
  ScanAreaDirectory(door::TextHead(Area.AreaPath, door::kSearchPathLimit));
  if (HasNewFiles) ListNewFiles(Area.AreaPath);
}

void Scanner::ScanAreaDirectory(const Str255& path) {
  HasNewFiles = false;
  NewFileCount = 0;
  Str255 pattern = door::MakeSearchPattern(s_, path);
  door::BuildDirectoryTable(s_, pattern, Table);
  // The caller sees an area without new files; the sysop learns why.
  if (auto failure = door::AreaDirectoryFailure(s_, path, pattern, Table)) {
    door::LogForSysop(s_, platform::LogSeverity::kWarning, "area " + std::to_string(AreaNumber) + ": " + *failure);
  }
  for (size_t i = 0; i < Table.EntryCount(); ++i) {
    const door::DirEntry& e = Table.Entry(i);
    if (door::EntryDateKey(e) >= s_.CutoffDateKey && e.EntryName != "FILES.BBS") {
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
  if (s_.Ansi()) door::Print(s_, s_.Colours.Slot(4));
  ShowDescription(line);
}

bool Scanner::ShowNewEntry(const Str255& name, const Str255& written_name) {
  if (Table.EntryCount() == 0) return false;
  const door::DirEntry* entry = door::FindDirEntry(Table, written_name);
  while (entry && door::EntryDateKey(*entry) < s_.CutoffDateKey) entry = Table.NextSameName(entry);
  if (!entry) return false;
  ++LinesShown;
  if (s_.Ansi()) door::Print(s_, s_.Colours.Slot(1));
  door::Print(s_, door::FormatNameColumn(name));
  if (s_.Ansi()) door::Print(s_, s_.Colours.Slot(2));
  door::Print(s_, door::FormatSizeColumn(*entry));
  if (s_.Ansi()) door::Print(s_, s_.Colours.Slot(3));
  door::Print(s_, door::FormatDateColumn(*entry) + " ");
  return true;
}

void Scanner::ShowDescription(const Str255& line) {
  if (line.length() <= 14) {
    door::PrintLine(s_, " Tolvex: No comment available");
    return;
  }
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
      ++LinesShown;
    }
    door::PrintLine(s_, wrapped.Text(d, i));
  }
}

void Scanner::PagerPrompt() {
  if (s_.Ansi()) door::Print(s_, door::kBrightCyan);
  bool go_on = door::AskContinue(s_);
  LinesShown = 1;
  if (!go_on) door::StopRun(s_);
}

}  // namespace scanner
