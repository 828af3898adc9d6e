// Moving an original into the archive or error directory without ever replacing a file that is
// already there: the archived original is the lab's record of what it received, and a second
// day's results.csv must not take the place of the first day's.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace corvane::runner {

// `name` with " (n)" put before its last extension: numberedName("results.csv", 2) is
// "results (2).csv", numberedName("notes", 3) is "notes (3)". n = 1 gives `name` itself.
std::string numberedName(std::string_view name, int n);

// Moves `src` into `dir` under `name`, or, when `dir` already holds that name, under the lowest
// free numberedName(name, n), n = 2, 3, ..., and returns the name taken. No existing entry is
// ever replaced, also when other processes or hosts move into `dir` at the same moment: the name
// is taken by renameat2 with RENAME_NOREPLACE, else by link then unlink (atomic on NFS too),
// else by creating the name exclusively and renaming over that placeholder. Across file systems
// the bytes are copied under a hidden temporary name in `dir`, flushed to the disk and linked
// into place the same way, and only then is `src` removed; a move record (move_intent.h) kept
// meanwhile lets a later run finish a move whose mover was killed. No copy is made of a `src`
// this process may not remove (its directory is read-only, say): "remove %s: %s", and nothing in
// `dir` changes; should the removal fail all the same, the new name is removed again. Errors
// name the failing step and path ("open in/a.csv: permission denied"); safe to call from several
// threads at once.
util::Result<std::string> moveUnique(const std::string& src, const std::string& dir,
                                     std::string_view name);

// Gives the whole copy `copy`, a file in `dir`, the first free name numberedName(name, n),
// n = `first`, `first` + 1, ..., as moveUnique takes names, and returns the name taken. Where the
// file system has hard links, `copy` keeps its own name too, for the caller to remove.
util::Result<std::string> placeCopy(const std::string& copy, const std::string& dir,
                                    std::string_view name, int first = 1);

}  // namespace corvane::runner
