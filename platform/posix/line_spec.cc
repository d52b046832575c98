/*
 * Turns the text of a line setting into a LineSpec, judging its form alone. Fixed words and device
 * paths are tried first, then the prefix table, where the first match decides: a bad remainder
 * gives nothing and no later prefix is tried.
 */
#include "platform/posix/line_spec.h"

#include <climits>

#include "platform/decimal.h"

namespace platform {
namespace {

struct Prefixed {
  std::string_view prefix;
  LineKind kind;
};

// Longest first: "telnet-tcp:" and "telnet-server:" before "telnet:".
constexpr Prefixed kPrefixed[] = {
    {"telnet-server:", LineKind::kTelnetServer},
    {"telnet-tcp:", LineKind::kTelnetTcp},
    {"telnet:", LineKind::kTelnetDescriptor},
    {"tcp:", LineKind::kTcp},
    {"fd:", LineKind::kDescriptor},
};

}  // namespace

std::optional<LineSpec> ParseLineSpec(std::string_view text) {
  LineSpec spec;
  // The defaults already describe stdio: kind kStdio, descriptor -1.
  if (text == "stdio") return spec;
  // Tested before the table, where "telnet:" would match and "door32" fail as a number.
  if (text == "telnet:door32") {
    spec.kind = LineKind::kTelnetDoor32;
    return spec;
  }
  if (text.size() > 1 && text.front() == '/') {
    spec.kind = LineKind::kSerialDevice;
    spec.device = text;
    return spec;
  }
  for (const Prefixed& p : kPrefixed) {
    if (!text.starts_with(p.prefix)) continue;
    std::string_view rest = text.substr(p.prefix.size());
    spec.kind = p.kind;
    if (p.kind == LineKind::kTcp || p.kind == LineKind::kTelnetTcp) {
      std::optional<TcpTarget> target = ParseTcpTarget(rest);
      if (!target) return std::nullopt;
      spec.target = std::move(*target);
      return spec;
    }
    // The minimum of 0 below keeps "telnet-server:-1" from passing for this -1.
    if (p.kind == LineKind::kTelnetServer && rest == "-") {
      spec.descriptor = LineSpec::kStandardStreams;
      return spec;
    }
    std::optional<int> fd = ParseDecimalInt(rest, 0, INT_MAX);
    if (!fd) return std::nullopt;
    spec.descriptor = *fd;
    return spec;
  }
  return std::nullopt;
}

}  // namespace platform
