// Template-driven table extraction: lifts a report's labelled document fields and reads the rows
// of each section's table, found by the section's start anchor and its header-row markers.
// Pure functions of their arguments; safe on any number of workers.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/pdf/pdf_lines.h"
#include "format/pdf/pdf_templates.h"
#include "model/record.h"
#include "util/error.h"

namespace corvane::format::pdf {

// A header-field label found on a line: [pos, end) in the line text.
struct labelHit {
  std::size_t pos = 0;
  std::size_t end = 0;
  std::string field;
};

// A found table header: the X where each marker starts and the header's line index (-1 when
// not found).
struct markerRow {
  std::vector<double> starts;
  std::ptrdiff_t index = -1;
};

// One record per data row of every section, header fields first (template order), then the
// section's columns. Errors begin with "pdf: template %q: " (the template's own name).
util::Result<std::vector<model::Record>> parseWithTemplate(const std::vector<line>& lines,
                                                           const pdfTemplate& tmpl);

// Field -> value lifted from labelled text; the first non-empty value in reading order wins.
std::map<std::string, std::string> liftHeaderFields(const std::vector<line>& lines,
                                                    const std::vector<pdfHeaderField>& fields);

// Index of the first line at or after `start` whose text contains `anchor` (white space
// collapsed), or -1.
std::ptrdiff_t findLineContaining(const std::vector<line>& lines, std::size_t start,
                                  std::string_view anchor);

// The first line at or after `start` holding every marker in order.
markerRow findMarkerRow(const std::vector<line>& lines, std::size_t start,
                        const std::vector<std::string>& markers);

std::int64_t columnGroupsOf(const pdfTableSpec& table);
std::vector<std::string> repeatMarkers(const std::vector<std::string>& markers,
                                       std::int64_t groups);
std::vector<std::size_t> requiredColumnIndexes(const pdfTableSpec& table);
bool isMarkerRow(const std::vector<std::string>& cells, const std::vector<std::string>& markers);
bool isDataRow(const std::vector<std::string>& chunk, const std::vector<std::size_t>& required);

}  // namespace corvane::format::pdf
