/*
 * Answers two questions about the --line text by parsing it afresh on each call; a text that does
 * not parse answers no to both.
 */
#include "door/start_options.h"

#include <optional>

#include "platform/posix/line_spec.h"

namespace door {

bool StartOptions::LineIsStdio() const {
  std::optional<platform::LineSpec> spec = platform::ParseLineSpec(line);
  return spec && spec->UsesStandardStreams();
}

bool StartOptions::LineIsTelnetServer() const {
  std::optional<platform::LineSpec> spec = platform::ParseLineSpec(line);
  return spec && spec->kind == platform::LineKind::kTelnetServer;
}

}  // namespace door
