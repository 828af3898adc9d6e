// Tests of the branded PDF report writer, reading the written file back with poppler-utils:
// its text in order, the position of each word, the letterhead picture and the red rules.
#include "format/pdf/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "format/pdf/pdf_layout_testing.h"
#include "testing/expect.h"
#include "testing/records.h"

namespace corvane::format::pdf {
namespace {

using testing::PdfText;
using testing::PdfWord;
using testing::PdfWords;
using testing::ReadPdfInfo;

// Points per millimetre: 72 points to an inch of 25.4 mm, about 2.835. Layout sizes below are
// given in millimetres, while the word positions are in points.
constexpr double kPt = 72.0 / 25.4;
// The left and right limits lie at 10 mm and 200 mm, which leaves 190 mm of an A4 page 210 mm wide
// for the content.
constexpr double kLeft = 10 * kPt;
constexpr double kRight = 200 * kPt;
// The lowest point a word may reach, measured from the top of a page 297 mm high: 276.9975 mm, or
// about 785.2 points.
constexpr double kBottom = (297 - 20.0025) * kPt;

using testrecords::RecordOf;

// The calendar fields count from 1900 for the year and from zero for the month, so this is
// 2024-03-05 14:07:09. Passing a fixed time to the writer makes the printed timestamp predictable.
std::tm fixedTime() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  return t;
}

// The words of the PDF, page by page, top to bottom, and left to right within a line.
std::vector<std::string> wordsOf(const std::string& pdf) {
  std::vector<PdfWord> words = PdfWords(pdf);
  std::stable_sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
    if (a.page != b.page) return a.page < b.page;
    if (std::abs(a.y_min - b.y_min) > 1) return a.y_min < b.y_min;
    return a.x_min < b.x_min;
  });
  std::vector<std::string> out;
  for (const PdfWord& w : words) out.push_back(w.text);
  return out;
}

// Position of `needle` as a subsequence of `words` (each item found after the previous one);
// the empty string when all are found in order, else the first missing item.
std::string missingInOrder(const std::vector<std::string>& words,
                           const std::vector<std::string>& needle) {
  // The index only moves forward and steps past each match, so a word listed twice must also occur
  // twice. Words in between are skipped, so success does not show that nothing else was printed.
  std::size_t i = 0;
  for (const std::string& n : needle) {
    while (i < words.size() && words[i] != n) ++i;
    if (i == words.size()) return n;
    ++i;
  }
  return "";
}

// Gathers the arguments of WritePDF with plain defaults, so a test sets only what it needs. The
// headers, section and footer pointers do not own their targets, which must outlive every call to
// Write.
struct Report {
  std::vector<Record> records;
  std::vector<std::string> columns = {"Test", "Result", "Units"};
  const std::vector<std::string>* headers = nullptr;
  const model::Section* section = nullptr;
  std::vector<model::PreambleElement> preamble;
  const model::Footer* footer = nullptr;
  CapturedMatter captured;

  // Writes into a local string and returns either the PDF or the writer's error. It leaves the
  // report unchanged, so one report can be written several times and compared with itself.
  util::Result<std::string> Write() const {
    std::string out;
    auto st = WritePDF(out, records, columns, headers, section, preamble, footer, captured,
                       fixedTime());
    if (!st) return util::Fail(st.error());
    return out;
  }
};

// The Chemistry records are deliberately not adjacent. Flat output must keep Potassium last, while
// grouping by Panel must move it up next to Sodium.
std::vector<Record> panelRecords() {
  return {
      RecordOf(
          {{"Panel", "Chemistry"}, {"Test", "Sodium"}, {"Result", "140"}, {"Units", "mmol/L"}}),
      RecordOf(
          {{"Panel", "Hematology"}, {"Test", "Hemoglobin"}, {"Result", "13.5"}, {"Units", "g/dL"}}),
      RecordOf(
          {{"Panel", "Chemistry"}, {"Test", "Potassium"}, {"Result", "4.1"}, {"Units", "mmol/L"}}),
  };
}

TEST(PdfWriter, RefusesMissingColumnsAndMismatchedHeaders) {
  // The initial text shows that a refused write leaves the output untouched; both checks must come
  // before anything is appended.
  std::string out = "kept";
  PDFWriter writer;
  EXPECT_ERROR(writer.Write(out, panelRecords(), {}, nullptr), "pdf: no columns to write");
  std::vector<std::string> headers = {"Only one"};
  EXPECT_ERROR(writer.Write(out, panelRecords(), {"Test", "Result"}, &headers),
               "pdf: headers length 1 does not match columns length 2");
  EXPECT_EQ(out, "kept");
}

