// Every validation rule, each through ParseSpec so the message is the one a user sees.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "model/spec.h"
#include "testing/expect.h"

namespace corvane::model {
namespace {

// A spec whose top level is valid, with the given outputs (a JSON list body) and source format.
std::string specWith(const std::string& outputs, const std::string& source_format = "csv") {
  // The text is pasted in as it stands: a caller with several outputs writes the commas between
  // them, and an empty string gives an empty list. The format sits inside quotes already, so it is
  // passed bare.
  return R"({"id": "s", "version": "1", "source": {"format": ")" + source_format +
         R"("}, "outputs": [)" + outputs + "]}";
}

// A valid csv output named `name` with columns Test and Result, plus `extra` keys.
std::string output(const std::string& name, const std::string& extra = "",
                   const std::string& format = "csv") {
  // The name goes into the JSON unescaped, so a case that needs a quote or line break in a name
  // writes its own object instead. The section and sort cases depend on the two fixed columns,
  // Test and Result.
  std::string o = R"({"name": ")" + name + R"(", "target": {"format": ")" + format +
                  R"(", "columns": [{"name": "Test"}, {"name": "Result"}]})";
  // JSON allows no trailing comma, so the separator is added only when there are keys to follow
  // it. Callers pass `extra` as bare "key": value text without a leading comma. The keys land
  // beside "target" in the output object, not inside it.
  if (!extra.empty()) o += ", " + extra;
  return o + "}";
}

// The document and message are std::string because many are joined at run time from the helpers
// above; the label is a plain literal.
struct Case {
  const char* what;
  std::string doc;
  std::string want;  // empty: valid
};

// Parses each case's spec: it succeeds, or fails with exactly the case's message.
void expectParses(std::span<const Case> cases) {
  // Taking a span lets tables of different lengths share this loop without copying their cases.
  for (const Case& c : cases) {
    // The trace adds the case's label to a failure, which would otherwise point at the same line
    // for every row.
    SCOPED_TRACE(c.what);
    auto spec = ParseSpec(c.doc);
    // An empty message stands for success, so a failing case must spell out its whole message,
    // with the "spec: " prefix.
    if (c.want.empty()) {
      EXPECT_OK(spec);
    } else {
      EXPECT_ERROR(spec, c.want);
    }
  }
}

