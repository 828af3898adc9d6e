// Writing a one-sheet workbook: rows become <row> elements of shared-string cells as they are
// written; Serialize wraps them in the worksheet part and zips the fixed parts around it with
// libzip into a buffer, handing libzip every part as a list of pieces so that nothing is
// copied into one piece first. Deflate runs at its fastest level: sheet XML is highly repetitive, so
// level 1 costs little size and saves most of the time.
// Tested by tests/format/xlsx/excel_writer_test.cc.
#include "format/xlsx/workbook_writer.h"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <span>

#include "format/xlsx/cell_ref.h"
#include "format/xlsx/cell_text.h"
#include "util/quote.h"
#include "util/text.h"

namespace corvane::format::xlsx {

namespace {

// Turns rows of cells into the bytes of a one-sheet workbook package. WriteCells checks a row,
// renders it and appends it to the sheet pieces, while each new string adds an entry to the
// shared-string XML. Along the way the writer tracks the last row, the widest column and the
// number of string references. Serialize needs those totals for the part heads and the filter
// range, so it builds them last and passes views of everything to zipPackage. Rows must arrive in
// ascending order, because their XML is appended and not sorted later.
constexpr std::string_view kXmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The part names here must match the entry names in Serialize, where they stand without the
// leading slash.
constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "</Types>";

constexpr std::string_view kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// Targets are relative to the xl folder. rId1 is the id by which kWorkbook refers to its sheet, so
// the two must change together.
constexpr std::string_view kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "</Relationships>";

// workbookXml searches for the closing workbook tag to insert the filter's name, and that name
// refers to Sheet1, so both must stay in step with this text.
constexpr std::string_view kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<bookViews><workbookView/></bookViews>"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";

// Holds a single cell format, number 0, which is enough while AddStyle has handed out no other
// number.
constexpr std::string_view kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "</fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

constexpr std::string_view kSheetOpen =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
// Starts with the closing sheetData tag, a prefix that Serialize cuts off when an autofilter has
// to come between the cells and the margins.
constexpr std::string_view kSheetClose =
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
    "header=\"0.3\" footer=\"0.3\"/></worksheet>";

// The largest 64-bit value has 20 digits, so the buffer is big enough and the error code needs no
// check.
void appendNumber(std::string& out, std::uint64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// The characters that make stringIndex mark an entry as space-preserving when they stand at either
// end of its text.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// `text` inside a double-quoted XML attribute.
void appendAttribute(std::string& out, std::string_view text) {
  // One pass over the source characters, so the ampersand of an escape just written is not escaped
  // again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

}  // namespace

// Requests for sheet pieces start at 64 KiB and double: 128 KiB, 256 KiB and so on, reaching the 2
// MiB cap with the sixth piece if no row is larger than its piece.
constexpr std::size_t kFirstPiece = 64 * 1024;
constexpr std::size_t kLargestPiece = std::size_t{2} << 20;

WorkbookWriter::WorkbookWriter() = default;

// Adds `xml` whole to the last piece, or to a new one when it would not fit in the capacity left.
// Rows already written therefore need not be copied into a larger buffer as the sheet grows.
void WorkbookWriter::appendSheet(std::string_view xml) {
  if (sheet_data_.empty() ||
      sheet_data_.back().View().size() + xml.size() > sheet_data_.back().capacity()) {
    std::size_t piece = sheet_data_.empty()
                            ? kFirstPiece
                            : std::min(kLargestPiece, sheet_data_.back().capacity() * 2);
    // A row longer than the planned piece gets a piece of its own length, even above the cap.
    sheet_data_.emplace_back().Reserve(std::max(piece, xml.size()));
  }
  sheet_data_.back().Append(xml);
}

// Letters of a 1-based column, from a cache filled up to the highest column asked for: a first
// call with 3 stores A, B and C and returns C. Column 0 is not allowed, as the index below would
// wrap around.
const std::string& WorkbookWriter::columnName(std::size_t column) {
  while (column_names_.size() < column) {
    column_names_.push_back(ColumnName(static_cast<int>(column_names_.size() + 1)));
  }
  return column_names_[column - 1];
}

// Returns the shared-string number of `text`, which must not be empty because its first and last
// characters are read. Entries are appended in the order Intern numbers them, so entry n of the
// XML is string n. Writing "a", "b", "a" returns 0, 1, 0 and leaves three references to two
// strings.
std::uint32_t WorkbookWriter::stringIndex(std::string_view text) {
  ++string_refs_;
  auto [index, added] = strings_.Intern(text);
  if (!added) return index;
  strings_xml_ += isXmlSpace(text.front()) || isXmlSpace(text.back())
                      ? "<si><t xml:space=\"preserve\">"
                      : "<si><t>";
  AppendEscapedCellText(strings_xml_, text);
  strings_xml_ += "</t></si>";
  return index;
}

// Wraps each value in a Cell whose other members keep their defaults. The member vector is reused
// from row to row to save an allocation per call.
util::Status WorkbookWriter::WriteRow(std::string_view first,
                                      const std::vector<std::string_view>& values) {
  cells_.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) cells_[i] = Cell{values[i]};
  return WriteCells(first, cells_);
}

// Returns the number to put in a Cell's style: 0 for the plain look, otherwise the position in
// styles_ plus one. Asking for bold, then for the format 0.00, then for bold again gives 1, 2, 1.
// stylesXml relies on this numbering when it writes the plain format first and the added ones
// after it.
int WorkbookWriter::AddStyle(bool bold, std::string_view number_format) {
  if (!bold && number_format.empty()) return 0;
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    if (styles_[i].bold == bold && styles_[i].number_format == number_format) {
      return static_cast<int>(i + 1);
    }
  }
  styles_.push_back(Style{bold, std::string(number_format)});
  return static_cast<int>(styles_.size());
}

// Writes `cells` side by side, starting at the reference `first`. It runs in two passes: the first
// checks and repairs the texts, the second renders them. An error return comes before last_row_,
// the string table or the sheet pieces change, so the caller may write the same row number again.
util::Status WorkbookWriter::WriteCells(std::string_view first, const std::vector<Cell>& cells) {
  auto ref = ParseCellRef(first);
  if (!ref || ref->row == 0) return util::Failf("{} is not a cell reference", util::Quote(first));
  // Skipping rows is fine, but repeating a row number is refused just like going back.
  if (ref->row <= last_row_) {
    return util::Failf("row {} is written after row {}", ref->row, last_row_);
  }
  // Three cells starting at C5 end in column 3 + 3 - 1 = 5, which is E. With no cells the result
  // is one before the start, so the limit is tested only when there are some.
  std::size_t last_column = static_cast<std::size_t>(ref->column) + cells.size() - 1;
  if (!cells.empty() && last_column > static_cast<std::size_t>(kMaxColumns)) {
    return util::Failf("column {} is outside the sheet (1 to {})", last_column, kMaxColumns);
  }
  // Check every value before writing any, so a failed row leaves nothing behind.
  repaired_.clear();
  repaired_.reserve(cells.size());  // never reallocates below, so views into it stay valid
  texts_.resize(cells.size());
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    texts_[i] = cells[i].text;
    // A repaired copy lives in repaired_, and the view is pointed at it; valid text stays where
    // the caller has it.
    if (!util::IsValidUtf8(texts_[i])) {
      repaired_.push_back(util::RepairUtf8(texts_[i]));
      texts_[i] = repaired_.back();
    }
    // A UTF-8 character takes at least one byte, so a text within the limit in bytes is also
    // within it in characters. Only longer texts pay for the count.
    if (texts_[i].size() > kMaxCellChars) {
      std::size_t chars = util::RuneCount(texts_[i]);
      if (chars > kMaxCellChars) {
        return util::Failf("cell {}{} holds {} characters, more than the {} a cell can hold",
                           columnName(static_cast<std::size_t>(ref->column) + i), ref->row,
                           chars, kMaxCellChars);
      }
    }
  }
  // The row is accepted from here on, and no later step returns an error. A row whose cells are
  // all empty still writes its row element and moves last_row_ forward.
  last_row_ = ref->row;
  std::string& xml = row_xml_;
  xml.clear();
  xml += "<row r=\"";
  appendNumber(xml, static_cast<std::uint64_t>(ref->row));
  xml += "\">";
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    // Leaving out empty cells keeps them from widening max_column_ and meets stringIndex's demand
    // for non-empty text. Later cells keep their place because each carries its own reference.
    if (texts_[i].empty()) continue;
    std::size_t column = static_cast<std::size_t>(ref->column) + i;
    if (column > max_column_) max_column_ = column;
    // Each fragment below first closes the quote left open by the one before it. A string in B5
    // with style 1 and string number 0 gets the attributes r="B5" s="1" t="s" and the value 0.
    xml += "<c r=\"";
    xml += columnName(column);
    appendNumber(xml, static_cast<std::uint64_t>(ref->row));
    // Style 0 is what a cell without the attribute gets, so it is not written out.
    if (cells[i].style != 0) {
      xml += "\" s=\"";
      appendNumber(xml, static_cast<std::uint64_t>(cells[i].style));
    }
    // A number keeps its text in the cell itself and is not counted as a string reference; other
    // types store a string number, which t="s" marks as such.
    if (cells[i].type == CellType::kNumber) {
      xml += "\"><v>";
      xml += texts_[i];
    } else {
      xml += "\" t=\"s\"><v>";
      appendNumber(xml, stringIndex(texts_[i]));
    }
    xml += "</v></c>";
  }
  xml += "</row>";
  appendSheet(xml);
  return util::Ok();
}

