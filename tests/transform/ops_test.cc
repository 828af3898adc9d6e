// The column operations, each through the standard registry as the engine calls them.
#include "transform/ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/expect.h"
#include "testing/records.h"
#include "transform/op.h"

namespace corvane::transform {
namespace {

// The cases fill this by position, so the order op, source, target, config, targets is part of the
// table below. Fields left off at the end stay empty, which is how a case asks for a missing
// target or config.
struct Step {
  std::string op;
  std::string source = "";
  std::string target = "";
  std::string config = "";
  std::vector<std::string> targets = {};
};

// Copies each field by name, so an unset part of the step reaches the operation as an empty string
// or an empty list rather than as something absent.
model::Mapping mappingOf(const Step& s) {
  model::Mapping m;
  m.op = s.op;
  m.source = s.source;
  m.target = s.target;
  m.config = s.config;
  m.targets = s.targets;
  return m;
}

using testrecords::RecordOf;

// Fragments as one line: each fragment in brackets, its assignments as col=value.
std::string dump(const std::vector<Fragment>& frags) {
  // No fragments at all give "", while one fragment without assignments gives "[]".
  std::string out;
  for (const Fragment& f : frags) {
    out += "[";
    // A blank separates assignments within a fragment and nothing separates fragments. So "[x=A
    // y=B]" is one fragment with two columns and "[t=a][t=b]" is two fragments, which is how the
    // two split modes are told apart.
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (i > 0) out += " ";
      out += f[i].Column + "=" + f[i].Value;
    }
    out += "]";
  }
  return out;
}

// Looks the operation up by name, binds it to the mapping and applies it to one row. A failed
// lookup comes back as the same kind of error as a failed Apply, so a mistyped op in a case shows
// up as an error message and not as a crash.
util::Result<std::vector<Fragment>> run(const Step& s, const model::Record& r) {
  // Built on the first call and shared by all later ones, so the cases run against the same
  // operation objects and rely on them carrying nothing over from one row to the next.
  static const Registry registry = DefaultRegistry();
  auto op = registry.Get(s.op);
  if (!op) return util::Fail(op.error());
  // A named local, because both Bind and Apply receive it. It outlives the temporary bound step,
  // which is gone at the end of the return statement.
  const model::Mapping m = mappingOf(s);
  // Bind's result is used without a check, so a bad config has no error path of its own here: it
  // surfaces from Apply, together with the row.
  return (*op)->Bind(m)->Apply(r, m);
}

// One row of the table: the step to run, the single input value and the outcome. The name also
// becomes the last part of the gtest name, so it must be unique and made of letters, digits or
// underscores.
struct Case {
  const char* name;
  Step step;
  std::string value;  // the row's "src" column
  std::string want;   // dump of the fragments, or the whole error message
  // Decides how want is read. Being last and false by default, it is written out only in the
  // failing cases.
  bool fails = false;
};

// gtest finds this by argument-dependent lookup and so prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OpsTest : public ::testing::TestWithParam<Case> {};

// Successful cases compare the dumped fragments, failing ones the complete message, so a reworded
// error or a changed order of checks fails the test.
TEST_P(OpsTest, GivesFragmentsOrExactError) {
  const Case& c = GetParam();
  // The row has just these two columns, so a source of "absent" names a missing one. "other" is
  // there to show up in the dump if an operation returned more than its own assignments.
  const model::Record row = RecordOf({{"src", c.value}, {"other", "o"}});
  auto got = run(c.step, row);
  if (c.fails) {
    EXPECT_ERROR(got, c.want);
  } else {
    // ASSERT and not EXPECT, because the next line dereferences got.
    ASSERT_OK(got);
    EXPECT_EQ(dump(*got), c.want);
  }
}

// The outer parentheses belong to the raw string and the inner ones to the message. Being a plain
// pointer, it needs a std::string on the other side of the + where it is used.
const char* kSplitModes = R"(("to_columns" or "to_rows"))";

// Several cases fix the order of checks. Split with mode "To_Rows" and no delimiter reports the
// delimiter, and only with one given the unknown mode. A regex config of the wrong type is
// reported before the missing pattern. In replacements, "$1x" names a group "1x" that does not
// exist and gives nothing, while "${1}x" on "007" gives "7x". Splitting "a, , b, " at ", " gives
// a, an empty piece, b and a last empty piece, and an empty value still gives one row.
INSTANTIATE_TEST_SUITE_P(
    Table, OpsTest,
    ::testing::Values(
        // passthrough
        Case{"PassthroughCopies", {"passthrough", "src", "dst"}, "v", "[dst=v]"},
        Case{"PassthroughOntoItself", {"passthrough", "src", ""}, "v", "[src=v]"},
        Case{"PassthroughMissingColumnReadsEmpty", {"passthrough", "absent", ""}, "v", "[absent=]"},
        Case{"PassthroughNeedsSource", {"passthrough", "", "dst"}, "v",
             "passthrough: source is required", true},
        // rename
        Case{"RenameWritesTarget", {"rename", "src", "Value"}, "7.2", "[Value=7.2]"},
        Case{"RenameNeedsSource", {"rename", "", "Value"}, "", "rename: source is required", true},
        Case{"RenameNeedsTarget", {"rename", "src", ""}, "", "rename: target is required", true},
        // constant
        Case{"ConstantWritesValue", {"constant", "src", "lab", R"({"value":"Main Lab"})"}, "x",
             "[lab=Main Lab]"},
        Case{"ConstantWithoutConfigIsEmpty", {"constant", "", "lab"}, "x", "[lab=]"},
        Case{"ConstantKeyMatchesWithoutCase", {"constant", "", "lab", R"({"VALUE":"a"})"}, "x",
             "[lab=a]"},
        Case{"ConstantNullConfigKeepsDefault", {"constant", "", "lab", "null"}, "x", "[lab=]"},
        Case{"ConstantNeedsTarget", {"constant", "src", "", R"({"value":"a"})"}, "x",
             "constant: target is required", true},
        Case{"ConstantConfigNotObject", {"constant", "", "lab", "[1]"}, "x",
             "constant: invalid config: cannot decode array into an object", true},
        Case{"ConstantValueNotString", {"constant", "", "lab", R"({"value":3})"}, "x",
             "constant: invalid config: value: cannot decode number into a string", true},
        // regex_replace
        Case{"RegexGroupOne", {"regex_replace", "src", "", R"j({"pattern":"^0+(\\d)","replacement":"$1"})j"},
             "007", "[src=7]"},
        Case{"RegexBracedGroupThenLetter",
             {"regex_replace", "src", "", R"j({"pattern":"^0+(\\d)","replacement":"${1}x"})j"}, "007",
             "[src=7x]"},
        Case{"RegexBareNameRunsOn",
             {"regex_replace", "src", "", R"j({"pattern":"^0+(\\d)","replacement":"$1x"})j"}, "007",
             "[src=]"},
        Case{"RegexEmptyMatchesBesideMatches",
             {"regex_replace", "src", "out", R"({"pattern":"a*","replacement":"-"})"}, "baaac",
             "[out=-b-c-]"},
        Case{"RegexNeedsSource", {"regex_replace", "", "out", R"({"pattern":"a"})"}, "",
             "regex_replace: source is required", true},
        Case{"RegexNeedsPattern", {"regex_replace", "src", "", R"({"replacement":"a"})"}, "",
             "regex_replace: config.pattern is required", true},
        Case{"RegexBadConfigBeforePattern", {"regex_replace", "src", "", R"({"pattern":1})"}, "",
             "regex_replace: invalid config: pattern: cannot decode number into a string", true},
        Case{"RegexInvalidPattern", {"regex_replace", "src", "", R"({"pattern":"("})"}, "",
             R"(regex_replace: invalid pattern "(": missing ): ()", true},
        // date_reformat
        Case{"DateReformatIso",
             {"date_reformat", "src", "d", R"({"input_layout":"01/02/2006","output_layout":"2006-01-02"})"},
             "03/14/2024", "[d=2024-03-14]"},
        Case{"DateReformatPaddedDay",
             {"date_reformat", "src", "d", R"({"input_layout":"01/02/2006","output_layout":"Jan _2, 2006"})"},
             "03/04/2024", "[d=Mar  4, 2024]"},
        Case{"DateReformatShortAcceptsPadded",
             {"date_reformat", "src", "d", R"({"input_layout":"1/2/2006","output_layout":"2006-01-02"})"},
             "03/04/2024", "[d=2024-03-04]"},
        Case{"DateReformatShortAcceptsShort",
             {"date_reformat", "src", "d", R"({"input_layout":"1/2/2006","output_layout":"2006-01-02"})"},
             "3/4/2024", "[d=2024-03-04]"},
        Case{"DateReformatPaddedRefusesShort",
             {"date_reformat", "src", "d", R"({"input_layout":"01/02/2006","output_layout":"2006-01-02"})"},
             "3/4/2024",
             R"(date_reformat: cannot parse "3/4/2024" with layout "01/02/2006": cannot parse "3/4/2024" as "01")",
             true},
        Case{"DateReformatEmptyValue",
             {"date_reformat", "src", "", R"({"input_layout":"2006-01-02","output_layout":"02.01.2006"})"},
             "",
             R"(date_reformat: cannot parse "" with layout "2006-01-02": cannot parse "" as "2006")",
             true},
        Case{"DateReformatNeedsSource", {"date_reformat", "", "d", ""}, "",
             "date_reformat: source is required", true},
        Case{"DateReformatNeedsBothLayouts",
             {"date_reformat", "src", "d", R"({"input_layout":"2006"})"}, "2024",
             "date_reformat: config.input_layout and config.output_layout are required", true},
        // split
        Case{"SplitToColumnsDropsExtra",
             {"split", "src", "", R"({"mode":"to_columns","delimiter":"|"})", {"x", "y"}}, "A|B|C",
             "[x=A y=B]"},
        Case{"SplitToColumnsPadsMissing",
             {"split", "src", "", R"({"mode":"to_columns","delimiter":"|"})", {"x", "y", "z"}}, "A",
             "[x=A y= z=]"},
        Case{"SplitToRows", {"split", "src", "t", R"({"mode":"to_rows","delimiter":";"})"}, "a;b;c",
             "[t=a][t=b][t=c]"},
        Case{"SplitToRowsKeepsEmptyPieces",
             {"split", "src", "t", R"({"mode":"to_rows","delimiter":", "})"}, "a, , b, ",
             "[t=a][t=][t=b][t=]"},
        Case{"SplitToRowsOfEmptyValue", {"split", "src", "t", R"({"mode":"to_rows","delimiter":";"})"},
             "", "[t=]"},
        Case{"SplitNeedsSource", {"split", "", "t", R"({"mode":"to_rows","delimiter":";"})"}, "",
             "split: source is required", true},
        Case{"SplitNeedsMode", {"split", "src", "t", R"({"delimiter":";"})"}, "",
             std::string("split: config.mode is required ") + kSplitModes, true},
        Case{"SplitUnknownModeWithoutDelimiterFailsOnDelimiter",
             {"split", "src", "t", R"({"mode":"To_Rows"})"}, "", "split: config.delimiter is required",
             true},
        Case{"SplitUnknownMode", {"split", "src", "t", R"({"mode":"To_Rows","delimiter":";"})"}, "",
             R"(split: unknown mode "To_Rows" (want "to_columns" or "to_rows"))", true},
        Case{"SplitToRowsNeedsTarget", {"split", "src", "", R"({"mode":"to_rows","delimiter":";"})"},
             "", "split[to_rows]: target is required", true},
        Case{"SplitToColumnsNeedsTargets",
             {"split", "src", "t", R"({"mode":"to_columns","delimiter":";"})"}, "",
             "split[to_columns]: targets is required", true},
        // sequence
        Case{"SequenceReservesTarget", {"sequence", "", "n", R"({"start":"bad"})"}, "", "[n=]"},
        Case{"SequenceWithoutTargetReservesEmptyName", {"sequence", "", ""}, "", "[=]"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The pattern never compiles, so the row's value must not matter: a matching, a non-matching and
// an empty value all get the same text, and none slips through unchanged.
TEST(OpsTest, BadConfigFailsEveryRowWithTheSameMessage) {
  const Step step{"regex_replace", "src", "", R"({"pattern":"(a"})"};
  for (const char* value : {"a", "b", ""}) {
    EXPECT_ERROR(run(step, RecordOf({{"src", value}})),
                 R"(regex_replace: invalid pattern "(a": missing ): (a)");
  }
}

// Rename yields an assignment to Value and does not touch Result in its input. The clone is taken
// before the run so that the comparison has an independent copy of the earlier state.
TEST(OpsTest, BoundStepLeavesTheRowUnchanged) {
  const model::Record row = RecordOf({{"Result", "5"}});
  const model::Record before = row.Clone();
  ASSERT_OK(run({"rename", "Result", "Value"}, row));
  EXPECT_EQ(row, before);
}

// An empty config and an empty object both mean 1, while an explicit 0 or a negative start is
// kept. The last case is the largest signed 64-bit value under a key in another case; it would be
// rounded if it went through a double.
TEST(SequenceStartTest, DecodesStart) {
  struct {
    std::string config;
    std::int64_t want;
  } cases[] = {{"", 1}, {"{}", 1}, {R"({"start":0})", 0}, {R"({"start":-4})", -4},
               {R"({"Start":9223372036854775807})", 9223372036854775807}};
  for (const auto& c : cases) {
    model::Mapping m;
    m.config = c.config;
    auto got = SequenceStart(m);
    ASSERT_OK(got);
    EXPECT_EQ(*got, c.want) << c.config;
  }
}

// A quoted number is not converted. This check belongs to SequenceStart alone: the sequence
// operation itself only reserves its target and, as the table above shows, accepts a config whose
// start is "bad".
TEST(SequenceStartTest, RefusesTextStart) {
  model::Mapping m;
  m.config = R"({"start":"5"})";
  EXPECT_ERROR(SequenceStart(m), "sequence: invalid config: start: cannot decode string into an integer");
}

}  // namespace
}  // namespace corvane::transform
