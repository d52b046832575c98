#include "platform/posix/posix_fossil.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/machine_calls.h"
#include "tests/handed_over.h"

namespace platform {
namespace {

// The driver on one end of a socket pair, the caller on the other.
struct Connected {
  explicit Connected(const std::string& framing) {
    if (!testing_support::HandedOverPair(pair)) pair[0] = pair[1] = -1;
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    setting = framing + std::to_string(pair[0]);
    Registers r;
    r.set_ah(0x04);
    fossil.Call(r);
    opened = r.ax == kFossilSignature;
  }
  ~Connected() {
    for (int fd : pair) {
      if (fd >= 0) close(fd);
    }
  }
  // Writes as much of `bytes` as the connection takes; how much that was.
  size_t Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = write(pair[1], bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    return sent;
  }
  // What the driver has left unread in the connection.
  size_t Unread() const {
    int n = 0;
    ioctl(pair[0], FIONREAD, &n);
    return static_cast<size_t>(n);
  }
  uint8_t Receive() {
    Registers r;
    r.set_ah(0x02);
    fossil.Call(r);
    return r.al();
  }
  uint16_t Status() {
    Registers r;
    r.set_ah(0x03);
    fossil.Call(r);
    return r.ax;
  }

  int pair[2] = {-1, -1};
  std::string setting;
  SignalWatch signals;
  PosixFossil fossil{signals, [this](std::string_view) { return std::optional<std::string>(setting); }, nullptr};
  bool opened = false;
};

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

TEST(PosixFossil, ReadsNoMoreThanItsBufferHolds) {
  Connected c("fd:");
  ASSERT_TRUE(c.opened);
  std::string flood = Pattern(1 << 20);
  size_t sent = c.Send(flood);
  ASSERT_GT(sent, 4 * ReceiveBuffer::kCapacity);
  c.fossil.Refresh();
  EXPECT_EQ(c.Unread(), sent - ReceiveBuffer::kCapacity);
  // Full: looking again takes nothing more in.
  c.fossil.Refresh();
  EXPECT_EQ(c.Unread(), sent - ReceiveBuffer::kCapacity);
  EXPECT_TRUE(c.Status() & kStatusDataReady);
  // Each byte taken is room for one more; the order stays the caller's.
  EXPECT_EQ(c.Receive(), static_cast<uint8_t>(flood[0]));
  c.fossil.Refresh();
  EXPECT_EQ(c.Unread(), sent - ReceiveBuffer::kCapacity - 1);
  for (size_t i = 1; i < sent; ++i) {
    ASSERT_EQ(c.Receive(), static_cast<uint8_t>(flood[i])) << i;
  }
  EXPECT_FALSE(c.fossil.HasInput());
  EXPECT_EQ(c.Unread(), 0u);
}

// A caller who takes nothing at the session's end: the send gives up
// after the stall limit, says so once, and all output after it is dropped
// at once, with the line still up and the output counted as drained.
TEST(PosixFossil, AnEndingSessionGivesUpOnACallerWhoTakesNothing) {
  Connected c("fd:");
  ASSERT_TRUE(c.opened);
  int stalls = 0;
  c.fossil.LimitStalls(std::chrono::milliseconds(200), [&] { ++stalls; });
  std::string big = Pattern(8 << 20);  // more than the connection holds
  auto write_block = [&](const std::string& bytes) {
    Registers r;
    r.set_ah(kFossilBlockWrite);
    r.cx = static_cast<uint16_t>(bytes.size());
    r.es_di = reinterpret_cast<const uint8_t*>(bytes.data());
    c.fossil.Call(r);
    return r.ax;
  };
  auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < big.size() && stalls == 0; at += 0xFFFF) write_block(big.substr(at, 0xFFFF));
  c.fossil.Flush();
  EXPECT_EQ(stalls, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(write_block("after"), 5u);
  c.fossil.Flush();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(stalls, 1);
  uint16_t status = c.Status();
  EXPECT_TRUE(status & kStatusCarrier);
  EXPECT_TRUE(status & kStatusOutputEmpty);
}

TEST(PosixFossil, TelnetReadsNoMoreWireThanThereIsRoomForData) {
  Connected c("telnet:");
  ASSERT_TRUE(c.opened);
  // Escaped FFh: two wire bytes for each data byte.
  std::string wire;
  for (int i = 0; i < 3 * static_cast<int>(ReceiveBuffer::kCapacity); ++i) wire += "\xff\xff";
  ASSERT_EQ(c.Send(wire), wire.size());
  c.fossil.Refresh();
  EXPECT_EQ(c.Unread(), wire.size() - ReceiveBuffer::kCapacity);
  // The first 4096 wire bytes gave 2048 keys; the rest is read as room
  // allows.
  for (size_t i = 0; i < wire.size() / 2; ++i) ASSERT_EQ(c.Receive(), 0xFF) << i;
  EXPECT_EQ(c.Unread(), 0u);
  EXPECT_FALSE(c.fossil.HasInput());
}

TEST(PosixFossil, AFullBufferStillSeesTheCallerHangUp) {
  Connected c("fd:");
  ASSERT_TRUE(c.opened);
  c.Send(Pattern(4 * ReceiveBuffer::kCapacity));
  c.fossil.Refresh();
  ASSERT_TRUE(c.Status() & kStatusCarrier);
  close(c.pair[1]);
  c.pair[1] = -1;
  c.fossil.Refresh();
  EXPECT_FALSE(c.Status() & kStatusCarrier);
  // What was taken in before is still there to be read.
  EXPECT_TRUE(c.Status() & kStatusDataReady);
}

// DEL from the caller is the PC's backspace, whatever the framing; nothing
// else is changed.
TEST(PosixFossil, DelArrivesAsBackspace) {
  for (const char* framing : {"fd:", "telnet:"}) {
    Connected c(framing);
    ASSERT_TRUE(c.opened) << framing;
    ASSERT_EQ(c.Send("a\x7f\x08\x7e"), 4u);
    c.fossil.Refresh();
    EXPECT_EQ(c.Receive(), 'a') << framing;
    EXPECT_EQ(c.Receive(), 0x08) << framing;
    EXPECT_EQ(c.Receive(), 0x08) << framing;
    EXPECT_EQ(c.Receive(), 0x7E) << framing;
  }
}

// What a poll made by the machine reported is taken in without a poll of
// the driver's own; nothing reported, nothing read.
TEST(PosixFossil, TakesInWhatAPollReported) {
  Connected c("fd:");
  ASSERT_TRUE(c.opened);
  ASSERT_EQ(c.Send("xy"), 2u);
  c.fossil.TakeIn(0);
  EXPECT_FALSE(c.fossil.HasInput());
  EXPECT_EQ(c.Unread(), 2u);
  c.fossil.TakeIn(POLLIN);
  EXPECT_TRUE(c.fossil.HasInput());
  EXPECT_EQ(c.Unread(), 0u);
  EXPECT_EQ(c.Receive(), 'x');
  EXPECT_EQ(c.Receive(), 'y');
}

// A pseudo-terminal's slave as the serial device, its speed read back.
struct SerialDevice {
  SerialDevice() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    path = ptsname(master);
    Registers r;
    r.set_ah(0x04);
    fossil.Call(r);
    opened = r.ax == kFossilSignature;
    observer = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~SerialDevice() {
    for (int fd : {observer, master}) {
      if (fd >= 0) close(fd);
    }
  }
  speed_t Speed() const {
    termios t{};
    tcgetattr(observer, &t);
    return cfgetospeed(&t);
  }
  tcflag_t Format() const {
    termios t{};
    tcgetattr(observer, &t);
    return t.c_cflag & (CSIZE | PARENB | CSTOPB);
  }
  Registers Call(uint8_t function, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0) {
    Registers r;
    r.set_ah(function);
    r.set_al(al);
    r.bx = bx;
    r.cx = cx;
    fossil.Call(r);
    return r;
  }

