// The branded PDF report writer. WritePDF checks its arguments, then asks the document builder
// for these rows, top to bottom, and lets it break pages:
//   letterhead  18 mm: the logo (5 grid columns, 80 % of the cell's width) and 7 empty columns,
//               a 1 mm red rule, a 3 mm gap;
//   preamble    one 6 mm text row per rendered line (blank lines too);
//   table       header row (bold) and a 0.4 mm red rule, then one row per record, both sized by
//               their content; with a section, one such table per group, groups 6 mm apart,
//               each under an optional 10 mm red title;
//   footer      one 6 mm text row per rendered line.
// Every table column is 12 / n grid columns wide (at least 1); the builder shrinks a row of more
// than 12 to the page width.
//
// Everything from building the document to handing over its bytes runs inside the fault
// boundary (recover.h): a fault thrown there becomes "pdf: recovered from writer panic: ..."
// instead of ending the run.
//
// Tested by tests/format/pdf/pdf_writer_test.cc.
#include "format/pdf/pdf_writer.h"

#include "format/encoder.h"

#include <fmt/format.h>

#include <memory>
#include <new>
#include <unordered_map>

#include "format/matter.h"
#include "format/pdf/pdf_layout.h"
#include "format/recover.h"

namespace corvane::format::pdf::assets {
extern const std::string_view pdfAsset_letterhead_logo_png;
}  // namespace corvane::format::pdf::assets

