/*
 * Turns a setting of the form "fd:N" into a line over an inherited descriptor and moves bytes
 * across it. Receiving makes one successful read at most per call, while sending loops until all
 * bytes are handed over. Both answer with a LineState, where a raised signal during a send counts
 * as a hang-up too.
 */
#include "platform/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// Parses the N of "fd:N"; -1 when it is not a usable open descriptor.
int ParseDescriptor(std::string_view text) {
  // Nine digits at most keep the sum below within a 32-bit int; "12" gives 1, then 12.
  if (text.empty() || text.size() > 9) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  if (fcntl(value, F_GETFD) < 0) return -1;
  return value;
}

}  // namespace

size_t Line::DeviceQueued() const {
  int queued = 0;
  // Zero also stands for a descriptor that cannot tell its queue.
  if (ioctl(write_fd(), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<size_t>(queued);
}

std::unique_ptr<Line> OpenLine(int port_number, const std::optional<std::string>& setting) {
  (void)port_number;
  if (!setting) return nullptr;
  std::string_view s = *setting;
  if (s.substr(0, 3) == "fd:") {
    int fd = ParseDescriptor(s.substr(3));
    if (fd < 0) return nullptr;
    // Inherited, but not to be passed on to anything the door might start.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return std::make_unique<DescriptorLine>(fd);
  }
  return nullptr;
}

LineState DescriptorLine::Receive(std::string& out) { return ReceiveRaw(out); }

LineState DescriptorLine::Send(std::string_view bytes, const SignalWatch& signals) {
  return SendRaw(bytes, signals);
}

LineState DescriptorLine::ReceiveRaw(std::string& out) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      return LineState::kUp;
    }
    if (n == 0) return LineState::kHungUp;
    if (errno == EINTR) continue;
    // No bytes waiting is no hang-up: the line stays up and `out` is unchanged.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return LineState::kUp;
    return LineState::kHungUp;
  }
}

LineState DescriptorLine::SendRaw(std::string_view bytes, const SignalWatch& signals) {
  while (!bytes.empty()) {
    if (signals.Raised()) return LineState::kHungUp;
    // The wait has no time limit, so the wake descriptor is polled too; when it alone is ready,
    // the loop returns to the Raised test.
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {signals.wake_fd(), POLLIN, 0}};
    int ready = poll(fds, signals.wake_fd() >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return LineState::kHungUp;
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) return LineState::kHungUp;
    if (fds[0].revents & POLLHUP && !(fds[0].revents & POLLOUT)) return LineState::kHungUp;
    if (!(fds[0].revents & POLLOUT)) continue;
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // send works on sockets only; a terminal or pipe answers ENOTSOCK and gets a plain write.
    if (n < 0 && errno == ENOTSOCK) n = write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return LineState::kHungUp;
    }
    // After a partial send only the remaining bytes go round again.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return LineState::kUp;
}

}  // namespace platform
