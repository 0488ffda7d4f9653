#!/usr/bin/env bash
# Installs the Debian packages that building and testing brenvik need, when
# they are missing. Needs root (or sudo) for apt-get.
set -euo pipefail
packages=(
  g++ cmake make pkg-config   # compiler and build
  libgtest-dev googletest     # unit tests
  libbenchmark-dev            # benchmarks
  pvm pvm-dev                 # the PVM 3.4 daemon and task library
  libcli11-dev                # command-line parsing of the driver
  libncl-dev                  # the NEXUS Class Library: the driver's NEXUS reader
  zlib1g-dev                  # gzip-compressed input files
  phylip python3-biopython    # format fixtures: seqboot and Bio.AlignIO (tests/driver/data/formats/make.sh)
  chromium fonts-dejavu-core  # browser test: headless rendering of the HTML report
  python3                     # browser test: its driver script
  clang libclang-rt-14-dev    # fuzz targets (libFuzzer), scripts/fuzz.sh
  valgrind                    # the worker under memcheck (PVM tests)
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" != 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
