// A TCP socket on a loopback address at a port the kernel picks, as the
// tests' hosts and callers use it: listening (a host waiting for its door),
// only bound (a port where nobody listens once it is closed), or listening
// with its queue of connections not yet taken full (the kernel then drops
// a door's SYN, and its connect waits).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace testing_support {

class Loopback {
 public:
  enum class Kind { kListening, kBound, kFull };

  explicit Loopback(int family = AF_INET, Kind kind = Kind::kListening) {
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    len_ = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr_);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr_);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    if (bind(fd_, Address(), len_) != 0) return;
    if (kind != Kind::kBound && listen(fd_, kind == Kind::kFull ? 0 : 4) != 0) return;
    if (getsockname(fd_, Address(), &len_) != 0) return;
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr_)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&addr_)->sin_port);
    for (int i = 0; kind == Kind::kFull && i < 4; ++i) {
      int filler = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      (void)connect(filler, Address(), len_);  // nonblocking: it stays queued
      fillers_.push_back(filler);
    }
  }
  ~Loopback() {
    for (int f : fillers_) close(f);
    Close();
  }
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;

  // 0 when the socket could not be set up.
  uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  // The descriptor, for whoever takes it over.
  int Release() { return std::exchange(fd_, -1); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // The next connection that comes, within `timeout_ms`; -1 when none.
  int Accept(int timeout_ms = 5000) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  // A caller's connection to it; -1 when refused.
  int Connect() const {
    int c = socket(reinterpret_cast<const sockaddr*>(&addr_)->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(c, reinterpret_cast<const sockaddr*>(&addr_), len_) != 0) {
      close(c);
      return -1;
    }
    return c;
  }

 private:
  sockaddr* Address() { return reinterpret_cast<sockaddr*>(&addr_); }

  int fd_ = -1;
  sockaddr_storage addr_{};
  socklen_t len_ = 0;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
};

// Two ends of one loopback TCP connection: {caller, served}.
inline std::pair<int, int> LoopbackPair() {
  Loopback listener;
  int caller = listener.Connect();
  int served = listener.Accept();
  return {caller, served};
}

}  // namespace testing_support
