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
// PdfOptions change this only where they are set: the lab's picture (no taller than 16 mm) and
// letterhead lines (right-aligned beside it) in place of the logo, its colour for rules and
// titles, the page's size and orientation, fitted column widths (pdf_fit.h) whose words are cut
// without a dash next to a digit, the header row and rule repeated at the top of every page a
// table continues on (a table's title, header and first row kept on one page), a footer line on
// every page, and flagged rows in bold, critical ones also tinted.
//
// Everything from building the document to handing over its bytes runs inside the fault
// boundary (recover.h): a fault thrown there becomes "pdf: recovered from writer panic: ..."
// instead of ending the run.
//
// Tested by tests/format/pdf/pdf_writer_test.cc.
#include "format/pdf/pdf_writer.h"

#include "format/encoder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>

#include "format/matter.h"
#include "format/pdf/pdf_fit.h"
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

// The fitted layout's cells: a word is cut only when its column cannot widen, and then never
// with a dash next to a digit.
const layout::TextProps fitHeaderTextProps = textProps(
    layout::FontStyle::kBold, 10, {}, 1.8, layout::BreakLineStrategy::kDashOutsideDigits);
const layout::TextProps fitCellTextProps = textProps(
    layout::FontStyle::kNormal, 10, {}, 1.8, layout::BreakLineStrategy::kDashOutsideDigits);

// The lab's letterhead lines beside its picture, and the page footer.
constexpr double kLetterheadLineSize = 9;
constexpr double kLetterheadImageMaxMM = 16;
constexpr double kPageFooterSize = 8;
constexpr layout::Color kPageFooterGrey{90, 90, 90};
// A critical row's tint: this share of the brand colour over white.
constexpr double kCriticalTint = 0.18;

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

layout::Color tint(layout::Color c, double share) {
  auto mix = [share](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::lround(255 - (255 - v) * share));
  };
  return layout::Color{mix(c.red), mix(c.green), mix(c.blue)};
}

// How one report is drawn: the options, and what follows from them for every row.
struct Report {
  layout::Document& doc;
  const std::vector<std::string>& columns;
  const std::vector<std::string>& labels;
  const PdfOptions& options;
  layout::Color brand = brandRedValue;
  int width = 1;                // grid columns per table column
  std::vector<double> fitted;   // exact column widths in points; empty: the grid
  layout::TextProps header_props = brandHeaderTextProps;
  layout::TextProps cell_props = brandCellTextProps;
};

Row brandRule(const Report& r, double thickness) {
  std::vector<Col> cols;
  cols.push_back(Col::Empty(layout::kGridColumns).WithBackground(r.brand));
  return layout::FixedRow(thickness, std::move(cols));
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out.push_back('\n');
    out.append(line);
  }
  return out;
}

util::Status brandLetterhead(Report& r) {
  std::shared_ptr<const layout::Image> picture = r.options.letterhead_image;
  layout::ImageProps image;
  image.percent = 80;
  if (picture != nullptr) {
    image.max_height_mm = kLetterheadImageMaxMM;  // a lab's logo may be of any shape
  } else {
    auto logo = letterheadLogo();
    if (!logo) return util::Fail(logo.error());
    picture = *logo;
  }
  std::vector<Col> cols;
  cols.push_back(Col::Picture(5, std::move(picture), image));
  if (r.options.letterhead_lines.empty()) {
    cols.push_back(Col::Empty(7));
  } else {
    layout::TextProps props;
    props.size = kLetterheadLineSize;
    props.align = layout::Align::kRight;
    cols.push_back(Col::Text(7, joinLines(r.options.letterhead_lines), props));
  }
  r.doc.AddRow(18, std::move(cols));
  r.doc.AddRows({brandRule(r, 1), layout::FixedRow(3)});
  return util::Ok();
}

Col tableCol(const Report& r, std::size_t j, std::string text, const layout::TextProps& props) {
  Col col = Col::Text(r.width, std::move(text), props);
  if (!r.fitted.empty()) col.WithWidth(r.fitted[j]);
  return col;
}

