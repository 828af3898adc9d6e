// One-line text forms of records for comparing in tests: {Test=Glucose Result=90}.
#pragma once

#include <string>
#include <vector>

#include "model/record.h"

namespace corvane::format {

inline std::string Dump(const model::Record& r) {
  std::string s = "{";
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (i > 0) s += ' ';
    s += r.Columns()[i] + "=" + std::string(r.Values()[i]);
  }
  return s + "}";
}

inline std::vector<std::string> Dump(const std::vector<model::Record>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(Dump(r));
  return out;
}

// A record from name/value pairs, set in order.
inline model::Record MakeRecord(
    std::initializer_list<std::pair<std::string, std::string>> values) {
  model::Record r;
  for (const auto& [k, v] : values) r.Set(k, v);
  return r;
}

}  // namespace corvane::format
