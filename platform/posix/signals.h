// Terminating signals (SIGTERM, SIGHUP, SIGINT) turn into a flag that the
// machine reads as "nobody is on the line any more", and wake any wait;
// SIGPIPE is ignored so that a vanished peer is a failed write, not death.
#pragma once

namespace platform {

class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  bool Raised() const;
  // Readable once a signal has arrived; for poll().
  int wake_fd() const { return pipe_[0]; }

 private:
  int pipe_[2] = {-1, -1};
};

}  // namespace platform
