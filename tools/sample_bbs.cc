/*
 * Writes the data files of a small bulletin board and builds two whole installations from them.
 * Text files are joined from lines by CrLfText, binary ones are strings of fixed size filled at
 * fixed offsets by PutWord and PutText, and both kinds reach the disk through WriteBytes. The
 * builders start with Layout, put the drop file and the user record in the node directory, then
 * fill the area directories and describe them in FILES.RA in the system directory. One builder has
 * fixed contents dated back from `now`, the other generates areas from counts and percentages. A
 * file that cannot be opened or dated ends the build with a runtime_error.
 */
#include "tools/sample_bbs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace samplebbs {
namespace {

// Low byte first, whatever the host's byte order: 300 is stored as 0x2C, 0x01.
void PutWord(std::string& r, size_t at, uint16_t v) {
  r[at] = static_cast<char>(v & 0xFF);
  r[at + 1] = static_cast<char>(v >> 8);
}

// A length byte, then the text, cut to `room`. The replaced span is as long as the new text, so
// the record keeps its size and the offsets after it stay valid. `room` must not pass 255, or the
// length would not fit its byte.
void PutText(std::string& r, size_t at, const std::string& text, size_t room) {
  size_t n = std::min(text.size(), room);
  r[at] = static_cast<char>(n);
  r.replace(at + 1, n, text.substr(0, n));
}

}  // namespace

// The last line gets its CR LF too; an empty list gives an empty file.
std::string CrLfText(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Replaces an earlier file completely, so a test can build a sample and then write its own drop
// file over the one in the node.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void SetModified(const fs::path& file, time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot date " + file.string());
  }
}

std::string DorinfoText(const DropFile& d) {
  // The order of the lines is the format, so an entry must not be dropped or moved. For the
  // caller, only the part before the first space is used; without a space, find returns npos and
  // substr takes the whole name.
  std::vector<std::string> lines = {"SAMPLE BBS",
                                    "JOHN",
                                    "SYSOP",
                                    d.port,
                                    d.speed + " BAUD,N,8,1",
                                    "0",
                                    d.caller.substr(0, d.caller.find(' ')),
                                    "DOE",
                                    "ANYTOWN",
                                    d.ansi ? "1" : "0",
                                    "10",
                                    "60"};
  return CrLfText(lines);
}

void WriteDorinfo(const fs::path& dir, const DropFile& d) { WriteBytes(dir / "DORINFO1.DEF", DorinfoText(d)); }

std::string EncodeUserRecord(const UserRecord& u) {
  // Starts as zeros, so whatever is not set below reads as zero. The last call takes its length
  // byte at 351 and up to 8 characters at 352 to 359, just short of the flags at 361.
  std::string r(459, '\0');
  PutText(r, 351, u.last_call, 8);
  for (size_t k = 0; k < 4; ++k) r[361 + k] = static_cast<char>(u.flags[k]);
  PutWord(r, 373, u.security);
  PutWord(r, 389, u.screen_length);
  return r;
}

void WriteExitinfo(const fs::path& dir, const UserRecord& u) { WriteBytes(dir / "EXITINFO.BBS", EncodeUserRecord(u)); }

std::string EncodeFileAreaRecord(const AreaRecord& a) {
  // The fields meet without gaps: the name fills 0 to 31 with its length byte, the path 32 to 113,
  // the security word 114 and 115, the flags 116 to 119. A larger room for either text would let
  // it run into the next field.
  std::string r(126, '\0');
  PutText(r, 0, a.name, 31);
  PutText(r, 32, a.path, 81);
  PutWord(r, 114, a.list_security);
  for (size_t k = 0; k < 4; ++k) r[116 + k] = static_cast<char>(a.list_flags[k]);
  return r;
}

// Records follow each other with no header, so the record at index k starts at byte k * 126 and an
// area's number depends on its place in the list.
std::string FilesRaBytes(const std::vector<AreaRecord>& areas) {
  std::string out;
  for (const auto& a : areas) out += EncodeFileAreaRecord(a);
  return out;
}

