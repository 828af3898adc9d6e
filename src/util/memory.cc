// Tested through the CSV writer's and the file reader's tests.
#include "util/memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvane::util {

void ReserveMore(std::string& s, std::size_t more) {
  const std::size_t want = s.size() + more;
  if (want <= s.capacity()) return;
  s.reserve(want);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (more < 4 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(s.data() + s.size());
  const auto end = reinterpret_cast<std::uintptr_t>(s.data() + s.capacity());
  const std::uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = end & ~(kHugePage - 1);
  // Advice only: where the kernel declines, the memory is the same, in small pages.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

}  // namespace corvane::util
