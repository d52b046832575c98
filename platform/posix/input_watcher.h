// Input noticed as it arrives, so that a key test costs no system call
// while nothing has come. A thread of its own waits in epoll_wait for the
// descriptors the main thread has armed and, when one of them has input
// or has hung up, sets that descriptor's bit in a flag word; that is all
// it does. It never reads input, and every signal is blocked on it, so
// signals and reads stay with the main thread.
//
// Each descriptor is armed for one report (EPOLLONESHOT): once it has
// reported, it is not watched again until the main thread arms it anew,
// which it does only when it has room for more. Input the door cannot take
// yet (a full receive buffer) therefore wakes the watcher once, not in a
// loop. Registering a descriptor with epoll changes nothing of its open
// file description, which the host may share.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/unique_fd.h"

namespace platform {

class InputWatcher {
 public:
  enum class Slot : uint8_t { kKeyboard, kLine };
  static constexpr int kSlots = 2;

  InputWatcher() = default;
  // Stops the thread and waits for it.
  ~InputWatcher();
  InputWatcher(const InputWatcher&) = delete;
  InputWatcher& operator=(const InputWatcher&) = delete;

  // Starts the thread; why not, when it cannot be started (no descriptor
  // or no thread to be had).
  std::optional<std::string> Start();
  bool running() const { return thread_.joinable(); }
  // Watches `fd` in `slot` until it has one of `events` (poll's bits) or
  // an error or hang-up, then reports once. False when epoll cannot watch
  // it (a regular file, /dev/null): such a descriptor is always ready.
  // A descriptor in another slot leaves it.
  bool Arm(Slot slot, int fd, short events);
  // The slot's descriptor is no longer watched; its number may be given
  // out again.
  void Drop(Slot slot);
  // The slots that have reported since the last call, a bit each
  // (SlotBit); no system call. kBroken: the watcher has stopped watching.
  uint32_t TakeReported() {
    if (reported_.load(std::memory_order_relaxed) == 0) return 0;
    return reported_.exchange(0, std::memory_order_acquire);
  }
  static constexpr uint32_t SlotBit(Slot slot) { return 1u << static_cast<unsigned>(slot); }
  static constexpr uint32_t kBroken = 1u << kSlots;
  static constexpr char kThreadName[] = "key watcher";

 private:
  void Watch();

  UniqueFd epoll_;
  UniqueFd stop_;  // an eventfd: readable once the thread is to end
  std::array<int, kSlots> registered_{-1, -1};
  std::atomic<uint32_t> reported_{0};
  std::thread thread_;
};

}  // namespace platform
