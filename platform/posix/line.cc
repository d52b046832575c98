#include "platform/posix/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "platform/posix/line_spec.h"
#include "platform/posix/serial_speed.h"
#include "platform/posix/tcp_connect.h"

namespace platform {
namespace {

// What kind of socket `fd` is, when it is none that can be a line.
std::optional<std::string> SocketProblem(int fd) {
  int type = 0, domain = 0, listening = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return "not a stream socket";
  len = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 ||
      (domain != AF_INET && domain != AF_INET6 && domain != AF_UNIX)) {
    return "neither a TCP nor a Unix-domain socket";
  }
  len = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening != 0) return "a listening socket";
  sockaddr_storage peer{};
  len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return "a socket with no connection";
  return std::nullopt;
}

// Why descriptor `fd`, named `name`, cannot carry the caller's line;
// nothing when it can. It must be a connected stream socket (TCP or
// Unix-domain) or a terminal or serial device open both ways, and none the
// door opened: the door opens all its own close-on-exec, and exec closes
// every such descriptor, so one with the flag did not come from the host.
std::optional<std::string> ConnectionProblem(int fd, const std::string& name) {
  int fd_flags = fcntl(fd, F_GETFD);
  if (fd_flags < 0) return name + "is not open";
  if ((fd_flags & FD_CLOEXEC) != 0) return name + "is the door's own";
  struct stat st {};
  if (fstat(fd, &st) != 0) return name + "cannot be looked at: " + std::strerror(errno);
  if (S_ISSOCK(st.st_mode)) {
    std::optional<std::string> problem = SocketProblem(fd);
    if (problem) return name + "is " + *problem;
    return std::nullopt;
  }
  if (!S_ISCHR(st.st_mode) || !isatty(fd)) {
    const char* kind = S_ISREG(st.st_mode)    ? "a file"
                       : S_ISFIFO(st.st_mode) ? "a pipe"
                       : S_ISDIR(st.st_mode)  ? "a directory"
                                              : "a device that is no terminal";
    return name + "is " + kind + ", not a connected socket or a terminal";
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return name + "is a terminal not open for reading and writing";
  return std::nullopt;
}

// The same for a descriptor that the host is said to hand over: none of
// the standard three either (the stdio line is for those).
std::optional<std::string> DescriptorProblem(int fd) {
  std::string name = "descriptor " + std::to_string(fd) + " ";
  if (fd <= STDERR_FILENO) return name + "is standard input, output or error";
  return ConnectionProblem(fd, name);
}

LineOpening Failed(std::string why) { return {nullptr, std::move(why)}; }

// The door's own connection to a host listening for it, with or without
// telnet framing.
template <typename Kind>
LineOpening ConnectLine(const TcpTarget& target, const LineContext& context) {
  UniqueFd socket = ConnectTcp(target, context.signals);
  if (!socket.valid()) return Failed("no connection to " + target.host + " port " + std::to_string(target.port));
  return {std::make_unique<Kind>(std::move(socket)), {}};
}

// A connection the host hands over on descriptor `fd`.
template <typename Kind>
LineOpening InheritedLine(int fd) {
  if (std::optional<std::string> problem = DescriptorProblem(fd)) return Failed(*problem);
  // Inherited, but not to be passed on to anything the door might start.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return {std::make_unique<Kind>(fd), {}};
}

// The door as the caller's telnet server: on descriptor `fd`, or on
// standard input and output (kStandardStreams), which inetd and its
// successors make the caller's connection.
LineOpening TelnetServer(int fd, const LineContext& context) {
  std::unique_ptr<TelnetServerLine> line;
  if (fd == LineSpec::kStandardStreams) {
    for (auto [stream, name] : {std::pair{STDIN_FILENO, "standard input "}, {STDOUT_FILENO, "standard output "}}) {
      if (std::optional<std::string> problem = ConnectionProblem(stream, name)) return Failed(*problem);
    }
    line = std::make_unique<TelnetServerLine>(STDIN_FILENO, STDOUT_FILENO, true);
  } else {
    if (std::optional<std::string> problem = DescriptorProblem(fd)) return Failed(*problem);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    line = std::make_unique<TelnetServerLine>(fd, fd, false);
  }
  line->Negotiate(context.negotiation_limit, context.signals);
  return {std::move(line), {}};
}

LineOpening SerialDevice(const std::string& path) {
  std::unique_ptr<SerialLine> line = SerialLine::Open(path);
  if (!line) return Failed("cannot open " + path + ": " + std::strerror(errno));
  return {std::move(line), {}};
}

}  // namespace

