#!/usr/bin/env bash
# Installs every Debian package that building, testing, fuzzing and benchmarking corvane need.
# Idempotent and non-interactive: only missing packages are installed. Works as root or through sudo.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake make pkg-config git ccache clang-16 libclang-rt-16-dev
  # libraries
  libgtest-dev libgmock-dev libbenchmark-dev libmimalloc-dev libexpected-dev libfmt-dev libre2-dev
  rapidjson-dev libutf8proc-dev libssl-dev libzip-dev libexpat1-dev libxlsxwriter-dev
  libpoppler-private-dev libcairo2-dev libfreetype-dev fonts-liberation2
  # test fixtures, read-back and benchmark peers
  poppler-utils python3 python3-reportlab python3-openpyxl python3-pandas python3-pdfminer
  python3-xlsxwriter xlsx2csv miller imagemagick hyperfine libreoffice-calc-nogui
  python3-pil time bc
)

missing=()
for p in "${packages[@]}"; do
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
