// The spec's shared helpers: column lists of a schema, column-name normalisation, and the binding
// of a mapping's source to the columns an input really has. Tested by tests/model/spec_test.cc.
//
// ResolveSource tries the candidates (source, then aliases) exactly, in candidate order. Only a
// mapping that declares aliases opens the loose pass, which compares normalised names and binds
// only when exactly one distinct header name matches.
#include "model/spec.h"

#include <algorithm>

#include "util/text.h"

namespace corvane::model {

std::vector<std::string> Schema::ColumnNames() const {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const Column& c : columns) names.push_back(c.name);
  return names;
}

std::vector<std::string> Schema::HeaderLabels() const {
  std::vector<std::string> labels;
  labels.reserve(columns.size());
  for (const Column& c : columns) labels.push_back(c.header.empty() ? c.name : c.header);
  return labels;
}

std::string NormalizeColumn(std::string_view s) {
  // The engine resolves sources row by row, so plain ASCII names (nearly all of them) take a
  // single pass without the Unicode machinery.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out;
    out.reserve(s.size());
    bool gap = false;
    for (char c : s) {
      if (util::IsSpace(static_cast<unsigned char>(c))) {
        gap = !out.empty();
        continue;
      }
      if (gap) out += ' ';
      gap = false;
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
  }
  std::string joined;
  for (std::string_view piece : util::SplitSpace(s)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  return util::ToLower(joined);
}

std::vector<std::string> Mapping::SourceCandidates() const {
  std::vector<std::string> candidates;
  if (!source.empty()) candidates.push_back(source);
  for (const std::string& alias : source_aliases) {
    if (!alias.empty()) candidates.push_back(alias);
  }
  return candidates;
}

std::pair<std::string, SourceMatch> Mapping::ResolveSource(
    const std::vector<std::string>& header) const {
  const std::vector<std::string> candidates = SourceCandidates();
  if (candidates.empty()) return {source, SourceMatch::kNone};

  for (const std::string& c : candidates) {
    if (std::find(header.begin(), header.end(), c) != header.end()) {
      return {c, SourceMatch::kExact};
    }
  }
  if (source_aliases.empty()) return {source, SourceMatch::kNone};

  std::vector<std::string> wanted;
  wanted.reserve(candidates.size());
  for (const std::string& c : candidates) wanted.push_back(NormalizeColumn(c));
  const std::string* hit = nullptr;
  for (const std::string& name : header) {
    if (std::find(wanted.begin(), wanted.end(), NormalizeColumn(name)) == wanted.end()) continue;
    if (hit == nullptr) {
      hit = &name;
    } else if (*hit != name) {
      return {source, SourceMatch::kAmbiguous};
    }
  }
  if (hit == nullptr) return {source, SourceMatch::kNone};
  return {*hit, SourceMatch::kNormalized};
}

}  // namespace corvane::model
