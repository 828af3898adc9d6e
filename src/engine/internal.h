// The engine's internals, shared by its source files and by nothing outside the engine: the
// steps bound once per run, the routers' per-call state and the buffers routing reuses from row
// to row. engine.h says what the engine promises; this header says how it keeps it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/row_budget.h"
#include "model/record.h"
#include "model/spec.h"
#include "transform/op.h"
#include "util/error.h"

namespace corvane::engine::internal {

// A mapping step bound to its operation once, at construction.
struct BoundStep {
  const model::Mapping* mapping;  // into Core::spec
  std::unique_ptr<const transform::Step> step;
  // `step` when it is a one-row step, applied in place; else null.
  const transform::AssigningStep* assigning;
};

// A sequence step of an output: its target and its start, read once (the error, if any,
// surfaces only when the output has records to number).
struct SequenceColumn {
  std::string target;
  util::Result<std::int64_t> start;
};

struct BoundOutput {
  std::vector<BoundStep> steps;
  // A record holding exactly the target columns, all empty: projections share its layout and
  // allocate only their values.
  model::Record blank;
  // The target column names in spec order, repeats kept: what a sink's rows hold.
  std::vector<std::string> columns;
  std::vector<SequenceColumn> sequences;
};

// Per-output record lists, indexed like the spec's outputs. Each list heads a cache line of its
// own: routers working side by side append to theirs with every row.
struct alignas(64) List : std::vector<model::Record> {};
using Lists = std::vector<List>;

// Where an output's columns sit in records of one layout (npos: absent).
struct Projection {
  // Held, not just pointed to: a freed layout's address could come back as another one.
  std::shared_ptr<const model::Layout> from;
  std::vector<std::size_t> at;
};

// Buffers reused across the rows of one call, so routing a row allocates only records.
struct Scratch {
  std::vector<model::Record> top, out, next;
  std::string value;  // a one-row step's computed value
  // Per output, for the layout last projected from: onto the blank's columns, and onto the
  // target columns for a sink.
  std::vector<Projection> projections, sink_projections;
  std::vector<std::string_view> values;  // a projection's values before they are packed
  std::span<RowSink* const> sinks;       // per output, or empty
};

// What one router holds. On cache lines of its own: routers working side by side write to
// theirs with every row.
struct alignas(64) RouterState {
  Lists lists;
  std::vector<RowSink*> sinks;  // per output; null where the output is listed
  Routed result;
  Scratch scratch;
  RowBudget budget;  // what the rows may still grow by
};

// The engine itself: its own copy of the spec and every step bound to its operation. Built once
// by New and never changed afterwards; it stays at one address, as the bound steps point into
// its spec.
class Core {
 public:
  model::Spec spec;
  const transform::Registry* ops = nullptr;
  std::vector<BoundStep> top_steps;
  std::vector<BoundOutput> outputs;

  // See Engine::KeepsRoutedOrder.
  bool KeepsRoutedOrder(std::size_t out) const;

  // Runs `steps` over `src`, leaving the resulting records in `rows` (cleared first);
  // `next` is a second buffer and `value` room for a computed value. Every row a step makes
  // beyond the first, and every byte a step adds to a value, is charged to `budget`.
  util::Status applyMappings(const std::vector<BoundStep>& steps, model::Record src,
                             std::vector<model::Record>& rows, std::vector<model::Record>& next,
                             std::string& value, RowBudget& budget) const;
  util::Status shapeForOutput(std::size_t out, const model::Record& rec,
                              std::vector<model::Record>& dst, Scratch& scratch,
                              RowBudget& budget) const;
  // Sets scratch.values to `rec`'s values for `names` through `p`.
  static void projectValues(Projection& p, const model::Record& rec,
                            const std::vector<std::string>& names, Scratch& scratch);
  model::Record projectFor(std::size_t out, const model::Record& rec, Scratch& scratch) const;
  util::Status route(model::Record src, Lists& lists, std::vector<model::Record>& unrouted,
                     Scratch& scratch, RowBudget& budget) const;
  template <class Source>
  util::Result<Routed> processAll(Source&& src) const;
  void injectRows(Lists& lists) const;
  void sortOutputs(Lists& lists) const;
  util::Status resolveSequences(Lists& lists) const;
};

}  // namespace corvane::engine::internal
