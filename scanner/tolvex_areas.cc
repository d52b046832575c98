// tolvex-areas: FILES.RA for sysops whose host does not write one.
//   tolvex-areas compile AREAS.TXT FILES.RA
//   tolvex-areas list FILES.RA
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "door/about.h"
#include "platform/posix/whole_file.h"
#include "platform/shown_text.h"
#include "scanner/area_text.h"

namespace {

// Turns a text of file areas into a FILES.RA and prints a FILES.RA back as such a text. main hands
// the arguments to Main, which picks the command; Compile and List fetch their input through Read,
// leave the format itself to the scanner functions and return the exit code. Messages go to stderr
// through Say, so stdout carries only the listing, the help or the version. Code 64 stands for a
// wrong command line, 1 for a failure while working.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 64;
constexpr char kProgram[] = "tolvex-areas";

constexpr char kUsage[] =
    "Usage: tolvex-areas compile AREAS.TXT FILES.RA\n"
    "       tolvex-areas list FILES.RA\n"
    "       tolvex-areas -h | --help | -V | --version\n"
    "\n"
    "compile  writes FILES.RA from a text of one line per area:\n"
    "           N|NAME|PATH|SECURITY|XXXXXXXX -------- -------- --------\n"
    "         (record number, name, path, list security, list flags A B C D\n"
    "         with flag 1 first, X set and - clear; %HH in a name or path is\n"
    "         the byte HH; # starts a comment line)\n"
    "list     prints FILES.RA as that text\n";

// Each line of a message shown with its controls as '?': a name or a field
// of the text cannot act on the sysop's terminal.
void Say(const std::string& text) {
  // The text is cut at its newlines first, since a newline is a control too and would come out as
  // '?'. For "a\nb" the loop adds "a" with its newline and the line after the loop adds "b"; after
  // a final newline that rest is empty.
  std::string shown;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    shown += platform::PrintableText(std::string_view(text).substr(at, nl - at)) + "\n";
  }
  shown += platform::PrintableText(std::string_view(text).substr(at));
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

int Usage(const std::string& problem) {
  Say(std::string(kProgram) + ": " + problem + "\n" + kUsage);
  return kExitUsage;
}

// No valid FILES.RA holds more records than a listing numbers.
constexpr size_t kMostFilesRaBytes = size_t{scanner::kHighestAreaNumber} * scanner::kFileAreaRecordSize;
// A text of that many areas, each on a line of the usual length with room
// for comments, is well below this.
constexpr size_t kMostAreaTextBytes = size_t{128} << 20;

// Returns nullopt only after the reason has been told, so a caller just returns its exit code.
// Input longer than max_bytes is refused, which bounds a pipe that never ends.
std::optional<std::string> Read(const std::string& path, size_t max_bytes) {
  std::string error;
  auto bytes = platform::ReadWholeFile(path, max_bytes, error);
  if (!bytes) Say(std::string(kProgram) + ": cannot read " + path + ": " + error + "\n");
  return bytes;
}

int Compile(const std::string& text_path, const std::string& files_ra_path) {
  auto text = Read(text_path, kMostAreaTextBytes);
  if (!text) return kExitBadInput;
  scanner::ParsedAreaText parsed = scanner::ParseAreaText(*text);
  // One bad line stops the whole compile before the target is touched, so a FILES.RA already there
  // keeps its bytes.
  if (!parsed.errors.empty()) {
    for (const auto& e : parsed.errors) Say(text_path + ":" + std::to_string(e.line) + ": " + e.message + "\n");
    Say(std::string(kProgram) + ": " + files_ra_path + " not written\n");
    return kExitBadInput;
  }
  // An empty string means the file was written.
  std::string error = platform::ReplaceWholeFile(files_ra_path, scanner::CompileAreas(parsed.areas));
  if (!error.empty()) {
    Say(std::string(kProgram) + ": cannot write " + files_ra_path + ": " + error + "\n");
    return kExitBadInput;
  }
  return kExitOk;
}

int List(const std::string& files_ra_path) {
  auto bytes = Read(files_ra_path, kMostFilesRaBytes);
  if (!bytes) return kExitBadInput;
  scanner::AreaListing listing = scanner::ListAreas(*bytes);
  for (const auto& note : listing.notes) Say(files_ra_path + ": " + note + "\n");
  bool written = std::fwrite(listing.text.data(), 1, listing.text.size(), stdout) == listing.text.size();
  // fwrite may only fill the buffer, so a full disk can show first at the flush. The flush stands
  // left of && so that it runs even after a short write.
  written = std::fflush(stdout) == 0 && written;
  if (!written) {
    Say(std::string(kProgram) + ": cannot write the listing to standard output\n");
    return kExitBadInput;
  }
  // Checked after the text is out: a file that breaks off in record 3 still lists records 1 and 2,
  // then gives code 1. Notes alone leave the code 0.
  if (!listing.error.empty()) {
    Say(files_ra_path + ": " + listing.error + "\n");
    return kExitBadInput;
  }
  return kExitOk;
}

int Main(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    std::fputs((kUsage + door::ManualText(kProgram)).c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitBadInput;
  }
  if (command == "--version" || command == "-V") {
    std::fputs(door::VersionText(kProgram).c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitBadInput;
  }
  if (command == "compile") {
    // The count includes the command word: "compile A B" is three.
    if (args.size() != 3) return Usage("compile takes AREAS.TXT and FILES.RA");
    return Compile(args[1], args[2]);
  }
  if (command == "list") {
    if (args.size() != 2) return Usage("list takes FILES.RA");
    return List(args[1]);
  }
  return Usage("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // Told as every other failure, never an abort.
    Say(std::string(kProgram) + ": out of memory\n");
    // Unwinding has released the buffers of the failed command by now, which leaves memory for
    // building this message.
    return kExitBadInput;
  }
}
