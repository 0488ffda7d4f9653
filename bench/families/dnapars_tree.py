#!/usr/bin/python3
"""Runs PHYLIP's dnapars (Debian package phylip) on a FASTA alignment and writes
its most-parsimonious trees as rooted Newick, the reference that brenvik's
unconstrained search is measured against.

dnapars scores a gap '-' as a fifth state; brenvik scores it as any base. So
that both search for the same optimum, each gap is given to dnapars as N (any
of A C G T). dnapars runs with its default settings (input order, its more
thorough search, up to 100 tied trees kept); its trees are unrooted and are
rooted here on the first row's branch with Biopython, as brenvik's given trees
must be rooted. Names must be unique within their first 10 characters
(PHYLIP's strict names).

  dnapars_tree.py ALIGNMENT.fasta OUT.nwk

Prints one line: steps=S (the total dnapars reports) seconds=T (its run time)
trees=K.
"""
import io
import os
import re
import subprocess
import sys
import tempfile
import time

from Bio import Phylo, SeqIO

DNAPARS = "/usr/lib/phylip/bin/dnapars"


def strict_phylip(records):
    names = [r.id[:10] for r in records]
    if len(set(names)) != len(names):
        sys.exit("dnapars_tree.py: names are not unique in their first 10 characters")
    lines = ["%d %d" % (len(records), len(records[0].seq))]
    for name, r in zip(names, records):
        lines.append("%-10s%s" % (name, str(r.seq).upper().replace("-", "N")))
    return "\n".join(lines) + "\n", names


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    fasta, out = sys.argv[1], sys.argv[2]
    records = list(SeqIO.parse(fasta, "fasta"))
    text, names = strict_phylip(records)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "infile"), "w") as f:
            f.write(text)
        start = time.monotonic()
        # The menu's settings are accepted as they are: "Y".
        subprocess.run([DNAPARS], input="Y\n", text=True, cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        seconds = time.monotonic() - start
        with open(os.path.join(work, "outfile")) as f:
            steps = re.search(r"requires a total of\s+([0-9.]+)", f.read()).group(1)
        trees = list(Phylo.parse(os.path.join(work, "outtree"), "newick"))
    for tree in trees:
        tree.root_with_outgroup(names[0])
    buf = io.StringIO()
    Phylo.write(trees, buf, "newick")
    with open(out, "w") as f:
        f.write(buf.getvalue())
    print("steps=%d seconds=%.3f trees=%d" % (round(float(steps)), seconds, len(trees)))


main()