namespace corvane::format {
namespace pdf {
namespace {

using layout::Col;
using layout::Row;

constexpr layout::Color brandRedValue{236, 34, 39};

layout::Color brandColor() { return brandRedValue; }

layout::TextProps textProps(layout::FontStyle style, double size, layout::Color color,
                            double space, layout::BreakLineStrategy strategy) {
  layout::TextProps p;
  p.style = style;
  p.size = size;
  p.color = color;
  p.top = space;
  p.bottom = space;
  p.break_line = strategy;
  return p;
}

const layout::TextProps brandHeaderTextProps =
    textProps(layout::FontStyle::kBold, 10, {}, 1.8, layout::BreakLineStrategy::kDash);
const layout::TextProps brandCellTextProps =
    textProps(layout::FontStyle::kNormal, 10, {}, 1.8, layout::BreakLineStrategy::kDash);
const layout::TextProps brandSectionTitleProps = textProps(
    layout::FontStyle::kBold, 12, brandRedValue, 0, layout::BreakLineStrategy::kEmptySpace);

// The logo, decoded once and shared by every document.
util::Result<std::shared_ptr<const layout::Image>> letterheadLogo() {
  static const auto* logo = new util::Result<std::shared_ptr<const layout::Image>>(
      layout::Image::FromBytes(assets::pdfAsset_letterhead_logo_png, "png"));
  return *logo;
}

// Grid columns per table column: 12 / n rounded down, at least 1.
int colSize(std::size_t columns) {
  const std::size_t size = layout::kGridColumns / columns;
  return size == 0 ? 1 : static_cast<int>(size);
}

Row brandRule(double thickness) {
  std::vector<Col> cols;
  cols.push_back(Col::Empty(layout::kGridColumns).WithBackground(brandColor()));
  return layout::FixedRow(thickness, std::move(cols));
}

util::Status brandLetterhead(layout::Document& doc) {
  auto logo = letterheadLogo();
  if (!logo) return util::Fail(logo.error());
  layout::ImageProps image;
  image.percent = 80;
  std::vector<Col> cols;
  cols.push_back(Col::Picture(5, *logo, image));
  cols.push_back(Col::Empty(7));
  doc.AddRow(18, std::move(cols));
  doc.AddRows({brandRule(1), layout::FixedRow(3)});
  return util::Ok();
}

std::vector<Col> headerCols(const std::vector<std::string>& labels, int width) {
  std::vector<Col> cols;
  cols.reserve(labels.size());
  for (const std::string& label : labels) {
    cols.push_back(Col::Text(width, label, brandHeaderTextProps));
  }
  return cols;
}

std::vector<Col> dataCols(const Record& record, const std::vector<std::string>& columns,
                          int width) {
  std::vector<Col> cols;
  cols.reserve(columns.size());
  for (const std::string& column : columns) {
    cols.push_back(Col::Text(width, std::string(record.GetOr(column)), brandCellTextProps));
  }
  return cols;
}

// One 6 mm row per line of a rendered preamble or footer; blank lines become 6 mm gaps.
std::vector<Row> matterRows(std::string_view text) {
  std::vector<Row> rows;
  if (text.empty()) return rows;
  if (text.back() == '\n') text.remove_suffix(1);
  for (;;) {
    const std::size_t lf = text.find('\n');
    rows.push_back(layout::TextRow(6, std::string(text.substr(0, lf))));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return rows;
}

void writeTable(layout::Document& doc, const std::vector<const Record*>& records,
                const std::vector<std::string>& columns, const std::vector<std::string>& labels,
                int width) {
  doc.AddContentRow(headerCols(labels, width));
  doc.AddRows({brandRule(0.4)});
  for (const Record* record : records) doc.AddContentRow(dataCols(*record, columns, width));
}

void writePDFFlatTable(layout::Document& doc, const std::vector<Record>& records,
                       const std::vector<std::string>& columns,
                       const std::vector<std::string>& labels, int width) {
  std::vector<const Record*> all;
  all.reserve(records.size());
  for (const Record& r : records) all.push_back(&r);
  writeTable(doc, all, columns, labels, width);
}

void writePDFSections(layout::Document& doc, const std::vector<Record>& records,
                      const std::vector<std::string>& columns,
                      const std::vector<std::string>& labels, int width,
                      const model::Section& section) {
  // Groups in order of first appearance of their key, records in their order.
  std::vector<std::vector<const Record*>> groups;
  std::unordered_map<std::string_view, std::size_t> index;
  for (const Record& r : records) {
    auto [it, added] = index.try_emplace(r.GetOr(section.by), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(&r);
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t number = g + 1;
    if (g > 0) doc.AddRows({layout::FixedRow(6)});
    if (!section.title_template.empty()) {
      const Record& first = *groups[g].front();
      TokenValues values;
      for (std::size_t c = 0; c < first.size(); ++c) {
        values.insert_or_assign(first.Columns()[c], first.Values()[c]);
      }
      values["section"] = fmt::format("{:02d}", number);
      values["section_index"] = std::to_string(number);
      doc.AddRows({layout::TextRow(10, SubstituteTokens(section.title_template, values),
                                   brandSectionTitleProps)});
    }
    writeTable(doc, groups[g], columns, labels, width);
  }
}

util::Status writeDocument(std::string& out, const std::vector<Record>& records,
                           const std::vector<std::string>& columns,
                           const std::vector<std::string>& labels, const model::Section* section,
                           const std::vector<model::PreambleElement>& preamble,
                           const model::Footer* footer, const CapturedMatter& captured,
                           const std::tm& now) {
  layout::Document doc;
  const int width = colSize(columns.size());
  if (auto st = brandLetterhead(doc); !st) return util::WrapFail(st.error(), "pdf: generate: ");
  doc.AddRows(matterRows(RenderPreamble(preamble, captured, now)));
  if (section != nullptr) {
    writePDFSections(doc, records, columns, labels, width, *section);
  } else {
    writePDFFlatTable(doc, records, columns, labels, width);
  }
  doc.AddRows(matterRows(
      RenderFooter(footer, captured, static_cast<std::int64_t>(records.size()), now)));
  auto bytes = doc.Generate();
  if (!bytes) return util::WrapFail(bytes.error(), "pdf: generate: ");
  try {
    out.append(*bytes);
  } catch (const std::bad_alloc&) {
    return util::Fail("pdf: write: out of memory");
  }
  return util::Ok();
}

}  // namespace
}  // namespace pdf

util::Status WritePDF(std::string& out, const std::vector<Record>& records,
                      const std::vector<std::string>& columns,
                      const std::vector<std::string>* headers, const model::Section* section,
                      const std::vector<model::PreambleElement>& preamble,
                      const model::Footer* footer, const CapturedMatter& captured,
                      const std::tm& now) {
  if (columns.empty()) return util::Fail("pdf: no columns to write");
  if (headers != nullptr && headers->size() != columns.size()) {
    return util::Failf("pdf: headers length {} does not match columns length {}",
                       headers->size(), columns.size());
  }
  const std::vector<std::string>& labels = headers != nullptr ? *headers : columns;
  return Recover(
      "pdf: recovered from writer panic: ",
      [&] {
        return pdf::writeDocument(out, records, columns, labels, section, preamble, footer,
                                  captured, now);
      },
      "unknown fault");
}

util::Status PDFWriter::Write(std::string& out, const std::vector<Record>& records,
                              const std::vector<std::string>& columns,
                              const std::vector<std::string>* headers) const {
  // Without preamble or footer nothing reads the time.
  return WritePDF(out, records, columns, headers, nullptr, {}, nullptr, {}, std::tm{});
}

namespace {

// The report places the preamble and footer itself.
class PDFEncoder final : public OutputEncoder {
 public:
  using OutputEncoder::OutputEncoder;

  util::Status Encode(Encoded& into, const std::vector<Record>& records,
                      std::span<RowStream* const>, const CapturedMatter& captured,
                      const std::tm& now) const override {
    const model::Output& out = SpecOutput();
    into.rows = static_cast<std::int64_t>(records.size());
    return WritePDF(into.head, records, Columns(), &Headers(),
                    out.section ? &*out.section : nullptr, out.preamble,
                    out.footer ? &*out.footer : nullptr, captured, now);
  }
};

}  // namespace

std::unique_ptr<const OutputEncoder> PDFWriter::NewEncoder(const model::Output& out) const {
  return std::make_unique<PDFEncoder>(out);
}

}  // namespace corvane::format
