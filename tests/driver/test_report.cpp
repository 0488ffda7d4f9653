// The picture of a duplication history and the HTML report: well-formed
// markup holding every name and support value, a layout where no two labels
// meet for 2 to 64 copies and that fits the page, the events' numbers and
// looks, the caption, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "driver/output/history_layout.h"
#include "driver/output/history_picture.h"
#include "driver/output/phylogram.h"
#include "driver/output/report.h"
#include "driver/output/text_markup.h"
#include "driver/trees/split_support.h"
#include "history_fixtures.h"

namespace {

using brenvik::driver::Box;
using brenvik::driver::drawHistory;
using brenvik::driver::HistoryPicture;
using brenvik::driver::markupText;
using brenvik::driver::NotADuplicationTree;
using brenvik::driver::PictureInput;
using brenvik::driver::PlacedText;
using brenvik::driver::ReportData;
using brenvik::driver::reportHtml;
using brenvik::driver::TreeArrays;
using brenvik::test::supportTenths;
using history_fixtures::treeOfRuns;

// A strict reader of the SVG markup: every tag closed in order, attribute
// values quoted, only the five XML entities and numeric references, no '<'
// or '&' loose in text. It collects the text of each <text> element by class,
// entities decoded.
struct Markup {
  // Starts true and is set to false by the first fault; nothing sets it back.
  bool wellFormed = true;
  // The first fault found and its byte position. Later ones are often consequences of it and are
  // not recorded.
  std::string fault;
  // Texts in document order under the class of their <text> element, or under the empty string
  // when it has none. A class without texts has no key, so at() throws for it.
  std::map<std::string, std::vector<std::string>> textsByClass;
};

// Turns a&amp;b into a&b. It sets ok to false on a fault and leaves it alone otherwise, so the
// caller must pass it in as true. A loose angle bracket is reported but still copied to the
// result.
std::string decodeEntities(const std::string &s, bool &ok) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<' || s[i] == '>') ok = false;
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    // An ampersand with no semicolon after it ends the decoding, and the text gathered so far is
    // returned.
    const std::size_t end = s.find(';', i);
    if (end == std::string::npos) {
      ok = false;
      return out;
    }
    // The characters between the two marks: for &lt; at position 0, end is 3 and the name is the 2
    // characters from position 1.
    const std::string name = s.substr(i + 1, end - i - 1);
    static const std::map<std::string, std::string> named{
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    if (named.count(name)) {
      // Of the numeric references the reader accepts just #39, the form in which markupText writes
      // an apostrophe. Any other name clears ok and adds nothing to the result.
      out += named.at(name);
    } else if (name == "#39") {
      out += "'";
    } else {
      ok = false;
    }
    // Moves to the semicolon; the loop's own increment then steps past it.
    i = end;
  }
  return out;
}

