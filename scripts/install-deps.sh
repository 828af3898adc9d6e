#!/usr/bin/env bash
# Installs the Debian packages that one or more profiles need:
#   install-deps.sh run            building and running corvane (what `make run` needs)
#   install-deps.sh test           the tests, their fixture producers and read-back tools
#   install-deps.sh bench          the benchmark programs and the peers they are measured against
#   install-deps.sh fuzz           the libFuzzer build (clang and its runtime)
#   install-deps.sh docs           the man pages (what `make install` adds to run)
#   install-deps.sh package        the man pages, the Debian package and its checks
#   install-deps.sh slurm          a local Slurm controller and node (`make test-slurm`)
#   install-deps.sh                every profile
# Every profile includes run. A new profile is one more entry in the table below.
# Idempotent and non-interactive: only missing packages are installed. Works as root or through sudo.
set -euo pipefail

declare -A profile=(
  [run]="build-essential g++ cmake make pkg-config git ccache
         libmimalloc-dev libexpected-dev libfmt-dev libre2-dev rapidjson-dev libutf8proc-dev
         libssl-dev libzip-dev libexpat1-dev libpoppler-private-dev
         libcairo2-dev libfreetype-dev libjpeg-dev"
  # The test build compiles the benchmark programs too, so that they cannot rot unnoticed.
  [test]="libgtest-dev libgmock-dev libbenchmark-dev
          poppler-utils python3 python3-openpyxl python3-reportlab python3-xlsxwriter python3-pil python3-jsonschema
          imagemagick libreoffice-calc-nogui"
  [bench]="libbenchmark-dev hyperfine miller xlsx2csv time bc poppler-utils python3
           python3-pandas python3-pdfminer python3-openpyxl python3-reportlab
           libreoffice-calc-nogui"
  [fuzz]="clang-16 libclang-rt-16-dev"
  [docs]="scdoc"
  [package]="scdoc lintian file dpkg-dev man-db"
  [slurm]="slurmctld slurmd slurm-client munge bc"
)

wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=("${!profile[@]}")

packages=(${profile[run]})
for name in "${wanted[@]}"; do
  if [ -z "${profile[$name]+set}" ]; then
    echo "install-deps: unknown profile '$name' (profiles: ${!profile[*]})" >&2
    exit 2
  fi
  packages+=(${profile[$name]})
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
