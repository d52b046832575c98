/*
 * Checks how the doors' command line is read, mostly through tables whose rows hold the words
 * given and the result expected. Parse puts a program name in front of a row's words and runs
 * ParseStartOptions, and the loops compare the action, one field or the error text of what comes
 * back. Further tests run StartDoor with standard error caught in a temporary file, measure the
 * help text, and count the words beyond a program's operands. The tables share no state, so a new
 * case is a new row. A failed check prints the row's words, which is how a row is found again.
 */
#include "door/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "door/host_dropfiles.h"
#include "door/run.h"
#include "door/session.h"
#include "tests/str255_printing.h"
#include "tests/test_program.h"

namespace door {
namespace {

using Args = std::vector<std::string>;

// Puts "door" where a real argv has the program's name. The parser keeps that word, so in the
// tables below the program's first own word is arguments[1], not arguments[0].
ParsedStart Parse(const Args& args) {
  Args argv = {"door"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ParseStartOptions(argv);
}

// "(none)" keeps a setting that was never made apart from one made with an empty value. The map is
// const here, so it is searched with find; operator[] would need to insert.
std::string Setting(const StartOptions& o, const std::string& name) {
  auto it = o.settings.find(name);
  return it == o.settings.end() ? "(none)" : it->second;
}

// Zero can mark "no node given" because --node takes 1 to 999 only. Zero rows is a value a caller
// may give, so rows has to be an optional and is tested for being absent.
TEST(StartOptionsTest, NoOptionsIsTheUsualStart) {
  ParsedStart p = Parse({});
  EXPECT_EQ(p.action, StartAction::kRun);
  EXPECT_TRUE(p.options.drop_file.empty());
  EXPECT_EQ(p.options.node, 0);
  EXPECT_FALSE(p.options.rows);
  EXPECT_EQ(p.options.new_days, 7);
  EXPECT_TRUE(p.options.settings.empty());
  EXPECT_FALSE(p.options.line_given());
  EXPECT_EQ(p.options.arguments, Args{"door"});
}

// Rows sit on the edges of each range, such as 999 for --node and 65535 for --security, and cover
// the joined and separate spellings of a value. In the --flags row that expects 5, the marks in
// the first and third places set bits 0 and 2 of the first byte, 1 + 4; it also shows that small
// letters count and that the blanks between groups may be left out.
TEST(StartOptionsTest, CommandLinesAndWhatTheyGive) {
  struct Case {
    Args args;
    // Turns the one field a row is about into text, so that strings, numbers and optionals fit the
    // same table. The value_or fallbacks differ from what their rows expect, so an option that was
    // not taken shows up as a mismatch.
    std::function<std::string(const StartOptions&)> field;
    std::string expected;
  } cases[] = {
      {{"-d", "/n/DOOR32.SYS"}, [](auto& o) { return o.drop_file; }, "/n/DOOR32.SYS"},
      {{"--dropfile", "/n/door.sys"}, [](auto& o) { return o.drop_file; }, "/n/door.sys"},
      {{"--dropfile=/n/x"}, [](auto& o) { return o.drop_file; }, "/n/x"},
      {{"-d/n/DORINFO3.DEF"}, [](auto& o) { return o.drop_file; }, "/n/DORINFO3.DEF"},
      // A value that begins with '-' is still the option's value.
      {{"-d", "-odd"}, [](auto& o) { return o.drop_file; }, "-odd"},
      {{"--node", "3"}, [](auto& o) { return std::to_string(o.node); }, "3"},
      {{"--node=999"}, [](auto& o) { return std::to_string(o.node); }, "999"},
      {{"--rows", "0"}, [](auto& o) { return std::to_string(o.rows.value_or(-1)); }, "0"},
      {{"--rows=50"}, [](auto& o) { return std::to_string(o.rows.value_or(-1)); }, "50"},
      {{"--security", "0"}, [](auto& o) { return std::to_string(o.security.value_or(9)); }, "0"},
      {{"--security=65535"}, [](auto& o) { return std::to_string(o.security.value_or(9)); }, "65535"},
      {{"--flags", "X------- -------- -------- -------X"},
       [](auto& o) { return FlagsText(o.flags.value_or(FlagBytes{})); },
       "X------- -------- -------- -------X"},
      {{"--flags=x-x-----------------------------"},
       [](auto& o) { return std::to_string(o.flags.value_or(FlagBytes{})[0]); },
       "5"},
      {{"--line", "stdio"}, [](auto& o) { return o.line; }, "stdio"},
      {{"--rows", "30"}, [](auto& o) { return std::to_string(o.options_given); }, "1"},
      {{"--", "x"}, [](auto& o) { return std::to_string(o.options_given); }, "0"},
      {{"--new-days", "0"}, [](auto& o) { return std::to_string(o.new_days); }, "0"},
      {{"--new-days=999"}, [](auto& o) { return std::to_string(o.new_days); }, "999"},
      {{"--state", "/var/s"}, [](auto& o) { return o.state_directory; }, "/var/s"},
      {{"--log", "/var/log/d.log"}, [](auto& o) { return o.log; }, "/var/log/d.log"},
      {{"--log=syslog"}, [](auto& o) { return o.log; }, "syslog"},
      {{"--log", "syslog:/dev/log"}, [](auto& o) { return o.log; }, "syslog:/dev/log"},
      {{"--drive", "d=/srv/files"}, [](auto& o) { return Setting(o, "DOS_DRIVE_D"); }, "/srv/files"},
      {{"--drive=C=/bbs"}, [](auto& o) { return Setting(o, "DOS_DRIVE_C"); }, "/bbs"},
      {{"--ra", "C:\\BBS"}, [](auto& o) { return Setting(o, "RA"); }, "C:\\BBS"},
      {{"--charset", "cp437"}, [](auto& o) { return Setting(o, "DOOR_LOCAL_CHARSET"); }, "cp437"},
      {{"--charset=UTF-8"}, [](auto& o) { return Setting(o, "DOOR_LOCAL_CHARSET"); }, "UTF-8"},
      {{"--charset", "locale"}, [](auto& o) { return Setting(o, "DOOR_LOCAL_CHARSET"); }, "locale"},
      {{"--local-screen", "/tmp/s"}, [](auto& o) { return Setting(o, "DOOR_LOCAL_SCREEN"); }, "/tmp/s"},
      // Every line form, for every port.
      {{"-l", "stdio"}, [](auto& o) { return Setting(o, "FOSSIL_COM1"); }, "stdio"},
      {{"-lfd:0"}, [](auto& o) { return Setting(o, "FOSSIL_COM2"); }, "fd:0"},
      {{"--line", "telnet:7"}, [](auto& o) { return Setting(o, "FOSSIL_COM3"); }, "telnet:7"},
      {{"--line=telnet:door32"}, [](auto& o) { return Setting(o, "FOSSIL_COM4"); }, "telnet:door32"},
      {{"--line", "/dev/ttyUSB0"}, [](auto& o) { return Setting(o, "FOSSIL_COM1"); }, "/dev/ttyUSB0"},
      {{"--line", "tcp:127.0.0.1:2323"}, [](auto& o) { return Setting(o, "FOSSIL_COM1"); }, "tcp:127.0.0.1:2323"},
      {{"--line", "tcp:[::1]:65535"}, [](auto& o) { return Setting(o, "FOSSIL_COM1"); }, "tcp:[::1]:65535"},
      {{"--line", "telnet-tcp:localhost:1"},
       [](auto& o) { return Setting(o, "FOSSIL_COM1"); },
       "telnet-tcp:localhost:1"},
      {{"--line", "stdio"}, [](auto& o) { return std::to_string(o.line_given()); }, "1"},
      // The last of an option given twice wins.
      {{"--rows", "30", "--rows", "40"}, [](auto& o) { return std::to_string(*o.rows); }, "40"},
      // Options stand anywhere before "--": the words between them are the
      // program's, in their order; after "--" every word is.
      {{"--rows", "30", "AREA", "--rows", "40"},
       [](auto& o) { return std::to_string(*o.rows) + " " + std::to_string(o.arguments.size()) + o.arguments[1]; },
       "40 2AREA"},
      {{"AREA", "--log", "/var/log/d.log"},
       [](auto& o) { return o.arguments[1] + " " + o.log; },
       "AREA /var/log/d.log"},
      {{"AREA", "3", "-d", "/n", "1234"},
       [](auto& o) { return o.drop_file + " " + o.arguments[1] + o.arguments[2] + o.arguments[3]; },
       "/n AREA31234"},
      {{"AREA", "--", "--rows", "40"},
       [](auto& o) {
         // The "--" itself is dropped, not handed on: the words are door, AREA, --rows and 40, and
         // rows stays unset, which gives the leading 0.
         return std::to_string(o.rows.has_value()) + " " + o.arguments[1] + o.arguments[2] + o.arguments[3];
       },
       "0 AREA--rows40"},
      {{"--", "--rows"}, [](auto& o) { return std::to_string(o.rows.has_value()) + " " + o.arguments[1]; }, "0 --rows"},
      // With no option at all, every word is the program's, as ever.
      {{"AREA", "3", "1234"},
       [](auto& o) { return std::to_string(o.options_given) + o.arguments[1] + o.arguments[2] + o.arguments[3]; },
       "0AREA31234"},
      {{"-", "x"}, [](auto& o) { return o.arguments[1] + o.arguments[2]; }, "-x"},
      {{"--node", "2", "C:\\FILES\\"},
       [](auto& o) { return std::to_string(o.arguments.size()) + " " + o.arguments[1]; },
       "2 C:\\FILES\\"},
  };
  // --line is looked up under a different port from row to row, since one --line sets the line for
  // each of FOSSIL_COM1 to FOSSIL_COM4.
  for (const auto& c : cases) {
    std::string shown = ::testing::PrintToString(c.args);
    ParsedStart p = Parse(c.args);
    // This has to stop the test, not just note a failure: the field functions dereference rows and
    // index arguments, which is valid only after the line was read as the row expects.
    ASSERT_EQ(p.action, StartAction::kRun) << shown << ": " << p.error;
    EXPECT_EQ(c.field(p.options), c.expected) << shown;
    EXPECT_EQ(p.options.arguments.front(), "door") << shown;
  }
}

// The order of rank is error, then help, then version, wherever the words stand. The parser
// therefore has to read to the end of the options before it settles on an action.
TEST(StartOptionsTest, HelpAndVersionWhereverTheyStand) {
  struct Case {
    Args args;
    StartAction action;
  } cases[] = {
      {{"--help"}, StartAction::kHelp},
      {{"-h"}, StartAction::kHelp},
      {{"--version"}, StartAction::kVersion},
      {{"-V"}, StartAction::kVersion},
      {{"--rows", "3", "--help"}, StartAction::kHelp},
      {{"--help", "--version"}, StartAction::kHelp},
      {{"--version", "--help"}, StartAction::kHelp},
      // A bad option after --help is still an error.
      {{"--help", "--bogus"}, StartAction::kError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.args).action, c.action) << ::testing::PrintToString(c.args);
  }
  std::string help = HelpText(testing_support::TestProgram());
  // A hand-kept list of the long names: a new option has to be added here before its absence from
  // the help is noticed.
  for (const char* option :
       {"--dropfile", "--node", "--line", "--rows", "--security", "--flags", "--new-days", "--state", "--log",
        "--drive", "--ra", "--charset", "--local-screen", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// Many rows lie one step outside a range, such as 0 and 1000 for --node. Others guard the number
// reading: twenty nines do not fit in 64 bits, and fd:4294967299 is 2^32 + 3, which would pass as
// descriptor 3 if it were cut to 32 bits.
TEST(StartOptionsTest, BadCommandLinesNameTheOption) {
  struct Case {
    Args args;
    const char* names;  // what the error text must hold
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--bogus=1"}, "--bogus"},
      {{"-x"}, "-x"},
      {{"-xyz"}, "-x"},
      {{"--=3"}, "--"},
      {{"--Rows", "3"}, "--Rows"},
      {{"--rows"}, "--rows"},
      {{"-d"}, "-d"},
      {{"--dropfile="}, "--dropfile"},
      {{"--help=yes"}, "--help"},
      {{"-hV"}, "-h"},
      {{"--node", "0"}, "--node"},
      {{"--node", "1000"}, "--node"},
      {{"--node", "two"}, "--node"},
      {{"--node", "-1"}, "--node"},
      {{"--node", " 1"}, "--node"},
      {{"--rows", "1000"}, "--rows"},
      {{"--rows", "24x"}, "--rows"},
      {{"--rows="}, "--rows"},
      {{"--rows", "99999999999999999999"}, "--rows"},
      {{"--security", "65536"}, "--security"},
      {{"--security", "-1"}, "--security"},
      {{"--security", ""}, "--security"},
      {{"--flags", "X"}, "--flags"},
      {{"--flags", "X------- -------- --------"}, "--flags"},
      {{"--flags", "X------- -------- -------- -------Y"}, "--flags"},
      {{"--flags", "X-------- ------- -------- --------"}, "--flags"},
      {{"--new-days", "1000"}, "--new-days"},
      {{"--new-days", "-7"}, "--new-days"},
      {{"--state="}, "--state"},
      {{"--log="}, "--log"},
      {{"--log", "syslog:"}, "--log"},
      {{"--drive", "C"}, "--drive"},
      {{"--drive", "C="}, "--drive"},
      {{"--drive", "CD=/x"}, "--drive"},
      {{"--drive", "1=/x"}, "--drive"},
      {{"--charset", "latin1"}, "--charset"},
      {{"--charset="}, "--charset"},
      {{"--line", "bogus"}, "--line"},
      {{"--line="}, "--line"},
      {{"--line", "fd:"}, "--line"},
      {{"--line", "fd:x"}, "--line"},
      {{"--line", "telnet:"}, "--line"},
      {{"--line", "/"}, "--line"},
      {{"--line", "tcp:host"}, "--line"},
      {{"--line", "tcp:host:"}, "--line"},
      {{"--line", "tcp::23"}, "--line"},
      {{"--line", "tcp:host:0"}, "--line"},
      {{"--line", "tcp:host:65536"}, "--line"},
      {{"--line", "tcp:[::1:23"}, "--line"},
      {{"--line", "telnet-tcp:host"}, "--line"},
      {{"--line", "dev/ttyS0"}, "--line"},
      // An IPv6 address needs its brackets; a bracket is no host name.
      {{"--line", "tcp:::1:80"}, "--line"},
      {{"--line", "tcp:a[b:80"}, "--line"},
      {{"--line", "fd:-3"}, "--line"},
      {{"--line", "fd:4294967299"}, "--line"},
      // An error after good options is still the run's error.
      {{"--rows", "3", "--node", "x"}, "--node"},
      // An option after the program's words is read as any other, a
      // mistyped one too.
      {{"AREA", "--lgo", "/var/log/d.log"}, "--lgo"},
      {{"AREA", "--log"}, "--log"},
  };
  for (const auto& c : cases) {
    std::string shown = ::testing::PrintToString(c.args);
    ParsedStart p = Parse(c.args);
    EXPECT_EQ(p.action, StartAction::kError) << shown;
    // Only the option's name is required, so the wording of a message may change freely. For
    // "-xyz" the name is "-x", the letter that was not known.
    EXPECT_NE(p.error.find(c.names), std::string::npos) << shown << ": " << p.error;
    // StartDoor's output must hold a single newline at its very end, so the message cannot bring
    // one of its own.
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << shown;
  }
}

// StartDoor's own checks: a command-line error exits 64 before the door
// runs, whatever the program.
TEST(StartOptionsTest, StartDoorExits64OnABadCommandLine) {
  const Args bad[] = {
      {"testdoor", "--bogus"},
      {"testdoor", "--rows", "x", "AREA"},
      // A file that is no directory and no drop file of a known name.
      {"testdoor", "--dropfile", "/tmp/NOTADROP.TXT"},
  };
  for (const auto& args : bad) {
    // argv needs pointers to writable characters, and the table is const. The pointers lead into
    // this copy, so it must not change until StartDoor has returned.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    // The closing null follows the convention for main's argv; it is not counted, which is why the
    // count passed on is copy.size().
    argv.push_back(nullptr);
    // Set only by the door's body, so it shows whether StartDoor got as far as running the door.
    bool ran = false;
    // Standard error gets the line; keep the test's output clean.
    int saved = dup(STDERR_FILENO);
    FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    // Redirecting the descriptor, not the stream, catches the text however it is written to
    // standard error.
    dup2(fileno(sink), STDERR_FILENO);
    int code = StartDoor(static_cast<int>(copy.size()), argv.data(), testing_support::TestProgram(),
                         [&](Session&) { ran = true; });
    // Put back before the checks and before the sink is closed; otherwise descriptor 2 would go on
    // pointing at the temporary file for the rest of the test run.
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The sink and the redirected descriptor share one file position, which now stands behind the
    // text written, so reading must first go back to the start.
    std::rewind(sink);
    char text[512] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, sink);
    std::fclose(sink);
    std::string shown = ::testing::PrintToString(args);
    EXPECT_EQ(code, kCommandLineError) << shown;
    EXPECT_FALSE(ran) << shown;
    std::string line(text, n);
    EXPECT_TRUE(line.starts_with(args[0] + ": ")) << shown << ": " << line;
    EXPECT_TRUE(line.ends_with("\n")) << line;
    // The first newline is also the last character, so there is exactly one line. On empty output
    // both sides would be npos and agree; the two checks before this one are what fail then.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  }
}

// --help's head is the program's: its command, its operands and its line
// on what it does; the options that follow are the runtime's.
// Every drop-file format the doors read is named in the help, and no line
// of it is wider than a terminal.
TEST(HelpText, NamesEveryFormatWithinEightyColumns) {
  testing_support::TestProgram program;
  std::string help = HelpText(program);
  // The names come from DropFormats itself, so a format added there must be named in the help for
  // this to pass.
  for (const DropFormat& f : DropFormats()) EXPECT_NE(help.find(f.name), std::string::npos) << f.name;
  for (size_t at = 0; at < help.size();) {
    size_t end = help.find('\n', at);
    // The newline is not counted: a line of exactly 80 characters passes.
    EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
    at = end + 1;
  }
}

// The words beyond the program's operands (as many as its help names).
TEST(StartOptionsTest, AppendedWordsAreThoseBeyondTheOperands) {
  // The number of words in operands is the number of the program's words to skip. "FIRST SECOND"
  // skips two, so A B C leaves C, and an empty text skips none. Options and their values are gone
  // before the count: "--rows 3 AREA 3 --log x 1234" comes down to AREA 3 1234, and one operand
  // leaves 3 and 1234.
  struct Case {
    Args args;
    std::string_view operands;
    Args appended;
  } cases[] = {
      {{}, "THING", {}},
      {{"AREA"}, "THING", {}},
      {{"AREA", "3", "1234"}, "THING", {"3", "1234"}},
      {{"--rows", "3", "AREA", "3", "--log", "x", "1234"}, "THING", {"3", "1234"}},
      {{"3", "1234"}, "", {"3", "1234"}},
      {{"A", "B", "C"}, "FIRST SECOND", {"C"}},
  };
  for (const Case& c : cases) {
    // A test program whose operands can be set for each row. The view it holds points at the
    // table's string literal, which outlives it.
    struct Program : testing_support::TestProgram {
      std::string_view named;
      std::string_view Operands() const override { return named; }
    } program;
    program.named = c.operands;
    EXPECT_EQ(AppendedWords(Parse(c.args).options, program), c.appended) << ::testing::PrintToString(c.args);
  }
}

TEST(HelpText, StartsWithTheProgramsUsageAndSummary) {
  testing_support::TestProgram program;
  std::string help = HelpText(program);
  // The command, operands and second line come from TestProgram; "With no options " is where the
  // runtime's own text takes over.
  EXPECT_TRUE(help.starts_with("Usage: testdoor [OPTION]... THING\nDoes what a test asks.\nWith no options ")) << help;
  // The newline in front ties the entry to the start of a line, and the exact blanks hold the
  // column in which the descriptions begin.
  EXPECT_NE(help.find("\n  -h, --help            this text\n"), std::string::npos) << help;
}

}  // namespace
}  // namespace door
