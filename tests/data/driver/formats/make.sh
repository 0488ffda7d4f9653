#!/usr/bin/env bash
# Remakes the format fixtures from examples/tandem6.fasta with real tools:
# Biopython's Bio.AlignIO writers (NEXUS, Clustal, PHYLIP sequential) and
# PHYLIP's seqboot (rewrite: the alignment in its sequential and interleaved
# layout and as NEXUS; bootstrap: 3 replicates, seed 5, in both layouts).
# Every alignment here must read to the rows and names of tandem6.fasta.
#   bash tests/data/driver/formats/make.sh   (needs python3-biopython, phylip, gzip)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fasta=$here/../../../../examples/tandem6.fasta
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - "$fasta" "$here" <<'PY'
import sys
from Bio import AlignIO
alignment = AlignIO.read(sys.argv[1], "fasta")
for record in alignment:
    record.annotations["molecule_type"] = "DNA"
for fmt, name in [("nexus", "biopython.nex"), ("clustal", "biopython.aln"),
                  ("phylip-sequential", "biopython_sequential.phy")]:
    AlignIO.write(alignment, f"{sys.argv[2]}/{name}", fmt)
PY

# seqboot reads "infile" (sequential, strict names) and writes "outfile".
# Menu: J five times = rewrite, P = NEXUS output, I = toggle the layout,
# R = number of replicates, 0 = plain terminal, 2 = no progress lines.
cp "$here/biopython_sequential.phy" infile
seqboot() {
  rm -f outfile
  printf "$1" | /usr/lib/phylip/bin/seqboot >/dev/null
  mv outfile "$here/$2"
}
seqboot 'J\nJ\nJ\nJ\nJ\nI\n0\n2\nY\n' seqboot_interleaved.phy
seqboot 'J\nJ\nJ\nJ\nJ\n0\n2\nY\n' seqboot_sequential.phy
seqboot 'J\nJ\nJ\nJ\nJ\nP\n0\n2\nY\n' seqboot_interleaved.nex
seqboot 'R\n3\nI\n0\n2\nY\n5\n' seqboot_replicates_sequential.phy
seqboot 'R\n3\n0\n2\nY\n5\n' seqboot_replicates_interleaved.phy
gzip -9 -n -c "$here/biopython.aln" > "$here/biopython.aln.gz"
