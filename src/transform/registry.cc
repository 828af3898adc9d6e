// The operation registry, the two standard registries, and fragments for one-row steps.
//
// Tested by tests/transform/registry_test.cc.
#include "transform/lookup.h"
#include "transform/op.h"
#include "transform/ops.h"
#include "util/programming_error.h"
#include "util/quote.h"

namespace corvane::transform {
namespace {

// Both public factories go through this list, so their registries differ only in the recorder
// given to lookup, and an operation added here appears in both.
Registry registryWith(UnmatchedRecorder* rec) {
  Registry r = NewRegistry();
  r.Register(newPassthroughOp());
  r.Register(newRenameOp());
  r.Register(newConstantOp());
  r.Register(newRegexReplaceOp());
  r.Register(newDateReformatOp());
  r.Register(newSplitOp());
  r.Register(newSequenceOp());
  r.Register(newLookupOp(rec));
  return r;
}

}  // namespace

void Registry::Register(std::shared_ptr<const Op> op) {
  // The key is copied out of the operation here because `op` itself is moved into the map below.
  std::string name(op->Type());
  if (ops_.count(name) != 0) {
    // Filing two operations under one name is a mistake in the program, not in its input.
    util::ProgrammingError(fmt::format("transform: op {} already registered", util::Quote(name)));
  }
  ops_.emplace(std::move(name), std::move(op));
}

util::Result<const Op*> Registry::Get(std::string_view name) const {
  auto it = ops_.find(name);
  if (it == ops_.end()) return util::Failf("transform: unknown op {}", util::Quote(name));
  // The pointer is borrowed: the registry's shared_ptr keeps the operation alive, so callers must
  // not delete it or use it after the entry is gone.
  return it->second.get();
}

std::vector<std::string> Registry::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : ops_) names.push_back(entry.first);
  return names;
}

util::Result<std::vector<Fragment>> AssigningStep::Apply(const model::Record& src,
                                                         const model::Mapping& m) const {
  // A step may return a Value that views this buffer, as regex_replace does after a match, so the
  // buffer has to live until the strings are copied below.
  std::string scratch;
  auto assigned = Assign(src, m, scratch);
  if (!assigned) return util::Fail(assigned.error());
  // Success without an assignment still yields one fragment, an empty one, rather than an empty
  // list.
  if (!*assigned) return one(Fragment{});
  return one(Fragment{Assignment{std::string((*assigned)->Column), std::string((*assigned)->Value)}});
}

Registry DefaultRegistry() { return registryWith(nullptr); }

Registry DefaultRegistryWithLookupRecorder(UnmatchedRecorder* rec) { return registryWith(rec); }

}  // namespace corvane::transform