void WriteFilesRa(const fs::path& dir, const std::vector<AreaRecord>& areas) {
  WriteBytes(dir / "FILES.RA", FilesRaBytes(areas));
}

void WriteAreaFiles(const fs::path& dir, const std::vector<AreaFile>& files) {
  fs::create_directories(dir);
  for (const auto& f : files) {
    fs::path p = dir / f.name;
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The size is set without writing data, so even a file of 123456789 bytes is made at once; it
    // reads as zeros. The descriptor is closed before the throw if only ftruncate failed.
    if (fd < 0 || ftruncate(fd, f.size) != 0) {
      if (fd >= 0) close(fd);
      throw std::runtime_error("cannot create " + p.string());
    }
    close(fd);
    // Comes after ftruncate, which would itself set the modification time to the present.
    SetModified(p, f.modified);
  }
}

void WriteFilesBbs(const fs::path& dir, const std::vector<std::string>& lines) {
  WriteBytes(dir / "FILES.BBS", CrLfText(lines));
}

void WriteColours(const fs::path& dir, const std::vector<std::string>& lines) {
  WriteBytes(dir / "tolvex.cfg", CrLfText(lines));
}

// Noon keeps the date clear of midnight, and tm_isdst of -1 lets mktime work out whether summer
// time applies on that day.
time_t LocalNoon(int year, int month, int day) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return mktime(&t);
}

