// The game libraries' place in the UI's state and the convention their rows follow, shown on a
// library of test rows registered the way the game's are.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "playerdata/player_data.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_main.h"
#include "lui_test_support.h"

namespace {

// Counts the calls that got past their checks.
int s_acted;

// The checks leave the row by raising a Lua error, so a refused call never reaches the increment.
// RowInt and RowText are the rows that count this way; the others leave s_acted alone.
int RowInt(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  s_acted++;
  LUI_PushInt(L, LUI_ToIntArg(L, 1));
  return 1;
}
int RowFloat(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  LUI_PushFloat(L, LUI_ToFloatArg(L, 1));
  return 1;
}
int RowText(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  s_acted++;
  LUI_PushString(L, LUI_ToStringArg(L, 1));
  return 1;
}
// The at-least check lets extra arguments through: Flag(true, 'extra') answers true, where RowInt
// refuses a second argument.
int RowFlag(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckBoolArg(L, 1);
  LUI_PushBool(L, LUI_ToBoolArg(L, 1));
  return 1;
}
int RowNull(lua_State* L) {
  LUI_PushString(L, nullptr);
  return 1;
}
// There is no type check before the conversion, so the conversion itself has to refuse a table; a
// number is let through as text.
int RowId(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_PushXuid(L, LUI_ToU64FromHexArg(L, 1));
  return 1;
}
int RowHex32(lua_State* L) {
  LUI_PushHex32(L, 0xDEADBEEFu);
  return 1;
}
// All 32 bits are set because the value is expected back as -1, that is, read as a signed 32-bit
// integer.
int RowUnsigned(lua_State* L) {
  LUI_PushUnsigned(L, 0xFFFFFFFFu);
  return 1;
}
// The table is passed to the registration without a length, so the null pair has to stay last to
// mark its end.
constexpr LUILibraryRow kTestRows[] = {
    {"Int", RowInt},       {"Float", RowFloat},         {"Text", RowText},
    {"Flag", RowFlag},     {"Null", RowNull},           {"Id", RowId},
    {"Hex32", RowHex32},   {"Unsigned", RowUnsigned},
    {"NoResults", LUI_Stub_NoResults}, {"False", LUI_Stub_PushFalse}, {"True", LUI_Stub_PushTrue},
    {"Nil", LUI_Stub_PushNil}, {"Zero", LUI_Stub_PushZero}, {nullptr, nullptr},
};

// Registering leaves the library's table on the stack, hence the pop. Run through LUI_CPCall, so
// that a Lua error comes back as a nonzero status.
int RegisterTestLibrary(lua_State* L) {
  LUI_RegisterLibrary(L, "Q7Test", kTestRows);
  lua_pop(L, 1);
  return 0;
}

// The number takes the global's name first, so the registration finds something that is no table
// there and raises its error; the return is not reached.
int RegisterClashingLibrary(lua_State* L) {
  lua_pushnumber(L, 5);
  lua_setfield(L, LUA_GLOBALSINDEX, "Q7Clash");
  LUI_RegisterLibrary(L, "Q7Clash", kTestRows);
  return 0;
}

class LuiLibraryTest : public LuiTest {
 protected:
  // The start files have to be in place before Start, and the test library needs the running
  // state. The counter is static and outlives a test, so it is set back to zero for each one.
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start();
    ASSERT_EQ(LUI_CPCall(L, RegisterTestLibrary, nullptr), 0);
    s_acted = 0;
  }
  // The libraries' globals with the keys of each, in registration order.
  std::string Tables() {
    // The keys are sorted because pairs gives no fixed order, which makes two results comparable
    // as texts. A missing global reads as name=nil[].
    return Global(
        "(function() local names = { 'Engine', 'Friends', 'SocialGroups', 'Lobby', 'LobbyMember', 'Game', "
        "'Playlist', 'Matchmaking', 'TRZ', 'Groups', 'CharacterScene', 'MatchRules', 'Leaderboards', "
        "'Wayfarer', 'Clan', 'UIExpression', 'DCache', 'Patch' } "
        "local out = {} for _, n in ipairs(names) do local t = _G[n] local keys = {} "
        "if type(t) == 'table' then for k in pairs(t) do keys[#keys + 1] = k end table.sort(keys) end "
        "out[#out + 1] = n .. '=' .. type(t) .. '[' .. table.concat(keys, ',') .. ']' end "
        "return table.concat(out, ' ') end)()");
  }
};

