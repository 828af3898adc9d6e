// Finishing the moves across file systems that a killed run left half done (move_intent.h), so
// that an original is neither left both in the input directory and beside a whole copy of it,
// nor a temporary copy left in a destination directory for good.
#pragma once

#include <string>

#include "runner/claim.h"

namespace corvane::runner {

// Goes through the move records of `dir` whose source is in `input_dir`. A record is handled
// only under its source's claim, taken through `claims`: a mover still at work, on any host,
// holds that claim, and its record is left alone. Then a copy with the recorded digest is put
// under a free name in `dir` (unless it already has one) and the source is removed when it is
// still the file that was copied (same stamp, same digest); a copy cut short is removed and the
// source left; the record goes last. A source is never removed for want of a record, or because
// a copy holds its bytes: labs send identical files again. Returns how many sources were
// removed. A record that cannot be handled now is left for the next run.
int finishInterruptedMoves(const std::string& dir, const std::string& input_dir,
                           const ClaimDir& claims);

}  // namespace corvane::runner
