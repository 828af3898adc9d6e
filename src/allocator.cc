// The program's allocator settings. Release builds allocate through mimalloc: a large input
// becomes millions of small record blocks, and where faulting in fresh memory one 4 KiB page at
// a time costs more than building the records, backing the allocator's memory with huge pages
// halves the time of a large file. Where the kernel gives no huge pages the option goes unused.
#include <mimalloc.h>

namespace {

// Runs before main, once the allocator itself has started.
[[gnu::constructor]] void useLargePages() { mi_option_enable(mi_option_large_os_pages); }

}  // namespace