size_t Line::DeviceQueued() const {
  int queued = 0;
  if (ioctl(write_fd(), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<size_t>(queued);
}

std::optional<uint16_t> TerminalRowsOf(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return std::nullopt;
  return size.ws_row;
}

std::optional<uint16_t> Line::TerminalRows() const { return TerminalRowsOf(write_fd()); }

LineOpening OpenLine(int port_number, const std::optional<std::string>& setting, const LineContext& context) {
  if (!setting) return SerialDevice("/dev/ttyS" + std::to_string(port_number - 1));
  std::optional<LineSpec> spec = ParseLineSpec(*setting);
  if (!spec) return Failed("not a line setting");
  switch (spec->kind) {
    case LineKind::kSerialDevice: return SerialDevice(spec->device);
    case LineKind::kDescriptor: return InheritedLine<DescriptorLine>(spec->descriptor);
    case LineKind::kTelnetDescriptor: return InheritedLine<TelnetLine>(spec->descriptor);
    // The door reads door32.sys and names the handle itself (telnet:N).
    case LineKind::kTelnetDoor32: return Failed("no handle read from door32.sys");
    case LineKind::kTcp: return ConnectLine<TcpLine>(spec->target, context);
    case LineKind::kTelnetTcp: return ConnectLine<TelnetTcpLine>(spec->target, context);
    case LineKind::kStdio: return {std::make_unique<StdioLine>(), {}};
    case LineKind::kTelnetServer: return TelnetServer(spec->descriptor, context);
  }
  return Failed("not a line setting");
}

LineRead DescriptorLine::Receive(std::span<char> room) { return ReceiveRaw(room); }

LineState DescriptorLine::Send(std::string_view bytes, const SignalWatch& signals) { return SendRaw(bytes, signals); }

LineRead DescriptorLine::ReceiveRaw(std::span<char> room) {
  // A read of nothing would look like the end of the line.
  if (room.empty()) return {};
  for (;;) {
    ssize_t n = read(fd_, room.data(), room.size());
    if (n > 0) return {LineState::kUp, static_cast<size_t>(n)};
    if (n == 0) return {LineState::kHungUp, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return {LineState::kHungUp, 0};
  }
}

LineState DescriptorLine::SendRaw(std::string_view bytes, const SignalWatch* signals) {
  using Clock = std::chrono::steady_clock;
  auto moved = Clock::now();
  int wake = signals != nullptr ? signals->wake_fd() : -1;
  while (!bytes.empty()) {
    if (signals != nullptr && signals->Raised()) return LineState::kHungUp;
    int out = write_fd();
    pollfd fds[2] = {{out, POLLOUT, 0}, {wake, POLLIN, 0}};
    int timeout = -1;
    if (stall_limit_) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(moved + *stall_limit_ - Clock::now()).count();
      if (left <= 0) return LineState::kStalled;
      timeout = static_cast<int>(std::min<decltype(left)>(left, INT_MAX));
    }
    int ready = poll(fds, wake >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return LineState::kHungUp;
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) return LineState::kHungUp;
    if (fds[0].revents & POLLHUP && !(fds[0].revents & POLLOUT)) return LineState::kHungUp;
    if (!(fds[0].revents & POLLOUT)) continue;
    ssize_t n = send(out, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) n = write(out, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return LineState::kHungUp;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    if (n > 0) moved = Clock::now();
  }
  return LineState::kUp;
}

LineRead TelnetLine::Receive(std::span<char> room) {
  LineRead wire = ReceiveRaw(std::span<char>(wire_).first(std::min(room.size(), wire_.size())));
  return {wire.state, decoder_.Decode(std::string_view(wire_.data(), wire.count), room)};
}

LineState TelnetLine::Send(std::string_view bytes, const SignalWatch& signals) {
  return SendRaw(TelnetEncode(bytes), signals);
}

void TelnetServerLine::Negotiate(std::chrono::milliseconds limit, const SignalWatch* signals) {
  using Clock = std::chrono::steady_clock;
  if (SendRaw(TelnetServerOptions::Offers(), signals) != LineState::kUp) return;
  auto deadline = Clock::now() + limit;
  std::array<char, kWireBlock> data{};
  int wake = signals != nullptr ? signals->wake_fd() : -1;
  while (!options_.Settled() && held_.size() < kMostHeld) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || (signals != nullptr && signals->Raised())) return;
    pollfd fds[2] = {{read_fd(), POLLIN, 0}, {wake, POLLIN, 0}};
    int ready = poll(fds, wake >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0 || fds[0].revents == 0) continue;
    LineRead got = TelnetLine::Receive(std::span<char>(data).first(kMostHeld - held_.size()));
    held_.append(data.data(), got.count);
    if (got.state == LineState::kHungUp) return;
    std::string replies = options_.TakeReplies();
    if (!replies.empty() && SendRaw(replies, signals) != LineState::kUp) return;
  }
}

LineRead TelnetServerLine::Receive(std::span<char> room) {
  if (!held_.empty()) {
    size_t n = std::min(room.size(), held_.size());
    std::copy_n(held_.begin(), n, room.begin());
    held_.erase(0, n);
    return {LineState::kUp, n};
  }
  LineRead got = TelnetLine::Receive(room);
  replies_ += options_.TakeReplies();
  SendRepliesNow();
  return got;
}

void TelnetServerLine::SendRepliesNow() {
  while (!replies_.empty()) {
    ssize_t n = send(write_fd(), replies_.data(), replies_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // no room now, or no socket: they go with the next data
    replies_.erase(0, static_cast<size_t>(n));
  }
}

LineState TelnetServerLine::Send(std::string_view bytes, const SignalWatch& signals) {
  std::string wire;
  wire.swap(replies_);
  wire += TelnetEncode(bytes, options_.SendsBinary());
  return SendRaw(wire, signals);
}

std::optional<uint16_t> TelnetServerLine::TerminalRows() const {
  if (std::optional<uint16_t> rows = options_.Rows()) return rows;
  return Line::TerminalRows();
}

std::unique_ptr<SerialLine> SerialLine::Open(const std::string& path) {
  // Not the controlling terminal, and no wait for carrier.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    close(fd);
    return nullptr;
  }
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);  // releasing the port must not hang up
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  // Where the device reports modem lines and carrier is up now, its loss is
  // a hang-up; a device that never shows carrier is taken to have no DCD.
  int lines = 0;
  bool reports = ioctl(fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CAR) != 0;
  return std::unique_ptr<SerialLine>(new SerialLine(fd, reports));
}

