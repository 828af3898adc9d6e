// Tested by tests/runner/file_queue_test.cc.
#include "runner/file_queue.h"

#include <algorithm>
#include <bit>

namespace corvane::runner {

std::optional<std::size_t> FileQueue::Next() {
  std::lock_guard<std::mutex> lock(mu_);
  if (handed_ >= count_) return std::nullopt;
  if (taken_.empty()) return handed_++;
  // Some position is free, as fewer than count_ are handed out; a word at a time, since after
  // a fresh listing most of the positions may be taken.
  std::size_t word = cursor_ / 64;
  std::uint64_t free = ~taken_[word] & (~std::uint64_t{0} << (cursor_ % 64));
  while (free == 0) {
    word = (word + 1) % taken_.size();
    free = ~taken_[word];
  }
  // Bits past count_ in the last word are set, so a free bit is a position.
  const std::size_t p = word * 64 + static_cast<std::size_t>(std::countr_zero(free));
  markTaken(p);
  ++handed_;
  cursor_ = (p + 1) % count_;
  return p;
}

void FileQueue::Scatter() {
  std::lock_guard<std::mutex> lock(mu_);
  shared_ = true;
  if (handed_ >= count_) return;
  trackTaken();
  cursor_ = static_cast<std::size_t>(random() % count_);
}

bool FileQueue::RelistDue() {
  std::lock_guard<std::mutex> lock(mu_);
  shared_ = true;
  // A queue that jumps on every gone file meets few of them, each one likely taken since the
  // last listing; listing again once a thirty-second of the listing has turned up gone keeps those
  // look-ups few (four processes over 20,000 files: about 2,500 look-ups of gone files, against
  // 10,000 when listing again at an eighth, for as many directory reads). Never under 64.
  if (++gone_since_listing_ < std::max<std::size_t>(64, count_ / 32)) return false;
  gone_since_listing_ = 0;
  return true;
}

std::size_t FileQueue::Drop(const std::vector<std::size_t>& positions) {
  std::lock_guard<std::mutex> lock(mu_);
  trackTaken();
  std::size_t dropped = 0;
  for (const std::size_t p : positions) {
    if (p >= count_ || isTaken(p)) continue;
    markTaken(p);
    ++handed_;
    ++dropped;
  }
  return dropped;
}

void FileQueue::trackTaken() {
  if (!taken_.empty() || count_ == 0) return;
  taken_.assign((count_ + 63) / 64, 0);
  for (std::size_t p = 0; p < handed_; ++p) markTaken(p);
  for (std::size_t p = count_; p < taken_.size() * 64; ++p) markTaken(p);
  cursor_ = handed_ % count_;
}

bool FileQueue::Shared() const {
  std::lock_guard<std::mutex> lock(mu_);
  return shared_;
}

std::uint64_t FileQueue::random() {
  // xorshift64: enough to spread processes over a listing.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 7;
  rng_ ^= rng_ << 17;
  return rng_;
}

}  // namespace corvane::runner
