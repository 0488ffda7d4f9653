#include "driver/tree_input/newick_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "driver/alignment_input/alignment.h"  // InputError
#include "driver/alignment_input/source.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver {

namespace {

using input::counted;
using input::quoted;
using input::shown;

struct Where {
  int line = 1;
  int column = 1;
};

// The text read one character at a time, with the line and column of each
// (a line ends in LF, CRLF or CR alone), and its faults of form.
class Cursor {
 public:
  Cursor(std::string_view text, const std::string &source) : text_(text), source_(source) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a UTF-8 byte order mark
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  bool atLineEnd() const { return peek() == '\n' || peek() == '\r'; }
  Where where() const { return at_; }

  void advance() {
    const char c = text_[pos_++];
    if (c == '\r' && !atEnd() && peek() == '\n') ++pos_;
    if (c == '\n' || c == '\r') {
      ++at_.line;
      at_.column = 1;
    } else {
      ++at_.column;
    }
  }

  // Passes blanks, line ends and bracketed comments.
  void skipFree(int tree) {
    while (!atEnd()) {
      if (peek() == '[') {
        const Where open = at_;
        while (!atEnd() && peek() != ']') advance();
        if (atEnd()) malformed(open, tree, "a comment '[' that is never closed with ']'");
        advance();
      } else if (input::isSpace(peek()) || atLineEnd()) {
        advance();
      } else {
        return;
      }
    }
  }

  // What was found at the cursor, for a message.
  std::string found() const { return atEnd() ? "the end of the text" : shown(peek()); }

  [[noreturn]] void malformed(Where at, int tree, const std::string &what) const {
    throw InputError(source_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                     ": tree " + std::to_string(tree) + ": " + what);
  }

  const std::string &source() const { return source_; }

 private:
  std::string_view text_;
  const std::string &source_;
  std::size_t pos_ = 0;
  Where at_;
};

// One node of a tree as written.
struct Node {
  std::vector<int> kids;  // in the order written; none for a leaf
  std::string name;       // a leaf's name
  bool quotedName = false;
  Where at;
};

struct WrittenTree {
  int number = 0;
  Where start;
  std::vector<Node> nodes;  // in the order written: pre-order, node 0 the root
};

bool endsUnquoted(char c) {
  return input::isSpace(c) || c == '\n' || c == '\r' || std::strchr("()[]':;,", c) != nullptr;
}

// A name or label at the cursor (empty when there is none).
std::string readLabel(Cursor &in, int tree, bool &wasQuoted) {
  std::string out;
  wasQuoted = !in.atEnd() && in.peek() == '\'';
  if (!wasQuoted) {
    while (!in.atEnd() && !endsUnquoted(in.peek())) {
      out += in.peek();
      in.advance();
    }
    return out;
  }
  const Where open = in.where();
  in.advance();
  for (;;) {
    if (in.atEnd() || in.atLineEnd()) {
      in.malformed(open, tree, "a quoted name that is not closed on its line");
    }
    const char c = in.peek();
    in.advance();
    if (c != '\'') {
      out += c;
    } else if (!in.atEnd() && in.peek() == '\'') {
      out += '\'';
      in.advance();
    } else {
      return out;
    }
  }
}

// An optional ':' and branch length, checked to be a number and dropped.
void skipLength(Cursor &in, int tree) {
  in.skipFree(tree);
  if (in.atEnd() || in.peek() != ':') return;
  in.advance();
  in.skipFree(tree);
  const Where at = in.where();
  std::string token;
  while (!in.atEnd() && !endsUnquoted(in.peek())) {
    token += in.peek();
    in.advance();
  }
  if (token.empty())
    in.malformed(at, tree, "expected a branch length after ':', found " + in.found());
  double value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || end != token.data() + token.size()) {
    in.malformed(at, tree, "the branch length " + quoted(token) + " is not a number");
  }
  in.skipFree(tree);
}

// One tree up to its ';', as written. Its nodes are made as they are met, so
// their order is the pre-order of the text.
WrittenTree readTree(Cursor &in, int number) {
  WrittenTree t;
  t.number = number;
  t.start = in.where();
  if (in.peek() == ';') in.malformed(in.where(), number, "an empty tree (';' alone)");
  std::vector<int> open;
  auto addNode = [&](Where at) {
    t.nodes.push_back(Node{{}, {}, false, at});
    const int id = static_cast<int>(t.nodes.size()) - 1;
    if (!open.empty()) t.nodes[static_cast<std::size_t>(open.back())].kids.push_back(id);
    return id;
  };
  for (;;) {
    // A subtree begins: '(' or a leaf's name.
    in.skipFree(number);
    if (in.atEnd()) in.malformed(in.where(), number, "the text ends inside the tree");
    if (in.peek() == '(') {
      open.push_back(addNode(in.where()));
      in.advance();
      continue;
    }
    Node &leaf = t.nodes[static_cast<std::size_t>(addNode(in.where()))];
    leaf.name = readLabel(in, number, leaf.quotedName);
    // After a subtree: its length, then ',', ')' (and the closed node's
    // label and length) or ';'.
    for (;;) {
      skipLength(in, number);
      if (in.atEnd()) in.malformed(in.where(), number, "the tree ends without ';'");
      const char c = in.peek();
      const Where at = in.where();
      if (c == ',') {
        if (open.empty()) in.malformed(at, number, "',' outside every parenthesis");
        in.advance();
        break;
      }
      if (c == ')') {
        if (open.empty()) in.malformed(at, number, "')' with no '(' open");
        open.pop_back();
        in.advance();
        in.skipFree(number);
        bool labelQuoted = false;
        (void)readLabel(in, number, labelQuoted);  // an internal label: ignored
        continue;
      }
      if (c == ';') {
        if (!open.empty()) {
          in.malformed(
              at, number,
              "';' with " + counted(static_cast<long long>(open.size()), "'('") + " not closed");
        }
        in.advance();
        return t;
      }
      in.malformed(at, number, "expected ',', ')' or ';', found " + in.found());
    }
  }
}

