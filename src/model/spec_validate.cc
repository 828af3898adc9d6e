// Spec::Validate: the rules a decoded spec must satisfy before any input is read, checked in a
// fixed order; the first broken rule is reported with a message naming its place in the
// document. Tested by tests/model/spec_validate_test.cc.
#include <algorithm>
#include <unordered_set>

#include "abilities/abilities.h"
#include "model/generic_pdf.h"
#include "model/spec.h"
#include "model/target_options.h"
#include "util/quote.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace corvane::model {

namespace {

using util::Ok;
using util::Status;
using util::Quote;

// The highest line a preamble element may start on.
constexpr std::int64_t kMaxPreambleStartRow = 1'000'000;

// `where` is a finished path that the index is added to, so one check serves both the spec's own
// mappings and an output's. With `where` "spec.mappings" and the third entry lacking an op, the
// message reads "spec: spec.mappings[2] has no op". An empty list passes.
Status validateMappings(std::string_view where, const std::vector<Mapping>& mappings) {
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    if (mappings[i].op.empty()) return util::Failf("spec: {}[{}] has no op", where, i);
  }
  return Ok();
}

// Elements are checked in list order and the first bad one ends the check. Each recognized type
// leaves its turn by `continue`, so a new type needs its own branch before the final return.
// `name` arrives already quoted, and `spec` is needed only for the source format.
Status validatePreamble(const Spec& spec, const Output& o, const std::string& name) {
  for (std::size_t i = 0; i < o.preamble.size(); ++i) {
    const PreambleElement& e = o.preamble[i];
    // A preamble written as a single object arrives here too, as element 0 with its `mode` stored
    // in `type`. The empty case is kept apart from an unknown word so that the message says
    // "required".
    if (e.type.empty()) {
      return util::Failf("spec: output[{}].preamble[{}].type is required (one of {}, {}, {})", name,
                         i, Quote("lines"), Quote("start_row"), Quote("passthrough"));
    }
    if (e.type == "lines") continue;
    // Both ends of the range are allowed: 1 and 1,000,000 pass, 0 and 1,000,001 are refused.
    if (e.type == "start_row") {
      if (e.start_row < 1) {
        return util::Failf(
            "spec: output[{}].preamble[{}].start_row must be >= 1 when type is {}, got {}", name,
            i, Quote("start_row"), e.start_row);
      }
      // Rendering pads with one blank line per row up to start_row: a mistyped huge value
      // would exhaust memory on the first file instead of failing here.
      if (e.start_row > kMaxPreambleStartRow) {
        return util::Failf("spec: output[{}].preamble[{}].start_row must be <= {}, got {}", name,
                           i, kMaxPreambleStartRow, e.start_row);
      }
      continue;
    }
    if (e.type == "passthrough") {
      // Passthrough depends on what the source reader can capture, so the source format is tested
      // here; the target format has already been tested in validateOutput.
      if (!abilities::CapturesHeading(spec.source.format)) {
        return util::Failf(
            "spec: output[{}].preamble[{}] uses {}, which needs a source format that captures "
            "top-matter (one of csv, tsv, fixedwidth); source is {}",
            name, i, Quote("passthrough"), Quote(spec.source.format));
      }
      continue;
    }
    return util::Failf("spec: output[{}].preamble[{}].type {} is not recognized (one of {}, {}, {})",
                       name, i, Quote(e.type), Quote("lines"), Quote("start_row"),
                       Quote("passthrough"));
  }
  return Ok();
}

// The mode decides which other fields matter: only "marker" looks inside the footer, and only
// "passthrough" looks at the source. A footer in "lines" mode passes even when its list of lines
// is empty.
Status validateFooter(const Spec& spec, const Footer& f, const std::string& name) {
  if (f.mode.empty()) {
    return util::Failf("spec: output[{}].footer.mode is required (one of {}, {}, {})", name,
                       Quote("lines"), Quote("marker"), Quote("passthrough"));
  }
  if (f.mode == "lines") return Ok();
  if (f.mode == "marker") {
    // The optional must be tested first, because `f.marker->text` may be read only when a marker
    // is present.
    if (!f.marker || f.marker->text.empty()) {
      return util::Failf("spec: output[{}].footer.marker.text is required when footer mode is {}",
                         name, Quote("marker"));
    }
    return Ok();
  }
  if (f.mode == "passthrough") {
    if (!abilities::CapturesClosing(spec.source.format)) {
      return util::Failf(
          "spec: output[{}].footer uses {}, which needs a source format that captures a trailing "
          "footer (csv or tsv); source is {}",
          name, Quote("passthrough"), Quote(spec.source.format));
    }
    return Ok();
  }
  return util::Failf("spec: output[{}].footer.mode {} is not recognized (one of {}, {}, {})", name,
                     Quote(f.mode), Quote("lines"), Quote("marker"), Quote("passthrough"));
}

