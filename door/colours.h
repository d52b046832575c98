// The five colour slots: built-in defaults, or the lines of tolvex.cfg.
#pragma once

#include "door/session.h"

namespace door {

void LoadColours(Session& s);
ColourTable DefaultColours();

}  // namespace door
