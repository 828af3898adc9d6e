// Sectioned delimited output. The records are grouped by the section column in order of first
// appearance (indices only; the records stay where they are), and the whole text is built in a
// local string that is appended to the caller's output only when everything succeeded.
//
// Tested by tests/format/sectioned_test.cc.
#include "format/sectioned.h"

#include <unordered_map>

#include <fmt/format.h>

#include "format/delimited.h"
#include "format/matter.h"
#include "util/quote.h"

namespace corvane::format {

util::Result<std::string> delimLine(const std::vector<std::string>& fields, char delimiter) {
  if (!validDelimiter(delimiter)) {
    return util::Failf("invalid delimiter {}", util::Quote(std::string_view(&delimiter, 1)));
  }
  std::string line;
  appendRow(line, fields, delimiter);
  return line;
}

util::Status WriteSectioned(std::string& out, const std::vector<Record>& records,
                            const std::vector<std::string>& columns,
                            const std::vector<std::string>* headers,
                            const model::Section* section, char delimiter) {
  if (section == nullptr) return util::Fail("sectioned: nil section config");
  if (columns.empty()) return util::Fail("sectioned: no columns to write");
  if (headers != nullptr && headers->size() != columns.size()) {
    return util::Failf("sectioned: headers length {} does not match columns length {}",
                       headers->size(), columns.size());
  }
  auto header = delimLine(headers != nullptr ? *headers : columns, delimiter);
  if (!header) return util::WrapFail(header.error(), "sectioned: encoding header: ");

  // Groups in order of first appearance of their key; each a list of record indices.
  std::vector<std::vector<std::size_t>> groups;
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto [it, added] = index.try_emplace(records[i].GetOr(section->by), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }

  std::string text;
  std::vector<std::string> fields(columns.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t number = g + 1;
    const Record& first = records[groups[g].front()];
    if (g > 0) text.push_back('\n');
    if (!section->title_template.empty()) {
      TokenValues values;
      for (std::size_t c = 0; c < first.size(); ++c) {
        values.insert_or_assign(first.Columns()[c], first.Values()[c]);
      }
      values["section"] = fmt::format("{:02d}", number);
      values["section_index"] = std::to_string(number);
      text.append(SubstituteTokens(section->title_template, values));
      text.push_back('\n');
    }
    text.append(*header);
    std::size_t row = 0;
    for (std::size_t i : groups[g]) {
      ++row;
      for (std::size_t j = 0; j < columns.size(); ++j) fields[j] = records[i].GetOr(columns[j]);
      auto line = delimLine(fields, delimiter);
      if (!line) {
        return util::WrapFail(line.error(),
                              fmt::format("sectioned: encoding section {} row {}: ",
                                          util::Quote(first.GetOr(section->by)), row));
      }
      text.append(*line);
    }
  }
  out.append(text);
  return util::Ok();
}

}  // namespace corvane::format
