// Template-driven extraction over the lines of a PDF report.
//
// Header fields: every label found on a line opens a value that runs to the next label on that
// line (or its end). Tables: for each section in order, find its start anchor from where the
// previous section ended, then the first line holding all header markers (repeated once per
// column group) left to right; the section runs to the line of the next section's anchor. Every
// line in between is cut into cells under the marker starts; a line repeating the header is
// skipped, and each group's chunk of cells with all required columns filled is one record.
//
// Tested by tests/format/pdf/pdf_extract_test.cc.
#include "format/pdf/pdf_extract.h"

#include <algorithm>

#include "util/quote.h"
#include "util/text.h"

namespace corvane::format::pdf {

// Reads records from the places a template names. parseWithTemplate lifts the header fields once
// from the whole document, then walks the sections with a single position that does not move back,
// so sections must appear in template order. The same repeated marker list finds the header, cuts
// the cells and recognises repeated headers, so cell and marker indexes must agree. A missing
// anchor or header fails the whole read, while a row without its required cells is only skipped.
std::map<std::string, std::string> liftHeaderFields(const std::vector<line>& lines,
                                                    const std::vector<pdfHeaderField>& fields) {
  std::map<std::string, std::string> values;
  for (const line& ln : lines) {
    const std::string text = lineText(ln);
    std::vector<labelHit> hits;
    for (const pdfHeaderField& f : fields) {
      if (f.Label.empty()) continue;
      const std::size_t at = text.find(f.Label);
      if (at != std::string::npos) hits.push_back(labelHit{at, at + f.Label.size(), f.Field});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const labelHit& a, const labelHit& b) { return a.pos < b.pos; });
    for (std::size_t k = 0; k < hits.size(); ++k) {
      if (values.count(hits[k].field) != 0) continue;
      const std::size_t stop = k + 1 < hits.size() ? hits[k + 1].pos : text.size();
      // Overlapping labels leave nothing between them.
      if (stop <= hits[k].end) continue;
      const std::string_view value =
          util::TrimSpace(std::string_view(text).substr(hits[k].end, stop - hits[k].end));
      if (!value.empty()) values.emplace(hits[k].field, std::string(value));
    }
  }
  return values;
}

