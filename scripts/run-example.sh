#!/usr/bin/env bash
# Installs what is missing, builds brenvik, and runs it on a bundled example:
# the best duplication trees of examples/tandem9.aln with the support of their
# splits over 100 bootstrap replicates, searched in this process.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target brenvik brenvik_slave
./build/src/brenvik examples/tandem9.aln --bootstrap 100 --out example-run --force
echo "results in example-run/"
