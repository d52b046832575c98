// What the programs say of themselves besides their work: the lines of
// --version, and where --help sends the reader for the rest.
#pragma once

#include <string>
#include <string_view>

namespace door {

// The doors' version, the same for every program of the package.
std::string_view DoorsVersion();

// "COMMAND VERSION", the copyright and the licence, as GNU programs give them.
std::string VersionText(std::string_view command);

// The end of --help, after a blank line: the manual page and the hosting
// guide.
std::string ManualText(std::string_view command);

}  // namespace door