  int master = -1, observer = -1;
  std::string path;
  SignalWatch signals;
  PosixFossil fossil{signals, [this](std::string_view) { return std::optional<std::string>(path); }, nullptr};
  bool opened = false;
};

// Function 1Eh: 8N1 at BX:CX bits per second, the nearest speed the
// device has; AX the status, as function 00h answers.
TEST(PosixFossil, ExtendedLineControlSetsAnySpeed) {
  SerialDevice d;
  ASSERT_TRUE(d.opened);
  ASSERT_GE(d.observer, 0);
  struct Case {
    uint32_t asked;
    speed_t set;
  };
  for (Case c : {Case{57600, B57600}, Case{115200, B115200}, Case{14400, B19200}, Case{460800, B460800},
                 Case{300, B300}, Case{2000000, B2000000}}) {
    Registers r = d.Call(0x1E, 0, static_cast<uint16_t>(c.asked >> 16), static_cast<uint16_t>(c.asked & 0xFFFF));
    EXPECT_EQ(d.Speed(), c.set) << c.asked;
    EXPECT_EQ(d.Format(), static_cast<tcflag_t>(CS8)) << c.asked;
    EXPECT_EQ(r.ax, d.Call(0x03).ax) << c.asked;
    EXPECT_TRUE(r.ax & kStatusCarrier) << c.asked;
  }
  // No speed leaves the speed as it was, and never hangs up.
  d.Call(0x1E, 0, 0, 0);
  EXPECT_EQ(d.Speed(), B2000000);
  EXPECT_TRUE(d.Call(0x03).ax & kStatusCarrier);
  // Function 00h as before: the speed of AL's top three bits.
  for (auto [al, set] : {std::pair<uint8_t, speed_t>{0x03, B19200}, {0x23, B38400}, {0x43, B300}, {0xE3, B9600}}) {
    Registers r = d.Call(0x00, al);
    EXPECT_EQ(d.Speed(), set) << int{al};
    EXPECT_EQ(r.ax, d.Call(0x03).ax) << int{al};
  }
}

// A line that is no serial device has no speed: 1Eh only answers the
// status.
TEST(PosixFossil, ExtendedLineControlOnASocketAnswersTheStatus) {
  Connected c("fd:");
  ASSERT_TRUE(c.opened);
  Registers r;
  r.set_ah(0x1E);
  r.bx = 0x0001;
  r.cx = 0xC200;  // 115200
  c.fossil.Call(r);
  EXPECT_EQ(r.ax, c.Status());
  EXPECT_TRUE(r.ax & kStatusCarrier);
}

}  // namespace
}  // namespace platform