std::vector<Col> headerCols(const Report& r) {
  std::vector<Col> cols;
  cols.reserve(r.labels.size());
  for (std::size_t j = 0; j < r.labels.size(); ++j) {
    cols.push_back(tableCol(r, j, r.labels[j], r.header_props));
  }
  return cols;
}

bool holds(const std::vector<std::string>& values, std::string_view v) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

// How a record's flag marks its row: bold, and for a critical value also tinted.
struct RowMark {
  bool bold = false;
  bool tinted = false;
};

RowMark markOf(const PdfOptions& options, const Record& record) {
  if (!options.flags) return {};
  const std::string_view flag = record.GetOr(options.flags->column);
  const bool critical = holds(options.flags->critical, flag);
  return RowMark{critical || holds(options.flags->values, flag), critical};
}

std::vector<Col> dataCols(const Report& r, const Record& record) {
  const RowMark mark = markOf(r.options, record);
  const bool critical = mark.tinted;
  layout::TextProps props = r.cell_props;
  if (mark.bold) props.style = layout::FontStyle::kBold;
  std::vector<Col> cols;
  cols.reserve(r.columns.size());
  for (std::size_t j = 0; j < r.columns.size(); ++j) {
    cols.push_back(tableCol(r, j, std::string(record.GetOr(r.columns[j])), props));
    if (critical) cols.back().WithBackground(tint(r.brand, kCriticalTint));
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

// A table: its optional title, header row and rule, then its records. With a page header the
// title, header and first record start on one page, and the header row and rule head every
// further page the table runs on to.
void writeTable(Report& r, const std::vector<const Record*>& records, std::optional<Row> title) {
  if (!r.options.page_header) {
    if (title) r.doc.AddRows({std::move(*title)});
    r.doc.AddContentRow(headerCols(r));
    r.doc.AddRows({brandRule(r, 0.4)});
  } else {
    std::vector<Row> head = {layout::ContentRow(headerCols(r)), brandRule(r, 0.4)};
    std::vector<Row> together = head;
    if (title) together.insert(together.begin(), *title);
    if (!records.empty()) together.push_back(layout::ContentRow(dataCols(r, *records.front())));
    r.doc.KeepTogether(together);
    if (title) r.doc.AddRows({std::move(*title)});
    r.doc.AddRows(head);
    r.doc.SetPageHead(std::move(head));
  }
  for (const Record* record : records) r.doc.AddContentRow(dataCols(r, *record));
  if (r.options.page_header) r.doc.SetPageHead({});
}

void writePDFFlatTable(Report& r, const std::vector<Record>& records) {
  std::vector<const Record*> all;
  all.reserve(records.size());
  for (const Record& rec : records) all.push_back(&rec);
  writeTable(r, all, std::nullopt);
}

TokenValues recordTokens(const Record& record) {
  TokenValues values;
  for (std::size_t c = 0; c < record.size(); ++c) {
    values.insert_or_assign(record.Columns()[c], record.Values()[c]);
  }
  return values;
}

void writePDFSections(Report& r, const std::vector<Record>& records,
                      const model::Section& section) {
  // Groups in order of first appearance of their key, records in their order.
  std::vector<std::vector<const Record*>> groups;
  std::unordered_map<std::string_view, std::size_t> index;
  for (const Record& rec : records) {
    auto [it, added] = index.try_emplace(rec.GetOr(section.by), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(&rec);
  }
  layout::TextProps title_props = textProps(layout::FontStyle::kBold, 12, r.brand, 0,
                                            layout::BreakLineStrategy::kEmptySpace);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t number = g + 1;
    if (g > 0) r.doc.AddRows({layout::FixedRow(6)});
    std::optional<Row> title;
    if (!section.title_template.empty()) {
      TokenValues values = recordTokens(*groups[g].front());
      values["section"] = fmt::format("{:02d}", number);
      values["section_index"] = std::to_string(number);
      title = layout::TextRow(10, SubstituteTokens(section.title_template, values), title_props);
    }
    writeTable(r, groups[g], std::move(title));
  }
}

// The line that ends every page: the configured text with the first record's values, the time
// and the output's name as tokens; the output's name and the page number at the right.
layout::PageFooter pageFooter(const Report& r, const std::vector<Record>& records,
                              const std::tm& now) {
  TokenValues values;
  if (!records.empty()) values = recordTokens(records.front());
  values["timestamp"] = TimestampValue(now);
  values["output"] = r.options.output_name;
  layout::PageFooter footer;
  footer.left = SubstituteTokens(*r.options.page_footer, values);
  footer.right = [name = r.options.output_name](int page, int pages) {
    return fmt::format("{}{}Page {} of {}", name, name.empty() ? "" : " \u00b7 ", page, pages);
  };
  footer.props.size = kPageFooterSize;
  footer.props.color = kPageFooterGrey;
  footer.rule = r.brand;
  return footer;
}

util::Status writeDocument(std::string& out, const std::vector<Record>& records,
                           const std::vector<std::string>& columns,
                           const std::vector<std::string>& labels, const model::Section* section,
                           const std::vector<model::PreambleElement>& preamble,
                           const model::Footer* footer, const CapturedMatter& captured,
                           const std::tm& now, const PdfOptions& options) {
  layout::Document doc(options.page);
  Report r{doc,
           columns,
           labels,
           options,
           options.brand_color.value_or(brandRedValue),
           colSize(columns.size()),
           {},
           brandHeaderTextProps,
           brandCellTextProps};
  if (options.fit) {
    std::vector<bool> bold(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) bold[i] = markOf(options, records[i]).bold;
    auto widths = FitColumnWidths(labels, records, columns, bold, doc.ContentWidth());
    if (!widths) return util::WrapFail(widths.error(), "pdf: generate: ");
    r.fitted = std::move(*widths);
    r.header_props = fitHeaderTextProps;
    r.cell_props = fitCellTextProps;
  }
  if (options.page_footer) doc.SetPageFooter(pageFooter(r, records, now));
  if (auto st = brandLetterhead(r); !st) return util::WrapFail(st.error(), "pdf: generate: ");
  doc.AddRows(matterRows(RenderPreamble(preamble, captured, now)));
  if (section != nullptr) {
    writePDFSections(r, records, *section);
  } else {
    writePDFFlatTable(r, records);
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
                      const std::tm& now, const PdfOptions& options) {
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
                                  captured, now, options);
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

// The report places the preamble and footer itself, and draws with the options of the output's
// "target.pdf", made once for the run.
class PDFEncoder final : public OutputEncoder {
 public:
  PDFEncoder(const model::Output& out, PdfOptions options)
      : OutputEncoder(out), options_(std::move(options)) {}

  util::Status Encode(Encoded& into, const std::vector<Record>& records,
                      std::span<RowStream* const>, const CapturedMatter& captured,
                      const std::tm& now) const override {
    const model::Output& out = SpecOutput();
    into.rows = static_cast<std::int64_t>(records.size());
    return WritePDF(into.head, records, Columns(), &Headers(),
                    out.section ? &*out.section : nullptr, out.preamble,
                    out.footer ? &*out.footer : nullptr, captured, now, options_);
  }

 private:
  PdfOptions options_;
};

}  // namespace

util::Result<std::unique_ptr<const OutputEncoder>> PDFWriter::NewEncoder(
    const model::Output& out) const {
  const std::string_view image =
      out.target.pdf ? std::string_view(out.target.pdf->letterhead_image_data) : "";
  auto options = PdfOptionsFor(out, image);
  if (!options) return util::Fail(options.error());
  return std::make_unique<const PDFEncoder>(out, std::move(*options));
}

}  // namespace corvane::format