// The anchor's white space is collapsed to match the line text, but its case must agree. A start
// beyond the last line gives -1.
std::ptrdiff_t findLineContaining(const std::vector<line>& lines, std::size_t start,
                                  std::string_view anchor) {
  const std::string needle = collapseWS(anchor);
  for (std::size_t i = start; i < lines.size(); ++i) {
    if (lineText(lines[i]).find(needle) != std::string::npos) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Goes by columnStarts alone, so a line with only some of the markers is passed over. The default
// result keeps index -1, which parseWithTemplate tests.
markerRow findMarkerRow(const std::vector<line>& lines, std::size_t start,
                        const std::vector<std::string>& markers) {
  for (std::size_t i = start; i < lines.size(); ++i) {
    if (auto starts = columnStarts(lines[i], markers)) {
      return markerRow{std::move(*starts), static_cast<std::ptrdiff_t>(i)};
    }
  }
  return markerRow{};
}

// Zero and negative counts mean one group, which also makes the later casts to an unsigned type
// valid.
std::int64_t columnGroupsOf(const pdfTableSpec& table) {
  return table.ColumnGroups < 1 ? 1 : table.ColumnGroups;
}

// The markers A and B with two groups become A, B, A, B, one marker for each cell across the page.
std::vector<std::string> repeatMarkers(const std::vector<std::string>& markers,
                                       std::int64_t groups) {
  if (groups <= 1) return markers;
  std::vector<std::string> repeated;
  repeated.reserve(markers.size() * static_cast<std::size_t>(groups));
  for (std::int64_t g = 0; g < groups; ++g) {
    repeated.insert(repeated.end(), markers.begin(), markers.end());
  }
  return repeated;
}

std::vector<std::size_t> requiredColumnIndexes(const pdfTableSpec& table) {
  std::vector<std::size_t> required;
  for (std::size_t i = 0; i < table.Columns.size(); ++i) {
    const bool optional = std::find(table.OptionalColumns.begin(), table.OptionalColumns.end(),
                                    table.Columns[i]) != table.OptionalColumns.end();
    // The first column is required even if it is listed as optional. For the columns Analyte,
    // Result and Flag with Analyte and Flag optional, the result is 0 and 1.
    if (i == 0 || !optional) required.push_back(i);
  }
  return required;
}

// A repeated header has all its cells filled and would pass isDataRow, so it has to be recognised
// first. Every cell must be equal, in the same order.
bool isMarkerRow(const std::vector<std::string>& cells, const std::vector<std::string>& markers) {
  return cells == markers;
}

bool isDataRow(const std::vector<std::string>& chunk, const std::vector<std::size_t>& required) {
  // An index beyond the chunk counts as an empty cell.
  return std::all_of(required.begin(), required.end(),
                     [&](std::size_t i) { return i < chunk.size() && !chunk[i].empty(); });
}

util::Result<std::vector<model::Record>> parseWithTemplate(const std::vector<line>& lines,
                                                           const pdfTemplate& tmpl) {
  const std::map<std::string, std::string> header_values =
      liftHeaderFields(lines, tmpl.HeaderFields);
  const std::string name = util::Quote(tmpl.Name);
  std::vector<model::Record> records;
  std::size_t search = 0;
  for (std::size_t si = 0; si < tmpl.Sections.size(); ++si) {
    const pdfSection& section = tmpl.Sections[si];
    std::size_t header_search = search;
    if (!section.StartAnchor.empty()) {
      const std::ptrdiff_t anchor = findLineContaining(lines, search, section.StartAnchor);
      if (anchor < 0) {
        return util::Failf("pdf: template {}: section {} start anchor {} not found", name,
                           util::Quote(section.Name), util::Quote(section.StartAnchor));
      }
      // The header is looked for below the anchor line, so markers on the anchor line itself are
      // not used. A section without an anchor starts right where the previous one ended.
      header_search = static_cast<std::size_t>(anchor) + 1;
    }
    const pdfTableSpec& table = section.Table;
    const std::int64_t groups = columnGroupsOf(table);
    const std::vector<std::string> markers = repeatMarkers(table.Markers, groups);
    const markerRow header = findMarkerRow(lines, header_search, markers);
    if (header.index < 0) {
      return util::Failf("pdf: template {}: section {} table header {} not found", name,
                         util::Quote(section.Name), util::ListText(markers));
    }
    const std::size_t first_row = static_cast<std::size_t>(header.index) + 1;
    std::size_t end = lines.size();
    if (si + 1 < tmpl.Sections.size()) {
      const std::ptrdiff_t next =
          findLineContaining(lines, first_row, tmpl.Sections[si + 1].StartAnchor);
      // If the next anchor is not found, this section runs to the end of the document, and the
      // next section then fails, as no lines are left to search.
      if (next >= 0) end = static_cast<std::size_t>(next);
    }
    // `end` is the line of the next anchor itself, so the next section's search finds that line
    // again.
    search = end;

    const std::vector<std::size_t> required = requiredColumnIndexes(table);
    const std::size_t width = table.Columns.size();
    for (std::size_t li = first_row; li < end; ++li) {
      const std::vector<std::string> cells = cellsUnderColumns(lines[li], header.starts);
      if (isMarkerRow(cells, markers)) continue;
      // With two groups of three columns, cells 0 to 2 form the first chunk and cells 3 to 5 the
      // second, so records alternate between the groups line by line.
      for (std::size_t g = 0; g < static_cast<std::size_t>(groups); ++g) {
        if ((g + 1) * width > cells.size()) break;  // only an unvalidated template gets here
        const auto first = cells.begin() + static_cast<std::ptrdiff_t>(g * width);
        const std::vector<std::string> chunk(first, first + static_cast<std::ptrdiff_t>(width));
        // Groups are judged separately: a last line filled only on the left still gives its one
        // record.
        if (!isDataRow(chunk, required)) continue;
        model::Record rec;
        for (const pdfHeaderField& f : tmpl.HeaderFields) {
          const auto it = header_values.find(f.Field);
          // A field that was not found is set to an empty string, so all records carry the same
          // header fields.
          rec.Set(f.Field, it == header_values.end() ? std::string() : it->second);
        }
        for (std::size_t c = 0; c < width; ++c) rec.Set(table.Columns[c], chunk[c]);
        records.push_back(std::move(rec));
      }
    }
  }
  // A section without rows is accepted as long as another section has one.
  if (records.empty()) {
    return util::Failf("pdf: template {}: no analyte rows found in any section", name);
  }
  return records;
}

}  // namespace corvane::format::pdf
