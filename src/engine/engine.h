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
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/row_budget.h"
#include "model/record.h"
#include "model/row_sink.h"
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

// Takes the rows of one output as they are routed, in place of that output's list: the
// output's target column values in column order (OutputInfo.Columns).
using RowSink = model::RowSink;

// Records per output name, in each output's final order.
using OutputRecords = std::map<std::string, std::vector<model::Record>, std::less<>>;

// What routing produced: each output's records, and the records no output took (as they were
// after the top-level mappings).
struct Routed {
  OutputRecords outputs;
  std::vector<model::Record> unrouted;
};

namespace internal {
class Core;
struct RouterState;
}  // namespace internal

class Engine {
 public:
  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;
  ~Engine();

  // The spec the engine was built with (its own copy, filters compiled).
  const model::Spec& Spec() const;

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
  // engine, must outlive the router. The rows the steps make may grow by `budget` in all (the
  // rows a split makes beyond the first, the bytes a step adds to values); a record whose rows
  // would pass it fails with "mapping[%d] (%s): the rows made from this input row would take
  // more than the %d bytes this run can hold" (the bytes left when the record came).
  class Router;
  Router NewRouter(std::span<RowSink* const> sinks, RowBudget budget = RowBudget()) const;

 private:
  friend util::Result<Engine> New(const model::Spec& spec, const transform::Registry& ops);
  explicit Engine(std::unique_ptr<const internal::Core> core);

  // On the heap: the bound steps point into its spec, so moving the engine must not move it.
  std::unique_ptr<const internal::Core> core_;
};

class Engine::Router {
 public:
  Router(Router&&) noexcept;
  Router& operator=(Router&&) noexcept;
  ~Router();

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
  friend class internal::Core;
  Router(const internal::Core& core, std::span<RowSink* const> sinks, std::size_t expected_rows,
         RowBudget budget);

  const internal::Core* core_;
  std::unique_ptr<internal::RouterState> state_;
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
