// Large buffers that are written once, front to back.
#pragma once

#include <cstddef>
#include <string>

namespace corvane::util {

// Reserves room in `s` for `more` bytes past its end. A large new reservation asks for huge
// pages: on virtual machines, faulting in (and later freeing) 100 MB as 4 KiB pages costs
// several times what filling it does.
void ReserveMore(std::string& s, std::size_t more);

}  // namespace corvane::util
