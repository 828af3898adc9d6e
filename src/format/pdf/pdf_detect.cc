// Generic analyte-table detection over the lines of a PDF report.
//
// A line is cut into tokens wherever the horizontal gap between glyphs reaches a threshold that
// adapts to the line's median glyph advance. A header line is one whose tokens name at least two
// vocabulary roles, one result column only, and both an analyte and a result column (an
// unlabelled left column counts as the analyte). Lines under a header are cut into cells at
// boundaries a little left of each header start and kept when the first cell looks like an
// analyte name and the result cell like a short result; the next header starts a new table.
//
// Tested by tests/format/pdf/pdf_detect_test.cc.
#include "format/pdf/pdf_detect.h"

#include <re2/re2.h>

#include <algorithm>
#include <memory>

#include "model/generic_pdf.h"
#include "util/text.h"

namespace corvane::format::pdf {

// Finds tables by position alone, with no layout template. parseGeneric judges every line as a
// possible header first, because a table's rows end only where the next header begins.
// tokenizeLine and normalizeTok prepare a line for detectGenericHeader, whose column starts become
// boundaries in columnBoundaries. The lines below are cut at those boundaries and must pass
// genericIsDataRow to become records. The fields found by extractDocFields are gathered once from
// the whole document and set on each record.
const util::Error errNoGenericTable(
    "pdf: no standard analyte/result table found \u2014 this report's layout isn't supported yet "
    "(if it's a known lab format, pick a named layout template)");

namespace {

// Entries must be lower case, because plausibleResult lowers the cell before it compares.
const std::vector<std::string>& resultTokens() {
  static const std::vector<std::string> words = {
      "positive",     "negative",      "pos",        "neg",          "detected",
      "not detected", "none detected", "present",    "absent",       "normal",
      "abnormal",     "high",          "low",        "reactive",     "nonreactive",
      "non-reactive", "trace",         "none",       "inconclusive", "indeterminate",
      "consistent",   "inconsistent",  "positive result"};
  return words;
}

const RE2& docLabelRe() {
  // The pattern is built on first use and is not deleted, so it stays usable while other statics
  // are destroyed at exit.
  static const RE2* re = [] {
    RE2::Options options;
    options.set_log_errors(false);
    // A label is a capital plus 1 to 28 letters, blanks or slashes, then a colon, at the start of
    // the line or after white space. Digits break it: "Collected: 01/02/2024 Time: 10:30" holds
    // the labels Collected and Time, and "10:" is not one.
    return new RE2(R"((?:^|\s)([A-Z][A-Za-z /]{1,28}?):)", options);
  }();
  return *re;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Counts blanks plus one, so the text must already have its white space collapsed; a double blank
// would count as an extra word.
std::size_t wordCount(std::string_view collapsed) {
  if (collapsed.empty()) return 0;
  return static_cast<std::size_t>(std::count(collapsed.begin(), collapsed.end(), ' ')) + 1;
}

// Only the ends of a token lose these characters. A hyphen or full stop is kept, which is why the
// vocabulary lists "Cut-off" beside "Cutoff" and "Ref. Range" beside "Ref Range".
bool isStripped(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case ':':
    case ',':
    case ';':
    case '|':
    case '(':
    case ')':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

}  // namespace

const std::vector<std::string>& genericColumnNames() { return model::GenericPdfColumns(); }

// Roles claim tokens in this order, and within a role the alias order counts before the position
// on the line. With the tokens "Name" and "Test", the Analyte column starts at "Test", since that
// alias is tried first.
const vocabulary& genericVocab() {
  static const vocabulary vocab = {
      {"Analyte", {"Analyte", "Compound", "Substance", "Drug", "Test", "Name"}},
      {"Reference Range",
       {"Reference Range", "Ref. Range", "Ref Range", "Normal Range", "Reference"}},
      {"Result", {"Results", "Result", "Finding"}},
      {"Cutoff", {"Cut-off", "Cutoff", "Threshold", "LOD"}},
      {"Flag", {"Flag"}},
      {"Units", {"Units", "Unit"}},
  };
  return vocab;
}

vocabulary vocabWithAliases(const columnAliases& extra) {
  vocabulary vocab = genericVocab();
  for (const auto& [column, words] : extra) {
    for (role& r : vocab) {
      // Column names are compared exactly, case included. A column given twice in `extra` gets
      // both word lists.
      if (r.name == column) r.aliases.insert(r.aliases.end(), words.begin(), words.end());
    }
  }
  return vocab;
}

double adaptiveGapThreshold(const line& ln) {
  std::vector<double> advances;
  for (const tglyph& g : ln.Glyphs) {
    // Glyphs without a positive advance are left out, so they cannot pull the median down.
    if (g.Adv > 0) advances.push_back(g.Adv);
  }
  if (advances.empty()) return 4;
  std::sort(advances.begin(), advances.end());
  // Advances of 4, 5 and 6 have the median 5 and give 3.0. A median of 3 would give 1.8 and is
  // raised to 2, so that tiny type is not split at small spacing differences. An even count uses
  // the upper of the two middle values.
  return std::max(0.6 * advances[advances.size() / 2], 2.0);
}

// Gaps run from the end of one glyph to the start of the next, so glyphs are expected from left to
// right; an overlapping glyph has a negative gap and joins the run. With threshold 3 and a glyph
// at X 10 that advances 5, a next glyph at 17 joins and one at 18 opens a new token.
std::vector<postToken> tokenizeLine(const line& ln) {
  std::vector<postToken> tokens;
  if (ln.Glyphs.empty()) return tokens;
  const double threshold = adaptiveGapThreshold(ln);
  std::string text = ln.Glyphs[0].Text;
  double start = ln.Glyphs[0].X;
  double end = ln.Glyphs[0].X + ln.Glyphs[0].Adv;
  // A run holding only white space yields no token. The caller must clear `text` and set `start`
  // before it goes on with another run.
  auto close = [&] {
    std::string collapsed = collapseWS(text);
    if (!collapsed.empty()) tokens.push_back(postToken{std::move(collapsed), start});
  };
  for (std::size_t i = 1; i < ln.Glyphs.size(); ++i) {
    const tglyph& g = ln.Glyphs[i];
    if (g.X - end >= threshold) {
      close();
      text.clear();
      start = g.X;
    }
    text += g.Text;
    end = g.X + g.Adv;
  }
  // No gap follows the last run, so it has to be closed here.
  close();
  return tokens;
}

// Header tokens and aliases both pass through here, so "Result:" and "(RESULT)" both compare equal
// to the alias "Result".
std::string normalizeTok(std::string_view text) {
  const std::string collapsed = collapseWS(text);
  // The view points into `collapsed`, which must stay alive until ToLower has made its result.
  std::string_view s = collapsed;
  while (!s.empty() && isStripped(s.front())) s.remove_prefix(1);
  while (!s.empty() && isStripped(s.back())) s.remove_suffix(1);
  return util::ToLower(s);
}

// Joins tokens with single blanks until they equal the alias. For the tokens "ref" and "range" and
// the alias "Ref Range", "ref" is too short, "ref range" is equal, and the span is 2.
std::size_t aliasMatchAt(const std::vector<std::string>& toks, std::size_t start,
                         std::string_view alias) {
  const std::string want = normalizeTok(alias);
  std::string acc;
  for (std::size_t i = start; i < toks.size(); ++i) {
    if (acc.empty()) {
      acc = toks[i];
    } else {
      acc += ' ';
      acc += toks[i];
    }
    if (acc == want) return i - start + 1;
    // The joined text only grows, so once it is as long as the alias without being equal, no later
    // token can help.
    if (acc.size() >= want.size()) return 0;
  }
  return 0;
}

int countRoleOccurrences(const std::vector<std::string>& toks, std::string_view role_name,
                         const vocabulary& vocab) {
  for (const role& r : vocab) {
    if (r.name != role_name) continue;
    int count = 0;
    for (std::size_t i = 0; i < toks.size(); ++i) {
      for (const std::string& alias : r.aliases) {
        // Only an alias filling a single token counts, and the break counts that token once even
        // if several aliases fit. The tokens "result" and "finding" give 2 for Result.
        if (aliasMatchAt(toks, i, alias) == 1) {
          ++count;
          break;
        }
      }
    }
    return count;
  }
  return 0;
}

genericHeader detectGenericHeader(const line& ln, const vocabulary& vocab) {
  genericHeader header;
  const std::vector<postToken> tokens = tokenizeLine(ln);
  if (tokens.size() < 2) return header;
  std::vector<std::string> norm;
  norm.reserve(tokens.size());
  for (const postToken& t : tokens) norm.push_back(normalizeTok(t.text));

  struct match {
    std::string name;
    double x;
    std::size_t ti;
  };
  std::vector<match> matches;
  std::vector<bool> taken(tokens.size(), false);
  // Each role is matched at most once, at the first free position of its first alias that fits.
  for (const role& r : vocab) {
    bool found = false;
    for (const std::string& alias : r.aliases) {
      for (std::size_t p = 0; p < tokens.size() && !found; ++p) {
        if (taken[p]) continue;
        const std::size_t span = aliasMatchAt(norm, p, alias);
        if (span == 0) continue;
        matches.push_back(match{r.name, tokens[p].x, p});
        // The whole span is claimed, so a later role cannot start at the second word of a heading
        // such as "Reference Range".
        for (std::size_t k = p; k < p + span && k < taken.size(); ++k) taken[k] = true;
        found = true;
      }
      if (found) break;
    }
  }
  // Two labelled roles are needed before an unlabelled left column is considered, so "Panel" and
  // "Result" alone make no header. With two Result headings, the second would have no boundary of
  // its own, as a role is matched once.
  if (matches.size() < 2 || countRoleOccurrences(norm, "Result", vocab) >= 2) return header;
  // Matches were gathered in vocabulary order, but the boundaries need them from left to right.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const match& a, const match& b) { return a.ti < b.ti; });
  for (const match& m : matches) {
    header.names.push_back(m.name);
    header.starts.push_back(m.x);
  }
  // The tokens "Panel" at 50, "Result" at 200 and "Units" at 300 become Analyte, Result and Units
  // with those starts. The distance of 6 keeps a first heading at the left edge from gaining a
  // column in front of it.
  if (header.names[0] != "Analyte" && header.starts[0] - tokens[0].x > 6) {
    header.names.insert(header.names.begin(), "Analyte");
    header.starts.insert(header.starts.begin(), tokens[0].x);
  }
  const auto has = [&](std::string_view name) {
    return std::find(header.names.begin(), header.names.end(), name) != header.names.end();
  };
  header.ok = has("Analyte") && has("Result");
  if (!header.ok) {
    header.names.clear();
    header.starts.clear();
  }
  return header;
}

std::vector<double> columnBoundaries(const std::vector<double>& starts) {
  std::vector<double> bounds;
  bounds.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (i == 0) {
      bounds.push_back(starts[0]);
      continue;
    }
    // The boundary moves left by a fifth of the distance between headings, held between 4 and 18,
    // so a value may begin slightly before its heading. Starts of 50, 110 and 250 give 50, 98 and
    // 232: the margins are 12, and 28 cut to 18.
    const double margin = std::clamp(0.2 * (starts[i] - starts[i - 1]), 4.0, 18.0);
    bounds.push_back(starts[i] - margin);
  }
  return bounds;
}

// Only ASCII letters extend a word; digits and punctuation end it. "normal" is therefore not found
// in "abnormal", but "high" is found in "high*". Case must already agree.
bool wholeWordContains(std::string_view text, std::string_view word) {
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t at = text.find(word, from);
    if (at == std::string_view::npos) return false;
    const std::size_t after = at + word.size();
    const bool left_ok = at == 0 || !isAsciiLetter(text[at - 1]);
    const bool right_ok = after == text.size() || !isAsciiLetter(text[after]);
    if (left_ok && right_ok) return true;
    // A hit inside a longer word does not end the search, as a whole word may follow it.
    from = at + 1;
  }
  return false;
}

bool plausibleResult(std::string_view cell) {
  const std::string collapsed = collapseWS(cell);
  if (collapsed.empty()) return false;
  // One digit is enough, so "<50" passes, and so does a date or a page number. valueShaped and the
  // name test must turn away the rest.
  if (std::any_of(collapsed.begin(), collapsed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  const std::string lower = util::ToLower(collapsed);
  const auto& words = resultTokens();
  if (std::find(words.begin(), words.end(), lower) != words.end()) return true;
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& w) { return wholeWordContains(lower, w); });
}

// Keeps prose out of the result column by length and shape. An empty cell passes, so callers need
// plausibleResult as well.
bool valueShaped(std::string_view cell) {
  const std::string collapsed = collapseWS(cell);
  return collapsed.find(':') == std::string::npos && collapsed.size() <= 16 &&
         wordCount(collapsed) <= 3;
}

bool startsWithVocabHeader(std::string_view text) {
  const std::string lower = util::ToLower(collapseWS(text));
  const auto matches = [&](const std::string& candidate_text) {
    const std::string candidate = util::ToLower(candidate_text);
    if (lower.size() < candidate.size() || lower.compare(0, candidate.size(), candidate) != 0) {
      return false;
    }
    // The heading must end at a non-letter: "Units: mg" matches, while "Unity" does not.
    return lower.size() == candidate.size() || !isAsciiLetter(lower[candidate.size()]);
  };
  for (const role& r : genericVocab()) {
    if (matches(r.name)) return true;
    // Words such as "Drug" or "Test" may open a real row name, so of this role only the name
    // "Analyte" itself is refused.
    if (r.name == "Analyte") continue;
    for (const std::string& alias : r.aliases) {
      if (matches(alias)) return true;
    }
  }
  return false;
}

namespace {

// Whether a name's first word opens it as an analyte: with a capital or a digit, or with a
// lower-case letter in a word that also holds a capital or a digit (eGFR, pCO2, iCa); an
// all-lower-case word (amphetamine) is running text.
bool analyteFirstWord(std::string_view collapsed) {
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Reads the first character unchecked, so the text must not be empty; looksLikeAnalyteName makes
  // sure of that.
  const char first = collapsed[0];
  if (upper(first) || digit(first)) return true;
  if (first < 'a' || first > 'z') return false;
  const std::string_view word = collapsed.substr(0, collapsed.find(' '));
  return std::any_of(word.begin(), word.end(), [&](char c) { return upper(c) || digit(c); });
}

}  // namespace

bool looksLikeAnalyteName(std::string_view cell) {
  const std::string collapsed = collapseWS(cell);
  if (collapsed.empty()) return false;
  if (!analyteFirstWord(collapsed)) return false;
  // The limits turn away sentences, the colon turns away labelled fields, and the vocabulary test
  // turns away stray headings.
  return wordCount(collapsed) <= 5 && collapsed.size() <= 48 &&
         collapsed.find(':') == std::string::npos && !startsWithVocabHeader(collapsed);
}

bool genericIsDataRow(const std::vector<std::string>& cells, std::size_t result_index) {
  if (cells.empty() || result_index >= cells.size()) return false;
  return looksLikeAnalyteName(cells[0]) && plausibleResult(cells[result_index]) &&
         valueShaped(cells[result_index]);
}

std::vector<std::pair<std::string, std::string>> extractDocFields(const std::vector<line>& lines) {
  std::vector<std::pair<std::string, std::string>> fields;
  const RE2& re = docLabelRe();
  for (const line& ln : lines) {
    const std::string text = lineText(ln);
    struct hit {
      std::size_t begin, end;
      std::string label;
    };
    std::vector<hit> hits;
    std::size_t pos = 0;
    re2::StringPiece groups[2];
    while (pos <= text.size() &&
           re.Match(text, pos, text.size(), RE2::UNANCHORED, groups, 2)) {
      const std::size_t begin = static_cast<std::size_t>(groups[0].data() - text.data());
      const std::size_t end = begin + groups[0].size();
      hits.push_back(hit{begin, end, collapseWS(std::string_view(groups[1].data(), groups[1].size()))});
      // A match always holds at least the colon, so the search moves on.
      pos = end;
    }
    // A value ends where the next label begins, so all labels of the line are collected before any
    // value is cut.
    for (std::size_t k = 0; k < hits.size(); ++k) {
      const std::size_t stop = k + 1 < hits.size() ? hits[k + 1].begin : text.size();
      const std::string value = collapseWS(std::string_view(text).substr(hits[k].end, stop - hits[k].end));
      const std::string& label = hits[k].label;
      // A skipped hit is not recorded, so a later line with the same label can still supply the
      // value. Among usable values the first one stays.
      if (label.empty() || value.empty() || value.size() > 40) continue;
      const bool known = std::any_of(fields.begin(), fields.end(),
                                     [&](const auto& f) { return f.first == label; });
      if (!known) fields.emplace_back(label, value);
    }
  }
  return fields;
}

util::Result<genericTables> parseGeneric(const std::vector<line>& lines, const vocabulary& vocab) {
  std::size_t glyphs = 0;
  for (const line& ln : lines) glyphs += ln.Glyphs.size();
  if (glyphs < 12) return util::Fail(errNoTextLayer);

  const auto doc_fields = extractDocFields(lines);
  std::vector<genericHeader> headers;
  headers.reserve(lines.size());
  // `headers` runs parallel to `lines`; the row loop below relies on equal indexes.
  for (const line& ln : lines) headers.push_back(detectGenericHeader(ln, vocab));

  genericTables tables;
  std::vector<model::Record>& records = tables.records;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (!headers[i].ok) {
      ++i;
      continue;
    }
    const genericHeader& header = headers[i];
    const std::vector<double> bounds = columnBoundaries(header.starts);
    const std::size_t result_index = static_cast<std::size_t>(
        std::find(header.names.begin(), header.names.end(), "Result") - header.names.begin());
    std::size_t j = i + 1;
    // A line that fails the row test does not end the table, so notes between rows are passed
    // over.
    for (; j < lines.size() && !headers[j].ok; ++j) {
      const std::vector<std::string> cells = cellsUnderColumns(lines[j], bounds);
      if (!genericIsDataRow(cells, result_index)) {
        // Only lines with a plausible result count as near misses, and only the first one's text
        // is kept.
        if (result_index < cells.size() && plausibleResult(cells[result_index])) {
          if (tables.near_misses++ == 0) tables.first_near_miss = lineText(lines[j]);
        }
        continue;
      }
      model::Record rec;
      // Document fields are set before the cells, so a label that equals a column name is set
      // again from the table.
      for (const auto& [label, value] : doc_fields) rec.Set(label, value);
      for (std::size_t c = 0; c < header.names.size() && c < cells.size(); ++c) {
        rec.Set(header.names[c], cells[c]);
      }
      records.push_back(std::move(rec));
    }
    // `j` is the next header or the end of the document, so no line is read under two headers.
    i = j;
  }
  if (records.empty()) return util::Fail(errNoGenericTable);
  return tables;
}

}  // namespace corvane::format::pdf
