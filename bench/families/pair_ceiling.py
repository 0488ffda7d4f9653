#!/usr/bin/env python3
"""How much any bound made of column pairs could give over the leaves.

usage: bench/families/pair_ceiling.py ALIGNMENT.fasta

Prints, over the leaves (every copy a node of one base per column, gaps any
base):
  per-column  the sum over columns of the distinct bases minus one;
  greedy      what the pair term adds with disjoint pairs chosen greedily,
              the largest first (the search's choice, without its window);
  ceiling     a total of extra changes per column that meets every pair's
              count (count(i, j) <= extra(i) + extra(j)): no bound built
              from the pairs' counts, however the pairs are chosen or
              grouped, can add more than this.
A pair's count is the search's: edges minus bases plus one of the graph of
base combinations the two columns show, or one for two bases of each in all
four combinations.
"""
import itertools
import sys


def read_fasta(path):
    rows = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                rows.append("")
            elif rows:
                rows[-1] += line.upper()
    return rows


def pair_count(x, y):
    """x, y: base -> set of rows showing it."""
    combos = {(a, c) for a, ra in x.items() for c, rc in y.items() if ra & rc}
    if not combos:
        return 0
    firsts = {a for a, _ in combos}
    seconds = {c for _, c in combos}
    cycles = len(combos) + 1 - len(firsts) - len(seconds)
    four = any({(a, c), (a, d), (b, c), (b, d)} <= combos
               for a, b in itertools.combinations(sorted(firsts), 2)
               for c, d in itertools.combinations(sorted(seconds), 2))
    return max(cycles, 1 if four else 0)


def main():
    rows = read_fasta(sys.argv[1])
    columns = []
    for j in range(len(rows[0])):
        bases = {}
        for r, row in enumerate(rows):
            if row[j] in "ACGT":
                bases.setdefault(row[j], set()).add(r)
        columns.append(bases)
    per_column = sum(max(len(c) - 1, 0) for c in columns)
    varied = [j for j, c in enumerate(columns) if len(c) >= 2]
    need = {}
    for i, j in itertools.combinations(varied, 2):
        count = pair_count(columns[i], columns[j])
        if count > 0:
            need[(i, j)] = count

    taken, greedy = set(), 0
    for (i, j), count in sorted(need.items(), key=lambda kv: -kv[1]):
        if i not in taken and j not in taken:
            taken |= {i, j}
            greedy += count

    # A feasible cover: meet each pair's count, largest first, on the column
    # with the most to meet; then lower each column as far as its pairs allow.
    extra = dict.fromkeys(varied, 0)
    weight = dict.fromkeys(varied, 0)
    partners = {j: [] for j in varied}
    for (i, j), count in need.items():
        weight[i] += count
        weight[j] += count
        partners[i].append((j, count))
        partners[j].append((i, count))
    for (i, j), count in sorted(need.items(), key=lambda kv: -kv[1]):
        short = count - extra[i] - extra[j]
        if short > 0:
            extra[i if weight[i] >= weight[j] else j] += short
    lowered = True
    while lowered:
        lowered = False
        for v in varied:
            least = max([count - extra[u] for u, count in partners[v]] + [0])
            if least < extra[v]:
                extra[v] = least
                lowered = True
    assert all(extra[i] + extra[j] >= count for (i, j), count in need.items())

    print(f"columns {len(columns)}, varied {len(varied)}, pairs in conflict {len(need)}")
    print(f"per-column {per_column}")
    print(f"greedy     {greedy}")
    print(f"ceiling    {sum(extra.values())}")


if __name__ == "__main__":
    main()
