// The sweep of move records; why a claim decides whose record may be handled is in claim.h.
//
// Tested by tests/runner/finish_moves_test.cc.
#include "runner/finish_moves.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "runner/fileio.h"
#include "runner/move_intent.h"
#include "runner/move_unique.h"
#include "util/digest.h"

namespace corvane::runner {
namespace {

namespace fs = std::filesystem;

bool sameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Whether the file at `path` holds bytes whose digest is `sha256`.
bool holds(const std::string& path, const std::string& sha256) {
  auto bytes = readFile(path);
  if (!bytes) return false;
  auto digest = util::Sha256Hex(*bytes);
  return digest && *digest == sha256;
}

// Finishes the move `record` describes, its copy being `copy` in `dir`; true when the source was
// removed.
bool finish(const std::string& record, const std::string& dir, const std::string& copy,
            const MoveIntent& intent) {
  bool removed = false;
  struct stat st {};
  if (::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (holds(copy, intent.sha256)) {
      // A copy with a second link already has its name in `dir`.
      if (st.st_nlink == 1 && !placeCopy(copy, dir, baseName(intent.destination))) return false;
      auto now = stampOf(intent.source);
      if (now && *now == intent.stamp && holds(intent.source, intent.sha256)) {
        removed = ::unlink(intent.source.c_str()) == 0;
      }
    }
    ::unlink(copy.c_str());
  }
  ::unlink(record.c_str());
  return removed;
}

}  // namespace

int finishInterruptedMoves(const std::string& dir, const std::string& input_dir,
                           const ClaimDir& claims) {
  const std::string records = joinPath(dir, std::string(kMoveIntentDir));
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(records, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  int removed = 0;
  for (const std::string& name : names) {
    const std::string record = joinPath(records, name);
    auto intent = readMoveIntent(record);
    if (!intent) continue;  // being written, or unreadable: left as it is
    const std::string source_dir = fs::path(intent->source).parent_path().string();
    if (!sameDirectory(source_dir, input_dir)) continue;  // another input directory's
    auto claim = claims.TryClaim(baseName(intent->source));
    if (!claim || !claim->has_value()) continue;
    // Read again under the claim: its mover may have finished meanwhile.
    intent = readMoveIntent(record);
    if (!intent) continue;
    if (finish(record, dir, joinPath(dir, name), *intent)) ++removed;
  }
  return removed;
}

}  // namespace corvane::runner
