// The optional writer settings of a target: decoded into the spec, absent when not written,
// and refused at load with a message naming the key when they cannot be used.
#include <gtest/gtest.h>

#include <string>

#include "model/spec.h"
#include "testing/expect.h"

namespace corvane::model {
namespace {

// A valid spec with one output of `format` and columns Test, Result and Flag, its target
// carrying `target_extra` keys.
std::string specWith(const std::string& format, const std::string& target_extra) {
  // `target_extra` goes inside the target object, after its columns, because writer settings
  // belong to the target. The line breaks within the raw string are only JSON white space.
  return R"({"id": "s", "version": "1", "source": {"format": "csv"}, "outputs": [
    {"name": "lab", "target": {"format": ")" + format +
         R"(", "columns": [{"name": "Test"}, {"name": "Result", "dateLayout": "2006-01-02"},
                           {"name": "Flag"}])" +
         (target_extra.empty() ? "" : ", " + target_extra) + "}}]}";
}

TEST(TargetOptionsTest, DecodesEverySetting) {
  auto spec = ParseSpec(specWith("pdf", R"("pdf": {
      "letterheadImage": "logo.png", "letterheadLines": ["North Lab", "1 Road"],
      "brandColor": "#1A6B3c", "pageHeader": true, "pageFooter": "Report {id}",
      "layout": "fit", "pageSize": "Letter", "orientation": "landscape",
      "flags": {"column": "Flag", "values": ["H", "L"], "critical": ["HH"]}})"));
  // The parse must have succeeded before `spec` is dereferenced, so this check ends the test on
  // failure instead of letting it read on.
  ASSERT_OK(spec);
  // This reference points into `spec`, which is assigned a new result further down, so `t` must
  // not be used past that assignment.
  const Schema& t = spec->outputs[0].target;
  ASSERT_TRUE(t.pdf.has_value());
  EXPECT_EQ(t.pdf->letterhead_image, "logo.png");
  EXPECT_EQ(t.pdf->letterhead_lines, (std::vector<std::string>{"North Lab", "1 Road"}));
  EXPECT_EQ(t.pdf->brand_color, "#1A6B3c");
  EXPECT_TRUE(t.pdf->page_header);
  EXPECT_EQ(t.pdf->page_footer, "Report {id}");
  EXPECT_EQ(t.pdf->layout, "fit");
  EXPECT_EQ(t.pdf->page_size, "Letter");
  EXPECT_EQ(t.pdf->orientation, "landscape");
  ASSERT_TRUE(t.pdf->flags.has_value());
  EXPECT_EQ(t.pdf->flags->column, "Flag");
  EXPECT_EQ(t.pdf->flags->critical, std::vector<std::string>{"HH"});
  // Index 1 is the Result column, the one to which specWith gives a dateLayout.
  EXPECT_EQ(t.columns[1].date_layout, "2006-01-02");
  // The block of another format stays unset, not filled with defaults, so its presence tells
  // whether the key was written.
  EXPECT_FALSE(t.excel.has_value());

  spec = ParseSpec(specWith("excel", R"("excel": {"styled": true, "cellTypes": "infer"})"));
  ASSERT_OK(spec);
  EXPECT_TRUE(spec->outputs[0].target.excel->styled);
  EXPECT_EQ(spec->outputs[0].target.excel->cell_types, "infer");

  spec = ParseSpec(specWith("json", R"("json": {"pretty": true, "cellTypes": "infer"})"));
  ASSERT_OK(spec);
  EXPECT_TRUE(spec->outputs[0].target.json->pretty);
  EXPECT_EQ(spec->outputs[0].target.json->cell_types, "infer");
}

// Three inputs stay distinct: a null pageFooter leaves the field unset within a pdf block, an
// empty string is kept as a set value, and no pdf key leaves the whole block unset.
TEST(TargetOptionsTest, AbsentOrEmptyPageFooterAreTold) {
  auto spec = ParseSpec(specWith("pdf", R"("pdf": {"pageFooter": null})"));
  ASSERT_OK(spec);
  EXPECT_FALSE(spec->outputs[0].target.pdf->page_footer.has_value());
  spec = ParseSpec(specWith("pdf", R"("pdf": {"pageFooter": ""})"));
  ASSERT_OK(spec);
  // An unset optional does not equal "", so this holds only if the empty string was stored.
  EXPECT_EQ(spec->outputs[0].target.pdf->page_footer, "");
  spec = ParseSpec(specWith("pdf", ""));
  ASSERT_OK(spec);
  EXPECT_FALSE(spec->outputs[0].target.pdf.has_value());
}

TEST(TargetOptionsTest, RefusesUnusableSettingsAtLoad) {
  struct Case {
    const char* format;
    std::string extra;
    std::string want;
  };
  // A block is refused on the wrong format by its presence alone, so even an empty "pdf" object
  // fails on csv. The words are case-sensitive: "Fit" and "letter" fail where "fit" and "Letter"
  // pass. "#12345G" has the right length but G is not a hex digit.
  const Case cases[] = {
      {"csv", R"("pdf": {})", R"(spec: output["lab"].target.pdf applies only to the pdf format (got "csv"))"},
      {"pdf", R"("excel": {"styled": true})",
       R"(spec: output["lab"].target.excel applies only to the excel format (got "pdf"))"},
      {"excel", R"("json": {"pretty": true})",
       R"(spec: output["lab"].target.json applies only to the json format (got "excel"))"},
      {"pdf", R"("pdf": {"letterheadLines": ["a", "b", "c", "d", "e"]})",
       R"(spec: output["lab"].target.pdf.letterheadLines holds 5 lines, at most 4)"},
      {"pdf", R"("pdf": {"brandColor": "red"})",
       R"(spec: output["lab"].target.pdf.brandColor "red" is not a colour written "#RRGGBB")"},
      {"pdf", R"("pdf": {"brandColor": "#12345G"})",
       R"(spec: output["lab"].target.pdf.brandColor "#12345G" is not a colour written "#RRGGBB")"},
      {"pdf", R"("pdf": {"layout": "Fit"})",
       R"(spec: output["lab"].target.pdf.layout "Fit" is not recognized (one of "fit"))"},
      {"pdf", R"("pdf": {"pageSize": "letter"})",
       R"(spec: output["lab"].target.pdf.pageSize "letter" is not recognized (one of "A4", "Letter"))"},
      {"pdf", R"("pdf": {"orientation": "wide"})",
       R"(spec: output["lab"].target.pdf.orientation "wide" is not recognized (one of "portrait", "landscape"))"},
      {"pdf", R"("pdf": {"flags": {"values": ["H"]}})",
       R"(spec: output["lab"].target.pdf.flags.column is required when flags is set)"},
      {"pdf", R"("pdf": {"flags": {"column": "flag"}})",
       R"(spec: output["lab"].target.pdf.flags.column "flag" is not one of the output columns)"},
      {"excel", R"("excel": {"cellTypes": "all"})",
       R"(spec: output["lab"].target.excel.cellTypes "all" is not recognized (one of "infer"))"},
      {"json", R"("json": {"cellTypes": "numbers"})",
       R"(spec: output["lab"].target.json.cellTypes "numbers" is not recognized (one of "infer"))"},
      {"json", R"("json": {"pretty": "yes"})", ""},  // a decoding error, checked below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    auto spec = ParseSpec(specWith(c.format, c.extra));
    // Here an empty message marks a decoding failure, not a valid spec as in the validation tests.
    if (c.want.empty()) {
      // The error can be read only from a failed result, so success must end the test here.
      ASSERT_FALSE(spec.has_value());
      // Only the prefix is compared, which leaves the decoder free to word the rest.
      EXPECT_TRUE(spec.error().message().starts_with("spec: invalid JSON: ")) << spec.error().message();
    } else {
      EXPECT_ERROR(spec, c.want);
    }
  }
}

TEST(TargetOptionsTest, EarlierRulesOfAnOutputComeFirst) {
  // A broken sort is reported before a broken target setting of the same output.
  std::string doc = specWith("pdf", R"("pdf": {"layout": "wide"})");
  // The first "target" in the document is the key of the only output, so the sort lands beside it
  // in that object. The inserted text ends with a comma to keep the JSON valid. Both "Nope" and
  // the "wide" layout are now wrong, and the sort must be the one reported.
  doc.insert(doc.find(R"("target")"), R"("sort": {"by": "Nope"}, )");
  EXPECT_ERROR(ParseSpec(doc),
               R"(spec: output["lab"].sort.by "Nope" is not one of the output columns (it must be an output column name, post-mapping))");
}

}  // namespace
}  // namespace corvane::model
