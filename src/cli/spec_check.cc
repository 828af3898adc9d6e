// CheckSpec: loads a spec the way `run` does, but keeps going after the first fault wherever the
// rest can still be judged, and looks at what a run meets only later.
//
// Unknown keys come from the loader itself: the spec is decoded under a util::json::DecodeWatch,
// so every key that bound to no field is reported at its place, and a key added to the loader is
// known here at once. Each mapping step is bound to its operation as the engine binds it, and
// Step::Check gives the failure every row would meet.
//
// Tested by tests/cli/check_cmd_test.cc.
#include "cli/spec_check.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "cli/spec_files.h"
#include "engine/engine.h"
#include "format/encoder.h"
#include "format/format.h"
#include "format/pdf/pdf_templates.h"
#include "model/predicate.h"
#include "transform/config.h"
#include "transform/datelayout.h"
#include "transform/op.h"
#include "transform/ops.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/text.h"

namespace corvane::cli {

namespace {

// Names users reach for that are spelt differently here.
const std::map<std::string, std::string, std::less<>>& knownSlips() {
  // Keys are in lower case because unknownName lowers the typed name before the lookup. One table
  // serves formats, operations and filter operators alike, since a suggestion is used only when it
  // is in the list of valid names at hand.
  static const std::map<std::string, std::string, std::less<>> slips = {
      {"xlsx", "excel"},   {"xls", "excel"},        {"txt", "fixedwidth"},
      {"one_of", "in"},    {"any_of", "in"},        {"equals", "eq"},
      {"neq", "ne"},       {"not_eq", "ne"},        {"regex", "matches"},
      {"match", "matches"}, {"present", "exists"}, {"nonempty", "not_empty"},
  };
  return slips;
}

// d[i][j] holds the fewest edits that turn the first i bytes of `a` into the first j bytes of `b`,
// so the last cell is the answer. A swap counts once: "fitler" is 1 away from "filter", where
// substitutions alone would make it 2. The count is in bytes, so one non-ASCII letter can cost
// more than 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // Optimal string alignment: insertions, deletions, substitutions and swaps of neighbours.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Against an empty string the only way is to delete or insert every byte, which fills the first
  // column and the first row.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three ways to reach this cell are dropping a byte of `a`, adding one of `b`, or
      // pairing the two at no cost when they are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // The bounds must be tested first, as the swap looks two bytes back in both strings.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// "unknown op "x"; did you mean "y"? (ops: a, b, c)"
std::string unknownName(std::string_view what, std::string_view name, std::string_view kinds,
                        const std::vector<std::string>& valid) {
  std::string text = fmt::format("unknown {} {}", what, util::Quote(name));
  std::optional<std::string> near;
  // The table goes first because its pairs can be too many edits apart for NearestName to link, as
  // "txt" and "fixedwidth" are. A table entry whose right-hand name is not valid here is passed
  // over, and the nearest name by edits is tried instead.
  if (auto it = knownSlips().find(util::ToLower(name)); it != knownSlips().end() &&
      std::find(valid.begin(), valid.end(), it->second) != valid.end()) {
    near = it->second;
  } else {
    near = NearestName(name, valid);
  }
  if (near) text += fmt::format("; did you mean {}?", util::Quote(*near));
  text += fmt::format(" ({}: {})", kinds, joined(valid));
  return text;
}

// Line and column (both from 1; the column in characters) of byte `offset` of `text`.
std::pair<std::size_t, std::size_t> lineColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

// The parser's message with its byte offset turned into a line and column.
std::string jsonError(std::string_view text, const std::string& message) {
  constexpr std::string_view kAt = " at offset ";
  // The last match is taken, so the same words earlier in the message do not cut it short.
  const std::size_t at = message.rfind(kAt);
  std::string_view what = message;
  if (what.substr(0, 6) == "json: ") what.remove_prefix(6);
  if (at == std::string::npos) return fmt::format("spec: invalid JSON: {}", what);
  const std::size_t offset = std::strtoull(message.c_str() + at + kAt.size(), nullptr, 10);
  const auto [line, column] = lineColumn(text, offset);
  // `what` may have lost its prefix but still ends where `message` ends, so the tail is measured
  // from the end. With "json: bad at offset 12" the message has 22 bytes and `at` is 9, so 13 come
  // off the 16 left and "bad" remains.
  what = what.substr(0, what.size() - (message.size() - at));
  // The parser stops at the closing bracket after a trailing comma and names what it wanted.
  std::size_t before = std::min(offset, text.size());
  while (before > 0 && std::isspace(static_cast<unsigned char>(text[before - 1]))) --before;
  // In "[1, ]" the offset is 4, the bracket; stepping back over the blank leaves `before` at 3,
  // and the byte ahead of it is the comma.
  if (before > 0 && text[before - 1] == ',' && offset < text.size() &&
      (text[offset] == '}' || text[offset] == ']')) {
    return fmt::format("spec: invalid JSON at line {}, column {}: a comma before '{}' "
                       "(remove the trailing comma)",
                       line, column, text[offset]);
  }
  return fmt::format("spec: invalid JSON at line {}, column {}: {}", line, column, what);
}

std::string placeName(const std::string& path) { return path.empty() ? "spec" : path; }

// Gathers findings into the caller's list, which it holds by reference and which must outlive it.
// Each public check appends what it finds and returns nothing, so one check's faults never keep
// the next from running; the caller decides the order and when to stop.
class Checker {
 public:
  explicit Checker(std::vector<Finding>& findings) : findings_(findings) {}