std::string LastCallText(time_t when) {
  tm t{};
  localtime_r(&when, &t);
  char buf[16];
  // Month, day, year: 5 March 1994 gives "03-05-94". The remainders hold each part to two digits,
  // so the text is 8 characters, just the room it has in the user record.
  snprintf(buf, sizeof buf, "%02d-%02d-%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_year % 100);
  return buf;
}

namespace {

constexpr time_t kDay = 24 * 3600;

std::string Entry(const std::string& name, const std::string& description) {
  std::string field = name;
  // Pads the name to 12 but never cuts a longer one: "DEMO.ZIP" gets four blanks, then the
  // separating space, and its description starts in column 14.
  field.resize(std::max<size_t>(12, name.size()), ' ');
  return field + " " + description;
}

Installation Layout(const fs::path& root) {
  Installation inst{root, root / "node", root / "bbs", root / "files"};
  fs::create_directories(inst.node);
  fs::create_directories(inst.system);
  fs::create_directories(inst.files);
  return inst;
}

}  // namespace

Installation BuildFriendlySample(const fs::path& root, time_t now) {
  Installation inst = Layout(root);
  WriteDorinfo(inst.node, DropFile{});
  UserRecord user;
  // A week back falls between the ages of the uploads below: those of 1 to 3 days are newer than
  // the last call, OLDNEWS.TXT at 90 days is older.
  user.last_call = LastCallText(now - 7 * kDay);
  user.flags = {0x01, 0, 0, 0};
  // Lies between the list securities in FILES.RA below: above the 10 of the ordinary areas, below
  // the 100 of "Sysop Only". The flag set above is the one "Games (members)" carries.
  user.security = 20;
  user.screen_length = 24;
  WriteExitinfo(inst.node, user);

  // Files and listing are given separately so that they can disagree.
  auto area = [&](const std::string& dir, const std::vector<AreaFile>& files, const std::vector<std::string>& lines) {
    WriteAreaFiles(inst.files / dir, files);
    WriteFilesBbs(inst.files / dir, lines);
  };
  // Holds the awkward cases on purpose: a name listed in another case than on disk (read.me), an
  // entry without a file (GONE.ZIP), a "+" line continuing a description, and descriptions too
  // long for one row.
  area("uploads",
       {{"DEMO.ZIP", 12345, now - 1 * kDay},
        {"QEDIT30.ZIP", 98214, now - 2 * kDay},
        {"READ.ME", 1204, now - 3 * kDay},
        {"OLDNEWS.TXT", 4410, now - 90 * kDay},
        {"BIGDISK.ARJ", 123456789, now - 2 * kDay}},
       {" Recent uploads - thank you for your support!",
        Entry("DEMO.ZIP",
              "   A demonstration archive that holds the sample files, the setup notes and a "
              "short guide to the first steps with the tool"),
        Entry("QEDIT30.ZIP", "Quick text editor 3.0, shareware"), "+ Registered version available from the author",
        Entry("read.me", "Read this first"), Entry("OLDNEWS.TXT", "Last season's newsletter"),
        Entry("BIGDISK.ARJ",
              "A whole disk image, split into volumes, for those with a fast "
              "modem and lots of patience; the archive also carries the "
              "restore utility and its documentation"),
        Entry("GONE.ZIP", "This file went missing")});
  area("sysop", {{"SECRET.TXT", 100, now}}, {Entry("SECRET.TXT", "Sysop notes")});
  std::vector<AreaFile> prog;
  std::vector<std::string> prog_lines = {" Programming: compilers, libraries and sources"};
  const char* topics[] = {"Pascal unit for FOSSIL serial communications with examples",
                          "C library of text window routines with full source code",
                          "Assembler tutorial for beginners, ten chapters with exercises",
                          "Make utility, a small clone for DOS, reads the usual makefiles",
                          "Hex editor with search and replace, undo and a file compare mode",
                          "ANSI screen designer, saves to BIN, ANS and Pascal source"};
  for (int i = 0; i < 18; ++i) {
    std::string name = "PROG" + std::to_string(i + 1) + ".ZIP";
    // Ages run from 0 to 5 days, so all 18 files are newer than the last call a week back.
    prog.push_back({name, 20000 + i * 1717, now - (i % 6) * kDay});
    prog_lines.push_back(Entry(name, topics[i % 6]));
  }
  area("prog", prog, prog_lines);
  area("games", {{"TETRIX.ZIP", 55120, now - 1 * kDay}, {"DOOMISH.ZIP", 1023412, now - 4 * kDay}},
       {Entry("TETRIX.ZIP", "Falling blocks, VGA, sound blaster support"),
        Entry("DOOMISH.ZIP", "Shareware episode of a 3D action game")});
  // The old archives: a long area of files from before the caller's time,
  // so that a listing of it pages and can be scrolled back.
  std::vector<AreaFile> archive = {{"PKZ110.EXE", 88012, LocalNoon(1994, 3, 5)},
                                   {"ARJ241.EXE", 141232, LocalNoon(1993, 8, 1)}};
  std::vector<std::string> archive_lines = {" Utilities from the early nineties, as they were uploaded",
                                            Entry("PKZ110.EXE", "PKZIP 1.10 compression utility"),
                                            Entry("ARJ241.EXE", "ARJ 2.41 archiver")};
  const char* tools[] = {"Disk cache for DOS 5 with XMS and EMS support",
                         "Directory sorter, by name, date, size or extension",
                         "Text viewer with search, prints to LPT1 or a file",
                         "Serial port tester, shows the UART type and its IRQ",
                         "Text mode screen saver with a password",
                         "File finder that searches every drive for a mask",
                         "Menu system for batch files and hard disks",
                         "Keyboard speed-up and command line history"};
  for (int i = 0; i < 48; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "UTIL%02d.ZIP", i + 1);
    // Fixed dates, independent of `now`. Days stay within 1 to 28, so they exist in any month: i =
    // 47 gives 20 December 1994 and a size of 48919.
    archive.push_back({name, 3000 + i * 977, LocalNoon(1992 + i / 16, 1 + i % 12, 1 + i % 28)});
    archive_lines.push_back(Entry(name, tools[i % 8]));
  }
  area("archive", archive, archive_lines);

  // The empty third record holds its place, so "Programming" stays the fourth. The paths are in
  // DOS form; the tests set DOS_DRIVE_C to the root to go with them.
  WriteFilesRa(inst.system, {{"General Uploads", "C:\\FILES\\UPLOADS", 10, {}},
                             {"Sysop Only", "C:\\FILES\\SYSOP", 100, {}},
                             {"", "", 0, {}},
                             {"Programming", "C:\\FILES\\PROG", 10, {}},
                             {"Games (members)", "C:\\FILES\\GAMES", 10, {0x01, 0, 0, 0}},
                             {"Old Archives", "C:\\FILES\\ARCHIVE", 0, {}}});
  WriteColours(inst.system, {"; Colours of the file listings", "[33;1m", "[35;1m", "[32;1m", "[36;1m", "[37;1m"});
  return inst;
}

