// The operation contract. A mapping step names an operation (`op`); the operation reads a record
// and the step's settings and answers with fragments: each fragment is one resulting row, made by
// the engine as a clone of the input row with the fragment's assignments applied in order.
//
// Settings are decoded once per step: Bind turns a step into a Step that holds the decoded config
// and compiled patterns. A bad or missing setting is not an error at Bind: the Step then fails
// every row it is applied to, with the message a fresh decode would give, so an input without rows
// never fails on it. Ops and Steps are immutable and shared by all workers.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.h"
#include "model/spec.h"
#include "util/error.h"

namespace corvane::transform {

struct Assignment {
  std::string Column;
  std::string Value;
};

// One resulting row's assignments, applied in order.
using Fragment = std::vector<Assignment>;

// The one assignment of a one-row step, as views.
struct AssignmentView {
  std::string_view Column;
  std::string_view Value;
};

// A step bound to its decoded settings.
class Step {
 public:
  virtual ~Step() = default;
  // `m` is the step as written, except that the engine has resolved `source` (and, for an alias
  // hit without a target, set `target` to the declared source) for this row.
  virtual util::Result<std::vector<Fragment>> Apply(const model::Record& src,
                                                    const model::Mapping& m) const = 0;
  // The failure that every row would meet at this step, whatever its values (a missing or bad
  // setting), so that a spec can be checked before any input is read; Ok when rows can pass.
  virtual util::Status Check(const model::Mapping&) const { return util::Ok(); }
  // How many fragments Apply would make from `src`, counted without making them, so that a row
  // fanned out past what memory holds is refused before its fragments exist. One unless the
  // step fans rows out.
  virtual std::size_t FragmentsFor(const model::Record&, const model::Mapping&) const { return 1; }
};

// A step that always yields exactly one row with at most one assignment (every operation but
// split). The engine applies it to the row in place through Assign, without fragment lists;
// Apply wraps Assign for everyone else.
class AssigningStep : public Step {
 public:
  // The assignment for `src`, or nullopt for none. The views may point into `src`, into the step
  // or into `scratch`, a buffer the caller may reuse from row to row; they last until one of
  // those changes.
  virtual util::Result<std::optional<AssignmentView>> Assign(const model::Record& src,
                                                             const model::Mapping& m,
                                                             std::string& scratch) const = 0;

  util::Result<std::vector<Fragment>> Apply(const model::Record& src,
                                            const model::Mapping& m) const final;
};

class Op {
 public:
  virtual ~Op() = default;
  // The operation's name, the value of `op` that selects it.
  virtual std::string_view Type() const = 0;
  // Decodes the step's config and compiles what it needs, once.
  virtual std::unique_ptr<const Step> Bind(const model::Mapping& m) const = 0;
  // Bind and apply in one call, for callers that run a step once.
  util::Result<std::vector<Fragment>> Apply(const model::Record& src,
                                            const model::Mapping& m) const {
    return Bind(m)->Apply(src, m);
  }
};

class UnmatchedRecorder;

// Operations by name. Built once before the workers start, then only read.
class Registry {
 public:
  // Files `op` under op->Type(); a name already present is a programming error
  // (util::ProgrammingError) carrying "transform: op %q already registered".
  void Register(std::shared_ptr<const Op> op);
  // The operation filed under exactly `name`, or "transform: unknown op %q".
  util::Result<const Op*> Get(std::string_view name) const;
  // Every registered name, in ascending byte order.
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, std::shared_ptr<const Op>, std::less<>> ops_;
};

inline Registry NewRegistry() { return Registry(); }

// The eight operations in registration order: passthrough, rename, constant, regex_replace,
// date_reformat, split, sequence, lookup. DefaultRegistry records no lookup misses; the second
// form hands `rec` to lookup (the recorder must outlive the registry).
Registry DefaultRegistry();
Registry DefaultRegistryWithLookupRecorder(UnmatchedRecorder* rec);

// `m.target` when not empty, else `m.source`.
inline const std::string& targetOr(const model::Mapping& m) {
  return m.target.empty() ? m.source : m.target;
}

// The single fragment made of `assigns`.
inline std::vector<Fragment> one(Fragment assigns) {
  std::vector<Fragment> out;
  out.push_back(std::move(assigns));
  return out;
}

}  // namespace corvane::transform