// The fixed style sheet, or, once styles were added, one with a bold font and the number
// formats they use (custom formats are numbered from 164, the first id spreadsheets leave free).
std::string WorkbookWriter::stylesXml() const {
  if (styles_.empty()) return std::string(kStyles);
  // Distinct codes in order of first use; a code's position plus 164 is its id in both loops
  // below. Styles using 0.00, 0.00 in bold and 0% give two codes, with ids 164 and 165.
  std::vector<std::string> codes;
  for (const Style& st : styles_) {
    if (!st.number_format.empty() &&
        std::find(codes.begin(), codes.end(), st.number_format) == codes.end()) {
      codes.push_back(st.number_format);
    }
  }
  std::string xml =
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // The list is left out when bold is the only thing the styles add. When present it must come
  // before the fonts, as the schema fixes the order of these elements.
  if (!codes.empty()) {
    xml += fmt::format("<numFmts count=\"{}\">", codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
      xml += fmt::format("<numFmt numFmtId=\"{}\" formatCode=\"", 164 + i);
      // Format codes often quote literal text, and a bare double quote would end the attribute
      // early.
      appendAttribute(xml, codes[i]);
      xml += "\"/>";
    }
    xml += "</numFmts>";
  }
  // Font 0 is the regular face and font 1 the bold one; the fontId values below depend on this
  // order.
  xml +=
      "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
      "</font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
      "</fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
      "</borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
      "</cellStyleXfs>";
  // One more than the added styles, for the plain format written next, which makes style number 0
  // valid.
  xml += fmt::format("<cellXfs count=\"{}\">", styles_.size() + 1);
  xml += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  for (const Style& st : styles_) {
    std::size_t id = 0;
    if (!st.number_format.empty()) {
      // The search cannot miss, since codes was filled from these same styles.
      id = 164 + static_cast<std::size_t>(
                     std::find(codes.begin(), codes.end(), st.number_format) - codes.begin());
    }
    // Bold without a code gives number format 0 and font 1, with only the font marked as applied.
    xml += fmt::format(
        "<xf numFmtId=\"{}\" fontId=\"{}\" fillId=\"0\" borderId=\"0\" xfId=\"0\"{}{}/>", id,
        st.bold ? 1 : 0, st.bold ? " applyFont=\"1\"" : "",
        id != 0 ? " applyNumberFormat=\"1\"" : "");
  }
  xml +=
      "</cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "</cellStyles></styleSheet>";
  return xml;
}

