#include "platform/posix/posix_fossil.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/machine_calls.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRefreshInterval = std::chrono::milliseconds(5);
constexpr auto kStalledQueue = std::chrono::seconds(10);
constexpr auto kIdle = std::chrono::milliseconds(20);
constexpr auto kLongestHold = std::chrono::milliseconds(5);
constexpr uint8_t kRevision = 5;
constexpr uint8_t kHighestFunction = kFossilExtendedLineControl;
// The Backspace key of today's terminals and telnet clients sends DEL; the
// door knows the backspace of the PC.
constexpr char kDel = 0x7F, kBackspace = 0x08;

}  // namespace

void PosixFossil::Call(Registers& r) {
  switch (r.ah()) {
    case kFossilSetLine:  // set line: 8N1 at the speed of AL's top three bits
      if (line_) {
        static constexpr unsigned kRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
        line_->SetSpeed(kRates[r.al() >> 5]);
      }
      r.ax = Status();
      return;
    case kFossilExtendedLineControl:  // 8N1 at BX:CX bits per second (high word in BX)
      if (line_) line_->SetSpeed(uint32_t{r.bx} << 16 | r.cx);
      r.ax = Status();
      return;
    case kFossilTransmit:
      Transmit(r.al());
      r.ax = Status();
      return;
    case kFossilBlockWrite: {
      // Transmit a block: CX bytes at ES:DI; AX answers how many were taken.
      uint16_t taken = 0;
      if (line_ && carrier_ && r.es_di != nullptr) {
        Queue(std::string_view(reinterpret_cast<const char*>(r.es_di), r.cx));
        taken = r.cx;
      }
      r.ax = taken;
      return;
    }
    case kFossilReceive: {
      uint8_t byte = 0;
      if (ReceiveWait(byte)) {
        r.ax = byte;
      } else {
        r.ax = kFossilReceiveTimedOut;
      }
      return;
    }
    case kFossilStatus: r.ax = Status(); return;
    case kFossilInit: {
      int port = r.dx + 1;
      line_.reset();
      line_failure_ = "no port COM" + std::to_string(port);
      if (port >= 1 && port <= 4) {
        std::string name = "FOSSIL_COM" + std::to_string(port);
        LineOpening opened = OpenLine(port, env_(name), LineContext{&signals_});
        line_ = std::move(opened.line);
        line_failure_ = std::move(opened.failure);
      }
      if (!line_) {
        r.ax = 0;
        return;
      }
      carrier_ = true;
      if (stall_limit_) line_->LimitStalls(*stall_limit_);
      out_.reserve(kSendBufferSize);
      if (on_open_) on_open_(*line_);
      // What the caller typed while the line was being set up.
      if (line_->HoldsReceived()) TakeIn(POLLIN);
      r.ax = kFossilSignature;
      r.set_bh(kRevision);
      r.set_bl(kHighestFunction);
      return;
    }
    case kFossilDeinit:
      // Releasing the driver leaves the call up: the host owns it.
      Flush();
      return;
    case kFossilFlowControl:
      if (line_) line_->SetFlowControl(r.al());
      return;
    default: r.ax = kFossilNoSuchFunction; return;
  }
}

void PosixFossil::HangUp() {
  carrier_ = false;
  out_.clear();
}

void PosixFossil::LimitStalls(std::chrono::milliseconds limit, std::function<void()> stalled) {
  stall_limit_ = limit;
  stalled_ = std::move(stalled);
  if (line_) line_->LimitStalls(limit);
}

void PosixFossil::Flush() {
  if (!line_ || out_.empty()) return;
  if (dropping_) {
    out_.clear();
    return;
  }
  LineState state = carrier_ ? line_->Send(out_, signals_) : LineState::kHungUp;
  if (state == LineState::kHungUp) {
    HangUp();
    return;
  }
  if (state == LineState::kStalled) {
    dropping_ = true;
    out_.clear();
    if (stalled_) stalled_();
    return;
  }
  out_.clear();
  last_flush_ = Clock::now();
  // What was just written may still sit in the device.
  last_queued_ = line_->DeviceQueued();
  queue_moved_ = Clock::now();
}

