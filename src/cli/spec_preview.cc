// PreviewInput: one sample input through the spec in memory, and what looks wrong about it.
//
// The columns a mapping, filter or output names are judged against the columns the rows can
// have at that point: the input's own (every column any row has), then the targets of each
// mapping step in order, the top-level steps before the filters and an output's own steps.
//
// Tested by tests/cli/check_cmd_test.cc.
#include "cli/spec_preview.h"

#include <algorithm>
#include <set>

#include "engine/engine.h"
#include "format/format.h"
#include "runner/fileio.h"
#include "runner/runner.h"
#include "transform/lookup.h"
#include "transform/op.h"
#include "util/json.h"
#include "util/quote.h"

namespace corvane::cli {

namespace {

using Columns = std::set<std::string, std::less<>>;

// What the first bytes say the file is, when it is plainly not text.
std::string_view sniff(std::string_view bytes) {
  // A workbook in the xlsx form is a zip archive, which opens with these four bytes. Input shorter
  // than that simply compares unequal.
  if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return "an Excel workbook";
  if (bytes.substr(0, 5) == "%PDF-") return "a PDF document";
  const std::string_view head = bytes.substr(0, 4096);
  // This test comes last because a workbook or a PDF can hold NUL bytes too and would be named
  // wrongly. Only the first 4096 bytes are searched.
  if (head.find('\0') != std::string_view::npos) {
    return "UTF-16 text without a byte-order mark (it holds NUL bytes)";
  }
  return "";
}

// A mapping step whose value comes from its source column.
bool readsSource(const model::Mapping& m) { return m.op != "constant" && m.op != "sequence"; }

// Adds the columns a step writes and never takes one away. A split can write several, and its
// single target counts as well when it is set.
void addTargets(const model::Mapping& m, Columns& have) {
  if (m.op == "split") {
    have.insert(m.targets.begin(), m.targets.end());
    if (!m.target.empty()) have.insert(m.target);
    return;
  }
  have.insert(transform::targetOr(m));
}

// Carries one input through the preview. It refers to the caller's spec and findings without
// owning them, and every finding starts with the input's base name so that several inputs can
// share a list.
class Preview {
 public:
  Preview(const model::Spec& spec, const std::string& path, std::vector<Finding>& findings)
      : spec_(spec), name_(runner::baseName(path)), path_(path), findings_(findings) {}

  void error(const std::string& text) { findings_.push_back({true, name_ + ": " + text}); }
  void warning(const std::string& text) { findings_.push_back({false, name_ + ": " + text}); }

  // Reads, parses, checks columns, transforms and prints, in that order. A failure in any stage
  // that can fail ends the preview there, and nothing is written to `out` before the transform has
  // succeeded.
  void run(const PreviewOptions& options, std::ostream& out) {
    auto bytes = runner::readFile(path_);
    if (!bytes) {
      error("reading input: " + bytes.error().message());
      return;
    }
    const std::string_view kind = sniff(*bytes);
    const std::string& format = spec_.source.format;
    // A recognised kind passes only with its own format: a PDF under "csv" is refused, and so is
    // the UTF-16 case under every format. Bytes of no recognised kind go on to the reader, whose
    // error then speaks for itself.
    if (!kind.empty() && !(kind == "an Excel workbook" && format == "excel") &&
        !(kind == "a PDF document" && format == "pdf")) {
      error(fmt::format("this is {}, which the {} reader cannot read", kind, util::Quote(format)));
      return;
    }
    const format::Registry formats = format::DefaultRegistry();
    auto reader = formats.Reader(format);
    if (!reader) return;  // CheckSpec reported it
    std::vector<model::Record> records;
    // All records are kept in memory, as the columns can be judged only once every row has been
    // seen.
    format::HandlerOf keep([&records](model::Record&& rec) {
      records.push_back(std::move(rec));
      return true;
    });
    if (auto read = (*reader)->Configured(spec_.source)->Read(*bytes, keep); !read) {
      error("parsing input: " + read.error().message());
      return;
    }
    if (records.empty()) warning("the file has no data rows");

    std::vector<std::string> header;
    Columns have;
    for (const model::Record& r : records) {
      for (const std::string& c : r.Columns()) {
        // The set answers whether a column exists while the list keeps the order of first sight.
        // Rows with a, b and then b, c give the header a, b, c.
        if (have.insert(c).second) header.push_back(c);
      }
    }
    // Without rows no column is known, and every source column would be reported as missing.
    if (!records.empty()) columnWarnings(header, have);

    auto recorder = transform::NewUnmatchedRecorder();
    // The operations get a bare pointer to the recorder, so it is declared before them and
    // outlives them.
    const transform::Registry ops = transform::DefaultRegistryWithLookupRecorder(recorder.get());
    auto eng = engine::New(spec_, ops);
    if (!eng) return;  // CheckSpec reported it
    // The records are moved into the engine and must not be used after this line.
    auto routed = eng->ProcessAll(std::move(records));
    if (!routed) {
      error("transforming: " + routed.error().message());
      return;
    }
    // The recorder fills while rows are transformed, so it has something to tell only after
    // ProcessAll.
    for (const std::string& key : recorder->Keys()) {
      warning(fmt::format("crosswalk value {} in {} row(s): {}", util::Quote(key),
                          recorder->Count(key), recorder->Reason(key)));
    }
    if (!routed->unrouted.empty()) {
      warning(fmt::format("{} row(s) matched no output's filter and were left out",
                          routed->unrouted.size()));
    }
    // One lasting empty list lets the choice below yield a reference instead of a copy. An output
    // that got no rows is still shown, with its headers and a count of 0.
    static const std::vector<model::Record> kNone;
    for (const engine::OutputInfo& info : eng->Outputs()) {
      auto it = routed->outputs.find(info.Name);
      show(info, it == routed->outputs.end() ? kNone : it->second, options, out);
    }
  }

