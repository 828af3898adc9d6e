// Packed value lists. Tested by tests/model/value_list_test.cc and tests/model/record_test.cc.
#include "model/value_list.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace corvane::model {

namespace {

// Builds, copies and edits lists of byte strings held in one malloc'd block: header, slot table,
// text. Constructors and Builder::Take fill a block in one pass; Assign and Append edit it in
// place while there is room, and otherwise move the values to a new block through repacked and
// packInto. The 32-bit checks in allocate are what the narrowing casts elsewhere rely on. A
// default-built or moved-from list has a null block.
constexpr std::size_t kMax32 = std::numeric_limits<std::uint32_t>::max();

std::uint32_t checked32(std::size_t n) {
  if (n > kMax32) throw std::length_error("record values exceed 4 GiB");
  return static_cast<std::uint32_t>(n);
}

// Room for `need` bytes or slots with some to spare (half as much again, at least `least`),
// within 32 bits.
std::size_t withSlack(std::size_t need, std::size_t least) {
  // With `least` 16, a need of 10 gives 26 and a need of 100 gives 150. Near the 32-bit limit the
  // slack is dropped and `need` alone must fit.
  const std::size_t more = need / 2 < least ? least : need / 2;
  return need + more > kMax32 ? checked32(need) : need + more;
}

template <class Range>
std::uint32_t* pack(const Range& values, std::uint32_t* (*allocate)(std::size_t, std::size_t)) {
  if (values.size() == 0) return nullptr;
  std::size_t total = 0;
  for (const auto& v : values) total += v.size();
  // Throws if the total passes 32 bits, so the casts below cannot cut anything short. It also sets
  // the slot and capacity words, leaving words 0 and 2 to fill in.
  std::uint32_t* block = allocate(values.size(), total);
  std::uint32_t* slot = block + 4;
  char* text = reinterpret_cast<char*>(slot + 2 * values.size());
  std::size_t off = 0;
  for (const auto& v : values) {
    slot[0] = static_cast<std::uint32_t>(off);
    slot[1] = static_cast<std::uint32_t>(v.size());
    slot += 2;
    if (!v.empty()) std::memcpy(text + off, v.data(), v.size());
    off += v.size();
  }
  block[0] = static_cast<std::uint32_t>(values.size());
  block[2] = static_cast<std::uint32_t>(total);
  return block;
}

}  // namespace

std::uint32_t* ValueList::allocate(std::size_t slots, std::size_t cap) {
  const std::uint32_t slots32 = checked32(slots), cap32 = checked32(cap);
  void* p = std::malloc(kHeadWords * 4 + 8 * slots + cap);
  if (p == nullptr) throw std::bad_alloc();
  auto* block = static_cast<std::uint32_t*>(p);
  block[kCount] = 0;
  block[kSlots] = slots32;
  block[kUsed] = 0;
  block[kCap] = cap32;
  return block;
}

ValueList::ValueList(std::span<const std::string> values) : block_(pack(values, &allocate)) {}

ValueList::ValueList(std::span<const std::string_view> values)
    : block_(pack(values, &allocate)) {}

ValueList::~ValueList() { std::free(block_); }

std::size_t ValueList::liveBytes() const {
  // The slot lengths are summed because kUsed also counts dead text: after "abcdef" is shortened
  // to "abc", used stays 6 while live is 3. The block must not be null.
  std::size_t live = 0;
  const std::uint32_t* slot = block_ + kHeadWords;
  for (std::size_t i = 0; i < block_[kCount]; ++i) live += slot[2 * i + 1];
  return live;
}

ValueList::ValueList(const ValueList& o) {
  if (o.block_ == nullptr || o.block_[kCount] == 0) return;
  const std::size_t n = o.block_[kCount], live = o.liveBytes();
  block_ = allocate(n, live);
  if (o.block_[kSlots] == n && o.block_[kUsed] == live) {
    // No replaced text and no spare slots: the block as it is, less its spare text room.
    std::memcpy(block_, o.block_, kHeadWords * 4 + 8 * n + live);
    // The copied header still holds the source's capacity; left so, a later Append could write
    // past the end of this smaller block.
    block_[kCap] = static_cast<std::uint32_t>(live);
    return;
  }
  o.packInto(block_, npos);
}

ValueList& ValueList::operator=(const ValueList& o) {
  // The copy is complete before the old block is freed, so a failed allocation leaves this list as
  // it was.
  if (this != &o) *this = ValueList(o);
  return *this;
}

ValueList& ValueList::operator=(ValueList&& o) noexcept {
  // Without this test a self-move would free the block and keep the pointer to it.
  if (this != &o) {
    std::free(block_);
    block_ = std::exchange(o.block_, nullptr);
  }
  return *this;
}

