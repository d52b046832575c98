// The local screen of the POSIX machine: standard output, buffered and
// written out before every wait and at exit. On a terminal it behaves as
// the DOS console did: code page 437 characters show as their glyphs on a
// UTF-8 terminal, and a screen clear also homes the cursor. A redirected
// output gets the bytes unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class Cp437Glyphs { kTranslate, kBytesAsTheyAre };

class PosixScreen {
 public:
  PosixScreen(int fd, Cp437Glyphs glyphs);
  ~PosixScreen();
  PosixScreen(const PosixScreen&) = delete;
  PosixScreen& operator=(const PosixScreen&) = delete;

  void Write(std::string_view bytes);
  // Throws RunTimeError when the screen cannot be written.
  void Flush();
  void ClearScreen();
  bool is_terminal() const { return is_terminal_; }
  // The local screen goes to another descriptor (-1: nowhere), bytes as
  // they are.
  void Redirect(int fd);

 private:
  int fd_;
  bool is_terminal_;
  bool translate_;
  bool failed_ = false;
  size_t clear_matched_ = 0;  // how much of ESC [ 2 J the last bytes were
  std::string buffer_;
};

// Whether the process's locale settings ask for UTF-8.
bool LocaleIsUtf8();

}  // namespace platform
