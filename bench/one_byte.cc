// What starting a program costs here: writes one byte to the caller's
// descriptor as soon as it runs, linked as the doors are.
//   one_byte [FD]
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  int fd = argc > 1 ? std::atoi(argv[1]) : 3;
  return write(fd, "x", 1) == 1 ? 0 : 1;
}