TEST(PdfWriter, RegistryWriterRendersLetterheadAndFlatTable) {
  auto writer = DefaultRegistry().Writer("pdf");
  ASSERT_OK(writer);
  EXPECT_EQ((*writer)->Format(), "pdf");
  // The writer appends, so its output is given a prefix to look for afterwards.
  std::string out = "%before%";
  std::vector<std::string> headers = {"Analyte", "Value", "Unit"};
  ASSERT_OK((*writer)->Write(out, panelRecords(), {"Test", "Result", "Units"}, &headers));
  ASSERT_EQ(out.rfind("%before%%PDF-", 0), 0u) << "appended after what was there";
  // Eight is the length of "%before%"; what remains has to start at the PDF header for the tools
  // to read it.
  const std::string pdf = out.substr(8);

  auto info = ReadPdfInfo(pdf);
  EXPECT_EQ(info.pages, 1);
  EXPECT_EQ(info.page_size, "595.276 x 841.89 pts (A4)");
  // The given headers replace the column names in the first row. No letterhead words appear in the
  // list, because the logo is a picture.
  EXPECT_EQ(wordsOf(pdf),
            (std::vector<std::string>{"Analyte", "Value", "Unit", "Sodium", "140", "mmol/L",
                                      "Hemoglobin", "13.5", "g/dL", "Potassium", "4.1",
                                      "mmol/L"}));
  // The logo: one picture, 80 % of five twelfths of 190 mm wide (63.3 mm), its 1300 x 331
  // pixels brought down to 300 per inch of that (748 x 190), proportions kept.
  std::string path = testing::WriteTempPdf(pdf);
  std::istringstream images(testing::RunCommand("pdfimages -list '" + path + "'"));
  std::remove(path.c_str());
  std::string line;
  std::vector<std::vector<std::string>> rows;
  while (std::getline(images, line)) {
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string f; fields >> f;) row.push_back(f);
    // Data rows of the listing start with the page number, so this test drops the title row and
    // the line of dashes along with pictures on other pages.
    if (!row.empty() && row[0] == "1") rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 1u) << "one picture on page 1";
  // Counting from zero, fields 3 and 4 are the width and height in pixels, and 12 and 13 the two
  // resolutions. The height works out at 748 * 331 / 1300 = 190.45 and is stored as 190, which
  // puts the vertical resolution slightly under 300 and explains the tolerance there.
  EXPECT_EQ(rows[0][3] + "x" + rows[0][4], "748x190");
  EXPECT_EQ(rows[0][12], "300");                                    // x pixels per inch
  EXPECT_NEAR(std::stod(rows[0][13]), 300, 1.5);                    // y pixels per inch
}

TEST(PdfWriter, ColumnsShareTheGrid) {
  // One twelfth of the 190 mm content width. Up to twelve columns each take a whole number of
  // these units: 12 / 3 gives 4, and 12 / 5 rounds down to 2, leaving two units empty on the
  // right. Fourteen columns no longer fit the grid and share the full width evenly.
  const double unit = 190.0 / 12 * kPt;
  struct Case {
    int columns;
    double width;  // of one table column, points
  } cases[] = {{3, 4 * unit}, {5, 2 * unit}, {12, unit}, {14, 190.0 / 14 * kPt}};
  for (const Case& c : cases) {
    Report report;
    report.columns.clear();
    Record r;
    for (int i = 1; i <= c.columns; ++i) {
      report.columns.push_back("H" + std::to_string(i));
      r.Set("H" + std::to_string(i), "v" + std::to_string(i));
    }
    report.records.push_back(r);
    auto pdf = report.Write();
    ASSERT_OK(pdf);
    auto words = PdfWords(*pdf);
    // One header word and one value per column. The loop relies on this order: word i is a header
    // and word columns + i is the value beneath it.
    ASSERT_EQ(words.size(), 2u * c.columns) << c.columns << " columns";
    for (int i = 0; i < c.columns; ++i) {
      for (const PdfWord& w : {words[i], words[c.columns + i]}) {
        EXPECT_NEAR(w.x_min, kLeft + i * c.width, 0.5) << c.columns << " columns, " << w.text;
        EXPECT_LE(w.x_max, kRight) << c.columns << " columns, " << w.text;
      }
    }
  }
}

TEST(PdfWriter, MissingColumnGivesEmptyCell) {
  Report report;
  report.records = {RecordOf({{"Test", "Sodium"}, {"Result", "140"}, {"Units", "mmol/L"}}),
                    RecordOf({{"Test", "Comment"}, {"Units", "none"}})};
  auto pdf = report.Write();
  ASSERT_OK(pdf);
  auto words = PdfWords(*pdf);
  // Three headers, three cells of the first row and two of the second. Index 5 is therefore
  // "mmol/L", the Units cell used as reference, and 6 and 7 are the words of the incomplete row.
  ASSERT_EQ(words.size(), 3u + 3u + 2u);
  const PdfWord& comment = words[6];
  const PdfWord& none = words[7];
  EXPECT_EQ(comment.text, "Comment");
  EXPECT_EQ(none.text, "none");
  EXPECT_NEAR(none.x_min, words[5].x_min, 0.5) << "stays in the Units column";
  EXPECT_NEAR(none.y_min, comment.y_min, 0.5) << "on the same row";
}