// The fixed workbook part; an autofilter also names its range, as spreadsheets expect.
std::string WorkbookWriter::workbookXml() const {
  if (!look_.autofilter) return std::string(kWorkbook);
  std::string xml(kWorkbook);
  // With cells up to column 3 and row 10 the range is $A$1:$C$10. Raising both to at least 1 keeps
  // the reference valid for a sheet without cells, which gives $A$1:$A$1. The localSheetId is the
  // zero-based position of the sheet.
  const std::string names = fmt::format(
      "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
      "hidden=\"1\">Sheet1!$A$1:${}${}</definedName></definedNames>",
      ColumnName(static_cast<int>(std::max<std::size_t>(max_column_, 1))),
      std::max(last_row_, 1));
  // The names go after the sheet list, where the schema expects them.
  xml.insert(xml.find("</workbook>"), names);
  return xml;
}

// The worksheet part up to its first row: the dimension, the view (the header row frozen or
// not), the column widths and the opening of the cells.
std::string WorkbookWriter::sheetHeadXml() const {
  std::string head(kXmlHeader);
  head += kSheetOpen;
  head += "<dimension ref=\"A1";
  // Ten rows with three columns give A1:C10; a sheet with no filled cell keeps the single
  // reference A1. The closing quote comes with either of the two texts below.
  if (max_column_ > 0 && last_row_ > 0) {
    head += ':';
    head += ColumnName(static_cast<int>(max_column_));
    appendNumber(head, static_cast<std::uint64_t>(last_row_));
  }
  if (look_.freeze_first_row) {
    head +=
        "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
        "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
        "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/></sheetView></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/>";
  } else {
    head +=
        "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/>";
  }
  // The cols element is opened at the first usable width, so a sheet without one gets no empty
  // element.
  bool cols_open = false;
  for (std::size_t i = 0; i < look_.column_widths.size(); ++i) {
    // Zero or less leaves that column at the default width. Widths of 0 and 12.5 write one entry,
    // for column 2, because the number comes from the position in the list.
    if (look_.column_widths[i] <= 0) continue;
    if (!cols_open) head += "<cols>";
    cols_open = true;
    head += fmt::format("<col min=\"{0}\" max=\"{0}\" width=\"{1:.2f}\" customWidth=\"1\"/>", i + 1,
                        look_.column_widths[i]);
  }
  if (cols_open) head += "</cols>";
  head += "<sheetData>";
  return head;
}

