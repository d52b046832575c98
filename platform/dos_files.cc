#include "platform/dos_files.h"

#include <sys/stat.h>

#include <memory>
#include <unordered_set>

#include "platform/calendar.h"
#include "platform/dos_names.h"
#include "platform/path_components.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// What separates the components of a path: a DOS path has backslashes,
// a host path slashes, and a host path given to a door either.
constexpr std::string_view kDosSeparators = "\\";
constexpr std::string_view kHostSeparators = "/";
constexpr std::string_view kEitherSeparator = "\\/";

// What follows the current directory in a host path that begins with it.
std::optional<std::string_view> AfterDirectory(std::string_view path, std::string_view dir) {
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  if (dir.empty() || !path.starts_with(dir)) return std::nullopt;
  std::string_view rest = path.substr(dir.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return rest;
}

bool HasBackslash(const std::string& name) { return name.find('\\') != std::string::npos; }

bool IsDot(std::string_view name) { return name == "." || name == ".."; }

// Whether the directory lists "." and "..".
bool HasDots(const NameList& read) {
  for (size_t i = 0; i < read.size(); ++i) {
    if (IsDot(read[i])) return true;
  }
  return false;
}

// Appends the names read from a directory, in its own order, "." and ".."
// left out, each with its DOS name: the upper-cased name when it is a DOS
// name, else a short alias that no other entry has. Only the names whose
// DOS name matches `pattern` are appended.
void AddCandidates(const NameList& read, std::string_view pattern, NameList& host_names, NameList& dos_names) {
  // An alias must pass by every DOS name of the directory, so those are
  // gathered first, where any name needs one.
  bool aliases = false;
  for (size_t i = 0; i < read.size(); ++i) aliases = aliases || (!IsDot(read[i]) && !IsDosName(read[i]));
  AliasNames names;
  if (aliases) {
    names.taken.reserve(read.size() * 2);
    for (size_t i = 0; i < read.size(); ++i) {
      if (!IsDot(read[i]) && IsDosName(read[i])) names.taken.insert(AsciiUpper(read[i]));
    }
  }
  // A DOS name is mostly its host name upper-cased.
  host_names.Reserve(read.size(), read.text_size());
  dos_names.Reserve(read.size(), read.text_size());
  bool every_name = MatchesEveryName(pattern);  // as an area's table is read
  for (size_t i = 0; i < read.size(); ++i) {
    std::string_view n = read[i];
    if (IsDot(n)) continue;
    std::string dos = IsDosName(n) ? AsciiUpper(n) : MakeShortAlias(n, names);
    if (!every_name && !MatchesDosPattern(pattern, dos)) continue;
    host_names.Add(n);
    dos_names.Add(dos);
  }
}

// Finds an entry of `dir` by name: exactly, then without regard to case,
// then by its short alias.
std::optional<std::string> FindInDirectory(HostFileSystem& host, const std::string& dir, const std::string& name) {
  // The name as written, then all upper and all lower case, as DOS names
  // mostly are on disk; only then the whole directory.
  std::string upper = AsciiUpper(name);
  std::string lower = AsciiLower(name);
  for (const std::string* candidate :
       {&name, static_cast<const std::string*>(&upper), static_cast<const std::string*>(&lower)}) {
    if (host.HasName(JoinHost(dir, *candidate))) return *candidate;
  }
  NameList read, host_names, dos_names;
  FileError unlisted;  // the name is then taken as written
  if (auto d = host.OpenDirectory(dir, unlisted)) d->ReadNames(read);
  AddCandidates(read, "*.*", host_names, dos_names);
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (EqualsIgnoringCase(host_names[i], name)) return std::string(host_names[i]);
  }
  if (name.find('~') == std::string::npos) return std::nullopt;
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (!IsDosName(host_names[i]) && EqualsIgnoringCase(dos_names[i], name)) return std::string(host_names[i]);
  }
  return std::nullopt;
}

