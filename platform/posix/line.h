// The caller's connection under the FOSSIL driver. One class per kind of
// connection; the driver above them buffers and decides carrier loss.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/signals.h"
#include "platform/posix/telnet.h"
#include "platform/posix/telnet_server.h"
#include "platform/posix/unique_fd.h"

namespace platform {

// kStalled: the line took no byte for as long as its stall limit allows.
enum class LineState { kUp, kHungUp, kStalled };

// What a read from the line gave: the caller's bytes put in the room
// offered, and whether the line is still up.
struct LineRead {
  LineState state = LineState::kUp;
  size_t count = 0;
};

class Line {
 public:
  virtual ~Line() = default;
  // Descriptor that poll() watches for received data and hang-up.
  virtual int read_fd() const = 0;
  virtual int write_fd() const { return read_fd(); }
  // Reads what has arrived (the descriptor was reported readable), never
  // more than fits in `room`: the caller's bytes go to its start. No room,
  // no read.
  virtual LineRead Receive(std::span<char> room) = 0;
  // Writes all bytes, waiting for room; kHungUp when the peer is gone or
  // a terminating signal came, kStalled when no byte moved for the stall
  // limit (what is left is not sent).
  virtual LineState Send(std::string_view bytes, const SignalWatch& signals) = 0;
  // From now on a send gives up once no byte has moved for this long; no
  // limit until set.
  void LimitStalls(std::chrono::milliseconds limit) { stall_limit_ = limit; }
  // Bytes that the device has accepted but not yet put on the wire.
  virtual size_t DeviceQueued() const;
  // The modem's carrier detect where the device reports it.
  virtual bool CarrierDetect() const { return true; }
  // 8N1 at a speed; only a serial device has one.
  virtual void SetSpeed(uint32_t bits_per_second) { (void)bits_per_second; }
  virtual void SetFlowControl(uint8_t bits) { (void)bits; }
  // The caller is on the process's standard input and output.
  virtual bool UsesStandardStreams() const { return false; }
  // The rows of the caller's screen where the line is a terminal that
  // knows its size (a pseudo-terminal, a serial device told its size), or
  // where the caller's client told it.
  virtual std::optional<uint16_t> TerminalRows() const;
  // The line took in the caller's bytes while it opened: Receive gives
  // them, though the descriptor reports nothing for them.
  virtual bool HoldsReceived() const { return false; }

 protected:
  std::optional<std::chrono::milliseconds> stall_limit_;
};

// The rows of the terminal on `fd`; nothing when it is no terminal or
// does not know its size (0 rows).
std::optional<uint16_t> TerminalRowsOf(int fd);

// What opening a line may need besides its setting.
struct LineContext {
  // A terminating signal ends a connect or a negotiation that is under way.
  const SignalWatch* signals = nullptr;
  // How long the door as a telnet server waits for its client's answers.
  std::chrono::milliseconds negotiation_limit = std::chrono::seconds(1);
};

// A line opened, or why there is none.
struct LineOpening {
  std::unique_ptr<Line> line;
  std::string failure;
};

// Opens the connection that a FOSSIL_COMn setting names (unset: the serial
// device /dev/ttyS(n-1)); none when the setting is of no form that
// ParseLineSpec knows, names nothing usable, or the connection cannot be
// made.
LineOpening OpenLine(int port_number, const std::optional<std::string>& setting, const LineContext& context = {});

// A descriptor that the host hands over already connected, bytes as they
// are (fd:N).
class DescriptorLine : public Line {
 public:
  explicit DescriptorLine(int fd) : fd_(fd) {}
  int read_fd() const override { return fd_; }
  LineRead Receive(std::span<char> room) override;
  LineState Send(std::string_view bytes, const SignalWatch& signals) override;

 protected:
  // Raw transfers, for framings built on top.
  LineRead ReceiveRaw(std::span<char> room);
  LineState SendRaw(std::string_view bytes, const SignalWatch& signals) { return SendRaw(bytes, &signals); }
  // Without a signal watch, only a hang-up or the stall limit ends a wait.
  LineState SendRaw(std::string_view bytes, const SignalWatch* signals);