std::uint32_t* ValueList::repacked(std::size_t slots, std::size_t extra,
                                   std::size_t skip) const {
  const std::size_t n = size();
  std::size_t live = block_ == nullptr ? 0 : liveBytes();
  // The skipped text is about to be replaced and needs no room: 40 live bytes less 4 skipped plus
  // 20 extra is 56, which gives a capacity of 84.
  if (skip < n) live -= (*this)[skip].size();
  std::uint32_t* fresh = allocate(slots, withSlack(live + extra, 16));
  packInto(fresh, skip);
  return fresh;
}

void ValueList::packInto(std::uint32_t* fresh, std::size_t skip) const {
  const std::size_t n = size();
  std::uint32_t* slot = fresh + kHeadWords;
  // Text starts after all of the new block's slots, spare ones included, as text() computes it
  // from kSlots.
  char* dst = reinterpret_cast<char*>(slot + 2 * fresh[kSlots]);
  std::size_t off = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view v = i == skip ? std::string_view() : (*this)[i];
    slot[2 * i] = static_cast<std::uint32_t>(off);
    slot[2 * i + 1] = static_cast<std::uint32_t>(v.size());
    if (!v.empty()) std::memcpy(dst + off, v.data(), v.size());
    off += v.size();
  }
  fresh[kCount] = static_cast<std::uint32_t>(n);
  fresh[kUsed] = static_cast<std::uint32_t>(off);
}

void ValueList::put(std::size_t i, std::string_view v) {
  std::uint32_t* slot = block_ + kHeadWords + 2 * i;
  const std::size_t used = block_[kUsed];
  if (!v.empty()) std::memmove(text() + used, v.data(), v.size());
  slot[0] = static_cast<std::uint32_t>(used);
  slot[1] = static_cast<std::uint32_t>(v.size());
  block_[kUsed] = static_cast<std::uint32_t>(used + v.size());
}

void ValueList::Assign(std::size_t i, std::string_view v) {
  std::uint32_t* slot = block_ + kHeadWords + 2 * i;
  const std::size_t used = block_[kUsed], cap = block_[kCap];
  if (v.size() <= slot[1]) {
    // `v` may be part of the text it replaces, such as "cdef" of "abcdef", so the ranges can
    // overlap.
    if (!v.empty()) std::memmove(text() + slot[0], v.data(), v.size());
    slot[1] = static_cast<std::uint32_t>(v.size());
    return;
  }
  // The last text in the block can grow where it stands.
  if (slot[0] + slot[1] == used && v.size() <= cap - slot[0]) {
    // Winding kUsed back makes put write over the old text: at offset 10 with length 3 and
    // capacity 20, up to 10 bytes fit.
    block_[kUsed] = slot[0];
    put(i, v);
    return;
  }
  if (v.size() <= cap - used) {
    put(i, v);
    return;
  }
  // `v` may lie in the old block: the new one takes it before the old one goes.
  std::uint32_t* old = std::exchange(block_, repacked(block_[kSlots], v.size(), i));
  put(i, v);
  std::free(old);
}

void ValueList::Append(std::string_view v) {
  const std::size_t n = size();
  if (block_ == nullptr || n == block_[kSlots] || v.size() > block_[kCap] - block_[kUsed]) {
    // When only the text is full the slot count stays; otherwise it grows, from none to 5, then
    // 10, then 16.
    const std::size_t slots =
        block_ != nullptr && n < block_[kSlots] ? block_[kSlots] : withSlack(n + 1, 4);
    std::uint32_t* old = std::exchange(block_, repacked(slots, v.size(), npos));
    block_[kCount] = static_cast<std::uint32_t>(n + 1);
    put(n, v);
    std::free(old);
    return;
  }
  block_[kCount] = static_cast<std::uint32_t>(n + 1);
  put(n, v);
}

bool ValueList::operator==(const ValueList& o) const {
  const std::size_t n = size();
  if (n != o.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if ((*this)[i] != o[i]) return false;
  }
  return true;
}

ValueList ValueList::Builder::Take(std::size_t spare) {
  ValueList list;
  const std::size_t n = ends_.size();
  if (n > 0) {
    // Each spare value gets the average length plus one at most: 4 fields of 10 bytes in all with
    // `spare` 2 give 6 slots and 10 + 2 * 3 = 16 bytes.
    list.block_ = allocate(n + spare, text_.size() + spare * (text_.size() / n + 1));
    std::uint32_t* slot = list.block_ + kHeadWords;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
      slot[2 * i] = static_cast<std::uint32_t>(start);
      slot[2 * i + 1] = static_cast<std::uint32_t>(ends_[i] - start);
      start = ends_[i];
    }
    if (!text_.empty()) std::memcpy(list.text(), text_.data(), text_.size());
    list.block_[kCount] = static_cast<std::uint32_t>(n);
    list.block_[kUsed] = static_cast<std::uint32_t>(text_.size());
  }
  text_.clear();
  ends_.clear();
  return list;
}

}  // namespace corvane::model
