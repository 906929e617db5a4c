// The Engine library's rows: configuration variables of every type read, stepped, set and created,
// profile options flipped, notifications queued for the server with their checks, commands for
// the current client, the clock's float and the string-table searches.

#include <cmath>
#include <string>

#include "client/cl_keys.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "database/db_stringtable.h"
#include "lui_test_support.h"
#include "net/net_const_strings.h"

namespace {

// An entry's position is the index the rows send and return: class_select is 1, vote is 2.
// Reordering the list changes the command texts expected further down.
const void* const kNotifications[] = {"unknown", "class_select", "vote"};
// The 3 equals the number of entries in kNotifications; the notification test uses index 3 as the
// first one past the end.
const NetConstStringList kNotificationList = {"ncs_lui_test", NCS_CATEGORY_LUI, 0, 3, kNotifications};

// The registration passes no count, so the closing nullptr marks the end. The order matters too:
// from "high" at index 2 the next value wraps to "low" and the previous one is "mid".
const char* const kQuality[] = {"low", "mid", "high", nullptr};

class LuiEngineTest : public LuiTest {
 protected:
  // The command buffer is emptied after Start, so text queued while the UI starts cannot show up
  // in Queued(). The string list has to be added and marked loaded before a notification row is
  // called, because those rows raise an error while the lists are not loaded.
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    CmdBuf_Init();
    NetConstStrings_Reset();
    ASSERT_TRUE(NetConstStrings_AddList(&kNotificationList));
    NetConstStrings_SetLoadedForTest(true);
    Dvar_RegisterInt(Dvar_HashName("ui_testInt"), "ui_testInt", 2, -10, 10, 0);
    // Registered at index 2, "high", the last value, which lets the first test see the wrap to
    // "low" without a set.
    Dvar_RegisterEnum(Dvar_HashName("ui_testQuality"), "ui_testQuality", kQuality, 2, 0);
    Dvar_RegisterFloat(Dvar_HashName("ui_testFloat"), "ui_testFloat", 0.5f, 0.0f, 1.0f, 0);
    Dvar_RegisterVec3(Dvar_HashName("ui_testVec"), "ui_testVec", 1, 2, 3, -10, 10, 0);
  }
  // The string lists, the server flag and the command buffer are shared by the whole process, so
  // they are put back here, before the base class takes down its own part.
  void TearDown() override {
    NetConstStrings_Reset();
    CL_SetLocalServerRunning(false);
    CmdBuf_Init();
    LuiTest::TearDown();
  }
  // Copies the waiting text without running or removing it, so a later call still sees what
  // earlier rows queued.
  std::string Queued() const { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); }
};

