// The alphabet every search scores, and its bit encoding. Stated once: the
// readers, the scorers, the engines, the messages and the branch lengths ask
// here.
//
// States are the four bases; a gap '-' matches every base (it is scored as
// "any of the four"). A character's state set is a 4-bit mask, one bit per
// base in the order A, C, T, G (bit 0 A, bit 1 C, bit 2 T, bit 3 G), which
// is also the order of the bit planes of the kernels. Only capitals are
// scored: the readers turn lower case into capitals before any search.
#ifndef BRENVIK_RULES_ALPHABET_H
#define BRENVIK_RULES_ALPHABET_H

namespace brenvik {

// The bases in bit order: base b has the mask 1 << b.
inline constexpr char kBasesInBitOrder[4] = {'A', 'C', 'T', 'G'};

// The mask of every base: the set of a gap.
inline constexpr unsigned kAnyBase = 15u;

// The state set of a character: a base its own bit, a gap all four; 0 for a
// character that is not scored.
constexpr unsigned baseMask(char c) {
  switch (c) {
    case 'A':
      return 1u;
    case 'C':
      return 2u;
    case 'T':
      return 4u;
    case 'G':
      return 8u;
    case '-':
      return kAnyBase;
    default:
      return 0u;
  }
}

// True for a character that the searches score: A C G T (capitals) and '-'.
constexpr bool isScoredCharacter(char c) { return baseMask(c) != 0; }

// How messages name the scored characters.
inline constexpr const char *kScoredCharactersText = "A C G T -";

}  // namespace brenvik

#endif