// The order matters: the format and the columns are proved present first, since the section, sort,
// preamble and footer checks below all rest on them. `spec` is passed on for the passthrough
// rules, which compare an output with the source.
Status validateOutput(const Spec& spec, const Output& o) {
  // `name` is the quoted output name every message below starts from.
  const std::string name = Quote(o.name);
  const std::string& format = o.target.format;
  if (format.empty()) return util::Failf("spec: output[{}].target.format is required", name);
  if (o.target.columns.empty()) {
    return util::Failf("spec: output[{}].target must declare at least one column", name);
  }
  if (auto st = validateMappings(fmt::format("output[{}].mappings", name), o.mappings); !st) {
    return st;
  }
  // The names are collected once and shared by the section and sort checks. The comparison is
  // exact, so "Total" does not match a column named "total".
  const std::vector<std::string> columns = o.target.ColumnNames();
  auto isColumn = [&](const std::string& c) {
    return std::find(columns.begin(), columns.end(), c) != columns.end();
  };
  // The decoder moves old `section.preamble` lines into the preamble but leaves the section set,
  // so a section written only to carry those lines still needs `by`.
  if (o.section) {
    if (o.section->by.empty()) {
      return util::Failf("spec: output[{}].section.by is required when section is set", name);
    }
    if (!abilities::HasSections(format)) {
      return util::Failf(
          "spec: output[{}] uses section, which currently supports only the csv, tsv, and pdf "
          "formats (got {})",
          name, Quote(format));
    }
    if (!isColumn(o.section->by)) {
      return util::Failf(
          "spec: output[{}].section.by {} is not one of the output columns (it must be an output "
          "column name, post-mapping \u2014 not a source column that was renamed)",
          name, Quote(o.section->by));
    }
  }
  // Unlike a section, a sort is accepted here for every target format; it only has to name an
  // existing output column.
  if (o.sort) {
    if (o.sort->by.empty()) {
      return util::Failf("spec: output[{}].sort.by is required when sort is set", name);
    }
    if (!isColumn(o.sort->by)) {
      return util::Failf(
          "spec: output[{}].sort.by {} is not one of the output columns (it must be an output "
          "column name, post-mapping)",
          name, Quote(o.sort->by));
    }
  }
  // Lines taken over from `section.preamble` count here as well, since they already sit in
  // `o.preamble`. An empty preamble list passes for every format, whereas a footer counts as soon
  // as it is set, whatever it holds.
  if ((!o.preamble.empty() || o.footer) && !abilities::HasMatter(format)) {
    return util::Failf(
        "spec: output[{}] uses preamble/footer, which currently supports only the csv, tsv, and "
        "pdf formats (got {})",
        name, Quote(format));
  }
  if (auto st = validatePreamble(spec, o, name); !st) return st;
  if (o.footer) {
    if (auto st = validateFooter(spec, *o.footer, name); !st) return st;
  }
  return ValidateTargetOptions(o, name);
}

