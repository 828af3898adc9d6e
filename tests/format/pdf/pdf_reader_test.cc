/*
 * Runs PDF fixtures, and reports built on the spot, through PDFReader and compares the records,
 * warnings or error messages with exact expected text. A reader takes its template from a name or,
 * through Configured, from a source schema; the testread helpers then turn PDF bytes into records.
 * Dump gives one string per record, so field names, their order and empty values are checked
 * together. The name "auto" selects the generic detector, which works from known header words,
 * while a named template states its labels and tables. The last test shares readers between
 * threads.
 */
#include "format/pdf/pdf_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "format/pdf/pdf_detect.h"
#include "format/pdf/pdf_lines_testing.h"
#include "format/pdf/pdf_writer.h"
#include "testing/expect.h"
#include "testing/pdf_report.h"
#include "testing/read_all.h"
#include "testing/records.h"

namespace corvane::format::pdf {
namespace {

using ::testing::ElementsAre;
using testing::readFixture;

using testrecords::Dump;

// Builds a fresh reader for each call, so no state passes from one fixture to the next. A bad
// template name and an unreadable file both come back as the error of the result, which lets the
// failure table below use this helper too.
util::Result<std::vector<model::Record>> readWith(const std::string& tmpl,
                                                  const std::string& fixture) {
  return testread::ReadRecords(PDFReader(tmpl), readFixture(fixture));
}

// The expected text holds a dash outside ASCII, so it matches only if the compiler encodes narrow
// literals in the same way as the reader's message, normally UTF-8.
const char kNoTextLayer[] =
    "pdf: no text layer found \u2014 this looks like a scanned/image PDF; OCR is not supported yet";

// One table with three rows gives three records, and the header fields of the report are repeated
// at the front of each.
TEST(PDFReaderTest, OmegaReport) {
  auto records = readWith("omega", "omega_report.pdf");
  ASSERT_OK(records);
  const std::string head =
      "{Patient Name=DOE, JANE Patient DOB=01/02/1980 Accession=A123456 Order Code=TOX-9 "
      "Collected=03/04/2024 08:15 Provider=Dr. A. Smith ";
  EXPECT_THAT(Dump(*records),
              ElementsAre(head + "Analyte=Amphetamines Cutoff=500 ng/mL Result=Negative}",
                          head + "Analyte=Cocaine Metabolite Cutoff=150 ng/mL Result=Positive}",
                          head + "Analyte=Opiates Cutoff=300 ng/mL Result=Negative}"));
  auto by_default = readWith("", "omega_report.pdf");
  ASSERT_OK(by_default);
  EXPECT_EQ(Dump(*by_default), Dump(*records)) << "an empty template name means omega";
}

// Both panels land in one flat list in document order, with the same header fields. A row without
// a flag keeps the column as "Flag=" with nothing after it, so a missing optional cell must not
// shift the reference range or units to the left.
TEST(PDFReaderTest, MetabolicReportTwoPanels) {
  auto records = readWith("metabolic", "metabolic_report.pdf");
  ASSERT_OK(records);
  const std::string head =
      "{Patient=DOE, JANE DOB=01/02/1980 Accession=M-778812 Collected=03/04/2024 ";
  EXPECT_THAT(
      Dump(*records),
      ElementsAre(head + "Test=Glucose Result=105 Flag=H Reference Range=70-99 Units=mg/dL}",
                  head + "Test=Sodium Result=140 Flag= Reference Range=136-145 Units=mmol/L}",
                  head + "Test=Potassium Result=4.1 Flag= Reference Range=3.5-5.1 Units=mmol/L}",
                  head + "Test=ALT Result=22 Flag= Reference Range=7-56 Units=U/L}",
                  head + "Test=AST Result=45 Flag=H Reference Range=10-40 Units=U/L}"));
}

// The template's three sections have different columns, so the record shape changes along the
// list: Test with Flag, then Drug, then Test with Results and Detected Result. The drug section is
// declared with two column groups, meaning that one printed line can hold two results, and each
// must become a record of its own. The empty "Detected Result=" for Alprazolam shows that a blank
// cell in the middle of a row does not pull the cutoff into its place.
TEST(PDFReaderTest, ToxLcmsReportSideBySideAndAcrossPages) {
  auto records = readWith("tox-lcms", "tox_lcms_report.pdf");
  ASSERT_OK(records);
  const std::string head =
      "{Patient=ROE, RICHARD DOB=05/06/1975 Accession=TX-1001 Collected=02/03/2024 "
      "Specimen Type=Urine ";
  EXPECT_THAT(
      Dump(*records),
      ElementsAre(
          head + "Test=Creatinine Result=85.2 mg/dL Flag= Reference Range=20-400 mg/dL}",
          head + "Test=pH Result=6.1 Flag= Reference Range=4.5-9.0}",
          head + "Test=Oxidants Result=Positive Flag=A Reference Range=Negative}",
          head + "Drug=Amphetamines Result=Negative Reference Range=<500}",
          head + "Drug=Barbiturates Result=Negative Reference Range=<200}",
          head + "Drug=Benzodiazepines Result=Positive Reference Range=<200}",
          head + "Drug=Cocaine Result=Negative Reference Range=<150}",
          head + "Drug=Opiates Result=Negative Reference Range=<300}",
          head + "Drug=Oxycodone Result=Negative Reference Range=<100}",
          head + "Drug=THC Result=Negative Reference Range=<50}",
          head + "Test=Lorazepam Results=Positive Detected Result=412 ng/mL Cutoff=50 ng/mL}",
          head + "Test=Alprazolam Results=Negative Detected Result= Cutoff=25 ng/mL}"));
}

// The two tables have different columns, and each record carries only those of its own table:
// Glucose has a range and units but no cutoff, Amphetamine has a cutoff but no range or units.
// ReadWithMatter is used because it also exposes the warnings, which must be empty here.
TEST(PDFReaderTest, GenericDetector) {
  auto read = testread::ReadWithMatter(PDFReader("auto"), readFixture("generic_report.pdf"));
  ASSERT_OK(read);
  EXPECT_THAT(read->warnings, ElementsAre());
  // Every labelled field of the document, the comment line under the first table included.
  const std::string head =
      "{Patient Name=Jane Doe Collected=01/02/2024 Received=01/03/2024 "
      "Comment=fasting sample ";
  EXPECT_THAT(Dump(read->records),
              ElementsAre(head + "Analyte=Glucose Result=105 Reference Range=70-99 "
                                 "Units=mg/dL}",
                          head + "Analyte=Hemoglobin A1c Result=5.4 Reference Range=4.0-5.6 "
                                 "Units=%}",
                          head + "Analyte=Amphetamine Result=Negative Cutoff=500 ng/mL}",
                          head + "Analyte=THC COOH Result=Positive Cutoff=15 ng/mL}"));
}

// One capital anywhere is enough for these names: eGFR, pCO2, pH and iCa all start with a small
// letter and are kept. The word "amphetamine" has no capital, so its line yields no record and is
// counted in the warning instead. The empty "Units=" of pH stays because its table has a Units
// column.
TEST(PDFReaderTest, GenericDetectorKeepsAnalytesThatStartLowerCase) {
  auto read = testread::ReadWithMatter(PDFReader("auto"), readFixture("lowercase_analytes.pdf"));
  ASSERT_OK(read);
  const std::string head = "{Patient Name=Jane Doe ";
  // An all-lower-case word is running text, not an analyte; the line is told of, not dropped
  // silently.
  EXPECT_THAT(read->warnings,
              ElementsAre("pdf: 1 line(s) under a table header looked like results but failed "
                          "the row tests (first: \"amphetamine Negative\")"));
  EXPECT_THAT(
      Dump(read->records),
      ElementsAre(
          head + "Analyte=Creatinine Result=1.4 Flag=H Reference Range=0.6-1.2 Units=mg/dL}",
          head + "Analyte=eGFR Result=52 Flag=L Reference Range=>60 Units=mL/min}",
          head + "Analyte=pCO2 Result=38 Flag= Reference Range=35-45 Units=mmHg}",
          head + "Analyte=pH Result=7.41 Flag= Reference Range=7.35-7.45 Units=}",
          head + "Analyte=iCa Result=1.21 Flag= Reference Range=1.15-1.33 Units=mmol/L}"));
}

// The expected values hold blanks between words, so "Vitamin D 25-OH" must come back as one cell,
// neither run together nor split over several columns.
TEST(PDFReaderTest, GenericDetectorSpacesWordsOfReportsWithoutBlankGlyphs) {
  auto records = readWith("auto", "no_space_glyphs.pdf");
  ASSERT_OK(records);
  EXPECT_THAT(Dump(*records),
              ElementsAre("{Patient Name=Jane Doe Analyte=Vitamin D 25-OH Result=32 "
                          "Units=ng/mL}",
                          "{Patient Name=Jane Doe Analyte=Vitamin B12 Result=410 "
                          "Units=pg/mL}"));
}

// The branded report of our own PDF writer, read back through a template and the generic detector.
TEST(PDFReaderTest, ReadsBackReportsOfOurOwnWriter) {
  // The analytes cover one word, two words, and a name that starts with a digit; "Not Detected"
  // does the same for a result of two words.
  std::vector<model::Record> rows;
  for (const auto& [analyte, cutoff, result] :
       std::vector<std::array<std::string, 3>>{{"Amphetamines", "500 ng/mL", "Negative"},
                                               {"Cocaine Metabolite", "150 ng/mL", "Positive"},
                                               {"6-MAM", "10", "Not Detected"}}) {
    model::Record r;
    r.Set("Analyte", analyte);
    r.Set("Cutoff", cutoff);
    r.Set("Result", result);
    rows.push_back(std::move(r));
  }
  std::string pdf;
  // With null for the headers, the column names themselves are printed as the header row. They
  // have to equal the omega markers Analyte, Cutoff and Result, or the template would not find the
  // table.
  ASSERT_OK(PDFWriter().Write(pdf, rows, {"Analyte", "Cutoff", "Result"}, nullptr));

  // The written report has no patient data. The omega template still lists all six of its header
  // fields, each empty, while the generic detector below leaves out fields it did not find.
  const std::string head =
      "{Patient Name= Patient DOB= Accession= Order Code= Collected= Provider= ";
  auto omega = testread::ReadRecords(PDFReader("omega"), pdf);
  ASSERT_OK(omega);
  EXPECT_THAT(Dump(*omega),
              ElementsAre(head + "Analyte=Amphetamines Cutoff=500 ng/mL Result=Negative}",
                          head + "Analyte=Cocaine Metabolite Cutoff=150 ng/mL Result=Positive}",
                          head + "Analyte=6-MAM Cutoff=10 Result=Not Detected}"));
  auto generic = testread::ReadRecords(PDFReader("auto"), pdf);
  ASSERT_OK(generic);
  EXPECT_THAT(Dump(*generic),
              ElementsAre("{Analyte=Amphetamines Cutoff=500 ng/mL Result=Negative}",
                          "{Analyte=Cocaine Metabolite Cutoff=150 ng/mL Result=Positive}",
                          "{Analyte=6-MAM Cutoff=10 Result=Not Detected}"));
}

// A report whose table header reads Component, Result, Reference Interval: of these the generic
// detector knows only Result.
std::string reportWithOtherHeaderWords() {
  return testpdf::report({"Component", "Result", "Reference Interval"},
                         {{"Sodium", "140", "136-145"}, {"Potassium", "5.9", "3.5-5.1"}});
}

TEST(PDFReaderTest, GenericDetectorTakesTheSourcesExtraHeaderWords) {
  const std::string pdf = reportWithOtherHeaderWords();
  // The control case: without aliases the same PDF must be refused, otherwise the success further
  // down would prove nothing about them.
  EXPECT_ERROR(testread::ReadRecords(PDFReader("auto"), pdf), errNoGenericTable.message());

  model::Schema source;
  source.pdf_template = "auto";
  // Matched as the built-in words are, without regard to letter case.
  source.pdf_column_aliases = {{"Analyte", {"Component"}},
                               {"Reference Range", {"reference interval"}}};
  // Configured returns a new reader held by a temporary. It lives until the end of the full
  // expression, which is long enough for the read.
  auto records = testread::ReadRecords(*PDFReader().Configured(source), pdf);
  ASSERT_OK(records);
  EXPECT_THAT(Dump(*records),
              ElementsAre("{Analyte=Sodium Result=140 Reference Range=136-145}",
                          "{Analyte=Potassium Result=5.9 Reference Range=3.5-5.1}"));
}

// A template file of the lab's own is decoded when the reader is configured, under the file's
// name as the spec gives it; one that is no valid template fails every file with its message.
TEST(PDFReaderTest, ConfiguredTakesTheSourcesTemplateFile) {
  // The JSON comes from pdf_template_file_data, while pdf_template_file supplies the name used in
  // messages. Markers and columns pair up by position, so the printed header "Component" feeds the
  // field Test, "Result" feeds Value and "Reference Interval" feeds Range.
  model::Schema source;
  source.pdf_template_file = "labs/northfield.json";
  source.pdf_template_file_data = R"({"name": "northfield", "table": {
      "markers": ["Component", "Result", "Reference Interval"],
      "columns": ["Test", "Value", "Range"]}})";
  const std::string pdf = reportWithOtherHeaderWords();
  auto records = testread::ReadRecords(*PDFReader().Configured(source), pdf);
  ASSERT_OK(records);
  EXPECT_THAT(Dump(*records), ElementsAre("{Test=Sodium Value=140 Range=136-145}",
                                          "{Test=Potassium Value=5.9 Range=3.5-5.1}"));

  // Two markers against one column make the template invalid. Configured still returns a reader,
  // and the error appears only when a file is read. The section in the message is "northfield"
  // because a single table becomes a section named after its template.
  source.pdf_template_file_data = R"({"name": "northfield", "table": {
      "markers": ["Component", "Result"], "columns": ["Test"]}})";
  EXPECT_ERROR(testread::ReadRecords(*PDFReader().Configured(source), pdf),
               "pdf: template \"labs/northfield.json\" section \"northfield\": markers (2) and "
               "columns (1) must have equal length");
}

