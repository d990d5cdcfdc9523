#include "platform/quote.h"

#include <string>

#include <gtest/gtest.h>

namespace lowmode {
namespace {

TEST(QuoteField, ShowsPrintableTextAsItIsAndEscapesTheRest) {
  struct Case {
    std::string text, quoted;
  };
  const Case cases[] = {
      {"1.5e3", "'1.5e3'"},
      {"", "''"},
      {std::string("a\0b", 3), "'a\\x00b'"},
      {"\x1b[2J", "'\\x1B[2J'"},                // a terminal escape sequence
      {"tab\there\x7f", "'tab\\x09here\\x7F'"},
      {"1,5 \xc3\xa9t\xc3\xa9", "'1,5 \xc3\xa9t\xc3\xa9'"},  // valid UTF-8 stays
      {"\xff\xc3", "'\\xFF\\xC3'"},              // not UTF-8, and a cut-off lead byte
      {"\xc0\xaf", "'\\xC0\\xAF'"},              // an overlong form
      {"\xed\xa0\x80", "'\\xED\\xA0\\x80'"},     // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(quote_field(c.text), c.quoted);
}

TEST(QuoteField, CutsLongTextAfterFortyBytesNeverInsideACharacter) {
  EXPECT_EQ(quote_field(std::string(40, 'x')), "'" + std::string(40, 'x') + "'");
  EXPECT_EQ(quote_field(std::string(100'000'000, 'x')), "'" + std::string(40, 'x') + "'...");
  // A two-byte character that would end at byte 41 is left out whole.
  EXPECT_EQ(quote_field(std::string(39, 'x') + "\xc3\xa9"), "'" + std::string(39, 'x') + "'...");
  // Escapes count the input's bytes: forty control bytes show as 160 characters.
  EXPECT_EQ(quote_field(std::string(41, '\n')).size(), 2 + 40 * 4 + 3);
}

}  // namespace
}  // namespace lowmode