// The slot arrays of a tree as written, or a refusal naming the tree, the
// line and the fault.
class RowFit {
 public:
  RowFit(const std::vector<std::string> &names, const std::string &source)
      : names_(names), source_(source) {
    for (std::size_t r = 0; r < names.size(); ++r) rowOf_.emplace(names[r], static_cast<int>(r));
  }

  TreeArrays arraysOf(const WrittenTree &t) const {
    const int n = static_cast<int>(names_.size());
    std::vector<int> slotOf(t.nodes.size());
    std::vector<int> leafOfRow(names_.size(), -1);
    int internal = 0;
    for (std::size_t v = 0; v < t.nodes.size(); ++v) {
      const Node &node = t.nodes[v];
      if (node.kids.empty()) {
        const int row = rowOfLeaf(t, node);
        if (leafOfRow[static_cast<std::size_t>(row)] != -1) {
          refuse(t, node.at.line, "the name " + quoted(node.name) + " is given twice");
        }
        leafOfRow[static_cast<std::size_t>(row)] = static_cast<int>(v);
        slotOf[v] = n - 1 + row;
      } else {
        checkBinary(t, node, v == 0);
        slotOf[v] = internal++;
      }
    }
    for (int r = 0; r < n; ++r) {
      if (leafOfRow[static_cast<std::size_t>(r)] == -1) {
        refuse(
            t, t.start.line,
            "the row " + quoted(names_[static_cast<std::size_t>(r)]) + " has no leaf in the tree");
      }
    }
    // n leaves, each row once, every internal node with two children: the
    // tree has n - 1 internal nodes and 2n - 1 slots.
    TreeArrays out;
    const auto slots = static_cast<std::size_t>(2 * n - 1);
    out.nodes.assign(slots, -1);
    out.children.assign(2 * slots, -1);
    for (std::size_t v = 0; v < t.nodes.size(); ++v) {
      const Node &node = t.nodes[v];
      for (std::size_t k = 0; k < node.kids.size(); ++k) {
        const int kid = slotOf[static_cast<std::size_t>(node.kids[k])];
        out.children[2 * static_cast<std::size_t>(slotOf[v]) + k] = kid;
        out.nodes[static_cast<std::size_t>(kid)] = slotOf[v];
      }
    }
    return out;
  }

 private:
  int rowOfLeaf(const WrittenTree &t, const Node &leaf) const {
    if (leaf.name.empty()) refuse(t, leaf.at.line, "a leaf without a name");
    auto it = rowOf_.find(leaf.name);
    if (it == rowOf_.end() && !leaf.quotedName) {
      std::string blanks = leaf.name;
      std::replace(blanks.begin(), blanks.end(), '_', ' ');
      it = rowOf_.find(blanks);
    }
    if (it == rowOf_.end()) {
      refuse(t, leaf.at.line,
             "the name " + quoted(leaf.name) + " is not the name of a row of the alignment");
    }
    return it->second;
  }

  void checkBinary(const WrittenTree &t, const Node &node, bool root) const {
    const std::size_t kids = node.kids.size();
    if (kids == 2) return;
    if (kids == 1) refuse(t, node.at.line, "a node with one child (the tree must be binary)");
    if (root && kids == 3) {
      refuse(t, node.at.line,
             "its root has 3 children: an unrooted tree; root it (a root of two children) and "
             "give it again");
    }
    refuse(t, node.at.line,
           "a node with " + std::to_string(kids) + " children (the tree must be binary)");
  }

  [[noreturn]] void refuse(const WrittenTree &t, int line, const std::string &what) const {
    throw InputError(source_ + ":" + std::to_string(line) + ": tree " + std::to_string(t.number) +
                     ": " + what);
  }

  const std::vector<std::string> &names_;
  const std::string &source_;
  std::unordered_map<std::string, int> rowOf_;
};

}  // namespace

std::vector<GivenTree> parseNewickTrees(std::string_view text, const std::string &source,
                                        const std::vector<std::string> &names) {
  if (names.size() < 2) throw std::invalid_argument("given trees are read over 2 or more rows");
  Cursor in(text, source);
  const RowFit fit(names, source);
  std::vector<GivenTree> trees;
  for (int number = 1;; ++number) {
    in.skipFree(number);
    if (in.atEnd()) break;
    const WrittenTree written = readTree(in, number);
    trees.push_back(GivenTree{fit.arraysOf(written), written.start.line});
  }
  if (trees.empty()) throw InputError(source + ": no tree (a Newick tree ends with ';')");
  return trees;
}

std::vector<GivenTree> readNewickTrees(const std::string &path,
                                       const std::vector<std::string> &names) {
  return parseNewickTrees(readSource(path), sourceName(path), names);
}

}  // namespace brenvik::driver
