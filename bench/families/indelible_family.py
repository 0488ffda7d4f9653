#!/usr/bin/env python3
"""Writes a realistic tandem family: an alignment of N copies, rows in chromosome
order, simulated by INDELible (Debian package indelible) along a random
duplication history.

The history: one ancestral copy; events that each duplicate a run of adjacent
copies in tandem (the second copies of the run inserted right after it) until
there are N copies. Every copy's branch grows by RATE substitutions per site
between two events and after the last. INDELible then evolves a root sequence
of LENGTH bases along that tree under HKY (kappa 2) with gamma rates (alpha 0.5,
4 categories) and indels (insertion and deletion rates 0.05 each, geometric
lengths with mean 2.5), and the true alignment is written as FASTA, rows c1..cN
in chromosome order. With --tree, the history is also written in Newick; with
--history, as the reductions that read it backwards (the last duplication
first), one "position half" line each: the event that copied the run of
`half` copies starting at `position` (from 0) is the reduction of the block of
2*half nodes at that position.

  indelible_family.py N SEED OUT.fasta [--rate 0.08] [--length 1000] [--tree OUT.nwk]
                      [--history OUT.txt]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile


class Node:
    def __init__(self):
        self.children = []
        self.branch = 0.0
        self.name = None


def duplication_history(n, seed, rate):
    """The root of a random duplication tree of n copies, its leaves named
    c1..cn in chromosome order, and its events (first, length) in order."""
    rng = random.Random(seed)
    root = Node()
    copies = [root]
    events = []

    def step():
        for c in copies:
            c.branch += rate

    while len(copies) < n:
        step()
        m = len(copies)
        first = rng.randrange(m)
        length = 1 + rng.randrange(min(m - first, n - m))
        events.append((first, length))
        firsts, seconds = [], []
        for copy in copies[first:first + length]:
            a, b = Node(), Node()
            copy.children = [a, b]
            firsts.append(a)
            seconds.append(b)
        copies[first:first + length] = firsts + seconds
    step()
    for i, leaf in enumerate(copies):
        leaf.name = "c%d" % (i + 1)
    return root, events


def newick(node, top=True):
    if not node.children:
        text = node.name
    else:
        text = "(" + ",".join(newick(c, False) for c in node.children) + ")"
    return text + ";" if top else "%s:%.6f" % (text, node.branch)


CONTROL = """[TYPE] NUCLEOTIDE 1
[SETTINGS]
  [output] PHYLIP
  [randomseed] {seed}
[MODEL] family
  [submodel] HKY 2.0
  [rates] 0 0.5 4
  [indelmodel] NB 0.4 1
  [insertrate] 0.05
  [deleterate] 0.05
[TREE] history {tree}
[PARTITIONS] p
  [history family {length}]
[EVOLVE] p 1 out
"""


def simulate(tree, seed, length):
    """The rows of INDELible's true alignment, by name."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "control.txt"), "w") as f:
            f.write(CONTROL.format(seed=seed, tree=tree, length=length))
        subprocess.run(["indelible"], cwd=work, check=True, stdout=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL)
        rows = {}
        with open(os.path.join(work, "out_TRUE.phy")) as f:
            lines = [l.split() for l in f if l.strip()]
        for fields in lines[1:]:
            rows[fields[0]] = "".join(fields[1:]).replace("*", "-")
        return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("copies", type=int)
    ap.add_argument("seed", type=int)
    ap.add_argument("out")
    ap.add_argument("--rate", type=float, default=0.08)
    ap.add_argument("--length", type=int, default=1000)
    ap.add_argument("--tree")
    ap.add_argument("--history")
    a = ap.parse_args()
    if a.copies < 2:
        sys.exit("indelible_family.py: 2 copies or more")
    root, events = duplication_history(a.copies, a.seed, a.rate)
    tree = newick(root)
    rows = simulate(tree, a.seed + 1, a.length)
    with open(a.out, "w") as f:
        for i in range(1, a.copies + 1):
            f.write(">c%d\n%s\n" % (i, rows["c%d" % i]))
    if a.tree:
        with open(a.tree, "w") as f:
            f.write(tree + "\n")
    if a.history:
        with open(a.history, "w") as f:
            for first, length in reversed(events):
                f.write("%d %d\n" % (first, length))


if __name__ == "__main__":
    main()
