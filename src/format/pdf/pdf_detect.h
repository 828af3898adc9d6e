// The generic analyte-table detector: finds every analyte/result table of a report by header
// lines that name at least an analyte and a result column in a small vocabulary, reads the rows
// under each header with heuristic tests, and adds the labelled fields ("Collected: 01/02/2024")
// found anywhere in the document to every record. A spec's source may add header words to the
// vocabulary's columns; that vocabulary is built once per configured reader.
//
// The vocabulary, the result words and the label pattern are built once and only read: any
// number of workers may run the detector at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/pdf/pdf_lines.h"
#include "model/record.h"
#include "util/error.h"

namespace corvane::format::pdf {

// "pdf: no standard analyte/result table found — this report's layout isn't supported yet (if
// it's a known lab format, pick a named layout template)"
extern const util::Error errNoGenericTable;

// The only table column names the detector produces, in this order: Analyte, Result, Cutoff,
// Reference Range, Flag, Units.
const std::vector<std::string>& genericColumnNames();

// A column the detector recognises, by the header words it answers to.
struct role {
  std::string name;  // one of genericColumnNames()
  std::vector<std::string> aliases;
};

// The roles in order; the order of roles and of each role's aliases decides ties.
using vocabulary = std::vector<role>;

// Extra header words per column name, as a spec's source gives them (pdfColumnAliases).
using columnAliases = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The built-in vocabulary: Analyte, Reference Range, Result, Cutoff, Flag, Units.
const vocabulary& genericVocab();

// The built-in vocabulary with each column's extra words after its own aliases, so a built-in
// alias still wins a tie. Words of a column the vocabulary lacks are left out.
vocabulary vocabWithAliases(const columnAliases& extra);

// A run of glyphs on one line: its text (white space collapsed) and the X of its first glyph.
struct postToken {
  std::string text;
  double x = 0;
};

// A recognised header line: column names left to right and their starts.
struct genericHeader {
  std::vector<std::string> names;
  std::vector<double> starts;
  bool ok = false;
};

// What the detector read from a document: the records of every table, and the lines under a
// table header that looked like results (a plausible result in the result column) but failed
// the row tests, which would otherwise vanish without a trace.
struct genericTables {
  std::vector<model::Record> records;
  std::size_t near_misses = 0;
  std::string first_near_miss;  // the first such line's text
};

// The tables of the document, their header lines recognised through `vocab`, or errNoTextLayer
// (fewer than 12 glyphs) or errNoGenericTable (no data row anywhere).
util::Result<genericTables> parseGeneric(const std::vector<line>& lines,
                                         const vocabulary& vocab = genericVocab());

// Label -> value pairs of the document, in the order the labels first appear.
std::vector<std::pair<std::string, std::string>> extractDocFields(const std::vector<line>& lines);

genericHeader detectGenericHeader(const line& ln, const vocabulary& vocab = genericVocab());
std::vector<postToken> tokenizeLine(const line& ln);
double adaptiveGapThreshold(const line& ln);
std::string normalizeTok(std::string_view text);

// How many tokens `alias` spans from token `start`; 0 when it does not match there.
std::size_t aliasMatchAt(const std::vector<std::string>& toks, std::size_t start,
                         std::string_view alias);
int countRoleOccurrences(const std::vector<std::string>& toks, std::string_view role_name,
                         const vocabulary& vocab = genericVocab());
std::vector<double> columnBoundaries(const std::vector<double>& starts);

bool genericIsDataRow(const std::vector<std::string>& cells, std::size_t result_index);
bool looksLikeAnalyteName(std::string_view cell);
bool plausibleResult(std::string_view cell);
bool valueShaped(std::string_view cell);
// Against the built-in vocabulary: a lab's extra header words find header lines, but a row
// whose analyte begins with one of them is still read.
bool startsWithVocabHeader(std::string_view text);
bool wholeWordContains(std::string_view text, std::string_view word);

}  // namespace corvane::format::pdf
