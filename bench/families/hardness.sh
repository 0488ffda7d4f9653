#!/usr/bin/env bash
# hardness.sh: what makes the exact search hard, measured. Each case is one
# whole brenvik run (no bootstrap) on 2 threads under a time limit; a run the
# limit cuts short gives its proven lower bound and gap instead of a proof.
# Prints one Markdown table row per case: the alignment, its columns, the
# wall time, the partial histories explored (summary.json `explored`, the
# machine-independent measure of the work), the peak memory (resident set),
# the best score, the proven lower bound and whether the best is proven.
#
# usage (after building; needs indelible and python3):
#   bench/families/hardness.sh [BUILD_DIR [LIMIT]]
# defaults: build, 120s. CASES overrides the cases, as space-separated
# words: fam:N:SEED (an INDELible family, indelible_family.py N SEED),
# random:ROWS:COLUMNS:SEED (unrelated rows of few bases: little signal),
# same:ROWS:COLUMNS (identical rows: every tree ties).
# RUN overrides how brenvik runs (default "--threads 2"): RUN="--pvm
# --workers 2" farms each search out to two exact workers (PVM_ALLOW_ROOT=1
# as root; the peak memory is then brenvik's own, not its workers').
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
limit=${2:-120s}
read -r -a run <<<"${RUN:---threads 2}"
cases=${CASES:-"fam:16:11 fam:16:13 fam:18:11 fam:18:13 fam:20:11 fam:20:13 fam:22:11 \
fam:24:11 fam:28:11 random:15:100:1 random:17:100:1 same:13:100"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes the alignment of case $1 to $2.
alignment() {
  local kind a b c
  IFS=: read -r kind a b c <<<"$1"
  case $kind in
    fam) python3 "$here/bench/families/indelible_family.py" "$a" "$b" "$2" >/dev/null ;;
    random) python3 - "$a" "$b" "$c" >"$2" <<'EOF'
import random, sys
rows, cols, seed = map(int, sys.argv[1:])
rng = random.Random(seed)
print(rows, cols)
for r in range(rows):
    print("r%d" % (r + 1), "".join(rng.choice("ACGT") for _ in range(cols)))
EOF
    ;;
    same) python3 - "$a" "$b" >"$2" <<'EOF'
import random, sys
rows, cols = map(int, sys.argv[1:])
row = "".join(random.Random(1).choice("ACGT") for _ in range(cols))
print(rows, cols)
for r in range(rows):
    print("r%d" % (r + 1), row)
EOF
    ;;
    *) echo "hardness.sh: unknown case $1" >&2; exit 2 ;;
  esac
}

echo "| alignment | columns | time | explored | peak memory | best | lower bound | proven |"
echo "|---|---|---|---|---|---|---|---|"
for c in $cases; do
  file="$work/${c//:/_}"
  case $c in fam:*) file="$file.fasta" ;; *) file="$file.phy" ;; esac
  alignment "$c" "$file"
  out="$work/out_${c//:/_}"
  /usr/bin/time -f "%e %M" -o "$work/time" "$build/src/brenvik" "$file" --bootstrap 0 \
    "${run[@]}" --time-limit "$limit" --out "$out" >/dev/null 2>"$work/err" || {
    echo "| $c | run failed: $(tail -1 "$work/err") |"
    continue
  }
  read -r seconds kib <"$work/time"
  python3 - "$c" "$out/summary.json" "$seconds" "$kib" <<'EOF'
import json, sys
case, path, seconds, kib = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
s = json.load(open(path))
cols = s.get("alignment", {}).get("columns", "")
print("| %s | %s | %.1f s | %s | %.0f MiB | %s | %s | %s |" % (
    case, cols, seconds, format(s["explored"], ","), kib / 1024, s["best_score"],
    s["lower_bound"], "yes" if s["proven_optimal"] else "no (gap %.1f%%)" % s["gap"]))
EOF
done
