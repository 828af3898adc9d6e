// The per-file pipeline: read, hash, parse, transform, encode every output in memory, and only
// when all of them are encoded save them and archive the original. Any failure on the way becomes
// one "failed" record and sends the original to the error directory when there is one, so the
// common failures (unreadable or unparsable input, transform and writer errors) leave no output
// of the file behind. Before saving, the file's output names are claimed for the run: a name
// another output of the run already took fails this file rather than replacing that output.
//
// Tested by tests/runner/pipeline_test.cc.
#include <time.h>

#include <future>
#include <optional>
#include <system_error>

#include "abilities/abilities.h"
#include "format/delimited.h"
#include "format/matter.h"
#include "format/pdf/pdf_writer.h"
#include "format/sectioned.h"
#include "runner/fileio.h"
#include "runner/move_unique.h"
#include "runner/naming.h"
#include "runner/runner.h"
#include "util/parallel.h"
#include "util/quote.h"

namespace corvane::runner {
namespace {

// The broken-down time of `t` in its own zone, for the matter and timestamp texts.
std::tm brokenDown(const runlog::Time& t) {
  const std::time_t local =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t.instant)) +
      t.utc_offset;
  std::tm tm{};
  gmtime_r(&local, &tm);
  tm.tm_gmtoff = t.utc_offset;
  return tm;
}

std::string candidateList(const model::Mapping& m) {
  std::string out;
  for (const std::string& c : m.SourceCandidates()) {
    if (!out.empty()) out += ", ";
    out += util::Quote(c);
  }
  return out;
}

void warnFor(const model::Mapping& m, const std::vector<std::string>& header,
             std::vector<std::string>& into) {
  if (m.source_aliases.empty()) return;
  switch (m.ResolveSource(header).second) {
    case model::SourceMatch::kNone:
      into.push_back(fmt::format(
          "source matched no column in this file (tried {}) \u2014 read empty", candidateList(m)));
      break;
    case model::SourceMatch::kAmbiguous:
      into.push_back(fmt::format(
          "source ambiguously matched more than one column in this file (tried {}) \u2014 not "
          "bound, read empty",
          candidateList(m)));
      break;
    case model::SourceMatch::kExact:
    case model::SourceMatch::kNormalized:
      break;
  }
}

// Inputs from this size on have their digest worked out beside the rest of their processing.
constexpr std::size_t kHashAside = std::size_t{1} << 20;
// Delimited lists from this many records on are encoded in two halves at once.
constexpr std::size_t kEncodeInTwo = std::size_t{1} << 16;

// One encoded output waiting to be saved: its bytes are `bytes`, each of `body` and `tail` in
// that order (only a streamed output uses the last two).
struct Pending {
  std::string out_name;
  std::string out_path;
  std::string bytes;
  std::vector<std::string> body;
  std::string tail;
  std::int64_t rows_out = 0;
};

// Appends the lines of `recs` to p.bytes. A long list is encoded in two halves at once, the
// second into a body piece of its own.
void encodeLines(const std::vector<model::Record>& recs, const std::vector<std::string>& columns,
                 char delimiter, Pending& p) {
  const std::span<const model::Record> all(recs);
  const std::size_t half = all.size() >= kEncodeInTwo ? all.size() / 2 : all.size();
  auto encodeFirst = [&] {
    format::appendRecordLines(p.bytes, all.first(half), columns, delimiter);
  };
  if (half == all.size()) {
    encodeFirst();
    return;
  }
  std::string rest;
  util::RunBoth(encodeFirst, [&] {
    format::appendRecordLines(rest, all.subspan(half), columns, delimiter);
  });
  p.body.push_back(std::move(rest));
}

// The lines of a delimited output in routed order, encoded as the engine routes its rows, so
// that its records are never built or held. Each part's are written on its own thread with every
// row: they keep to cache lines of their own.
class alignas(64) StreamedOutput final : public engine::RowSink {
 public:
  StreamedOutput(char delimiter, std::size_t expected) : encoder_(body_, delimiter, expected) {}

  void Add(std::span<const std::string_view> values) override {
    encoder_.Add(values);
    ++rows_;
  }