// The shared-string part up to its first entry.
std::string WorkbookWriter::sharedStringsHeadXml() const {
  std::string head(kXmlHeader);
  head += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
  // The first total counts every string cell, the second the distinct texts. Both are final only
  // after the last row, which is why this head is made in Serialize.
  appendNumber(head, string_refs_);
  head += "\" uniqueCount=\"";
  appendNumber(head, strings_.count());
  head += "\">";
  return head;
}

namespace {

// One file of the package, as the pieces that make it up, in order.
struct PackagePart {
  const char* name;
  // Views only: the text they point to must stay alive and unchanged until zipPackage has closed
  // the archive.
  std::vector<std::string_view> pieces;
};

// Appends to `out` a ZIP archive of `parts`, each deflated at level 1 and dated 1980-01-01 00:00,
// the earliest time a ZIP entry can carry, so that no clock shows in the bytes. libzip takes
// each part's pieces as they are. Errors: "packaging: <reason>".
util::Status zipPackage(std::span<const PackagePart> parts, std::string& out) {
  // For failures reported through a separate error object, before there is an archive to ask.
  auto libzipFailure = [](zip_error_t* error) {
    return util::Fail(std::string("packaging: ") + zip_error_strerror(error));
  };
  zip_error_t error;
  zip_error_init(&error);
  struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
  };
  // A source with no data of its own serves as a growing memory buffer that libzip writes the
  // archive into.
  std::unique_ptr<zip_source_t, SourceFree> target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) return libzipFailure(&error);
  zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
  if (archive == nullptr) return libzipFailure(&error);
  zip_source_keep(target.get());  // the archive frees its source on close; we still read it

  // For failures while the archive is open. The message is copied before the discard, since
  // libzip's text belongs to the archive that the discard frees.
  auto fail = [&](const char* what) {
    std::string reason = std::string("packaging: ") + what + ": " + zip_strerror(archive);
    zip_discard(archive);
    return util::Fail(reason);
  };
  for (const PackagePart& part : parts) {
    std::vector<zip_buffer_fragment_t> fragments;
    for (std::string_view piece : part.pieces) {
      // A piece can be empty, such as the string entries of a workbook that holds no strings.
      if (piece.empty()) continue;
      fragments.push_back(zip_buffer_fragment_t{
          reinterpret_cast<zip_uint8_t*>(const_cast<char*>(piece.data())), piece.size()});
    }
    // The last argument, 0, tells libzip not to free the data, which still belongs to the caller.
    // The casts above only satisfy its non-const pointer type.
    zip_source_t* source = zip_source_buffer_fragment(archive, fragments.data(),
                                                      fragments.size(), 0);
    if (source == nullptr) return fail(part.name);
    // Once added, the source belongs to the archive; if adding fails, it is still ours and has to
    // be freed here.
    zip_int64_t index = zip_file_add(archive, part.name, source, 0);
    if (index < 0) {
      zip_source_free(source);
      return fail(part.name);
    }
    auto i = static_cast<zip_uint64_t>(index);
    // A DOS date packs years since 1980 from bit 9, the month from bit 5 and the day from bit 0,
    // so 0, 1, 1 means 1 January 1980. The time 0 is midnight.
    if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 1) != 0 ||
        zip_file_set_dostime(archive, i, 0, (0 << 9) | (1 << 5) | 1, 0) != 0) {
      return fail(part.name);
    }
  }
  // The parts are read, compressed and written during this call, not when they were added. A
  // failed close leaves the archive open, so its error can still be read before the discard.
  if (zip_close(archive) != 0) return fail("closing");

  if (zip_source_open(target.get()) != 0) {
    return util::Fail(std::string("packaging: ") + zip_error_strerror(zip_source_error(target.get())));
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // A stat field has meaning only if its bit in `valid` is set, so the size is tested before it is
  // used.
  if (zip_source_stat(target.get(), &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
    zip_source_close(target.get());
    return util::Fail("packaging: the finished package has no size");
  }
  // The package goes after whatever `out` already holds. If the read fails or comes up short, the
  // resize below restores the old length.
  std::size_t start = out.size();
  out.resize(start + st.size);
  zip_int64_t n = zip_source_read(target.get(), out.data() + start, st.size);
  zip_source_close(target.get());
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
    out.resize(start);
    return util::Fail("packaging: reading back the finished package failed");
  }
  return util::Ok();
}

}  // namespace

