#!/usr/bin/env bash
# Remakes the families of the heuristic search's tests: INDELible families
# (bench/families/indelible_family.py) of 8 to 12 copies, named
# family_COPIES_SEED.fasta: three at the benchmarks' rate (0.08), one with
# little signal (rate 0.02, 300 columns: ties), one near saturation (0.2).
#   bash tests/data/heuristic/make.sh   (needs indelible, python3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../../bench/families/indelible_family.py
make() {  # copies seed rate length
  python3 "$script" "$1" "$2" "$here/family_$1_$2.fasta" --rate "$3" --length "$4"
}
make 8 101 0.08 400
make 10 102 0.08 400
make 12 103 0.08 400
make 11 104 0.02 300
make 12 105 0.2 400