TEST(PdfWriter, PreambleSectionsAndFooterInOrder) {
  Report report;
  report.records = panelRecords();
  report.columns = {"Test", "Result"};
  model::Section section;
  section.by = "Panel";
  // {section} becomes the running number with two digits and {Panel} the value of that field,
  // giving "Panel 01 Chemistry" and "Panel 02 Hematology".
  section.title_template = "Panel {section} {Panel}";
  report.section = &section;
  report.preamble = {{"lines", {"Lab results for {Patient}", "", "Printed {timestamp}"}, 0, 0}};
  model::Footer footer;
  footer.mode = "marker";
  footer.marker = model::FooterMarker{"Total rows: {count}", true};
  report.footer = &footer;

  auto pdf = report.Write();
  ASSERT_OK(pdf);
  auto words = PdfWords(*pdf);
  std::vector<std::string> text = wordsOf(*pdf);
  // Potassium is expected before the second title although its record comes third, since sections
  // collect their records by panel. The footer count is 3, the records of the whole report and not
  // of the last section.
  EXPECT_EQ(missingInOrder(text, {"Lab", "results", "for", "Printed", "2024-03-05", "14:07:09",
                                  "Panel", "01", "Chemistry", "Test", "Result", "Sodium", "140",
                                  "Potassium", "4.1", "Panel", "02", "Hematology", "Test",
                                  "Result", "Hemoglobin", "13.5", "Total", "rows:", "3"}),
            "");
  EXPECT_EQ(std::count(text.begin(), text.end(), "Test"), 2) << "a header row per section";

  // The blank preamble line is a 6 mm gap: "Printed" sits two rows below "Lab".
  auto find = [&](const std::string& s) {
    for (const PdfWord& w : words) {
      if (w.text == s) return w;
    }
    // A fatal ASSERT returns without a value and so cannot be used in a lambda that returns a
    // word. This records the failure and lets the test go on with an empty word.
    ADD_FAILURE() << s << " not found";
    return PdfWord{};
  };
  EXPECT_NEAR(find("Printed").y_min - find("Lab").y_min, 12 * kPt, 0.5);
  // Titles are bold 12 pt: taller than the 10 pt cells.
  EXPECT_GT(find("01").y_max - find("01").y_min, find("140").y_max - find("140").y_min);
}

// Without a title template, the groups still form and each repeats the header row, but no text is
// printed between them.
TEST(PdfWriter, SectionsWithoutTitlesAreOnlySeparated) {
  Report report;
  report.records = panelRecords();
  report.columns = {"Test"};
  model::Section section;
  section.by = "Panel";
  report.section = &section;
  auto pdf = report.Write();
  ASSERT_OK(pdf);
  EXPECT_EQ(wordsOf(*pdf),
            (std::vector<std::string>{"Test", "Sodium", "Potassium", "Test", "Hemoglobin"}));
}

// An empty record list is not an error: the header row and its rule are still drawn between the
// preamble and the footer.
TEST(PdfWriter, NoRecordsGiveLetterheadHeaderRuleAndFooter) {
  Report report;
  report.preamble = {{"lines", {"Batch 7"}, 0, 0}};
  model::Footer footer;
  footer.mode = "lines";
  footer.lines = {"End of report"};
  report.footer = &footer;
  auto pdf = report.Write();
  ASSERT_OK(pdf);
  EXPECT_EQ(wordsOf(*pdf), (std::vector<std::string>{"Batch", "7", "Test", "Result", "Units",
                                                     "End", "of", "report"}));

  // The red rules, scanning down the middle of the page: the 1 mm letterhead rule at 28 mm,
  // then the 0.4 mm rule under the header row.
  std::string path = testing::WriteTempPdf(*pdf);
  // At 254 pixels per inch one millimetre is exactly 10 pixels. The strip is one pixel wide, 100
  // mm from the left edge, and covers the top 100 mm of the page.
  std::string ppm = testing::RunCommand("pdftoppm -r 254 -f 1 -l 1 -x 1000 -y 0 -W 1 -H 1000 "
                                        "'" + path + "'");
  std::remove(path.c_str());
  ASSERT_EQ(ppm.rfind("P6\n1 1000\n255\n", 0), 0u);
  const std::string pixels = ppm.substr(std::string("P6\n1 1000\n255\n").size());
  // One pixel per row, 1000 rows, three colour bytes each.
  ASSERT_EQ(pixels.size(), 3000u);
  std::vector<std::pair<int, int>> red_runs;  // first row, length; 10 rows per mm
  for (int y = 0; y < 1000; ++y) {
    // The cast matters where char is signed: bytes above 127 would be negative and could not pass
    // the test for more than 200.
    auto px = [&](int i) { return static_cast<unsigned char>(pixels[3 * y + i]); };
    const bool red = px(0) > 200 && px(1) < 80 && px(2) < 80;
    if (!red) continue;
    // A run ends just before first + length, so a run starting at 280 with length 3 is extended by
    // row 283. Any other red row starts a new run.
    if (!red_runs.empty() && red_runs.back().first + red_runs.back().second == y) {
      ++red_runs.back().second;
    } else {
      red_runs.push_back({y, 1});
    }
  }
  ASSERT_EQ(red_runs.size(), 2u);
  EXPECT_NEAR(red_runs[0].first, 280, 1);
  EXPECT_NEAR(red_runs[0].second, 10, 1);
  // A rule of 0.4 mm covers 4 rows. Its position is not checked, only its thickness and that it is
  // the second of two.
  EXPECT_NEAR(red_runs[1].second, 4, 1);
}

