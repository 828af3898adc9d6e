#!/usr/bin/env bash
# Checks the Debian package that `make deb` left in <build-dir>: lintian has nothing to say
# (errors or warnings); every shared library the binary needs comes from a package its Depends
# names; the package's version is the changelog's; and, extracted into a scratch root, the binary
# prints its version, runs an example batch from the installed examples, and every man page
# renders without a warning.
set -euo pipefail
build=${1:-build}
root_dir=$(cd "$(dirname "$0")/.." && pwd)
debs=("$build"/corvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
  echo "check-deb: expected one corvane_*.deb in $build (make deb)" >&2
  exit 1
}
deb=${debs[0]}
fail() { echo "check-deb: $*" >&2; exit 1; }

echo "check-deb: lintian $deb"
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
bin="$scratch/root/usr/bin/corvane"

# Shared libraries: each NEEDED soname resolves to a file some package owns; that package (or one
# of alternatives) must be named in Depends.
depends=" $(dpkg-deb -f "$deb" Depends | sed -E 's/\([^)]*\)//g; s/[,|]/ /g' | tr -s ' ') "
for soname in $(objdump -p "$bin" | awk '$1 == "NEEDED" { print $2 }'); do
  # Every reader of a pipe here reads to its end: one that stopped early would leave the writer
  # to die of SIGPIPE, which pipefail turns into a failure of the check.
  path=$(ldconfig -p | awk -v s="$soname" '$1 == s && path == "" { path = $NF } END { print path }')
  [ -n "$path" ] || fail "$soname: not found by ldconfig"
  owner=""
  for p in "$path" "$(realpath "$path")" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg-query -S "$p" 2>/dev/null | sed -n '1s/:.*//p') && [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || fail "$soname ($path): no package owns it"
  [[ "$depends" == *" $owner "* ]] || fail "$soname comes from $owner, which Depends lacks"
done
echo "check-deb: every shared library is covered by Depends"

version=$(dpkg-deb -f "$deb" Version)
changelog=$(zcat "$scratch/root/usr/share/doc/corvane/changelog.gz" | sed -nE '1s/^[^(]*\(([^)]*)\).*/\1/p')
[ "$version" = "$changelog" ] || fail "package version $version, changelog's newest entry $changelog"

first=$("$bin" --version | sed -n 1p)
[[ "$first" == "corvane $version"* ]] || fail "--version printed '$first'"
"$bin" --version | sed 's/^/  /'

# The PDF example exercises the embedded fonts, logo and templates from the installed binary.
example="$scratch/root/usr/share/corvane/examples/pdf-report"
work="$scratch/run"
mkdir -p "$work/inbox"
cp "$example"/inbox/* "$work/inbox/"
"$bin" run --spec "$example/spec.json" --in "$work/inbox" --out "$work/out" \
  --archive "$work/archive" --error "$work/error" --runlog "$work/run.jsonl" 2>"$work/stderr" ||
  { cat "$work/stderr" >&2; fail "the example batch failed"; }
[ -n "$(ls -A "$work/out")" ] || fail "the example batch wrote no output"
echo "check-deb: example batch: $(head -n1 "$work/stderr")"

pages=0
for source in "$root_dir"/docs/man/*.scd; do
  page=$(basename "$source" .scd)
  file="$scratch/root/usr/share/man/man${page##*.}/$page.gz"
  [ -f "$file" ] || fail "man page $page is not in the package"
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  pages=$((pages + 1))
done
echo "check-deb: $pages man page(s) render without a warning"
echo "check-deb: $deb is fine"