  void error(std::string text) { findings_.push_back({true, std::move(text)}); }
  void warning(std::string text) { findings_.push_back({false, std::move(text)}); }

  // Objects are matched to their places by address, so `doc` must be the very tree that was
  // decoded under `watch`, still alive and unmoved. With a `fixed_place` the tree is not looked
  // at, and every object the watch saw is reported under that one place.
  void unknownKeys(const util::json::DecodeWatch& watch, const util::json::Value& doc,
                   const std::string& fixed_place = "") {
    std::map<const util::json::Value*, std::string> places;
    if (fixed_place.empty()) {
      for (auto& [v, path] : util::json::Places(doc)) places.emplace(v, path);
    }
    for (const auto& seen : watch.objects()) {
      std::string place = fixed_place;
      if (place.empty()) {
        auto it = places.find(seen.object);
        if (it == places.end()) continue;
        place = it->second;
      }
      for (const std::string& key : seen.unknown) {
        // Only the root has an empty place, so "$schema" is let through there and still reported
        // in a nested object.
        if (place.empty() && key == "$schema") continue;
        std::string text =
            fmt::format("unknown key {} in {}", util::Quote(key), placeName(place));
        if (auto near = NearestName(key, seen.known)) {
          text += fmt::format("; did you mean {}?", util::Quote(*near));
        }
        warning(std::move(text));
      }
    }
  }

  void formats(const model::Spec& spec) {
    const format::Registry registry = format::DefaultRegistry();
    const auto readers = registry.ReaderNames();
    const auto writers = registry.WriterNames();
    const std::string& source = spec.source.format;
    // An empty name is passed over here; only a name that was given is looked up.
    if (!source.empty() && !registry.Reader(source)) {
      error("source.format: " + unknownName("format", source, "source formats", readers));
    }
    for (std::size_t i = 0; i < spec.outputs.size(); ++i) {
      const std::string& target = spec.outputs[i].target.format;
      if (!target.empty() && !registry.Writer(target)) {
        error(fmt::format("outputs[{}].target.format: {}", i,
                          unknownName("format", target, "target formats", writers)));
      }
    }
    if (source == "pdf" && !format::pdf::isGenericTemplate(spec.source.pdf_template)) {
      if (auto tmpl = format::pdf::loadTemplate(spec.source.pdf_template); !tmpl) {
        error("source.pdfTemplate: " + tmpl.error().message());
      }
    }
  }

  // The settings of each output's target as its writer takes them at the start of a run.
  void encoders(const model::Spec& spec) {
    const format::Registry registry = format::DefaultRegistry();
    for (const model::Output& out : spec.outputs) {
      auto writer = registry.Writer(out.target.format);
      if (!writer) continue;  // formats() said so
      // The encoder is made only to see whether the writer accepts the settings, and is dropped at
      // once.
      if (auto encoder = (*writer)->NewEncoder(out); !encoder) {
        error(fmt::format("output {}: {}", util::Quote(out.name), encoder.error().message()));
      }
    }
  }

