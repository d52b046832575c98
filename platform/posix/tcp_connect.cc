#include "platform/posix/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/decimal.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMaxPortDigits = 5;
constexpr uint32_t kMaxPort = 65535;

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

enum class Waited { kReady, kGaveUp };

// Waits in the kernel for `events` on `fd`, until the deadline or a
// terminating signal.
Waited WaitFor(int fd, short events, const SignalWatch* signals, Clock::time_point deadline) {
  for (;;) {
    if (signals != nullptr && signals->Raised()) return Waited::kGaveUp;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Waited::kGaveUp;
    pollfd fds[2] = {{fd, events, 0}, {signals != nullptr ? signals->wake_fd() : -1, POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
    if (ready < 0 && errno != EINTR) return Waited::kGaveUp;
    if (ready > 0 && fds[0].revents != 0) return Waited::kReady;
  }
}

addrinfo Hints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags | AI_NUMERICSERV;
  return hints;
}

// A name being looked up on a thread of its own, so that the wait for the
// resolver has the connect's limit and ends on a signal. A lookup given up
// on runs to its end on its own and frees what it found.
struct NameLookup {
  std::string host, service;
  addrinfo* found = nullptr;
  int error = 0;
  std::atomic<bool> done{false};
  UniqueFd wake_read, wake_write;
  ~NameLookup() {
    if (found != nullptr) freeaddrinfo(found);
  }
};

AddressList LookUpName(const std::string& host, const std::string& service, const SignalWatch* signals,
                       Clock::time_point deadline) {
  AddressList none(nullptr, freeaddrinfo);
  auto lookup = std::make_shared<NameLookup>();
  lookup->host = host;
  lookup->service = service;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return none;
  lookup->wake_read = UniqueFd(wake[0]);
  lookup->wake_write = UniqueFd(wake[1]);
  // The signals are the door's thread's to take: its wait then wakes.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread([lookup] {
      // All of the name's addresses: one of a family that this host cannot
      // reach fails at once, and the next is tried.
      addrinfo hints = Hints(0);
      lookup->error = getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &lookup->found);
      lookup->done.store(true, std::memory_order_release);
      char b = 1;
      [[maybe_unused]] ssize_t n = write(lookup->wake_write.get(), &b, 1);
    }).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return none;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (WaitFor(lookup->wake_read.get(), POLLIN, signals, deadline) != Waited::kReady) return none;
  if (!lookup->done.load(std::memory_order_acquire) || lookup->error != 0) return none;
  return AddressList(std::exchange(lookup->found, nullptr), freeaddrinfo);
}

// An address as it is written needs no resolver; a name is looked up.
AddressList Resolve(const TcpTarget& target, const SignalWatch* signals, Clock::time_point deadline) {
  std::string service = std::to_string(target.port);
  addrinfo hints = Hints(AI_NUMERICHOST);
  addrinfo* found = nullptr;
  int error = getaddrinfo(target.host.c_str(), service.c_str(), &hints, &found);
  if (error == 0) return AddressList(found, freeaddrinfo);
  if (error != EAI_NONAME) return AddressList(nullptr, freeaddrinfo);
  return LookUpName(target.host, service, signals, deadline);
}

// Whether the socket's peer is its own address: a connect to a port that
// nobody listens on, from the same port on the same address, meets itself
// (a simultaneous open) and would read its own output as the caller's.
bool ConnectedToItself(int fd) {
  sockaddr_storage own{}, peer{};
  socklen_t own_length = sizeof own, peer_length = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_length) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
    return false;
  }
  return own_length == peer_length && std::memcmp(&own, &peer, own_length) == 0;
}

// Connects to one address; nothing when it refuses, fails, meets itself
// or the wait is given up (`gave_up` then tells the caller to try no more).
UniqueFd ConnectTo(const addrinfo& address, const SignalWatch* signals, Clock::time_point deadline, bool& gave_up) {
  UniqueFd fd(socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!fd.valid()) return {};
  if (connect(fd.get(), address.ai_addr, address.ai_addrlen) != 0) {
    // Interrupted, the connect goes on as it would in progress.
    if (errno != EINPROGRESS && errno != EINTR) return {};
    if (WaitFor(fd.get(), POLLOUT, signals, deadline) != Waited::kReady) {
      gave_up = true;
      return {};
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return {};
  }
  if (ConnectedToItself(fd.get())) return {};
  int on = 1;
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

std::optional<TcpTarget> ParseTcpTarget(std::string_view text) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  } else if (host.find_first_of(":[]") != std::string_view::npos) {
    // An IPv6 address without its brackets cannot be told from its port.
    return std::nullopt;
  }
  if (host.empty() || host.find('\0') != std::string_view::npos) return std::nullopt;
  auto number = ParseDecimal(port, {1, kMaxPort, kMaxPortDigits});
  if (!number) return std::nullopt;
  return TcpTarget{std::string(host), static_cast<uint16_t>(*number)};
}

UniqueFd ConnectTcp(const TcpTarget& target, const SignalWatch* signals, std::chrono::milliseconds limit) {
  if (signals != nullptr && signals->Raised()) return {};
  auto deadline = Clock::now() + limit;
  AddressList addresses = Resolve(target, signals, deadline);
  bool gave_up = false;
  for (const addrinfo* a = addresses.get(); a != nullptr && !gave_up; a = a->ai_next) {
    if (UniqueFd fd = ConnectTo(*a, signals, deadline, gave_up); fd.valid()) return fd;
  }
  return {};
}

}  // namespace platform
