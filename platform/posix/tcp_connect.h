// The door's own connection to a host that listens for it on a TCP port
// (usually on loopback): the address as a setting names it, and a connect
// that neither hangs nor outlives a terminating signal.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/signals.h"
#include "platform/posix/unique_fd.h"

namespace platform {

struct TcpTarget {
  std::string host;  // a name, an IPv4 address or an IPv6 address (no brackets)
  uint16_t port = 0;
};

// "HOST:PORT": HOST a name or an IPv4 address, or an IPv6 address in
// brackets ("[::1]:2323"); PORT 1-65535 in decimal digits. Nothing when
// the text is not of that form.
std::optional<TcpTarget> ParseTcpTarget(std::string_view text);

// The longest a host may take to resolve and accept the door.
inline constexpr std::chrono::milliseconds kConnectLimit = std::chrono::seconds(10);

// A connected socket (non-blocking, close-on-exec, no Nagle delay: a
// prompt goes out as it is flushed), tried address by address. Nothing
// when no address takes the connection within `limit`, or once a
// terminating signal has come; a refusal or an unreachable network fails
// at once.
UniqueFd ConnectTcp(const TcpTarget& target, const SignalWatch* signals,
                    std::chrono::milliseconds limit = kConnectLimit);

}  // namespace platform
