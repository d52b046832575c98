// Descriptors 0, 1 and 2 are open before the door opens anything. Started
// with one of them closed, the door would find its own pipe, file or socket
// under that number and read its own screen output as keys; on /dev/null
// instead, a closed standard input is a keyboard that nobody types on and
// a closed output a screen that nobody sees.
#pragma once

namespace platform {

class StandardDescriptors {
 public:
  StandardDescriptors();
};

}  // namespace platform
