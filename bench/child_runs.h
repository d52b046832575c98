// Runs programs as a door is run: the caller on fd 3 of a socket pair, the
// local screen on standard output, the node's directory as the current
// one. The bench plays the caller: it drains every program's caller side
// (and its terminal, when the screen is one) with poll, answers where a
// caller answers and times the way to the end marker.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What ends a listing at the caller.
inline constexpr char kMarker[] = "Press [ANY] key to continue:";

enum class Screen {
  kNull,      // /dev/null
  kFile,      // `screen_file`, to count what was shown
  kTerminal,  // a pseudo-terminal the bench drains
};

struct Door {
  std::vector<std::string> argv;
  fs::path cwd;
  std::vector<std::string> env{};  // NAME=VALUE
  std::string answer_after{};      // text after which the caller answers "\r"
  bool first_byte_only = false;    // the run ends when the first byte arrives
  Screen screen = Screen::kNull;
  fs::path screen_file{};
  std::vector<int> cores{};    // the CPUs the program may use; empty: the bench's
  bool look_for_logs = false;  // notes the files new in `cwd` at the marker
  int pages = 0;               // page prompts answered "C" (timed), then "S"
  // Once this many bytes came, the caller sends "S": the run is timed from
  // that send to the marker. 0: no key.
  size_t stop_after = 0;
};

struct Run {
  Clock::time_point started;      // just before the fork
  Clock::time_point marked;       // when the marker reached the caller
  double seconds = 0;             // start (answer, or "S") until the marker reached the caller
  double first_byte = 0;          // start until the first byte reached the caller
  size_t bytes = 0;               // bytes before the marker
  size_t screen_bytes = 0;        // bytes read from the terminal, all of the run
  long peak_kb = 0;               // the program's peak resident size when the marker came
  std::vector<std::string> logs;  // files new in `cwd` at the marker
  size_t log_bytes = 0;           // their sizes then
  double user = 0, sys = 0;       // CPU seconds of the whole run, all threads
  int exit_code = -1;
  bool marker_seen = false;
  // For `pages`: from each "C" sent to the first byte after the prompt's
  // erase, and to the next prompt, in seconds.
  std::vector<double> to_erased, to_prompt;
  double Cpu() const { return user + sys; }
};

// Starts every door at once (one after the other, as fast as fork goes)
// and serves them all until each has ended.
std::vector<Run> RunAll(const std::vector<Door>& doors);
inline Run RunOne(const Door& door) { return RunAll({door}).front(); }

}  // namespace bench
