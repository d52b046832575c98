// Kimbra, the area file lister: one area's FILES.BBS with sizes, dates, the
// new-file star, the offline mark, comment and continuation lines, and with
// ANSI a backscroll through what was shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/catalogue.h"
#include "door/dos_text.h"
#include "door/program_cleanups.h"
#include "door/program_run.h"
#include "door/session.h"
#include "lister/backscroll.h"

namespace lister {

// The run of Kimbra on a session.
class Lister : public door::ProgramSteps, public door::ProgramCleanups {
 public:
  explicit Lister(door::Session& s) : s_(s), log_(s) { s_.cleanup = this; }
  ~Lister() override { s_.cleanup = nullptr; }

  [[noreturn]] void RunLister();

  // The steps and values that the fuzz targets drive on their own.
  void BuildPromptText();
  // With ANSI, the backscroll log is created.
  void StartLog();
  void ListArea();

  door::DirectoryTable table;

 private:
  void RunListing() override;
  std::string_view EndPromptColour() const override;
  void AfterEndPrompt() override;
  void StopCleanup() override;
  void ErrorCleanup() override;

  void ShowListLine(door::DosTextReader& files_bbs);
  // Adds the size, date and new-file star of the entry, or the offline
  // mark, to the line being built.
  void ShowEntryInfo(std::string_view name_field);
  void ContinuePrompt();
  void Backscroll();
  void ShowLogPage(int32_t& page_start);
  // A colour slot's sequence with ANSI, nothing without.
  std::string_view Colour(int slot) const;
  // The line built from `start` goes to the log, and up to `shown_end` to
  // the caller.
  void ShowAndLog(size_t start, size_t shown_end);
  // A text under 49 characters, filled out to 48 and ended, shown and logged.
  void ShowPaddedLine(size_t start, std::string_view text);
  void ShowDescription(size_t start, std::string_view line);

  door::Session& s_;
  BackscrollLog log_;
  // Wider than the original 16 bits: a listing of more than 32,767 lines
  // must still page and scroll back right.
  int32_t LinesShown = 1;
  int32_t LogLine = 1;
  door::Str255 PromptText;
  // LinesShown when the last page prompt came: equal to LogLine only on
  // the listing's first page.
  int32_t prompt_lines_shown_ = 0;
};

void RunKimbra(door::Session& s);

}  // namespace lister
