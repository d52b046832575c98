// One event for the sysop's log: how grave it is, who tells it and where,
// and what happened. A file's lines name the program, since the nodes and
// both doors may share one file; a syslog message leaves that to its tag.
#pragma once

#include <string>

namespace platform {

// The syslog severities the doors use.
enum class LogSeverity {
  kError,    // a start-up failure, an error exit, a run-time error
  kWarning,  // a file or directory that could not be read, output or a copy dropped
  kNotice,   // a lost carrier, a signal
  kInfo,     // a note: which drop file was read, words left alone
};

struct LogEntry {
  LogSeverity severity = LogSeverity::kNotice;
  std::string program;  // "tolvex"; empty: none named
  std::string place;    // the node directory; empty: none
  std::string text;

  // As a file holds it: "tolvex /srv/bbs/node1/: text".
  std::string Line() const {
    if (program.empty()) return Message();
    return program + (place.empty() ? "" : " " + place) + ": " + text;
  }
  // As a syslog message carries it after the tag: "/srv/bbs/node1/: text".
  std::string Message() const { return place.empty() ? text : place + ": " + text; }
};

}  // namespace platform