// The same scanned file gives two messages: omega reports the table header it could not find,
// while the generic detector reports the missing text layer. The last case pairs an unknown
// template with a file that is no PDF, and the template error has to win.
TEST(PDFReaderTest, Failures) {
  const struct {
    std::string tmpl, fixture, want;
  } cases[] = {
      {"omega", "scanned_no_text.pdf",
       "pdf: template \"omega\": section \"omega\" table header [Analyte Cutoff Result] not found"},
      {"auto", "scanned_no_text.pdf", kNoTextLayer},
      {"metabolic", "omega_report.pdf",
       "pdf: template \"metabolic\": section \"Basic Metabolic Panel\" start anchor \"BASIC "
       "METABOLIC PANEL\" not found"},
      {"omega", "not_a_pdf.pdf",
       "pdf: not a readable PDF: the document is damaged (Couldn't read xref table)"},
      {"auto", "truncated.pdf", "pdf: not a readable PDF: the document is damaged (Couldn't read xref table)"},
      {"nosuch", "not_a_pdf.pdf",
       "pdf: unknown template \"nosuch\" (no embedded templates/nosuch.json)"},
  };
  for (const auto& c : cases) {
    // Adds the template and fixture to any failure message, since all cases fail at the same
    // source line.
    SCOPED_TRACE(c.tmpl + " on " + c.fixture);
    EXPECT_ERROR(readWith(c.tmpl, c.fixture), c.want);
  }
}