// Walks the markup once, taking in turn a stretch of text up to the next '<' or a tag up to the
// next '>'. Faults are noted and reading goes on where it can. It knows tags and text alone: a
// comment or an XML declaration would be read as an opening tag, so the drawing must hold neither.
Markup readSvg(const std::string &svg) {
  Markup m;
  // Names of the open elements, innermost last. The vector of classes below is pushed and popped
  // together with it, so classes.back() belongs to open.back().
  std::vector<std::string> open;
  std::vector<std::string> classes;
  std::string text;
  std::size_t i = 0;
  // Keeps the first reason. It reads i by reference, and tags are examined after i has moved on,
  // so for most tag faults the position is the byte just after the tag.
  const auto fail = [&](const std::string &why) {
    if (m.wellFormed) m.fault = why + " at byte " + std::to_string(i);
    m.wellFormed = false;
  };
  while (i < svg.size()) {
    if (svg[i] != '<') {
      // Without a further '<' find gives npos, which min cuts down to the end of the markup.
      const std::size_t next = std::min(svg.find('<', i), svg.size());
      bool ok = true;
      const std::string chunk = decodeEntities(svg.substr(i, next - i), ok);
      if (!ok) fail("bad character data");
      // Text counts when <text> is the innermost element; text inside an element nested in it
      // would not be collected.
      if (!open.empty() && open.back() == "text") text += chunk;
      i = next;
      continue;
    }
    // Takes the first '>' even inside quotes, so a raw one in an attribute value cuts the tag
    // short and is reported as an unterminated attribute.
    const std::size_t end = svg.find('>', i);
    if (end == std::string::npos) {
      fail("unterminated tag");
      break;
    }
    std::string tag = svg.substr(i + 1, end - i - 1);
    // Done before the tag is examined, so that each continue below resumes after it.
    i = end + 1;
    if (!tag.empty() && tag[0] == '/') {
      // A wrong closing tag is reported, yet the innermost element is still popped further down,
      // so that reading can go on.
      if (open.empty() || open.back() != tag.substr(1)) fail("mismatched </" + tag.substr(1) + ">");
      if (!open.empty() && open.back() == "text") {
        // An empty element is stored as an empty string, so the number of entries equals the
        // number of closed <text> elements.
        m.textsByClass[classes.back()].push_back(text);
        text.clear();
      }
      if (!open.empty()) open.pop_back(), classes.pop_back();
      continue;
    }
    // A tag that closes itself loses its slash here, or the attribute loop would stumble over it.
    // It is not put on the stack, as no closing tag will follow.
    const bool empty = !tag.empty() && tag.back() == '/';
    if (empty) tag.pop_back();
    const std::string name = tag.substr(0, tag.find(' '));
    // Attributes: name="value" pairs.
    std::string cls;
    std::size_t k = name.size();
    while (k < tag.size()) {
      while (k < tag.size() && tag[k] == ' ') ++k;
      if (k >= tag.size()) break;
      const std::size_t eq = tag.find('=', k);
      // The value must open with a double quote right after the equals sign. The break leaves the
      // attribute loop alone: the element is still pushed, so its closing tag finds a partner.
      if (eq == std::string::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"') {
        fail("unquoted attribute in <" + name + ">");
        break;
      }
      const std::size_t close = tag.find('"', eq + 2);
      if (close == std::string::npos) {
        fail("unterminated attribute in <" + name + ">");
        break;
      }
      bool ok = true;
      const std::string value = decodeEntities(tag.substr(eq + 2, close - eq - 2), ok);
      if (!ok) fail("bad attribute value in <" + name + ">");
      if (tag.substr(k, eq - k) == "class") cls = value;
      // Continues after the closing quote, at the space before the next attribute or at the end of
      // the tag.
      k = close + 1;
    }
    if (!empty) open.push_back(name), classes.push_back(cls);
  }
  // Names the innermost element left open, unless an earlier fault has already been kept.
  if (!open.empty()) fail("unclosed <" + open.back() + ">");
  return m;
}

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// occurs twice in "aaa".
std::size_t occurrences(const std::string &text, const std::string &part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Numbers names from 1, while positions in a history count from 0: g1 is position 0.
std::vector<std::string> numbered(int n, const std::string &stem) {
  std::vector<std::string> names;
  for (int r = 1; r <= n; ++r) names.push_back(stem + std::to_string(r));
  return names;
}

// Fills a complete input for a tree whose number of leaves equals the number of names; drawHistory
// refuses any other number. Tests change single fields of the result afterwards.
PictureInput inputFor(const TreeArrays &tree, std::vector<std::string> names) {
  PictureInput in;
  in.tree = tree;
  // Counted before the names are moved out of the parameter in the next statement.
  const int n = static_cast<int>(names.size());
  in.names = std::move(names);
  in.support = history_fixtures::spreadSupport(n);
  in.cladeSupport = history_fixtures::spreadSupport(n);
  // Shifts the values of the n - 1 internal slots by one place: with 4 names, slots 0, 1, 2
  // receive the values of 1, 2, 0. Leaf slots stay untouched, because support on a leaf is
  // refused. Mixing up the two kinds of support would then show.
  std::rotate(in.cladeSupport.begin(), in.cladeSupport.begin() + 1,
              in.cladeSupport.begin() + (n - 1));  // other values than the splits'
  // In order: the score, the rooted trees, the distinct unrooted trees, the replicates and the
  // seed, as the caption test reads them back.
  in.facts = {4321, 3, 2, 250, 987654321};
  return in;
}

// A duplication tree of n copies grown by random runs from a fixed seed.
TreeArrays randomDuplicationTree(int n, std::uint32_t seed) {
  // The standard fixes the numbers this generator yields, and they are reduced with % below. A
  // standard distribution could give other trees with another library.
  std::mt19937 rng(seed);
  std::vector<std::pair<int, int>> runs;
  // The root's duplication yields the first two copies and is not listed among the runs.
  int leaves = 2;
  while (leaves < n) {
    const int i = static_cast<int>(rng() % static_cast<unsigned>(leaves));
    // A run may neither pass the end of the row nor bring the total above n. With 5 leaves of 7
    // and i = 3 it is min(2, 2) = 2. It is at least 1 inside this loop, so the remainder below is
    // defined.
    const int maxLength = std::min(leaves - i, n - leaves);
    const int length = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxLength));
    // A run holds its first and last copy, both included, and adds as many leaves as it has
    // copies.
    runs.push_back({i, i + length - 1});
    leaves += length;
  }
  return treeOfRuns(n, runs);
}

// Every fault of the layout: two texts that meet, a text on a dot, a label
// across the line of another copy, a text smaller than the smallest size
// allowed, anything outside the picture, copies of a row out of order or
// closer than the observed copies.
std::vector<std::string> layoutFaults(const HistoryPicture &pic) {
  // Faults are collected as texts instead of being asserted here, so a caller can show how many
  // there are along with the first. The picture must have at least one row, because the last one
  // is read below.
  std::vector<std::string> faults;
  const Box canvas{0, 0, pic.width, pic.height};
  for (std::size_t a = 0; a < pic.texts.size(); ++a) {
    const PlacedText &t = pic.texts[a];
    const Box &b = t.box;
    if (b.left < canvas.left || b.top < canvas.top || b.right > canvas.right ||
        b.bottom > canvas.bottom) {
      faults.push_back("\"" + t.text + "\" leaves the picture");
    }
    // Starts behind a, so that each pair of texts is compared once and no text with itself.
    for (std::size_t c = a + 1; c < pic.texts.size(); ++c) {
      if (b.overlaps(pic.texts[c].box))
        faults.push_back("\"" + t.text + "\" meets \"" + pic.texts[c].text + "\"");
    }
    for (const Box &dot : pic.dots) {
      if (b.overlaps(dot)) faults.push_back("\"" + t.text + "\" covers a dot");
    }
    // Support and clade labels sit beside the lines of the copies, so these two kinds are tested
    // against lines; names, captions and event numbers are not.
    const bool label = t.kind == PlacedText::Kind::Support || t.kind == PlacedText::Kind::Clade;
    if (label) {
      for (std::size_t v = 0; v < pic.lines.size(); ++v) {
        const Box &line = pic.lines[v];
        // Lines are indexed by slot, so the label's own line is the one at t.slot and may run
        // beside it. Lines that end above the label or start below it cannot cross it.
        if (static_cast<int>(v) == t.slot || line.bottom < b.top || line.top > b.bottom) continue;
        // Asks for a distance of 1 on both sides, measured to the line's left edge: for a label
        // from 10 to 30, a line at 9.5 is a fault and a line at 9 is not.
        if (line.left > b.left - 1 && line.left < b.right + 1)
          faults.push_back("label \"" + t.text + "\" on another copy's line");
      }
    }
    // Names have a lower limit of their own; all other texts, the caption included, share the
    // limit of the labels.
    const double smallest = t.kind == PlacedText::Kind::Name ? brenvik::driver::kMinNameFont
                                                             : brenvik::driver::kMinLabelFont;
    if (t.font < smallest) faults.push_back("\"" + t.text + "\" too small");
  }
  // The last row holds the observed copies. Their smallest gap is the measure for the rows above.
  const std::vector<double> &observed = pic.rowX.back();
  double minGap = std::numeric_limits<double>::infinity();
  for (std::size_t q = 1; q < observed.size(); ++q)
    minGap = std::min(minGap, observed[q] - observed[q - 1]);
  for (std::size_t s = 0; s < pic.rowX.size(); ++s) {
    if (pic.rowX[s].size() != pic.history.rows[s].size())
      faults.push_back("row " + std::to_string(s) + " size");
    for (std::size_t q = 1; q < pic.rowX[s].size(); ++q) {
      // One comparison finds both faults: copies out of order have a negative gap, which lies
      // below the positive gap of an observed row in order. The small allowance absorbs rounding,
      // as positions come from repeated halving.
      if (pic.rowX[s][q] - pic.rowX[s][q - 1] < minGap - 1e-9) {
        faults.push_back("row " + std::to_string(s) + ": copies " + std::to_string(q - 1) +
                         " and " + std::to_string(q) + " out of order or too close");
      }
    }
    // y grows downwards, and two rows at the same height are a fault as well.
    if (s > 0 && pic.rowY[s] <= pic.rowY[s - 1]) faults.push_back("rows not downwards");
  }
  return faults;
}

