#!/usr/bin/env bash
# exact_over_hosts.sh: the exact search of one alignment across the three
# namespace hosts of scripts/pvm-hosts.sh against the same search in one
# process with as many threads as the virtual machine has workers. All hosts
# share this machine's cores, so the ratio measures the overhead of the
# search over PVM (units, messages, bounds relayed between hosts), not a
# speed-up. No timed assertion: it prints the times and the ratios.
#
# usage (as root, with openssh-server and pvm, after building):
#   bench/exact_over_hosts.sh [BUILD_DIR [ROWS [COLUMNS [SEED]]]]
# defaults: build 24 1000 1 (a 24-row alignment simulated along a random
# duplication history, tests/simulate). RUNS=3 runs of each (the median is
# reported).
#
# Three timings, each the whole brenvik run (reading, searching, writing):
#   in process     brenvik --threads W
#   running VM     brenvik --pvm on h0 joining a virtual machine of the
#                  three hosts that is already up (as on a cluster whose
#                  daemons stay up)
#   cold VM        brenvik --pvm --hostfile on h0: it starts the daemons
#                  (over ssh) for the run and halts them at the end
# The outputs of every run are checked to be the in-process ones.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rows=${2:-24}
cols=${3:-1000}
seed=${4:-1}
runs=${RUNS:-3}
brenvik=$build/src/brenvik
hosts=$here/scripts/pvm-hosts.sh
[ -x "$brenvik" ] && [ -x "$build/src/brenvik_exact_worker" ] ||
  { echo "exact_over_hosts: build brenvik and brenvik_exact_worker in $build first" >&2; exit 2; }

state=$(mktemp -d /tmp/bvkb-XXXXXX)  # short: each host's PVM_TMP lives under it
export BRENVIK_HOSTS_DIR=$state/hosts
work=$state/work
mkdir -p "$work"
finish() {
  "$hosts" down >/dev/null 2>&1 || true
  rm -rf "$state"
}
trap finish EXIT

"$hosts" up 2>/dev/null
"$build/bench/simulated_phylip" "$rows" "$cols" "$seed" >"$work/aln.phy"

now() { echo "${EPOCHREALTIME/./}"; }
# Runs "$@" RUNS times, each into a fresh output directory $work/$name;
# prints the median wall time in seconds and checks the outputs.
timed() {
  local name=$1 t0 t1 k
  shift
  local times=()
  for ((k = 0; k < runs; k++)); do
    rm -rf "${work:?}/$name"
    t0=$(now)
    "$@" "$work/aln.phy" --bootstrap 0 --out "$work/$name" --quiet >/dev/null
    t1=$(now)
    times+=($(((t1 - t0) / 1000)))
    if [ "$name" != local ]; then
      cmp -s "$work/local/best.trees" "$work/$name/best.trees" ||
        { echo "exact_over_hosts: $name found other trees than the run in process" >&2; exit 1; }
    fi
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

# The workers of the virtual machine: one per core of h0, one on h1 and h2.
workers=$(($(nproc) + 2))
local_ms=$(timed local "$brenvik" --threads "$workers")
cold_ms=$(timed cold "$hosts" on h0 "$brenvik" --pvm --hostfile "$BRENVIK_HOSTS_DIR/hostfile")
"$hosts" vm 2>/dev/null
warm_ms=$(timed warm "$hosts" on h0 "$brenvik" --pvm)
running=$(sed -n 's/^running: *//p' "$work/warm/brenvik.log")
"$hosts" halt

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "exact search of $rows rows x $cols columns (seed $seed), median of $runs runs"
echo "  in process, $workers threads:   $(ratio "$local_ms" 1000) s"
echo "  over 3 hosts, running VM:  $(ratio "$warm_ms" 1000) s  ratio $(ratio "$warm_ms" "$local_ms")"
echo "  over 3 hosts, cold VM:     $(ratio "$cold_ms" 1000) s  ratio $(ratio "$cold_ms" "$local_ms")"
echo "  (running VM: $running)"
