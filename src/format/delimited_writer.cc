// The CSV and TSV writers and the line encoding that captured lines and sectioned output share.
// Everything is appended straight into the caller's growing string: a field is scanned once for
// the bytes that force quotes and then copied whole (or in runs between its quotes). The reader
// is delimited_reader.cc.
//
// Tested by tests/format/delimited_writer_test.cc.
#include "format/delimited.h"

#include <array>

#include "util/quote.h"
#include "util/text.h"

namespace corvane::format {

namespace {

// Bytes that force quotes anywhere in a field, for one delimiter.
std::array<bool, 256> quoteTable(char delimiter) {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>(delimiter)] = true;
  t['"'] = t['\r'] = t['\n'] = true;
  return t;
}

const std::array<bool, 256>& tableFor(char delimiter) {
  static const std::array<bool, 256> comma = quoteTable(',');
  static const std::array<bool, 256> tab = quoteTable('\t');
  if (delimiter == ',') return comma;
  if (delimiter == '\t') return tab;
  thread_local std::array<bool, 256> other;
  thread_local char other_delimiter = 0;
  if (other_delimiter != delimiter) {
    other = quoteTable(delimiter);
    other_delimiter = delimiter;
  }
  return other;
}

bool needsQuotes(std::string_view field, const std::array<bool, 256>& special) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  unsigned char first = static_cast<unsigned char>(field[0]);
  if (first < 0x80) {
    if (first == ' ' || (first >= '\t' && first <= '\r')) return true;
  } else if (auto r = util::DecodeRune(field, 0); r.valid && util::IsSpace(r.rune)) {
    return true;
  }
  for (char c : field) {
    if (special[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

void appendQuoted(std::string& out, std::string_view field) {
  out.push_back('"');
  for (std::size_t q; (q = field.find('"')) != std::string_view::npos;) {
    out.append(field.data(), q + 1);
    out.push_back('"');
    field.remove_prefix(q + 1);
  }
  out.append(field);
  out.push_back('"');
}

template <class Fields>
void appendFields(std::string& out, const Fields& fields, char delimiter) {
  const auto& special = tableFor(delimiter);
  if (fields.size() == 1 && std::string_view(fields[0]).empty()) {
    out.append("\"\"\n");
    return;
  }
  bool first = true;
  for (const auto& f : fields) {
    if (!first) out.push_back(delimiter);
    first = false;
    std::string_view field(f);
    if (needsQuotes(field, special)) {
      appendQuoted(out, field);
    } else {
      out.append(field);
    }
  }
  out.push_back('\n');
}

}  // namespace

bool validDelimiter(char delimiter) {
  return delimiter != '"' && delimiter != '\r' && delimiter != '\n' &&
         static_cast<unsigned char>(delimiter) < 0x80;
}

void appendField(std::string& out, std::string_view field, char delimiter) {
  if (needsQuotes(field, tableFor(delimiter))) {
    appendQuoted(out, field);
  } else {
    out.append(field);
  }
}

void appendRow(std::string& out, std::span<const std::string> fields, char delimiter) {
  appendFields(out, fields, delimiter);
}

util::Status writeDelimited(std::string& out, const std::vector<Record>& records,
                            const std::vector<std::string>& columns,
                            const std::vector<std::string>* headers, char delimiter,
                            std::string_view format) {
  if (columns.empty()) return util::Failf("{}: no columns to write", format);
  if (headers != nullptr && headers->size() != columns.size()) {
    return util::Failf("{}: headers length {} does not match columns length {}", format,
                       headers->size(), columns.size());
  }
  if (!validDelimiter(delimiter)) {
    return util::Failf("{}: invalid delimiter {}", format,
                       util::Quote(std::string_view(&delimiter, 1)));
  }
  appendRow(out, headers != nullptr ? *headers : columns, delimiter);

  const auto& special = tableFor(delimiter);
  const std::size_t width = columns.size();
  // After a sample of rows, reserve what the rest will likely need: a string grown by doubling
  // would copy the whole text over and over.
  constexpr std::size_t kSample = 256;
  const std::size_t sample_start = out.size();
  std::size_t done = 0;
  const model::Layout* positions_of = nullptr;
  std::vector<std::size_t> positions(width, model::Layout::npos);
  for (const Record& rec : records) {
    if (++done == kSample + 1) {
      const std::size_t per_row = (out.size() - sample_start) / kSample + 1;
      const std::size_t rest = records.size() - kSample;
      out.reserve(out.size() + rest * per_row + rest * per_row / 8);
    }
    // Records of one layout have their values at the same positions: those are looked up
    // once per run of records sharing a layout, not once per field.
    if (rec.layout() != positions_of) {
      positions_of = rec.layout();
      for (std::size_t j = 0; j < width; ++j) {
        positions[j] = positions_of ? positions_of->Find(columns[j]) : model::Layout::npos;
      }
    }
    const auto& values = rec.Values();
    const std::size_t line_start = out.size();
    for (std::size_t j = 0; j < width; ++j) {
      if (j > 0) out.push_back(delimiter);
      const std::size_t at = positions[j];
      const std::string_view value =
          at == model::Layout::npos ? std::string_view() : std::string_view(values[at]);
      if (needsQuotes(value, special)) {
        appendQuoted(out, value);
      } else {
        out.append(value);
      }
    }
    if (width == 1 && out.size() == line_start) out.append("\"\"");
    out.push_back('\n');
  }
  return util::Ok();
}

util::Status DelimitedWriter::Write(std::string& out, const std::vector<Record>& records,
                                    const std::vector<std::string>& columns,
                                    const std::vector<std::string>* headers) const {
  return writeDelimited(out, records, columns, headers, delimiter_, name_);
}

}  // namespace corvane::format
