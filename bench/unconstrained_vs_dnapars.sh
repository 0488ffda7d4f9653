#!/usr/bin/env bash
# The unconstrained search against PHYLIP's dnapars on realistic tandem
# families simulated by INDELible: for each size, the family of that many
# copies (bench/families/indelible_family.py SIZE SEED), dnapars with its
# default settings on it (bench/families/dnapars_tree.py: gaps given as N, any
# base, as brenvik scores them), and brenvik's search (unconstrained_probe, one
# thread, 16 starts). Prints per family the steps and the seconds of each, and
# dnapars's trees scored by brenvik (which equals the total dnapars reports).
#
#   bench/unconstrained_vs_dnapars.sh BUILD [SIZE...]    (default sizes 20 30 40 50 60)
#   SEED=1 LENGTH=1000 THREADS=1 change the family's seed and length and the threads.
set -euo pipefail
build=${1:?usage: unconstrained_vs_dnapars.sh BUILD [SIZE...]}
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20 30 40 50 60)
seed=${SEED:-1}
length=${LENGTH:-1000}
threads=${THREADS:-1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-7s %-8s %-14s %-14s %-14s %-12s %s\n' copies columns dnapars_steps dnapars_s \
  brenvik_steps brenvik_s dnapars_tree_scored_by_brenvik
for n in "${sizes[@]}"; do
  fasta=$work/family$n.fasta
  python3 "$here/families/indelible_family.py" "$n" "$seed" "$fasta" --length "$length"
  dnapars=$("$here/families/dnapars_tree.py" "$fasta" "$work/dnapars$n.nwk")
  probe=$("$build/bench/unconstrained_probe" "$fasta" --trees "$work/dnapars$n.nwk" \
    --threads "$threads")
  field() { sed -E "s/.*\\b$1=([^ ]+).*/\\1/" <<<"$2"; }
  printf '%-7s %-8s %-14s %-14s %-14s %-12s %s\n' "$n" "$(field columns "$probe")" \
    "$(field steps "$dnapars")" "$(field seconds "$dnapars")" "$(field best "$probe")" \
    "$(field seconds "$probe")" "$(field given_best "$probe")"
done
