/*
 * Both texts are joined around the command name passed in; VersionText ends its last line, while
 * ManualText starts with a newline to stand apart from the help text before it.
 */
#include "door/about.h"

#include "door/version.h"

namespace door {

std::string_view DoorsVersion() { return kVersion; }

std::string VersionText(std::string_view command) {
  return std::string(command) + " " + kVersion + "\n" + kCopyright + "\n" + kLicence +
         "\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string ManualText(std::string_view command) {
  return "\nThe manual: man " + std::string(command) + "\nHooking the doors into a host: " + kDocDirectory +
         "/hosting.md\n";
}

}  // namespace door
