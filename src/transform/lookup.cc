// lookup: the source value translated through a crosswalk table, with a choice of what a value
// missing from the table does; and the recorder of those misses.
//
// The table is decoded once per step into a hash map; modes are compared only on a miss, so a
// misspelt mode fails at the first value the table lacks.
//
// Tested by tests/transform/lookup_test.cc.
#include "transform/lookup.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "transform/config.h"
#include "transform/ops.h"
#include "transform/step_op.h"
#include "util/quote.h"
#include "util/text_hash.h"

namespace corvane::transform {

// Translates a record's source value through a table of pairs and, when the table lacks the value,
// does what the step's mode asks. The constructor of the step decodes the settings into a hash map
// and a mode, or stores the decoding error; Assign then answers each row from that fixed state.
// Misses in the passthrough, empty and error modes go to a recorder, whose map is the only state
// that changes during a run and is guarded by its mutex. Reason later turns the modes gathered for
// a key into text.
void UnmatchedRecorder::record(std::string_view key, std::string_view mode) {
  unsigned bit = kPassthrough;
  if (mode == "empty") {
    bit = kEmpty;
  } else if (mode == "error") {
    bit = kError;
  }
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(key);
  // The key is copied into a string only on its first miss; later misses are found through the
  // view.
  if (it == entries_.end()) it = entries_.emplace(std::string(key), Entry{}).first;
  ++it->second.count;
  // Modes accumulate, since steps with different modes can miss the same key: passthrough (1) and
  // error (4) leave 5, which Reason prints as "no crosswalk entry (passed through unchanged;
  // record failed)".
  it->second.modes |= bit;
}

std::vector<std::string> UnmatchedRecorder::Keys() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) keys.push_back(key);
  return keys;
}

std::int64_t UnmatchedRecorder::Count(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(key);
  return it == entries_.end() ? 0 : it->second.count;
}

std::string UnmatchedRecorder::Reason(std::string_view key) const {
  unsigned modes = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(key);
    if (it != entries_.end()) modes = it->second.modes;
  }
  std::string out = "no crosswalk entry (";
  if (modes == 0) modes = kPassthrough;
  bool first = true;
  for (auto [bit, mode] : {std::pair{kPassthrough, "passthrough"}, std::pair{kEmpty, "empty"},
                           std::pair{kError, "error"}}) {
    if ((modes & bit) == 0) continue;
    if (!first) out.append("; ");
    out.append(unmatchedActionPhrase(mode));
    first = false;
  }
  out.push_back(')');
  return out;
}

std::unique_ptr<UnmatchedRecorder> NewUnmatchedRecorder() {
  return std::make_unique<UnmatchedRecorder>();
}

std::string_view unmatchedActionPhrase(std::string_view mode) {
  if (mode == "passthrough") return "passed through unchanged";
  if (mode == "empty") return "blanked";
  if (mode == "error") return "record failed";
  return "";
}

namespace {

enum class Mode { kPassthrough, kKeep, kEmpty, kError, kUnknown };

Mode modeOf(std::string_view mode) {
  if (mode.empty() || mode == "passthrough") return Mode::kPassthrough;
  if (mode == "keep") return Mode::kKeep;
  if (mode == "empty") return Mode::kEmpty;
  if (mode == "error") return Mode::kError;
  return Mode::kUnknown;
}

class LookupStep final : public AssigningStep {
 public:
  LookupStep(const model::Mapping& m, UnmatchedRecorder* rec) : rec_(rec) {
    std::vector<std::pair<std::string, std::string>> table;
    util::json::ObjectFields fields;
    fields.Bind("table", &table).Bind("on_unmatched", &mode_text_);
    // A constructor has no result to return, so the failure is kept for Assign and Check. The
    // table stays empty and the mode passthrough, which is why both must test error_ before
    // relying on either.
    if (auto st = parseConfig("lookup", m.config, fields); !st) {
      error_ = st.error();
      return;
    }
    table_.reserve(table.size());
    // If a key occurs twice in the decoded pairs, the later one wins: a to 1, then a to 2, leaves
    // 2.
    for (auto& [from, to] : table) table_.insert_or_assign(std::move(from), std::move(to));
    mode_ = modeOf(mode_text_);
  }

  util::Result<std::optional<AssignmentView>> Assign(const model::Record& src,
                                                     const model::Mapping& m,
                                                     std::string&) const override {
    if (m.source.empty()) return util::Fail("lookup: source is required");
    if (error_) return util::Fail(*error_);
    const std::string_view in = src.GetOr(m.source);
    if (auto it = table_.find(std::string_view(in)); it != table_.end()) {
      // The view points into table_, which stays unchanged after construction. An entry whose
      // value is empty is still a hit and blanks the target.
      return AssignmentView{targetOr(m), it->second};
    }
    switch (mode_) {
      case Mode::kPassthrough:
        record(in, "passthrough");
        return AssignmentView{targetOr(m), in};
      case Mode::kKeep:
        // No assignment at all, so the target column keeps what it held, and the miss is not
        // recorded.
        return std::nullopt;
      case Mode::kEmpty:
        record(in, "empty");
        // Unlike nullopt, an empty view is an assignment and overwrites the target.
        return AssignmentView{targetOr(m), std::string_view()};
      case Mode::kError:
        // Recorded before failing, so the miss is counted even though the row yields no
        // assignment.
        record(in, "error");
        return util::Failf("lookup: no crosswalk entry for {}", util::Quote(in));
      case Mode::kUnknown:
        break;
    }
    return util::Failf("lookup: unknown on_unmatched {}", util::Quote(mode_text_));
  }

  // Also refuses an unknown on_unmatched, which a run meets only at the first miss.
  util::Status Check(const model::Mapping& m) const override {
    // Same order of tests as in Assign, so both report the same first failure.
    if (m.source.empty()) return util::Fail("lookup: source is required");
    if (error_) return util::Fail(*error_);
    if (mode_ == Mode::kUnknown) {
      return util::Failf("lookup: unknown on_unmatched {}", util::Quote(mode_text_));
    }
    return util::Ok();
  }

 private:
  void record(std::string_view key, std::string_view mode) const {
    // Without a recorder, misses are handled the same way but not counted.
    if (rec_ != nullptr) rec_->record(key, mode);
  }

  UnmatchedRecorder* rec_;
  std::unordered_map<std::string, std::string, util::TextHash, std::equal_to<>> table_;
  // Kept as written, to be quoted when the mode is unknown.
  std::string mode_text_;
  Mode mode_ = Mode::kPassthrough;
  std::optional<util::Error> error_;
};

}  // namespace

std::shared_ptr<const Op> newLookupOp(UnmatchedRecorder* rec) {
  return newStepOp<LookupStep>("lookup", rec);
}

}  // namespace corvane::transform
