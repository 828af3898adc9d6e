// The operations a mapping step can name, and what the engine needs of `sequence`.
//
// Each factory returns a stateless operation that the registry files under its name; see
// registry.cc for the standard set and its order.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "model/spec.h"
#include "transform/op.h"
#include "util/error.h"

namespace corvane::transform {

std::shared_ptr<const Op> newPassthroughOp();
std::shared_ptr<const Op> newRenameOp();
std::shared_ptr<const Op> newConstantOp();
std::shared_ptr<const Op> newRegexReplaceOp();
std::shared_ptr<const Op> newDateReformatOp();
std::shared_ptr<const Op> newSplitOp();
std::shared_ptr<const Op> newSequenceOp();
// `rec` may be null (misses are then not recorded); it must outlive the operation.
std::shared_ptr<const Op> newLookupOp(UnmatchedRecorder* rec);

// The `start` of a sequence step's config text (1 when `raw` is empty or has no start). Fails
// with "sequence: invalid config: <decoder message>".
util::Result<std::int64_t> DecodeSequenceConfig(std::string_view raw);

// The first number of the sequence step `m`: DecodeSequenceConfig of its config. Zero and
// negative starts are returned as they are.
util::Result<std::int64_t> SequenceStart(const model::Mapping& m);

}  // namespace corvane::transform
