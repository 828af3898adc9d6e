// The whole-list forms of a reader's one streaming entry (format::Reader::Read), for tests,
// fuzz targets and benchmarks: every record of an input at once, with or without what the
// reader captured around its table.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/format.h"
#include "util/error.h"

namespace corvane::testread {

struct ReadAll {
  std::vector<format::Record> records;
  format::CapturedMatter matter;
  std::vector<std::string> warnings;
};

inline util::Result<ReadAll> ReadWithMatter(const format::Reader& reader, std::string_view input) {
  ReadAll all;
  format::HandlerOf keep([&](format::Record&& rec) {
    all.records.push_back(std::move(rec));
    return true;
  });
  auto summary = reader.Read(input, keep);
  if (!summary) return util::Fail(summary.error());
  all.matter = std::move(summary->matter);
  all.warnings = std::move(summary->warnings);
  return all;
}

inline util::Result<std::vector<format::Record>> ReadRecords(const format::Reader& reader,
                                                             std::string_view input) {
  auto all = ReadWithMatter(reader, input);
  if (!all) return util::Fail(all.error());
  return std::move(all->records);
}

}  // namespace corvane::testread
