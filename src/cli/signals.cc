// Signal handlers: only lock-free atomics and write(2), both safe in a handler. The wake pipe
// is non-blocking, so a handler never waits on a full pipe.
//
// Tested by tests/cli/watch_cmd_test.cc and tests/e2e/hotfolder_test.cc.
#include "cli/signals.h"

#include <fcntl.h>
#include <unistd.h>

namespace corvane::cli {
namespace {

std::atomic<bool> g_stop{false};
std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_hangup{false};
int g_wake[2] = {-1, -1};

void wake() {
  const char c = 0;
  [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &c, 1);
}

void onStop(int sig) {
  if (g_stop.exchange(true)) {
    // The second request: end now.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  g_stop_signal = sig;
  wake();
}

void onHangup(int) {
  g_hangup = true;
  wake();
}

void install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, old);
}

}  // namespace

SignalScope::SignalScope(bool hangup) : hangup_(hangup) {
  g_stop = false;
  g_stop_signal = 0;
  g_hangup = false;
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  install(SIGTERM, onStop, &old_term_);
  install(SIGINT, onStop, &old_int_);
  if (hangup_) install(SIGHUP, onHangup, &old_hup_);
}

SignalScope::~SignalScope() {
  ::sigaction(SIGTERM, &old_term_, nullptr);
  ::sigaction(SIGINT, &old_int_, nullptr);
  if (hangup_) ::sigaction(SIGHUP, &old_hup_, nullptr);
}

const std::atomic<bool>& SignalScope::Stop() const { return g_stop; }

std::string SignalScope::StopSignalName() const {
  return g_stop_signal == SIGINT ? "SIGINT" : "SIGTERM";
}

bool SignalScope::TakeHangup() { return g_hangup.exchange(false); }

int SignalScope::WakeFd() const { return g_wake[0]; }

void SignalScope::Drain() {
  char buf[64];
  while (g_wake[0] >= 0 && ::read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace corvane::cli
