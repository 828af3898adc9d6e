// Whole runs of the built binary over the outputs a lab signs off: without target settings the
// JSON, workbook and PDF outputs are byte for byte what they were before those settings existed
// (kept in tests/data/outputs/default/), and the shipped letterhead example gives a fitted
// report of several pages, each with the header row and a numbered footer.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "testing/files.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace {

namespace fs = std::filesystem;

using corvane::testfiles::readAll;
using corvane::testprocess::shell;

class OutputsE2ETest : public ::testing::Test {
 protected:
  std::pair<int, std::string> run(const fs::path& spec) {
    const std::string r = root_.string();
    return shell(std::string(CORVANE_BINARY) + " run --spec '" + spec.string() + "' --in '" + r +
                 "/in' --out '" + r + "/out' --archive '" + r + "/archive' --runlog '" + r +
                 "/run.jsonl' --workers 2 2>&1");
  }

  const corvane::testfiles::TempTree tree_{"e2e-outputs-"};
  const fs::path root_ = tree_.root();
};

// A PDF's bytes without the moment it was made, the one part that differs between runs.
std::string withoutCreationDate(std::string pdf) {
  const std::size_t at = pdf.find("/CreationDate (D:");
  if (at != std::string::npos) pdf.erase(at, pdf.find(')', at) + 1 - at);
  return pdf;
}

TEST_F(OutputsE2ETest, OutputsWithoutTargetSettingsAreByteForByteAsBefore) {
  const fs::path data = fs::path(CORVANE_TEST_DATA) / "outputs";
  fs::copy_file(data / "lab.csv", root_ / "in" / "lab.csv");
  auto [status, out] = run(data / "default" / "spec.json");
  ASSERT_EQ(status, 0) << out;
  for (const char* name : {"lab-json.json", "lab-book.xlsx", "lab-report.pdf", "lab-flat.pdf"}) {
    SCOPED_TRACE(name);
    std::string got = readAll(root_ / "out" / name);
    std::string want = readAll(data / "default" / name);
    ASSERT_FALSE(want.empty());
    if (std::string(name).ends_with(".pdf")) {
      got = withoutCreationDate(got);
      want = withoutCreationDate(want);
    }
    EXPECT_TRUE(got == want) << "differs from before (" << got.size() << " bytes, "
                             << want.size() << " before)";
  }
}

TEST_F(OutputsE2ETest, LetterheadExampleGivesAFittedReportWithHeaderAndFooterOnEveryPage) {
  const fs::path example = fs::path(CORVANE_TEST_DATA).parent_path().parent_path() /
                           "examples" / "lab-letterhead";
  for (const auto& entry : fs::directory_iterator(example / "inbox")) {
    fs::copy_file(entry.path(), root_ / "in" / entry.path().filename());
  }
  auto [status, out] = run(example / "spec.json");
  ASSERT_EQ(status, 0) << out;
  const std::string pdf = (root_ / "out" / "halden-2026-12-15-kowalski-report.pdf").string();
  auto [info_rc, info] = shell("pdfinfo '" + pdf + "'");
  ASSERT_EQ(info_rc, 0) << info;
  const std::size_t pages_at = info.find("Pages:");
  ASSERT_NE(pages_at, std::string::npos) << info;
  const int pages = std::stoi(info.substr(pages_at + 6));
  EXPECT_GE(pages, 2);
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE(p);
    auto [rc, text] = shell("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) +
                            " -layout '" + pdf + "' -");
    ASSERT_EQ(rc, 0);
    for (const char* label : {"Patient", "Accession", "Test", "Result", "Units", "Reference",
                              "Flag", "Received"}) {
      EXPECT_NE(text.find(label), std::string::npos) << label;
    }
    EXPECT_NE(text.find("Page " + std::to_string(p) + " of " + std::to_string(pages)),
              std::string::npos);
    EXPECT_NE(text.find("Patient HVL-00482913"), std::string::npos);
  }
  // Every received time and accession is printed whole.
  auto [rc, text] = shell("pdftotext -layout '" + pdf + "' -");
  // The accession is each row's second field and the time its last; neither is ever quoted.
  std::istringstream csv(readAll(root_ / "archive" / "halden-2026-12-15-kowalski.csv"));
  std::string line;
  std::getline(csv, line);  // the header
  std::size_t rows = 0;
  for (; std::getline(csv, line); ++rows) {
    const std::size_t first = line.find(',');
    const std::string accession = line.substr(first + 1, line.find(',', first + 1) - first - 1);
    const std::string received = line.substr(line.rfind(',') + 1);
    EXPECT_NE(text.find(accession), std::string::npos) << accession;
    EXPECT_NE(text.find(received), std::string::npos) << received;
  }
  EXPECT_EQ(rows, 65u);
}

}  // namespace