  // Judges every step by itself, so a bad one does not hide faults in those after it. `place` is
  // the path of the list and becomes the start of each finding, as in "outputs[0].mappings[2]".
  void mappings(const std::vector<model::Mapping>& steps, const std::string& place,
                bool top_level) {
    const transform::Registry ops = transform::DefaultRegistry();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const model::Mapping& m = steps[i];
      const std::string at = fmt::format("{}[{}]", place, i);
      if (m.op.empty()) continue;  // the validator's refusal says so
      auto op = ops.Get(m.op);
      if (!op) {
        error(fmt::format("{}.op: {}", at, unknownName("op", m.op, "ops", ops.Names())));
        continue;
      }
      if (top_level && m.op == "sequence") {
        error(at + ": a sequence op must live in an output's mappings, not the top-level ones");
        continue;
      }
      step(m, **op, at);
    }
  }

  void filter(const model::Predicate& p, const std::string& place) {
    // Unknown operators anywhere in the tree, each at its own place; then the compiler's own
    // first refusal, which names no place.
    bool named = false;
    walkFilter(p, place, named);
    if (named) return;
    // Compile needs a predicate it may change, and the spec's own must stay as it was loaded.
    model::Predicate copy = p;
    if (auto st = copy.Compile(); !st) error(place + ": " + st.error().message());
  }

 private:
  // Visits the whole tree. `named` is only ever set, never cleared, so after the walk it tells
  // whether some node had an unknown operator.
  void walkFilter(const model::Predicate& p, const std::string& place, bool& named) {
    const auto& ops = model::PredicateOps();
    // An operator counts only on a node without children, and an empty one is left to Compile in
    // filter().
    if (p.all.empty() && p.any.empty() && p.not_ == nullptr && !p.op.empty() &&
        std::find(ops.begin(), ops.end(), p.op) == ops.end()) {
      error(fmt::format("{}.op: {}", place, unknownName("operator", p.op, "operators", ops)));
      named = true;
    }
    for (std::size_t i = 0; i < p.all.size(); ++i) {
      walkFilter(p.all[i], fmt::format("{}.all[{}]", place, i), named);
    }
    for (std::size_t i = 0; i < p.any.size(); ++i) {
      walkFilter(p.any[i], fmt::format("{}.any[{}]", place, i), named);
    }
    if (p.not_ != nullptr) walkFilter(*p.not_, place + ".not", named);
  }

  // Takes a step through binding, its own Check, and then the extra tests for single operations. A
  // failed Check ends the step there, so the layout and constant tests see only steps that passed
  // it.
  void step(const model::Mapping& m, const transform::Op& op, const std::string& at) {
    std::unique_ptr<const transform::Step> bound;
    {
      // The watch spans only the binding and the sequence start. configString later decodes the
      // same config with a single field declared, and that must not count towards the unknown
      // keys.
      util::json::DecodeWatch watch;
      bound = op.Bind(m);
      if (m.op == "sequence") {
        if (auto start = transform::SequenceStart(m); !start) {
          error(at + ": " + start.error().message());
        }
      }
      // With the place fixed the tree argument is never read, so an empty value will do.
      unknownKeys(watch, util::json::Value(), at + ".config");
    }
    if (auto st = bound->Check(m); !st) {
      error(at + ": " + st.error().message());
      return;
    }
    if (m.op == "date_reformat") {
      layout(m, "input_layout", at, true);
      layout(m, "output_layout", at, false);
    }
    // An empty string given as the value does not warn: configString then returns empty text,
    // which is not the same as nothing.
    if (m.op == "constant" && !configString(m, "value")) {
      warning(at + ": constant step has no config.value; it writes empty text");
    }
  }

  // The text of one setting of `m`'s config, when it is given.
  static std::optional<std::string> configString(const model::Mapping& m, std::string_view key) {
    std::optional<std::string> out;
    util::json::ObjectFields fields;
    fields.Add(std::string(key), [&out](const util::json::Value& v) {
      std::string s;
      if (auto st = util::json::Decode(v, &s); !st) return st;
      out = std::move(s);
      return util::Ok();
    });
    // A config that does not decode gives the same answer as a missing key, so callers treat both
    // as a setting that was not given.
    if (!transform::parseConfig("config", m.config, fields)) return std::nullopt;
    return out;
  }

