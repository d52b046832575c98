// A datagram socket bound at a path, as a syslog daemon's is: it stands in
// for the system's log.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct LogSocket {
  explicit LogSocket(const std::filesystem::path& at) : path(at) {
    fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~LogSocket() {
    close(fd);
    if (bound) unlink(path.c_str());
  }
  LogSocket(const LogSocket&) = delete;
  LogSocket& operator=(const LogSocket&) = delete;
  // The messages that have come, without waiting.
  std::vector<std::string> Received() const {
    std::vector<std::string> got;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.emplace_back(buf, static_cast<size_t>(n));
    return got;
  }
  std::filesystem::path path;
  int fd = -1;
  bool bound = false;
};

}  // namespace testing_support
