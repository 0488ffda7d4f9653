#include "engines/heuristic/work_tree.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace brenvik::heuristic {

namespace {

void replaceChild(WorkTree &t, int v, int from, int to) {
  auto &k = t.kids[static_cast<std::size_t>(v)];
  k[k[0] == from ? 0 : 1] = static_cast<NodeId>(to);
}

// Puts `node` where `old` hangs (under old's parent, or as the root).
void takePlace(WorkTree &t, int node, int old) {
  const int up = t.parent[static_cast<std::size_t>(old)];
  t.parent[static_cast<std::size_t>(node)] = static_cast<NodeId>(up);
  if (up < 0) {
    t.root = node;
  } else {
    replaceChild(t, up, old, node);
  }
}

}  // namespace

bool validate(const WorkTree &t) {
  if (t.n < 1 || t.n > kMaxExactRows || t.root < 0 || t.root >= t.nodes()) return false;
  if (t.parent[static_cast<std::size_t>(t.root)] != -1) return false;
  for (int v = 0; v < t.nodes(); ++v) {
    if (v == t.root) continue;
    const int p = t.parent[static_cast<std::size_t>(v)];
    if (p < t.n || p >= t.nodes()) return false;
    const auto &k = t.kids[static_cast<std::size_t>(p)];
    if ((k[0] == v) == (k[1] == v)) return false;
    // Reaches the root within as many steps as there are nodes.
    int u = v, steps = 0;
    while (u != t.root && steps++ < t.nodes()) u = t.parent[static_cast<std::size_t>(u)];
    if (u != t.root) return false;
  }
  return true;
}

int preorder(const WorkTree &t, int top, NodeId *out) {
  int count = 0;
  out[count++] = static_cast<NodeId>(top);
  for (int read = 0; read < count; ++read) {
    const int v = out[read];
    if (t.isLeaf(v)) continue;
    out[count++] = t.kids[static_cast<std::size_t>(v)][0];
    out[count++] = t.kids[static_cast<std::size_t>(v)][1];
  }
  return count;
}

bool inSubtree(const WorkTree &t, int y, int x) {
  for (int u = y; u >= 0; u = t.parent[static_cast<std::size_t>(u)]) {
    if (u == x) return true;
  }
  return false;
}

void regraft(WorkTree &t, int x, int y) {
  const int p = t.parent[static_cast<std::size_t>(x)];
  const int s = t.sibling(x);
  takePlace(t, s, p);
  takePlace(t, p, y);
  t.kids[static_cast<std::size_t>(p)] = {static_cast<NodeId>(y), static_cast<NodeId>(x)};
  t.parent[static_cast<std::size_t>(y)] = static_cast<NodeId>(p);
}

void rerootAbove(WorkTree &t, int v) {
  const int r = t.root;
  if (t.parent[static_cast<std::size_t>(v)] == r) return;  // the same edge
  // The path v = u0, u1, ... up to the root's child turns over: each u_i
  // (i >= 1) keeps its other child and takes the next node of the path as a
  // child, the last one the root's other child; the root takes u0 and u1.
  std::array<NodeId, kMaxNodes> path{};
  int length = 0;
  for (int u = v; u != r; u = t.parent[static_cast<std::size_t>(u)]) {
    path[static_cast<std::size_t>(length++)] = static_cast<NodeId>(u);
  }
  const int other = t.sibling(path[static_cast<std::size_t>(length - 1)]);
  for (int i = 1; i < length; ++i) {
    const int u = path[static_cast<std::size_t>(i)];
    const int next = i + 1 < length ? path[static_cast<std::size_t>(i + 1)] : other;
    replaceChild(t, u, path[static_cast<std::size_t>(i - 1)], next);
    t.parent[static_cast<std::size_t>(next)] = static_cast<NodeId>(u);
  }
  t.kids[static_cast<std::size_t>(r)] = {static_cast<NodeId>(v), path[1]};
  t.parent[static_cast<std::size_t>(v)] = static_cast<NodeId>(r);
  t.parent[static_cast<std::size_t>(path[1])] = static_cast<NodeId>(r);
}

