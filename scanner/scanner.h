// Tolvex, the new-files scanner: start-up, the scan window, the walk over
// FILES.RA with the access test, and each area's new files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "door/catalogue.h"
#include "door/dos_text.h"
#include "door/program_cleanups.h"
#include "door/program_run.h"
#include "door/record_file.h"
#include "door/session.h"
#include "scanner/file_area_record.h"

namespace scanner {

bool MayListArea(const door::UserInfo& user, const FileAreaRecord& area);

// The run of Tolvex on a session.
class Scanner : public door::ProgramSteps, public door::ProgramCleanups {
 public:
  explicit Scanner(door::Session& s) : s_(s) { s_.cleanup = this; }
  ~Scanner() override { s_.cleanup = nullptr; }

  [[noreturn]] void RunScanner();

  // The steps and values that the fuzz targets drive on their own.
  void OpenFileAreas();
  bool NextFileArea();
  void ListNewFiles(const door::Str255& path);

  // Wider than the original 16 bits: a FILES.RA of more than 32767 records
  // must not number its areas below zero.
  int32_t AreaNumber = 0;
  FileAreaRecord area;
  door::DirectoryTable table;
  // Wider than the original 16 bits: a large area must not wrap the count.
  uint32_t NewFileCount = 0;
  uint32_t ListedCount = 0;

 private:
  // The scan window, asked once the screen is cleared.
  void AfterClearScreen() override;
  void RunListing() override;
  std::string_view EndPromptColour() const override;
  void AfterEndPrompt() override { KeepScanDay(); }
  void StopCleanup() override;
  void ErrorCleanup() override;
  void CarrierLostCleanup() override { KeepScanDay(); }

  // Keeps today as the caller's last scan once the scan window has been
  // answered, for a caller whose last call no record gives.
  void KeepScanDay();
  void ShowArea();
  void ScanAreaDirectory(const door::Str255& path);
  void ListFileLine(door::DosTextReader& files_bbs);
  // `name` is shown; `written_name`, the same field as FILES.BBS writes
  // it, is looked up.
  bool ShowNewEntry(const door::Str255& name, const door::Str255& written_name);
  void ShowDescription(const door::Str255& line);
  void PagerPrompt();

  door::Session& s_;
  std::optional<door::RecordFile> file_areas_;
  // Wider than the original 16 bits, like the counts above: a page size
  // beyond 32,767 lines must still be reached.
  int32_t LinesShown = 1;
  bool scan_window_answered_ = false;
  bool HasNewFiles = false;
};

// The door's main: runs Tolvex on a session.
void RunTolvex(door::Session& s);

}  // namespace scanner
