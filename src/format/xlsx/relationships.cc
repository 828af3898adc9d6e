// Relationship parts and target resolution. Tested by tests/format/xlsx/workbook_test.cc.
#include "format/xlsx/relationships.h"

#include <cstring>

#include "format/xlsx/xml.h"

namespace corvane::format::xlsx {

// Finds and reads the relationships of a package part. ReadRelationships derives the name of the
// .rels part, so "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels" and "" gives "_rels/.rels",
// and parses it with RelsHandler. The handler passes each internal target through ResolveTarget,
// so callers get names without a leading slash. FindByType then searches the resulting list in
// document order.
std::string RelationshipsPartName(std::string_view part) {
  std::size_t slash = part.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
  std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  std::string out(dir);
  out += "_rels/";
  out += file;
  out += ".rels";
  return out;
}

std::string ResolveTarget(std::string_view source_part, std::string_view target) {
  std::string path;
  if (!target.empty() && target[0] == '/') {
    path = target.substr(1);
  } else {
    std::size_t slash = source_part.rfind('/');
    if (slash != std::string_view::npos) path = source_part.substr(0, slash + 1);
    path += target;
  }
  std::vector<std::string> segments;
  std::size_t start = 0;
  // From "xl/workbook.xml", the target "../docProps/app.xml" makes the path
  // "xl/../docProps/app.xml": "xl" is pushed, ".." pops it, and "docProps/app.xml" remains. A ".."
  // with nothing left to pop is dropped, so a result cannot climb above the package root.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string seg = path.substr(start, end - start);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(std::move(seg));
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& seg : segments) {
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out;
}

namespace {

class RelsHandler : public XmlHandler {
 public:
  explicit RelsHandler(std::string_view part) : part_(part) {}
  void Start(std::string_view name, XmlAttributes attrs) override {
    if (name != "Relationship") return;
    const char* id = Attribute(attrs, "Id");
    const char* type = Attribute(attrs, "Type");
    const char* target = Attribute(attrs, "Target");
    const char* mode = Attribute(attrs, "TargetMode");
    // An entry without an Id or Target is skipped, while a missing Type is kept as an empty
    // string.
    if (id == nullptr || target == nullptr) return;
    Relationship rel{id, type != nullptr ? type : "", ""};
    if (mode == nullptr || std::strcmp(mode, "External") != 0) {
      rel.target = ResolveTarget(part_, target);
    }
    rels.push_back(std::move(rel));
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}

  std::vector<Relationship> rels;

 private:
  std::string part_;
};

}  // namespace

util::Result<std::vector<Relationship>> ReadRelationships(const Package& package,
                                                          std::string_view part) {
  RelsHandler handler(part);
  util::Status st = ParseXmlPart(package, RelationshipsPartName(part), handler);
  if (!st) return tl::unexpected(st.error());
  return std::move(handler.rels);
}

const Relationship* FindByType(const std::vector<Relationship>& rels, std::string_view kind) {
  for (const Relationship& rel : rels) {
    std::string_view type = rel.type;
    // The size test comes first so that the index of the preceding character cannot wrap below
    // zero. Requiring a slash there makes "styles" match ".../styles" but not ".../tablestyles".
    if (type.size() > kind.size() && type.substr(type.size() - kind.size()) == kind &&
        type[type.size() - kind.size() - 1] == '/') {
      return &rel;
    }
  }
  return nullptr;
}

}  // namespace corvane::format::xlsx