 private:
  int fd_;
};

// An inherited socket with telnet framing (telnet:N, telnet:door32).
class TelnetLine : public DescriptorLine {
 public:
  explicit TelnetLine(int fd) : DescriptorLine(fd) {}
  LineRead Receive(std::span<char> room) override;
  LineState Send(std::string_view bytes, const SignalWatch& signals) override;

 protected:
  // The commands the caller's client sends go to `commands`.
  TelnetLine(int fd, TelnetCommands* commands) : DescriptorLine(fd), decoder_(commands) {}
  // Wire bytes are read at most as many as there is room for data: the
  // decoder never makes more data than it was given.
  static constexpr size_t kWireBlock = 4096;

 private:
  TelnetDecoder decoder_;
  std::array<char, kWireBlock> wire_{};
};

// The door as the caller's telnet server, on an inherited connection
// (telnet-server:N) or on standard input and output, as inetd, xinetd and
// systemd hand a connection over (telnet-server:-). It negotiates the
// session itself as the line opens (TelnetServerOptions).
class TelnetServerLine : public TelnetLine {
 public:
  TelnetServerLine(int read_fd, int write_fd, bool standard_streams)
      : TelnetLine(read_fd, &options_), write_fd_(write_fd), standard_streams_(standard_streams) {}
  int write_fd() const override { return write_fd_; }
  bool UsesStandardStreams() const override { return standard_streams_; }
  // Sends the offers and takes in the answers until they are all there,
  // `limit` is over, the client hangs up or a signal comes. What the
  // caller typed meanwhile is held for Receive.
  void Negotiate(std::chrono::milliseconds limit, const SignalWatch* signals);
  LineRead Receive(std::span<char> room) override;
  LineState Send(std::string_view bytes, const SignalWatch& signals) override;
  bool HoldsReceived() const override { return !held_.empty(); }
  // The first window size the client gave, else the terminal's.
  std::optional<uint16_t> TerminalRows() const override;

  // No more than the driver's receive buffer takes at once.
  static constexpr size_t kMostHeld = 4096;

 private:
  // The answers owed to the client, as far as they go without a wait; the
  // rest go before the next data.
  void SendRepliesNow();

  TelnetServerOptions options_;
  int write_fd_;
  bool standard_streams_;
  std::string held_;
  std::string replies_;
};

// A connection that the door made to a host listening for it
// (tcp:HOST:PORT), bytes as they are; the line owns the socket.
class TcpLine : public DescriptorLine {
 public:
  explicit TcpLine(UniqueFd socket) : DescriptorLine(socket.get()), socket_(std::move(socket)) {}

 private:
  UniqueFd socket_;
};

// The same with telnet framing (telnet-tcp:HOST:PORT).
class TelnetTcpLine : public TelnetLine {
 public:
  explicit TelnetTcpLine(UniqueFd socket) : TelnetLine(socket.get()), socket_(std::move(socket)) {}

 private:
  UniqueFd socket_;
};

// A serial device: 8N1 at the speed set, flow control as asked, carrier from
// the modem's DCD where the device reports it.
class SerialLine : public DescriptorLine {
 public:
  static std::unique_ptr<SerialLine> Open(const std::string& path);
  ~SerialLine() override;
  bool CarrierDetect() const override;
  // The nearest speed that Linux has (NearestSerialSpeed).
  void SetSpeed(uint32_t bits_per_second) override;
  void SetFlowControl(uint8_t bits) override;

 private:
  SerialLine(int fd, bool reports_carrier) : DescriptorLine(fd), reports_carrier_(reports_carrier) {}
  bool reports_carrier_;
};

// The caller on standard input and output (stdio).
class StdioLine : public DescriptorLine {
 public:
  StdioLine() : DescriptorLine(0) {}
  int write_fd() const override { return 1; }
  bool UsesStandardStreams() const override { return true; }
};

}  // namespace platform
