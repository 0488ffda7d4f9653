/*
 * Builds Newick text from trees by recursion from slot 0, filters repeated trees out of a list,
 * and writes files so that the target path is replaced only by a finished file. Both file writers
 * follow the same order: open a PendingFile, fill its stream, then commit. Leaving early by an
 * exception skips the commit, and the destructor then removes the temporary file.
 */
#include "driver/outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace brenvik::driver {

namespace {

std::runtime_error fileError(const std::string &what, const std::string &path) {
  return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

// Opens `path`.tmp for writing; commit() closes it and renames it over
// `path`; an uncommitted file is removed.
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)), tmp_(path_ + ".tmp") {
    file_ = std::fopen(tmp_.c_str(), "wb");
    if (file_ == nullptr) throw fileError("create", tmp_);
  }
  ~PendingFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!committed_) std::remove(tmp_.c_str());
  }
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;
  std::FILE *file() const { return file_; }

  // The error flag is read first because fclose ends the stream, and file_ is cleared before
  // closing so that the destructor cannot close it twice. A failed close or rename leaves
  // committed_ false, so the temporary file is still removed.
  void commit() {
    const bool failed = std::ferror(file_) != 0;
    std::FILE *f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0 || failed) {
      if (failed && errno == 0) errno = EIO;
      throw fileError("write", path_);
    }
    if (std::rename(tmp_.c_str(), path_.c_str()) != 0) throw fileError("replace", path_);
    committed_ = true;
  }

 private:
  // Must stay declared before tmp_, whose initializer reads path_.
  std::string path_;
  std::string tmp_;
  std::FILE *file_ = nullptr;
  bool committed_ = false;
};

bool needsQuotes(const std::string &name) {
  if (name.empty()) return true;
  // Read as unsigned, bytes from 128 up do not count as control characters, so they alone cause no
  // quoting.
  for (unsigned char c : name) {
    if (c <= ' ' || c == 127 || std::strchr("()[]':;,", c) != nullptr) return true;
  }
  return false;
}

void appendNewick(std::string &out, const tree *t, int v, const std::vector<std::string> &names,
                  const std::vector<std::string> &labels) {
  if (t->children[v][0] == -1) {
    // Leaf slots follow the internal ones: with 3 leaves and 2 internal nodes, slot 2 is row 0. A
    // row beyond the names makes at() throw.
    const int row = v - t->maxintnodes;
    out += newickName(names.at(static_cast<std::size_t>(row)));
    return;
  }
  out += '(';
  appendNewick(out, t, t->children[v][0], names, labels);
  out += ',';
  appendNewick(out, t, t->children[v][1], names, labels);
  out += ')';
  if (v != 0 && static_cast<std::size_t>(v) < labels.size())
    out += labels[static_cast<std::size_t>(v)];
}

}  // namespace

std::string newickName(const std::string &name) {
  if (!needsQuotes(name)) return name;
  std::string out = "'";
  for (char c : name) {
    // A quote inside the name is written twice, so it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string newickOfTree(const tree *t, const std::vector<std::string> &names,
                         const std::vector<std::string> &nodeLabels) {
  std::string out;
  appendNewick(out, t, 0, names, nodeLabels);
  out += ';';
  return out;
}

std::string newickOfList(const TreeList &list, const std::vector<std::string> &names) {
  std::string out;
  for (std::size_t k = 0; k < list.size(); ++k) out += newickOfTree(list.at(k), names) + "\n";
  return out;
}

TreeList distinctTrees(const TreeList &list) {
  TreeList out;
  for (std::size_t k = 0; k < list.size(); ++k) {
    bool repeated = false;
    // Comparing with the kept trees is enough, since a dropped tree equals one of them; the first
    // of each kind stays.
    for (std::size_t j = 0; j < out.size() && !repeated; ++j) {
      repeated = areIdentical(out.at(j), list.at(k)) == 1;
    }
    if (!repeated) out.push(TreePtr(getCopyOfTree(list.at(k))));
  }
  return out;
}

void writeTreeListFile(const std::string &path, const TreeList &list) {
  PendingFile out(path);
  {
    // The inner scope destroys the borrowing object before the commit starts.
    BorrowedBestList borrowed(list.head());
    saveTreesToFile(out.file());
  }
  out.commit();
}

void writeFileAtomically(const std::string &path, const std::string &text) {
  PendingFile out(path);
  // The count returned is not needed here: a failed write sets the stream's error flag, which
  // commit() checks.
  std::fwrite(text.data(), 1, text.size(), out.file());
  out.commit();
}

}  // namespace brenvik::driver
