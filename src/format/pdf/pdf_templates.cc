// Layout templates: lookup of the built-in ones in the embedded file set, JSON decoding (of a
// built-in template or of a lab's own file), normalisation to the multi-section form, validation,
// and the catalogue (list and describe).
//
// The template files live in src/format/templates/ and are built into the binary at build time;
// the embedded set is read-only, so every function here is safe on any thread.
//
// Tested by tests/format/pdf/pdf_templates_test.cc.
#include "format/pdf/pdf_templates.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "format/pdf/pdf_detect.h"
#include "model/generic_pdf.h"
#include "util/quote.h"

namespace corvane::format::pdf {

// Generated from src/format/templates/*.json: {file name, bytes}.
extern const std::pair<std::string_view, std::string_view> templateFSFiles[];
extern const std::size_t templateFSFileCount;

namespace {

constexpr std::string_view kTemplateFolder = "templates/";

struct embeddedEntry {
  std::string_view name;
  bool is_folder;
};

// The file set has one folder, templates/, holding the template files.
std::optional<std::string_view> readEmbedded(std::string_view path) {
  if (path.substr(0, kTemplateFolder.size()) != kTemplateFolder) return std::nullopt;
  const std::string_view file = path.substr(kTemplateFolder.size());
  for (std::size_t i = 0; i < templateFSFileCount; ++i) {
    if (templateFSFiles[i].first == file) return templateFSFiles[i].second;
  }
  return std::nullopt;
}

std::vector<embeddedEntry> listEmbeddedTemplates() {
  std::vector<embeddedEntry> entries;
  for (std::size_t i = 0; i < templateFSFileCount; ++i) {
    entries.push_back(embeddedEntry{templateFSFiles[i].first, false});
  }
  return entries;
}

using util::json::ObjectFields;
using util::json::Value;

util::Status decodeTableSpec(const Value& v, pdfTableSpec* t) {
  return ObjectFields()
      .Bind("markers", &t->Markers)
      .Bind("columns", &t->Columns)
      .Bind("optionalColumns", &t->OptionalColumns)
      .Bind("rowDelimiter", &t->RowDelimiter)
      .Bind("columnGroups", &t->ColumnGroups)
      .DecodeObject(v);
}

util::Status decodeHeaderField(const Value& v, pdfHeaderField* f) {
  return ObjectFields().Bind("label", &f->Label).Bind("field", &f->Field).DecodeObject(v);
}

util::Status decodeSection(const Value& v, pdfSection* s) {
  return ObjectFields()
      .Bind("name", &s->Name)
      .Bind("startAnchor", &s->StartAnchor)
      .Add("table", [s](const Value& t) { return decodeTableSpec(t, &s->Table); })
      .DecodeObject(v);
}

util::Status decodeTemplate(const Value& v, pdfTemplate* t) {
  return ObjectFields()
      .Bind("name", &t->Name)
      .Bind("lab", &t->Lab)
      .Add("headerFields",
           [t](const Value& list) {
             return util::json::DecodeList<pdfHeaderField>(
                 list, &t->HeaderFields, std::function<util::Status(const Value&, pdfHeaderField*)>(
                                             decodeHeaderField));
           })
      .Add("table", [t](const Value& table) { return decodeTableSpec(table, &t->Table); })
      .Add("sections",
           [t](const Value& list) {
             return util::json::DecodeList<pdfSection>(
                 list, &t->Sections,
                 std::function<util::Status(const Value&, pdfSection*)>(decodeSection));
           })
      .DecodeObject(v);
}

Value stringArray(const std::vector<std::string>& items) {
  std::vector<Value> values;
  values.reserve(items.size());
  for (const std::string& s : items) values.push_back(util::json::String(s));
  return util::json::Array(std::move(values));
}

}  // namespace

bool isGenericTemplate(std::string_view name) { return model::IsGenericPdfTemplate(name); }

util::Result<pdfTemplate> loadTemplate(std::string_view requested) {
  const std::string name = requested.empty() ? std::string("omega") : std::string(requested);
  if (name.find_first_of("/\\.") != std::string::npos) {
    return util::Failf("pdf: invalid template name {}", util::Quote(name));
  }
  const auto bytes = readEmbedded(std::string(kTemplateFolder) + name + ".json");
  if (!bytes) {
    return util::Failf("pdf: unknown template {} (no embedded templates/{}.json)", util::Quote(name),
                       name);
  }
  return parseTemplate(*bytes, name);
}

util::Result<pdfTemplate> parseTemplate(std::string_view document, std::string_view name) {
  const std::string context = fmt::format("pdf: template {}: invalid config: ", util::Quote(name));
  auto doc = util::json::Parse(document);
  if (!doc) return util::WrapFail(doc.error(), context);
  pdfTemplate tmpl;
  if (auto st = decodeTemplate(*doc, &tmpl); !st) return util::WrapFail(st.error(), context);
  if (auto st = normalizeAndValidate(tmpl, name); !st) return util::Fail(st.error());
  return tmpl;
}

util::Status normalizeAndValidate(pdfTemplate& tmpl, std::string_view name) {
  const bool has_table = !tmpl.Table.Markers.empty() || !tmpl.Table.Columns.empty();
  if (has_table && !tmpl.Sections.empty()) {
    return util::Failf(
        "pdf: template {}: set either table (single-section) or sections (multi-section), not "
        "both",
        util::Quote(name));
  }
  if (!has_table && tmpl.Sections.empty()) {
    return util::Failf("pdf: template {}: a table or a non-empty sections list is required",
                       util::Quote(name));
  }
  if (has_table) {
    tmpl.Sections.push_back(pdfSection{tmpl.Name, "", std::move(tmpl.Table)});
    tmpl.Table = pdfTableSpec{};
  }
  for (std::size_t i = 0; i < tmpl.Sections.size(); ++i) {
    const pdfSection& section = tmpl.Sections[i];
    if (tmpl.Sections.size() > 1 && i > 0 && section.StartAnchor.empty()) {
      return util::Failf(
          "pdf: template {}: section {} ({}) must set startAnchor (only the first section may "
          "omit it)",
          util::Quote(name), i, util::Quote(section.Name));
    }
    if (auto st = validateTableSpec(name, section.Name, section.Table); !st) return st;
  }
  return util::Ok();
}

util::Status validateTableSpec(std::string_view template_name, std::string_view section_name,
                               const pdfTableSpec& table) {
  const std::string tmpl = util::Quote(template_name);
  const std::string place =
      section_name.empty() ? std::string("table") : "section " + util::Quote(section_name);
  if (table.Markers.empty() || table.Columns.empty()) {
    return util::Failf("pdf: template {} {}: markers and columns are both required", tmpl, place);
  }
  if (table.Markers.size() != table.Columns.size()) {
    return util::Failf("pdf: template {} {}: markers ({}) and columns ({}) must have equal length",
                       tmpl, place, table.Markers.size(), table.Columns.size());
  }
  for (const std::string& optional : table.OptionalColumns) {
    if (std::find(table.Columns.begin(), table.Columns.end(), optional) == table.Columns.end()) {
      return util::Failf(
          "pdf: template {} {}: optionalColumns entry {} is not one of the declared columns", tmpl,
          place, util::Quote(optional));
    }
  }
  if (!table.RowDelimiter.empty() && table.RowDelimiter != "baselineY") {
    return util::Failf(
        "pdf: template {} {}: unsupported rowDelimiter {} (only \"baselineY\" is implemented)",
        tmpl, place, util::Quote(table.RowDelimiter));
  }
  if (table.ColumnGroups < 0) {
    return util::Failf("pdf: template {} {}: columnGroups must be >= 1 (got {})", tmpl, place,
                       table.ColumnGroups);
  }
  return util::Ok();
}

util::Result<std::vector<std::string>> ListTemplates() {
  std::vector<std::string> names = {"auto"};
  constexpr std::string_view kExt = ".json";
  for (const embeddedEntry& e : listEmbeddedTemplates()) {
    if (e.is_folder || e.name.size() <= 5) continue;
    if (e.name.substr(e.name.size() - kExt.size()) != kExt) continue;
    names.emplace_back(e.name.substr(0, e.name.size() - kExt.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

util::Result<TemplateSchema> DescribeTemplate(std::string_view name) {
  if (isGenericTemplate(name)) {
    const std::vector<std::string>& columns = genericColumnNames();
    std::vector<std::string> optional;
    for (const std::string& c : columns) {
      if (c != "Analyte" && c != "Result") optional.push_back(c);
    }
    return TemplateSchema{std::string(name), "", {},
                          {SectionSchema{"Auto-detected analyte table", "", columns, optional, 1}}};
  }
  auto tmpl = loadTemplate(name);
  if (!tmpl) return util::Fail(tmpl.error());
  return templateSchemaOf(*tmpl);
}

TemplateSchema templateSchemaOf(const pdfTemplate& tmpl) {
  TemplateSchema schema{tmpl.Name, tmpl.Lab, {}, {}};
  for (const pdfHeaderField& f : tmpl.HeaderFields) schema.HeaderFields.push_back(f.Field);
  for (const pdfSection& s : tmpl.Sections) {
    schema.Sections.push_back(SectionSchema{s.Name, s.StartAnchor, s.Table.Columns,
                                            s.Table.OptionalColumns,
                                            s.Table.ColumnGroups < 1 ? 1 : s.Table.ColumnGroups});
  }
  return schema;
}

util::json::Value TemplateSchemaJSON(const TemplateSchema& schema) {
  using util::json::Member;
  std::vector<Value> sections;
  for (const SectionSchema& s : schema.Sections) {
    std::vector<Member> m;
    m.push_back({"name", util::json::String(s.Name)});
    if (!s.StartAnchor.empty()) m.push_back({"startAnchor", util::json::String(s.StartAnchor)});
    m.push_back({"columns", stringArray(s.Columns)});
    if (!s.OptionalColumns.empty()) m.push_back({"optionalColumns", stringArray(s.OptionalColumns)});
    m.push_back({"columnGroups", util::json::Integer(s.ColumnGroups)});
    sections.push_back(util::json::Object(std::move(m)));
  }
  std::vector<Member> members;
  members.push_back({"name", util::json::String(schema.Name)});
  if (!schema.Lab.empty()) members.push_back({"lab", util::json::String(schema.Lab)});
  members.push_back({"headerFields", stringArray(schema.HeaderFields)});
  members.push_back({"sections", util::json::Array(std::move(sections))});
  return util::json::Object(std::move(members));
}

}  // namespace corvane::format::pdf