Installation BuildSynthetic(const fs::path& root, time_t now, const SyntheticOptions& o) {
  Installation inst = Layout(root);
  DropFile drop;
  drop.ansi = o.ansi;
  drop.port = o.port;
  WriteDorinfo(inst.node, drop);
  UserRecord user;
  user.last_call = LastCallText(now - 10 * kDay);
  user.security = 100;
  user.screen_length = o.screen_length;
  WriteExitinfo(inst.node, user);
  std::vector<AreaRecord> areas;
  const std::string words[] = {"utility", "archive",       "for",       "the",     "serial", "port", "with", "source",
                               "and",     "documentation", "shareware", "version", "of",     "a",    "game"};
  unsigned seed = 12345;
  // A fixed seed makes the same options and `now` give the same sample again. The unsigned product
  // wraps by design, and the result is 0 to 32767. Adding, removing or reordering a draw changes
  // everything generated after it.
  auto next = [&]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int a = 0; a < o.areas; ++a) {
    std::string dir = "area" + std::to_string(a + 1);
    std::vector<AreaFile> files;
    std::vector<std::string> lines = {" Area " + std::to_string(a + 1) + " of the synthetic sample"};
    for (int f = 0; f < o.files_per_area; ++f) {
      std::string name = "F" + std::to_string(a) + "_" + std::to_string(f) + ".ZIP";
      // Keeps to the 12 characters of a DOS name: with 20000 files an area, area 10 and file 12345
      // would give F10_12345.ZIP, 13 long, and get F212345.ZIP instead. The running number stays
      // unique across areas.
      if (name.size() > 12) name = "F" + std::to_string(a * o.files_per_area + f) + ".ZIP";
      // The draw is 0 to 99, so 0 percent picks none and 100 picks all. Fresh files are a day old
      // and the others 400, on either side of the last call 10 days back.
      bool fresh = static_cast<int>(next() % 100) < o.new_percent;
      bool missing = static_cast<int>(next() % 100) < o.missing_percent;
      // A missing file gets no file on disk but is still listed below.
      if (!missing) files.push_back({name, static_cast<int64_t>(next() * 37), fresh ? now - kDay : now - 400 * kDay});
      std::string description;
      // Long descriptions have 6 to 29 words, the others 5.
      int n = o.long_descriptions ? 6 + static_cast<int>(next() % 24) : 5;
      for (int w = 0; w < n; ++w) description += (w ? " " : "") + words[next() % 15];
      lines.push_back(Entry(name, description));
      if (static_cast<int>(next() % 100) < o.extra_lines_percent) {
        lines.push_back(next() % 2 ? " --- comment between entries ---" : "+ more about " + name);
      }
    }
    WriteAreaFiles(inst.files / dir, files);
    WriteFilesBbs(inst.files / dir, lines);
    // This is a host path, not a DOS one, and the record holds 81 characters of it, so the root
    // must be short enough for the whole path to fit.
    areas.push_back({"Synthetic area " + std::to_string(a + 1), (inst.files / dir).string(), 0, {}});
  }
  WriteFilesRa(inst.system, areas);
  return inst;
}

}  // namespace samplebbs
