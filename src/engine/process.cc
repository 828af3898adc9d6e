// Whole-input processing: route every source record, then complete each output in three fixed
// passes (inject the declared rows that are missing, sort, number sequence columns), so injected
// rows are sorted with routed ones and numbers follow the final order.
//
// Sequence numbers are start + position. A start so close to the top of the signed 64-bit range
// that the last number would not fit fails the output instead of wrapping around.
//
// Tested by tests/engine/process_test.cc.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <unordered_set>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/sort.h"
#include "transform/ops.h"
#include "util/quote.h"

namespace corvane::engine {

namespace {

// The inject row's value for `col`, or nullptr when the row lacks it.
const std::string* rowValue(const model::InjectRow& row, std::string_view col) {
  for (const auto& [c, v] : row.values) {
    if (c == col) return &v;
  }
  return nullptr;
}

// Appends to `added` each row of `inject` whose dedup value is not empty and not yet in `seen`;
// a new record starts with `section_by` = `section_key` when `section_by` is given.
void injectInto(const model::Inject& inject, std::unordered_set<std::string>& seen,
                const std::string* section_by, const std::string& section_key,
                std::vector<model::Record>& added) {
  for (const model::InjectRow& row : inject.rows) {
    const std::string* id = rowValue(row, inject.dedup_on);
    if (id == nullptr || id->empty() || !seen.insert(*id).second) continue;
    model::Record rec = model::NewRecord();
    if (section_by != nullptr) rec.Set(*section_by, section_key);
    for (const auto& [c, v] : row.values) rec.Set(c, v);
    added.push_back(std::move(rec));
  }
}

// Numbers `rows` from `start`, in order.
void number(const std::vector<model::Record*>& rows, const std::string& target,
            std::int64_t start) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i]->Set(target, std::to_string(start + static_cast<std::int64_t>(i)));
  }
}

}  // namespace

using internal::Core;

void Core::injectRows(internal::Lists& lists) const {
  for (std::size_t o = 0; o < lists.size(); ++o) {
    const model::Output& out = spec.outputs[o];
    if (!out.inject || out.inject->rows.empty() || out.inject->dedup_on.empty()) continue;
    const model::Inject& inject = *out.inject;
    std::vector<model::Record>& recs = lists[o];
    std::vector<model::Record> added;
    if (out.section && inject.per_section) {
      for (const model::Group& g : model::GroupByKey(recs, out.section->by)) {
        std::unordered_set<std::string> seen;
        for (const model::Record* r : g.Records) seen.emplace(r->GetOr(inject.dedup_on));
        injectInto(inject, seen, &out.section->by, g.Key, added);
      }
    } else {
      std::unordered_set<std::string> seen;
      for (const model::Record& r : recs) seen.emplace(r.GetOr(inject.dedup_on));
      injectInto(inject, seen, nullptr, {}, added);
    }
    for (model::Record& r : added) recs.push_back(std::move(r));
  }
}

void Core::sortOutputs(internal::Lists& lists) const {
  for (std::size_t o = 0; o < lists.size(); ++o) {
    const model::Output& out = spec.outputs[o];
    if (!out.sort || out.sort->by.empty() || lists[o].size() < 2) continue;
    sortSections(lists[o], *out.sort, out.section ? std::string_view(out.section->by) : "");
  }
}

util::Status Core::resolveSequences(internal::Lists& lists) const {
  for (std::size_t o = 0; o < lists.size(); ++o) {
    std::vector<model::Record>& recs = lists[o];
    if (recs.empty() || outputs[o].sequences.empty()) continue;
    const model::Output& out = spec.outputs[o];

    // Numbering runs over the whole list, or restarts in each section.
    std::vector<std::vector<model::Record*>> runs;
    if (!out.section || out.section->continuous_numbering) {
      runs.emplace_back();
      for (model::Record& r : recs) runs.back().push_back(&r);
    } else {
      for (model::Group& g : model::GroupByKey(recs, out.section->by)) {
        runs.push_back(std::move(g.Records));
      }
    }
    std::size_t longest = 0;
    for (const auto& run : runs) longest = std::max(longest, run.size());

    for (const internal::SequenceColumn& seq : outputs[o].sequences) {
      if (!seq.start) {
        return util::WrapFail(seq.start.error(), fmt::format("output[{}]: ", util::Quote(out.name)));
      }
      const std::int64_t start = *seq.start;
      // The last number is start + (longest - 1); it must not pass the largest int64. Checking
      // it once makes every start + i below safe.
      constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
      if (start > 0 && static_cast<std::uint64_t>(kMax - start) < longest - 1) {
        return util::Failf(
            "output[{}]: sequence: start {} is too large to number {} records (the largest "
            "number is {})",
            util::Quote(out.name), start, longest, kMax);
      }
      for (const auto& run : runs) number(run, seq.target, start);
    }
  }
  return util::Ok();
}