// ParseSpec reports a single message, that of the first rule broken, so a case must satisfy every
// rule that comes before the one it tests. "{}" also lacks a version, a source and outputs, yet
// only the id is reported. Adding the id moves the message on to the version, and adding that
// moves it on to source.format. Changing the order of the checks therefore changes expected
// messages here even if no rule changes.
TEST(SpecValidateTest, ReportsTheFirstBrokenRuleWithItsMessage) {
  // Indexes in messages count from 0, so the third mapping without an op is mappings[2]. Names and
  // formats compare by exact case: sort by "test" misses column "Test", and "CSV" does not count
  // as csv for a footer. A missing start_row reads as 0, which is why that message says "got 0";
  // the accepted range is 1 to 1000000. Passthrough depends on the source format, not the target:
  // fixedwidth will do for a preamble but not for a footer. Output "A" is checked through to its
  // footer before the missing target format of "B" is reported.
  const Case cases[] = {
      {"empty object", "{}", "spec: id is required"},
      {"null document", "null", "spec: id is required"},
      {"no version", R"({"id": "s"})", "spec: version is required"},
      {"no source format", R"({"id": "s", "version": "1", "source": {}})",
       "spec: source.format is required"},
      {"negative header row",
       R"({"id": "s", "version": "1", "source": {"format": "csv", "headerRow": -1}})",
       "spec: source.headerRow must be >= 1 (or 0/absent for auto-detect), got -1"},
      {"top-level step without op",
       R"({"id": "s", "version": "1", "source": {"format": "csv"},
           "mappings": [{"op": "rename"}, {"op": "constant"}, {"source": "A"}]})",
       "spec: spec.mappings[2] has no op"},
      {"no outputs", R"({"id": "s", "version": "1", "source": {"format": "csv"}})",
       "spec: at least one output is required"},
      {"unnamed second output", specWith(output("A") + R"(, {"target": {"format": "csv"}})"),
       "spec: output[1] has no name"},
      {"duplicate name", specWith(output("A") + ", " + output("A")),
       R"(spec: duplicate output name "A")"},
      {"no target format", specWith(R"({"name": "lab"})"),
       R"(spec: output["lab"].target.format is required)"},
      {"no columns", specWith(R"({"name": "lab", "target": {"format": "csv"}})"),
       R"(spec: output["lab"].target must declare at least one column)"},
      {"output step without op", specWith(output("lab", R"("mappings": [{}])")),
       R"(spec: output["lab"].mappings[0] has no op)"},
      {"section without by on json: by first",
       specWith(output("lab", R"("section": {"title_template": "T"})", "json")),
       R"(spec: output["lab"].section.by is required when section is set)"},
      {"section on json", specWith(output("lab", R"("section": {"by": "Test"})", "json")),
       R"(spec: output["lab"] uses section, which currently supports only the csv, tsv, and pdf formats (got "json"))"},
      {"section on renamed source column",
       specWith(output("lab", R"("mappings": [{"op": "rename", "source": "Analyte", "target": "Test"}],
                                 "section": {"by": "Analyte"})")),
       R"(spec: output["lab"].section.by "Analyte" is not one of the output columns (it must be an output column name, post-mapping — not a source column that was renamed))"},
      {"sort without by even with order",
       specWith(output("lab", R"("sort": {"order": ["A"]})")),
       R"(spec: output["lab"].sort.by is required when sort is set)"},
      {"sort on unknown column", specWith(output("lab", R"("sort": {"by": "test"})")),
       R"(spec: output["lab"].sort.by "test" is not one of the output columns (it must be an output column name, post-mapping))"},
      {"footer on upper-case CSV",
       specWith(output("lab", R"("footer": {"mode": "lines"})", "CSV")),
       R"(spec: output["lab"] uses preamble/footer, which currently supports only the csv, tsv, and pdf formats (got "CSV"))"},
      {"preamble on excel",
       specWith(output("lab", R"("preamble": [{"type": "lines"}])", "excel")),
       R"(spec: output["lab"] uses preamble/footer, which currently supports only the csv, tsv, and pdf formats (got "excel"))"},
      {"preamble element without type",
       specWith(output("lab", R"("preamble": [{"type": "lines"}, {"lines": ["x"]}])")),
       R"(spec: output["lab"].preamble[1].type is required (one of "lines", "start_row", "passthrough"))"},
      {"preamble start_row 0",
       specWith(output("lab", R"("preamble": [{"type": "start_row"}])")),
       R"(spec: output["lab"].preamble[0].start_row must be >= 1 when type is "start_row", got 0)"},
      {"preamble start_row beyond the cap",
       specWith(output("lab", R"("preamble": [{"type": "start_row", "start_row": 1000000000000}])")),
       R"(spec: output["lab"].preamble[0].start_row must be <= 1000000, got 1000000000000)"},
      {"preamble passthrough from json",
       specWith(output("lab", R"("preamble": [{"type": "passthrough"}])"), "json"),
       R"(spec: output["lab"].preamble[0] uses "passthrough", which needs a source format that captures top-matter (one of csv, tsv, fixedwidth); source is "json")"},
      {"preamble type in wrong case",
       specWith(output("lab", R"("preamble": [{"type": "Lines"}])")),
       R"(spec: output["lab"].preamble[0].type "Lines" is not recognized (one of "lines", "start_row", "passthrough"))"},
      {"footer without mode", specWith(output("lab", R"("footer": {"lines": ["x"]})")),
       R"(spec: output["lab"].footer.mode is required (one of "lines", "marker", "passthrough"))"},
      {"footer marker without marker", specWith(output("lab", R"("footer": {"mode": "marker"})")),
       R"(spec: output["lab"].footer.marker.text is required when footer mode is "marker")"},
      {"footer marker with empty text",
       specWith(output("lab", R"("footer": {"mode": "marker", "marker": {"count": true}})")),
       R"(spec: output["lab"].footer.marker.text is required when footer mode is "marker")"},
      {"footer passthrough from fixedwidth",
       specWith(output("lab", R"("footer": {"mode": "passthrough"})"), "fixedwidth"),
       R"(spec: output["lab"].footer uses "passthrough", which needs a source format that captures a trailing footer (csv or tsv); source is "fixedwidth")"},
      {"footer mode unknown", specWith(output("lab", R"("footer": {"mode": "count"})")),
       R"(spec: output["lab"].footer.mode "count" is not recognized (one of "lines", "marker", "passthrough"))"},
      {"first failing output wins over a later earlier-numbered rule",
       specWith(output("A", R"("footer": {"mode": "x"})") + R"(, {"name": "B"})"),
       R"(spec: output["A"].footer.mode "x" is not recognized (one of "lines", "marker", "passthrough"))"},
      {"names are quoted with escapes", specWith(R"({"name": "a\"b\n"})"),
       R"(spec: output["a\"b\n"].target.format is required)"},

      // Specs that pass.
      {"header row 0", R"({"id": "s", "version": "1", "source": {"format": "csv", "headerRow": 0},
                          "outputs": [)" + output("A") + "]}",
       ""},
      {"sort without section", specWith(output("lab", R"("sort": {"by": "Result", "order": ["x"]})")), ""},
      {"section, sort, preamble and footer on tsv",
       specWith(output("lab", R"("section": {"by": "Test"}, "sort": {"by": "Test"},
                                 "preamble": [{"type": "lines", "lines": []},
                                              {"type": "start_row", "start_row": 4},
                                              {"type": "passthrough", "length": 2}],
                                 "footer": {"mode": "marker", "marker": {"text": "END"}})",
                       "tsv")),
       ""},
      {"preamble passthrough from fixedwidth",
       specWith(output("lab", R"("preamble": [{"type": "passthrough"}])"), "fixedwidth"), ""},
      {"footer lines with no lines on pdf", specWith(output("lab", R"("footer": {"mode": "lines"})", "pdf")),
       ""},
      {"unknown formats and ops are left to later stages",
       R"({"id": "s", "version": "1", "source": {"format": "xml"}, "mappings": [{"op": "frobnicate"}],
           "outputs": [{"name": "x", "target": {"format": "yaml", "columns": [{"name": "A"}, {"name": "A"}]},
                        "inject": {"dedup_on": "nowhere"}, "filter": {"op": "bogus"}}]})",
       ""},
  };
  // The last six cases want no error and mark where validation stops. Header row 0 means
  // auto-detect, and a footer in "lines" mode may have no lines. The final case shows what is let
  // through here: an unknown source format, target format, step op and filter op, an inject column
  // that does not exist, and two columns both named "A". Repeated column names pass although
  // repeated output names do not, so a stricter check on any of these would break that case.
  expectParses(cases);
}