  // A strftime pattern is an error for either layout. A layout without date elements is an error
  // on the input side and only a warning on the output side.
  void layout(const model::Mapping& m, std::string_view key, const std::string& at, bool input) {
    const std::optional<std::string> text = configString(m, key);
    if (!text) return;
    bool strftime = false;
    // Writing the bound as i + 1 keeps an empty text from wrapping round and the look at the next
    // byte inside the text. "%Y-%m-%d" is caught at its first byte, while "100%" is not.
    for (std::size_t i = 0; i + 1 < text->size(); ++i) {
      if ((*text)[i] == '%' && std::isalpha(static_cast<unsigned char>((*text)[i + 1]))) {
        strftime = true;
      }
    }
    if (strftime) {
      error(fmt::format("{}: date_reformat: config.{} {} is a strftime pattern; write the "
                        "reference date instead, such as \"01/02/2006\"",
                        at, key, util::Quote(*text)));
    } else if (!transform::DateLayout(*text).HasElements()) {
      std::string text_of = fmt::format(
          "{}: date_reformat: config.{} {} has no date elements; write the reference date, such "
          "as \"01/02/2006\"",
          at, key, util::Quote(*text));
      if (input) {
        error(std::move(text_of));
      } else {
        warning(std::move(text_of));
      }
    }
  }

  std::vector<Finding>& findings_;
};

}  // namespace

// Warnings do not count, so a list holding nothing else gives false.
bool SpecCheck::HasErrors() const {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.error; });
}

std::optional<std::string> NearestName(std::string_view name,
                                       const std::vector<std::string>& candidates) {
  const std::string lower = util::ToLower(name);
  std::optional<std::string> best;
  // The limit grows with the name: 1 edit for up to 5 bytes, 2 for 6 to 8, and 3 from 9 on. The
  // lower bound of 1 keeps names shorter than 3 bytes from needing an exact match.
  std::size_t best_distance = std::min<std::size_t>(3, std::max<std::size_t>(1, lower.size() / 3));
  for (const std::string& c : candidates) {
    const std::size_t d = editDistance(lower, util::ToLower(c));
    // The first candidate may sit right at the limit, but a later one must be strictly nearer, so
    // on a tie the earlier name in the list wins.
    if (d <= best_distance && (!best || d < best_distance)) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

SpecCheck CheckSpec(std::string_view text, const std::string& spec_path) {
  SpecCheck result;
  Checker check(result.findings);
  auto doc = util::json::Parse(text);
  if (!doc) {
    check.error(jsonError(text, doc.error().message()));
    return result;
  }
  // The watch lives only as long as this decoding, and the unknown keys are reported before the
  // result is looked at. A spec that fails to load therefore still lists them, ahead of the
  // loader's own error.
  util::Result<model::Spec> spec = [&] {
    util::json::DecodeWatch watch;
    auto decoded = model::DecodeSpec(*doc, text);
    check.unknownKeys(watch, *doc);
    return decoded;
  }();
  if (!spec) {
    check.error(spec.error().message());
    return result;
  }
  // A refusal is noted but does not stop the name checks below, which can judge a spec that loaded
  // yet is not valid.
  const bool valid = static_cast<bool>(spec->Validate());
  if (!valid) check.error(spec->Validate().error().message());

  check.formats(*spec);
  check.mappings(spec->mappings, "mappings", true);
  for (std::size_t i = 0; i < spec->outputs.size(); ++i) {
    const model::Output& out = spec->outputs[i];
    if (out.filter) check.filter(*out.filter, fmt::format("outputs[{}].filter", i));
    check.mappings(out.mappings, fmt::format("outputs[{}].mappings", i), false);
  }
  // From here on the spec must be valid. An invalid one goes back without `spec` set, and the
  // files it names are not read.
  if (!valid) return result;
  // This also stores the bytes it reads in the spec, where the template description, the engine
  // and the encoders below can use them.
  if (auto st = ReadSpecFiles(*spec, spec_path); !st) {
    check.error(st.error().message());
  } else if (const model::Schema& source = spec->source; !source.pdf_template_file.empty()) {
    // Read and found valid above; decoded once more for its description.
    auto tmpl = format::pdf::parseTemplate(source.pdf_template_file_data, source.pdf_template_file);
    if (tmpl) result.template_file = format::pdf::templateSchemaOf(*tmpl);
  }
  // Skipped once there is an error, since the engine or a writer could refuse the same fault a
  // second time. Warnings do not hold it back.
  if (!result.HasErrors()) {
    // Whatever else the engine or an output's writer refuses, as a run would report it.
    const transform::Registry ops = transform::DefaultRegistry();
    if (auto eng = engine::New(*spec, ops); !eng) check.error(eng.error().message());
    check.encoders(*spec);
  }
  // The move comes last because everything above still reads the spec. Errors found after
  // validation do not keep it from being handed over, so callers need HasErrors as well.
  result.spec = std::move(*spec);
  return result;
}

}  // namespace corvane::cli
