// The FOSSIL driver of the POSIX machine: interrupt 14h functions 00h-05h,
// 0Fh, 19h and 1Eh over a Line. Output is buffered and written in blocks (before any
// wait, when the buffer is full, when the port drains); carrier loss is
// decided here and nowhere else.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dos_files.h"
#include "platform/posix/line.h"
#include "platform/posix/receive_buffer.h"
#include "platform/posix/signals.h"
#include "platform/registers.h"

namespace platform {

class PosixFossil {
 public:
  using LineOpened = std::function<void(const Line&)>;
  PosixFossil(const SignalWatch& signals, EnvironmentLookup env, LineOpened on_open)
      : signals_(signals), env_(std::move(env)), on_open_(std::move(on_open)) {}

  void Call(Registers& regs);
  // The caller's line once function 04h has opened it; nothing before.
  const Line* line() const { return line_.get(); }
  // Why the last function 04h opened no line.
  const std::string& line_failure() const { return line_failure_; }
  // Writes out what is buffered; called before every wait.
  void Flush();
  // Takes in what the line has received, without waiting.
  void Refresh();
  // Takes in what a poll() of poll_fd() for POLLIN, made just now while no
  // input was waiting, has reported; nothing is asked of the kernel when
  // nothing was reported.
  void TakeIn(short revents);
  // The descriptor a wait should watch, -1 when there is none.
  int poll_fd() const;
  // A line was opened and its carrier has been lost since.
  bool LineLost() const { return line_ && !carrier_; }
  // Received bytes are waiting in the driver.
  bool HasInput() const { return !in_.Empty(); }
  // Nothing arrived during a wait: the line was just looked at, all but the
  // modem's carrier line.
  void MarkLookedAt();
  // From now on (the session's end) no send waits longer than `limit`
  // without a byte moving: then the output is dropped, and all that is
  // sent after it, without a wait, and `stalled` is told once. The output
  // counts as drained from then on.
  void LimitStalls(std::chrono::milliseconds limit, std::function<void()> stalled);

  static constexpr size_t kSendBufferSize = 65536;

 private:
  uint16_t Status();
  void RefreshIfDue();
  void Transmit(uint8_t byte);
  void Queue(std::string_view bytes);
  bool ReceiveWait(uint8_t& byte);
  void HangUp();

  const SignalWatch& signals_;
  EnvironmentLookup env_;
  LineOpened on_open_;
  std::unique_ptr<Line> line_;
  std::string line_failure_;
  bool carrier_ = false;
  std::optional<std::chrono::milliseconds> stall_limit_;
  std::function<void()> stalled_;
  // The caller took nothing for the stall limit: output goes nowhere.
  bool dropping_ = false;
  std::string out_;
  ReceiveBuffer in_;
  std::chrono::steady_clock::time_point last_refresh_{};
  std::chrono::steady_clock::time_point last_flush_{};
  std::chrono::steady_clock::time_point pending_since_{};
  // Drain watchdog: a device queue that stops moving counts as drained.
  size_t last_queued_ = 0;  // the device's queue when last looked at
  std::chrono::steady_clock::time_point queue_moved_{};
};

}  // namespace platform
