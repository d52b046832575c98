#include "platform/posix/input_watcher.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/posix/held_signals.h"

namespace platform {
namespace {

// The event's tag that tells the thread to end.
constexpr uint32_t kStopTag = InputWatcher::kSlots;

std::string Failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

InputWatcher::~InputWatcher() {
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  // The stop can only fail if the eventfd's count is full, which one write
  // never makes it.
  (void)!write(stop_.get(), &one, sizeof one);
  thread_.join();
}

std::optional<std::string> InputWatcher::Start() {
  epoll_ = UniqueFd(epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_.valid()) return Failure("epoll_create1");
  stop_ = UniqueFd(eventfd(0, EFD_CLOEXEC));
  if (!stop_.valid()) return Failure("eventfd");
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u32 = kStopTag;
  if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, stop_.get(), &ev) != 0) return Failure("epoll_ctl");
  try {
    // The thread inherits the mask as it starts: no signal ever lands on it.
    HeldSignals blocked;
    thread_ = std::thread([this] { Watch(); });
  } catch (const std::system_error& e) {
    return std::string("no thread: ") + e.what();
  }
  // As top -H and /proc show it.
  pthread_setname_np(thread_.native_handle(), kThreadName);
  return std::nullopt;
}

bool InputWatcher::Arm(Slot slot, int fd, short events) {
  auto i = static_cast<size_t>(slot);
  epoll_event ev{};
  ev.events = static_cast<uint32_t>(static_cast<unsigned short>(events)) | EPOLLONESHOT;
  ev.data.u32 = static_cast<uint32_t>(slot);
  if (registered_[i] == fd && epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, fd, &ev) == 0) return true;
  Drop(slot);
  // A descriptor is in one slot at a time: standard input, say, becomes the
  // line's when the caller takes the standard streams.
  for (size_t other = 0; other < registered_.size(); ++other) {
    if (registered_[other] == fd) Drop(static_cast<Slot>(other));
  }
  if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  registered_[i] = fd;
  return true;
}

void InputWatcher::Drop(Slot slot) {
  int& fd = registered_[static_cast<size_t>(slot)];
  // A descriptor closed meanwhile has left the set by itself.
  if (fd >= 0) (void)epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
  fd = -1;
}

void InputWatcher::Watch() {
  std::array<epoll_event, kSlots + 1> ready{};
  for (;;) {
    int n = epoll_wait(epoll_.get(), ready.data(), static_cast<int>(ready.size()), -1);
    if (n < 0 && errno == EINTR) continue;  // resumed after a stop
    if (n < 0) {
      // The main thread looks for itself from now on.
      reported_.fetch_or(kBroken, std::memory_order_release);
      return;
    }
    uint32_t bits = 0;
    for (int k = 0; k < n; ++k) {
      uint32_t tag = ready[static_cast<size_t>(k)].data.u32;
      if (tag == kStopTag) return;
      bits |= SlotBit(static_cast<Slot>(tag));
    }
    reported_.fetch_or(bits, std::memory_order_release);
  }
}

}  // namespace platform
