// The operation registry: lookup by exact name, the standard set, and double registration.
#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/expect.h"
#include "transform/lookup.h"
#include "transform/op.h"
#include "transform/ops.h"

namespace corvane::transform {
namespace {

// Comparing Type with the key catches an operation registered under a name other than its own.
TEST(RegistryTest, DefaultHasTheEightOperations) {
  const Registry r = DefaultRegistry();
  for (const char* name : {"passthrough", "rename", "constant", "regex_replace", "date_reformat",
                           "split", "sequence", "lookup"}) {
    auto op = r.Get(name);
    ASSERT_OK(op);
    EXPECT_EQ((*op)->Type(), name);
  }
}

// A new registry starts empty, so even a standard name is unknown there until it is registered.
TEST(RegistryTest, NamesAreCaseSensitive) {
  EXPECT_ERROR(DefaultRegistry().Get("Passthrough"), R"(transform: unknown op "Passthrough")");
  EXPECT_ERROR(NewRegistry().Get("lookup"), R"(transform: unknown op "lookup")");
}

// The first registration stands outside the macro, so only the second may raise the error.
TEST(RegistryTest, RegisteringANameTwiceIsAProgrammingError) {
  Registry r = NewRegistry();
  r.Register(newRenameOp());
  EXPECT_PROGRAMMING_ERROR(r.Register(newRenameOp()),
                           R"(transform: op "rename" already registered)");
}

// The registry receives a bare pointer, so rec is declared first and thereby outlives it.
TEST(RegistryTest, RecorderRegistryHandsTheRecorderToLookup) {
  auto rec = NewUnmatchedRecorder();
  const Registry with = DefaultRegistryWithLookupRecorder(rec.get());
  const Registry without = DefaultRegistry();
  // The mapping has no config and so no table to find "XYZ" in, which makes the value count as
  // unmatched.
  model::Mapping m;
  m.op = "lookup";
  m.source = "code";
  model::Record row;
  row.Set("code", "XYZ");
  // The registry without a recorder runs first, while the recorder's list is still empty, so a key
  // leaking into it would be seen.
  ASSERT_OK((*without.Get("lookup"))->Apply(row, m));
  EXPECT_TRUE(rec->Keys().empty());
  ASSERT_OK((*with.Get("lookup"))->Apply(row, m));
  EXPECT_EQ(rec->Keys(), std::vector<std::string>{"XYZ"});
}

}  // namespace
}  // namespace corvane::transform
