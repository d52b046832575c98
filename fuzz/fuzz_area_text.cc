// The text form of FILES.RA: any FILES.RA lists as a text that compiles
// back to the same fields the scanner reads, and any text that compiles
// lists as a text that reads back as the same areas.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "door/text.h"
#include "fuzz/fuzz_support.h"
#include "scanner/area_text.h"

namespace {

// Keeps each run quick: a number this high is a file of 1.2 MB.
constexpr uint32_t kHighestFuzzedNumber = 10000;

void FilesRaRoundTrip(const std::string& files_ra) {
  scanner::AreaListing listing = scanner::ListAreas(files_ra);
  bool partial = files_ra.size() % scanner::kFileAreaRecordSize != 0;
  if (listing.error.empty() == partial) std::abort();
  scanner::ParsedAreaText parsed = scanner::ParseAreaText(listing.text);
  if (!parsed.errors.empty()) std::abort();
  std::string compiled = scanner::CompileAreas(parsed.areas);
  size_t whole = files_ra.size() / scanner::kFileAreaRecordSize;
  if (compiled.size() > whole * scanner::kFileAreaRecordSize) std::abort();
  for (size_t i = 0; i < whole; ++i) {
    auto was = scanner::DecodeFileAreaRecord(reinterpret_cast<const uint8_t*>(files_ra.data()) +
                                             i * scanner::kFileAreaRecordSize);
    bool blank = door::TextStrip('B', ' ', was.AreaName).empty();
    if (i * scanner::kFileAreaRecordSize >= compiled.size()) {
      if (!blank) std::abort();
      continue;
    }
    auto now = scanner::DecodeFileAreaRecord(reinterpret_cast<const uint8_t*>(compiled.data()) +
                                             i * scanner::kFileAreaRecordSize);
    if (blank ? !now.AreaName.empty() : !(now == was)) std::abort();
  }
  if (scanner::ListAreas(compiled).text != listing.text) std::abort();
}

void TextRoundTrip(const std::string& text) {
  scanner::ParsedAreaText parsed = scanner::ParseAreaText(text);
  for (const auto& a : parsed.areas) {
    if (a.number == 0 || a.number > scanner::kHighestAreaNumber) std::abort();
    if (a.number > kHighestFuzzedNumber) return;
  }
  scanner::AreaListing listing = scanner::ListAreas(scanner::CompileAreas(parsed.areas));
  if (!listing.error.empty() || !listing.notes.empty()) std::abort();
  scanner::ParsedAreaText again = scanner::ParseAreaText(listing.text);
  if (!again.errors.empty()) std::abort();
  auto by_number = [](const scanner::NumberedArea& a, const scanner::NumberedArea& b) { return a.number < b.number; };
  std::sort(parsed.areas.begin(), parsed.areas.end(), by_number);
  if (again.areas != parsed.areas) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  bool text = in.Byte() & 1;
  std::string rest = in.Rest();
  if (text) {
    TextRoundTrip(rest);
  } else {
    FilesRaRoundTrip(rest);
  }
  return 0;
}