TEST_F(LuiLibraryTest, EveryLibraryIsATableAndARestartMakesTheSameOnes) {
  const std::vector<std::string> names = {"Engine", "Friends", "SocialGroups", "Lobby", "LobbyMember", "Game",
                                          "Playlist", "Matchmaking", "TRZ", "Groups", "CharacterScene",
                                          "MatchRules", "Leaderboards", "Wayfarer", "Clan", "UIExpression",
                                          "DCache", "Patch"};
  // Kept as a C++ string, so the result can still be compared after the restart.
  const std::string before = Tables();
  for (const std::string& n : names) {
    EXPECT_NE(before.find(n + "=table["), std::string::npos) << n << " in " << before;
  }
  // The registered ones are the modules of their name; UIExpression is a plain global.
  EXPECT_EQ(Global("package.loaded.Engine == Engine and package.loaded.Patch == Patch"), "true");
  EXPECT_EQ(Global("package.loaded.UIExpression"), "nil");
  LUI_FrontendZoneLoaded();  // a restart starts the front end's UI
  LUI_Restart();
  // The fixture's pointer belongs to the state from before the restart, so it is fetched again
  // before any further use.
  L = LUI_GetLuaState();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Tables(), before);
}

TEST_F(LuiLibraryTest, AGlobalThatIsNoTableClashesWithItsLibrary) {
  ASSERT_NE(LUI_CPCall(L, RegisterClashingLibrary, nullptr), 0);
  // The failed call leaves its message on top of the stack; it is read before the pop removes it.
  EXPECT_STREQ(lua_tostring(L, -1), "name conflict for module 'Q7Clash'");
  lua_pop(L, 1);
}

TEST_F(LuiLibraryTest, ArgumentsAreCheckedBeforeTheRowActs) {
  const struct {
    const char* call;
    const char* result;  // "error: " is the empty error
  } cases[] = {
      {"Q7Test.Int()", "error: "},
      {"Q7Test.Int(1, 2)", "error: "},
      {"Q7Test.Int({})", "error: "},
      {"Q7Test.Int('x')", "error: "},
      {"Q7Test.Int(nil)", "error: "},
      {"Q7Test.Text(true)", "error: "},
      {"Q7Test.Text()", "error: "},
      {"Q7Test.Flag(1)", "error: "},
      {"Q7Test.Flag()", "error: "},
      {"Q7Test.Id({})", "error: "},
  };
  // The cases fail on the count or on the type: nil counts as an argument, so Int(nil) passes the
  // first check and fails the second, and 'x' is a string that does not convert to a number.
  for (const auto& c : cases) {
    EXPECT_EQ(Global(c.call), c.result) << c.call;
  }
  EXPECT_EQ(s_acted, 0) << "no refused row acted";
  // The refused calls must leave nothing behind on the stack either.
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuiLibraryTest, ArgumentsAndResultsConvertAsTheConventionSays) {
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Q7Test.Int(2.9)", "2"},
      {"Q7Test.Int(-2.9)", "-2"},
      {"Q7Test.Int('3')", "3"},
      {"Q7Test.Int(' 7 ')", "7"},
      {"Q7Test.Int(1e12)", "2147483648"},  // the int's largest value, pushed through float
      {"Q7Test.Int(-1e12)", "-2147483648"},
      {"Q7Test.Int(0/0)", "0"},
      // A number read through the 32-bit float: 16777217 is not one.
      {"Q7Test.Float(16777217)", "16777216"},
      {"Q7Test.Float(0.1) == 0.1", "false"},
      {"Q7Test.Text(3)", "3"},
      {"Q7Test.Text(0.1)", "0.1"},
      {"Q7Test.Text(1/3)", "0.33333334"},
      {"Q7Test.Text(123456789)", "1.2345679e+08"},
      {"Q7Test.Text('abc')", "abc"},
      {"type(Q7Test.Text(3))", "string"},
      {"Q7Test.Flag(false)", "false"},
      {"Q7Test.Flag(true, 'extra')", "true"},
      {"type(Q7Test.Null())", "nil"},
      {"Q7Test.Hex32()", "0xdeadbeef"},
      {"Q7Test.Unsigned()", "-1"},
      {"select('#', Q7Test.NoResults())", "0"},
      {"Q7Test.False()", "false"},
      {"Q7Test.True()", "true"},
      {"select('#', Q7Test.Nil()) .. tostring(Q7Test.Nil())", "1nil"},
      {"Q7Test.Zero()", "0"},
  };
  // Texts show eight significant digits of the 32-bit float: 123456789 becomes 123456792 as a
  // float and prints as 1.2345679e+08. The select('#') cases tell no result (0) from one nil
  // result ("1nil").
  for (const auto& c : cases) {
    EXPECT_EQ(Global(c.call), c.result) << c.call;
  }
}

