/*
 * Pins the return values and edge cases of the string helpers, mostly with tables of literal
 * inputs. The formatting and copying cases use buffers of 4 to 10 bytes, so that truncation and
 * the place of the terminator show up directly. Several helpers come in a plain and a case-folding
 * form, and the same texts are run through both to show where they differ.
 */
#include "core/text/q_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/expect_error.h"

namespace {

TEST(QStringFormat, BoundedPrint) {
  char buffer[8];
  // Eight bytes hold 7 characters and a terminator. A text of 9 is cut and reported as -1, not as
  // the length it would have had.
  EXPECT_EQ(I_snprintf(buffer, sizeof(buffer), "%s", "123456789"), -1);
  EXPECT_STREQ(buffer, "1234567");
  // A text that fills the buffer exactly reports its length but loses its last character.
  EXPECT_EQ(I_snprintf(buffer, sizeof(buffer), "%s", "abcdefgh"), 8);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(I_snprintf(buffer, sizeof(buffer), "%d", 42), 2);
  EXPECT_STREQ(buffer, "42");
}

TEST(QStringFormat, AppendMovesThePosition) {
  char buffer[10];
  int position = 0;
  EXPECT_EQ(I_snprintfAppend(buffer, sizeof(buffer), &position, "%s", "abc"), 3);
  EXPECT_EQ(position, 3);
  // From position 3 the room is 7, so the 8-character text is cut to "defghi". The position then
  // stops at 9, the index of the terminator, which keeps later appends inside the buffer.
  EXPECT_EQ(I_snprintfAppend(buffer, sizeof(buffer), &position, "%s", "defghijk"), -1);
  EXPECT_EQ(position, 9);
  EXPECT_STREQ(buffer, "abcdefghi");
  // At position 9 only the terminator fits: the call reports -1 and leaves the text as it was.
  EXPECT_EQ(I_snprintfAppend(buffer, sizeof(buffer), &position, "%s", "x"), -1);
  EXPECT_STREQ(buffer, "abcdefghi");

  position = 4;  // room 6: a 6-character text fills it
  EXPECT_EQ(I_snprintfAppend(buffer, sizeof(buffer), &position, "%s", "123456"), 6);
  // The call returned 6, but 4 + 6 would put the position past the last byte, so it stops at 9 and
  // the '6' is lost.
  EXPECT_EQ(position, 9);
  EXPECT_STREQ(buffer, "abcd12345");
}

TEST(QStringCompare, Table) {
  struct Case {
    const char* a;
    const char* b;
    int cmp, icmp;
  };
  const Case cases[] = {
      {"abc", "abc", 0, 0},  {"abc", "ABC", 1, 0}, {"abc", "abd", -1, -1},
      {"ab", "abc", -1, -1}, {"\x80", "a", -1, 1},  // signed for the plain compare, unsigned after
                                                    // folding
      {"[", "a", -1, -1},    {"[", "A", 1, -1},     // 'A' folds to 'a', which sorts after '['
  };
  for (const Case& c : cases) {
    EXPECT_EQ(I_strcmp(c.a, c.b), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(I_stricmp(c.a, c.b), c.icmp) << c.a << " " << c.b;
  }
  EXPECT_EQ(I_strncmp("abc", "abd", 2), 0);
  // A count of 0 compares nothing, so different texts are equal.
  EXPECT_EQ(I_strncmp("abc", "xyz", 0), 0);
  EXPECT_EQ(I_strnicmp("ABcX", "abcy", 3), 0);
  EXPECT_EQ(I_strnicmp("ABcX", "abcy", 4), -1);
}

TEST(QStringCopy, CopyPadsAndTerminates) {
  char buffer[8];
  // Filled with 'x' first, so the zeros checked below can only come from the copy's padding.
  memset(buffer, 'x', sizeof(buffer));
  I_strncpy(buffer, "ab", sizeof(buffer));
  EXPECT_STREQ(buffer, "ab");
  for (size_t i = 2; i < sizeof(buffer); i++) {
    EXPECT_EQ(buffer[i], '\0');
  }
  I_strncpy(buffer, "0123456789", sizeof(buffer));
  EXPECT_STREQ(buffer, "0123456");
}

TEST(QStringCopy, ConcatenateAndOverflow) {
  ComErrorJumpPoint jumpPoint;
  char buffer[8] = "abc";
  // Room is left for 4 of the 7 characters. Cutting the added text is no error; a destination
  // without a terminator inside its size is one, as shown next.
  I_strncat(buffer, sizeof(buffer), "defghij");
  EXPECT_STREQ(buffer, "abcdefg");
  char full[4] = {'a', 'b', 'c', 'd'};  // no terminator within the size
  Q7_EXPECT_COM_ERROR(I_strncat(full, sizeof(full), "x"), ERR_FATAL,
                      "I_strncat: already overflowed");
}

TEST(QStringCase, LowerUpperAndSearch) {
  // Only ASCII letters change; digits, the underscore and the byte 0xC9 pass through both
  // conversions.
  char text[] = "MiXeD_09\xc9";
  EXPECT_STREQ(I_strlwr(text), "mixed_09\xc9");
  EXPECT_STREQ(I_strupr(text), "MIXED_09\xc9");

  const char* hay = "Hello World";
  EXPECT_EQ(I_stristr(hay, "WORLD"), hay + 6);
  EXPECT_EQ(I_stristr(hay, ""), hay);
  // An empty text gives null even for an empty search string, while an empty search in a non-empty
  // text finds its start.
  EXPECT_EQ(I_stristr("", ""), nullptr);
  EXPECT_EQ(I_stristr(hay, "worlds"), nullptr);
}

TEST(QStringCase, PrefixesAndSuffixes) {
  EXPECT_TRUE(I_strEndsWith("config.cfg", ".cfg"));
  EXPECT_FALSE(I_strEndsWith("config.CFG", ".cfg"));
  EXPECT_TRUE(I_striEndsWith("config.CFG", ".cfg"));
  // A suffix longer than the text is a plain mismatch, and a null text is too.
  EXPECT_FALSE(I_striEndsWith("cfg", "x.cfg"));
  EXPECT_FALSE(I_strEndsWith(nullptr, "x"));
  EXPECT_TRUE(I_striStartsWith("Actor_enemy", "actor"));
  EXPECT_FALSE(I_striStartsWith(nullptr, "a"));
  // The prefix has to be a whole word: the end of the text or '_' closes it, but the 'x' in "mpx"
  // carries it on.
  EXPECT_TRUE(I_striStartsWithWord("mp_Crash", "MP"));
  EXPECT_TRUE(I_striStartsWithWord("mp", "MP"));
  EXPECT_FALSE(I_striStartsWithWord("mpx", "mp"));
  EXPECT_TRUE(Com_HasActorPrefix("ACTOR_x"));
  // The bare word is not enough; the prefix includes the underscore.
  EXPECT_FALSE(Com_HasActorPrefix("actor"));
  EXPECT_TRUE(Com_HasNodePrefix("Node_pathnode"));
  EXPECT_TRUE(I_IsIdentChar('_'));
  EXPECT_FALSE(I_IsIdentChar('-'));
}

TEST(QStringNumbers, Conversions) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  const Case cases[] = {
      {"4294967296", 0xFFFFFFFFu},  // 2^32
      {"4294967295", 0xFFFFFFFFu}, {"12a", 0}, {"", 0}, {"-1", 0}, {"007", 7},
  };
  // Too large a number is held at the 32-bit maximum. One character that is no digit, a minus sign
  // included, makes the whole result 0, so "12a" does not read as 12.
  for (const Case& c : cases) {
    EXPECT_EQ(I_atoui(c.text), c.value) << c.text;
  }
  EXPECT_EQ(I_atoui(nullptr), 0u);
  // The value lies outside 32 bits, so this fails if the result is narrowed on the way.
  EXPECT_EQ(I_atoi("-9000000000"), -9000000000LL);
  char buffer[40];
  EXPECT_STREQ(I_itoa(-255, buffer, 10), "-255");
  EXPECT_STREQ(I_itoa(255, buffer, 16), "ff");
  // Only base 10 writes a sign; in base 16 a negative value prints as its 32-bit pattern.
  EXPECT_STREQ(I_itoa(-1, buffer, 16), "ffffffff");
  EXPECT_STREQ(I_itoa(5, buffer, 2), "101");
}

TEST(QStringColor, EscapesAndNames) {
  EXPECT_EQ(Com_ColorIndexFromChar('0'), 0);
  // Colour characters run on past the digits: ';' is 59 and '0' is 48, which gives 11. A character
  // outside the range falls back to 7.
  EXPECT_EQ(Com_ColorIndexFromChar(';'), 11);
  EXPECT_EQ(Com_ColorIndexFromChar('a'), 7);

  char text[] = "^1Red^;X^a\x01\xe9~";
  // "^1" and "^;" go as colour codes, "^a" stays because 'a' names no colour, and the bytes 0x01
  // and 0xE9 are dropped.
  EXPECT_STREQ(I_StripColorCodes(text), "RedX^a~");
  EXPECT_EQ(I_strlenNoColor("^1Red^9"), 3);
  // The first caret has no colour character after it and counts as one; the second forms a code
  // with '1' and counts as nothing.
  EXPECT_EQ(I_strlenNoColor("^^1"), 1);
  EXPECT_EQ(Com_NormalizeApostrophe(static_cast<char>(146)), '\'');
  EXPECT_EQ(Com_NormalizeApostrophe('a'), 'a');
}

// The size includes the terminator, so 5 leaves "abcd". Colour codes, stray carets and the "[{"
// and "}]" marks are removed, and a name with nothing but blanks left gets the fallback name.
TEST(QStringColor, CleanPlayerName) {
  struct Case {
    const char* name;
    int size;
    const char* clean;
  };
  const Case cases[] = {
      {"  ^1 ^2  ", 32, "UnnamedPlayer"},
      {"a    b", 32, "a   b"},  // four blanks keep three
      {"a      ", 32, "a   "},
      {"[{Clan}]Name", 32, "ClanName"},
      {"^^1x", 32, "x"},
      {"^xy", 32, "xy"},
      {"abcdefgh", 5, "abcd"},
      {"", 6, "Unna"},  // the fallback is cut to size - 2 characters
      {"   ", 2, ""},
  };
  for (const Case& c : cases) {
    char out[32];
    Com_CleanPlayerName(c.name, out, c.size);
    EXPECT_STREQ(out, c.clean) << c.name;
  }
}

// The last row gives a negative sum because bytes from 0x80 up count as signed characters; reading
// them as unsigned would change the hash.
TEST(QStringHash, Weighted) {
  // Expected values computed independently (python3) from the weighted-sum formula.
  struct Case {
    const char* text;
    int n;
    int32_t hash;
  };
  const Case cases[] = {
      {"", 32, 0},
      {"a", 32, 11548},
      {"hello world", 32, 138303},
      {"cmd \"x\" 123 abcdefghijklmnopqrstuvwxyz0123456789", 32, 391219},
      {"\xc3\xa9", 32, -17716},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Com_HashStringWeighted(c.text, c.n), c.hash) << c.text;
  }
}

}  // namespace
