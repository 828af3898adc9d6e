// Signals for commands that run unattended. The first SIGTERM or SIGINT asks for a graceful
// stop: no further file is handed out, files in work finish. A second one ends the process at
// once, by the signal's default action. SIGHUP, when asked for, requests a reopening of the run
// log. The handlers only set flags and write to a pipe, so a watch loop can wait on it.
#pragma once

#include <signal.h>

#include <atomic>
#include <string>

namespace corvane::cli {

class SignalScope {
 public:
  // Installs the handlers (SIGHUP too when `hangup`); the destructor puts back what was there.
  // One scope at a time per process.
  explicit SignalScope(bool hangup);
  ~SignalScope();
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

  // True from the first SIGTERM or SIGINT on; the runner reads it between files.
  const std::atomic<bool>& Stop() const;
  // "SIGTERM" or "SIGINT": the signal that asked for the stop.
  std::string StopSignalName() const;
  // True once for each SIGHUP received since the last call.
  bool TakeHangup();
  // Readable after any handled signal; Drain empties it.
  int WakeFd() const;
  void Drain();

 private:
  bool hangup_;
  struct sigaction old_term_ {}, old_int_{}, old_hup_{};
};

}  // namespace corvane::cli