uint8_t AttributesOf(mode_t mode, std::string_view name) {
  uint8_t attr = 0;
  if (S_ISDIR(mode)) {
    attr |= kAttrDirectory;
  } else if (S_ISREG(mode)) {
    attr |= kAttrArchive;
  } else {
    attr |= kAttrSystem;
  }
  if ((mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  if (name.size() > 1 && name[0] == '.' && name != "..") attr |= kAttrHidden;
  return attr;
}

}  // namespace

namespace {

constexpr uint32_t kFirstDosTime = (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
constexpr uint32_t kLastDosTime = ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);

// The packed form of a local time given as seconds since 1970 on the local
// clock, by calendar arithmetic.
uint32_t PackLocalSeconds(int64_t local) {
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secs = local - days * 86400;
  CivilDate civil = CivilFromDays(days);
  if (civil.year < 1980) return kFirstDosTime;
  if (civil.year > 2107) return kLastDosTime;
  uint32_t date = static_cast<uint32_t>((civil.year - 1980) << 9 | civil.month << 5 | civil.day);
  uint32_t time = static_cast<uint32_t>((secs / 3600) << 11 | ((secs / 60) % 60) << 5 | (secs % 60) / 2);
  return date << 16 | time;
}

}  // namespace

uint32_t PackDosTime(time_t when) {
  struct tm tm {};
  if (localtime_r(&when, &tm) == nullptr) return kFirstDosTime;
  return PackLocalSeconds(static_cast<int64_t>(when) + tm.tm_gmtoff);
}

void DirectorySearch::Next() {
  found_ = false;
  while (next_ < host_names_.size()) {
    size_t at = next_++;
    const NameStatus& st = status_[at];
    if (!st.found()) continue;  // a dangling link, a race
    uint8_t attr = AttributesOf(static_cast<mode_t>(st.mode), host_names_[at]);
    uint8_t excluding = kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
    if ((attr & excluding & ~mask_) != 0) continue;
    entry_.attr = attr;
    entry_.time = PackDosTime(static_cast<time_t>(st.mtime));
    entry_.size = S_ISREG(st.mode) ? st.size : 0;
    entry_.name = dos_names_[at];
    found_at_ = at;
    found_ = true;
    return;
  }
}

DosFileSystem::DosFileSystem(HostFileSystem& host, EnvironmentLookup env, std::string host_cwd)
    : host_(&host), env_(std::move(env)), host_cwd_(std::move(host_cwd)) {}

std::optional<std::string> DosFileSystem::DriveRoot(char letter) const {
  std::string name = "DOS_DRIVE_";
  name.push_back(letter);
  if (auto v = env_(name); v && !v->empty()) return *v;
  if (letter == 'C') return std::string("/");
  return std::nullopt;
}

std::optional<DosFileSystem::SplitPath> DosFileSystem::Split(std::string_view path) const {
  SplitPath out;
  out.trailing_separator = path.empty() || IsSeparator(path.back());
  if (path.find('/') != std::string_view::npos) {
    out.root = "/";
    std::string_view rest = path;
    // The current directory stands as the host names it; the rest may be
    // separated by either character.
    if (path.front() != '/') {
      AppendComponents(host_cwd_, kHostSeparators, out.components);
    } else if (auto after = AfterDirectory(path, host_cwd_)) {
      AppendComponents(host_cwd_, kHostSeparators, out.components);
      rest = *after;
    }
    AppendComponents(rest, kEitherSeparator, out.components);
    return out;
  }
  out.dos_form = true;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    out.drive = static_cast<char>(path[0] & ~0x20);
    rest = path.substr(2);
  }
  auto root = DriveRoot(out.drive);
  if (!root) return std::nullopt;
  out.root = *root;
  if (rest.empty() || rest.front() != '\\') {
    if (out.drive == 'C') {
      // The current directory of drive C: is the process's own, when it
      // lies on that drive.
      std::vector<std::string> root_parts, cwd_parts;
      AppendComponents(host_->Canonical(out.root), kHostSeparators, root_parts);
      AppendComponents(host_cwd_, kHostSeparators, cwd_parts);
      bool inside =
          cwd_parts.size() >= root_parts.size() && std::equal(root_parts.begin(), root_parts.end(), cwd_parts.begin());
      // A name with a backslash in it has no DOS form: the directory is
      // then given by its host path.
      auto below_root = cwd_parts.begin() + static_cast<long>(inside ? root_parts.size() : 0);
      if (inside && std::none_of(below_root, cwd_parts.end(), HasBackslash)) {
        out.components.assign(below_root, cwd_parts.end());
      } else {
        out.root = "/";
        out.components = cwd_parts;
        out.dos_form = false;
      }
    }
  }
  AppendComponents(rest, kDosSeparators, out.components);
  return out;
}

std::optional<std::string> DosFileSystem::HostPath(std::string_view path) const {
  auto split = Split(path);
  if (!split) return std::nullopt;
  std::string current = split->root;
  bool exists = true;
  for (const auto& comp : split->components) {
    std::optional<std::string> found;
    if (exists) found = FindInDirectory(*host_, current, comp);
    if (!found) exists = false;
    current = JoinHost(current, found ? *found : comp);
  }
  return current;
}

