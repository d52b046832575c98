/*
 * Checks ParseLineSpec with a table of texts, each paired with the result it must give. Fields
 * flattens a result into one string, so a single comparison covers the kind, the values that kind
 * uses and the standard streams flag. No line is opened, so the devices, hosts and descriptors
 * named need not exist.
 */
#include "platform/posix/line_spec.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Every field in one line, to compare whole.
std::string Fields(const std::optional<LineSpec>& spec) {
  if (!spec) return "none";
  // Indexed by the enum's value, so the order must stay that of LineKind: kSerialDevice is 0,
  // kTelnetServer 7. A kind added there needs its name at the same place here.
  const char* kinds[] = {"device", "fd", "telnet", "door32", "tcp", "telnet-tcp", "stdio", "telnet-server"};
  std::string s = kinds[static_cast<int>(spec->kind)];
  if (spec->kind == LineKind::kSerialDevice) s += " " + spec->device;
  if (spec->kind == LineKind::kDescriptor || spec->kind == LineKind::kTelnetDescriptor ||
      spec->kind == LineKind::kTelnetServer) {
    s += " " + std::to_string(spec->descriptor);
  }
  // Tells "telnet-server:-" (descriptor -1) from "telnet-server:0", which names descriptor 0 and
  // gets no such suffix.
  if (spec->UsesStandardStreams()) s += " on the standard streams";
  if (spec->kind == LineKind::kTcp || spec->kind == LineKind::kTelnetTcp) {
    // The host is stored without its brackets: "tcp:[::1]:65535" shows as "tcp ::1 65535".
    s += " " + spec->target.host + " " + std::to_string(spec->target.port);
  }
  return s;
}

// The numbers sit at the edges of int: 2147483647 is taken, 2147483648 is not, and 4294967299
// (2^32 + 3) would pass as 3 if it were cut to 32 bits.
TEST(ParseLineSpec, EveryFormAndWhatItHolds) {
  struct Case {
    // Owns its text, since the case of 100000 digits is built from a temporary that a view would
    // outlive.
    std::string text;
    std::string fields;
  } cases[] = {
      {"stdio", "stdio on the standard streams"},
      {"telnet-server:-", "telnet-server -1 on the standard streams"},
      {"telnet-server:0", "telnet-server 0"},  // whether it may be the line is seen when it opens
      {"telnet-server:5", "telnet-server 5"},
      {"telnet:door32", "door32"},
      {"fd:3", "fd 3"},
      {"fd:0", "fd 0"},  // a form; whether it may be the line is seen when it opens
      {"fd:2147483647", "fd 2147483647"},
      {"telnet:12", "telnet 12"},
      {"/dev/ttyS0", "device /dev/ttyS0"},
      {"/dev/serial/by-id/usb-FTDI x", "device /dev/serial/by-id/usb-FTDI x"},
      {"tcp:127.0.0.1:2323", "tcp 127.0.0.1 2323"},
      {"tcp:localhost:1", "tcp localhost 1"},
      {"tcp:[::1]:65535", "tcp ::1 65535"},
      {"telnet-tcp:[fe80::1%eth0]:23", "telnet-tcp fe80::1%eth0 23"},
      {"telnet-tcp:bbs.example.org:7001", "telnet-tcp bbs.example.org 7001"},
      // Not a line.
      {"", "none"},
      {"/", "none"},
      {"STDIO", "none"},
      {"stdio ", "none"},
      {"dev/ttyS0", "none"},
      {"fd:", "none"},
      {"fd:-3", "none"},
      {"fd:+3", "none"},
      {"fd: 3", "none"},
      {"fd:3 ", "none"},
      {"fd:2147483648", "none"},
      {"fd:4294967299", "none"},
      {"fd:" + std::string(100000, '7'), "none"},
      {"telnet:", "none"},
      {"telnet:door", "none"},
      {"telnet:door32 ", "none"},
      {"tcp:", "none"},
      {"tcp:host", "none"},
      {"tcp:host:", "none"},
      {"tcp:host:0", "none"},
      {"tcp:host:65536", "none"},
      {"tcp:host:-1", "none"},
      // An IPv6 address goes in brackets: without them, no port can be told.
      {"tcp:::1:80", "none"},
      {"tcp:a[b:80", "none"},
      {"tcp:a]b:80", "none"},
      {"tcp:[::1:80", "none"},
      {"tcp:[]:80", "none"},
      {"tcp:[[::1]]:80", "none"},
      {"telnet-tcp:", "none"},
      {"telnet-server:", "none"},
      {"telnet-server:--", "none"},
      {"telnet-server:-1", "none"},
      {"telnet-server: -", "none"},
      {"telnet-server:stdio", "none"},
      {"telnet-server", "none"},
      {"telnetserver:-", "none"},
      {"tcp-telnet:127.0.0.1:23", "none"},
      {"serial:/dev/ttyS0", "none"},
  };
  // The text is cut to 40 characters so that a failure of the longest case stays readable.
  for (const Case& c : cases) EXPECT_EQ(Fields(ParseLineSpec(c.text)), c.fields) << "'" << c.text.substr(0, 40) << "'";
}

}  // namespace
}  // namespace platform
