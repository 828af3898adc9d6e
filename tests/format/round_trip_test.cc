// Every writer's file, read back by the reader of its format, gives the records it was written
// from: one table of records for CSV, TSV, JSON and Excel, and a table shaped like a lab report
// for PDF, which the reader's generic table detector finds again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/encoder.h"
#include "model/spec.h"
#include "testing/expect.h"
#include "testing/read_all.h"
#include "testing/records.h"

namespace corvane::format {
namespace {

using testrecords::Dump;
using testrecords::RecordOf;

// Encodes `records` through the registered writer as the one output of a spec whose source is
// `source` and whose output target is `target` (JSON objects), then reads the file back with the
// source's reader as the spec configures it.
util::Result<std::vector<Record>> roundTrip(const std::string& source, const std::string& target,
                                            const std::vector<Record>& records) {
  auto spec = model::ParseSpec(R"({"id":"t","version":"1","source":)" + source +
                               R"(,"outputs":[{"name":"o","target":)" + target + "}]}");
  if (!spec) return util::Fail(spec.error());
  const Registry formats = DefaultRegistry();
  auto writer = formats.Writer(spec->outputs[0].target.format);
  if (!writer) return util::Fail(writer.error());
  auto encoder = (*writer)->NewEncoder(spec->outputs[0]);
  if (!encoder) return util::Fail(encoder.error());
  Encoded file;
  const std::tm now{};
  if (auto st = (*encoder)->Encode(file, records, {}, {}, now); !st) return util::Fail(st.error());
  std::string bytes = file.head;
  for (const std::string& piece : file.body) bytes += piece;
  bytes += file.tail;
  auto reader = formats.Reader(spec->source.format);
  if (!reader) return util::Fail(reader.error());
  return testread::ReadRecords(*(*reader)->Configured(spec->source), bytes);
}

// The target of an output of `format` whose columns are those of `records`' first record.
std::string targetOf(const std::string& format, const std::vector<Record>& records) {
  std::string columns;
  for (const std::string& c : records.front().Columns()) {
    columns += (columns.empty() ? "" : ",") + std::string(R"({"name":")") + c + R"("})";
  }
  return R"({"format":")" + format + R"(","columns":[)" + columns + "]}";
}

// Values that each format has to escape, quote or keep as written.
const std::vector<Record> kTable = {
    RecordOf({{"Test", "Glucose"}, {"Result", "5.40"}, {"Note", "fasting, 8 h"}}),
    RecordOf({{"Test", "Na \"direct\""}, {"Result", "0140"}, {"Note", "line one\nline two"}}),
    RecordOf({{"Test", "Créatinine µmol"}, {"Result", "1e3"}, {"Note", ""}}),
    RecordOf({{"Test", "=SUM(A1)"}, {"Result", "-0"}, {"Note", "tab\there"}}),
};

TEST(RoundTripTest, EveryTabularFormatReadsBackWhatItWrote) {
  for (const std::string format : {"csv", "tsv", "json", "excel"}) {
    SCOPED_TRACE(format);
    auto back = roundTrip(R"({"format":")" + format + R"("})", targetOf(format, kTable), kTable);
    ASSERT_OK(back);
    EXPECT_EQ(Dump(*back), Dump(kTable));
  }
}

// A report the generic detector recognises: vocabulary headers, upper-case analyte names and
// cells short enough not to wrap. The reader names the columns by their roles.
TEST(RoundTripTest, PdfReportReadsBackThroughTheGenericDetector) {
  const std::vector<Record> report = {
      RecordOf({{"Analyte", "GLUCOSE"}, {"Result", "95"}, {"Units", "mg/dL"}}),
      RecordOf({{"Analyte", "SODIUM"}, {"Result", "140"}, {"Units", "mmol/L"}}),
      RecordOf({{"Analyte", "POTASSIUM"}, {"Result", "4.2"}, {"Units", "mmol/L"}}),
  };
  auto back =
      roundTrip(R"({"format":"pdf","pdfTemplate":"generic"})", targetOf("pdf", report), report);
  ASSERT_OK(back);
  ASSERT_EQ(back->size(), report.size());
  for (std::size_t i = 0; i < report.size(); ++i) {
    for (const std::string& column : report[i].Columns()) {
      EXPECT_EQ((*back)[i].GetOr(column), report[i].GetOr(column)) << "row " << i << " " << column;
    }
  }
}

}  // namespace
}  // namespace corvane::format
