// The transformation engine: applies one transform spec to the records of an input file.
//
// New checks the spec as a whole (validation, operation names, no top-level sequence step,
// filters that compile) and binds every mapping step once, so settings are decoded and patterns
// compiled before any file is read. Afterwards the engine is immutable: Outputs, ProcessRecord
// and ProcessAll only read it and may be called from any number of threads at once.
//
// The engine keeps a pointer to the operation registry it was built with; the registry (and the
// unmatched recorder its lookup may hold) must outlive the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.h"
#include "model/spec.h"
#include "transform/op.h"
#include "util/error.h"

namespace corvane::engine {

// What a writer and the per-file pipeline need of one output.
struct OutputInfo {
  std::string Name;
  std::vector<std::string> Columns;  // target column names, in spec order
  std::vector<std::string> Headers;  // per column: its header when not empty, else its name
  std::string Format;                // target.format
  std::optional<model::Section> Section;
  std::vector<model::PreambleElement> Preamble;
  std::optional<model::Footer> Footer;
};

// Takes the rows of one output as they are routed, in place of that output's list.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // One row: the output's target column values in column order (OutputInfo.Columns); the views
  // last only for the call.
  virtual void Add(std::span<const std::string_view> values) = 0;
};

// Records per output name, in each output's final order.
using OutputRecords = std::map<std::string, std::vector<model::Record>, std::less<>>;

// What routing produced: each output's records, and the records no output took (as they were
// after the top-level mappings).
struct Routed {
  OutputRecords outputs;
  std::vector<model::Record> unrouted;
};

class Engine {
 public:
  Engine(Engine&&) = default;
  Engine& operator=(Engine&&) = default;
  ~Engine();

  // The spec the engine was built with (its own copy, filters compiled).
  const model::Spec& Spec() const { return *spec_; }

  // One OutputInfo per spec output, in spec order; built afresh on each call.
  std::vector<OutputInfo> Outputs() const;

  // Routes one source record: top-level mappings, then every output whose filter accepts a
  // resulting record (or, when none does, every "pad_unrouted" output), shaped by the output's
  // own mappings and projected onto its target columns. Only outputs that received a record
  // have an entry. Errors read "mapping[%d] (%s): ..." for a top-level step and
  // "output[%q]: mapping[%d] (%s): ..." for an output's step; no partial result is returned.
  util::Result<Routed> ProcessRecord(const model::Record& src) const;

  // Routes every record of one input in order, then injects the outputs' declared rows, sorts
  // the sorted outputs and numbers sequence columns. Every output has an entry (possibly
  // empty). Errors read "input row %d: ..." (counting from 1) for a routing failure and
  // "output[%q]: sequence: ..." for a numbering failure; no partial result is returned.
  // The rvalue form consumes the source records instead of copying them.
  util::Result<Routed> ProcessAll(const std::vector<model::Record>& src) const;
  util::Result<Routed> ProcessAll(std::vector<model::Record>&& src) const;

  // Whether output `out` (an index into Spec().outputs) keeps its rows in the order they are
  // routed: it sorts nothing, injects no rows and numbers no sequence column.
  bool KeepsRoutedOrder(std::size_t out) const;

  // ProcessAll for records that arrive one at a time (a reader handing them over as it reads):
  // Add routes each, Finish completes the outputs. Rows of output o go to sinks[o] as they are
  // routed where that is not null and the output keeps routed order (other sinks are not used);
  // such an output's list stays empty. `sinks` is indexed like Spec().outputs and, like the
  // engine, must outlive the router.
  class Router;
  Router NewRouter(std::span<RowSink* const> sinks) const;

 private:
  friend util::Result<Engine> New(const model::Spec& spec, const transform::Registry& ops);

  // A mapping step bound to its operation once, at construction.
  struct BoundStep {
    const model::Mapping* mapping;  // into spec_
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
    // A record holding exactly the target columns, all empty: projections share its layout
    // and allocate only their values.
    model::Record blank;
    // The target column names in spec order, repeats kept: what a sink's rows hold.
    std::vector<std::string> columns;
    std::vector<SequenceColumn> sequences;
  };

  Engine() = default;

  // Per-output record lists, indexed like spec_.outputs. Each list heads a cache line of its own:
  // routers working side by side append to theirs with every row.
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

  // Runs `steps` over `src`, leaving the resulting records in `rows` (cleared first);
  // `next` is a second buffer and `value` room for a computed value.
  util::Status applyMappings(const std::vector<BoundStep>& steps, model::Record src,
                             std::vector<model::Record>& rows, std::vector<model::Record>& next,
                             std::string& value) const;
  util::Status shapeForOutput(std::size_t out, const model::Record& rec,
                              std::vector<model::Record>& dst, Scratch& scratch) const;
  // Sets scratch.values to `rec`'s values for `names` through `p`.
  static void projectValues(Projection& p, const model::Record& rec,
                            const std::vector<std::string>& names, Scratch& scratch);
  model::Record projectFor(std::size_t out, const model::Record& rec, Scratch& scratch) const;
  util::Status route(model::Record src, Lists& lists, std::vector<model::Record>& unrouted,
                     Scratch& scratch) const;
  template <class Source>
  util::Result<Routed> processAll(Source&& src) const;
  void injectRows(Lists& lists) const;
  void sortOutputs(Lists& lists) const;
  util::Status resolveSequences(Lists& lists) const;

  // On the heap so the BoundStep pointers into it survive moves of the engine.
  std::unique_ptr<model::Spec> spec_;
  const transform::Registry* ops_ = nullptr;
  std::vector<BoundStep> top_steps_;
  std::vector<BoundOutput> outputs_;
};

class Engine::Router {
 public:
  // Routes the next source record. Its error does not name the row (ProcessAll's do): the
  // failing record is the Rows()-th this router was given. After a failure the router takes no
  // more records (the sinks may have taken rows of earlier ones).
  util::Status Add(model::Record rec);
  // How many records Add was given.
  std::size_t Rows() const { return rows_; }
  // Takes over what `later` routed, as if its records had been added here after this router's
  // own. Their sinks stay apart.
  void Append(Router&& later);
  // Injects, sorts and numbers (see ProcessAll) and hands over the outputs.
  util::Result<Routed> Finish() &&;

 private:
  friend class Engine;
  Router(const Engine& engine, std::span<RowSink* const> sinks, std::size_t expected_rows);

  const Engine* engine_;
  Lists lists_;
  std::vector<RowSink*> sinks_;  // per output; null where the output is listed
  Routed result_;
  Scratch scratch_;
  std::size_t rows_ = 0;
  bool failed_ = false;
};

// Builds an engine from a parsed spec. Validation errors come back unchanged ("spec: ...");
// the engine's own checks read "engine: spec.mappings[%d]: ...",
// "engine: output[%q].mappings[%d]: ..." and "engine: output[%q]: <filter error>".
util::Result<Engine> New(const model::Spec& spec, const transform::Registry& ops);

// A record holding exactly `cols`, in that order, each with rec.GetOr(col).
model::Record project(const model::Record& rec, const std::vector<std::string>& cols);

}  // namespace corvane::engine
