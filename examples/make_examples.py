#!/usr/bin/env python3
"""Simulates the example alignments of brenvik along known duplication histories.

Each example starts from one random ancestral copy of NCOLS bases. Duplication
events then follow one another; an event takes a run of adjacent copies and
duplicates it in tandem (unequal recombination): the copies of the run keep
their places and their second copies are inserted, in the same order, right
after the run. Between two events, and after the last one, every copy evolves
for one time step: each base changes, with probability RATE, to one of the
three other bases, and with probability INDEL a run of 1 to 6 bases is deleted
(shown as gaps, so the alignment is known exactly). The copies are written in
their final order along the chromosome, named g1, g2, ...; the true history
goes to a Newick file beside each alignment.

Run from the top directory: python3 examples/make_examples.py
The output is the same on every run (fixed seeds).
"""

import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


class Node:
    def __init__(self, children=None):
        self.children = children or []


def simulate(events, ncols, rate, indel, seed):
    rng = random.Random(seed)
    bases = "ACGT"
    root = Node()
    copies = [(root, [rng.choice(bases) for _ in range(ncols)])]

    def evolve():
        for _, seq in copies:
            for c in range(ncols):
                if seq[c] != "-" and rng.random() < rate:
                    seq[c] = rng.choice([b for b in bases if b != seq[c]])
            if rng.random() < indel:
                start = rng.randrange(ncols)
                for c in range(start, min(ncols, start + rng.randint(1, 6))):
                    seq[c] = "-"

    for first, last in events:
        evolve()
        run = copies[first:last + 1]
        seconds = []
        for k, (node, seq) in enumerate(run):
            a, b = Node(), Node()
            node.children = [a, b]
            run[k] = (a, seq)
            seconds.append((b, list(seq)))
        copies = copies[:first] + run + seconds + copies[last + 1:]
    evolve()

    names = {}
    for k, (node, _) in enumerate(copies):
        names[id(node)] = "g%d" % (k + 1)

    def newick(node):
        if not node.children:
            return names[id(node)]
        return "(" + ",".join(newick(c) for c in node.children) + ")"

    rows = [("g%d" % (k + 1), "".join(seq)) for k, (_, seq) in enumerate(copies)]
    # The first event of every history is the duplication of the ancestral
    # copy itself: the root of the tree.
    return rows, newick(root) + ";"


def write_phylip(path, rows):
    with open(path, "w") as f:
        f.write("%d %d\n" % (len(rows), len(rows[0][1])))
        for name, seq in rows:
            f.write("%-10s %s\n" % (name, seq))


def write_fasta(path, rows):
    with open(path, "w") as f:
        for name, seq in rows:
            f.write(">%s\n" % name)
            for k in range(0, len(seq), 60):
                f.write(seq[k:k + 60] + "\n")


def write_native(path, rows, block=60):
    # Header "rows columns"; blocks of one line per row, whose first 11
    # characters hold the name; one blank line between blocks.
    ncols = len(rows[0][1])
    with open(path, "w") as f:
        f.write("%d %d\n" % (len(rows), ncols))
        for start in range(0, ncols, block):
            if start > 0:
                f.write("\n")
            for name, seq in rows:
                part = seq[start:start + block]
                groups = " ".join(part[k:k + 10] for k in range(0, len(part), 10))
                f.write("%-10s %s\n" % (name if start == 0 else "", groups))


# (file, writer, events, columns, rate, indel probability, seed). Events are
# (first, last) leaf positions of the run duplicated, counted from 0; the
# first event duplicates the single ancestral copy.
EXAMPLES = [
    ("tandem6.fasta", write_fasta, [(0, 0), (0, 1), (3, 3), (1, 1)], 300, 0.03, 0.0, 6),
    ("tandem7.phy", write_phylip, [(0, 0), (1, 1), (0, 2), (4, 4)], 400, 0.03, 0.1, 7),
    ("tandem9.aln", write_native,
     [(0, 0), (0, 1), (1, 2), (0, 0), (5, 6)], 500, 0.025, 0.1, 9),
]


def main():
    for name, writer, events, ncols, rate, indel, seed in EXAMPLES:
        rows, history = simulate(events, ncols, rate, indel, seed)
        writer(os.path.join(HERE, name), rows)
        base = os.path.splitext(name)[0]
        with open(os.path.join(HERE, base + ".history.nwk"), "w") as f:
            f.write(history + "\n")
        print("%s: %d copies, %d columns, history %s" % (name, len(rows), ncols, history))


if __name__ == "__main__":
    main()
