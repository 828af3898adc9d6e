// A record's values packed into one heap block: a 16-byte header, an (offset, length) pair of
// 32-bit integers per value, then the values' bytes. A row of eight short fields is one
// allocation of a little over 80 bytes plus its text, where a list of std::strings takes nine
// allocations and some 300 bytes; with a million rows held at once that is most of a run's
// memory and much of its time.
//
// Replacing a value with one no longer than it overwrites it in place; anything else goes to
// the end of the text area, and the block grows (and drops the text of replaced values) when
// that is full. Copies are packed to exact size. Offsets and lengths are 32-bit: a list whose
// text would pass 4 GiB throws std::length_error rather than wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::model {

class ValueList {
 public:
  class Builder;

  // Iterates the values as string_views.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    std::string_view operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    friend class ValueList;
    const_iterator(const ValueList* list, std::size_t i) : list_(list), i_(i) {}
    const ValueList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;

  ValueList() = default;
  explicit ValueList(std::span<const std::string> values);
  explicit ValueList(std::span<const std::string_view> values);
  ValueList(const ValueList& o);
  ValueList(ValueList&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  ValueList& operator=(const ValueList& o);
  ValueList& operator=(ValueList&& o) noexcept;
  ~ValueList();

  std::size_t size() const { return block_ == nullptr ? 0 : block_[kCount]; }
  bool empty() const { return size() == 0; }

  // The bytes a copy of the list takes at most: its block less the spare room, which copies do
  // not keep. Read from the block's header, so it costs what size() does.
  std::size_t CopyBytes() const {
    return block_ == nullptr ? 0 : kHeadWords * 4 + 8 * std::size_t{block_[kCount]} + block_[kUsed];
  }

  // Value `i` (< size()); valid until the list changes.
  std::string_view operator[](std::size_t i) const {
    const std::uint32_t* slot = block_ + kHeadWords + 2 * i;
    return {text() + slot[0], slot[1]};
  }

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // Replaces value `i` (< size()) with `v`, which may be a view into this list.
  void Assign(std::size_t i, std::string_view v);
  // Adds `v` as the last value; `v` may be a view into this list.
  void Append(std::string_view v);

  // The values as strings, for callers that need to own them.
  std::vector<std::string> Strings() const { return {begin(), end()}; }

  // Asks the processor to bring the block into its cache ahead of use: callers that visit many
  // lists in an order unrelated to where they lie in memory (a sorted output) hide the misses.
  // Only the first 256 bytes are asked for: reading the block's size would wait for the very
  // miss the prefetch is meant to hide (and a prefetch past the block's end is harmless).
  // Always inlined: the compiler takes a separate function that only prefetches for one
  // without effects and drops the call.
  [[gnu::always_inline]] void Prefetch() const {
    const char* p = reinterpret_cast<const char*>(block_);
    if (p == nullptr) return;
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
    __builtin_prefetch(p + 192);
  }

  bool operator==(const ValueList& o) const;

 private:
  // Header words: value count, value slots, text bytes used, text bytes allocated.
  static constexpr std::size_t kCount = 0, kSlots = 1, kUsed = 2, kCap = 3, kHeadWords = 4;

  static std::uint32_t* allocate(std::size_t slots, std::size_t cap);
  char* text() const { return reinterpret_cast<char*>(block_ + kHeadWords + 2 * block_[kSlots]); }
  std::size_t liveBytes() const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // A new block of `slots` slots (>= size()) holding the values packed, value `skip` (if <
  // size()) empty, and room for `extra` more bytes with some to spare.
  std::uint32_t* repacked(std::size_t slots, std::size_t extra, std::size_t skip) const;
  // Writes the values packed into `fresh` (a block from allocate with at least size() slots and
  // room for their text), value `skip` (if < size()) empty.
  void packInto(std::uint32_t* fresh, std::size_t skip) const;
  // Writes `v` as value `i` at the end of the text; the room must be there.
  void put(std::size_t i, std::string_view v);

  std::uint32_t* block_ = nullptr;  // null for no values
};

// Builds lists one field at a time in reused scratch space, then packs each into a block of
// exact size: the delimited parser makes one allocation per row.
class ValueList::Builder {
 public:
  // Adds bytes to the field being built.
  void Append(std::string_view bytes) { text_.append(bytes); }
  // Ends the field being built (possibly empty).
  void EndField() { ends_.push_back(text_.size()); }
  std::size_t Fields() const { return ends_.size(); }
  std::size_t Bytes() const { return text_.size(); }
  // The fields ended so far as one list; the builder starts over. `spare` asks for room for
  // that many more values, each as long as the list's values are on average, before the list
  // must grow.
  ValueList Take(std::size_t spare = 0);

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

}  // namespace corvane::model
