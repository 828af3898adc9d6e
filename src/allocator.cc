// The program's allocator settings. Release builds allocate through mimalloc: a large input
// becomes millions of small record blocks, and where faulting in fresh memory one 4 KiB page at
// a time costs more than building the records, backing the allocator's memory with huge pages
// halves the time of a large file. Where the kernel gives no huge pages the option goes unused.
//
// mimalloc commits a thread's first segment piece by piece unless told not to; memory committed
// in pieces cannot be backed by huge pages, so the records a large file's router keeps (tens of
// megabytes) would be faulted in 4 KiB at a time, some 20,000 faults, a tenth of such a run.
#include <mimalloc.h>

namespace {

// Runs before main, once the allocator itself has started.
[[gnu::constructor]] void tuneAllocator() {
  mi_option_enable(mi_option_large_os_pages);
  mi_option_set(mi_option_eager_commit_delay, 0);
}

}  // namespace