 private:
  // `have` is taken by value, so the targets added here stay out of the caller's set.
  void columnWarnings(const std::vector<std::string>& header, Columns have) {
    const runner::AliasWarnings aliases = runner::sourceAliasWarnings(header, spec_);
    for (const std::string& w : aliases.shared) warning(w);
    steps(spec_.mappings, "mappings", have);
    for (std::size_t i = 0; i < spec_.outputs.size(); ++i) {
      const model::Output& out = spec_.outputs[i];
      if (out.filter) filterFields(*out.filter, fmt::format("outputs[{}].filter", i), have);
      if (auto it = aliases.per_output.find(out.name); it != aliases.per_output.end()) {
        for (const std::string& w : it->second) {
          warning(fmt::format("output {}: {}", util::Quote(out.name), w));
        }
      }
      // Each output starts from its own copy. Otherwise a column written only by the first
      // output's steps would seem present in the second.
      Columns own = have;
      steps(out.mappings, fmt::format("outputs[{}].mappings", i), own);
      for (const std::string& c : out.target.ColumnNames()) {
        if (own.count(c) == 0) {
          warning(fmt::format("output {}: column {} is not in the input and no mapping writes it",
                              util::Quote(out.name), util::Quote(c)));
        }
      }
    }
  }

  // A step is judged before its own targets are added, so it may read what earlier steps wrote but
  // not what later ones will. `have` is changed in place and ends up holding the columns after the
  // last step.
  void steps(const std::vector<model::Mapping>& mappings, const std::string& place, Columns& have) {
    for (std::size_t i = 0; i < mappings.size(); ++i) {
      const model::Mapping& m = mappings[i];
      // A step with aliases is judged by the alias warnings.
      if (readsSource(m) && m.source_aliases.empty() && !m.source.empty() &&
          have.count(m.source) == 0) {
        warning(fmt::format("{}[{}] ({}): source column {} is not in the input", place, i, m.op,
                            util::Quote(m.source)));
      }
      // Targets are added even after a warning, so one missing column does not set off further
      // warnings in the steps that build on it.
      addTargets(m, have);
    }
  }

  // The field is looked at on every node, with or without children, and the place grows on the way
  // down, as in "outputs[0].filter.any[1].not".
  void filterFields(const model::Predicate& p, const std::string& place, const Columns& have) {
    if (!p.field.empty() && have.count(p.field) == 0) {
      warning(fmt::format("{}: column {} is not in the input", place, util::Quote(p.field)));
    }
    for (std::size_t i = 0; i < p.all.size(); ++i) {
      filterFields(p.all[i], fmt::format("{}.all[{}]", place, i), have);
    }
    for (std::size_t i = 0; i < p.any.size(); ++i) {
      filterFields(p.any[i], fmt::format("{}.any[{}]", place, i), have);
    }
    if (p.not_ != nullptr) filterFields(*p.not_, place + ".not", have);
  }

  void show(const engine::OutputInfo& info, const std::vector<model::Record>& recs,
            const PreviewOptions& options, std::ostream& out) const {
    // The negative case must be cut to 0 before the cast, which would turn -1 into a huge count
    // and show everything. Asking for 5 of 3 records shows 3.
    const std::size_t shown =
        std::min(recs.size(), static_cast<std::size_t>(std::max<std::int64_t>(0, options.rows)));
    std::vector<std::vector<std::string>> rows;
    for (std::size_t r = 0; r < shown; ++r) {
      std::vector<std::string> row;
      // Cells follow the order of info.Columns. The printers below pair them with info.Headers by
      // position alone, so the two lists must run in step.
      for (const std::string& c : info.Columns) row.emplace_back(recs[r].GetOr(c));
      rows.push_back(std::move(row));
    }
    switch (options.style) {
      case PreviewStyle::kJson:
        showJson(info, recs.size(), rows, out);
        // Returns instead of breaking, as the closing lines below are not JSON; the object carries
        // the full row count itself.
        return;
      case PreviewStyle::kCsv:
        out << fmt::format("# {} -> {} ({}): {} row(s)\n", name_, info.Name, info.Format,
                           recs.size());
        writeCsvLine(info.Headers, out);
        for (const auto& row : rows) writeCsvLine(row, out);
        break;
      case PreviewStyle::kTable:
        out << fmt::format("{} -> {} ({}): {} row(s)\n", name_, info.Name, info.Format,
                           recs.size());
        showTable(info.Headers, rows, out);
        break;
    }
    if (recs.size() > shown) out << fmt::format("... {} more row(s)\n", recs.size() - shown);
    out << '\n';
  }

