// Tests of the PDF document builder: wrapping, page set-up, page breaks, rows taller than a
// page, rows wider than the grid, pictures and backgrounds, read back with poppler-utils.
#include "format/pdf/pdf_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/pdf/pdf_layout_testing.h"
#include "format/pdf/pdf_layout_text.h"
#include "testing/expect.h"

namespace corvane::format::pdf::layout {
namespace {

using pdf::testing::PdfText;
using pdf::testing::PdfWords;
using pdf::testing::ReadPdfInfo;

// Points per millimetre, from 72 points and 25.4 mm to the inch. An A4 height of 297 mm comes to
// 841.89 points.
constexpr double kPt = 72.0 / 25.4;

// The reference outlives the result of FontFor, so the font it points to has to stay alive after
// the call.
const FontMetrics& regular() { return FontFor(FontStyle::kNormal).value()->metrics; }

// Sums advances without a font size, so the width is in the same units as Wrap's max_width and not
// in points.
std::int64_t measure(std::string_view s) {
  std::int64_t w = 0;
  for (const ShapedGlyph& g : Shape(s, regular()).glyphs) w += g.advance;
  return w;
}

TextProps props(FontStyle style, double size, double space, BreakLineStrategy strategy) {
  TextProps p;
  p.style = style;
  p.size = size;
  p.top = space;
  p.bottom = space;
  p.break_line = strategy;
  return p;
}

std::vector<std::string> wrapped(std::string_view text, std::int64_t max_width,
                                 BreakLineStrategy strategy) {
  ShapedText shaped = Shape(text, regular());
  std::vector<std::string> out;
  for (const TextLine& line : Wrap(shaped, regular(), max_width, strategy)) {
    std::string s;
    // A line is a half-open range of glyph indexes. Copying each glyph's own bytes keeps
    // characters of several bytes whole.
    for (std::uint32_t i = line.begin; i < line.end; ++i) {
      s += shaped.utf8.substr(shaped.glyphs[i].byte, shaped.glyphs[i].length);
    }
    // The dash is a flag on the line and not a glyph of the text, so it has to be added here.
    if (line.dash) s += "-";
    out.push_back(s);
  }
  return out;
}

// Blanks at a break are dropped, but those inside or in front of a line are kept. A cut at a
// word's own hyphen or slash is preferred to an added dash, even if more would fit: "136-145"
// breaks after "136-" although "136-1-" has room.
TEST(PdfLayoutWrap, BreaksAtBlanksAndCutsLongWords) {
  constexpr auto kDash = BreakLineStrategy::kDash;
  constexpr auto kSpace = BreakLineStrategy::kEmptySpace;
  // Digits share one advance width in this font, which makes cuts predictable.
  const std::int64_t four_digits = measure("1234");
  struct Case {
    std::string text;
    std::int64_t max;
    BreakLineStrategy strategy;
    std::vector<std::string> want;
  } cases[] = {
      {"Hello world", measure("Hello world"), kDash, {"Hello world"}},
      {"Hello world", measure("Hello world") - 1, kDash, {"Hello", "world"}},
      {"Hello  big world", measure("Hello  big"), kDash, {"Hello  big", "world"}},
      {"  indented text", measure("  indented text"), kDash, {"  indented text"}},
      {"1234567890", four_digits, kDash, {"123-", "456-", "7890"}},
      {"1234567890", four_digits, kSpace, {"1234", "5678", "90"}},
      {"ab 1234567890 cd", four_digits, kDash, {"ab", "123-", "456-", "7890", "cd"}},
      {"12", 100, kDash, {"1", "2"}},
      {"123", measure("1-"), kDash, {"1-", "2-", "3"}},
      // A word's own hyphens and slashes are cut points that need no added dash.
      {"136-145", measure("136-1-"), kDash, {"136-", "145"}},
      {"1980-01-02", measure("1980-01"), kDash, {"1980-", "01-02"}},
      {"10^3/uL", measure("10^3/"), kSpace, {"10^3/", "uL"}},
      {"1-23456789", four_digits, kDash, {"1-", "234-", "567-", "89"}},
      {"a\nb", four_digits, kDash, {"a", "b"}},
      {"a\r\nb\rc", four_digits, kDash, {"a", "b", "c"}},
      {"a\n", four_digits, kDash, {"a", ""}},
      {"a\n\nb", four_digits, kDash, {"a", "", "b"}},
      {"a\tb", four_digits, kDash, {"a b"}},
      {"", four_digits, kDash, {}},
  };
  for (const Case& c : cases) {
    // PrintToString escapes line breaks and tabs, which would otherwise garble the message.
    EXPECT_EQ(wrapped(c.text, c.max, c.strategy), c.want) << "text " << ::testing::PrintToString(c.text);
  }
}

TEST(PdfLayoutWrap, InvalidUtf8BecomesReplacementCharacter) {
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one. The bad byte becomes a single glyph of three bytes, so the text has three glyphs but five
  // bytes.
  ShapedText shaped = Shape("a\xff" "b", regular());
  EXPECT_EQ(shaped.utf8, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(shaped.glyphs.size(), 3u);
}

TEST(PdfLayoutDocument, EmptyDocumentIsOneA4Page) {
  Document doc;
  auto pdf = doc.Generate();
  ASSERT_OK(pdf);
  auto info = ReadPdfInfo(*pdf);
  EXPECT_EQ(info.pages, 1);
  EXPECT_EQ(info.page_size, "595.276 x 841.89 pts (A4)");
  // A document can be generated once; a second call fails instead of returning the same bytes.
  EXPECT_ERROR(doc.Generate(), "document already generated");
}

TEST(PdfLayoutDocument, RowsFlowOntoNewPagesWhole) {
  Document doc;
  for (int i = 1; i <= 150; ++i) {
    std::vector<Col> cols;
    cols.push_back(Col::Text(6, "row" + std::to_string(i), props(FontStyle::kNormal, 10, 1.8, BreakLineStrategy::kDash)));
    // The row's name stands on the second line of this cell, so a row split between its lines
    // would put the two names on different pages.
    cols.push_back(Col::Text(6, "second line of\nrow" + std::to_string(i)));
    doc.AddContentRow(std::move(cols));
  }
  auto pdf = doc.Generate();
  ASSERT_OK(pdf);
  EXPECT_GT(doc.pages(), 3);
  EXPECT_EQ(ReadPdfInfo(*pdf).pages, doc.pages());

  // Every row once, in order, and each row's two cells on the same page.
  std::vector<pdf::testing::PdfWord> firsts;
  std::vector<pdf::testing::PdfWord> seconds;
  for (const auto& w : PdfWords(*pdf)) {
    EXPECT_GE(w.y_min, 10 * kPt - 1) << w.text;
    EXPECT_LE(w.y_max, (297 - 20.0025) * kPt) << w.text;
    // The prefix test keeps only the names. The two columns are halves of a page about 595 points
    // wide, so x 250 separates them.
    if (w.text.rfind("row", 0) == 0) (w.x_min < 250 ? firsts : seconds).push_back(w);
  }
  ASSERT_EQ(firsts.size(), 150u);
  ASSERT_EQ(seconds.size(), 150u);
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    EXPECT_EQ(firsts[i].text, "row" + std::to_string(i + 1));
    EXPECT_EQ(seconds[i].text, firsts[i].text);
    EXPECT_EQ(seconds[i].page, firsts[i].page) << firsts[i].text;
  }
}

TEST(PdfLayoutDocument, RowTallerThanAPageContinuesOnTheNextPages) {
  std::string text;
  // Numbering from 1001 gives all words the same length and makes a lost, repeated or misplaced
  // one show up by its text.
  for (int i = 1; i <= 400; ++i) text += "w" + std::to_string(1000 + i) + " ";
  Document doc;
  std::vector<Col> cols;
  cols.push_back(Col::Text(2, text, props(FontStyle::kNormal, 10, 0, BreakLineStrategy::kDash)));
  cols.push_back(Col::Empty(10).WithBackground({200, 200, 200}));
  doc.AddContentRow(std::move(cols));
  doc.AddRows({TextRow(6, "after")});
  auto pdf = doc.Generate();
  ASSERT_OK(pdf);
  EXPECT_GT(doc.pages(), 1);
  std::vector<std::string> got;
  for (const auto& w : PdfWords(*pdf)) {
    EXPECT_LE(w.y_max, (297 - 20.0025) * kPt) << w.text;
    got.push_back(w.text);
  }
  // The 400 words and "after" make 401, so a page break inside the row neither loses a word nor
  // prints one twice.
  ASSERT_EQ(got.size(), 401u);
  for (int i = 1; i <= 400; ++i) EXPECT_EQ(got[i - 1], "w" + std::to_string(1000 + i));
  EXPECT_EQ(got.back(), "after");
}

TEST(PdfLayoutDocument, RowWiderThanTheGridIsScaledOntoThePage) {
  Document doc;
  std::vector<Col> cols;
  for (int i = 1; i <= 20; ++i) cols.push_back(Col::Text(1, "C" + std::to_string(i)));
  doc.AddContentRow(std::move(cols));
  auto pdf = doc.Generate();
  ASSERT_OK(pdf);
  auto words = PdfWords(*pdf);
  ASSERT_EQ(words.size(), 20u);
  double last_x = 0;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(words[i].text, "C" + std::to_string(i + 1));
    // Each word must start to the right of where the last one ended, and none may pass the right
    // margin of 10 mm, so scaling can neither overlap the columns nor push them off the page.
    EXPECT_GT(words[i].x_min, last_x);
    EXPECT_LE(words[i].x_max, (210 - 10) * kPt);
    last_x = words[i].x_max;
  }
}

TEST(PdfLayoutDocument, FixedRowGrowsToKeepItsWrappedTextClearOfTheNext) {
  std::string long_line;
  for (int i = 0; i < 40; ++i) long_line += "word" + std::to_string(i) + " ";
  Document doc;
  doc.AddRows({TextRow(6, "first"), TextRow(6, long_line), TextRow(6, "after")});
  auto pdf = doc.Generate();
  ASSERT_OK(pdf);
  auto words = PdfWords(*pdf);
  // One word for the first row, 40 for the long line and one for the last. The indexes below rely
  // on this order: 0 is "first", 1 starts the long line and the last is "after".
  ASSERT_EQ(words.size(), 42u);
  EXPECT_NEAR(words[1].y_min - words[0].y_min, 6 * kPt, 0.5) << "a row that fits keeps 6 mm";
  double lowest = 0;
  // Takes in only the long line's words. A bottom edge below that of its first word proves that it
  // wrapped.
  for (std::size_t i = 1; i + 1 < words.size(); ++i) lowest = std::max(lowest, words[i].y_max);
  EXPECT_GT(words[1].y_max, words[0].y_max);
  EXPECT_GT(lowest, words[1].y_max) << "the long line wrapped";
  EXPECT_GE(words.back().y_min, lowest) << "the next row starts below the wrapped text";
}

TEST(PdfLayoutDocument, TextKeepsEveryCharacterOfTheFont) {
  const std::string text = "Größe µg/L ±5 °C Ωmega Жук “quoted” – €";
  Document doc;
  doc.AddRows({TextRow(6, text), TextRow(6, text, props(FontStyle::kBold, 12, 0, BreakLineStrategy::kEmptySpace))});
  auto pdf = doc.Generate();
  ASSERT_OK(pdf);
  std::string got = PdfText(*pdf);
  // Looking for the two parts separately leaves open what stands between them in the extracted
  // text, a blank or a line break.
  EXPECT_NE(got.find("Größe µg/L ±5 °C Ωmega Жук"), std::string::npos) << got;
  EXPECT_NE(got.find("“quoted” – €"), std::string::npos) << got;
}

TEST(PdfLayoutImage, RefusesWhatItCannotDecode) {
  EXPECT_ERROR(Image::FromBytes("GIF89a", "gif"), "image: unsupported extension \"gif\"");
  EXPECT_ERROR(Image::FromBytes("not a png", "png"), "image: decoding png: not a PNG file");
  // The explicit length is needed because the bytes include NULs. The eight signature bytes are
  // complete, but only two more follow, so the reader passes the check that refuses "not a png"
  // and runs out of data inside the first chunk's four-byte length.
  EXPECT_ERROR(Image::FromBytes(std::string("\x89PNG\r\n\x1a\n\0\0", 10), "png"),
               "image: decoding png: error while reading from input stream");
}

}  // namespace
}  // namespace corvane::format::pdf::layout
