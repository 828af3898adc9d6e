// The per-file pipeline, in its phases: read the input and route its records (hashing it beside
// them), encode every output in memory, claim the outputs' names for the run, save the outputs,
// archive the original, and build the run-log records. Only when every output is encoded are any
// saved, so the common failures (unreadable or unparsable input, transform and writer errors)
// leave no output of the file behind; any failure becomes one "failed" record and sends the
// original to the error directory when there is one. A name another output of the run already
// took fails this file rather than replacing that output. An input larger than the file's share
// of the run's memory is refused before it is read, and its rows may grow only by what the share
// has left (memory_share.h); memory running out all the same in any phase (an allocation that
// fails, a record outgrowing its 4 GiB) fails the file the same way, alone.
//
// Tested by tests/runner/pipeline_test.cc.
#include <time.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "format/matter.h"
#include "runner/fileio.h"
#include "runner/move_unique.h"
#include "runner/naming.h"
#include "runner/routing.h"
#include "runner/runner.h"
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

FileOutcome Runner::ProcessFile(const std::string& path, const Config& cfg, bool multiFile,
                                SavedNames& saved, const FileMemory& memory) const {
  const model::Spec& spec = eng_->Spec();
  runlog::Record base;
  base.InputFile = baseName(path);
  base.SpecID = spec.id;
  base.SpecVersion = spec.version;
  base.StartedAt = clock_->Now();
  // The last resort when memory runs out: the file fails alone, and by the time the failure is
  // recorded the unwinding has given back what its phases held.
  auto out_of_memory = [&](std::string_view detail) {
    return failed(base,
                  util::Error(fmt::format("out of memory: the file needs more memory than this "
                                          "run could get{}",
                                          detail)),
                  path, cfg);
  };
  try {
    return runPhases(path, cfg, multiFile, saved, memory, base);
  } catch (const std::bad_alloc&) {
    return out_of_memory("");
  } catch (const std::length_error& e) {
    return out_of_memory(fmt::format(" ({})", e.what()));
  }
}