TEST_F(LuiEngineTest, VariablesReadByNameOrHash) {
  // Global gives the Lua result as text, so a missing variable reads "nil". The first two cases
  // show that a name hashes the same in any letter case and that text beginning with 0x is taken
  // as the hash itself.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Engine.GetDvarHash('UI_TestInt') == Engine.GetDvarHash('ui_testint')", "true"},
      {"Engine.GetDvarHash('0xabcdef12')", "0xABCDEF12"},
      {"Engine.GetDvarInt(Engine.GetDvarHash('ui_testInt'))", "2"},
      {"Engine.GetDvarBool('ui_testInt')", "true"},
      {"Engine.GetDvarString('ui_testQuality')", "high"},
      {"Engine.GetDvarEnumNext('ui_testQuality')", "low"},
      {"Engine.GetDvarEnumPrev('ui_testQuality')", "mid"},
      {"table.concat(Engine.GetDvarEnumList('ui_testQuality'), ',')", "low,mid,high"},
      {"Engine.GetDvarEnumList('ui_testInt')", "nil"},
      {"Engine.GetDvarType('ui_testQuality')", "6"},
      {"Engine.GetDvarType('ui_testVec')", "3"},
      {"Engine.GetDvarFloat('ui_testFloat')", "0.5"},
      {"Engine.GetDvarInt('ui_missing')", "nil"},
      {"Engine.GetDvarString('')", "nil"},
      {"Engine.WatchDvar('ui_missing')", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  ASSERT_EQ(Run("Engine.SetDvarString('ui_testQuality', 'low')"), "");
  EXPECT_EQ(Global("Engine.GetDvarEnumPrev('ui_testQuality')"), "high") << "previous from the first wraps";

  ASSERT_EQ(Global("Engine.WatchDvar('ui_testInt')"), "true");
  // The same record is looked at before and after the watch ends, as the rows change a flag bit on
  // the variable itself.
  const Dvar* watched = Dvar_FindByName("ui_testInt");
  EXPECT_NE(watched->flags & DVAR_UI_WATCHED, 0u);
  ASSERT_EQ(Global("Engine.StopWatchingDvar('ui_testInt')"), "true");
  EXPECT_EQ(watched->flags & DVAR_UI_WATCHED, 0u);
}

// Rows keep the variable of a name between calls: a variable made after a miss is found, and a
// record made again for another name is not taken for the old one.
TEST_F(LuiEngineTest, AVariableMadeLaterOrAgainIsFoundByItsName) {
  ASSERT_EQ(Run("Name = 'ui_later'"), "");
  // The miss has to come first: if the row went on remembering it, the read after the registration
  // would still give nil.
  EXPECT_EQ(Global("Engine.GetDvarInt(Name)"), "nil");
  Dvar_RegisterInt(Dvar_HashName("ui_later"), "ui_later", 4, 0, 10, 0);
  EXPECT_EQ(Global("Engine.GetDvarInt(Name)"), "4");
  // This also empties the registry of what SetUp registered, so the rest of the test uses none of
  // the fixture's variables.
  Dvar_Shutdown();
  Dvar_Init();
  EXPECT_EQ(Global("Engine.GetDvarInt(Name)"), "nil") << "gone with the registry";
  Dvar_RegisterString(Dvar_HashName("ui_other"), "ui_other", "x", 0);  // the same record, another name
  EXPECT_EQ(Global("Engine.GetDvarInt(Name)"), "nil");
  EXPECT_EQ(Global("Engine.GetDvarString('ui_other')"), "x");
}

TEST_F(LuiEngineTest, SettersChangeExistingVariablesAndCreateOnlyWhenAsked) {
  // The cases run in order and build on one another: ui_newText is first refused, giving
  // "falsenil", then made by the third argument true. 3.7 is cut to 3, not rounded to 4. The
  // braces around SetDvarFromString count its results, so "1true" means exactly one value, true.
  // That row makes ui_fromText without a create argument.
  const struct {
    const char* code;
    const char* check;
    const char* value;
  } cases[] = {
      {"R = Engine.SetDvarInt('ui_testInt', 3.7)", "Engine.GetDvarInt('ui_testInt')", "3"},
      {"R = Engine.SetDvarString('ui_newText', 'x')", "tostring(R) .. tostring(Engine.GetDvarString('ui_newText'))",
       "falsenil"},
      {"R = Engine.SetDvarString('ui_newText', 'x', true)", "tostring(R) .. Engine.GetDvarString('ui_newText')",
       "truex"},
      {"R = Engine.SetDvarBool('ui_newBool', true, true)", "tostring(R) .. tostring(Engine.GetDvarBool('ui_newBool'))",
       "truetrue"},
      {"R = Engine.SetDvarFloat('ui_newFloat', -1e30, true)", "Engine.GetDvarFloat('ui_newFloat') < -1e29", "true"},
      {"R = Engine.SetDvarInt('ui_newInt', -2000000000, true)", "Engine.GetDvarInt('ui_newInt')", "-2000000000"},
      {"R = { Engine.SetDvarFromString('ui_testFloat', '0.25') }", "#R .. tostring(R[1])", "1true"},
      {"R = Engine.SetDvarFromString('ui_fromText', 'made')", "Engine.GetDvarString('ui_fromText')", "made"},
  };
  for (const auto& c : cases) {
    // A failed set stops the test here, since the check after it reads what the code left behind.
    ASSERT_EQ(Run(c.code), "") << c.code;
    EXPECT_EQ(Global(c.check), c.value) << c.code;
  }
  EXPECT_EQ(Global("Engine.GetDvarFloat('ui_testFloat')"), "0.25");
  // Made by the third case above; a variable created through a row carries the external flag.
  const Dvar* made = Dvar_FindByName("ui_newText");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->flags & DVAR_EXTERNAL, 0u);

  // Arguments that are absent or of the wrong type: a table for a name, 1 for a boolean, 'x' for a
  // number, 'yes' for the create flag. Run answers "(empty)" for such a refused call and "" for
  // code that ran through.
  const char* refused[] = {
      "Engine.GetDvarInt()",       "Engine.GetDvarInt({})",         "Engine.SetDvarBool('ui_newBool', 1)",
      "Engine.SetDvarInt('ui_testInt', 'x')", "Engine.SetDvarInt('ui_testInt', 1, 'yes')", "Engine.SetDvarString('a')",
  };
  for (const char* code : refused) EXPECT_EQ(Run(code), "(empty)") << code;
}