// The names of the formats that have ability `has`, in table order, for a message: "csv and
// tsv", "csv, tsv and fixedwidth".
std::string formatsWith(bool (*has)(std::string_view)) {
  // The caller passes the same predicate that refused the setting, so the list in the message
  // follows the rule when the format table changes.
  std::vector<std::string_view> names;
  for (const abilities::Format& f : abilities::kFormats) {
    if (has(f.name)) names.push_back(f.name);
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before each name but the first, and the last one gets " and ". With three
    // names, i = 1 gives ", " because 2 != 3, and i = 2 gives " and " because 3 == 3.
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// The layout of a report source: a template file of the lab's own stands in for a named
// template, and extra header words tune the generic detector, so they count only when it reads.
Status validateLayoutSettings(const Schema& source) {
  // This runs before the alias checks, so below this point at most one of the two settings is
  // non-empty, and `chosen` can name the one in use without ambiguity.
  if (!source.pdf_template_file.empty() && !source.pdf_template.empty()) {
    return util::Failf(
        "spec: source.pdfTemplateFile and source.pdfTemplate exclude each other: give one of them "
        "(got pdfTemplate {})",
        Quote(source.pdf_template));
  }
  // Everything after this line concerns the aliases alone.
  if (source.pdf_column_aliases.empty()) return Ok();
  if (!IsGenericPdfTemplate(source.pdf_template)) {
    const std::string chosen = source.pdf_template_file.empty()
                                   ? "pdfTemplate " + Quote(source.pdf_template)
                                   : "pdfTemplateFile " + Quote(source.pdf_template_file);
    return util::Failf(
        "spec: source.pdfColumnAliases applies only to the generic detector (pdfTemplate {}, {} "
        "or {}), not {}",
        Quote("auto"), Quote("generic"), Quote("auto-detect"), chosen);
  }
  const std::vector<std::string>& columns = GenericPdfColumns();
  for (const auto& [column, words] : source.pdf_column_aliases) {
    // Alias keys must match a detector column exactly. The list of known columns is built only
    // once a key has failed.
    if (std::find(columns.begin(), columns.end(), column) == columns.end()) {
      std::string known;
      for (const std::string& c : columns) known += (known.empty() ? "" : ", ") + Quote(c);
      return util::Failf(
          "spec: source.pdfColumnAliases[{}] is not a column of the generic detector (one of {})",
          Quote(column), known);
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Trimming first means a word made only of blanks is refused like an empty one. The reported
      // index counts from 0, and a column with an empty word list passes.
      if (util::TrimSpace(words[i]).empty()) {
        return util::Failf("spec: source.pdfColumnAliases[{}][{}] is an empty word", Quote(column),
                           i);
      }
    }
  }
  return Ok();
}

// The source's reading settings: each is checked when given, and only for the formats whose
// readers take it.
Status validateSourceSettings(const Schema& source) {
  const std::string& format = source.format;
  // Each row ties a key to whether it was given and to the formats that accept it; a new
  // restricted setting needs a row here. Row order decides which key is reported when several are
  // misplaced. An explicit `lazyQuotes: false` or an empty `commentPrefix` counts as not given,
  // while an empty `delimiter` counts as given and is refused further down.
  const struct {
    std::string_view key;
    bool given;
    bool (*applies)(std::string_view);
  } keys[] = {
      {"delimiter", source.delimiter.has_value(), abilities::TakesDialect},
      {"commentPrefix", !source.comment_prefix.empty(), abilities::TakesDialect},
      {"lazyQuotes", source.lazy_quotes, abilities::TakesDialect},
      {"encoding", source.encoding.has_value(), abilities::TakesEncoding},
      {"sheet", source.sheet_name || source.sheet_position, abilities::TakesSheet},
      {"pdfTemplateFile", !source.pdf_template_file.empty(), abilities::TakesLayouts},
      {"pdfColumnAliases", !source.pdf_column_aliases.empty(), abilities::TakesLayouts},
  };
  for (const auto& k : keys) {
    if (k.given && !k.applies(format)) {
      return util::Failf("spec: source.{} applies only to {} sources, not {}", k.key,
                         formatsWith(k.applies), Quote(format));
    }
  }
  if (source.delimiter) {
    const std::string& d = *source.delimiter;
    // `size()` counts bytes, so "||" and a character that takes two bytes in UTF-8 both fail,
    // while a tab passes. The cast matters where `char` is signed: a byte such as 0xA7 would be
    // negative there and slip under 0x80.
    const bool ok = d.size() == 1 && static_cast<unsigned char>(d[0]) < 0x80 && d[0] != '"' &&
                    d[0] != '\r' && d[0] != '\n';
    if (!ok) {
      return util::Failf(
          "spec: source.delimiter must be one ASCII character other than a double quote, CR or "
          "LF, got {}",
          Quote(d));
    }
  }
  if (source.encoding && !util::ParseTextEncoding(*source.encoding)) {
    return util::Failf("spec: source.encoding must be one of {}, got {}", util::TextEncodingNames(),
                       Quote(*source.encoding));
  }
  if (source.comment_prefix.find_first_of("\r\n") != std::string::npos) {
    return util::Failf("spec: source.commentPrefix must not hold a line break, got {}",
                       Quote(source.comment_prefix));
  }
  // decodeSheet clears the position when it stores a name and the reverse, so for a decoded spec
  // at most one of the next two checks applies.
  if (source.sheet_name && source.sheet_name->empty()) {
    return util::Fail("spec: source.sheet must not be an empty name");
  }
  if (source.sheet_position && *source.sheet_position < 1) {
    return util::Failf("spec: source.sheet must be a position of 1 or more, got {}",
                       *source.sheet_position);
  }
  // An absent limit is accepted and stays unset; a given one must be at least 1, so 0 cannot be
  // used to mean "no limit".
  if (source.max_input_bytes && *source.max_input_bytes < 1) {
    return util::Failf("spec: source.maxInputBytes must be a number of bytes of 1 or more, got {}",
                       *source.max_input_bytes);
  }
  return validateLayoutSettings(source);
}

}  // namespace

// ParseSpec calls this right after decoding and hands the error on unchanged, so each message
// carries its own "spec: " prefix. Source settings come before outputs, whose passthrough rules
// depend on the source format.
Status Spec::Validate() const {
  if (id.empty()) return util::Fail("spec: id is required");
  if (version.empty()) return util::Fail("spec: version is required");
  if (source.format.empty()) return util::Fail("spec: source.format is required");
  // 0 has to pass because it stands for auto-detect, so only negative rows are refused.
  if (source.header_row < 0) {
    return util::Failf(
        "spec: source.headerRow must be >= 1 (or 0/absent for auto-detect), got {}",
        source.header_row);
  }
  if (auto st = validateSourceSettings(source); !st) return st;
  if (auto st = validateMappings("spec.mappings", mappings); !st) return st;
  if (outputs.empty()) return util::Fail("spec: at least one output is required");

  std::unordered_set<std::string> names;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& o = outputs[i];
    // The name is checked before anything else in the output because later messages identify the
    // output by it; without one, only the index can point to it.
    if (o.name.empty()) return util::Failf("spec: output[{}] has no name", i);
    // `insert` reports false in `second` when the name is already in the set. Names are compared
    // exactly, so "Main" and "main" may coexist.
    if (!names.insert(o.name).second) {
      return util::Failf("spec: duplicate output name {}", Quote(o.name));
    }
    if (auto st = validateOutput(*this, o); !st) return st;
  }
  return Ok();
}

}  // namespace corvane::model
