// String and value-type builtins, called by id as scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

// Calls string and type-test builtins by id through the fixture's CallFunction and checks the
// Result that comes back. A Result tells apart whether the call raised an error, whether it pushed
// a value, and what that value is. Larger sets of cases are tables of rows, run by a loop that
// names the failing row. Array results pass through Tokens first, so they compare as plain lists
// of texts.
constexpr uint32_t IS_SUBSTR = 0x120, STRING_ENDS_WITH = 0x121, GET_SUBSTR = 0x122, TO_LOWER = 0x123, STRTOK = 0x124,
                   STRICMP = 0x125, FORMAT_THOUSANDS = 0x2e0, IS_ARRAY = 0xce, IS_NUMBER = 0x2c2, IS_VECTOR = 0x2b6;

class StringBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  // The texts of an array result, oldest member first (the order of a script's foreach).
  static std::vector<std::string> Tokens(const Result& r) {
    std::vector<std::string> out;
    // A result that is no array becomes a marker entry instead of an empty list. Otherwise a call
    // that returned nothing would pass in the rows that expect an array without tokens.
    if (r.value.type != VAR_POINTER) return {"<not an array>"};
    const uint32_t array = r.value.u.pointerValue;
    // The newest member is the first child, so the walk starts at the last one and goes back until
    // the id is 0.
    for (uint32_t c = Scr_GetLastChild(array); c; c = Scr_GetPrevSibling(array, c)) {
      out.emplace_back(SL_ConvertToString(Scr_GetChildValue(array, c).stringValue));
    }
    return out;
  }
};

TEST_F(StringBuiltinTest, TextResults) {
  // The end index is exclusive: 2 to 4 in "abcdef" takes the bytes at 2 and 3, "cd". An end past
  // the text is cut to its length, but a start of -1 is not moved up to 0 and gives an empty text.
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    const char* expected;
  } rows[] = {
      {"from index 2", GET_SUBSTR, {S("abcdef"), I(2)}, "cdef"},
      {"from 2 to 4", GET_SUBSTR, {S("abcdef"), I(2), I(4)}, "cd"},
      {"from 4 to 2", GET_SUBSTR, {S("abcdef"), I(4), I(2)}, ""},
      {"an end past the text", GET_SUBSTR, {S("abcdef"), I(4), I(100)}, "ef"},
      {"a start below 0", GET_SUBSTR, {S("abcdef"), I(-1)}, ""},
      {"a start past the text", GET_SUBSTR, {S("abc"), I(7)}, ""},
      {"capitals lowered, other bytes kept", TO_LOWER, {S("MiXeD 12_Z!")}, "mixed 12_z!"},
      {"an integer read as its text", TO_LOWER, {I(42)}, "42"},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_FALSE(r.raised) << row.what;
    EXPECT_EQ(r.Text(), row.expected) << row.what;
  }
}

TEST_F(StringBuiltinTest, IntegerResults) {
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    int expected;
  } rows[] = {
      {"a part inside", IS_SUBSTR, {S("headshot"), S("dsh")}, 1},
      {"case matters in the search", IS_SUBSTR, {S("headshot"), S("SHOT")}, 0},
      {"an empty part always occurs", IS_SUBSTR, {S("x"), S("")}, 1},
      {"a suffix", STRING_ENDS_WITH, {S("weapon_mp"), S("_mp")}, 1},
      {"an empty suffix always matches", STRING_ENDS_WITH, {S("abc"), S("")}, 1},
      {"a suffix longer than the text", STRING_ENDS_WITH, {S("mp"), S("_mp")}, 0},
      {"not at the end", STRING_ENDS_WITH, {S("mp_x"), S("mp")}, 0},
      {"texts that differ only in case", STRICMP, {S("Allies"), S("aLLIES")}, 0},
      {"a before b", STRICMP, {S("a"), S("b")}, -1},
      {"b after a", STRICMP, {S("b"), S("a")}, 1},
      {"localized texts compare too", STRICMP, {IS("MENU_A"), IS("menu_a")}, 0},
      {"an integer is a number", IS_NUMBER, {I(7)}, 1},
      {"a float is a number", IS_NUMBER, {F(0.5f)}, 1},
      {"digits in a string are not", IS_NUMBER, {S("123")}, 0},
      {"an array", IS_ARRAY, {A({I(1)})}, 1},
      {"a vector is no array", IS_ARRAY, {V(1, 2, 3)}, 0},
      {"a vector", IS_VECTOR, {V(1, 2, 3)}, 1},
      {"a number is no vector", IS_VECTOR, {I(3)}, 0},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_FALSE(r.raised) << row.what;
    EXPECT_EQ(r.Int(), row.expected) << row.what;
  }
}