// Empty input has a message of its own, distinct from the one for a damaged document.
TEST(PDFReaderTest, EmptyInput) {
  EXPECT_ERROR(testread::ReadRecords(PDFReader("omega"), ""), "pdf: empty input, not a PDF");
  // The template is loaded before the input is looked at.
  EXPECT_ERROR(testread::ReadRecords(PDFReader("../x"), ""), "pdf: invalid template name \"../x\"");
}

TEST(PDFReaderTest, ConfiguredTakesTheSourceTemplate) {
  model::Schema source;
  source.pdf_template = "tox-lcms";
  const auto reader = PDFReader().Configured(source);
  EXPECT_EQ(reader->Format(), "pdf");
  // The cast is not checked at run time, so this line relies on Configured returning a PDFReader.
  EXPECT_EQ(static_cast<const PDFReader&>(*reader).Template(), "tox-lcms");
  EXPECT_OK(testread::ReadRecords(*reader, readFixture("tox_lcms_report.pdf")));
}

// Four workers each make 25 rounds of three reads, 300 in all, on two shared const readers.
// Reading must therefore keep its working state out of the reader, and a failed read must not
// disturb others running at the same time.
TEST(PDFReaderTest, OneReaderServesManyThreads) {
  const PDFReader omega("omega");
  const PDFReader generic("auto");
  const std::string omega_pdf = readFixture("omega_report.pdf");
  const std::string generic_pdf = readFixture("generic_report.pdf");
  const std::string broken = readFixture("truncated.pdf");
  // The expected values are worked out on this thread before any worker starts, so they come from
  // reads without concurrency.
  const auto want_omega = Dump(*testread::ReadRecords(omega, omega_pdf));
  const auto want_generic = Dump(*testread::ReadRecords(generic, generic_pdf));
  const auto want_broken = testread::ReadRecords(omega, broken).error().message();

  std::vector<std::thread> workers;
  // Each worker counts in its own element and the vector is not resized while they run, so no lock
  // is needed.
  std::vector<int> mismatches(4, 0);
  for (int w = 0; w < 4; ++w) {
    // The worker number is captured by value because the loop changes w while the threads run. The
    // other captures are references to locals that outlive the threads, thanks to the join below.
    workers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) {
        auto a = testread::ReadRecords(omega, omega_pdf);
        auto b = testread::ReadRecords(generic, generic_pdf);
        auto c = testread::ReadRecords(omega, broken);
        if (!a || Dump(*a) != want_omega) ++mismatches[w];
        if (!b || Dump(*b) != want_generic) ++mismatches[w];
        // This read is meant to fail, so here a success is the mismatch. Testing c first also
        // keeps error() from being called on a result that holds records.
        if (c || c.error().message() != want_broken) ++mismatches[w];
      }
    });
  }
  // Joining comes before the counts are read; without it the check would race with the workers.
  for (auto& t : workers) t.join();
  EXPECT_THAT(mismatches, ElementsAre(0, 0, 0, 0));
}

}  // namespace
}  // namespace corvane::format::pdf
