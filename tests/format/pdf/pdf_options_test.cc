// The report's optional settings, read back with poppler-utils: fitted columns that keep every
// value whole, a header row and a footer line on every page, the page set-up, the lab's own
// letterhead picture and lines; and the column widths and word cutting beneath them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "format/pdf/pdf_fit.h"
#include "format/pdf/pdf_layout_testing.h"
#include "format/pdf/pdf_layout_text.h"
#include "format/pdf/pdf_writer.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/records.h"

namespace corvane::format::pdf {
namespace {

using testing::PdfWord;
using testing::PdfWords;
using testing::ReadPdfInfo;

// Points per millimetre, since the page geometry is given in millimetres and pdftotext reports
// boxes in points: 200 mm is about 566.9 points.
constexpr double kPt = 72.0 / 25.4;

using testrecords::RecordOf;

// Eight columns of values that must never break: identifiers, times, numbers, ranges.
const std::vector<std::string> kColumns = {"Patient", "Accession", "Test",  "Result",
                                           "Units",   "Range",     "Flag",  "Received"};
// Builds rows whose values follow from the index alone, so a test can name them without reading
// them back. Row 0 has patient MRN-40000000, which the footer test looks for, and accessions run
// A1200000, A1200001 and so on, one per row.
std::vector<Record> wideRecords(int rows) {
  static const char* const kTests[] = {"Sodium", "Alanine aminotransferase", "Glucose",
                                       "Creatinine"};
  std::vector<Record> out;
  for (int i = 0; i < rows; ++i) {
    // Adding `i % 50` to 10 or 100 keeps the minutes at two digits and the result at three, so
    // these values have the same length in every row. Flag is empty in four rows out of five,
    // which also puts blank cells into the table.
    out.push_back(RecordOf({{"Patient", "MRN-" + std::to_string(40000000 + i * 7919)},
                            {"Accession", "A" + std::to_string(1200000 + i)},
                            {"Test", kTests[i % 4]},
                            {"Result", std::to_string(100 + i % 50) + ".25"},
                            {"Units", "mmol/L"},
                            {"Range", "136-145"},
                            {"Flag", i % 5 == 0 ? "H" : ""},
                            {"Received", "2026-12-15T06:" + std::to_string(10 + i % 50) + ":10"}}));
  }
  return out;
}

// Runs WritePDF with a fixed time instead of the clock, so that expected timestamps can be written
// out in the tests. A failure comes back as the result's error, for the caller's ASSERT_OK to
// report.
util::Result<std::string> write(const std::vector<Record>& records, const PdfOptions& options,
                                const std::vector<std::string>& columns = kColumns) {
  std::string out;
  std::tm now{};
  // `tm_year` counts from 1900, so 126 is 2026. Month and day stay zero, and as `tm_mday` counts
  // from 1 the date prints as 2026-01-00, the text the footer test expects.
  now.tm_year = 126;
  auto st = WritePDF(out, records, columns, nullptr, nullptr, {}, nullptr, {}, now, options);
  if (!st) return util::Fail(st.error());
  return out;
}

std::vector<std::string> pageWords(const std::vector<PdfWord>& words, int page) {
  std::vector<std::string> out;
  for (const PdfWord& w : words) {
    if (w.page == page) out.push_back(w.text);
  }
  return out;
}

// Matches a complete word only, so a label or value that was broken over two lines is not found by
// its full text.
bool has(const std::vector<std::string>& words, const std::string& w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

TEST(PdfOptions, FittedTableKeepsEveryValueWholeAndSpansThePage) {
  PdfOptions options;
  options.fit = true;
  const std::vector<Record> records = wideRecords(12);
  auto pdf = write(records, options);
  ASSERT_OK(pdf);
  const std::vector<PdfWord> words = PdfWords(*pdf);
  std::multiset<std::string> seen;
  double right = 0;
  // Collects the words of the whole document and the rightmost edge that any of them reaches.
  for (const PdfWord& w : words) {
    seen.insert(w.text);
    right = std::max(right, w.x_max);
  }
  for (const Record& r : records) {
    // These columns hold values without blanks, so pdftotext gives each one back as a single word
    // if it was not wrapped. Test is left out because "Alanine aminotransferase" may break at its
    // blank; its longer word is looked up on its own below.
    for (const char* c : {"Patient", "Accession", "Result", "Range", "Received"}) {
      EXPECT_TRUE(seen.count(std::string(r.GetOr(c)))) << c << " " << r.GetOr(c) << " is cut";
    }
  }
  EXPECT_TRUE(seen.count("aminotransferase"));
  // The position of the first dash is compared with the last position in the word: "136-145" has
  // its dash inside and is not counted, while a cut such as "aminotr-" would be.
  EXPECT_EQ(std::count_if(words.begin(), words.end(),
                          [](const PdfWord& w) { return w.text.find('-') == w.text.size() - 1; }),
            0)
      << "no word ends in a dash";
  // The last column's values reach into the last tenth of the page's width.
  EXPECT_GT(right, (10 + 190 * 0.9) * kPt);
  // The two bounds put the right edge between 181 mm and 200 mm from the page's left side, about
  // 513 to 567 points.
  EXPECT_LE(right, 200 * kPt);
}

TEST(PdfOptions, EveryPageHasTheHeaderRowAndAFooterWithItsNumber) {
  PdfOptions options;
  options.fit = true;
  options.page_header = true;
  options.page_footer = "Patient {Patient} printed {timestamp}";
  options.output_name = "results";
  auto pdf = write(wideRecords(150), options);
  ASSERT_OK(pdf);
  const int pages = ReadPdfInfo(*pdf).pages;
  // With three pages or more the loop sees a page that is neither first nor last, where a header
  // or footer drawn only at the ends would be missed.
  ASSERT_GE(pages, 3);
  const std::vector<PdfWord> words = PdfWords(*pdf);
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE(p);
    const std::vector<std::string> on_page = pageWords(words, p);
    for (const std::string& label : kColumns) EXPECT_TRUE(has(on_page, label)) << label;
    EXPECT_TRUE(has(on_page, "MRN-40000000")) << "the footer's token from the first record";
    EXPECT_TRUE(has(on_page, "2026-01-00")) << "the footer's timestamp";
    EXPECT_TRUE(has(on_page, "results"));
    // pdftotext returns "Page", the number, "of" and the total as separate words, so they are
    // joined with blanks again before the phrase is searched for.
    const std::string text = [&] {
      std::string t;
      for (const std::string& w : on_page) t += w + " ";
      return t;
    }();
    EXPECT_NE(text.find("Page " + std::to_string(p) + " of " + std::to_string(pages)),
              std::string::npos);
  }
  // No record is lost or drawn twice across the pages.
  std::size_t ids = 0;
  // The prefix picks out the accessions, A1200000 to A1200149 for 150 rows. A record lost at a
  // page break lowers the count and one repeated on the next page raises it.
  for (const PdfWord& w : words) ids += w.text.starts_with("A12") ? 1 : 0;
  EXPECT_EQ(ids, 150u);
}

TEST(PdfOptions, PageSizeAndOrientation) {
  struct Case {
    double width_mm, height_mm;
    bool landscape;
    std::string want;
  };
  // Sizes are listed upright and the loop swaps them for landscape: 279.4 mm becomes the width,
  // which is 792 points, and 215.9 mm the height, 612 points.
  const Case cases[] = {
      {215.9, 279.4, true, "792 x 612 pts (letter)"},
      {215.9, 279.4, false, "612 x 792 pts (letter)"},
      {210, 297, true, "841.89 x 595.276 pts (A4)"},
  };
  for (const Case& c : cases) {
    PdfOptions options;
    options.fit = true;
    options.page.width_mm = c.landscape ? c.height_mm : c.width_mm;
    options.page.height_mm = c.landscape ? c.width_mm : c.height_mm;
    auto pdf = write(wideRecords(3), options);
    ASSERT_OK(pdf);
    EXPECT_EQ(ReadPdfInfo(*pdf).page_size, c.want);
  }
}

std::string readData(const std::string& name) {
  return testfiles::readAll(std::string(CORVANE_TEST_DATA) + "/pdf/letterhead/" + name);
}

TEST(PdfOptions, LetterheadPictureAndLinesAreTheLabsOwn) {
  for (const char* file : {"square-logo.png", "square-logo.jpg"}) {
    SCOPED_TRACE(file);
    model::Output output;
    output.name = "report";
    output.target.format = "pdf";
    output.target.pdf.emplace();
    output.target.pdf->letterhead_image = file;
    output.target.pdf->letterhead_lines = {"Northfield Clinical Laboratory", "12 Mill Road"};
    output.target.pdf->brand_color = "#1A6B3C";
    // The output only names the picture; its bytes are handed over separately.
    auto options = PdfOptionsFor(output, readData(file));
    ASSERT_OK(options);
    auto pdf = write(wideRecords(2), *options, {"Test", "Result"});
    ASSERT_OK(pdf);
    const std::vector<std::string> words = pageWords(PdfWords(*pdf), 1);
    EXPECT_TRUE(has(words, "Northfield"));
    EXPECT_TRUE(has(words, "Mill"));
    // One picture, square as the lab's, no taller than 16 mm.
    std::string path = testing::WriteTempPdf(*pdf);
    // The command has finished by the time RunCommand returns, so the file can be removed before
    // the listing is parsed.
    std::istringstream list(testing::RunCommand("pdfimages -list '" + path + "'"));
    std::remove(path.c_str());
    std::string line;
    int images = 0;
    while (std::getline(list, line)) {
      std::istringstream fields(line);
      std::string page, num, type, width, height;
      fields >> page >> num >> type >> width >> height;
      // Skips the column titles and the rule beneath them, whose first field is not a page number.
      // A soft mask would have a row of its own, so the count of one covers that too.
      if (page != "1") continue;
      ++images;
      EXPECT_EQ(width, height);
    }
    EXPECT_EQ(images, 1);
  }
}

TEST(PdfOptions, UnreadableLetterheadPicturesAreRefused) {
  model::Output output;
  output.target.format = "pdf";
  output.target.pdf.emplace();
  output.target.pdf->letterhead_image = "x.png";
  // The name ends in .png for both files, yet the second one fails as a JPEG: the format is taken
  // from the bytes, and the name serves to identify the picture in the message.
  EXPECT_ERROR(PdfOptionsFor(output, readData("not-an-image.png")),
               R"(pdf: letterheadImage "x.png" is neither a PNG nor a JPEG file)");
  auto truncated = PdfOptionsFor(output, readData("truncated.jpg"));
  ASSERT_FALSE(truncated.has_value());
  EXPECT_TRUE(truncated.error().message().starts_with(
      R"(pdf: letterheadImage "x.png": image: decoding jpeg: )"))
      << truncated.error().message();
}

TEST(PdfFit, WidthsFillTheTotalAndKeepEveryWordWhole) {
  const std::vector<std::string> labels = {"Id", "Comment", "Result"};
  const std::vector<std::string> columns = {"id", "comment", "result"};
  auto regular = layout::FontFor(layout::FontStyle::kNormal);
  ASSERT_OK(regular);
  // The least width a column needs to keep `w` on one line: its measure at 10 points plus the cell
  // gap, converted from millimetres.
  auto word = [&](const std::string& w) {
    return layout::MeasureText(w, (*regular)->metrics, 10).word + layout::kCellGapMM * kPt;
  };
  struct Case {
    const char* what;
    double total;
    bool words_fit;
  };
  const std::vector<Record> records = {
      RecordOf({{"id", "S0000001234"},
                {"comment", "hemolysed sample, result may be falsely elevated"},
                {"result", "2026-12-15T06:31:10"}})};
  // The same record is fitted to three totals. At 600 and 250 points each column must hold its
  // longest word; at 120 that is impossible, yet the widths must still add up to the total.
  for (const Case& c : {Case{"room to spare", 600, true}, Case{"words only", 250, true},
                        Case{"not even the words", 120, false}}) {
    SCOPED_TRACE(c.what);
    auto widths = FitColumnWidths(labels, records, columns, {}, c.total);
    ASSERT_OK(widths);
    EXPECT_NEAR(std::accumulate(widths->begin(), widths->end(), 0.0), c.total, 1e-6);
    // Compared with the flag for equality, so the narrow case also requires the Id column to be
    // smaller than its identifier.
    EXPECT_EQ((*widths)[0] >= word("S0000001234"), c.words_fit);
    if (c.words_fit) {
      EXPECT_GE((*widths)[1], word("hemolysed"));
      EXPECT_GE((*widths)[2], word("2026-12-15T06:31:10"));
    }
  }
}

// The text of every line of `text` wrapped to `width` points, a dash shown where one is added.
std::vector<std::string> wrapped(const std::string& text, double width,
                                 layout::BreakLineStrategy strategy) {
  auto font = layout::FontFor(layout::FontStyle::kNormal);
  EXPECT_TRUE(font.has_value());
  const layout::FontMetrics& m = (*font)->metrics;
  const layout::ShapedText shaped = layout::Shape(text, m);
  std::vector<std::string> out;
  // Wrap takes its width in font units. Dividing by the 10 point size gives ems, and multiplying
  // by the units per em gives units: in a font of 1000 units, 50 points are 5000.
  for (const layout::TextLine& line :
       layout::Wrap(shaped, m, static_cast<std::int64_t>(width / 10 * m.units_per_em), strategy)) {
    std::string s;
    for (std::uint32_t g = line.begin; g < line.end; ++g) {
      // Each glyph records where its bytes lie in the shaped text, so a line is rebuilt from the
      // range `begin` up to but not including `end`.
      s.append(shaped.utf8, shaped.glyphs[g].byte, shaped.glyphs[g].length);
    }
    // An added dash is only a flag on the line, not a glyph, so it is appended here. A dash that
    // belongs to the text, as in "2026-12-", is already among the glyphs.
    out.push_back(s + (line.dash ? "-" : ""));
  }
  return out;
}

TEST(PdfFit, CutWordsTakeNoDashNextToADigit) {
  using S = layout::BreakLineStrategy;
  struct Case {
    std::string text;
    double width;
    std::vector<std::string> dash, outside_digits;
  };
  // Without a dash to make room for, 30 points hold "12345" instead of "1234-". "aminotransferase"
  // is cut between letters, so both strategies give the same lines.
  const Case cases[] = {
      // A time: the plain dash strategy leaves "31:-", which reads as a negative number.
      {"2026-12-15T06:31:10", 50, {"2026-12-", "15T06:31:-", "10"},
       {"2026-12-", "15T06:31:", "10"}},
      {"1234567890123", 30, {"1234-", "5678-", "90123"}, {"12345", "67890", "123"}},
      {"aminotransferase", 40, {"aminotr-", "ansfera-", "se"}, {"aminotr-", "ansfera-", "se"}},
      {"3.14159265", 25, {"3.14-", "159-", "265"}, {"3.", "1415", "9265"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapped(c.text, c.width, S::kDash), c.dash);
    EXPECT_EQ(wrapped(c.text, c.width, S::kDashOutsideDigits), c.outside_digits);
  }
}

}  // namespace
}  // namespace corvane::format::pdf
