// What a spec does to a sample input, in memory: the input is read with the spec's source
// reader and run through the engine as `run` would, then the first rows of every output are
// shown. Along the way it notes what looks wrong: a file of another kind than the spec reads,
// columns that a mapping, filter or output names but the input lacks, source aliases that bound
// to nothing or to several columns, crosswalk values without an entry, rows that no output took.
// Nothing is written, moved or logged.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/spec_check.h"
#include "model/spec.h"

namespace corvane::cli {

enum class PreviewStyle { kTable, kCsv, kJson };

struct PreviewOptions {
  std::int64_t rows = 10;  // shown per output; the rest is counted
  PreviewStyle style = PreviewStyle::kCsv;
};

// Previews the input at `path` under `spec` (a spec that CheckSpec found free of errors) on
// `out`, and appends what it found to `findings`, each text beginning with the input's file name.
void PreviewInput(const model::Spec& spec, const std::string& path, const PreviewOptions& options,
                  std::ostream& out, std::vector<Finding>& findings);

}  // namespace corvane::cli
