// Writes sample BBS installations: the host's drop files, FILES.RA, area
// directories with FILES.BBS and files of given sizes and dates, and a
// colour file. Used by the tests, the demo and the benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace samplebbs {

namespace fs = std::filesystem;

struct DropFile {
  std::string port = "COM0";   // line 4
  std::string speed = "2400";  // line 5
  bool ansi = true;            // line 10 is "1"
  std::string caller = "JOHN DOE";
};

struct UserRecord {
  std::string last_call = "01-01-94";  // MM-DD-YY
  std::array<uint8_t, 4> flags{};
  uint16_t security = 10;
  uint16_t screen_length = 24;
};

struct AreaRecord {
  std::string name;
  std::string path;
  uint16_t list_security = 0;
  std::array<uint8_t, 4> list_flags{};
};

struct AreaFile {
  std::string name;
  int64_t size = 0;
  time_t modified = 0;
};

// Line ends are CR LF as the host writes them.
std::string CrLfText(const std::vector<std::string>& lines);
std::string DorinfoText(const DropFile& drop);
void WriteDorinfo(const fs::path& dir, const DropFile& drop);
std::string EncodeUserRecord(const UserRecord& user);
void WriteExitinfo(const fs::path& dir, const UserRecord& user);
std::string EncodeFileAreaRecord(const AreaRecord& area);
std::string FilesRaBytes(const std::vector<AreaRecord>& areas);
void WriteFilesRa(const fs::path& dir, const std::vector<AreaRecord>& areas);
// Creates the files (sparse, so large sizes cost no disk) with their dates.
void WriteAreaFiles(const fs::path& dir, const std::vector<AreaFile>& files);
// FILES.BBS from lines, each ended with CR LF.
void WriteFilesBbs(const fs::path& dir, const std::vector<std::string>& lines);
void WriteColours(const fs::path& dir, const std::vector<std::string>& lines);
void WriteBytes(const fs::path& file, const std::string& bytes);
void SetModified(const fs::path& file, time_t when);

// Local noon of a calendar day.
time_t LocalNoon(int year, int month, int day);
// MM-DD-YY of a time, as the host writes the last call.
std::string LastCallText(time_t when);

// A complete installation: node/ holds the drop files (the door's current
// directory), bbs/ the host's system directory, files/ the areas.
struct Installation {
  fs::path root;
  fs::path node;
  fs::path system;
  fs::path files;
};

// The small friendly sample of the demo: six areas with new and old files,
// wrapped descriptions, an area the caller may not list, a blank record,
// a missing file (C:\FILES\UPLOADS) and an area of old files long enough
// to page and scroll back (C:\FILES\ARCHIVE).
// Paths in FILES.RA are DOS paths on drive C:, which is `root`.
Installation BuildFriendlySample(const fs::path& root, time_t now);

struct SyntheticOptions {
  int areas = 200;
  int files_per_area = 500;
  int new_percent = 10;
  int missing_percent = 0;      // FILES.BBS names that have no file
  int extra_lines_percent = 0;  // comment and "+" lines among the entries
  bool long_descriptions = true;
  bool ansi = true;
  uint16_t screen_length = 0;
  std::string port = "COM0";
};

// Large installations for the benchmarks; host paths in FILES.RA.
Installation BuildSynthetic(const fs::path& root, time_t now, const SyntheticOptions& options);

}  // namespace samplebbs