int PosixFossil::poll_fd() const { return line_ && carrier_ ? line_->read_fd() : -1; }

void PosixFossil::Refresh() {
  last_refresh_ = Clock::now();
  if (!line_ || !carrier_) return;
  if (signals_.Raised() || !line_->CarrierDetect()) {
    HangUp();
    return;
  }
  if (out_.empty()) {
    size_t queued = line_->DeviceQueued();
    if (queued != last_queued_) {
      last_queued_ = queued;
      queue_moved_ = last_refresh_;
    }
  }
  // A full buffer takes nothing in: the line is looked at for its end only
  // (poll reports hang-up and errors whatever it is asked), and the caller
  // waits in the connection's own buffers.
  bool full = in_.Full();
  pollfd p{line_->read_fd(), static_cast<short>(full ? 0 : POLLIN), 0};
  if (poll(&p, 1, 0) <= 0 || p.revents == 0) return;
  if (full) {
    HangUp();
    return;
  }
  TakeIn(p.revents);
}

void PosixFossil::TakeIn(short revents) {
  if (revents == 0 || !line_ || !carrier_) return;
  if (revents & POLLNVAL) {
    HangUp();
    return;
  }
  std::span<char> room = in_.Room();
  LineRead got = line_->Receive(room);
  std::replace(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got.count), kDel, kBackspace);
  in_.Added(got.count);
  if (got.state == LineState::kHungUp) HangUp();
}

void PosixFossil::MarkLookedAt() {
  last_refresh_ = Clock::now();
  if (line_ && carrier_ && !line_->CarrierDetect()) HangUp();
}

void PosixFossil::RefreshIfDue() {
  if (signals_.Raised() && carrier_) HangUp();
  // This is for the carrier and the device's queue; what the caller typed
  // is taken in by the machine's key test, which looks at the line each
  // time.
  if (Clock::now() - last_refresh_ >= kRefreshInterval) Refresh();
}

uint16_t PosixFossil::Status() {
  if (!line_) return kStatusAlwaysSet;
  RefreshIfDue();
  uint16_t status = kStatusAlwaysSet;
  if (carrier_) status |= kStatusCarrier;
  if (!in_.Empty()) status |= kStatusDataReady;
  if (out_.size() < kSendBufferSize) status |= kStatusRoomToSend;
  // The device's queue is looked at by Refresh, at most every few ms.
  if (out_.empty() && (!carrier_ || dropping_ || last_queued_ == 0 || Clock::now() - queue_moved_ >= kStalledQueue)) {
    status |= kStatusOutputEmpty;
  }
  return status;
}

void PosixFossil::Transmit(uint8_t byte) {
  if (!line_ || !carrier_) return;
  char c = static_cast<char>(byte);
  Queue(std::string_view(&c, 1));
}

void PosixFossil::Queue(std::string_view bytes) {
  if (dropping_) return;
  // The first bytes after a quiet spell go out at once, and nothing waits
  // in the buffer for long; otherwise the buffer fills up first.
  bool was_idle = false;
  if (out_.empty()) {
    auto now = Clock::now();
    was_idle = now - last_flush_ >= kIdle;
    pending_since_ = now;
  }
  out_.append(bytes);
  if (was_idle || out_.size() >= kSendBufferSize || Clock::now() - pending_since_ >= kLongestHold) {
    Flush();
  }
}

bool PosixFossil::ReceiveWait(uint8_t& byte) {
  Flush();
  while (in_.Empty()) {
    if (!line_ || !carrier_) return false;
    pollfd fds[2] = {{line_->read_fd(), POLLIN, 0}, {signals_.wake_fd(), POLLIN, 0}};
    int n = poll(fds, signals_.wake_fd() >= 0 ? 2 : 1, 1000);
    if (n < 0 && errno != EINTR) return false;
    Refresh();
  }
  byte = in_.Take();
  return true;
}

}  // namespace platform
