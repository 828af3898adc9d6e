// Test helper: builds .xlsx packages from part texts, so a test can show exactly the XML a
// producer might write (or a hostile one might).
#pragma once

#include <zip.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvane::format::xlsx::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive holding `parts` (name, content), deflated.
inline std::string BuildZip(const Parts& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  zip_source_keep(target);
  for (const auto& [name, content] : parts) {
    zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE) < 0) {
      throw std::runtime_error("zip_file_add");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  zip_stat_t st;
  zip_source_open(target);
  zip_source_stat(target, &st);
  std::string out(st.size, '\0');
  zip_source_read(target, out.data(), st.size);
  zip_source_close(target);
  zip_source_free(target);
  return out;
}

inline const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

struct WorkbookParts {
  std::string sheet_data;       // the inside of <sheetData>
  std::string shared_strings;   // the inside of <sst>; no sharedStrings part when empty
  std::string styles;           // the inside of <styleSheet>; no styles part when empty
  std::string workbook_pr;      // e.g. <workbookPr date1904="1"/>
  std::string sheet_name = "Sheet1";
};

// The parts of a one-sheet workbook as spreadsheet programs lay it out.
inline Parts WorkbookPackageParts(const WorkbookParts& w) {
  std::string ns = kMainNs;
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  if (!w.styles.empty()) {
    rels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/styles\" Target=\"styles.xml\"/>";
  }
  if (!w.shared_strings.empty()) {
    rels += "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
  }
  rels += "</Relationships>";
  Parts parts = {
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"" + ns +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
           w.workbook_pr + "<sheets><sheet name=\"" + w.sheet_name +
           "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", rels},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + ns + "\"><sheetData>" + w.sheet_data + "</sheetData></worksheet>"},
  };
  if (!w.styles.empty()) {
    parts.emplace_back("xl/styles.xml", "<styleSheet xmlns=\"" + ns + "\">" + w.styles +
                                            "</styleSheet>");
  }
  if (!w.shared_strings.empty()) {
    parts.emplace_back("xl/sharedStrings.xml",
                       "<sst xmlns=\"" + ns + "\">" + w.shared_strings + "</sst>");
  }
  return parts;
}

inline std::string BuildWorkbook(const WorkbookParts& w) {
  return BuildZip(WorkbookPackageParts(w));
}

}  // namespace corvane::format::xlsx::testing
