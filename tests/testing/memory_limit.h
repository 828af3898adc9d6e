// Runs a piece of a test in a child process whose address space is capped, so that a case that
// needs memory out of proportion to its input fails there (an allocation fails, or the child is
// killed) instead of exhausting the machine. Sanitizer runtimes reserve terabytes of address
// space up front, so such cases are skipped in sanitizer builds.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace corvane::testlimits {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryLimitsWork = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kMemoryLimitsWork = false;
#else
inline constexpr bool kMemoryLimitsWork = true;
#endif
#else
inline constexpr bool kMemoryLimitsWork = true;
#endif

// Runs `work` in a child whose address space may grow by at most `extra_bytes` beyond what the
// test process holds now. Returns "" when `work` returned true, else what went wrong.
inline std::string RunWithinMemory(std::size_t extra_bytes, const std::function<bool()>& work) {
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    rlimit limit{now + extra_bytes, now + extra_bytes};
    ::setrlimit(RLIMIT_AS, &limit);
    int code = 3;
    try {
      code = work() ? 0 : 1;
    } catch (const std::exception&) {
      code = 2;
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case 0: return "";
    case 1: return "wrong result";
    case 2: return "an exception (out of memory?)";
    default: return "exit status " + std::to_string(WEXITSTATUS(status));
  }
}

}  // namespace corvane::testlimits