std::string DosFileSystem::FullPath(std::string_view path) const {
  auto split = Split(path);
  if (!split) {
    // An unmapped drive still expands; it simply finds nothing.
    std::string out = AsciiUpper(path.substr(0, 2));
    std::vector<std::string> comps;
    AppendComponents(path.substr(2), kDosSeparators, comps);
    out += "\\";
    for (size_t i = 0; i < comps.size(); ++i) {
      out += AsciiUpper(comps[i]);
      if (i + 1 < comps.size() || IsSeparator(path.back())) out += "\\";
    }
    return out;
  }
  std::string out;
  char sep = split->dos_form ? '\\' : '/';
  if (split->dos_form) {
    out.push_back(split->drive);
    out += ":\\";
  } else {
    out = "/";
  }
  for (size_t i = 0; i < split->components.size(); ++i) {
    out += split->dos_form ? AsciiUpper(split->components[i]) : split->components[i];
    if (i + 1 < split->components.size() || split->trailing_separator) out.push_back(sep);
  }
  return out;
}

std::optional<uint8_t> DosFileSystem::Attributes(std::string_view path) const {
  auto host = HostPath(path);
  if (!host) return std::nullopt;
  NameStatus st = host_->Status(*host);
  if (!st.found()) return std::nullopt;
  return AttributesOf(static_cast<mode_t>(st.mode), SplitHostPath(*host).name);
}

FileError DosFileSystem::UnmappedDrive(std::string_view path) {
  char letter = path.empty() ? '?' : static_cast<char>(path[0] & ~0x20);
  std::string drive = std::string(1, letter) + ":";
  return {kErrorPathNotFound, "drive " + drive + " is not mapped (no DOS_DRIVE_" + std::string(1, letter) + ")", true};
}

std::string DosFileSystem::ShownPath(std::string_view path) const { return HostPath(path).value_or(std::string(path)); }

File DosFileSystem::OpenRead(std::string_view path) const {
  auto host = HostPath(path);
  if (!host) return File::Failed(UnmappedDrive(path));
  return host_->OpenRead(*host);
}

File DosFileSystem::CreateOwn(std::string_view path) const {
  auto host = HostPath(path);
  if (!host) return File::Failed(kErrorPathNotFound);
  return host_->CreateOwn(*host);
}

FileStatus DosFileSystem::EraseOwn(std::string_view path, const File& file) const {
  auto host = HostPath(path);
  if (!host) return FileError{kErrorPathNotFound, {}};
  return host_->EraseOwn(*host, file);
}

DirectorySearch DosFileSystem::FindFirst(std::string_view pattern, uint8_t mask) const {
  DirectorySearch search;
  search.mask_ = mask;
  size_t sep = pattern.find_last_of("\\/");
  std::string_view dir_part, name_pattern;
  if (sep != std::string_view::npos) {
    dir_part = pattern.substr(0, sep + 1);
    name_pattern = pattern.substr(sep + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    dir_part = pattern.substr(0, 2);
    name_pattern = pattern.substr(2);
  } else {
    name_pattern = pattern;
  }
  auto split = Split(dir_part);
  auto dir = HostPath(dir_part);
  if (!split || !dir) {
    search.directory_ = dir_part;
    search.directory_error_ = UnmappedDrive(dir_part);
    return search;
  }
  search.directory_ = *dir;

  FileError error;
  std::unique_ptr<HostDirectory> d = host_->OpenDirectory(*dir, error);
  if (!d) {
    search.directory_error_ = std::move(error);
    return search;
  }
  NameList read;
  d->ReadNames(read);
  // "." and ".." lead the search where the directory lists them; a
  // drive's root has none.
  bool dots = HasDots(read) && host_->Canonical(*dir) != host_->Canonical(split->root);
  for (std::string_view dot : {".", ".."}) {
    if (dots && MatchesDosPattern(name_pattern, dot)) {
      search.host_names_.Add(dot);
      search.dos_names_.Add(dot);
    }
  }
  AddCandidates(read, name_pattern, search.host_names_, search.dos_names_);
  std::vector<const char*> names(search.host_names_.size());
  for (size_t i = 0; i < names.size(); ++i) names[i] = search.host_names_.CString(i);
  search.status_.resize(names.size());
  d->StatNames(names, search.status_);
  search.Next();
  return search;
}

std::optional<FileError> DosFileSystem::ListingError(std::string_view path) const {
  auto host = HostPath(path);
  if (!host) return UnmappedDrive(path);
  FileError error;
  if (host_->OpenDirectory(*host, error)) return std::nullopt;
  return error;
}

}  // namespace platform
