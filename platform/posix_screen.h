// The local screen of the POSIX machine: standard output, buffered and
// written out before every wait and at exit.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class PosixScreen {
 public:
  explicit PosixScreen(int fd);
  ~PosixScreen();
  PosixScreen(const PosixScreen&) = delete;
  PosixScreen& operator=(const PosixScreen&) = delete;

  void Write(std::string_view bytes);
  // Throws RunTimeError when standard output cannot be written.
  void Flush();
  void ClearScreen();
  bool is_terminal() const { return is_terminal_; }

 private:
  int fd_;
  bool is_terminal_;
  bool failed_ = false;
  std::string buffer_;
};

}  // namespace platform
