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
    ++depth_;
    // Only the workbook's own properties, a child of its root, set the date system; an
    // extension's element of the same name (x14:workbookPr in an extLst) does not.
    if (name == "workbookPr" && depth_ == 2) {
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
    --depth_;
    if (name == "sheets") in_sheets_ = false;
  }
  void Text(std::string_view) override {}

  bool date1904 = false;
  std::vector<std::string> names;
  std::vector<std::string> ids;

 private:
  int depth_ = 0;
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
  // A shared-string table that the relationships name but the package lacks is read as
  // empty, as other readers do: a sheet that uses it then fails on its first index.
  if (const Relationship* sst = FindByType(rels, "sharedStrings");
      sst && !sst->target.empty() && wb.package_.Has(sst->target)) {
    auto read = ReadSharedStrings(wb.package_, sst->target, limits);
    if (!read) return tl::unexpected(read.error());
    wb.strings_ = std::move(*read);
  }
  return wb;
}

}  // namespace corvane::format::xlsx
