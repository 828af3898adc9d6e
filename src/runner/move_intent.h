// The record a move across file systems leaves while it copies: when the mover is killed between
// copying an original and removing it, the record says which original the hidden copy is of and
// what its bytes are, so that a later run can finish the move (finish_moves.h) instead of leaving
// the original in two places or a temporary copy behind for good.
//
// The record is a hidden file in the ".corvane-moves" directory of the destination directory,
// named like the temporary copy it describes. Its text is its fields, each ended by a NUL byte
// (no path holds one): the source path made absolute, the destination path, the SHA-256 of the
// bytes, and the source's device, inode, size and modification time when it was read, so that a
// source sent again under the same name is never taken for the one that was copied.
#pragma once

#include <string>
#include <string_view>

#include "runner/fileio.h"
#include "util/error.h"

namespace corvane::runner {

struct MoveIntent {
  std::string source;       // absolute
  std::string destination;  // the directory joined with the name asked for
  std::string sha256;       // of the bytes copied
  FileStamp stamp;          // of the source as it was read
};

// The hidden directory of `dir` that holds its move records.
inline constexpr std::string_view kMoveIntentDir = ".corvane-moves";

// Writes `intent` as the record of the temporary copy `copy_name` in `dir`, flushed to the disk,
// creating the records directory when missing, and returns the record's path. Errors name the
// destination, as the copy's own would ("open %s: %s", "write %s: %s").
util::Result<std::string> recordMoveIntent(const std::string& dir, std::string_view copy_name,
                                           const MoveIntent& intent);

// The record at `path`. Errors: the reading error, or "%s: not a move record".
util::Result<MoveIntent> readMoveIntent(const std::string& path);

}  // namespace corvane::runner