  std::int64_t Rows() const { return rows_; }
  // The encoded lines; the output takes them.
  std::string Take() {
    encoder_.Finish();
    return std::move(body_);
  }

 private:
  std::string body_;
  format::RowEncoder encoder_;
  std::int64_t rows_ = 0;
};

// The records of one part of an input, routed as the reader hands them over, with the streamed
// outputs' lines of that part. A large input is read in two parts at once, one per thread, and
// the two parts' state keeps to cache lines of its own.
class alignas(64) RoutingPart {
 public:
  // `delimiters` holds, per output, the delimiter of an output to stream, or nothing.
  RoutingPart(const engine::Engine& eng, const std::vector<std::optional<char>>& delimiters,
              std::size_t expected)
      : streamed_(delimiters.size()), sinks_(delimiters.size(), nullptr),
        router_(eng.NewRouter(makeSinks(delimiters, expected))) {}

  // Routes `rec`; after a failure, which it keeps, it asks for no more records.
  bool Take(model::Record&& rec) {
    if (auto st = router_.Add(std::move(rec)); !st) {
      error_ = std::move(st.error());
      return false;
    }
    return true;
  }

  const std::optional<util::Error>& Error() const { return error_; }
  engine::Engine::Router& Router() { return router_; }
  StreamedOutput* Streamed(std::size_t o) { return streamed_[o].get(); }

 private:
  std::span<engine::RowSink* const> makeSinks(const std::vector<std::optional<char>>& delimiters,
                                              std::size_t expected) {
    for (std::size_t o = 0; o < delimiters.size(); ++o) {
      if (!delimiters[o]) continue;
      streamed_[o] = std::make_unique<StreamedOutput>(*delimiters[o], expected);
      sinks_[o] = streamed_[o].get();
    }
    return sinks_;
  }

  std::vector<std::unique_ptr<StreamedOutput>> streamed_;
  std::vector<engine::RowSink*> sinks_;
  engine::Engine::Router router_;
  std::optional<util::Error> error_;
};

}  // namespace

AliasWarnings sourceAliasWarnings(const std::vector<std::string>& header, const model::Spec& spec) {
  AliasWarnings w;
  for (const model::Mapping& m : spec.mappings) warnFor(m, header, w.shared);
  for (const model::Output& out : spec.outputs) {
    std::vector<std::string> own;
    for (const model::Mapping& m : out.mappings) warnFor(m, header, own);
    if (!own.empty()) {
      auto& list = w.per_output[out.name];
      list.insert(list.end(), own.begin(), own.end());
    }
  }
  return w;
}

