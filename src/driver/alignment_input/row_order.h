// The order of the rows along the chromosome. Every search takes the rows
// as the copies lie on the chromosome; an aligner may have reordered them
// (some do by default), and a search of rows out of order gives a confident
// wrong tree. An order file (--order) gives the order by name; without one,
// names numbered out of order raise a warning.
//
// The order file: the names of the alignment's sequences, one per line, in
// chromosome order, each exactly once. Blanks around a name are dropped and
// blank lines skipped; lines may end in LF, CRLF or CR; the file may be
// gzip-compressed, and "-" reads standard input.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_ROW_ORDER_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_ROW_ORDER_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::driver {

// The command-line option that gives the order file; messages name it.
inline constexpr const char *kOrderOption = "--order";

// The order an order file gives to the rows of an alignment named `names`:
// element k is the row (from 0, as the alignment was read) that lies k-th
// along the chromosome. A name not in the alignment, a name given twice, and
// a name of the alignment that the file lacks are InputErrors naming the
// name and the line ("SOURCE:LINE: ..."; for a lacking name, the last line).
std::vector<int> parseRowOrder(std::string_view text, const std::string &source,
                               const std::vector<std::string> &names);
std::vector<int> readRowOrder(const std::string &path, const std::vector<std::string> &names);

// True when `order` leaves every row where it is.
bool isIdentityOrder(const std::vector<int> &order);

// The rows in `order`: element k is rows[order[k]].
std::vector<std::string> inRowOrder(const std::vector<std::string> &rows,
                                    const std::vector<int> &order);

// The number a name carries: its last run of digits ("ZNF45_3": 3), if any
// (none either when the run is too long for a number).
std::optional<unsigned long long> nameNumber(std::string_view name);

// When every name carries a number and the numbers do not increase down the
// rows, the warning (a sentence) that the rows may not be in chromosome
// order, naming the first pair out of order and how to give the order.
std::optional<std::string> numberingWarning(const std::vector<std::string> &names);

}  // namespace brenvik::driver

#endif
