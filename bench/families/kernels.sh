#!/usr/bin/env bash
# kernels.sh: the exact search of one INDELible family on each kernel of
# the engines, in one run: the searches take turns (portable, AVX2, AVX-512,
# then again), so that a drift of the machine's speed touches them alike.
# Prints each kernel's fastest and median wall time of RUNS and its ratio
# to the AVX2 kernel's median (a kernel the processor lacks falls back to
# the widest below it, and then shows the same time).
#
# usage (after building; needs indelible and python3):
#   bench/families/kernels.sh [BUILD_DIR [ROWS [SEED [THREADS [RUNS]]]]]
# defaults: build, 20 copies, seed 13, 2 threads, 3 runs.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rows=${2:-20}
seed=${3:-13}
threads=${4:-2}
runs=${5:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/bench/families/indelible_family.py" "$rows" "$seed" "$work/family.fasta" >/dev/null
kernels=(portable avx2 avx512)
for ((r = 0; r < runs; ++r)); do
  for k in "${kernels[@]}"; do
    /usr/bin/time -f "%e" -o "$work/time" "$build/bench/exact_lower_bound" "$work/family.fasta" \
      3600 "$threads" --kernel "$k" >"$work/out"
    grep -q "finished=yes" "$work/out" || { echo "kernels.sh: the $k search did not finish" >&2; exit 1; }
    cat "$work/time" >>"$work/$k"
  done
done
python3 - "$work" "$rows" "$seed" "$threads" "${kernels[@]}" <<'EOF'
import statistics, sys
work, rows, seed, threads, kernels = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
times = {k: [float(x) for x in open(f"{work}/{k}")] for k in kernels}
base = statistics.median(times["avx2"])
print(f"INDELible family of {rows} copies, seed {seed}, {threads} threads, {len(times['avx2'])} runs each")
print("| kernel | fastest | median | median against AVX2 |")
print("|---|---|---|---|")
for k in kernels:
    med = statistics.median(times[k])
    print(f"| {k} | {min(times[k]):.2f} s | {med:.2f} s | {med / base:.2f} |")
EOF