// ---------------------------------------------------------------------------
// Markup
// ---------------------------------------------------------------------------

TEST(Picture, SvgHoldsEveryNameAndSupportValue) {
  // Names that need escaping, one in ISO 8859-1 (byte E9), one in UTF-8.
  const std::vector<std::string> names{"a&b",   "<x>", "q\"uote'",  "caf\xE9", "caf\xC3\xA9-utf8",
                                       "plain", "]]>", "tab\there", "last"};
  PictureInput in = inputFor(history_fixtures::tandem9Tree(), names);
  // A tree of 9 leaves has 2 * 9 - 1 = 17 slots. Clearing them all leaves labels just where the
  // next lines set them.
  in.support.assign(17, std::nullopt);
  const long tenths[] = {1000, 0, 574, 995, 80, 4, 630};
  // Slots 1 to 7 are the internal nodes below the root; slot 0 is the root and the leaves start at
  // slot 8. The values are tenths of a percent, so 574 stands for 57.4 and shows as 57.
  for (std::size_t v = 1; v <= 7; ++v) in.support[v] = supportTenths(tenths[v - 1]);
  const HistoryPicture pic = drawHistory(in);
  const Markup m = readSvg(pic.svg);
  // Fatal, since the lookups by class below make sense for markup that was read to its end.
  ASSERT_TRUE(m.wellFormed) << m.fault;
  // Equals the input but for the fourth name, whose single byte E9 comes out as the UTF-8 pair C3
  // A9.
  const std::vector<std::string> shown{
      "a&b",   "<x>", "q\"uote'",  "caf\xC3\xA9", "caf\xC3\xA9-utf8",
      "plain", "]]>", "tab\there", "last"};
  EXPECT_EQ(m.textsByClass.at("name"), shown);
  // Support labels in slot order, rounded: 99.5 shows as 100, 0.4 as 0.
  EXPECT_EQ(m.textsByClass.at("support"),
            (std::vector<std::string>{"100", "0", "57", "100", "8", "0", "63"}));
  // The drawing carries no script, link or reference. Patterns are filled in through url(#id), so
  // the last of these checks also holds that the five events of this tree get by without patterns.
  EXPECT_EQ(pic.svg.find("<script"), std::string::npos);
  EXPECT_EQ(pic.svg.find("href"), std::string::npos);
  EXPECT_EQ(pic.svg.find("url("), std::string::npos);
}

