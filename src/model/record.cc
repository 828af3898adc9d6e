// Records, their shared layouts and grouping. Tested by tests/model/record_test.cc.
#include "model/record.h"

#include <array>
#include <functional>
#include <unordered_map>

namespace corvane::model {

namespace {
// How many grown layouts one layout remembers. Records of one file grow by the same few
// columns; a layout that keeps meeting new names (columns named after data) stops remembering
// them rather than holding every shape it ever saw.
constexpr std::size_t kMaxGrown = 16;

// How many growth steps from a layout made whole are remembered. Programs add a handful of
// columns to every record, each step one layout that all records share; a record built column
// by column from nothing would otherwise leave a layout of every width behind it, quadratic in
// its width.
constexpr std::uint32_t kMaxRememberedSteps = 64;

// Layouts wider than this keep an index of their names; up to it a scan is faster.
constexpr std::size_t kIndexAbove = 16;

std::size_t hashName(std::string_view name) { return std::hash<std::string_view>{}(name); }

// The layout that records built from nothing grow from (a record without columns holds no
// layout). It lives as long as the process, so the shapes grown from it are remembered across
// files; never freed, it is safe to use while static objects are destroyed.
const Layout& emptyLayout() {
  static const Layout* empty = new Layout(std::vector<std::string>{});
  return *empty;
}

}  // namespace

// The layouts grown from one layout. Slots below `count` are written once, before `count`
// passes them (release), and then only read, so readers need no lock; writers take `mu`.
struct Layout::Grown {
  std::array<std::shared_ptr<Layout>, kMaxGrown> slots;
  std::atomic<std::size_t> count{0};
  std::mutex mu;
};

Layout::Layout(std::vector<std::string> names) : names_(std::move(names)) {
  if (names_.size() > kIndexAbove) rebuildIndex();
}

Layout::~Layout() { delete grown_.load(std::memory_order_acquire); }

std::size_t Layout::findIndexed(std::string_view col) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hashName(col) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    if (slot == 0) return npos;
    if (names_[slot - 1] == col) return slot - 1;
  }
}

void Layout::indexName(std::size_t i) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hashName(names_[i]) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = static_cast<std::uint32_t>(i + 1);
}

void Layout::sizeIndex(std::size_t names) {
  std::size_t size = 64;
  while (size < 2 * names) size *= 2;
  slots_.assign(size, 0);
}

void Layout::rebuildIndex() {
  sizeIndex(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) indexName(i);
}

std::shared_ptr<const Layout> Layout::MakeDistinct(std::span<const std::string> header,
                                                   std::vector<std::uint32_t>* last) {
  auto layout = std::make_shared<Layout>(std::vector<std::string>{});
  std::vector<std::string>& names = layout->names_;
  names.reserve(header.size());
  if (header.size() > kIndexAbove) layout->sizeIndex(header.size());
  std::vector<std::uint32_t> from;
  from.reserve(header.size());
  bool repeated = false;
  for (std::size_t j = 0; j < header.size(); ++j) {
    const std::size_t k = layout->Find(header[j]);
    if (k != npos) {
      from[k] = static_cast<std::uint32_t>(j);
      repeated = true;
      continue;
    }
    names.push_back(header[j]);
    from.push_back(static_cast<std::uint32_t>(j));
    if (!layout->slots_.empty()) layout->indexName(names.size() - 1);
  }
  last->clear();
  if (repeated) *last = std::move(from);
  return layout;
}

bool Layout::indexIfDistinct() {
  const std::size_t n = names_.size();
  if (n <= kIndexAbove) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (names_[i] == names_[j]) return false;
      }
    }
    return true;
  }
  sizeIndex(n);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t at = hashName(names_[i]) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
      if (names_[slots_[at] - 1] == names_[i]) {
        slots_.clear();
        return false;
      }
    }
    slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
  return true;
}

std::shared_ptr<const Layout> Layout::TakeDistinct(std::vector<std::string>* header) {
  auto layout = std::make_shared<Layout>(std::vector<std::string>{});
  layout->names_ = std::move(*header);
  if (layout->indexIfDistinct()) {
    header->clear();
    return layout;
  }
  *header = std::move(layout->names_);
  return nullptr;
}

std::shared_ptr<Layout> Layout::grown(std::string_view col) const {
  Grown* g = grown_.load(std::memory_order_acquire);
  if (g != nullptr) {
    const std::size_t n = g->count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
      if (g->slots[i]->names_.back() == col) return g->slots[i];
    }
  }
  std::vector<std::string> names;
  names.reserve(names_.size() + 1);
  names = names_;
  names.emplace_back(col);
  auto made = std::make_shared<Layout>(std::move(names));
  made->generation_ = generation_ + 1;
  if (made->generation_ > kMaxRememberedSteps) return made;
  if (g == nullptr) {
    auto fresh = std::make_unique<Grown>();
    Grown* expected = nullptr;
    if (grown_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
      g = fresh.release();
    } else {
      g = expected;  // another worker created it first
    }
  }
  std::lock_guard<std::mutex> lock(g->mu);
  const std::size_t n = g->count.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < n; ++i) {
    if (g->slots[i]->names_.back() == col) return g->slots[i];  // grown meanwhile
  }
  if (n < kMaxGrown) {
    g->slots[n] = made;
    g->count.store(n + 1, std::memory_order_release);
  }
  return made;
}

void Layout::growInPlace(std::string_view col) {
  names_.emplace_back(col);
  if (!slots_.empty() && 2 * names_.size() <= slots_.size()) {
    indexName(names_.size() - 1);
  } else if (names_.size() > kIndexAbove) {
    rebuildIndex();
  }
  // Only its record holds it: what grows from it now is shared by that record's copies.
  generation_ = 0;
  // What it remembered growing into no longer follows from its names.
  delete grown_.exchange(nullptr, std::memory_order_acq_rel);
}

const std::vector<std::string>& Record::Columns() const {
  static const std::vector<std::string> none;
  return layout_ ? layout_->names_ : none;
}

std::pair<std::string_view, bool> Record::Get(std::string_view col) const {
  if (!layout_) return {std::string_view(), false};
  std::size_t i = layout_->Find(col);
  if (i == Layout::npos) return {std::string_view(), false};
  return {values_[i], true};
}

std::string_view Record::GetOr(std::string_view col) const {
  if (!layout_) return {};
  std::size_t i = layout_->Find(col);
  return i == Layout::npos ? std::string_view() : values_[i];
}

std::size_t Record::Set(std::string_view col, std::string_view val) {
  if (!layout_) {
    layout_ = emptyLayout().grown(col);
  } else if (std::size_t i = layout_->Find(col); i != Layout::npos) {
    const std::size_t old = values_[i].size();
    values_.Assign(i, val);
    return val.size() > old ? val.size() - old : 0;
  } else if (layout_.use_count() == 1) {
    // Nobody else holds it; the fence orders this after whatever the last other holder did
    // before letting go.
    std::atomic_thread_fence(std::memory_order_acquire);
    layout_->growInPlace(col);
  } else {
    layout_ = layout_->grown(col);
  }
  values_.Append(val);
  return val.size();
}

std::vector<Group> GroupByKey(std::vector<Record>& records, std::string_view key) {
  std::vector<Group> groups;
  std::unordered_map<std::string_view, std::size_t> index;
  for (Record& r : records) {
    const std::string_view k = r.GetOr(key);
    auto [it, added] = index.try_emplace(k, groups.size());
    if (added) groups.push_back(Group{std::string(k), {}});
    groups[it->second].Records.push_back(&r);
  }
  return groups;
}

}  // namespace corvane::model