TEST_F(StringBuiltinTest, ToLowerGivesTheSameStringBackWhenNothingChanges) {
  // The test's own reference keeps this id alive during the call, so equal ids below mean the very
  // same string and not a new one under a freed id.
  const uint32_t lower = SL_GetString("already lower", 0);
  const Result same = CallFunction(TO_LOWER, {[lower] { Scr_AddConstString(lower); }});
  EXPECT_EQ(same.value.u.stringValue, lower);
  const Result changed = CallFunction(TO_LOWER, {S("Already lower")});
  EXPECT_EQ(changed.Text(), "already lower");
  SL_RemoveRefToString(lower);
}

TEST_F(StringBuiltinTest, StrTokSkipsEmptyTokens) {
  // The delimiters are a set of single characters, so the second row splits at a space and at a
  // tab. Without delimiters the text is one token, unless it is empty too.
  const struct {
    const char* text;
    const char* delimiters;
    std::vector<std::string> tokens;
  } rows[] = {
      {",a,,b,", ",", {"a", "b"}},
      {"one two\tthree", " \t", {"one", "two", "three"}},
      {"whole text", "", {"whole text"}},
      {"", "", {}},
      {",,,", ",", {}},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(STRTOK, {S(row.text), S(row.delimiters)});
    EXPECT_FALSE(r.raised) << row.text;
    EXPECT_EQ(Tokens(r), row.tokens) << "'" << row.text << "' at '" << row.delimiters << "'";
  }
}

TEST_F(StringBuiltinTest, TextsOverTheBufferAreRefusedWhole) {
  // With its terminating zero this text takes 1024 bytes and is the longest one accepted. The
  // longer text is in capitals so that lowering has to change it and cannot just hand the same
  // string back.
  const std::string fits(1023, 'a');
  const std::string over(1024, 'A');
  EXPECT_EQ(CallFunction(GET_SUBSTR, {S(fits.c_str()), I(0)}).Text(), fits);
  EXPECT_EQ(CallFunction(TO_LOWER, {S(fits.c_str())}).Text(), fits);
  const std::string longTokens = "x," + over;
  // At 2 + 1023 + 2 = 1027 characters this input is still accepted, because the limit holds for a
  // single token and not for the whole text.
  const std::string fitting = "x," + fits + ",y";
  EXPECT_EQ(Tokens(CallFunction(STRTOK, {S(fitting.c_str()), S(",")})),
            (std::vector<std::string>{"x", fits, "y"}));
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
  } rows[] = {
      {"a substring of 1024 bytes", GET_SUBSTR, {S(over.c_str()), I(0)}},
      {"lowering 1024 bytes", TO_LOWER, {S(over.c_str())}},
      {"a token of 1024 bytes", STRTOK, {S(longTokens.c_str()), S(",")}},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_TRUE(r.raised) << row.what;
    EXPECT_FALSE(r.pushed) << row.what << ": no partial result";
  }
}

TEST_F(StringBuiltinTest, WrongTypesAreRefused) {
  EXPECT_TRUE(CallFunction(STRICMP, {I(1), I(2)}).raised) << "neither a string nor a localized string";
  EXPECT_TRUE(CallFunction(STRICMP, {S("a"), IS("a")}).raised) << "a localized text is not read as a string";
  EXPECT_TRUE(CallFunction(GET_SUBSTR, {S("abc"), F(1.5f)}).raised) << "a float index";
  const Result fallback = CallFunction(IS_SUBSTR, {V(1, 2, 3), U()}, false);
  EXPECT_FALSE(fallback.raised) << "without a running script the refusal returns";
}

TEST_F(StringBuiltinTest, FormatThousandsGroupsTheDigits) {
  // Groups are counted from the right, so seven digits leave a first group of one: 1, 234, 567.
  const Result r = CallFunction(FORMAT_THOUSANDS, {S("1234567")});
  EXPECT_FALSE(r.raised);
  EXPECT_EQ(r.Text(), "1,234,567");
}

}  // namespace
