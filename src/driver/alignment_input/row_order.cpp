/*
 * Turns a list of names into row indexes, applies such an order to rows, and looks for signs that
 * rows are out of order. The parser resolves each name through a map and records the line where
 * each row was listed, which serves both the duplicate and the completeness check. Its result can
 * go to isIdentityOrder and inRowOrder. The warning works separately, from the numbers found in
 * the names alone.
 */
#include "driver/alignment_input/row_order.h"

#include <charconv>
#include <map>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/reading.h"
#include "driver/alignment_input/source.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver {

using namespace input;

std::vector<int> parseRowOrder(std::string_view text, const std::string &source,
                               const std::vector<std::string> &names) {
  // The keys are views into names, which outlives the map. Names are expected to be distinct, as
  // emplace keeps only the first row of a repeated one.
  std::map<std::string_view, std::size_t> rowNamed;
  for (std::size_t r = 0; r < names.size(); ++r) rowNamed.emplace(names[r], r);
  // Zero means not listed yet, which works because line numbers start at 1.
  std::vector<int> lineOfRow(names.size(), 0);
  std::vector<int> order;
  const Lines lines = splitLines(text);
  for (const Line &line : lines) {
    const std::string_view name = trim(line.text);
    if (name.empty()) continue;
    const auto found = rowNamed.find(name);
    if (found == rowNamed.end()) {
      fail(source, {line.number, "the name " + quoted(name) +
                                     " is not a sequence of the alignment; the order file "
                                     "lists the alignment's names, one per line"});
    }
    // A reference, so that setting it below marks the row as listed.
    int &seen = lineOfRow[found->second];
    if (seen != 0) {
      fail(source, {line.number, "the name " + quoted(name) + " is given twice (lines " +
                                     std::to_string(seen) + " and " + std::to_string(line.number) +
                                     "); each sequence stands once"});
    }
    seen = line.number;
    order.push_back(static_cast<int>(found->second));
  }
  // Comes before the completeness check so that an empty file gets its own message instead of one
  // about the first name.
  if (order.empty()) fail(source, {0, "no names: the order file lists none"});
  // Duplicates are already refused, so passing this loop makes order a permutation of the rows.
  // For names A, B, C, a file listing C, A, B gives {2, 0, 1}.
  for (std::size_t r = 0; r < names.size(); ++r) {
    if (lineOfRow[r] != 0) continue;
    fail(source,
         {lastLineNumber(lines, lines.size()),
          "the order file ends without " + quoted(names[r]) + " (row " + std::to_string(r + 1) +
              " of the alignment); it must list every sequence once"});
  }
  return order;
}

std::vector<int> readRowOrder(const std::string &path, const std::vector<std::string> &names) {
  return parseRowOrder(readSource(path), sourceName(path), names);
}

// Compares positions only, not the number of rows; an empty order counts as identity.
bool isIdentityOrder(const std::vector<int> &order) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (order[k] != static_cast<int>(k)) return false;
  }
  return true;
}

std::vector<std::string> inRowOrder(const std::vector<std::string> &rows,
                                    const std::vector<int> &order) {
  std::vector<std::string> out;
  out.reserve(order.size());
  // Copies each row, leaving the input intact. The indexes are not range-checked, so they must be
  // valid for rows, as those from parseRowOrder are for its names.
  for (int r : order) out.push_back(rows[static_cast<std::size_t>(r)]);
  return out;
}

std::optional<unsigned long long> nameNumber(std::string_view name) {
  // Finds the digit run from its end: in "ZNF45_3b" last is 6, before is 5 (the underscore), so
  // first is 6 and the value is 3. A name of digits alone has no before and starts at 0.
  const std::size_t last = name.find_last_of("0123456789");
  if (last == std::string_view::npos) return std::nullopt;
  const std::size_t before = name.find_last_not_of("0123456789", last);
  const std::size_t first = before == std::string_view::npos ? 0 : before + 1;
  unsigned long long value = 0;
  const auto [ptr, ec] = std::from_chars(name.data() + first, name.data() + last + 1, value);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

std::optional<std::string> numberingWarning(const std::vector<std::string> &names) {
  std::vector<unsigned long long> numbers;
  for (const std::string &name : names) {
    const auto number = nameNumber(name);
    // A single name without a usable number makes the comparison meaningless, so there is no
    // warning at all.
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t r = 1; r < numbers.size(); ++r) {
    // Equal numbers also count as out of order. For g1, g3, g2 the test fails at r = 2, and the
    // message names rows 2 and 3, counted from 1.
    if (numbers[r] > numbers[r - 1]) continue;
    return "the rows may not be in chromosome order: the numbers in the names do not "
           "increase down the rows (" +
           quoted(names[r - 1]) + " on row " + std::to_string(r) + ", then " + quoted(names[r]) +
           " on row " + std::to_string(r + 1) +
           "); brenvik takes the rows in chromosome order, and rows in another order give a "
           "wrong tree (some aligners reorder rows by default); put the rows in chromosome "
           "order, or give the order with " +
           kOrderOption + " FILE (the names, one per line, in chromosome order)";
  }
  return std::nullopt;
}

}  // namespace brenvik::driver