int reduceSiblingBlocks(const WorkTree &t, Reduction *out, int &m) {
  const int n = t.n;
  // The nodes left in chromosome order, the position of each node among
  // them (-1 for a node not among them), and the nodes still to examine:
  // every block holds a node made after the last reduction that touched its
  // neighbours, so examining each node once, when it is made, finds them all.
  std::array<NodeId, kMaxExactRows> left{};
  std::array<int, kMaxNodes> at{};
  std::array<NodeId, kMaxNodes> todo{};
  at.fill(-1);
  int pending = 0;
  for (int p = n - 1; p >= 0; --p) {
    left[static_cast<std::size_t>(p)] = static_cast<NodeId>(p);
    at[static_cast<std::size_t>(p)] = p;
    todo[static_cast<std::size_t>(pending++)] = static_cast<NodeId>(p);
  }
  m = n;
  int count = 0;
  auto position = [&](int v) { return at[static_cast<std::size_t>(v)]; };
  // Node i pairs with node i+d as siblings.
  auto paired = [&](int i, int d) {
    return i + d < m && position(t.sibling(left[static_cast<std::size_t>(i)])) == i + d;
  };
  while (pending > 0 && m > 1) {
    const int v = todo[static_cast<std::size_t>(--pending)];
    const int q = position(v);
    if (q < 0) continue;  // reduced since
    const int j = position(t.sibling(v));
    if (j < 0) continue;  // its sibling is examined when it is made
    // The run of pairs at distance d around the pair of v; no run is longer
    // than d (the node d after its start pairs backwards), and a run of d is
    // a block.
    const int d = j > q ? j - q : q - j;
    int first = std::min(q, j), end = first + 1;
    while (first > 0 && paired(first - 1, d)) --first;
    while (paired(end, d)) ++end;
    if (end - first < d) continue;
    for (int i = first; i < first + d; ++i) {
      const std::size_t a = static_cast<std::size_t>(i);
      const int up = t.parent[static_cast<std::size_t>(left[a])];
      at[static_cast<std::size_t>(left[a])] = -1;
      at[static_cast<std::size_t>(left[a + static_cast<std::size_t>(d)])] = -1;
      left[a] = static_cast<NodeId>(up);
      at[static_cast<std::size_t>(up)] = i;
      todo[static_cast<std::size_t>(pending++)] = static_cast<NodeId>(up);
    }
    for (int i = first + 2 * d; i < m; ++i) {
      left[static_cast<std::size_t>(i - d)] = left[static_cast<std::size_t>(i)];
      at[static_cast<std::size_t>(left[static_cast<std::size_t>(i - d)])] = i - d;
    }
    m -= d;
    out[count++] = Reduction{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(d)};
  }
  return count;
}

int historyOf(const WorkTree &t, Reduction *out) {
  int m = 0;
  const int count = reduceSiblingBlocks(t, out, m);
  return m == 1 ? count : -1;
}

int replayHistory(int n, const Reduction *history, int count, WorkTree &t, NodeId *left) {
  t.n = n;
  t.parent.fill(-1);
  int m = n;
  for (int p = 0; p < n; ++p) left[p] = static_cast<NodeId>(p);
  int next = n;
  for (int r = 0; r < count; ++r) {
    const int p = history[r].position, k = history[r].half;
    for (int j = 0; j < k; ++j) {
      const int v = next++;
      const NodeId a = left[p + j], b = left[p + k + j];
      t.kids[static_cast<std::size_t>(v)] = {a, b};
      t.parent[static_cast<std::size_t>(a)] = static_cast<NodeId>(v);
      t.parent[static_cast<std::size_t>(b)] = static_cast<NodeId>(v);
      left[p + j] = static_cast<NodeId>(v);
    }
    for (int j = p + 2 * k; j < m; ++j) left[j - k] = left[j];
    m -= k;
  }
  t.root = m == 1 ? left[0] : -1;
  return m;
}

ExactTree exactTreeOf(const WorkTree &t) {
  std::array<Reduction, kMaxExactRows> history{};
  const int count = historyOf(t, history.data());
  if (count < 0) throw std::logic_error("exactTreeOf: not a duplication tree");
  return treeOfHistory(t.n, std::vector<Reduction>(history.begin(), history.begin() + count));
}

WorkTree workTreeOf(const ExactTree &e, int n) {
  WorkTree t;
  t.n = n;
  // Slot v of the record: internal slots 0..n-2 become ids n.., leaf slots
  // n-1+p become p.
  auto id = [n](int slot) { return static_cast<NodeId>(slot < n - 1 ? slot + n : slot - (n - 1)); };
  for (int v = 0; v < 2 * n - 1; ++v) {
    const int parent = e.nodes[static_cast<std::size_t>(v)];
    t.parent[static_cast<std::size_t>(id(v))] = parent < 0 ? NodeId{-1} : id(parent);
    if (parent < 0) t.root = id(v);
    if (v < n - 1) {
      t.kids[static_cast<std::size_t>(id(v))] = {
          id(e.children[2 * static_cast<std::size_t>(v)]),
          id(e.children[2 * static_cast<std::size_t>(v) + 1])};
    }
  }
  return t;
}

}  // namespace brenvik::heuristic
