// What the two programs' pagers share: when a page is full, and the plain
// prompt "Continue? [Y/n]:".
#pragma once

#include <cstdint>

#include "door/session.h"

namespace door {

// Reached or passed: a wrapped description may step over the page end. A
// screen length below 2 never pages.
bool PageFull(const Session& s, int32_t lines_shown);

// Asks "Continue? [Y/n]:" until Enter, Y or N in either case, then erases
// the prompt; false when the answer was N.
bool AskContinue(Session& s);

}  // namespace door
