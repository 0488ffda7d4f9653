#!/usr/bin/env python3
"""Reads every tree file of a run with the readers biologists use.

usage: test_tree_readers.py BRENVIK ALIGNMENT WORKDIR

Runs BRENVIK on the first 24 columns of ALIGNMENT (tied best trees, tied
replicates), its names changed to need quoting in NEXUS ('_', '-'). Then:
  - every .nwk is read by ete3, Bio.Phylo and dendropy, each tree with the
    sequence names as leaves, and the three give the same splits;
  - bootstrap.nwk goes through PHYLIP's consense, whose tree has the splits
    of consensus.nwk;
  - trees.nex is read by Bio.Phylo and dendropy: bestK has the clusters of
    line k of best.nwk (rooted), majority and strict the splits of
    consensus.nwk and best.consensus.nwk, and each group's [&support=...]
    is consensus.nwk's label to within its rounding.
ete3 reads only NHX comments, consense only a bare weight: bootstrap.nwk's
weights "[0.333333]" are for consense, and ete3 is given its lines without
them. Exits 77 (skipped) when a reader is not installed.
"""
import os
import re
import shutil
import subprocess
import sys

try:
    import dendropy
    from Bio import Phylo
    from ete3 import Tree as EteTree
except ImportError as e:
    print("SKIP: %s (scripts/install-deps.sh installs the readers)" % e)
    sys.exit(77)

CONSENSE = "/usr/lib/phylip/bin/consense"
WEIGHT = re.compile(r"\[[0-9.]+\];\s*$")


def splits(leaf_sets, names):
    """Non-trivial splits as the side without names[0]."""
    out = set()
    for s in leaf_sets:
        side = frozenset(s) if names[0] not in s else frozenset(set(names) - set(s))
        if 1 < len(side) < len(names) - 1:
            out.add(side)
    return out


def ete_clusters(line):
    t = EteTree(WEIGHT.sub(";", line.strip()), format=1)
    return [n.get_leaf_names() for n in t.traverse() if not n.is_leaf()]


def phylo_clusters(tree):
    # Bio.Phylo keeps the quotes of a TRANSLATE name holding punctuation
    # ('g3-b'), which NEXUS asks for: they are not part of the name.
    def unquoted(name):
        return name[1:-1].replace("''", "'") if len(name) > 1 and name[0] == name[-1] == "'" else name
    return [[unquoted(c.name) for c in n.get_terminals()] for n in tree.get_nonterminals()]


def dendropy_clusters(tree):
    return [[l.taxon.label for l in n.leaf_nodes()] for n in tree.internal_nodes()]


def fail(message):
    sys.exit("FAIL: " + message)


def read_newick(path, names):
    """Each tree's splits, the same from the three readers."""
    lines = [l for l in open(path, encoding="utf-8") if l.strip()]
    ete = [ete_clusters(l) for l in lines]
    phylo = [phylo_clusters(t) for t in Phylo.parse(path, "newick")]
    dend = [dendropy_clusters(t) for t in
            dendropy.TreeList.get(path=path, schema="newick", preserve_underscores=True)]
    if not (len(ete) == len(phylo) == len(dend) == len(lines)):
        fail("%s: %d lines, ete3 %d, Bio.Phylo %d, dendropy %d trees"
             % (path, len(lines), len(ete), len(phylo), len(dend)))
    out = []
    for k in range(len(lines)):
        for reader, got in zip(("ete3", "Bio.Phylo", "dendropy"), (ete[k], phylo[k], dend[k])):
            if set(max(got, key=len)) != set(names):
                fail("%s line %d: %s reads the leaves %r" % (path, k + 1, reader, max(got, key=len)))
        s = [splits(c, names) for c in (ete[k], phylo[k], dend[k])]
        if not s[0] == s[1] == s[2]:
            fail("%s line %d: the readers disagree: %r" % (path, k + 1, s))
        out.append((s[0], [frozenset(c) for c in ete[k]]))
    return out


