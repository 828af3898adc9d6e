// Memory for one whole package part while it is parsed (and for the sheet a writer builds). A sheet
// part inflates to tens of megabytes, and touching that much fresh memory 4 KiB page by page costs
// more than scanning it; so the buffer is anonymous memory aligned to 2 MiB that the kernel is
// asked to back with huge pages (a hint: without them it is ordinary memory).
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace corvane::format::xlsx {

class PartBuffer {
 public:
  PartBuffer() = default;
  PartBuffer(const PartBuffer&) = delete;
  PartBuffer& operator=(const PartBuffer&) = delete;
  PartBuffer(PartBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  PartBuffer& operator=(PartBuffer&&) = delete;
  ~PartBuffer();

  // Makes room for `n` bytes in all. Throws std::bad_alloc when memory cannot be had.
  void Reserve(std::size_t n);
  // Appends `bytes`, growing (by doubling) when they do not fit.
  void Append(std::string_view bytes);
  std::string_view View() const { return {data_, size_}; }
  std::size_t capacity() const { return capacity_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace corvane::format::xlsx
