// The glyphs of code page 437, the PC's character set, in UTF-8.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// UTF-8 of the code page 437 glyph for a byte of 80h-FFh.
std::string_view Cp437ToUtf8(uint8_t byte);

}  // namespace platform