TEST(Picture, EachEventIsOneBandOverItsWholeBlock) {
  // tandem9: the events of its history, each one <g class="event"> with two
  // bands, whatever the number of copies it duplicates.
  const HistoryPicture pic =
      drawHistory(inputFor(history_fixtures::tandem9Tree(), numbered(9, "g")));
  const std::string svg = pic.svg;
  std::vector<std::string> events;
  for (std::size_t at = svg.find("<g class=\"event\""); at != std::string::npos;
       at = svg.find("<g class=\"event\"", at + 1)) {
    // The group is taken to end at the first closing tag, so an event's group must not contain
    // another group.
    const std::size_t end = svg.find("</g>", at);
    const std::string group = svg.substr(at, end - at);
    // 12 and 13 are the lengths of the searched texts up to and including the opening quote, so
    // both positions point at the first digit.
    const std::size_t first = group.find("data-first=\"") + 12;
    const std::size_t length = group.find("data-length=\"") + 13;
    events.push_back(group.substr(first, group.find('"', first) - first) + "+" +
                     group.substr(length, group.find('"', length) - length));
    std::size_t polygons = 0;
    for (std::size_t p = group.find("<polygon"); p != std::string::npos;
         p = group.find("<polygon", p + 1))
      ++polygons;
    EXPECT_EQ(polygons, 2u) << group;
  }
  // Written as first copy + number of copies duplicated: 4+2 duplicates copies 4 and 5 of its row.
  // The row sizes are therefore 1, 2, 4, 6, 8 and 9.
  EXPECT_EQ(events, (std::vector<std::string>{"0+1", "0+2", "1+2", "4+2", "0+1"}));
  // A duplicated copy sits halfway between its two copies on the next row,
  // a copy left alone keeps its place.
  for (std::size_t s = 0; s + 1 < pic.rowX.size(); ++s) {
    // Event s leads from row s to row s + 1, so the last row has none and the loop stops before
    // it.
    const auto &e = pic.history.events[s];
    const auto &up = pic.rowX[s];
    const auto &down = pic.rowX[s + 1];
    for (int q = 0; q < static_cast<int>(up.size()); ++q) {
      const double x = up[static_cast<std::size_t>(q)];
      if (q < e.first) {
        EXPECT_DOUBLE_EQ(x, down[static_cast<std::size_t>(q)]);
      } else if (q >= e.first + e.length) {
        // Copies to the right of the block move along by its length. With event 1+2 on a row of
        // four, copy 0 stays 0 and copy 3 becomes 5.
        EXPECT_DOUBLE_EQ(x, down[static_cast<std::size_t>(q + e.length)]);
      } else {
        // The two blocks of copies lie side by side, so the partner of q is q + length: in the
        // same example copy 1 becomes 1 and 3, and copy 2 becomes 2 and 4.
        EXPECT_DOUBLE_EQ(
            x,
            (down[static_cast<std::size_t>(q)] + down[static_cast<std::size_t>(q + e.length)]) / 2);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

TEST(Picture, NothingMeetsFrom2To14CopiesWithLongOrShortNames) {
  for (int n = 2; n <= 14; ++n) {
    std::vector<TreeArrays> trees;
    std::vector<std::pair<int, int>> ladder;
    // The last copy is duplicated again and again, which gives the longest chain of rows. For n =
    // 4 the runs are 1-1 and 2-2; for n = 2 there are none.
    for (int leaves = 2; leaves < n; ++leaves) ladder.push_back({leaves - 1, leaves - 1});
    trees.push_back(treeOfRuns(n, ladder));
    // Single copies up to half the copies, then one block of the rest.
    std::vector<std::pair<int, int>> block;
    // Rounded up, so the block of n - half copies fits the row it starts from. For 9 copies,
    // single duplications lead to 5, then copies 0 to 3 are duplicated at once, giving 9.
    const int half = (n + 1) / 2;
    for (int leaves = 2; leaves < half; ++leaves) block.push_back({leaves - 1, leaves - 1});
    if (n >= 4) block.push_back({0, n - half - 1});
    trees.push_back(treeOfRuns(n, n >= 4 ? block : ladder));
    for (std::uint32_t seed = 1; seed <= 4; ++seed)
      trees.push_back(randomDuplicationTree(n, seed * 7919 + n));
    for (const TreeArrays &tree : trees) {
      for (const auto &names :
           {history_fixtures::longNames(n), numbered(n, "g"), numbered(n, "copy_with_name_")}) {
        PictureInput in = inputFor(tree, names);
        const HistoryPicture pic = drawHistory(in);
        const std::vector<std::string> faults = layoutFaults(pic);
        // The streamed message is evaluated when the check fails and not otherwise, so front() is
        // not called on an empty vector.
        EXPECT_TRUE(faults.empty()) << n << " copies, names like " << names[0] << ": "
                                    << faults.size() << " faults, the first: " << faults.front();
        std::size_t supports = 0, clades = 0;
        for (const PlacedText &t : pic.texts) {
          // The comparison adds 1 or 0. Counting matters because a picture that left out its
          // labels would have no overlaps to find.
          supports += t.kind == PlacedText::Kind::Support;
          clades += t.kind == PlacedText::Kind::Clade;
        }
        // A tree of n leaves has n - 1 internal nodes, the root among them, and each of them has
        // its label here.
        EXPECT_EQ(supports, static_cast<std::size_t>(n - 1));
        EXPECT_EQ(clades, static_cast<std::size_t>(n - 1));
      }
    }
  }
}

// Trees of n copies of every kind the picture must fit: a ladder (n-1 rows),
// one event of half the copies, and random ones.
std::vector<TreeArrays> shapesOf(int n) {
  // n must be even and at least 4. The halves tree reaches n / 2 copies one by one and duplicates
  // that whole row at once: 18 copies come from 9. With an odd n the block would be longer than
  // the row it starts from.
  std::vector<std::pair<int, int>> ladder, halves;
  for (int leaves = 2; leaves < n; ++leaves) ladder.push_back({leaves - 1, leaves - 1});
  const int half = n / 2;
  for (int leaves = 2; leaves < half; ++leaves) halves.push_back({0, 0});
  halves.push_back({0, n - half - 1});
  return {treeOfRuns(n, ladder), treeOfRuns(n, halves), randomDuplicationTree(n, 11u * n),
          randomDuplicationTree(n, 13u * n + 1)};
}

TEST(Picture, FitsThePageUpTo64CopiesWithReadableTexts) {
  // 18 copies of 13-letter names no longer fit at the full spacing: from
  // there the copies move closer, the names turn upwards and shrink, never
  // below the smallest sizes, and nothing meets.
  for (int n : {18, 26, 40, 64}) {
    for (const TreeArrays &tree : shapesOf(n)) {
      for (const auto &names : {history_fixtures::longNames(n), numbered(n, "gene_copy_")}) {
        const HistoryPicture pic = drawHistory(inputFor(tree, names));
        // The limit on the width is what forces closer copies and smaller texts; layoutFaults then
        // makes sure that neither has gone too far.
        EXPECT_LE(pic.width, brenvik::driver::kFitWidth) << n << " copies";
        const std::vector<std::string> faults = layoutFaults(pic);
        EXPECT_TRUE(faults.empty()) << n << " copies, names like " << names[0] << ": "
                                    << faults.size() << " faults, the first: " << faults.front();
      }
    }
  }
  // At the full spacing a small family keeps the full sizes.
  const HistoryPicture small =
      drawHistory(inputFor(history_fixtures::tandem9Tree(), numbered(9, "g")));
  // Nine short names need no shrinking, so the fonts must equal the full sizes exactly, not merely
  // stay above the minimum.
  for (const PlacedText &t : small.texts) {
    if (t.kind == PlacedText::Kind::Name) {
      EXPECT_DOUBLE_EQ(t.font, brenvik::driver::kNameFont);
    } else if (t.kind == PlacedText::Kind::Support) {
      EXPECT_DOUBLE_EQ(t.font, brenvik::driver::kSupportFont);
    }
  }
}

TEST(Picture, EventsAreNumberedInOrderAndLookAlikeInNoTwo) {
  // 64 is the largest number of copies drawHistory accepts. The ladder among these shapes has 63
  // events, the most possible, as each event adds at least one copy.
  for (const TreeArrays &tree : shapesOf(64)) {
    const HistoryPicture pic = drawHistory(inputFor(tree, numbered(64, "g")));
    ASSERT_EQ(pic.events.size(), pic.history.events.size());
    for (std::size_t a = 0; a < pic.events.size(); ++a) {
      EXPECT_EQ(pic.events[a].number, static_cast<int>(a) + 1);
      for (std::size_t b = a + 1; b < pic.events.size(); ++b) {
        // Two events may share a colour or a pattern, but not both.
        EXPECT_FALSE(pic.events[a].colour == pic.events[b].colour &&
                     pic.events[a].pattern == pic.events[b].pattern)
            << "events " << a + 1 << " and " << b + 1 << " look alike";
      }
    }
    // Each number is written once, beside its band; each pattern is defined
    // once in the picture and filled into its own event alone.
    std::vector<std::string> numbers = readSvg(pic.svg).textsByClass.at("event-number");
    // Fatal, because the loops below index both vectors with the same positions.
    ASSERT_EQ(numbers.size(), pic.events.size());
    for (std::size_t a = 0; a < numbers.size(); ++a) EXPECT_EQ(numbers[a], std::to_string(a + 1));
    for (const brenvik::driver::EventMark &m : pic.events) {
      // The second argument must be the prefix under which the picture was drawn, or the ids
      // looked for below do not occur in it.
      const std::string fill = brenvik::driver::eventFill(m, "h");
      // Pattern 0 is the plain colour: there is no definition to look for.
      if (m.pattern == 0) continue;
      // Strips url(# in front and the bracket behind, 6 characters together: from url(#ab), 8
      // characters long, the 2 from position 5 remain.
      const std::string id = fill.substr(5, fill.size() - 6);
      // The closing quote is part of the search, so an id does not match a longer one that begins
      // with it.
      EXPECT_EQ(occurrences(pic.svg, "<pattern id=\"" + id + "\""), 1u) << id;
      EXPECT_EQ(occurrences(pic.svg, "fill=\"" + fill + "\""), 1u) << id;
    }
  }
}

TEST(Picture, EachEventKnowsTheCopiesThatCameOfIt) {
  // tandem9, (((g1,g2),(g4,(g6,g8))),((g3,g5),(g7,g9))): the history's
  // events top down and the observed copies (from 0) that came of their
  // first and of their second copies.
  const HistoryPicture pic =
      drawHistory(inputFor(history_fixtures::tandem9Tree(), numbered(9, "g")));
  using Positions = std::vector<int>;
  // Positions of one side ascend. The third event duplicates the ancestors of (g3,g5) and
  // (g4,(g6,g8)) together: its first copies lead to g3 and g4 at positions 2 and 3, its second
  // copies to g5, g6 and g8 at 4, 5 and 7.
  const std::vector<std::pair<Positions, Positions>> expected{
      {{0, 1, 3, 5, 7}, {2, 4, 6, 8}},  // the root
      {{0, 1, 2, 4}, {3, 5, 6, 7, 8}},  // both copies of row 1 at once
      {{2, 3}, {4, 5, 7}},
      {{5, 6}, {7, 8}},
      {{0}, {1}}};
  ASSERT_EQ(pic.events.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(pic.events[k].fromFirst, expected[k].first) << "event " << k + 1;
    EXPECT_EQ(pic.events[k].fromSecond, expected[k].second) << "event " << k + 1;
  }
}

TEST(Picture, NothingMeetsOnAnyTreeOf7Copies) {
  for (const TreeArrays &tree : history_fixtures::allDuplicationTrees(7)) {
    const HistoryPicture pic = drawHistory(inputFor(tree, history_fixtures::longNames(7)));
    const std::vector<std::string> faults = layoutFaults(pic);
    // Fatal, so the test stops at the first tree with a fault instead of repeating it for many
    // similar ones.
    ASSERT_TRUE(faults.empty()) << faults.front();
  }
}

TEST(Picture, WideTextsStayWithinTheirBounds) {
  // The bound of a text holds the widest glyphs of the faces asked for:
  // 'W' and 'm' near one font size, '%' beyond it, digits about 0.64.
  EXPECT_GE(brenvik::driver::textWidthBound("WWWW", 10), 39.5);
  EXPECT_GE(brenvik::driver::textWidthBound("mmmm", 10), 39.0);
  EXPECT_GE(brenvik::driver::textWidthBound("%", 10), 10.7);
  // Three digits of about 0.64 of the size come to about 19.2 at size 10. A bound below the true
  // width would let texts meet that layoutFaults takes to be apart.
  EXPECT_GE(brenvik::driver::textWidthBound("100", 10), 19.1);
  // A non-ASCII character counts once, not once per byte, and wide.
  EXPECT_DOUBLE_EQ(brenvik::driver::textWidthBound("\xE4\xB8\xAD", 10),
                   brenvik::driver::textWidthBound("\xE9", 10));
  EXPECT_GE(brenvik::driver::textWidthBound("\xE4\xB8\xAD", 10), 10.0);
}

// ---------------------------------------------------------------------------
// Caption
// ---------------------------------------------------------------------------

std::string captionOf(const HistoryPicture &pic) {
  // Joins the caption's lines with a space, so that a phrase broken across two lines is still
  // found by the searches.
  std::string caption;
  for (const PlacedText &t : pic.texts) {
    if (t.kind == PlacedText::Kind::Caption) caption += t.text + " ";
  }
  return caption;
}

TEST(Picture, CaptionGivesScoreTreesReplicatesAndSeed) {
  PictureInput in = inputFor(history_fixtures::tandem9Tree(), numbered(9, "g"));
  in.facts = {321, 4, 2, 100, 20240611};
  std::string caption = captionOf(drawHistory(in));
  EXPECT_NE(caption.find("Parsimony score 321"), std::string::npos) << caption;
  EXPECT_NE(caption.find("4 most parsimonious rooted trees"), std::string::npos) << caption;
  EXPECT_NE(caption.find("2 distinct unrooted trees"), std::string::npos) << caption;
  EXPECT_NE(caption.find("100 replicates"), std::string::npos) << caption;
  EXPECT_NE(caption.find("seed 20240611"), std::string::npos) << caption;
  // Several trees share the best score here, so the caption has to say which of them is drawn.
  EXPECT_NE(caption.find("Drawn: the first"), std::string::npos) << caption;

  in.facts = {57, 1, 1, 1, std::nullopt};  // one replicate read from a file
  caption = captionOf(drawHistory(in));
  // The comma right after the word shows that a single tree gets the singular form.
  EXPECT_NE(caption.find("1 most parsimonious rooted tree,"), std::string::npos) << caption;
  EXPECT_NE(caption.find("1 replicate read from a file"), std::string::npos) << caption;
  // An empty seed means that no seed took part, and then the caption must not mention one.
  EXPECT_EQ(caption.find("seed"), std::string::npos) << caption;

  in.facts = {57, 1, 1, 0, 5};
  // An empty vector is accepted as no support at all, whereas one of the wrong length is refused
  // in the test below.
  in.support.clear();
  const HistoryPicture none = drawHistory(in);
  EXPECT_NE(captionOf(none).find("No replicates"), std::string::npos);
  // count() instead of at(), because a class without texts has no key.
  EXPECT_EQ(readSvg(none.svg).textsByClass.count("support"), 0u);
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

TEST(Picture, RefusesInconsistentInput) {
  // A valid input that each case copies and then spoils in one respect. The cases hold copies, so
  // a change does not carry over to the next one.
  const PictureInput good = inputFor(history_fixtures::tandem9Tree(), numbered(9, "g"));
  struct Bad {
    const char *what;
    PictureInput input;
    const char *message;
  };
  std::vector<Bad> cases;
  cases.push_back({"names for another tree", good, "not a complete tree of 8 leaves"});
  cases.back().input.names.pop_back();
  // Both supports are emptied because, with one name fewer, they would have the wrong length too
  // and could be refused first for that.
  cases.back().input.support.clear();
  cases.back().input.cladeSupport.clear();
  cases.push_back({"support on a leaf", good, "support given for leaf slot 12"});
  // With nine leaves the slots 8 to 16 are leaves, and support belongs to internal nodes.
  cases.back().input.support[12] = supportTenths(500);
  cases.push_back({"support of the wrong size", good, "support for 9 slots"});
  cases.back().input.support.resize(9);
  cases.push_back({"one name", good, "at least 2 sequence names"});
  // Tree and supports stay those of nine copies, so the number of names has to be checked before
  // the sizes are compared. The same goes for the 65 names.
  cases.back().input.names = {"g1"};
  cases.push_back({"65 names", good, "at most 64 sequences, not 65"});
  cases.back().input.names = numbered(65, "g");
  cases.push_back({"clade support on a leaf", good, "clade support given for leaf slot 9"});
  // The ordinary support is still valid, so the message must say that the clade support is at
  // fault.
  cases.back().input.cladeSupport[9] = supportTenths(500);
  for (const Bad &b : cases) {
    try {
      drawHistory(b.input);
      // Reached when the input was accepted. An exception of an unrelated type is not caught here
      // and fails the test.
      ADD_FAILURE() << b.what << ": drawn";
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos)
          << b.what << ": " << e.what();
    }
  }
}

TEST(Picture, RefusesATreeThatIsNoDuplicationTree) {
  PictureInput in;
  // A complete tree with no possible last event: 3 and 5 are the one pair of leaves with a common
  // parent, and 4 lies between them. They could be the two copies of a block if 4 and 6 were a
  // pair as well, but they are not.
  in.tree = {{-1, 0, 1, 2, 1, 2, 0},
             {1, 6, 2, 4, 3, 5, -1, -1, -1, -1, -1, -1, -1, -1}};  // (((3,5),4),6)
  in.names = numbered(4, "g");
  EXPECT_THROW(drawHistory(in), NotADuplicationTree);
  ReportData report;
  report.picture = in;
  // The report passes the refusal on instead of producing a page without its picture.
  EXPECT_THROW(reportHtml(report), NotADuplicationTree);
}

TEST(Picture, MarkupTextEscapesAndRepairsEncoding) {
  struct Case {
    std::string in, out;
  };
  // Bytes that are not valid UTF-8 are read as ISO 8859-1, so E8 becomes C3 A8. The bell and the
  // zero byte become U+FFFD, which is EF BF BD in UTF-8. The length 9 is given because a plain
  // literal would end at its zero byte.
  const std::vector<Case> cases{
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
      {"Probl\xE8me", "Probl\xC3\xA8me"},                        // ISO 8859-1
      {"caf\xC3\xA9 \xE4\xB8\xAD", "caf\xC3\xA9 \xE4\xB8\xAD"},  // valid UTF-8 kept
      {"cut\xC3", "cut\xC3\x83"},                                // a sequence cut short
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                          // an overlong form
      {std::string("bell\x07nul\0", 9) + "x", "bell\xEF\xBF\xBDnul\xEF\xBF\xBDx"},
      {"\x85", "\xEF\xBF\xBD"},  // a C1 control read as ISO 8859-1
  };
  for (const Case &c : cases) EXPECT_EQ(markupText(c.in), c.out);
}

// ---------------------------------------------------------------------------
// Report
// ---------------------------------------------------------------------------

ReportData sampleReport() {
  // Title, second tree and note hold characters that are special in HTML, so a place that forgets
  // to escape shows up in the page.
  ReportData d;
  d.title = "run <1> & more";
  d.picture = inputFor(history_fixtures::tandem9Tree(), numbered(9, "seq_"));
  d.bestTrees = {"(((seq_1,seq_2),(seq_4,(seq_6,seq_8))),((seq_3,seq_5),(seq_7,seq_9)));",
                 "('a<b',c&d);"};
  // A star marks a sequence on the listed side: ..*.*.*.* has them at 3, 5, 7 and 9, which are the
  // names given with it.
  d.support = {{"..*.*.*.*", supportTenths(574), {"seq_3", "seq_5", "seq_7", "seq_9"}},
               {"..*.*....", supportTenths(1000), {"seq_3", "seq_5"}}};
  d.parameters = {{"alignment", "data/x.aln"}, {"seed", "20240611"}, {"note", "<b>not bold</b>"}};
  return d;
}

TEST(Report, HoldsPictureTreesSupportAndParameters) {
  const ReportData d = sampleReport();
  const std::string html = reportHtml(d);
  // The picture, whole and well-formed.
  const std::size_t svgStart = html.find("<svg ");
  const std::size_t svgEnd = html.find("</svg>");
  ASSERT_NE(svgStart, std::string::npos);
  ASSERT_NE(svgEnd, std::string::npos);
  // The 6 is the length of the closing tag, which must be part of the piece or the reader would
  // report an unclosed element.
  const Markup m = readSvg(html.substr(svgStart, svgEnd + 6 - svgStart));
  ASSERT_TRUE(m.wellFormed) << m.fault;
  EXPECT_EQ(m.textsByClass.at("name"), d.picture.names);
  // Nine copies have eight internal nodes, and inputFor gives all of them a value.
  EXPECT_EQ(m.textsByClass.at("support").size(), 8u);
  // The rest, escaped.
  EXPECT_NE(html.find("<title>brenvik: run &lt;1&gt; &amp; more</title>"), std::string::npos);
  EXPECT_NE(html.find("<code>" + d.bestTrees[0] + "</code>"), std::string::npos);
  EXPECT_NE(html.find("<code>(&#39;a&lt;b&#39;,c&amp;d);</code>"), std::string::npos);
  EXPECT_NE(html.find("..*.*.*.*"), std::string::npos);
  // The bar is 0.6 pixels for each percent: 57.4 gives 34.44, written as 34.4, and 100.0 gives
  // 60.0.
  EXPECT_NE(html.find(">57.4</span><span class=\"bar\" "
                      "style=\"width:34.4px\"></span></td><td>seq_3, seq_5, seq_7, seq_9</td>"),
            std::string::npos);
  EXPECT_NE(html.find(">100.0</span><span class=\"bar\" "
                      "style=\"width:60.0px\"></span></td><td>seq_3, seq_5</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<th>seed</th><td>20240611</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>&lt;b&gt;not bold&lt;/b&gt;</td>"), std::string::npos);
  // Also holds the page itself to using no such tag, since the search covers all of it.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(Report, NeedsNothingFromElsewhere) {
  const std::string html = reportHtml(sampleReport());
  // markupText produces UTF-8, so the page has to declare it or accented names would be misread.
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  for (const char *external :
       {"<script", "<link", "<img", "<iframe", "src=", "href=", "@import", "https:"}) {
    EXPECT_EQ(html.find(external), std::string::npos) << external;
  }
  // The events' patterns are the page's own: url(#id) alone.
  for (std::size_t at = html.find("url("); at != std::string::npos; at = html.find("url(", at + 1))
    EXPECT_EQ(html[at + 4], '#') << html.substr(at, 40);
  // The one address is the SVG namespace, which nothing fetches.
  std::size_t addresses = 0;
  for (std::size_t at = html.find("http:"); at != std::string::npos;
       at = html.find("http:", at + 1)) {
    // The 27 characters are the 26 of the namespace and the closing quote, so a longer address
    // that begins the same way does not pass.
    EXPECT_EQ(html.compare(at, 27, "http://www.w3.org/2000/svg\""), 0);
    ++addresses;
  }
  // Exactly one because the sample has no branch lengths: the tree drawn from those is an SVG with
  // a namespace of its own.
  EXPECT_EQ(addresses, 1u);
}

TEST(Report, FitsEachPictureToThePageWithAToggleLegendAndBranchLengths) {
  ReportData d = sampleReport();
  // One length per slot, 17 in all, with 0 for the root, which has no branch above it. They sum to
  // 34, the total looked for below.
  d.branchLengths = {0, 3, 5, 1, 2, 0, 4, 1, 2, 1, 1, 0, 2, 3, 1, 2, 6};
  const std::string html = reportHtml(d);
  // Scaled to the box, never wider than drawn; twice the size on the toggle.
  EXPECT_NE(
      html.find(".figure svg { display: block; margin: 0 auto; max-width: 100%; height: auto; }"),
      std::string::npos);
  // The label's target must equal the checkbox's id, or a click on the label would not switch the
  // size.
  EXPECT_NE(html.find("<input type=\"checkbox\" class=\"zoom\" id=\"zoom-h1\"><label "
                      "for=\"zoom-h1\">"),
            std::string::npos);
  // The rule uses adjacent siblings, so checkbox, label and figure have to follow one another
  // directly in the page.
  EXPECT_NE(html.find(".zoom:checked + label + .figure svg"), std::string::npos);
  // The legend: one row per event, the copies that came of it by name.
  EXPECT_EQ(occurrences(html, "<tr><td>"), 5u);
  // The second event's copies by name: positions 0, 1, 2 and 4 of the first side are seq_1, seq_2,
  // seq_3 and seq_5.
  EXPECT_NE(html.find("<td>2</td><td>seq_1, seq_2, seq_3, seq_5</td><td>seq_4, seq_6, seq_7, "
                      "seq_8, seq_9</td>"),
            std::string::npos);
  EXPECT_NE(html.find("class=\"clade-label\""), std::string::npos);
  // The tree by branch lengths, with its own toggle, its lengths adding up.
  EXPECT_NE(html.find("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"phylogram\""),
            std::string::npos);
  // A different id from the history's toggle, so the two pictures are enlarged independently.
  EXPECT_NE(html.find("id=\"zoom-t1\""), std::string::npos);
  EXPECT_NE(html.find("they add up to 34."), std::string::npos);
  // Without lengths the report leaves this tree out instead of refusing.
  d.branchLengths.clear();
  EXPECT_EQ(reportHtml(d).find("class=\"phylogram\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// The tree with branch lengths
// ---------------------------------------------------------------------------

TEST(Phylogram, BranchesAsLongAsTheirChangesNamesInTreeOrder) {
  const TreeArrays tree = history_fixtures::tandem9Tree();
  std::vector<int> lengths(17);
  // Gives lengths from 0 to 6, with 0 exactly at slots 7 and 14, the multiples of 7. Slot 0 is the
  // root and keeps its 0.
  for (std::size_t v = 1; v < lengths.size(); ++v) lengths[v] = static_cast<int>(v * 5 % 7);
  const brenvik::driver::Phylogram p =
      brenvik::driver::drawPhylogram(tree, numbered(9, "g"), lengths);
  ASSERT_TRUE(readSvg(p.svg).wellFormed);
  EXPECT_LE(p.width, brenvik::driver::kFitWidth);
  // One length to pixels for every branch.
  const double perChange = (p.x[1] - p.x[0]) / lengths[1];
  for (std::size_t v = 1; v < lengths.size(); ++v) {
    const double parentX = p.x[static_cast<std::size_t>(tree.nodes[v])];
    // Measured from the parent, so a branch of length 0 must end where its parent stands.
    EXPECT_NEAR(p.x[v] - parentX, lengths[v] * perChange, 1e-9) << "slot " << v;
  }
  // The names top down in the tree's order, first child first; each length
  // but the zeros written once, by its own branch; no two texts meet.
  std::vector<std::pair<double, std::string>> names;
  std::size_t written = 0;
  for (std::size_t a = 0; a < p.texts.size(); ++a) {
    const PlacedText &t = p.texts[a];
    if (t.kind == PlacedText::Kind::Name) names.push_back({t.box.top, t.text});
    if (t.kind == PlacedText::Kind::Support) {
      // In this drawing the texts of kind Support are the branch lengths, and their slot is the
      // node below the branch.
      EXPECT_EQ(t.text, std::to_string(lengths[static_cast<std::size_t>(t.slot)]));
      ++written;
    }
    for (std::size_t b = a + 1; b < p.texts.size(); ++b)
      EXPECT_FALSE(t.box.overlaps(p.texts[b].box)) << t.text << " meets " << p.texts[b].text;
  }
  // 17 slots have 16 branches, less the two of length 0.
  EXPECT_EQ(written, 14u);  // slots 7 and 14 have none
  // Pairs sort by their first part, the top edge, so the names come out from top to bottom
  // whatever their order in p.texts.
  std::sort(names.begin(), names.end());
  std::string order;
  for (const auto &[y, name] : names) order += name + " ";
  EXPECT_EQ(order, "g1 g2 g4 g6 g8 g3 g5 g7 g9 ");
}

TEST(Phylogram, RefusesLengthsThatDoNotFit) {
  const TreeArrays tree = history_fixtures::tandem9Tree();
  const std::vector<std::string> names = numbered(9, "g");
  // One length too few for the 17 slots of nine leaves.
  EXPECT_THROW(brenvik::driver::drawPhylogram(tree, names, std::vector<int>(16)),
               std::invalid_argument);
  std::vector<int> negative(17, 1);
  // The other lengths are all valid, so the message has to name this slot and this value.
  negative[4] = -1;
  try {
    brenvik::driver::drawPhylogram(tree, names, negative);
    ADD_FAILURE() << "drawn";
  } catch (const std::invalid_argument &e) {
    EXPECT_NE(std::string(e.what()).find("negative branch length -1 above slot 4"),
              std::string::npos)
        << e.what();
  }
}

TEST(Report, SupportRowsFromTheRunsSupport) {
  brenvik::driver::SupportReport report;
  report.replicates = 10;
  report.splits.push_back({3, 6, {false, true, true, false}, supportTenths(700)});
  report.splits.push_back({1, 8, {false, false, false, true}, supportTenths(1000)});
  const auto rows = brenvik::driver::supportRowsOf(report, {"a", "b", "c", "d"});
  ASSERT_EQ(rows.size(), 2u);
  // A true entry becomes a star and adds its name to the sequences: {false, true, true, false}
  // gives .**. with b and c.
  EXPECT_EQ(rows[0].pattern, ".**.");
  EXPECT_EQ(rows[0].support, supportTenths(700));
  EXPECT_EQ(rows[0].sequences, (std::vector<std::string>{"b", "c"}));
  // Rows keep the report's order: 70.0 stays before 100.0, so nothing is sorted by support.
  EXPECT_EQ(rows[1].pattern, "...*");
  EXPECT_EQ(rows[1].sequences, (std::vector<std::string>{"d"}));
}

}  // namespace
