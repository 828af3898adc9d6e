// Styles reading: only what display text needs, the number format of each cell style. Each
// distinct format code is parsed once. Tested by tests/format/xlsx/workbook_test.cc.
#include "format/xlsx/styles.h"

#include <cstdlib>
#include <map>
#include <string>

#include "format/xlsx/xml.h"

namespace corvane::format::xlsx {

namespace {

// Resolves each cell style of a workbook to a parsed number format. The handler gathers the custom
// codes by id and the format id of each cell style in one pass; ReadStyles joins the two after the
// parse, so it does not matter which list the part holds first. Styles with equal codes share one
// parsed format.
class StylesHandler : public XmlHandler {
 public:
  void Start(std::string_view name, XmlAttributes attrs) override {
    if (name == "numFmts") {
      in_num_fmts_ = true;
    } else if (name == "numFmt" && in_num_fmts_) {
      const char* id = Attribute(attrs, "numFmtId");
      const char* code = Attribute(attrs, "formatCode");
      if (id != nullptr && code != nullptr) codes[std::atol(id)] = code;
    } else if (name == "cellXfs") {
      // cellStyleXfs holds xf elements too, which cells do not index; the flag keeps those out.
      in_cell_xfs_ = true;
    } else if (name == "xf" && in_cell_xfs_) {
      const char* id = Attribute(attrs, "numFmtId");
      // A missing id still adds an entry, since the position here is the cell style's index.
      xf_ids.push_back(id != nullptr ? std::atol(id) : 0);
    }
  }
  void End(std::string_view name) override {
    if (name == "cellXfs") in_cell_xfs_ = false;
    if (name == "numFmts") in_num_fmts_ = false;
  }
  void Text(std::string_view) override {}

  std::map<long, std::string> codes;
  std::vector<long> xf_ids;

 private:
  bool in_cell_xfs_ = false;
  bool in_num_fmts_ = false;  // a dxf's numFmt is no cell format
};

}  // namespace

util::Result<Styles> ReadStyles(const Package& package, std::string_view name) {
  StylesHandler handler;
  util::Status st = ParseXmlPart(package, name, handler);
  if (!st) return tl::unexpected(st.error());
  Styles styles;
  // Position 0 is taken: the Styles constructor has already put General there.
  std::map<std::string, std::uint32_t> by_code{{"General", 0}};
  styles.xf_format_.reserve(handler.xf_ids.size());
  for (long id : handler.xf_ids) {
    auto custom = handler.codes.find(id);
    std::string code(custom != handler.codes.end()
                         ? std::string_view(custom->second)
                         : BuiltinFormatCode(id >= 0 && id < 1000 ? static_cast<int>(id) : 0));
    // The current size is the position the push below fills; a repeated code keeps its earlier
    // one.
    auto [it, added] = by_code.try_emplace(code, static_cast<std::uint32_t>(styles.formats_.size()));
    if (added) styles.formats_.push_back(NumberFormat::Parse(code));
    styles.xf_format_.push_back(it->second);
  }
  return styles;
}

}  // namespace corvane::format::xlsx
