// Rows of tens of thousands of columns, for every reader: a header of that width, distinct or
// one name repeated, costs memory in proportion to its width. Each case runs in a child process
// whose memory is capped far below what a layout per column would take (gigabytes).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "format/delimited.h"
#include "format/fixed_width.h"
#include "format/json_format.h"
#include "format/xlsx/excel.h"
#include "format/xlsx/package_builder.h"
#include "model/record.h"
#include "testing/memory_limit.h"
#include "testing/read_all.h"

namespace corvane::format {
namespace {

constexpr int kWidth = 30'000;
// 256 MiB: the shift gives 268,435,456, which still fits the int it is computed in before it is
// widened.
constexpr std::size_t kMemory = 256 << 20;

std::string name(int i) { return "col" + std::to_string(i); }

// The one record read holds every column, the last one's value found by its name.
bool wideRecord(const util::Result<std::vector<model::Record>>& records, std::size_t columns,
                std::string_view last_name, std::string_view last_value) {
  // The order of the tests matters: an error result must not be dereferenced, and element 0 may be
  // touched only once exactly one record is known to exist.
  return records && records->size() == 1 && (*records)[0].size() == columns &&
         (*records)[0].GetOr(last_name) == last_value;
}

TEST(WideRowsTest, EveryReaderTakesAWideRowInMemoryProportionalToIt) {
  if (!testlimits::kMemoryLimitsWork) GTEST_SKIP() << "no memory limits under sanitizers";
  struct Case {
    const char* reader;
    std::function<bool()> read;
  };
  const Case cases[] = {
      {"csv, distinct names",
       [] {
         std::string header, row;
         for (int i = 0; i < kWidth; ++i) {
           header += (i > 0 ? "," : "") + name(i);
           row += (i > 0 ? "," : "") + std::to_string(i);
         }
         // Looking up col29999 and expecting 29999 proves that the last column was kept and lined
         // up with its header, which the column count alone would not show.
         return wideRecord(testread::ReadRecords(CSVReader(1), header + "\n" + row + "\n"), kWidth,
                           name(kWidth - 1), std::to_string(kWidth - 1));
       }},
      {"csv, one name repeated",
       [] {
         std::string header = "id", row = "1";
         for (int i = 0; i < kWidth; ++i) {
           header += ",Name";
           row += "," + std::to_string(i);
         }
         // The row has 30,001 cells but the record only two columns, id and Name: each repeat
         // overwrites the value before it, so the last one, 29999, remains.
         return wideRecord(testread::ReadRecords(CSVReader(), header + "\n" + row + "\n"), 2,
                           "Name", std::to_string(kWidth - 1));
       }},
      {"json",
       [] {
         std::string doc = "[{";
         for (int i = 0; i < kWidth; ++i) {
           doc += (i > 0 ? ",\"" : "\"") + name(i) + "\":" + std::to_string(i);
         }
         return wideRecord(testread::ReadRecords(JSONReader(), doc + "}]"), kWidth,
                           name(kWidth - 1), std::to_string(kWidth - 1));
       }},
      {"fixed-width",
       [] {
         std::vector<model::FixedWidthField> fields;
         std::string line;
         for (int i = 0; i < kWidth; ++i) {
           fields.push_back({name(i), 1});
           // The remainder keeps each value at one character, the width of its field, so character
           // i of the line belongs to field i. The last column therefore holds 29999 % 10, which
           // is 9.
           line += static_cast<char>('0' + i % 10);
         }
         return wideRecord(testread::ReadRecords(FixedWidthReader(fields, 0), line + "\n"), kWidth,
                           name(kWidth - 1), std::to_string((kWidth - 1) % 10));
       }},
      {"excel, 16,384 columns",
       [] {
         // 16,384 is the widest sheet there is, so this case cannot use kWidth. The cells carry no
         // r attribute, which leaves the reader to place them by their order in the row.
         std::string header = "<row r=\"1\">", row = "<row r=\"2\">";
         for (int i = 0; i < 16384; ++i) {
           header += "<c t=\"inlineStr\"><is><t>" + name(i) + "</t></is></c>";
           row += "<c><v>" + std::to_string(i) + "</v></c>";
         }
         xlsx::testing::WorkbookParts w;
         w.sheet_data = header + "</row>" + row + "</row>";
         return wideRecord(testread::ReadRecords(ExcelReader(1), xlsx::testing::BuildWorkbook(w)),
                           16384, name(16383), "16383");
       }},
  };
  for (const Case& c : cases) {
    // The read runs under the cap and reports through the returned text: empty means that it
    // finished and returned true, so a wrong record fails here as well as too much memory.
    EXPECT_EQ(testlimits::RunWithinMemory(kMemory, c.read), "") << c.reader;
  }
}

}  // namespace
}  // namespace corvane::format
