// Tested by tests/runner/file_queue_test.cc.
#include "runner/file_queue.h"

#include <algorithm>

namespace corvane::runner {

std::optional<std::size_t> FileQueue::Next() {
  std::lock_guard<std::mutex> lock(mu_);
  if (handed_ >= count_) return std::nullopt;
  if (taken_.empty()) return handed_++;
  // Some position is free, as fewer than count_ are handed out.
  while (taken_[cursor_]) cursor_ = (cursor_ + 1) % count_;
  const std::size_t p = cursor_;
  taken_[p] = true;
  ++handed_;
  cursor_ = (cursor_ + 1) % count_;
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
  // Listing the directory and finding each file in it costs about what looking up an eighth of
  // its files one by one does; never less than 64 look-ups.
  if (++gone_since_listing_ < std::max<std::size_t>(64, count_ / 8)) return false;
  gone_since_listing_ = 0;
  return true;
}

std::size_t FileQueue::Drop(const std::vector<std::size_t>& positions) {
  std::lock_guard<std::mutex> lock(mu_);
  trackTaken();
  std::size_t dropped = 0;
  for (const std::size_t p : positions) {
    if (p >= count_ || taken_[p]) continue;
    taken_[p] = true;
    ++handed_;
    ++dropped;
  }
  return dropped;
}

void FileQueue::trackTaken() {
  if (!taken_.empty() || count_ == 0) return;
  taken_.assign(count_, false);
  for (std::size_t p = 0; p < handed_; ++p) taken_[p] = true;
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