// Appends the finished package to `out` without changing the writer. The strings built here are
// local and the parts only view them, so they must live until zipPackage returns.
util::Status WorkbookWriter::Serialize(std::string& out) const {
  const std::string sheet_head = sheetHeadXml();
  const std::string strings_head = sharedStringsHeadXml();
  constexpr std::string_view kSstClose = "</sst>";

  std::string filter;
  // This range has to agree with the one workbookXml gives the hidden filter name, so both are
  // computed the same way.
  if (look_.autofilter) {
    filter = fmt::format("</sheetData><autoFilter ref=\"A1:{}{}\"/>",
                         ColumnName(static_cast<int>(std::max<std::size_t>(max_column_, 1))),
                         std::max(last_row_, 1));
  }
  std::vector<std::string_view> sheet = {sheet_head};
  for (const PartBuffer& piece : sheet_data_) sheet.push_back(piece.View());
  // The autofilter stands between the cells and the page margins.
  if (look_.autofilter) {
    sheet.push_back(filter);
    // The filter text has already closed the cells, so the closing tag at the front of kSheetClose
    // is dropped here.
    sheet.push_back(kSheetClose.substr(std::string_view("</sheetData>").size()));
  } else {
    sheet.push_back(kSheetClose);
  }
  const std::string styles = stylesXml();
  const std::string workbook = workbookXml();

  // Entry names must agree with kContentTypes and with the targets in the two relationship parts.
  // The sheet's head already contains the XML header, as does that of the shared strings; the
  // other parts list it as a piece of their own.
  const std::array<PackagePart, 7> parts = {{
      {"[Content_Types].xml", {kXmlHeader, kContentTypes}},
      {"_rels/.rels", {kXmlHeader, kRootRels}},
      {"xl/workbook.xml", {kXmlHeader, workbook}},
      {"xl/_rels/workbook.xml.rels", {kXmlHeader, kWorkbookRels}},
      {"xl/styles.xml", {kXmlHeader, styles}},
      {"xl/sharedStrings.xml", {strings_head, strings_xml_, kSstClose}},
      {"xl/worksheets/sheet1.xml", std::move(sheet)},
  }};
  return zipPackage(parts, out);
}

}  // namespace corvane::format::xlsx
