// The doors' command line as a value, as the session keeps it: where the
// host's drop file is, the caller's line, and the settings that win over
// the environment. door/command_line.h reads it from the words.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "door/flags_text.h"

namespace door {

inline constexpr int kDefaultNewDays = 7;
inline constexpr int kMostNewDays = 999;  // what the scan window can take

struct StartOptions {
  // The drop file or its directory as the sysop gave it; empty: the pair in
  // the current directory.
  std::string drop_file;
  int node = 0;  // 0: none given
  // The caller's screen length, whatever a record gives.
  std::optional<int> rows;
  // The caller's security level and flags when no record gives them.
  std::optional<uint16_t> security;
  std::optional<FlagBytes> flags;
  // The caller's line as --line gives it; empty: none given.
  std::string line;
  // How many days back "new" starts for a caller whose last call nobody
  // knows.
  int new_days = kDefaultNewDays;
  std::string state_directory;
  std::string log;
  // Settings that win over the environment (FOSSIL_COMn, DOS_DRIVE_X, RA,
  // DOOR_LOCAL_CHARSET, DOOR_LOCAL_SCREEN).
  std::map<std::string, std::string, std::less<>> settings;
  // The program, then the words that are no options, in their order.
  std::vector<std::string> arguments;
  // Some option was given: the drop files are read as the hosts of today
  // write them. With none, the doors start as they always have.
  bool options_given = false;

  bool line_given() const { return !line.empty(); }
  // --line puts the caller on standard input and output (stdio,
  // telnet-server:-).
  bool LineIsStdio() const;
  // --line makes the door the caller's telnet server: a node with no host,
  // where no drop file is needed.
  bool LineIsTelnetServer() const;
  bool CommandLineStart() const { return options_given || !drop_file.empty(); }
};

}  // namespace door
