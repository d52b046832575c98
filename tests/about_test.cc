// What the three programs say of themselves: --version and -V give the
// version of the build, LICENSE's copyright line and the licence's name, as
// GNU programs do; --help starts with the usage line and ends with where the
// manual and the hosting guide are. No session runs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"

namespace {

using testing_support::RunTool;
using testing_support::ToolRun;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// LICENSE's "Copyright (c) YEAR HOLDER" as a program shows it: "(C)".
std::string LicenceCopyright() {
  for (const std::string& line : Lines(testing_support::ReadFile(LICENSE_PATH))) {
    if (line.starts_with("Copyright (c) ")) return "Copyright (C) " + line.substr(14);
  }
  return "";
}

struct Program {
  const char* path;
  const char* name;
};
const Program kPrograms[] = {{TOLVEX_PATH, "tolvex"}, {KIMBRA_PATH, "kimbra"}, {AREAS_TOOL_PATH, "tolvex-areas"}};

TEST(About, VersionGivesTheCopyrightAndTheLicence) {
  std::string copyright = LicenceCopyright();
  ASSERT_EQ(copyright, "Copyright (C) 2026 The Tolvex and Kimbra authors");
  testing_support::TempDir dir;
  for (const Program& p : kPrograms) {
    for (const char* ask : {"--version", "-V"}) {
      ToolRun r = RunTool(p.path, {ask}, dir.path());
      EXPECT_EQ(r.exit_code, 0) << p.name << " " << ask;
      EXPECT_EQ(r.err, "") << p.name << " " << ask;
      std::vector<std::string> lines = Lines(r.out);
      ASSERT_GE(lines.size(), 3u) << p.name << " " << ask << ":\n" << r.out;
      EXPECT_EQ(lines[0], std::string(p.name) + " " + DOORS_VERSION_TEXT) << ask;
      EXPECT_EQ(lines[1], copyright) << p.name << " " << ask;
      EXPECT_TRUE(lines[2].starts_with("License MIT")) << p.name << " " << ask << ": " << lines[2];
    }
  }
}

TEST(About, HelpEndsWithWhereTheManualIs) {
  testing_support::TempDir dir;
  for (const Program& p : kPrograms) {
    for (const char* ask : {"--help", "-h"}) {
      ToolRun r = RunTool(p.path, {ask}, dir.path());
      EXPECT_EQ(r.exit_code, 0) << p.name << " " << ask;
      EXPECT_TRUE(r.out.starts_with("Usage: " + std::string(p.name) + " ")) << p.name << " " << ask << ":\n" << r.out;
      std::vector<std::string> lines = Lines(r.out);
      ASSERT_GE(lines.size(), 4u) << p.name;
      // A blank line, the manual page, the hosting guide where the package
      // installs its documentation.
      EXPECT_EQ(lines[lines.size() - 3], "") << p.name;
      EXPECT_EQ(lines[lines.size() - 2], "The manual: man " + std::string(p.name)) << p.name;
      EXPECT_TRUE(lines.back().starts_with("Hooking the doors into a host: /")) << p.name << ": " << lines.back();
      EXPECT_TRUE(lines.back().ends_with("/share/doc/tolvex-kimbra/hosting.md")) << p.name << ": " << lines.back();
    }
  }
}

}  // namespace
