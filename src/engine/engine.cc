// Engine construction and the description of its outputs.
//
// New validates the spec again, checks that every step names a registered operation and that no
// sequence step stands at top level, and compiles each output's filter in its own copy of the
// spec, stopping at the first failure. It then binds every step to its operation, so each step's
// settings are decoded once per run rather than once per row, and reads each sequence step's
// start number once.
//
// Tested by tests/engine/engine_test.cc.
#include "engine/engine.h"

#include "engine/internal.h"

#include <fmt/format.h>

#include "transform/ops.h"
#include "util/quote.h"

namespace corvane::engine {

namespace {

util::Status checkOps(std::string_view where, const std::vector<model::Mapping>& mappings,
                      const transform::Registry& ops) {
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    auto op = ops.Get(mappings[i].op);
    if (!op) return util::WrapFail(op.error(), fmt::format("engine: {}[{}]: ", where, i));
  }
  return util::Ok();
}

}  // namespace

Engine::Engine(std::unique_ptr<const internal::Core> core) : core_(std::move(core)) {}
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

const model::Spec& Engine::Spec() const { return core_->spec; }

util::Result<Engine> New(const model::Spec& spec, const transform::Registry& ops) {
  if (auto st = spec.Validate(); !st) return util::Fail(st.error());
  if (auto st = checkOps("spec.mappings", spec.mappings, ops); !st) return util::Fail(st.error());
  for (std::size_t i = 0; i < spec.mappings.size(); ++i) {
    if (spec.mappings[i].op == "sequence") {
      return util::Failf(
          "engine: spec.mappings[{}]: a sequence op must live in an output's mappings "
          "(outputs[].mappings), not top-level spec.mappings \u2014 sequence columns are "
          "numbered per output",
          i);
    }
  }

  auto core = std::make_unique<internal::Core>();
  core->spec = spec;
  core->ops = &ops;
  for (model::Output& out : core->spec.outputs) {
    const std::string name = util::Quote(out.name);
    if (auto st = checkOps(fmt::format("output[{}].mappings", name), out.mappings, ops); !st) {
      return util::Fail(st.error());
    }
    if (out.filter) {
      if (auto st = out.filter->Compile(); !st) {
        return util::WrapFail(st.error(), fmt::format("engine: output[{}]: ", name));
      }
    }
  }

  // Every name was found above, so binding cannot miss.
  auto bind = [&ops](const model::Mapping& m) {
    std::unique_ptr<const transform::Step> step = (*ops.Get(m.op))->Bind(m);
    const auto* assigning = dynamic_cast<const transform::AssigningStep*>(step.get());
    return internal::BoundStep{&m, std::move(step), assigning};
  };
  for (const model::Mapping& m : core->spec.mappings) core->top_steps.push_back(bind(m));
  for (const model::Output& out : core->spec.outputs) {
    internal::BoundOutput bound;
    for (const model::Mapping& m : out.mappings) {
      bound.steps.push_back(bind(m));
      if (m.op == "sequence") bound.sequences.push_back({m.target, transform::SequenceStart(m)});
    }
    bound.columns = out.target.ColumnNames();
    for (const std::string& c : bound.columns) bound.blank.Set(c, "");
    core->outputs.push_back(std::move(bound));
  }
  return Engine(std::move(core));
}

bool Engine::KeepsRoutedOrder(std::size_t out) const { return core_->KeepsRoutedOrder(out); }

bool internal::Core::KeepsRoutedOrder(std::size_t out) const {
  const model::Output& o = spec.outputs[out];
  const bool sorts = o.sort && !o.sort->by.empty();
  const bool injects = o.inject && !o.inject->rows.empty() && !o.inject->dedup_on.empty();
  return !sorts && !injects && outputs[out].sequences.empty();
}

std::vector<OutputInfo> Engine::Outputs() const {
  std::vector<OutputInfo> infos;
  infos.reserve(core_->spec.outputs.size());
  for (const model::Output& out : core_->spec.outputs) {
    infos.push_back(OutputInfo{out.name, out.target.ColumnNames(), out.target.HeaderLabels(),
                               out.target.format, out.section, out.preamble, out.footer});
  }
  return infos;
}

}  // namespace corvane::engine