FileOutcome Runner::runPhases(const std::string& path, const Config& cfg, bool multiFile,
                              SavedNames& saved, const FileMemory& memory,
                              runlog::Record& base) const {
  const runlog::Time start = base.StartedAt;
  const std::string& input_name = base.InputFile;

  // `leave`: the original stays in the input directory whatever the error directory.
  auto fail = [&](const util::Error& err, bool leave = false) {
    return failed(base, err, path, cfg, leave);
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
  auto bytes = readFile(path, &stamps, memory.max_input_bytes);
  // Listed earlier, but another process may have finished with it since: gone, it is not ours.
  if (!bytes && stamps.missing) return FileOutcome{};
  if (!bytes) return fail(bytes.error().Wrap("reading input: "));
  if (!(stamps.opened == stamps.read)) return changed();

  // A large input's digest is worked out on a thread of its own while it is read and routed.
  InputDigest digest(*bytes);
  EncodedInput input;
  RoutedInput routed(*eng_, streamed_, bytes->size(), reader_->MayCut(bytes->size()),
                     memory.GrowthFor(bytes->size()));
  const util::Status read = readAndRoute(*bytes, routed, input);
  util::Result<std::string> hashed = digest.Get();
  if (hashed) base.ContentSHA256 = std::move(*hashed);
  if (!read) return fail(read.error());
  if (!hashed) return fail(hashed.error().Wrap("hashing input: "));
  base.RowsIn = input.rows_in;
  if (auto st = routed.RoutingStatus(); !st) return fail(st.error());
  // The input's bytes are no longer needed; free them before the outputs are encoded.
  std::string().swap(*bytes);

  if (auto st = encode(routed, input); !st) return fail(st.error());
  const std::vector<std::string> paths = outputPaths(input, input_name, start, cfg, multiFile);
  if (auto st = claimNames(saved, input_name, input, paths); !st) return fail(st.error());
  if (auto now = stampOf(path); now && !(*now == stamps.opened)) return changed();
  if (auto st = save(input, paths, cfg.DeliverWhole); !st) return fail(st.error());
  if (auto now = stampOf(path); now && !(*now == stamps.opened)) return changed();
  auto archived = archive(path, input_name, cfg);
  if (!archived) return fail(archived.error());
  return succeeded(base, input, paths, *archived);
}

util::Status Runner::EncodeInMemory(std::string_view bytes, EncodedInput& into) const {
  RoutedInput routed(*eng_, streamed_, bytes.size(), reader_->MayCut(bytes.size()),
                     engine::RowBudget::kUnbounded);
  if (auto st = readAndRoute(bytes, routed, into); !st) return st;
  if (auto st = routed.RoutingStatus(); !st) return st;
  return encode(routed, into);
}

// Records are routed as the reader hands them over, so that a large input's records are never
// all held at once, and a reader that cuts the input in two has the parts routed on two threads.
// A routing failure stops that part's routing, but the reader still reads to the end: an error
// in the input itself is the one to report.
util::Status Runner::readAndRoute(std::string_view bytes, RoutedInput& routed,
                                  EncodedInput& into) const {
  RoutingPart& first = routed.first;
  first.OnFirstRecord([&](const model::Record& rec) {
    into.warnings = sourceAliasWarnings(rec.Columns(), eng_->Spec());
  });
  auto read = reader_->Read(bytes, first);
  if (!read) return util::Fail(read.error().Wrap("parsing input: "));
  into.rows_in = static_cast<std::int64_t>(read->records);
  // What the reader found about the input concerns every output: after the shared warnings.
  std::vector<std::string>& shared = into.warnings.shared;
  shared.insert(shared.end(), std::make_move_iterator(read->warnings.begin()),
                std::make_move_iterator(read->warnings.end()));
  routed.first_records = read->first_records;
  if (want_matter_) routed.captured = std::move(read->matter);
  return util::Ok();
}

// Routing is finished (the declared rows injected, sorted outputs sorted, sequences numbered),
// then each output is encoded by its encoder, from its records or from the streams its rows went
// to while they were routed.
util::Status Runner::encode(RoutedInput& routed, EncodedInput& into) const {
  routed.first.Router().Append(std::move(routed.second.Router()));
  auto finished = std::move(routed.first.Router()).Finish();
  if (!finished) return util::Fail(finished.error().Wrap("transforming: "));
  routed.routed = std::move(*finished);
  into.unrouted = static_cast<std::int64_t>(routed.routed.unrouted.size());

  static const std::vector<model::Record> kNoRecords;
  into.outputs.reserve(encoders_.size());
  for (std::size_t o = 0; o < encoders_.size(); ++o) {
    const format::OutputEncoder& encoder = *encoders_[o];
    const std::string& name = encoder.SpecOutput().name;
    auto found = routed.routed.outputs.find(name);
    const std::vector<model::Record>& recs =
        found == routed.routed.outputs.end() ? kNoRecords : found->second;
    const std::tm now = brokenDown(clock_->Now());
    format::RowStream* const parts[] = {routed.first.Stream(o), routed.second.Stream(o)};
    const std::span<format::RowStream* const> streams =
        streamed_[o] != nullptr ? std::span<format::RowStream* const>(parts)
                                : std::span<format::RowStream* const>();

    EncodedOutput out{name, std::string(encoder.Extension()), {}};
    if (auto st = encoder.Encode(out.encoded, recs, streams, routed.captured, now); !st) {
      return util::Fail(st.error().Wrap(fmt::format("output {}: writing: ", util::Quote(name))));
    }
    into.outputs.push_back(std::move(out));
  }
  return util::Ok();
}

std::vector<std::string> Runner::outputPaths(const EncodedInput& input,
                                             const std::string& input_name,
                                             const runlog::Time& start, const Config& cfg,
                                             bool multiFile) const {
  format::TokenValues tokens;
  tokens["timestamp"] = format::TimestampValue(brokenDown(start));
  tokens["input"] = input_name.substr(0, std::min(input_name.rfind('.'), input_name.size()));
  const bool multi_output = input.outputs.size() > 1;
  std::vector<std::string> paths;
  paths.reserve(input.outputs.size());
  for (const EncodedOutput& out : input.outputs) {
    tokens["output"] = out.name;
    const std::string base_name =
        cfg.OutputBaseName.empty() ? "" : format::SubstituteTokens(cfg.OutputBaseName, tokens);
    paths.push_back(joinPath(cfg.OutputDir, outputFileName(input_name, out.name, out.extension,
                                                           base_name, multiFile, multi_output)));
  }
  return paths;
}

util::Status Runner::claimNames(SavedNames& saved, const std::string& input_name,
                                const EncodedInput& input, const std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, std::string>> claims;
  claims.reserve(paths.size());
  for (std::size_t o = 0; o < paths.size(); ++o) {
    claims.emplace_back(input.outputs[o].name, paths[o]);
  }
  return saved.Claim(input_name, claims);
}

util::Status Runner::save(const EncodedInput& input, const std::vector<std::string>& paths,
                          bool deliver_whole) {
  for (std::size_t o = 0; o < paths.size(); ++o) {
    const format::Encoded& e = input.outputs[o].encoded;
    std::vector<std::string_view> pieces = {e.head};
    pieces.insert(pieces.end(), e.body.begin(), e.body.end());
    pieces.push_back(e.tail);
    if (auto st = deliver_whole ? deliverFile(paths[o], pieces) : replaceFile(paths[o], pieces);
        !st) {
      return util::Fail(st.error().Wrap(fmt::format(
          "output {}: saving {}: ", util::Quote(input.outputs[o].name), util::Quote(paths[o]))));
    }
  }
  return util::Ok();
}

// An original of the same name archived earlier is kept: this one goes under a numbered name,
// which is returned.
util::Result<std::string> Runner::archive(const std::string& path, const std::string& input_name,
                                          const Config& cfg) {
  auto archived = moveUnique(path, cfg.ArchiveDir, input_name);
  if (!archived) {
    return util::Fail(archived.error().Wrap(fmt::format(
        "archiving original to {}: ", util::Quote(joinPath(cfg.ArchiveDir, input_name)))));
  }
  return archived;
}

FileOutcome Runner::succeeded(const runlog::Record& base, const EncodedInput& input,
                              const std::vector<std::string>& paths,
                              const std::string& archive_file) const {
  const runlog::Time end = clock_->Now();
  FileOutcome outcome;
  outcome.unrouted = input.unrouted;
  for (std::size_t o = 0; o < paths.size(); ++o) {
    const EncodedOutput& out = input.outputs[o];
    runlog::Record rec = base;
    rec.Output = out.name;
    rec.OutputFile = baseName(paths[o]);
    rec.RowsOut = out.encoded.rows;
    rec.Status = runlog::Status::kOk;
    rec.EndedAt = end;
    rec.ArchiveFile = archive_file;
    rec.Warnings = input.warnings.shared;
    if (auto it = input.warnings.per_output.find(out.name); it != input.warnings.per_output.end()) {
      rec.Warnings.insert(rec.Warnings.end(), it->second.begin(), it->second.end());
    }
    outcome.records.push_back(std::move(rec));
  }
  return outcome;
}

FileOutcome Runner::failed(const runlog::Record& base, const util::Error& err,
                           const std::string& path, const Config& cfg, bool leave) const {
  runlog::Record rec = base;
  rec.Status = runlog::Status::kFailed;
  rec.Error = err.message();
  if (!cfg.ErrorDir.empty() && !leave) {
    if (auto taken = moveUnique(path, cfg.ErrorDir, baseName(path)); !taken) {
      rec.Error += "; additionally, moving to error dir failed: " + taken.error().message();
    } else {
      rec.ErrorFile = std::move(*taken);
    }
  }
  rec.EndedAt = clock_->Now();
  FileOutcome outcome;
  outcome.records.push_back(std::move(rec));
  return outcome;
}

}  // namespace corvane::runner
