#include "platform/posix/input_look.h"

#include <sys/epoll.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// epoll's event bits are poll's.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT && EPOLLPRI == POLLPRI && EPOLLERR == POLLERR &&
              EPOLLHUP == POLLHUP && EPOLLRDHUP == POLLRDHUP);

// What poll() reports beside the events asked for.
constexpr short kAlwaysReported = POLLERR | POLLHUP;

int PollNow(std::span<pollfd> fds) {
  for (;;) {
    int n = poll(fds.data(), fds.size(), 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

void InputLook::Forget() {
  epoll_.Reset();
  count_ = 0;
}

bool InputLook::Watch(int fd, short events) {
  auto* end = watched_.begin() + count_;
  auto* w = std::find_if(watched_.begin(), end, [fd](const Watched& x) { return x.fd == fd; });
  if (w != end && w->events == events) return true;
  if (w == end && count_ == watched_.size()) return false;
  if (!epoll_.valid()) {
    if (unusable_) return false;
    epoll_ = UniqueFd(epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_.valid()) {
      unusable_ = true;
      return false;
    }
  }
  epoll_event ev{};
  ev.events = static_cast<uint32_t>(static_cast<unsigned short>(events));
  ev.data.fd = fd;
  if (epoll_ctl(epoll_.get(), w == end ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev) != 0) return false;
  if (w == end) {
    ++count_;
    w->fd = fd;
  }
  w->events = events;
  return true;
}

void InputLook::Unwatch(size_t i) {
  // A failed removal may leave the file watched under a number that is
  // given out again: then nothing registered is kept.
  if (epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, watched_[i].fd, nullptr) != 0) {
    Forget();
    return;
  }
  watched_[i] = watched_[--count_];
}

int InputLook::Look(std::span<pollfd> fds) {
  // A descriptor no longer asked about leaves the set: one that stays
  // ready (input the door has not taken yet, an input at its end) would
  // otherwise be looked at by every look for nothing.
  for (size_t i = count_; i-- > 0;) {
    if (i >= count_) continue;  // all forgotten
    int fd = watched_[i].fd;
    if (std::none_of(fds.begin(), fds.end(), [fd](const pollfd& p) { return p.fd == fd; })) Unwatch(i);
  }
  for (pollfd& p : fds) {
    if (p.fd < 0 || !Watch(p.fd, p.events)) return PollNow(fds);
  }
  std::array<epoll_event, kMostDescriptors> ready{};
  int n = 0;
  do {
    n = epoll_wait(epoll_.get(), ready.data(), static_cast<int>(count_), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return PollNow(fds);
  int answered = 0;
  for (pollfd& p : fds) {
    p.revents = 0;
    for (int i = 0; i < n; ++i) {
      if (ready[static_cast<size_t>(i)].data.fd == p.fd) {
        p.revents = static_cast<short>(ready[static_cast<size_t>(i)].events & (p.events | kAlwaysReported));
      }
    }
    if (p.revents != 0) ++answered;
  }
  return answered;
}

}  // namespace platform
