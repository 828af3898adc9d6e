// The ZIP container of a workbook, opened read-only from bytes in memory. Parts are streamed
// out inflated in chunks; the sizes the archive declares are not trusted, so each part is
// counted as it inflates and refused once it passes Limits::max_part_bytes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "format/xlsx/limits.h"
#include "util/error.h"

struct zip;

namespace corvane::format::xlsx {

class Package {
 public:
  // Opens the archive in `bytes`, which must outlive the package. Checks the archive's
  // consistency up front. Errors: "empty input", "opening package: <reason>".
  static util::Result<Package> Open(std::string_view bytes, const Limits& limits);

  Package(Package&&) noexcept;
  Package& operator=(Package&&) noexcept;
  ~Package();

  // Whether the archive holds a part of this name (exact, else ignoring letter case).
  bool Has(std::string_view name) const;

  // The size part `name` says it inflates to, capped at the part limit (0 when missing): a
  // hint for reserving memory, never trusted beyond that.
  std::uint64_t SizeHint(std::string_view name) const;

  // Hands the inflated bytes of part `name` to `sink` in order, chunk by chunk; stops at the
  // first error `sink` returns. Errors: "missing part %q", "part %q: <reason>",
  // "part %q inflates beyond the limit of %d bytes".
  util::Status Stream(std::string_view name,
                      const std::function<util::Status(std::string_view chunk)>& sink) const;

 private:
  Package(struct zip* archive, const Limits& limits) : zip_(archive), limits_(limits) {}
  struct zip* zip_ = nullptr;
  Limits limits_;
};

}  // namespace corvane::format::xlsx
