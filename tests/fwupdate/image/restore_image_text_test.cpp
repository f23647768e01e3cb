/*
 * Checks that RestoreImageText maps the stored form back to the plain text. It restores every
 * PlainAlphabet character, turns unknown characters into NUL, and writes no more characters than
 * the output buffer holds.
 */
#include "fwupdate/image/restore_image_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fwupdate/image/text_substitution.h"
#include "hex_records.h"

namespace nerova {
namespace {

TEST(RestoreImageText, RestoresTheStoredFormOfEveryAlphabetCharacter) {
  const std::string plain(PlainAlphabet);
  const std::string stored = testing::StoredForm(plain);
  // The stored form must differ from the plain text, or the round trip would prove nothing.
  EXPECT_NE(stored, plain);
  std::vector<char> restored(stored.size());
  RestoreImageText(stored.c_str(), restored);
  EXPECT_EQ(std::string(restored.begin(), restored.end()), plain);
}

TEST(RestoreImageText, TurnsOtherCharactersIntoNulAndRestoresOnlyNCharacters) {
  const std::string stored = testing::StoredForm("1A") + "a x" + testing::StoredForm(":");
  // The buffer is one shorter than the stored text, so the final stored ':' is left out, and the
  // '?' fill shows which slots were written.
  std::vector<char> restored(stored.size() - 1, '?');
  RestoreImageText(stored.c_str(), restored);
  // "a", " " and "x" are not stored characters, so each becomes NUL.
  EXPECT_EQ(std::string(restored.begin(), restored.end()), std::string("1A\0\0\0", 5));
}

}  // namespace
}  // namespace nerova