TEST_F(LuiEngineTest, FlippingAnOptionTwiceRestoresIt) {
  const struct {
    const char* toggle;
    const char* read;
  } cases[] = {
      {"ToggleInvertedPitch", "IsPitchInverted"},
      {"DisplayKillstreakCounterToggle", "WantsDisplayKillstreakCounter"},
      {"DisplayMedalSplashesToggle", "WantsDisplayMedalSplashes"},
      {"DisplayWeaponEmblemsToggle", "ShouldDisplayWeaponEmblems"},
  };
  for (const auto& c : cases) {
    const std::string read = std::string("Engine.") + c.read + "(0)";
    const std::string before = Global(read.c_str());
    // Without this check an unexpected text such as "nil" could pass as the value before the flip.
    ASSERT_TRUE(before == "true" || before == "false") << c.read << ": " << before;
    ASSERT_EQ(Run(std::string("Engine.") + c.toggle + "(0)"), "");
    EXPECT_NE(Global(read.c_str()), before) << c.toggle;
    // The second flip also leaves the profile as the test found it.
    ASSERT_EQ(Run(std::string("Engine.") + c.toggle + "(0)"), "");
    EXPECT_EQ(Global(read.c_str()), before) << c.toggle;
  }
}

// Taking the input for the Lua UI drops the old menus' focus; giving it back leaves that alone.
TEST_F(LuiEngineTest, TheLuaUiInUseFlagTakesTheOldMenusFocusOnlyWhenSet) {
  const struct {
    const char* value;
    bool oldMenusAfter;
  } cases[] = {{"true", false}, {"false", true}};
  for (const auto& c : cases) {
    // The old menus get the focus anew in each round; otherwise the first round, which takes it
    // away, would decide the result of the second.
    CL_SetKeyFocus(0, CL_FOCUS_MENUS);
    ASSERT_EQ(Run(std::string("Engine.SetLuiInUse(") + c.value + ")"), "");
    EXPECT_EQ(Global("Engine.GetLuiInUse()"), c.value);
    EXPECT_EQ(CL_HasKeyFocus(0, CL_FOCUS_MENUS), c.oldMenusAfter) << c.value;
  }
  EXPECT_EQ(Run("Engine.SetLuiInUse(1)"), "(empty)") << "a boolean only";
  CL_SetKeyFocus(0, 0);
}

