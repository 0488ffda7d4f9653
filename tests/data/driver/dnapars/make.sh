#!/usr/bin/env bash
# Remakes the fixtures of the test of the unconstrained search against PHYLIP's
# dnapars (tests/driver/test_unconstrained_dnapars.cpp): tandem families
# simulated by INDELible (bench/families/indelible_family.py; copies, seed),
# the most-parsimonious trees dnapars finds for each, rooted on c1
# (bench/families/dnapars_tree.py: gaps given to dnapars as N, any base, as
# brenvik scores them), and the total of steps dnapars reports.
#
#   bash tests/data/driver/dnapars/make.sh   (needs indelible, phylip, python3-biopython)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
families=$here/../../../../bench/families
for family in "12 21" "24 22" "40 23"; do
  read -r copies seed <<<"$family"
  name=family$copies
  python3 "$families/indelible_family.py" "$copies" "$seed" "$here/$name.fasta" --length 600
  "$families/dnapars_tree.py" "$here/$name.fasta" "$here/$name.dnapars.nwk" |
    sed -E 's/^steps=([0-9]+).*/\1/' >"$here/$name.dnapars.steps"
done
