/*
 * Sends the operator's messages to standard error, unless that is the same file as the caller's
 * line. Until LineOpened or Flush settles the place, Say queues; afterwards it writes at once or
 * drops the message.
 */
#include "platform/posix/operator_messages.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  // A descriptor that fstat rejects, such as a closed one, counts as a different file.
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool StandardErrorIsTheConnection() {
  struct stat st {};
  if (fstat(STDERR_FILENO, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  return SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO);
}

void OperatorMessages::Say(std::string line) {
  if (place_ == Place::kUnknown) {
    held_.push_back(std::move(line));
  } else if (place_ == Place::kStandardError) {
    Write(line);
  }
}

void OperatorMessages::LineOpened(int read_fd, int write_fd) {
  bool callers = SameFile(STDERR_FILENO, read_fd) || SameFile(STDERR_FILENO, write_fd);
  place_ = callers ? Place::kNowhere : Place::kStandardError;
  Flush();
}

void OperatorMessages::Flush() {
  // With no line announced, standard error becomes the place, so later messages skip the queue.
  if (place_ == Place::kUnknown) place_ = Place::kStandardError;
  if (place_ == Place::kStandardError) {
    for (const std::string& line : held_) Write(line);
  }
  held_.clear();
}

void OperatorMessages::Write(const std::string& line) const {
  // One write: the line is whole beside any other output there.
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace platform