SerialLine::~SerialLine() { close(read_fd()); }

bool SerialLine::CarrierDetect() const {
  if (!reports_carrier_) return true;
  int lines = 0;
  if (ioctl(read_fd(), TIOCMGET, &lines) != 0) return true;
  return (lines & TIOCM_CAR) != 0;
}

void SerialLine::SetSpeed(uint32_t bits_per_second) {
  std::optional<SerialSpeed> speed = NearestSerialSpeed(bits_per_second);
  termios t{};
  if (!speed || tcgetattr(read_fd(), &t) != 0) return;
  cfsetispeed(&t, speed->code);
  cfsetospeed(&t, speed->code);
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB)) | CS8;
  tcsetattr(read_fd(), TCSANOW, &t);
}

void SerialLine::SetFlowControl(uint8_t bits) {
  termios t{};
  if (tcgetattr(read_fd(), &t) != 0) return;
  auto set = [](tcflag_t& flags, tcflag_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); };
  set(t.c_iflag, IXON, bits & 0x01);  // obey XON/XOFF from the caller
  set(t.c_cflag, CRTSCTS, bits & 0x02);
  set(t.c_iflag, IXOFF, bits & 0x08);  // send XON/XOFF to the caller
  tcsetattr(read_fd(), TCSANOW, &t);
}

}  // namespace platform
