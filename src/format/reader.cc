// Handing records over from readers that read the whole input first.
//
// Tested through the readers' tests and tests/runner/pipeline_test.cc.
#include "format/format.h"

namespace corvane::format {

namespace {

std::size_t handOver(std::vector<Record>& records, const RecordHandler& each) {
  for (Record& r : records) {
    if (!each(std::move(r))) break;
  }
  return records.size();
}

}  // namespace

util::Result<ReadEachResult> Reader::ReadEach(std::string_view input, const RecordHandler& each,
                                              const RecordHandler*) const {
  auto records = Read(input);
  if (!records) return util::Fail(records.error());
  ReadEachResult result;
  result.records = result.first_records = handOver(*records, each);
  return result;
}

util::Result<ReadEachResult> MatterCapturingReader::ReadEach(std::string_view input,
                                                             const RecordHandler& each,
                                                             const RecordHandler*) const {
  auto read = ReadWithMatter(input);
  if (!read) return util::Fail(read.error());
  ReadEachResult result;
  result.records = result.first_records = handOver(read->records, each);
  result.matter = std::move(read->matter);
  return result;
}

}  // namespace corvane::format
