// How a test's failure shows a Str255: as its text, not as its bytes.
#pragma once

#include <ostream>

#include "door/str255.h"

namespace door {

inline std::ostream& operator<<(std::ostream& os, const Str255& s) { return os << s.view(); }

}  // namespace door
