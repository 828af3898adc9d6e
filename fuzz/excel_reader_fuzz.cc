// libFuzzer target for ExcelReader::Read. An input that starts like a ZIP archive ("PK") is
// read as it is. Any other input is a package in text form, parts introduced by lines
// "=== <part name>", which the target zips (stored, with correct checksums) before reading it:
// mutations of compressed, checksummed bytes rarely get past the ZIP layer, so this is what
// lets the fuzzer reach the XML, styles, shared strings and number formats. Seeds:
// tests/data/fuzz/excel_reader_fuzz/ (the workbook fixtures in both forms, made by
// tests/data/xlsx/make_fixtures.sh).
//
// Each part of a text-form package is also parsed by both XML parsers, our fast scanner and
// expat: when the scanner takes a part, the two must agree event for event, else the target
// aborts; the scanner fed in pieces must take the same parts with the same events. Limits far
// below the defaults keep every run's memory small.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/xlsx/excel.h"
#include "format/xlsx/xml.h"
#include "format/xlsx/xml_scan.h"
#include "testing/read_all.h"

namespace {

constexpr std::size_t kMaxInput = 256 * 1024;

corvane::format::xlsx::Limits fuzzLimits() {
  corvane::format::xlsx::Limits limits;
  limits.max_part_bytes = 8 << 20;
  limits.max_cells = 200'000;
  limits.max_text_bytes = 8 << 20;
  return limits;
}

// "=== name\ncontent\n=== name\ncontent" to (name, content) pairs.
std::vector<std::pair<std::string, std::string>> splitParts(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> parts;
  constexpr std::string_view kMark = "=== ";
  std::size_t pos = text.find(kMark);
  while (pos != std::string_view::npos) {
    std::size_t name_end = text.find('\n', pos);
    if (name_end == std::string_view::npos) break;
    std::string name(text.substr(pos + kMark.size(), name_end - pos - kMark.size()));
    std::size_t next = text.find(std::string("\n") + std::string(kMark), name_end);
    std::size_t end = next == std::string_view::npos ? text.size() : next;
    parts.emplace_back(std::move(name), std::string(text.substr(name_end + 1, end - name_end - 1)));
    pos = next == std::string_view::npos ? next : next + 1;
  }
  return parts;
}

// Every event as text, adjacent text pieces joined.
class Recorder : public corvane::format::xlsx::XmlHandler {
 public:
  void Start(std::string_view name, corvane::format::xlsx::XmlAttributes attrs) override {
    flush();
    log_ += '<';
    log_ += name;
    for (int i = 0; attrs[i] != nullptr; i += 2) {
      log_ += ' ';
      log_ += attrs[i];
      log_ += '=';
      log_ += attrs[i + 1];
      log_ += '\0';
    }
    log_ += '>';
  }
  void End(std::string_view name) override {
    flush();
    log_ += "</";
    log_ += name;
  }
  void Text(std::string_view text) override { text_ += text; }
  std::string Events() {
    flush();
    return log_;
  }

 private:
  void flush() {
    if (text_.empty()) return;
    log_ += "\x01";
    log_ += text_;
    text_.clear();
  }
  std::string log_, text_;
};

// The document fed to the streaming scanner in pieces of `size` bytes: whether it took it.
bool streamed(std::string_view doc, std::size_t size, Recorder& r) {
  corvane::format::xlsx::XmlStreamScanner scanner(r);
  for (std::size_t at = 0; at < doc.size(); at += size) {
    if (!scanner.Feed(doc.substr(at, size))) return false;
  }
  return scanner.Finish();
}

void compareParsers(std::string_view doc) {
  Recorder fast, slow;
  const bool taken = corvane::format::xlsx::ScanSimpleXml(doc, fast) ==
                     corvane::format::xlsx::ScanResult::kDone;
  // The streaming scanner, wherever the pieces break, takes exactly what the whole scan takes,
  // with the same events.
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, doc.size() / 2 + 1}) {
    Recorder pieces;
    if (streamed(doc, size, pieces) != taken) std::abort();
    if (taken && pieces.Events() != fast.Events()) std::abort();
  }
  if (!taken) return;
  bool ok = static_cast<bool>(corvane::format::xlsx::ParseXmlWithExpat(doc, "part", slow));
  if (!ok || fast.Events() != slow.Events()) std::abort();
}

std::string storedZip(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (target == nullptr) return {};
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
  if (archive == nullptr) {
    zip_source_free(target);
    return {};
  }
  zip_source_keep(target);
  for (const auto& [name, content] : parts) {
    zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (s == nullptr) continue;
    zip_int64_t i = zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE);
    if (i < 0) {
      zip_source_free(s);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  std::string out;
  if (zip_close(archive) != 0) {
    zip_discard(archive);
  } else if (zip_source_open(target) == 0) {
    zip_stat_t st;
    if (zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) {
      out.resize(st.size);
      if (zip_source_read(target, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
        out.clear();
      }
    }
    zip_source_close(target);
  }
  zip_source_free(target);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const corvane::format::ExcelReader reader(0, fuzzLimits());
  if (input.substr(0, 2) == "PK") {
    (void)corvane::testread::ReadRecords(reader, input);
    return 0;
  }
  auto parts = splitParts(input);
  for (const auto& part : parts) compareParsers(part.second);
  std::string package = storedZip(parts);
  if (!package.empty()) (void)corvane::testread::ReadRecords(reader, package);
  return 0;
}
