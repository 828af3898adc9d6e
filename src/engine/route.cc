// Routing one source record: the top-level steps turn it into one or more records, each is
// offered to every output's filter (or, when no filter takes it, to the "pad_unrouted" outputs),
// shaped by that output's steps and projected onto its target columns.
//
// A one-row step sets its one value on the row in place. Any other step's fragments each become
// one row: a copy of the input row with the fragment's assignments applied; the last fragment
// reuses the input row itself. Each copy is charged to the router's budget before it is made,
// and each byte an assignment adds to a row as it is made (row_budget.h), so that a row fanned
// out past what memory holds fails instead; a step that says how many fragments it would make
// (split) is refused before it makes them when their copies could not fit. The row lists live in
// buffers reused from row to row. A step's source is re-resolved against each row only when the
// declared source is not already a column of the row and aliases exist; in every other case
// ResolveSource would return the declared source unchanged.
//
// Tested by tests/engine/route_test.cc.
#include "engine/engine.h"

#include "engine/internal.h"

#include <fmt/format.h>

#include <optional>

#include "util/quote.h"

namespace corvane::engine {

using internal::Core;

namespace {

bool hasColumn(const model::Record& r, std::string_view col) {
  for (const std::string& c : r.Columns()) {
    if (c == col) return true;
  }
  return false;
}

}  // namespace

model::Record project(const model::Record& rec, const std::vector<std::string>& cols) {
  model::Record out = model::NewRecord();
  for (const std::string& c : cols) out.Set(c, rec.GetOr(c));
  return out;
}

util::Status Core::applyMappings(const std::vector<internal::BoundStep>& steps, model::Record src,
                                 std::vector<model::Record>& rows, std::vector<model::Record>& next,
                                 std::string& value, RowBudget& budget) const {
  rows.clear();
  rows.push_back(std::move(src));
  // A step re-resolved for one row; made once here, as it is costly to set up per row.
  std::optional<model::Mapping> resolved_step;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const model::Mapping& m = *steps[i].mapping;
    const transform::AssigningStep* assigning = steps[i].assigning;
    auto over_budget = [&] {
      return util::Failf(
          "mapping[{}] ({}): the rows made from this input row would take more than the {} bytes "
          "this run can hold",
          i, m.op, budget.LeftAtRowStart());
    };
    next.clear();
    for (model::Record& row : rows) {
      const model::Mapping* em = &m;
      if (!m.source_aliases.empty() && (m.source.empty() || !hasColumn(row, m.source))) {
        std::string resolved = m.ResolveSource(row.Columns()).first;
        if (resolved != m.source) {
          resolved_step = m;
          if (resolved_step->target.empty()) resolved_step->target = m.source;
          resolved_step->source = std::move(resolved);
          em = &*resolved_step;
        }
      }
      if (assigning != nullptr) {
        auto assigned = assigning->Assign(row, *em, value);
        if (!assigned) {
          return util::WrapFail(assigned.error(), fmt::format("mapping[{}] ({}): ", i, m.op));
        }
        if (*assigned && !budget.Charge(row.Set((*assigned)->Column, (*assigned)->Value))) {
          return over_budget();
        }
        continue;
      }
      // A row fanned out into more copies than the budget holds is refused before its
      // fragments are made; the copies are charged one by one as they are made.
      if (const std::size_t count = steps[i].step->FragmentsFor(row, *em);
          count > 1 && !budget.Fits(count - 1, row.CloneBytes())) {
        return over_budget();
      }
      auto frags = steps[i].step->Apply(row, *em);
      if (!frags) {
        return util::WrapFail(frags.error(), fmt::format("mapping[{}] ({}): ", i, m.op));
      }
      if (frags->empty()) {
        return util::Failf("mapping[{}] ({}): op returned no fragments", i, m.op);
      }
      for (std::size_t f = 0; f < frags->size(); ++f) {
        const bool last = f + 1 == frags->size();
        if (!last && !budget.Charge(row.CloneBytes())) return over_budget();
        model::Record nr = last ? std::move(row) : row.Clone();
        for (transform::Assignment& a : (*frags)[f]) {
          if (!budget.Charge(nr.Set(a.Column, a.Value))) return over_budget();
        }
        next.push_back(std::move(nr));
      }
    }
    if (assigning == nullptr) rows.swap(next);
  }
  return util::Ok();
}