Engine::Router::Router(const Core& core, std::span<RowSink* const> sinks, std::size_t expected_rows,
                       RowBudget budget)
    : core_(&core), state_(std::make_unique<internal::RouterState>()) {
  internal::RouterState& st = *state_;
  st.budget = budget;
  st.lists.resize(core.spec.outputs.size());
  st.sinks.assign(st.lists.size(), nullptr);
  // A sink can only take rows that need no later pass.
  for (std::size_t o = 0; o < sinks.size() && o < st.lists.size(); ++o) {
    if (core.KeepsRoutedOrder(o)) st.sinks[o] = sinks[o];
  }
  // Room for every source row in every listed output: a list grown by doubling would move its
  // records and touch fresh memory again at each step, while reserved pages that no record
  // reaches are never touched.
  for (std::size_t o = 0; o < st.lists.size(); ++o) {
    if (st.sinks[o] == nullptr) st.lists[o].reserve(expected_rows);
  }
  st.scratch.sinks = st.sinks;
}

Engine::Router::Router(Router&&) noexcept = default;
Engine::Router& Engine::Router::operator=(Router&&) noexcept = default;
Engine::Router::~Router() = default;

util::Status Engine::Router::Add(model::Record rec) {
  if (failed_) return util::Fail("engine: router used after a failure");
  ++rows_;
  internal::RouterState& st = *state_;
  if (auto r = core_->route(std::move(rec), st.lists, st.result.unrouted, st.scratch, st.budget);
      !r) {
    failed_ = true;
    return r;
  }
  return util::Ok();
}

void Engine::Router::Append(Router&& later) {
  auto take = [](std::vector<model::Record>& into, std::vector<model::Record>& from) {
    into.insert(into.end(), std::make_move_iterator(from.begin()),
                std::make_move_iterator(from.end()));
    from.clear();
  };
  internal::RouterState& st = *state_;
  internal::RouterState& from = *later.state_;
  for (std::size_t o = 0; o < st.lists.size(); ++o) take(st.lists[o], from.lists[o]);
  take(st.result.unrouted, from.result.unrouted);
  rows_ += later.rows_;
  failed_ = failed_ || later.failed_;
}

util::Result<Routed> Engine::Router::Finish() && {
  internal::RouterState& st = *state_;
  core_->injectRows(st.lists);
  core_->sortOutputs(st.lists);
  if (auto r = core_->resolveSequences(st.lists); !r) return util::Fail(r.error());
  for (std::size_t o = 0; o < st.lists.size(); ++o) {
    st.result.outputs.emplace(core_->spec.outputs[o].name, std::move(st.lists[o]));
  }
  return std::move(st.result);
}

Engine::Router Engine::NewRouter(std::span<RowSink* const> sinks, RowBudget budget) const {
  return Router(*core_, sinks, 0, budget);
}

template <class Source>
util::Result<Routed> Core::processAll(Source&& src) const {
  Engine::Router router(*this, {}, src.size(), RowBudget());
  for (std::size_t i = 0; i < src.size(); ++i) {
    model::Record rec;
    if constexpr (std::is_const_v<std::remove_reference_t<Source>>) {
      rec = src[i].Clone();
    } else {
      rec = std::move(src[i]);
    }
    if (auto st = router.Add(std::move(rec)); !st) {
      return util::WrapFail(st.error(), fmt::format("input row {}: ", i + 1));
    }
  }
  return std::move(router).Finish();
}

util::Result<Routed> Engine::ProcessAll(const std::vector<model::Record>& src) const {
  return core_->processAll(src);
}

util::Result<Routed> Engine::ProcessAll(std::vector<model::Record>&& src) const {
  return core_->processAll(src);
}

}  // namespace corvane::engine
