// The five colour slots: built-in defaults, or the lines of the program's
// colour file.
#pragma once

#include "door/session.h"

namespace door {

void LoadColours(Session& s);
ColourTable DefaultColours();

}  // namespace door
