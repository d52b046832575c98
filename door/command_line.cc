/*
 * Turns the program's arguments into a ParsedStart and writes the help text. ParseStartOptions
 * sorts the words into options and plain arguments, finds each option in kOptions and hands its
 * value to Apply, which checks and stores it. The first error ends the parse. AppendedWords works
 * on the result afterwards, and counts on the program's own name standing first among the
 * arguments.
 */
#include "door/command_line.h"

#include <string_view>

#include "door/about.h"
#include "door/host_dropfiles.h"
#include "door/session.h"
#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/posix/line_spec.h"
#include "platform/shown_text.h"

namespace door {
namespace {

using platform::AsciiUpper;

// A whole number from `least` to `most`, nothing otherwise.
std::optional<int> Number(std::string_view text, int least, int most) {
  return platform::ParseDecimalInt(text, least, most);
}

// The long name is also the key that Apply compares, even when the short letter was typed. A new
// option needs a row in kOptions and a branch in Apply: without the branch it would be accepted
// and do nothing.
struct OptionSpec {
  std::string_view long_name;
  char short_name;  // 0: none
  bool takes_value;
};

constexpr OptionSpec kOptions[] = {
    {"dropfile", 'd', true},   {"node", 0, true},    {"line", 'l', true},     {"rows", 0, true},
    {"security", 0, true},     {"flags", 0, true},   {"new-days", 0, true},   {"state", 0, true},
    {"log", 0, true},          {"drive", 0, true},   {"ra", 0, true},         {"charset", 0, true},
    {"local-screen", 0, true}, {"help", 'h', false}, {"version", 'V', false},
};

// Applies one option; an error text when its value will not do.
std::string Apply(std::string_view name, std::string_view value, ParsedStart& p) {
  StartOptions& o = p.options;
  if (name == "help") {
    p.action = StartAction::kHelp;
  } else if (name == "version") {
    // Help wins over version in either order: "-h -V" stays at help here, and "-V -h" is
    // overwritten above.
    if (p.action != StartAction::kHelp) p.action = StartAction::kVersion;
  } else if (name == "dropfile") {
    // Whether it is a directory or a drop file of a known name is seen
    // where the file system is.
    if (value.empty()) return "--dropfile: no path given";
    o.drop_file = value;
  } else if (name == "node") {
    auto n = Number(value, 1, 999);
    if (!n) return "--node: not a node number (1-999): " + Quoted(value);
    o.node = *n;
  } else if (name == "line") {
    if (!platform::ParseLineSpec(value)) return "--line: not a line: " + Quoted(value);
    o.line = value;
    // One line serves all four ports, so the setting is there under whichever of FOSSIL_COM1 to
    // FOSSIL_COM4 is looked up. Assigning over an old value lets the last --line win.
    for (char port : {'1', '2', '3', '4'}) o.settings.insert_or_assign(std::string("FOSSIL_COM") + port, value);
  } else if (name == "rows") {
    auto n = Number(value, 0, 999);
    if (!n) return "--rows: not a number of rows (0-999): " + Quoted(value);
    o.rows = *n;
  } else if (name == "security") {
    auto n = Number(value, 0, 65535);
    if (!n) return "--security: not a security level (0-65535): " + Quoted(value);
    // The range checked above ends at the most a uint16_t holds, so the cast loses nothing.
    o.security = static_cast<uint16_t>(*n);
  } else if (name == "flags") {
    auto flags = ParseFlagsText(value);
    if (!flags) return "--flags: not four groups of eight X or - (flag 1 first): " + Quoted(value);
    o.flags = *flags;
  } else if (name == "new-days") {
    auto n = Number(value, 0, kMostNewDays);
    if (!n) return "--new-days: not a number of days (0-" + std::to_string(kMostNewDays) + "): " + Quoted(value);
    o.new_days = *n;
  } else if (name == "state") {
    if (value.empty()) return "--state: no directory given";
    o.state_directory = value;
  } else if (name == "log") {
    // "syslog:" promises a socket and names none, so it is refused, while plain "syslog" passes.
    if (value.empty() || value == "syslog:") return "--log: no file given";
    o.log = value;
  } else if (name == "drive") {
    // X=DIR: what DOS drive X: stands for.
    if (value.size() < 3 || value[1] != '=' ||
        !((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'))) {
      return "--drive: not LETTER=DIRECTORY: " + Quoted(value);
    }
    // The letter is upper-cased for the setting's name: "c=/bbs" sets DOS_DRIVE_C to "/bbs". The
    // check above asks for three characters, so "C=" with no directory is refused.
    o.settings.insert_or_assign("DOS_DRIVE_" + AsciiUpper(value.substr(0, 1)), value.substr(2));
  } else if (name == "ra") {
    o.settings.insert_or_assign("RA", value);
  } else if (name == "charset") {
    std::string v = AsciiUpper(value);
    if (v != "CP437" && v != "UTF-8" && v != "UTF8" && v != "LOCALE") {
      return "--charset: not cp437, utf-8 or locale: " + Quoted(value);
    }
    // Only the check ignores case; the value is kept as it was typed.
    o.settings.insert_or_assign("DOOR_LOCAL_CHARSET", value);
  } else if (name == "local-screen") {
    o.settings.insert_or_assign("DOOR_LOCAL_SCREEN", value);
  }
  return {};
}

// Names must match in full, so "--sec" is unknown. The pointer leads into kOptions and stays good
// for the whole run.
const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.long_name == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& spec : kOptions) {
    // Rows without a short letter hold 0, which must not count as a letter that could match.
    if (spec.short_name != 0 && spec.short_name == name) return &spec;
  }
  return nullptr;
}

// `text` broken at blanks into lines of at most `width` columns, each
// indented by `indent`.
std::string Wrapped(std::string_view text, size_t indent, size_t width) {
  std::string out, line;
  while (!text.empty()) {
    size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // The 1 is the blank before the word. With indent 24 and width 80, a line of 50 characters
    // takes a word of 5 (24 + 50 + 1 + 5 = 80) but not one of 6. A word too long for any line is
    // not cut: it gets a line to itself and runs past the width.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

// Starts from a fresh ParsedStart, so nothing stored before the error reaches the caller.
ParsedStart Failed(std::string message) {
  ParsedStart p;
  p.action = StartAction::kError;
  p.error = std::move(message);
  return p;
}

}  // namespace

std::string Quoted(std::string_view value) { return platform::QuotedText(value); }

ParsedStart ParseStartOptions(const std::vector<std::string>& argv) {
  ParsedStart p;
  // The program's own name stays at the front, where AppendedWords skips it.
  if (!argv.empty()) p.options.arguments.push_back(argv[0]);
  size_t i = 1;
  for (; i < argv.size(); ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      // Steps past the "--" itself, so that the last loop copies the words after it untouched,
      // even those that begin with a minus sign.
      ++i;
      break;
    }
    // Options may stand before and after the program's own words (kimbra's
    // area, and what a host appends); only "--" ends them.
    if (arg.size() < 2 || arg[0] != '-') {
      // Empty words and a lone "-" land here too, being shorter than two characters.
      p.options.arguments.emplace_back(arg);
      continue;
    }
    const OptionSpec* spec = nullptr;
    // Unset means that no value was joined to the option, which differs from an empty one:
    // "--state=" passes an empty value on to Apply, while "--state" takes the next word.
    std::optional<std::string_view> value;
    std::string shown(arg);
    if (arg.starts_with("--")) {
      std::string_view name = arg.substr(2);
      // Only the first equals sign divides, so "--drive=C=/bbs" gives the name "drive" and the
      // value "C=/bbs".
      if (size_t eq = name.find('='); eq != std::string_view::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        shown = "--" + std::string(name);
      }
      spec = FindLong(name);
    } else {
      spec = FindShort(arg[1]);
      shown = std::string(arg.substr(0, 2));
      // What follows the letter is its value, so "-d/bbs" works but short options cannot be
      // bundled: "-hV" is -h with the value "V", which is refused below.
      if (arg.size() > 2) value = arg.substr(2);
    }
    if (spec == nullptr) return Failed("unknown option " + Quoted(shown) + " (see --help)");
    if (!spec->takes_value && value) return Failed("option " + Quoted(shown) + " takes no value");
    if (spec->takes_value && !value) {
      if (i + 1 >= argv.size()) return Failed("option " + Quoted(shown) + " needs a value");
      // The next word is taken whatever it looks like: "--log --help" sets the log to "--help".
      // The step of i keeps it from being read again as an option.
      value = argv[++i];
    }
    std::string error = Apply(spec->long_name, value.value_or(""), p);
    if (!error.empty()) return Failed(error);
    // Plain arguments and "--" leave this unset; a host may pass such words without any option
    // being meant.
    p.options.options_given = true;
  }
  for (; i < argv.size(); ++i) p.options.arguments.push_back(argv[i]);
  return p;
}

std::vector<std::string> AppendedWords(const StartOptions& options, const ProgramHooks& program) {
  // As many as the words that the help's usage line names.
  size_t operands = 0;
  bool in_word = false;
  for (char c : program.Operands()) {
    // A word is counted at its first character, so runs of blanks add nothing and the last word
    // needs no blank after it.
    if (c != ' ' && !in_word) ++operands;
    in_word = c != ' ';
  }
  size_t first = 1 + operands;  // after the program's own name
  // With two operands, first is 3: a name and three words leave just the third. Fewer words must
  // return here, or the range below would start past the end.
  if (options.arguments.size() <= first) return {};
  return {options.arguments.begin() + static_cast<long>(first), options.arguments.end()};
}

std::string HelpText(const ProgramHooks& program) {
  std::string usage = "Usage: " + std::string(program.CommandName()) + " [OPTION]...";
  if (!program.Operands().empty()) usage += " " + std::string(program.Operands());
  // The options and ranges in this text are written by hand, apart from kOptions and Apply, and
  // must be changed along with them. The drop file formats are wrapped at indent 24, the column
  // where the descriptions start.
  return usage + "\n" + std::string(program.Summary()) + "\n" +
         "With no options the drop files DORINFO1.DEF and EXITINFO.BBS are read from the\n"
         "current directory. With any option, the newest drop file there (or in -d's\n"
         "directory) is read as its host writes it, with EXITINFO.BBS beside it if any.\n"
         "Options may come anywhere before '--', long ones written in full; words after\n"
         "the program's own are left alone (a host may append some).\n"
         "\n"
         "  -d, --dropfile PATH   the host's drop file, or the directory that holds it:\n" +
         Wrapped(DropFormatNames(), 24, 80) +
         "      --node N          with a directory: read DORINFON.DEF (10-15: or A-F)\n"
         "  -l, --line SPEC       the caller's line: stdio, fd:N, telnet:N, telnet:door32,\n"
         "                        a serial device, tcp:HOST:PORT, telnet-tcp:HOST:PORT,\n"
         "                        telnet-server:N or telnet-server:- (the door is the\n"
         "                        telnet server, on N or standard input and output);\n"
         "                        wins over the line the drop file names\n"
         "      --rows N          the caller's screen length, whatever a record gives\n"
         "      --security N      the caller's security level when no record gives one\n"
         "      --flags FLAGS     the caller's flags when no record gives them: four\n"
         "                        groups of eight X (set) or - (clear), flag 1 first\n"
         "      --new-days N      with no last call known, new means the last N days (7)\n"
         "      --state DIR       keep each caller's last scan in DIR\n"
         "      --log FILE        log failures, files that cannot be read, lost carriers\n"
         "                        to FILE, or to syslog with 'syslog' (or 'syslog:SOCKET')\n"
         "      --drive X=DIR     DOS drive X: is the host directory DIR (as DOS_DRIVE_X)\n"
         "      --ra DIR          the host's system directory, as the variable RA\n"
         "      --charset CHARSET the local screen: cp437, utf-8 or locale\n"
         "      --local-screen FILE  the operator's copy when the caller is on stdio\n"
         "  -h, --help            this text\n"
         "  -V, --version         the version\n" +
         ManualText(program.CommandName());
}

}  // namespace door
