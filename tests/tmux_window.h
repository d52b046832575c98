// A terminal window of the tests' own: a tmux server whose socket lives
// in a directory that goes with it (tmux leaves the socket behind when its
// server is killed), running one command in a window of a given size.
// The screen is captured as UTF-8 whatever the test's own locale.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/temp_dir.h"

namespace testing_support {

// What a shell command writes on its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// Whether a program is there to be run by name.
inline bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

class Tmux {
 public:
  explicit Tmux(const std::string& command, int columns = 80, int rows = 25) : socket_(socket_dir_.path() / "tmux") {
    CommandOutput(Cmd("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " + command));
  }
  ~Tmux() { CommandOutput(Cmd("kill-server") + " 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    std::stringstream ss(CommandOutput(Cmd("capture-pane -p")));
    std::string row;
    while (std::getline(ss, row)) rows.push_back(row);
    return rows;
  }
  // The screen as one text, a row a line.
  std::string ScreenText() {
    std::string all;
    for (const auto& r : Screen()) all += r + "\n";
    return all;
  }
  // Until the screen is as `done` wants it; false when the time is up.
  bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (done(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return WaitUntil(
        [&](const std::vector<std::string>& rows) {
          for (const auto& r : rows) {
            if (r.find(text) != std::string::npos) return true;
          }
          return false;
        },
        timeout);
  }
  void Keys(const std::string& keys) { CommandOutput(Cmd("send-keys -l '" + keys + "'")); }
  // A key by its tmux name ("BSpace", "Enter").
  void Key(const std::string& name) { CommandOutput(Cmd("send-keys " + name)); }

 private:
  std::string Cmd(const std::string& rest) {
    return "LC_ALL=C.UTF-8 tmux -u -S " + socket_.string() + " -f /dev/null " + rest;
  }
  TempDir socket_dir_;
  std::filesystem::path socket_;
};

}  // namespace testing_support
