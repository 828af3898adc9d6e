// Layout templates for PDF lab reports: JSON documents built into the program (one file per
// template under templates/, named after it), or a lab's own file of the same shape, that say
// which labels carry document-level fields and how each table of a known report kind is found.
// Also the catalogue that the template command lists and describes.
//
// Everything here reads only immutable data and may run on any number of workers. Nothing is
// cached: a built-in template is decoded afresh on every load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/json.h"

namespace corvane::format::pdf {

struct pdfHeaderField {
  std::string Label;  // the label as printed, e.g. "Patient:"
  std::string Field;  // the record column the value is stored under
};

struct pdfTableSpec {
  std::vector<std::string> Markers;  // header-row texts, left to right, case-sensitive
  std::vector<std::string> Columns;  // record column per marker
  std::vector<std::string> OptionalColumns;
  std::string RowDelimiter;      // "" or "baselineY"
  std::int64_t ColumnGroups = 0;  // copies side by side on one line; 0 means 1
};

struct pdfSection {
  std::string Name;
  std::string StartAnchor;  // only the first section may leave it empty
  pdfTableSpec Table;
};

// After loadTemplate, Sections holds at least one section and Table is empty.
struct pdfTemplate {
  std::string Name;
  std::string Lab;
  std::vector<pdfHeaderField> HeaderFields;
  pdfTableSpec Table;
  std::vector<pdfSection> Sections;
};

struct SectionSchema {
  std::string Name;
  std::string StartAnchor;
  std::vector<std::string> Columns;
  std::vector<std::string> OptionalColumns;
  std::int64_t ColumnGroups = 1;
};

// What describe shows of a template.
struct TemplateSchema {
  std::string Name;
  std::string Lab;
  std::vector<std::string> HeaderFields;
  std::vector<SectionSchema> Sections;
};

// True for auto, generic and auto-detect, after trimming white space and lower-casing: such a
// name selects the generic detector and is never loaded as a file.
bool isGenericTemplate(std::string_view name);

// The named built-in template, normalised to sections and validated; the empty name means
// omega. Errors begin with "pdf: " and name the template as requested.
util::Result<pdfTemplate> loadTemplate(std::string_view name);

// A template from the bytes of its JSON document (a lab's own file, say), decoded, normalised and
// validated as a built-in one is; messages name it `name`.
util::Result<pdfTemplate> parseTemplate(std::string_view document, std::string_view name);

// Moves a single table into a one-section list named after the template and validates every
// section. Errors name the template as `name`.
util::Status normalizeAndValidate(pdfTemplate& tmpl, std::string_view name);

util::Status validateTableSpec(std::string_view template_name, std::string_view section_name,
                               const pdfTableSpec& table);

// "auto" and the name of every built-in template, in ascending byte order.
util::Result<std::vector<std::string>> ListTemplates();

// The structure of the named template (the generic detector's for a generic name).
util::Result<TemplateSchema> DescribeTemplate(std::string_view name);

// What describe shows of a normalised template; a column group count below 1 shows as 1.
TemplateSchema templateSchemaOf(const pdfTemplate& tmpl);

// The schema as JSON: name, lab (left out when empty), headerFields, sections; each section
// name, startAnchor and optionalColumns (left out when empty), columns, columnGroups.
util::json::Value TemplateSchemaJSON(const TemplateSchema& schema);

}  // namespace corvane::format::pdf
