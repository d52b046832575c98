#include "door/start_options.h"

#include <gtest/gtest.h>

#include "tests/test_program.h"

namespace door {
namespace {

// --help's head is the program's: its command, its operands and its line
// on what it does; the options that follow are the runtime's.
TEST(HelpText, StartsWithTheProgramsUsageAndSummary) {
  testing_support::TestProgram program;
  std::string help = HelpText(program);
  // One comparison covers the order of the head: command, option marker, operands, summary, then
  // the start of the fixed text. It also fixes the single spaces and line breaks between them.
  EXPECT_TRUE(help.starts_with("Usage: testdoor [OPTION]... THING\nDoes what a test asks.\nWith no options ")) << help;
  // The newlines on both sides pin the whole line, including its column layout.
  EXPECT_NE(help.find("\n  -h, --help            this text\n"), std::string::npos) << help;
}

}  // namespace
}  // namespace door
