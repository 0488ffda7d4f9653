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
  phylip python3-biopython    # format fixtures: seqboot and Bio.AlignIO (tests/data/driver/formats/make.sh);
                              # consense, the check of consensus.nwk
  python3-dendropy python3-ete3
                              # Newick and NEXUS readers every tree file of a run is read with
                              # (with Bio.Phylo): tests/driver/test_tree_readers.py
  chromium fonts-dejavu-core  # browser test: headless rendering of the HTML report
  python3                     # browser test: its driver script
  clang libclang-rt-14-dev    # fuzz targets (libFuzzer), scripts/fuzz.sh
  clang-format                # the style check of every source (scripts/check-format.sh)
  valgrind                    # the worker under memcheck (PVM tests)
  openssh-server openssh-client iproute2 util-linux
                              # host tests: sshd in network namespaces (scripts/pvm-hosts.sh)
  nlohmann-json3-dev          # summary.json
  libgmp-dev                  # exact split shares (GMP's C++ rational numbers)
  help2man man-db             # the manual page brenvik(1), made and read back
  dpkg-dev                    # the Debian package: dpkg-shlibdeps computes its dependencies
  indelible                   # realistic simulated families for the benchmarks (bench/families)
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
  # The host tests start sshd only inside their own network namespaces:
  # installing openssh-server must not start one on this machine. A
  # policy-rc.d that answers 101 forbids every service start during the
  # install (one that is there already is left as it is).
  policy=/usr/sbin/policy-rc.d
  ours=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# brenvik install-deps.sh: no service starts during the install\nexit 101\n' |
      $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    ours=1
    trap '$SUDO rm -f "$policy"' EXIT
  fi
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
  if [ -n "$ours" ]; then
    $SUDO rm -f "$policy"
    trap - EXIT
  fi
fi
