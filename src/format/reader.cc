// Handing records over from readers that read the whole input first.
//
// Tested through the readers' tests and tests/runner/pipeline_test.cc.
#include "format/format.h"

namespace corvane::format {

ReadSummary Reader::HandOver(std::vector<Record>& records, RecordHandler& each,
                             CapturedMatter matter) {
  for (Record& r : records) {
    if (!each.Take(std::move(r))) break;
  }
  ReadSummary summary;
  summary.records = summary.first_records = records.size();
  summary.matter = std::move(matter);
  return summary;
}

}  // namespace corvane::format