def consense_splits(path, names, workdir):
    d = os.path.join(workdir, "consense")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    shutil.copyfile(path, os.path.join(d, "intree"))
    done = subprocess.run([CONSENSE], cwd=d, input=b"C\nC\nY\n", stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    if done.returncode != 0 or not os.path.exists(os.path.join(d, "outtree")):
        fail("consense refuses bootstrap.nwk: " + done.stdout.decode(errors="replace")[-500:])
    return splits(phylo_clusters(Phylo.read(os.path.join(d, "outtree"), "newick")), names)


def check_nexus(run, names, best, majority, strict):
    path = os.path.join(run, "trees.nex")
    phylo = {t.name: t for t in Phylo.parse(path, "nexus")}
    dend = {t.label: t for t in dendropy.TreeList.get(path=path, schema="nexus")}
    expected = ["best%d" % (k + 1) for k in range(len(best))] + ["majority"]
    expected += ["strict"] if strict else []
    for reader, trees in (("Bio.Phylo", phylo), ("dendropy", dend)):
        if sorted(trees) != sorted(expected):
            fail("trees.nex: %s reads the trees %r, expected %r" % (reader, sorted(trees), expected))
    for k, (_, clusters) in enumerate(best):
        name = "best%d" % (k + 1)
        if not dend[name].is_rooted:
            fail("trees.nex: %s is not rooted for dendropy" % name)
        for reader, got in (("Bio.Phylo", phylo_clusters(phylo[name])),
                            ("dendropy", dendropy_clusters(dend[name]))):
            if sorted(map(sorted, got)) != sorted(map(sorted, clusters)):
                fail("trees.nex: %s read by %s differs from best.nwk line %d" % (name, reader, k + 1))
    for name, (want, labels) in (("majority", majority), ("strict", strict)):
        if want is None:
            continue
        for reader, got in (("Bio.Phylo", phylo_clusters(phylo[name])),
                            ("dendropy", dendropy_clusters(dend[name]))):
            if splits(got, names) != want:
                fail("trees.nex: %s read by %s has other splits than its .nwk" % (name, reader))
        for node in dend[name].internal_nodes():
            side = splits([[l.taxon.label for l in node.leaf_nodes()]], names)
            if not side:
                continue
            value = node.annotations.get_value("support")
            if value is None:
                fail("trees.nex: a group of %s has no support annotation" % name)
            label = labels.get(next(iter(side)))
            if label is not None and abs(float(value) - label) > 0.55:
                fail("trees.nex: %s support %s against the label %s" % (name, value, label))
    print("trees.nex: %d best trees and the consensus trees read alike by Bio.Phylo and dendropy"
          % len(best))


def labelled_splits(path, names):
    """The splits of a consensus .nwk with their support labels (dendropy)."""
    tree = dendropy.Tree.get(path=path, schema="newick", preserve_underscores=True)
    labels = {}
    for node in tree.internal_nodes():
        side = splits([[l.taxon.label for l in node.leaf_nodes()]], names)
        if side and node.label:
            labels[next(iter(side))] = float(node.label)
    return splits(dendropy_clusters(tree), names), labels


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    brenvik, alignment, workdir = sys.argv[1:]
    os.makedirs(workdir, exist_ok=True)
    lines = open(alignment, encoding="utf-8").read().split("\n")
    count = int(lines[0].split()[0])  # interleaved PHYLIP: the first block's rows
    rows = [(l.split()[0], "".join(l.split()[1:])[:24]) for l in lines[1:1 + count]]
    renamed = {0: "gene_1", 1: "g2.x", 2: "g3-b"}
    rows = [(renamed.get(k, n), s) for k, (n, s) in enumerate(rows)]
    names = [n for n, _ in rows]
    fasta = os.path.join(workdir, "family.fasta")
    with open(fasta, "w", encoding="utf-8") as f:
        f.write("".join(">%s\n%s\n" % r for r in rows))
    run = os.path.join(workdir, "run")
    subprocess.run([brenvik, fasta, "--bootstrap", "30", "--seed", "5", "--out", run, "--force"],
                   check=True, stdout=subprocess.DEVNULL)
    read = {}
    for name in sorted(os.listdir(run)):
        if name.endswith(".nwk"):
            read[name] = read_newick(os.path.join(run, name), names)
            print("%s: %d trees read alike by ete3, Bio.Phylo and dendropy" % (name, len(read[name])))
    for must in ("best.nwk", "bootstrap.nwk", "consensus.nwk", "best.consensus.nwk"):
        if must not in read:
            fail("the run wrote no " + must)
    if not any(WEIGHT.search(l) for l in open(os.path.join(run, "bootstrap.nwk"))):
        fail("no replicate has tied trees: the weights are not read")
    if len(read["best.nwk"]) < 2:
        fail("the best trees are not tied: best.consensus.nwk is not read")
    majority = labelled_splits(os.path.join(run, "consensus.nwk"), names)
    if os.path.exists(CONSENSE):
        if consense_splits(os.path.join(run, "bootstrap.nwk"), names, workdir) != majority[0]:
            fail("consense's tree of bootstrap.nwk differs from consensus.nwk")
        print("bootstrap.nwk: consense's tree has the splits of consensus.nwk")
    strict = labelled_splits(os.path.join(run, "best.consensus.nwk"), names)
    strict = (strict[0], {s: 100.0 for s in strict[0]})
    check_nexus(run, names, read["best.nwk"], majority, strict)
    return 0


if __name__ == "__main__":
    sys.exit(main())
