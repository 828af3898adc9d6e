#!/usr/bin/env bash
# Checks with clang-format (.clang-format) the C++ lines changed since <base>, by default the
# commit where this branch left main; uncommitted changes count too. Only changed lines are held
# to the style, so older code is reformatted as it is touched, never wholesale. Prints the
# needed changes and fails when there are any; `git clang-format <base>` applies them.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)}
diff=$(git clang-format --diff --extensions cc,h "$base" -- src tests bench fuzz 2>&1) || true
case "$diff" in
  "" | "no modified files to format" | "clang-format did not modify any files")
    echo "format-check: the C++ lines changed since $(git rev-parse --short "$base") are formatted"
    ;;
  *)
    printf '%s\n' "$diff"
    echo "format-check: run 'git clang-format $base' to format the lines above" >&2
    exit 1
    ;;
esac
