// Text for the operator's eyes: messages on standard error and lines of
// the sysop's log, read on a terminal. No name, path or caller's text in
// them may act on that terminal or make a line of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `text` with every control shown as '?': C0 controls and DEL, the C1
// controls in their UTF-8 form (C2 80 to C2 9F, one '?' each), and any
// byte 80h-9Fh that is not part of a well-formed UTF-8 sequence. Other
// bytes stay as they are.
std::string PrintableText(std::string_view text);

// A name or value within a message: PrintableText of its first
// `shown` bytes between single quotes, "..." after it when it is longer.
std::string QuotedText(std::string_view text, size_t shown = 80);

}  // namespace platform
