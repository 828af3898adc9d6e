// Opening a workbook: package relationships -> workbook part -> its relationships, sheet list,
// date system, styles and shared strings. Sheet rows are read in sheet_reader.cc.
// Tested by tests/format/xlsx/workbook_test.cc.
#include "format/xlsx/workbook.h"

#include <cstring>

#include "format/xlsx/relationships.h"
#include "format/xlsx/xml.h"

namespace corvane::format::xlsx {

namespace {

class WorkbookHandler : public XmlHandler {
 public:
  void Start(std::string_view name, XmlAttributes attrs) override {
    if (name == "workbookPr") {
      const char* v = Attribute(attrs, "date1904");
      date1904 = v != nullptr && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
    } else if (name == "sheets") {
      in_sheets_ = true;
    } else if (name == "sheet" && in_sheets_) {
      const char* sheet_name = Attribute(attrs, "name");
      const char* id = NamespacedAttribute(attrs, "id");
      names.emplace_back(sheet_name != nullptr ? sheet_name : "");
      ids.emplace_back(id != nullptr ? id : "");
    }
  }
  void End(std::string_view name) override {
    if (name == "sheets") in_sheets_ = false;
  }
  void Text(std::string_view) override {}

  bool date1904 = false;
  std::vector<std::string> names;
  std::vector<std::string> ids;

 private:
  bool in_sheets_ = false;
};

}  // namespace

util::Result<Workbook> Workbook::Open(std::string_view bytes, const Limits& limits) {
  auto package = Package::Open(bytes, limits);
  if (!package) return tl::unexpected(package.error());
  Workbook wb(std::move(*package), limits);

  auto root = ReadRelationships(wb.package_, "");
  if (!root) return tl::unexpected(root.error());
  const Relationship* office = FindByType(*root, "officeDocument");
  if (office == nullptr || office->target.empty()) {
    return util::Fail("the package names no workbook part");
  }
  const std::string workbook_part = office->target;

  WorkbookHandler handler;
  if (auto st = ParseXmlPart(wb.package_, workbook_part, handler); !st) {
    return tl::unexpected(st.error());
  }
  wb.date1904_ = handler.date1904;
  wb.names_ = std::move(handler.names);

  std::vector<Relationship> rels;
  if (wb.package_.Has(RelationshipsPartName(workbook_part))) {
    auto read = ReadRelationships(wb.package_, workbook_part);
    if (!read) return tl::unexpected(read.error());
    rels = std::move(*read);
  }
  for (const std::string& id : handler.ids) {
    std::string part;
    for (const Relationship& rel : rels) {
      if (rel.id == id) part = rel.target;
    }
    wb.parts_.push_back(std::move(part));
  }
  if (const Relationship* styles = FindByType(rels, "styles"); styles && !styles->target.empty()) {
    auto read = ReadStyles(wb.package_, styles->target);
    if (!read) return tl::unexpected(read.error());
    wb.styles_ = std::move(*read);
  }
  if (const Relationship* sst = FindByType(rels, "sharedStrings"); sst && !sst->target.empty()) {
    auto read = ReadSharedStrings(wb.package_, sst->target, limits);
    if (!read) return tl::unexpected(read.error());
    wb.strings_ = std::move(*read);
  }
  return wb;
}

}  // namespace corvane::format::xlsx