// The queue is compared as a whole, so a call that should send nothing is caught by any extra text
// it leaves.
TEST_F(LuiEngineTest, NotificationsQueueOneCommandForTheServer) {
  const int serverId = CL_GetServerId(0);
  EXPECT_EQ(Global("Engine.NotifyServer('vote', 2.9)"), "true");
  EXPECT_EQ(Global("Engine.NotifyServer('nothing', 1)"), "false");
  EXPECT_EQ(Global("Engine.IndexForNetConstString('class_select')"), "1");
  // select('#') counts the results: an unknown name gives no value at all, which differs from
  // giving nil.
  EXPECT_EQ(Global("select('#', Engine.IndexForNetConstString('nothing'))"), "0");
  EXPECT_EQ(Global("Engine.NetConstStringFromIndex('2')"), "vote");
  EXPECT_EQ(Global("select('#', Engine.NetConstStringFromIndex(3))"), "0");
  // One line from all the calls above: vote is index 2, 2.9 is cut to 2, and the server id closes
  // the command.
  EXPECT_EQ(Queued(), "cmd lui 2 2 " + std::to_string(serverId) + "\n");

  EXPECT_EQ(Run("Engine.NotifyServerString('vote', 'a')"), "(empty)") << "only while this machine serves";
  CL_SetLocalServerRunning(true);
  CmdBuf_Init();
  // Line breaks, semicolons and quotes have a meaning of their own in command text, so a value
  // holding one is turned down whole and nothing is queued.
  const char* refused[] = {"a\nquit", "a\rb", "a;quit", "say \"hi\""};
  for (const char* value : refused) {
    // Handed over through the Lua API because a raw line break inside a quoted Lua string would
    // not compile.
    lua_pushstring(L, value);
    lua_setglobal(L, "V");
    EXPECT_EQ(Global("Engine.NotifyServerString('vote', V)"), "false") << value;
  }
  EXPECT_EQ(Queued(), "");
  EXPECT_EQ(Global("Engine.NotifyServerString('class_select', 'heavy')"), "true");
  EXPECT_EQ(Queued(), "cmd luis 1 heavy " + std::to_string(serverId) + "\n");

  // A full buffer drops the text; the row still answers.
  CmdBuf_Init();
  // Leaves less than 8 bytes free, while the shortest command here, "cmd lui 2 1 0" with its line
  // end, takes 14.
  CmdBuf_AddText(0, std::string(CMDBUF_SIZE - 8, 'x').c_str());
  const int length = CmdBuf_GetLength();
  EXPECT_EQ(Global("Engine.NotifyServer('vote', 1)"), "true");
  EXPECT_EQ(CmdBuf_GetLength(), length);

  // With the lists not loaded the row raises an error instead of answering false, as it does for
  // an unknown name.
  NetConstStrings_SetLoadedForTest(false);
  EXPECT_EQ(Run("Engine.NotifyServer('vote', 1)"), "(empty)");
}

TEST_F(LuiEngineTest, CommandsTimesAndTables) {
  ASSERT_EQ(Run("Engine.Exec('set a 1') Engine.Exec('set b 2', 0)"), "");
  EXPECT_EQ(Queued(), "set a 1\nset b 2\n") << "each text its own line, no client current: client 0";
  const double utc = std::stod(Global("Engine.GetTimeUTC()"));
  EXPECT_GT(utc, 1.5e9);
  // Between 2^30 and 2^31 the 24 significant bits of a float leave steps of 2^7. For example,
  // 1500000050 becomes 1500000000.
  EXPECT_EQ(std::fmod(utc, 128.0), 0.0) << "a 32-bit float this far from 0 moves in steps of 128";
  EXPECT_EQ(Global("Engine.IsConsoleGame()"), "false");
  EXPECT_EQ(Global("Engine.UsesMouseCursor()"), "true");

  // Stored row after row in two columns: (a, 1), (b, 2), (a, 3). The key 'a' appears twice on
  // purpose of the searches below.
  const StringTableCell cells[] = {{"a", StringTable_HashString("a"), 0}, {"1", StringTable_HashString("1"), 0},
                                   {"b", StringTable_HashString("b"), 0}, {"2", StringTable_HashString("2"), 0},
                                   {"a", StringTable_HashString("a"), 0}, {"3", StringTable_HashString("3"), 0}};
  StringTable table = {"mp/uitest.csv", 2, 3, cells};
  XAssetHeader slot = &table;
  DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &slot);
  // Of the two rows with 'a' the last is found, row 2 with "3". A fourth argument of 1 keeps row 2
  // out of the search, so row 0 is found; with 0 the 'b' in row 1 is out of reach and the answer
  // is -1. An absent key gives an empty text, an absent table nil.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Engine.TableLookup('mp/uitest.csv', 0, 'a', 1)", "3"},
      {"Engine.TableLookup('mp/uitest.csv', 0, 'zz', 1)", ""},
      {"Engine.TableLookup('mp/absent.csv', 0, 'a', 1)", "nil"},
      {"Engine.TableLookupByRow('mp/uitest.csv', 1, 1)", "2"},
      {"Engine.TableLookupGetRowNum('mp/uitest.csv', 0, 'a')", "2"},
      {"Engine.TableLookupGetRowNum('mp/uitest.csv', 0, 'a', 1)", "0"},
      {"Engine.TableLookupGetRowNum('mp/uitest.csv', 0, 'b', 0)", "-1"},
      {"Engine.TableGetRowCount('mp/uitest.csv')", "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
}

}  // namespace
