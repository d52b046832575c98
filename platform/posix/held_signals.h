// Signals held back on the calling thread for a scope: what arrives in the
// meantime stays pending and is taken when the scope ends.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace platform {

class HeldSignals {
 public:
  // Every signal.
  HeldSignals() {
    sigset_t set;
    sigfillset(&set);
    Hold(set);
  }
  explicit HeldSignals(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    Hold(set);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  void Hold(const sigset_t& set) { pthread_sigmask(SIG_BLOCK, &set, &saved_); }
  sigset_t saved_;
};

}  // namespace platform
