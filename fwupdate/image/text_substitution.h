#pragma once

#include <array>
#include <string_view>

namespace nerova {

// The 19 characters of Intel HEX text.
inline constexpr std::string_view PlainAlphabet = "0123456789ABCDEF:\r\n";

// The carried text's form of each plain character: StoredAlphabet[i] restores to
// PlainAlphabet[i]. A permutation of the same 19 characters.
inline constexpr std::string_view StoredAlphabet = "7\nC2:E09A\rF513D8B64";

// A character-to-character table over all 256 byte values; characters outside
// `from` map to NUL.
using SubstitutionTable = std::array<char, 256>;

constexpr SubstitutionTable MakeSubstitutionTable(std::string_view from, std::string_view to) {
  SubstitutionTable table{};
  for (std::size_t i = 0; i < from.size(); ++i) {
    table[static_cast<unsigned char>(from[i])] = to[i];
  }
  return table;
}

// Stored character -> plain character (RestoreImageText).
inline constexpr SubstitutionTable RestoreTable =
    MakeSubstitutionTable(StoredAlphabet, PlainAlphabet);
// Plain character -> stored character (the build step that makes the carried text).
inline constexpr SubstitutionTable StoreTable =
    MakeSubstitutionTable(PlainAlphabet, StoredAlphabet);

namespace substitution_check {
constexpr bool IsPermutationOfAlphabet() {
  if (StoredAlphabet.size() != PlainAlphabet.size()) return false;
  for (char c : PlainAlphabet) {
    if (StoredAlphabet.find(c) == std::string_view::npos) return false;
  }
  for (std::size_t i = 0; i < StoredAlphabet.size(); ++i) {
    if (StoredAlphabet.find(StoredAlphabet[i], i + 1) != std::string_view::npos) return false;
  }
  return true;
}
static_assert(PlainAlphabet.size() == 19);
static_assert(IsPermutationOfAlphabet());
}  // namespace substitution_check

}  // namespace nerova
