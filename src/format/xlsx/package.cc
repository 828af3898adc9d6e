// ZIP access through libzip: the archive is opened from a buffer source, and parts are read
// through zip_fread into a fixed buffer, counting inflated bytes.
// Tested by tests/format/xlsx/workbook_test.cc.
#include "format/xlsx/package.h"

#include <zip.h>

#include <algorithm>
#include <utility>

#include "util/quote.h"

namespace corvane::format::xlsx {

namespace {
// Opens an in-memory ZIP archive read-only and gives access to its parts by name. A Package owns
// one libzip handle, which passes on when it is moved and is discarded on destruction or move
// assignment. Has, SizeHint and Stream first turn a name into an entry index through locate, where
// a negative index means there is no such part. Stream then inflates the entry chunk by chunk into
// the caller's sink, until the data ends, an error occurs or the part limit is passed.
constexpr std::size_t kChunk = 64 * 1024;
}  // namespace

util::Result<Package> Package::Open(std::string_view bytes, const Limits& limits) {
  if (bytes.empty()) return util::Fail("empty input");
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, since the source only borrows the caller's bytes.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    return util::Fail("opening package: " + reason);
  }
  // Without ZIP_CHECKCONS: packages whose local and central headers disagree on details such
  // as a timestamp open in other readers, and every part is still read through the central
  // directory's entry with our own caps on inflated bytes.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    // libzip takes over the source only when the open succeeds, so on failure it must still be
    // freed here.
    zip_source_free(source);
    return util::Fail("opening package: " + reason);
  }
  zip_error_fini(&error);
  return Package(archive, limits);
}

Package::Package(Package&& other) noexcept
    : zip_(std::exchange(other.zip_, nullptr)), limits_(other.limits_) {}

Package& Package::operator=(Package&& other) noexcept {
  // Self-assignment would otherwise discard the handle and go on holding it.
  if (this != &other) {
    if (zip_ != nullptr) zip_discard(zip_);
    zip_ = std::exchange(other.zip_, nullptr);
    limits_ = other.limits_;
  }
  return *this;
}

Package::~Package() {
  if (zip_ != nullptr) zip_discard(zip_);
}

namespace {
zip_int64_t locate(zip_t* archive, std::string_view name) {
  std::string n(name);
  zip_int64_t index = zip_name_locate(archive, n.c_str(), ZIP_FL_ENC_GUESS);
  // Runs only when the exact search fails, so an exact name wins over one differing in case.
  if (index < 0) index = zip_name_locate(archive, n.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
  return index;
}
}  // namespace

bool Package::Has(std::string_view name) const { return locate(zip_, name) >= 0; }

std::uint64_t Package::SizeHint(std::string_view name) const {
  zip_int64_t index = locate(zip_, name);
  zip_stat_t st;
  zip_stat_init(&st);
  // An entry whose size is not recorded also yields 0, just as a missing one does.
  if (index < 0 || zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      (st.valid & ZIP_STAT_SIZE) == 0) {
    return 0;
  }
  return std::min<std::uint64_t>(st.size, limits_.max_part_bytes);
}

util::Status Package::Stream(std::string_view name,
                             const std::function<util::Status(std::string_view)>& sink) const {
  zip_int64_t index = locate(zip_, name);
  if (index < 0) return util::Fail("missing part " + util::Quote(name));
  struct Closer {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
  };
  // Closes the entry on every way out, even when the sink throws.
  std::unique_ptr<zip_file_t, Closer> opened(
      zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0));
  zip_file_t* file = opened.get();
  if (file == nullptr) {
    return util::Fail("part " + util::Quote(name) + ": " + zip_strerror(zip_));
  }
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::uint64_t total = 0;
  util::Status status = util::Ok();
  while (true) {
    zip_int64_t n = zip_fread(file, buffer.get(), kChunk);
    if (n < 0) {
      status = util::Fail("part " + util::Quote(name) + ": " + zip_file_strerror(file));
      break;
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Tested before the sink is called, so the chunk that crosses the limit is not passed on; a
    // part of exactly the limit is accepted.
    if (total > limits_.max_part_bytes) {
      status = util::Failf("part {} inflates beyond the limit of {} bytes", util::Quote(name),
                           limits_.max_part_bytes);
      break;
    }
    status = sink(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    if (!status) break;
  }
  return status;
}

}  // namespace corvane::format::xlsx
