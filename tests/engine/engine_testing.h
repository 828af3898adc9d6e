// Test helpers for the engine: small operations with known behaviour filed in a test registry,
// builders for specs, and one column of records as a line; records are built and dumped by
// testing/records.h.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "model/record.h"
#include "model/spec.h"
#include "testing/records.h"
#include "transform/op.h"
#include "util/quote.h"

namespace corvane::engine::testing {

using ApplyFn = std::function<util::Result<std::vector<transform::Fragment>>(
    const model::Record&, const model::Mapping&)>;

// An operation whose Apply is `fn`; counts how often it was bound.
class FakeOp : public transform::Op {
 public:
  FakeOp(std::string name, ApplyFn fn) : name_(std::move(name)), fn_(std::move(fn)) {}
  std::string_view Type() const override { return name_; }
  std::unique_ptr<const transform::Step> Bind(const model::Mapping&) const override {
    ++binds;
    return std::make_unique<BoundFake>(fn_);
  }
  mutable int binds = 0;

 private:
  struct BoundFake : transform::Step {
    explicit BoundFake(ApplyFn fn) : fn(std::move(fn)) {}
    util::Result<std::vector<transform::Fragment>> Apply(const model::Record& src,
                                                         const model::Mapping& m) const override {
      return fn(src, m);
    }
    ApplyFn fn;
  };
  std::string name_;
  ApplyFn fn_;
};

// A registry with:
//   copy      target (else source) = source value
//   upper     target (else source) = source value with a-z upper-cased
//   fan       one fragment per ';'-separated piece of the source value, each setting target
//   fail_on   fails with "fail_on: bad value %q" when the source value equals the config text
//   none      returns no fragments
//   miss      like the crosswalk lookup in error mode for the value XYZ: fails with
//             "lookup: no crosswalk entry for %q"; other values pass through
//   sequence  target = "" (the engine numbers it); start from config {"start":N}
inline std::shared_ptr<transform::Registry> TestRegistry() {
  auto reg = std::make_shared<transform::Registry>();
  auto target = [](const model::Mapping& m) { return transform::targetOr(m); };
  reg->Register(std::make_shared<FakeOp>(
      "copy", [target](const model::Record& r, const model::Mapping& m) {
        return util::Result<std::vector<transform::Fragment>>(
            transform::one({{target(m), std::string(r.GetOr(m.source))}}));
      }));
  reg->Register(std::make_shared<FakeOp>(
      "upper", [target](const model::Record& r, const model::Mapping& m) {
        std::string v(r.GetOr(m.source));
        for (char& c : v) {
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return util::Result<std::vector<transform::Fragment>>(transform::one({{target(m), v}}));
      }));
  reg->Register(std::make_shared<FakeOp>(
      "fan", [](const model::Record& r, const model::Mapping& m) {
        std::vector<transform::Fragment> out;
        std::string_view v = r.GetOr(m.source);
        for (;;) {
          std::size_t cut = v.find(';');
          out.push_back({{m.target, std::string(v.substr(0, cut))}});
          if (cut == std::string_view::npos) break;
          v.remove_prefix(cut + 1);
        }
        return util::Result<std::vector<transform::Fragment>>(std::move(out));
      }));
  reg->Register(std::make_shared<FakeOp>(
      "fail_on",
      [](const model::Record& r,
         const model::Mapping& m) -> util::Result<std::vector<transform::Fragment>> {
        if (r.GetOr(m.source) == m.config) {
          return util::Failf("fail_on: bad value {}", util::Quote(m.config));
        }
        return transform::one({});
      }));
  reg->Register(std::make_shared<FakeOp>("none", [](const model::Record&, const model::Mapping&) {
    return util::Result<std::vector<transform::Fragment>>(std::vector<transform::Fragment>{});
  }));
  reg->Register(std::make_shared<FakeOp>(
      "miss",
      [target](const model::Record& r,
               const model::Mapping& m) -> util::Result<std::vector<transform::Fragment>> {
        const std::string_view v = r.GetOr(m.source);
        if (v == "XYZ") {
          return util::Failf("lookup: no crosswalk entry for {}", util::Quote(v));
        }
        return transform::one({{target(m), std::string(v)}});
      }));
  reg->Register(std::make_shared<FakeOp>(
      "sequence", [](const model::Record&, const model::Mapping& m) {
        return util::Result<std::vector<transform::Fragment>>(transform::one({{m.target, ""}}));
      }));
  return reg;
}

inline model::Mapping Step(std::string op, std::string source, std::string target = "",
                           std::string config = "") {
  model::Mapping m;
  m.op = std::move(op);
  m.source = std::move(source);
  m.target = std::move(target);
  m.config = std::move(config);
  return m;
}

inline model::Output Out(std::string name, std::vector<std::string> cols,
                         std::string format = "csv") {
  model::Output o;
  o.name = std::move(name);
  o.target.format = std::move(format);
  for (std::string& c : cols) o.target.columns.push_back(model::Column{std::move(c), "", "", ""});
  return o;
}

inline model::Predicate Eq(std::string field, std::string value) {
  model::Predicate p;
  p.field = std::move(field);
  p.op = "eq";
  p.value = std::move(value);
  return p;
}

inline model::Spec MakeSpec(std::vector<model::Mapping> mappings,
                            std::vector<model::Output> outputs) {
  model::Spec s;
  s.id = "test";
  s.version = "1";
  s.source.format = "csv";
  s.mappings = std::move(mappings);
  s.outputs = std::move(outputs);
  return s;
}

// One column's values joined with ",".
inline std::string Column(const std::vector<model::Record>& rs, std::string_view col) {
  std::string out;
  for (std::size_t i = 0; i < rs.size(); ++i) {
    if (i > 0) out += ',';
    out += rs[i].GetOr(col);
  }
  return out;
}

// The records of output `name` in `routed` (empty when it has no entry).
inline const std::vector<model::Record>& OutputOf(const Routed& routed, std::string_view name) {
  static const std::vector<model::Record> kNone;
  auto it = routed.outputs.find(name);
  return it == routed.outputs.end() ? kNone : it->second;
}

// A fixture for tests that build engines over TestRegistry().
class EngineTest : public ::testing::Test {
 protected:
  // The engine for `spec`; a spec the engine refuses fails the test.
  Engine Build(model::Spec spec) {
    auto e = New(spec, *reg_);
    EXPECT_TRUE(e.has_value()) << e.error().message();
    return std::move(*e);
  }

  std::shared_ptr<transform::Registry> reg_ = TestRegistry();
};

}  // namespace corvane::engine::testing