// A Lua number is a double and holds whole numbers exactly only up to 2^53, so a full id would
// lose its low digits. Results are padded to 16 lowercase digits; reading accepts capitals and a
// 0x prefix and stops at the first character that is no hexadecimal digit, so '12zz' gives 0x12.
TEST_F(LuiLibraryTest, SixtyFourBitIdsTravelAsHexadecimalTexts) {
  const struct {
    const char* argument;
    const char* id;
  } cases[] = {
      {"'fedcba9876543210'", "fedcba9876543210"},  // far above 2^53
      {"'0011000000000001'", "0011000000000001"},
      {"'0x1f'", "000000000000001f"},
      {"'ABCDEF'", "0000000000abcdef"},
      {"''", "0000000000000000"},
      {"'12zz'", "0000000000000012"},
      {"'10000000000000000'", "ffffffffffffffff"},  // 17 digits do not fit: no wrap
      {"10", "0000000000000010"},                    // a number arrives as its text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Global((std::string("Q7Test.Id(") + c.argument + ")").c_str()), c.id) << c.argument;
  }
  // Called directly, without Lua, to cover the null pointer, which reads as 0.
  EXPECT_EQ(PlayerData_ParseHex64(nullptr), 0u);
  EXPECT_EQ(PlayerData_ParseHex64("fedcba9876543210"), 0xFEDCBA9876543210ull);
}

}  // namespace

// A number read as a text prints as "%0.8g" of its float, whole numbers too.
TEST(LuiNumberText, MatchesTheFloatsGeneralFormat) {
  // The values sit where the format changes: 12345678 still fits eight digits, 99999999 rounds to
  // 1e8 as a float and needs an exponent, 7e-5 is small enough for one, and -0 keeps its sign.
  // Infinities and NaN are compared with what snprintf prints.
  const float values[] = {0.0f,     5.0f,          12345678.0f, 99999999.0f, 1e8f,   -3.0f, -0.0f,
                          0.5f,     16777216.0f,   3.4e38f,     -1e9f,       1.25f, 7e-5f,
                          INFINITY, -INFINITY,     NAN};
  for (const float f : values) {
    char expected[LUI_NUMBER_TEXT_SIZE];
    snprintf(expected, sizeof(expected), "%0.8g", static_cast<double>(f));
    char text[LUI_NUMBER_TEXT_SIZE];
    LUI_FormatNumberText(f, text, sizeof(text));
    EXPECT_STREQ(text, expected) << f;
  }
}