// Each setting belongs to certain source formats, and using it elsewhere is an error rather than
// ignored: delimiter for csv and tsv, encoding for those and fixedwidth, sheet for excel, the
// template file and column aliases for pdf. An explicit lazyQuotes of false on excel passes, since
// it equals leaving the key out. An empty delimiter is different: it counts as written and is
// refused. Likewise maxInputBytes of 0 is an error, where headerRow of 0 is a valid way to ask for
// auto-detection.
TEST(SpecValidateTest, SourceReadingSettings) {
  // A valid spec whose source is `format` with the given extra keys.
  const auto source = [](const std::string& format, const std::string& keys) {
    // specWith closes the source object right after the format, so it cannot carry further source
    // keys and this lambda builds the document itself. The comma before `keys` is unconditional,
    // so `keys` must not be empty. The one output is valid, which leaves the source as the only
    // part that can fail.
    return R"({"id": "s", "version": "1", "source": {"format": ")" + format + R"(", )" + keys +
           "}, \"outputs\": [" + output("A") + "]}";
  };
  const Case cases[] = {
      {"semicolon", source("csv", R"("delimiter": ";", "encoding": "windows-1252")"), ""},
      {"tsv comments and lazy quotes", source("tsv", R"("commentPrefix": "#", "lazyQuotes": true)"),
       ""},
      {"fixed-width encoding", source("fixedwidth", R"("encoding": "utf-16")"), ""},
      {"sheet by name", source("excel", R"("sheet": "Results")"), ""},
      {"sheet by position", source("excel", R"("sheet": 2)"), ""},
      {"absent-equivalent false", source("excel", R"("lazyQuotes": false)"), ""},
      {"two-character delimiter", source("csv", R"("delimiter": ";;")"),
       R"(spec: source.delimiter must be one ASCII character other than a double quote, CR or LF, got ";;")"},
      {"quote delimiter", source("csv", R"("delimiter": "\"")"),
       R"(spec: source.delimiter must be one ASCII character other than a double quote, CR or LF, got "\"")"},
      {"empty delimiter", source("csv", R"("delimiter": "")"),
       R"(spec: source.delimiter must be one ASCII character other than a double quote, CR or LF, got "")"},
      {"non-ASCII delimiter", source("csv", R"("delimiter": "¦")"),
       "spec: source.delimiter must be one ASCII character other than a double quote, CR or LF, "
       "got \"\u00a6\""},
      {"unknown encoding", source("csv", R"("encoding": "ebcdic")"),
       R"(spec: source.encoding must be one of utf-8, latin-1, windows-1252, utf-16, got "ebcdic")"},
      {"encoding in upper case", source("csv", R"("encoding": "UTF-16")"),
       R"(spec: source.encoding must be one of utf-8, latin-1, windows-1252, utf-16, got "UTF-16")"},
      {"comment with line break", source("csv", R"("commentPrefix": "#\n")"),
       R"(spec: source.commentPrefix must not hold a line break, got "#\n")"},
      {"delimiter on excel", source("excel", R"("delimiter": ";")"),
       R"(spec: source.delimiter applies only to csv and tsv sources, not "excel")"},
      {"encoding on json", source("json", R"("encoding": "latin-1")"),
       R"(spec: source.encoding applies only to csv, tsv and fixedwidth sources, not "json")"},
      {"sheet on csv", source("csv", R"("sheet": 1)"),
       R"(spec: source.sheet applies only to excel sources, not "csv")"},
      {"sheet position 0", source("excel", R"("sheet": 0)"),
       "spec: source.sheet must be a position of 1 or more, got 0"},
      {"sheet empty name", source("excel", R"("sheet": "")"),
       "spec: source.sheet must not be an empty name"},
      {"sheet as list", source("excel", R"("sheet": [1])"),
       "spec: invalid JSON: source: sheet: cannot decode array into a sheet name or position"},
      {"template file", source("pdf", R"("pdfTemplateFile": "lab.json")"), ""},
      {"aliases with the generic detector",
       source("pdf", R"("pdfTemplate": " Auto", "pdfColumnAliases": {"Analyte": ["Component"],
                        "Reference Range": ["Reference Interval"], "Flag": null})"),
       ""},
      {"template file on csv", source("csv", R"("pdfTemplateFile": "lab.json")"),
       R"(spec: source.pdfTemplateFile applies only to pdf sources, not "csv")"},
      {"aliases on excel", source("excel", R"("pdfColumnAliases": {"Analyte": ["Component"]})"),
       R"(spec: source.pdfColumnAliases applies only to pdf sources, not "excel")"},
      {"template file and template name",
       source("pdf", R"("pdfTemplate": "omega", "pdfTemplateFile": "lab.json")"),
       R"(spec: source.pdfTemplateFile and source.pdfTemplate exclude each other: give one of them (got pdfTemplate "omega"))"},
      {"aliases with the default template",
       source("pdf", R"("pdfColumnAliases": {"Analyte": ["Component"]})"),
       R"(spec: source.pdfColumnAliases applies only to the generic detector (pdfTemplate "auto", "generic" or "auto-detect"), not pdfTemplate "")"},
      {"aliases with a template file",
       source("pdf",
              R"("pdfTemplateFile": "lab.json", "pdfColumnAliases": {"Analyte": ["Component"]})"),
       R"(spec: source.pdfColumnAliases applies only to the generic detector (pdfTemplate "auto", "generic" or "auto-detect"), not pdfTemplateFile "lab.json")"},
      {"alias of a column the detector lacks",
       source(
           "pdf",
           R"("pdfTemplate": "auto", "pdfColumnAliases": {"Units": ["U"], "Test": ["Component"]})"),
       R"(spec: source.pdfColumnAliases["Test"] is not a column of the generic detector (one of "Analyte", "Result", "Cutoff", "Reference Range", "Flag", "Units"))"},
      {"column names match exactly",
       source("pdf",
              R"("pdfTemplate": "auto", "pdfColumnAliases": {"reference range": ["Interval"]})"),
       R"(spec: source.pdfColumnAliases["reference range"] is not a column of the generic detector (one of "Analyte", "Result", "Cutoff", "Reference Range", "Flag", "Units"))"},
      {"blank alias word",
       source("pdf", R"("pdfTemplate": "auto", "pdfColumnAliases": {"Units": ["U", " "]})"),
       R"(spec: source.pdfColumnAliases["Units"][1] is an empty word)"},
      {"aliases as a list",
       source("pdf", R"("pdfTemplate": "auto", "pdfColumnAliases": ["Component"])"),
       "spec: invalid JSON: source: pdfColumnAliases: cannot decode array into an object of word "
       "lists"},
      {"alias words as text",
       source("pdf", R"("pdfTemplate": "auto", "pdfColumnAliases": {"Analyte": "Component"})"),
       "spec: invalid JSON: source: pdfColumnAliases: Analyte: cannot decode string into a list of "
       "strings"},
      {"input bound", source("pdf", R"("maxInputBytes": 1048576)"), ""},
      {"input bound 0", source("csv", R"("maxInputBytes": 0)"),
       "spec: source.maxInputBytes must be a number of bytes of 1 or more, got 0"},
      {"negative input bound", source("json", R"("maxInputBytes": -1)"),
       "spec: source.maxInputBytes must be a number of bytes of 1 or more, got -1"},
      {"fractional input bound", source("csv", R"("maxInputBytes": 1.5)"),
       "spec: invalid JSON: source: maxInputBytes: cannot decode number 1.5 into an integer"},
      {"input bound in exponent form", source("csv", R"("maxInputBytes": 1e9)"),
       "spec: invalid JSON: source: maxInputBytes: cannot decode number 1e9 into an integer"},
      {"input bound as text", source("csv", R"("maxInputBytes": "1MB")"),
       "spec: invalid JSON: source: maxInputBytes: cannot decode string into an integer"},
  };
  // The pdf cases in the table depend on each other. A template file and a template name exclude
  // one another, and column aliases need the generic detector to be named, so neither the default
  // template nor a template file will do. The template name is matched loosely, as " Auto" passes,
  // but alias keys must equal a detector column exactly, so "reference range" is refused. A null
  // word list is accepted, while a blank word is not: ["U", " "] is reported at index 1.
  expectParses(cases);
}

// Calling Validate directly shows that the rules do not depend on JSON decoding: a spec filled in
// by hand gets a message of the same form as a parsed one.
TEST(SpecValidateTest, ValidateRunsOnASpecBuiltInCode) {
  Spec spec;
  // Id, version, source format, output name, target format and one column are all needed first; if
  // one were missing, its own message would hide the start_row message wanted below.
  spec.id = "s";
  spec.version = "1";
  spec.source.format = "csv";
  Output o;
  o.name = "lab";
  o.target.format = "csv";
  o.target.columns = {Column{"A", "", "", ""}};
  // The third value is start_row. A negative number shows that the lower bound is a real
  // comparison and not just a test for the absent value 0.
  o.preamble = {PreambleElement{"start_row", {}, -5, 0}};
  // The vector stores a copy of `o`, so later changes must go through spec.outputs; editing `o`
  // after this would not affect the spec.
  spec.outputs.push_back(o);
  EXPECT_ERROR(spec.Validate(),
               R"(spec: output["lab"].preamble[0].start_row must be >= 1 when type is "start_row", got -5)");
  // 1 is the lowest row allowed. Only this field changes, so the second call passing shows that
  // start_row was the sole fault and that Validate judges the current values afresh.
  spec.outputs[0].preamble[0].start_row = 1;
  EXPECT_OK(spec.Validate());
}

}  // namespace
}  // namespace corvane::model
