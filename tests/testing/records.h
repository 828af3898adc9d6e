// Records for tests: a builder, and the one-line dump tests compare records by,
// {Test=Glucose Result=90} (an empty column name shows as "").
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/record.h"

namespace corvane::testrecords {

// A record from name/value pairs, set in order (a repeated name keeps its first place and takes
// the last value, as Record::Set does).
inline model::Record RecordOf(const std::vector<std::pair<std::string, std::string>>& cells) {
  model::Record r;
  for (const auto& [name, value] : cells) r.Set(name, value);
  return r;
}

// Every column of `r` in order, its values as they are: {A=1 B=}.
inline std::string Dump(const model::Record& r) {
  std::string out = "{";
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (i > 0) out += ' ';
    out += r.Columns()[i].empty() ? std::string("\"\"") : r.Columns()[i];
    out += '=';
    out += r.Values()[i];
  }
  return out + "}";
}

// One dump per record.
inline std::vector<std::string> Dump(const std::vector<model::Record>& records) {
  std::vector<std::string> out;
  out.reserve(records.size());
  for (const model::Record& r : records) out.push_back(Dump(r));
  return out;
}

}  // namespace corvane::testrecords
