#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build-fuzz
# and runs each one for a while from a copy of its seed corpus.
#
#   scripts/fuzz.sh [SECONDS-PER-TARGET [TARGET...]]
#
# SECONDS-PER-TARGET defaults to 60. The targets are the directories of
# fuzz/corpus/ (one per target), all of them unless some are named. Fails when
# a target crashes, leaks, times out or breaks one of its checks; the input
# that did it is left in build-fuzz/artifacts/<target>/ (replay it with
# build-fuzz/fuzz/<target> FILE, and keep it in fuzz/regressions/<target>/).
# Inputs that reached new code are left in build-fuzz/corpus-run/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

echo "== build the fuzz targets (clang)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRENVIK_FUZZ=ON -DBRENVIK_BUILD_TESTS=OFF -DBRENVIK_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j 2 --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
  work=build-fuzz/corpus-run/$target
  artifacts=build-fuzz/artifacts/$target
  rm -rf "$work" "$artifacts"
  mkdir -p "$work" "$artifacts"
  cp fuzz/corpus/"$target"/* "$work"/
  echo "== $target: ${seconds}s"
  if ! build-fuzz/fuzz/"$target" "$work" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -artifact_prefix="$artifacts"/ -print_final_stats=1 >"build-fuzz/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 60 "build-fuzz/$target.log"
    echo "$target: FAILED; the input is in $artifacts/"
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )' "build-fuzz/$target.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no fault found (${#targets[@]} targets, ${seconds}s each)"