  static void writeCsvLine(const std::vector<std::string>& fields, std::ostream& out) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out << ',';
      const std::string& f = fields[i];
      // Only a field with a comma, a quote or a line break is quoted, and quotes inside it are
      // doubled: a "b" is written as "a ""b""".
      if (f.find_first_of(",\"\n\r") == std::string::npos) {
        out << f;
        continue;
      }
      out << '"';
      for (char c : f) out << (c == '"' ? "\"\"" : std::string(1, c));
      out << '"';
    }
    out << '\n';
  }

  // Characters, not bytes: continuation bytes of UTF-8 do not count.
  static std::size_t width(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }

  // A cell on one line, cut to 40 characters.
  static std::string cell(std::string_view s) {
    std::string out;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(s[i]);
      if ((b & 0xC0) != 0x80) {
        // At the 40th character the rest is measured. If it is the last one it is kept; if more
        // follow, the ellipsis takes its place. So 40 characters stay whole and 41 become 39 and
        // the ellipsis. Testing only at the first byte of a character means none is cut in half.
        if (n == 39 && width(s.substr(i)) > 1) return out + "\u2026";
        ++n;
      }
      // Each break or tab becomes one blank, so the character count stays the same.
      out.push_back(b == '\n' || b == '\r' || b == '\t' ? ' ' : s[i]);
    }
    return out;
  }

  static void showTable(const std::vector<std::string>& headers,
                        const std::vector<std::vector<std::string>>& rows, std::ostream& out) {
    std::vector<std::vector<std::string>> lines;
    lines.emplace_back();
    for (const std::string& h : headers) lines.back().push_back(cell(h));
    for (const auto& row : rows) {
      lines.emplace_back();
      for (const std::string& v : row) lines.back().push_back(cell(v));
    }
    std::vector<std::size_t> widths(headers.size(), 0);
    for (const auto& line : lines) {
      // Widths are taken from cells already shortened. There is one width per header and no bounds
      // check, so a row must not have more cells than there are headers.
      for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], width(line[c]));
    }
    auto print = [&](const std::vector<std::string>& line) {
      std::string text;
      for (std::size_t c = 0; c < line.size(); ++c) {
        if (c > 0) text += "  ";
        text += line[c];
        // The last column gets no padding, which keeps blanks off the line's end. The subtraction
        // cannot wrap, because each width is the largest in its column.
        if (c + 1 < line.size()) text.append(widths[c] - width(line[c]), ' ');
      }
      out << text << '\n';
    };
    print(lines[0]);
    std::vector<std::string> rule;
    // The dashes are exactly as wide as their column, so the rule can go through the same print
    // and needs no padding.
    for (std::size_t w : widths) rule.emplace_back(w, '-');
    print(rule);
    for (std::size_t i = 1; i < lines.size(); ++i) print(lines[i]);
  }

  // `total` counts all the output's records, while `rows` holds only those shown, so "rows" can be
  // larger than the length of "preview".
  void showJson(const engine::OutputInfo& info, std::size_t total,
                const std::vector<std::vector<std::string>>& rows, std::ostream& out) const {
    std::vector<util::json::Value> headers;
    for (const std::string& h : info.Headers) headers.push_back(util::json::String(h));
    std::vector<util::json::Value> items;
    for (const auto& row : rows) {
      std::vector<util::json::Member> members;
      for (std::size_t c = 0; c < row.size(); ++c) {
        // The keys are the output's header texts and not its column names.
        members.push_back({info.Headers[c], util::json::String(row[c])});
      }
      items.push_back(util::json::Object(std::move(members)));
    }
    out << util::json::Write(util::json::Object({
               {"input", util::json::String(name_)},
               {"output", util::json::String(info.Name)},
               {"format", util::json::String(info.Format)},
               {"rows", util::json::Integer(static_cast<std::int64_t>(total))},
               {"columns", util::json::Array(std::move(headers))},
               {"preview", util::json::Array(std::move(items))},
           }))
        << '\n';
  }

  const model::Spec& spec_;
  std::string name_;
  std::string path_;
  std::vector<Finding>& findings_;
};

}  // namespace

void PreviewInput(const model::Spec& spec, const std::string& path, const PreviewOptions& options,
                  std::ostream& out, std::vector<Finding>& findings) {
  Preview(spec, path, findings).run(options, out);
}

}  // namespace corvane::cli
