// PartBuffer: mmap'd memory. From 2 MiB up it is over-allocated by one huge page and trimmed so
// that it starts on a 2 MiB boundary (the kernel maps huge pages only there), then
// madvise(MADV_HUGEPAGE).
// Tested by tests/format/xlsx/part_buffer_test.cc, and through tests/format/xlsx/workbook_test.cc
// (every part is read through it).
#include "format/xlsx/part_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace corvane::format::xlsx {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

char* mapPages(std::size_t size) {
  void* raw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(raw);
}

// `size` bytes (a multiple of kHugePage) starting on a huge-page boundary.
char* mapHuge(std::size_t size) {
  char* raw = mapPages(size + kHugePage);
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = roundUp(start, kHugePage);
  if (aligned > start) munmap(raw, aligned - start);
  std::size_t tail = start + kHugePage - aligned;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  auto* data = reinterpret_cast<char*>(aligned);
  madvise(data, size, MADV_HUGEPAGE);
  return data;
}

}  // namespace

PartBuffer::~PartBuffer() {
  if (data_ != nullptr) munmap(data_, capacity_);
}

void PartBuffer::Reserve(std::size_t n) {
  if (n <= capacity_) return;
  // Small parts (most of a workbook) take plain pages: a huge page would cost more to clear
  // than the part is worth.
  const bool huge = n >= kHugePage;
  std::size_t capacity = roundUp(n, huge ? kHugePage : kPage);
  if (capacity < n) throw std::bad_alloc();
  char* data = huge ? mapHuge(capacity) : mapPages(capacity);
  if (size_ > 0) std::memcpy(data, data_, size_);
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = data;
  capacity_ = capacity;
}

void PartBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > capacity_ - size_) {
    std::size_t need = size_ + bytes.size();
    Reserve(need < capacity_ * 2 ? capacity_ * 2 : need);
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace corvane::format::xlsx