void Core::projectValues(internal::Projection& p, const model::Record& rec,
                         const std::vector<std::string>& names, internal::Scratch& scratch) {
  // Rows of one input mostly share a layout, so where the names sit in it is worked out once,
  // not per row.
  if (p.from.get() != rec.layout() || p.at.size() != names.size()) {
    p.from = rec.SharedLayout();
    p.at.clear();
    for (const std::string& c : names) {
      p.at.push_back(p.from != nullptr ? p.from->Find(c) : model::Layout::npos);
    }
  }
  const model::ValueList& from = rec.Values();
  std::vector<std::string_view>& values = scratch.values;
  values.clear();
  for (std::size_t i : p.at) {
    values.push_back(i == model::Layout::npos ? std::string_view() : from[i]);
  }
}

model::Record Core::projectFor(std::size_t out, const model::Record& rec,
                               internal::Scratch& scratch) const {
  // The projection has the blank record's columns, each with the row's value: it shares the
  // blank's layout and only its values are built.
  const model::Record& blank = outputs[out].blank;
  if (scratch.projections.size() <= out) scratch.projections.resize(outputs.size());
  projectValues(scratch.projections[out], rec, blank.Columns(), scratch);
  return model::Record(blank.SharedLayout(), model::ValueList(scratch.values));
}

util::Status Core::shapeForOutput(std::size_t out, const model::Record& rec,
                                  std::vector<model::Record>& dst, internal::Scratch& scratch,
                                  RowBudget& budget) const {
  const internal::BoundOutput& bound = outputs[out];
  RowSink* sink = out < scratch.sinks.size() ? scratch.sinks[out] : nullptr;
  // A sink takes the row's values for the target columns as they stand; no record is built.
  auto deliver = [&](const model::Record& r) {
    if (sink == nullptr) {
      dst.push_back(projectFor(out, r, scratch));
      return;
    }
    if (scratch.sink_projections.size() <= out) scratch.sink_projections.resize(outputs.size());
    projectValues(scratch.sink_projections[out], r, bound.columns, scratch);
    sink->Add(scratch.values);
  };
  if (bound.steps.empty()) {
    deliver(rec);
    return util::Ok();
  }
  if (auto st =
          applyMappings(bound.steps, rec.Clone(), scratch.out, scratch.next, scratch.value, budget);
      !st) {
    return st;
  }
  for (const model::Record& r : scratch.out) deliver(r);
  return util::Ok();
}

util::Status Core::route(model::Record src, internal::Lists& lists,
                         std::vector<model::Record>& unrouted, internal::Scratch& scratch,
                         RowBudget& budget) const {
  budget.StartRow();
  if (auto st = applyMappings(top_steps, std::move(src), scratch.top, scratch.next, scratch.value,
                              budget);
      !st) {
    return st;
  }
  const auto& outs = spec.outputs;
  for (model::Record& rec : scratch.top) {
    bool routed = false;
    for (std::size_t o = 0; o < outs.size(); ++o) {
      if (outs[o].filter && !outs[o].filter->Evaluate(rec)) continue;
      if (auto st = shapeForOutput(o, rec, lists[o], scratch, budget); !st) {
        return util::WrapFail(st.error(), fmt::format("output[{}]: ", util::Quote(outs[o].name)));
      }
      routed = true;
    }
    if (routed) continue;
    bool padded = false;
    for (std::size_t o = 0; o < outs.size(); ++o) {
      if (!outs[o].pad_unrouted) continue;
      if (auto st = shapeForOutput(o, rec, lists[o], scratch, budget); !st) {
        return util::WrapFail(st.error(),
                              fmt::format("output[{}] (pad): ", util::Quote(outs[o].name)));
      }
      padded = true;
    }
    if (!padded) unrouted.push_back(std::move(rec));
  }
  return util::Ok();
}

util::Result<Routed> Engine::ProcessRecord(const model::Record& src) const {
  internal::Lists lists(core_->spec.outputs.size());
  Routed result;
  internal::Scratch scratch;
  RowBudget unbounded;
  if (auto st = core_->route(src.Clone(), lists, result.unrouted, scratch, unbounded); !st) {
    return util::Fail(st.error());
  }
  for (std::size_t o = 0; o < lists.size(); ++o) {
    if (!lists[o].empty()) result.outputs.emplace(core_->spec.outputs[o].name, std::move(lists[o]));
  }
  return result;
}

}  // namespace corvane::engine