FileOutcome Runner::processFile(const std::string& path, const Config& cfg, bool multiFile,
                                SavedNames& saved) const {
  const runlog::Time start = clock_->Now();
  const std::string input_name = baseName(path);
  const std::vector<engine::OutputInfo>& outputs = outputs_;
  const bool multi_output = outputs.size() > 1;
  const model::Spec& spec = eng_->Spec();

  runlog::Record base;
  base.InputFile = input_name;
  base.SpecID = spec.id;
  base.SpecVersion = spec.version;
  base.StartedAt = start;

  // `leave`: the original stays in the input directory whatever the error directory.
  auto fail = [&](const util::Error& err, bool leave = false) {
    runlog::Record rec = base;
    rec.Status = runlog::Status::kFailed;
    rec.Error = err.message();
    if (!cfg.ErrorDir.empty() && !leave) {
      if (auto taken = moveUnique(path, cfg.ErrorDir, input_name); !taken) {
        rec.Error += "; additionally, moving to error dir failed: " + taken.error().message();
      } else {
        rec.ErrorFile = std::move(*taken);
      }
    }
    rec.EndedAt = clock_->Now();
    FileOutcome outcome;
    outcome.records.push_back(std::move(rec));
    return outcome;
  };

  // A producer still writing the file would have its cut copy converted and the rest archived
  // unconverted: the file is compared after the read and again before it is moved, and left for
  // the next run when it changed.
  auto changed = [&] {
    return fail(util::Error(fmt::format("reading input: {} changed while it was read (still being "
                                        "written?); left for the next run",
                                        path)),
                /*leave=*/true);
  };
  ReadStamps stamps;
  auto bytes = readFile(path, &stamps);
  if (!bytes) return fail(bytes.error().Wrap("reading input: "));
  if (!(stamps.opened == stamps.read)) return changed();
  // A large input's digest is worked out on a thread of its own while its records are read and
  // routed.
  std::future<util::Result<std::string>> digest;
  if (bytes->size() >= kHashAside) {
    try {
      digest = std::async(std::launch::async, runlog::HashContent, std::string_view(*bytes));
    } catch (const std::system_error&) {
      // No thread to be had: the digest is worked out here.
    }
  }
  util::Result<std::string> hashed;
  if (!digest.valid()) hashed = runlog::HashContent(*bytes);
  if (hashed) base.ContentSHA256 = std::move(*hashed);

  // Records are routed as the reader hands them over, so that a large input's records are
  // never all held at once, and a reader that cuts the input in two has the parts routed on two
  // threads. A routing failure stops that part's routing, but the reader still reads to the
  // end: an error in the input itself is the one to report.
  // Delimited outputs without sections whose rows keep their routed order are encoded while
  // the rows are routed. Their text takes about as much room as the input's (split between the
  // parts of a cut input); half as much again is reserved, which costs nothing where it is not
  // used.
  const std::size_t room = bytes->size() + bytes->size() / 2;
  const bool may_cut = bytes->size() >= format::kSplitBytes;
  RoutingPart first(*eng_, stream_delimiters_, may_cut ? room / 2 : room),
      second(*eng_, stream_delimiters_, may_cut ? room / 2 : 0);
  AliasWarnings warnings;
  bool first_record = true;
  const format::RecordHandler to_second = [&second](model::Record&& rec) {
    return second.Take(std::move(rec));
  };
  auto read = reader_->ReadEach(
      *bytes,
      [&](model::Record&& rec) {
        if (first_record) {
          warnings = sourceAliasWarnings(rec.Columns(), spec);
          first_record = false;
        }
        return first.Take(std::move(rec));
      },
      &to_second);
  if (digest.valid()) {
    hashed = digest.get();
    if (hashed) base.ContentSHA256 = std::move(*hashed);
  }
  if (!read) return fail(read.error().Wrap("parsing input: "));
  if (!hashed) return fail(hashed.error().Wrap("hashing input: "));
  base.RowsIn = static_cast<std::int64_t>(read->records);
  if (first.Error()) {
    return fail(first.Error()->Wrap(
        fmt::format("transforming: input row {}: ", first.Router().Rows())));
  }
  if (second.Error()) {
    return fail(second.Error()->Wrap(fmt::format("transforming: input row {}: ",
                                                 read->first_records + second.Router().Rows())));
  }
  format::CapturedMatter captured;
  if (want_matter_) captured = std::move(read->matter);
  // The input's bytes are no longer needed; free them before the outputs are encoded.
  std::string().swap(*bytes);

  first.Router().Append(std::move(second.Router()));
  auto routed = std::move(first.Router()).Finish();
  if (!routed) return fail(routed.error().Wrap("transforming: "));

  format::TokenValues tokens;
  tokens["timestamp"] = format::TimestampValue(brokenDown(start));
  tokens["input"] = input_name.substr(0, std::min(input_name.rfind('.'), input_name.size()));

  static const std::vector<model::Record> kNoRecords;
  std::vector<Pending> pending;
  pending.reserve(outputs.size());
  for (std::size_t o = 0; o < outputs.size(); ++o) {
    const engine::OutputInfo& out = outputs[o];
    auto found = routed->outputs.find(out.Name);
    const std::vector<model::Record>& recs =
        found == routed->outputs.end() ? kNoRecords : found->second;
    const std::tm now = brokenDown(clock_->Now());

    Pending p;
    p.out_name = out.Name;
    p.rows_out = static_cast<std::int64_t>(recs.size());
    util::Status written;
    if (const std::optional<char> delimiter = line_delimiters_[o]) {
      p.bytes = format::RenderPreamble(out.Preamble, captured, now);
      written = format::writeDelimitedHeader(p.bytes, out.Columns, &out.Headers, *delimiter,
                                             out.Format);
      if (written) {
        if (stream_delimiters_[o]) {
          p.rows_out = first.Streamed(o)->Rows() + second.Streamed(o)->Rows();
          p.body.push_back(first.Streamed(o)->Take());
          p.body.push_back(second.Streamed(o)->Take());
        } else {
          encodeLines(recs, out.Columns, *delimiter, p);
        }
        p.tail =
            format::RenderFooter(out.Footer ? &*out.Footer : nullptr, captured, p.rows_out, now);
      }
    } else if (out.Format == "pdf") {
      // The report writer places the preamble and footer itself.
      written = format::WritePDF(p.bytes, recs, out.Columns, &out.Headers,
                                 out.Section ? &*out.Section : nullptr, out.Preamble,
                                 out.Footer ? &*out.Footer : nullptr, captured, now);
    } else {
      p.bytes = format::RenderPreamble(out.Preamble, captured, now);
      if (out.Section) {
        written = format::WriteSectioned(p.bytes, recs, out.Columns, &out.Headers, &*out.Section,
                                         out.Format == "tsv" ? '\t' : ',');
      } else {
        written =
            writers_.find(out.Format)->second->Write(p.bytes, recs, out.Columns, &out.Headers);
      }
      if (written) {
        p.bytes +=
            format::RenderFooter(out.Footer ? &*out.Footer : nullptr, captured, p.rows_out, now);
      }
    }
    if (!written) {
      return fail(written.error().Wrap(fmt::format("output {}: writing: ", util::Quote(out.Name))));
    }

    tokens["output"] = out.Name;
    const std::string base_name =
        cfg.OutputBaseName.empty() ? "" : format::SubstituteTokens(cfg.OutputBaseName, tokens);
    p.out_path = joinPath(cfg.OutputDir, outputFileName(input_name, out.Name, abilities::Extension(out.Format), base_name,
                                                        multiFile, multi_output));
    pending.push_back(std::move(p));
  }

  std::vector<std::pair<std::string, std::string>> claims;
  claims.reserve(pending.size());
  for (const Pending& p : pending) claims.emplace_back(p.out_name, p.out_path);
  if (auto st = saved.Claim(input_name, claims); !st) return fail(st.error());

  if (auto now = stampOf(path); now && !(*now == stamps.opened)) return changed();
  for (const Pending& p : pending) {
    std::vector<std::string_view> pieces = {p.bytes};
    pieces.insert(pieces.end(), p.body.begin(), p.body.end());
    pieces.push_back(p.tail);
    if (auto st = cfg.DeliverWhole ? deliverFile(p.out_path, pieces) : writeFile(p.out_path, pieces);
        !st) {
      return fail(st.error().Wrap(
          fmt::format("output {}: saving {}: ", util::Quote(p.out_name), util::Quote(p.out_path))));
    }
  }
  if (auto now = stampOf(path); now && !(*now == stamps.opened)) return changed();
  // An original of the same name archived earlier is kept: this one goes under a numbered name.
  auto archived = moveUnique(path, cfg.ArchiveDir, input_name);
  if (!archived) {
    return fail(archived.error().Wrap(fmt::format(
        "archiving original to {}: ", util::Quote(joinPath(cfg.ArchiveDir, input_name)))));
  }

  const runlog::Time end = clock_->Now();
  FileOutcome outcome;
  outcome.unrouted = static_cast<std::int64_t>(routed->unrouted.size());
  for (const Pending& p : pending) {
    runlog::Record rec = base;
    rec.Output = p.out_name;
    rec.OutputFile = baseName(p.out_path);
    rec.RowsOut = p.rows_out;
    rec.Status = runlog::Status::kOk;
    rec.EndedAt = end;
    rec.ArchiveFile = *archived;
    rec.Warnings = warnings.shared;
    if (auto it = warnings.per_output.find(p.out_name); it != warnings.per_output.end()) {
      rec.Warnings.insert(rec.Warnings.end(), it->second.begin(), it->second.end());
    }
    outcome.records.push_back(std::move(rec));
  }
  return outcome;
}

}  // namespace corvane::runner
