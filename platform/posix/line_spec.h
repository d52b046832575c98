// The caller's line as a setting writes it (--line, FOSSIL_COMn): read
// once, into a value that the option check and the line's opening both
// use, so the two can never disagree. Only the text's form is looked at
// here; names, devices and descriptors are looked at when the line opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/tcp_connect.h"

namespace platform {

enum class LineKind {
  kSerialDevice,      // a device path: /dev/ttyS0, /dev/ttyUSB0
  kDescriptor,        // fd:N, a connection the host hands over, bytes as they are
  kTelnetDescriptor,  // telnet:N, the same with telnet framing
  kTelnetDoor32,      // telnet:door32, the handle on line 2 of door32.sys
  kTcp,               // tcp:HOST:PORT, a host that listens for the door
  kTelnetTcp,         // telnet-tcp:HOST:PORT, the same with telnet framing
  kStdio,             // stdio: the caller on standard input and output
  // telnet-server:N, telnet-server:- (standard input and output): the door
  // is the caller's telnet server and negotiates the session itself.
  kTelnetServer,
};

struct LineSpec {
  // kTelnetServer's descriptor for standard input and output.
  static constexpr int kStandardStreams = -1;

  LineKind kind = LineKind::kStdio;
  std::string device;   // kSerialDevice
  int descriptor = -1;  // kDescriptor, kTelnetDescriptor, kTelnetServer
  TcpTarget target;     // kTcp, kTelnetTcp

  // The caller is on standard input and output: no local keyboard, and the
  // local screen is not standard output.
  bool UsesStandardStreams() const {
    return kind == LineKind::kStdio || (kind == LineKind::kTelnetServer && descriptor == kStandardStreams);
  }
};

// One of the forms above; nothing for any other text. N is 0 or more, in
// digits only, at most INT_MAX; HOST:PORT as ParseTcpTarget takes it (an
// IPv6 address in brackets); a device path starts with '/'.
std::optional<LineSpec> ParseLineSpec(std::string_view text);

}  // namespace platform