// Every seventh row has a comment too long for its column, so rows differ in height and page
// breaks fall at uneven places.
TEST(PdfWriter, ThousandRowsSpanPagesWithNoRowLostOrSplit) {
  Report report;
  report.columns = {"Id", "Test", "Result", "Units", "Flag", "Comment"};
  for (int i = 1; i <= 1000; ++i) {
    report.records.push_back(RecordOf({{"Id", "id" + std::to_string(i)},
                                       {"Test", "Analyte " + std::to_string(i)},
                                       {"Result", std::to_string(i % 97) + ".5"},
                                       {"Units", "mg/dL"},
                                       {"Flag", i % 10 == 0 ? "H" : ""},
                                       {"Comment", i % 7 == 0 ? "second look requested by the "
                                                                "attending physician"
                                                              : "ok"}}));
  }
  auto pdf = report.Write();
  ASSERT_OK(pdf);
  EXPECT_GT(ReadPdfInfo(*pdf).pages, 20);

  // The map points into the words vector declared next, which must not grow or be reordered after
  // the first loop.
  std::map<std::string, const PdfWord*> ids;
  auto words = PdfWords(*pdf);
  int expected = 1;
  for (const PdfWord& w : words) {
    EXPECT_LE(w.y_max, kBottom) << w.text << " on page " << w.page;
    // Picks words that begin with "id" in small letters. The header "Id" repeated on later pages
    // does not match, so it does not upset the count.
    if (w.text.rfind("id", 0) != 0) continue;
    EXPECT_EQ(w.text, "id" + std::to_string(expected)) << "rows in record order";
    ++expected;
    ids[w.text] = &w;
  }
  // The counter ends one past the last id, so 1001 means that all thousand rows appeared, in order
  // and without repeats.
  EXPECT_EQ(expected, 1001);
  // A row's cells share its page and top line, and its wrapped comment follows on that page.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    // The word after "Analyte" is the row number, which leads back to the id of the same row. The
    // loop stops one word early so that this lookahead stays in range.
    if (words[i].text != "Analyte") continue;
    const PdfWord& id = *ids["id" + words[i + 1].text];
    EXPECT_EQ(words[i].page, id.page) << words[i + 1].text;
    EXPECT_NEAR(words[i].y_min, id.y_min, 0.5) << words[i + 1].text;
  }
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    // The word before "attending" in the comment is "the", so this catches a wrapped comment that
    // breaks over a page at that point.
    if (words[i].text == "attending") {
      EXPECT_EQ(words[i].page, words[i - 1].page);
    }
  }
}

// Each thread writes its own report twice while the others do the same, which would expose layout
// state shared between writers. The thread number is part of every test name, so text that strays
// into another report shows up, and the units alternate between plain ASCII and a micro sign.
TEST(PdfWriter, ConcurrentWritersEachGetTheirOwnReport) {
  constexpr int kThreads = 6;
  std::vector<Report> reports(kThreads);
  std::vector<std::string> want(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < 150; ++i) {
      reports[t].records.push_back(
          RecordOf({{"Test", "t" + std::to_string(t) + "r" + std::to_string(i)},
                    {"Result", std::to_string(i)},
                    {"Units", t % 2 ? "mg/L" : "µmol/L"}}));
    }
  }
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop goes on changing t; each thread then touches
    // only its own report and its own slot in got.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2; ++round) {
        auto pdf = reports[t].Write();
        if (pdf) got[t] = *pdf;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    // The reference is written after all threads have finished. The comparison uses the extracted
    // text, so differences in the bytes that do not change the text are not noticed.
    auto alone = reports[t].Write();
    ASSERT_OK(alone);
    EXPECT_EQ(PdfText(got[t]), PdfText(*alone)) << "thread " << t;
  }
}

}  // namespace
}  // namespace corvane::format::pdf
