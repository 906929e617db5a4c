// The Engine library's settings rows: profile values and sensitivity steps, clan tags, intro
// movies, the platform and client questions, key bindings as the binding screen sees them, the
// screen keyboard and its verification, resolved commands, old menu variables and UI 3-D windows.

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "core/config/cmd_action.h"
#include "core/config/cmd_buffer.h"
#include "core/config/localize.h"
#include "lui_test_support.h"
#include "online/community/patch_streamer.h"
#include "online/platform/live_user.h"
#include "render/resources/r_material_types.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_input.h"
#include "ui/menus/ui_bindings.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_services.h"

namespace {

// Key of the string from which Engine.ResolveError takes its command. SetUp registers it empty,
// and the resolve test fills it by this same key.
constexpr uint32_t kErrorResolve = 0xAD5D40BE;

// The three texts these tests need, with "or" joining two keys bound to one command. A key that is
// not listed gets null from Lookup, not an empty string.
const std::map<std::string, std::string> kTexts = {
    {"MENU_BIND_KEY_PENDING", "Press a key"}, {"KEY_OR", "or"}, {"KEY_UNBOUND", "Unbound"}};

// Stands in for the translation source. The pointer it returns stays valid between calls because
// the map is constant and lives as long as the program.
const char* Lookup(const char* key) {
  const auto it = kTexts.find(key);
  return it == kTexts.end() ? nullptr : it->second.c_str();
}

// Every event the roots get is kept with its fields as "name field=value ...".
constexpr char kRecorder[] = R"(
Events = {}
local function Record(root, event)
  local fields = {}
  for k, v in pairs(event) do
    if k ~= "name" and k ~= "immediate" then
      if type(v) == "table" then
        for dk, dv in pairs(v) do fields[#fields + 1] = k .. "." .. dk .. "=" .. tostring(dv) end
      else
        fields[#fields + 1] = k .. "=" .. tostring(v)
      end
    end
  end
  table.sort(fields)
  Events[#Events + 1] = event.name .. " " .. table.concat(fields, " ")
end
Handlers.popupmenu = Record
Handlers.text_input_complete = Record
)";

// Counts runs of the stub command xsigninlive. SetUp zeroes it, and the resolve test zeroes it
// again before each row.
int g_signInRuns;
void SignIn_f() { g_signInRuns++; }
CmdFunction g_signInCmd;

class LuiSettingsTest : public LuiTest {
 protected:
  // Dvars, the command, the string tables and the recorder script are all in place before
  // Start(true) brings up the Lua side, so its start files already see them.
  void SetUp() override {
    LuiTest::SetUp();
    Loc_ResetForTest();
    Loc_RegisterDvars();
    Loc_SetTranslationSourceForTest(Lookup);
    Dvar_RegisterString(kErrorResolve, "", "", 0);
    Dvar_RegisterString(LUI_DVAR_COMPLETION_RESOLVE, "", "", 0);
    CmdBuf_Init();
    Cmd_AddCommand("xsigninlive", SignIn_f, &g_signInCmd);
    g_signInRuns = 0;
    // Bindings, the pending flag and profile 0 are global and outlive a test, so they are reset
    // both here and in TearDown. Otherwise a key bound by one test would show up in the next.
    CL_ClearAllBindings();
    LUI_SetBindingPending(false);
    GamerProfile_ResetToDefaults(GamerProfile_Get(0));
    // One reserved tag, "DEV": the player id 100 and the name "Owner" may wear it.
    TestRegisterStringTable(UI_CLAN_TAG_TABLE, "team,DEV\n");
    TestRegisterStringTable(UI_GAMER_TAG_TABLE, "team,100\nteam,Owner\n");
    AddStartFiles(kRecorder);
    Start(true);
  }
  void TearDown() override {
    CL_ClearAllBindings();
    LUI_SetBindingPending(false);
    // The command is removed by name so that the next SetUp can register it again with the same
    // static g_signInCmd.
    Cmd_RemoveCommand("xsigninlive");
    // Drops text a test left queued, such as the "map mp_test" of the streaming check, before it
    // could run elsewhere.
    CmdBuf_Init();
    GamerProfile_ResetToDefaults(GamerProfile_Get(0));
    Live_SetUserForTest(0, "", 0);
    Loc_SetTranslationSourceForTest(nullptr);
    LuiTest::TearDown();
  }
  // Gives the number of results of a Lua expression as text. It tells "no result", which is "0",
  // from a nil result, which is "1".
  std::string Count(const std::string& expression) { return Global(("select('#', " + expression + ")").c_str()); }
  // Takes the recorded events joined by '|' and empties the list, so each call reports just what
  // came since the last one. Tests also call it and ignore the result to drop earlier events.
  std::string Events() {
    const std::string events = Global("table.concat(Events, '|')");
    Run("Events = {}");
    return events;
  }
  // Reads the command text by its length, so the comparison covers exactly what is queued, line
  // feed included.
  std::string Queued() const { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); }
};

// A Lua expression and the text its first result should turn into.
struct Expect {
  const char* expression;
  const char* value;
};

TEST_F(LuiSettingsTest, ProfileValuesAreReadAndWrittenByType) {
  GamerProfile* profile = GamerProfile_Get(0);
  // Sensitivity is stored as a factor but read as a step: 1.0 reads back as step 3. The yaw of 9.5
  // lies beyond 4.0, the factor of step 20, and reads back unchanged.
  profile->viewSensitivityPitch = 1.0f;
  profile->viewSensitivityYaw = 9.5f;
  profile->cardIcon = -3;
  // Names match in either case. An unknown name, or a bit field asked for as a plain value, gives
  // no result at all, which is why those rows count results.
  const Expect reads[] = {
      {"Engine.GetProfileData('viewSensitivityPitch')", "3"},
      {"Engine.GetProfileData('VIEWSENSITIVITYPITCH', nil)", "3"},
      {"Engine.GetProfileData('viewSensitivityYaw', 0)", "9.5"},
      {"Engine.GetProfileData('cardIcon')", "-3"},
      {"select('#', Engine.GetProfileData('noSuchValue'))", "0"},
      {"select('#', Engine.GetProfileData('iconUnlocked'))", "0"},
  };
  for (const auto& c : reads) EXPECT_EQ(Global(c.expression), c.value) << c.expression;

  // Steps run from 1 to 20, and a step outside them stores 1.0. Step 20 comes just before 21, so
  // the field holds 4.0 when 21 is tried and the 1.0 must have been written.
  const struct {
    const char* code;
    float pitch;
  } steps[] = {{"Engine.SetProfileData('viewSensitivityPitch', 1, 0)", 0.6f},
               {"Engine.SetProfileData('viewSensitivityPitch', 3, 0)", 1.0f},
               {"Engine.SetProfileData('viewSensitivityPitch', 20, 0)", 4.0f},
               {"Engine.SetProfileData('viewSensitivityPitch', 21, 0)", 1.0f},
               {"Engine.SetProfileData('viewSensitivityPitch', -3, 0)", 1.0f}};
  for (const auto& c : steps) {
    ASSERT_EQ(Run(c.code), "") << c.code;
    EXPECT_FLOAT_EQ(profile->viewSensitivityPitch, c.pitch) << c.code;
  }
  ASSERT_EQ(Run("Engine.SetProfileData('rumble', 1, 0)"), "");
  EXPECT_EQ(profile->rumble, 1);
  // rumble holds 1 from the line above, so the 0 proves a write: Lua's true is not a number and
  // converts to 0.
  ASSERT_EQ(Run("Engine.SetProfileData('rumble', true, 0)"), "");
  EXPECT_EQ(profile->rumble, 0) << "the value is read as a number";
  // Fractions are cut off, not rounded, so 7.9 becomes 7. The unknown name is passed over without
  // an error.
  ASSERT_EQ(Run("Engine.SetProfileData('cardIcon', 7.9, 0); Engine.SetProfileData('noSuchValue', 1, 0)"), "");
  EXPECT_EQ(profile->cardIcon, 7);
  ASSERT_EQ(Run("Engine.SetProfileData('showBlood', 0, 0)"), "");
  // Setting showBlood is checked through its dvar, since the value has to reach the dvar as well
  // as the script call.
  EXPECT_FALSE(Dvar_GetBoolByHash(GAMER_PROFILE_DVAR_SHOW_BLOOD));

  // The rows run in order: bit 9 is read clear, then set and read again. An index far past the
  // field reads as 0, while a negative index or a value that is no bit field gives no result.
  const Expect bits[] = {
      {"Engine.GetProfileBitfieldData('iconUnlocked', 9)", "0"},
      {"(function() Engine.SetProfileBitfieldData('iconUnlocked', 9, '1') "
       "return Engine.GetProfileBitfieldData('iconUnlocked', 9) end)()",
       "1"},
      {"Engine.GetProfileBitfieldData('iconUnlocked', 100000)", "0"},
      {"select('#', Engine.GetProfileBitfieldData('iconUnlocked', -1))", "0"},
      {"select('#', Engine.GetProfileBitfieldData('rumble', 0))", "0"},
  };
  for (const auto& c : bits) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  // Bit 9 is bit 1 of byte 1 (9 / 8 = 1, 9 % 8 = 1), so that byte becomes 0x02.
  EXPECT_EQ(profile->iconUnlocked[1], 0x02);
  ASSERT_EQ(Run("Engine.SetProfileBitfieldData('iconUnlocked', 9, 'yes')"), "");
  EXPECT_EQ(profile->iconUnlocked[1], 0x00) << "anything but \"1\" clears";

  // Run returns "" when the code succeeds and "(empty)" when a binding refuses its arguments. Here
  // an argument is missing or the controller is not a number.
  for (const char* refused : {"Engine.GetProfileData()", "Engine.GetProfileData('rumble', 'me')",
                              "Engine.SetProfileData('rumble', 1)", "Engine.SetProfileBitfieldData('iconUnlocked', 9)"}) {
    EXPECT_EQ(Run(refused), "(empty)") << refused;
  }
}

TEST_F(LuiSettingsTest, ClanTagsAndIntroMovies) {
  GamerProfile* profile = GamerProfile_Get(0);
  Live_SetUserForTest(0, "Owner", 100);
  // Mode 0 shows clanPrefix and the other modes show cobaltClanTagText, plain in mode 1 and
  // wrapped in a colour code and ^7 in modes 2 and 3. An empty text gives no brackets, and the
  // last row shows that mode 2 does not fall back to the prefix "XY".
  const struct {
    int mode;
    const char* prefix;
    const char* clanTag;
    const char* shown;
  } tags[] = {
      {0, "XY", "ABC", "[XY]"},      {0, "", "ABC", ""},          {1, "XY", "ABC", "[ABC]"},
      {2, "XY", "ABC", "[^3ABC^7]"}, {3, "", "ABCD", "[^1ABCD^7]"}, {2, "XY", "", ""},
  };
  for (const auto& c : tags) {
    profile->useCobaltClanTag = static_cast<uint8_t>(c.mode);
    // These are plain copies with no length check, so the texts in the table must stay at four
    // characters or fewer.
    strcpy(profile->clanPrefix, c.prefix);
    strcpy(profile->cobaltClanTagText, c.clanTag);
    EXPECT_EQ(Global("Engine.GetFormattedTag(0)"), c.shown) << c.mode << " " << c.prefix << " " << c.clanTag;
  }
  ASSERT_EQ(Run("Engine.SetAndEnableCustomClanTag(0, 'A B C')"), "");
  // The last row above left mode 2, so the 0 shows that setting a custom tag also switches the
  // display back to the prefix.
  EXPECT_EQ(profile->useCobaltClanTag, 0);
  // Spaces count towards the four: of "A B C" the letters A and B and two spaces remain, and C is
  // lost.
  EXPECT_STREQ(profile->clanPrefix, "A B ") << "the first four characters as typed";
  ASSERT_EQ(Run("Engine.SetAndEnableCustomClanTag(0, string.rep('Q', 600))"), "");
  EXPECT_STREQ(profile->clanPrefix, "QQQQ");
  EXPECT_EQ(Global("Engine.GetCustomClanTag()"), "QQQQ");
  ASSERT_EQ(Run("Engine.ClearCustomClanTag(0)"), "");
  EXPECT_EQ(Global("Engine.GetCustomClanTag(0)"), "");
  EXPECT_EQ(Global("Engine.PopupErrorOnBlockedClanTag(0, 'TAG')"), "false");

  // A reserved tag: its owner wears it; anyone else keeps the old tag and sees the error popup.
  Events();
  // The tag is checked with its spaces removed and before it is cut: "D E V" counts as DEV even
  // though just "D E " would be stored. For the other player both calls below raise the popup,
  // hence two events in one row.
  const struct {
    const char* name;
    uint64_t xuid;
    const char* stored;
    const char* blocked;
    const char* events;
  } reserved[] = {
      {"Owner", 100, "D E ", "false", ""},
      {"Other", 200, "QQQQ", "true", "popupmenu menu=error_popmenu_party|popupmenu menu=error_popmenu_party"},
  };
  for (const auto& c : reserved) {
    // A known tag is put back for each row, so "QQQQ" afterwards means the refused call kept the
    // old one.
    strcpy(profile->clanPrefix, "QQQQ");
    Live_SetUserForTest(0, c.name, c.xuid);
    ASSERT_EQ(Run("Engine.SetAndEnableCustomClanTag(0, 'D E V')"), "");
    EXPECT_STREQ(profile->clanPrefix, c.stored) << c.name;
    EXPECT_EQ(Global("Engine.PopupErrorOnBlockedClanTag(0, 'DEV')"), c.blocked) << c.name;
    EXPECT_EQ(Events(), c.events) << c.name;
  }
  Live_SetUserForTest(0, "Owner", 100);

  // One byte of bits: movies 8..31 have none, 32 is movie 0 again.
  profile->loaded = 1;
  // Bits add up from row to row. Movie 3 sets 0x08, movies 8 and 31 change nothing, and movie 32
  // wraps to bit 0 and gives 0x08 + 0x01 = 0x09.
  const struct {
    int movie;
    uint8_t bits;
  } movies[] = {{3, 0x08}, {8, 0x08}, {31, 0x08}, {32, 0x09}};
  for (const auto& c : movies) {
    ASSERT_EQ(Run("Engine.SetIntroMovieViewed(0, " + std::to_string(c.movie) + ", true)"), "");
    EXPECT_EQ(profile->introMoviesViewed, c.bits) << c.movie;
  }
  // Reading wraps as writing does: 35 - 32 = 3, which was set above. Movie 8 still reads false
  // although it was marked viewed, because it has no bit to keep that in.
  const Expect viewed[] = {{"Engine.GetIntroMovieViewed(0, 0)", "true"},
                           {"Engine.GetIntroMovieViewed(0, 35)", "true"},
                           {"Engine.GetIntroMovieViewed(0, 8)", "false"},
                           {"Engine.GetIntroMovieViewed(0, 1)", "false"}};
  for (const auto& c : viewed) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  profile->loaded = 0;
  ASSERT_EQ(Run("Engine.SetIntroMovieViewed(0, 1, true)"), "");
  EXPECT_EQ(profile->introMoviesViewed, 0x09) << "a profile not loaded is left alone";
}

TEST_F(LuiSettingsTest, PlatformAndClientQuestions) {
  // Patching off: the build number's patch part reads 32764.
  Dvar_RegisterBool(PATCH_DVAR_DISABLED, "", true, 0);
  // The number of results is part of what menus rely on, so several rows count them or collect
  // them in a table. StreamingCheckInstall gives two results, for example, and
  // MakeLocalClientActive gives none.
  const Expect cases[] = {
      {"Engine.GetMaxControllerCount()", "1"},
      {"Engine.GetSignedInAsController()", "-1"},
      {"Engine.GetUsernameByController(0)", "nil"},
      {"Engine.IsPC()", "true"},
      {"Engine.IsPS4()", "false"},
      {"Engine.IsXenonDownloadedTitle()", "nil"},
      {"select('#', Engine.SpeechEnable())", "0"},
      {"table.concat({Engine.StreamingCheckInstall()}, ',')", "1,0"},
      {"Engine.InFrontend()", "true"},
      {"select('#', Engine.MakeLocalClientActive(0))", "0"},
      {"Engine.UserCanAccessSystemLinkMenu(0)", "true"},
      {"#{Engine.UserCanPlayOnline(0)}", "2"},
      {"Engine.IsNetworkConnected()", "true"},
      {"Engine.UserWithoutOfflineProfile()", ""},
      {"table.concat({tostring(Engine.AddAchievement('first')), select('#', Engine.AddAchievement('x'))}, ',')",
       "true,1"},
      {"select('#', Engine.PlayerStart('echo'))", "1"},
      {"Engine.PlayerStart('echo')", "true"},
      // "1.4", the build, the content version's two numbers (unset: 0) and the patch number
      // (patching off).
      {"Engine.GetBuildNumber()", "1.4.814118.0-0.32764"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  for (const char* refused : {"Engine.GetBuildNumber(1)", "Engine.MakeLocalClientActive('first')",
                              "Engine.IsUserSignedIn()", "Engine.StreamingInstallMap('map')"}) {
    EXPECT_EQ(Run(refused), "(empty)") << refused;
  }
  // Languages 8 and 9 both count as Japanese. The 10 checks the upper edge of that pair.
  const struct {
    int language;
    const char* japanese;
  } languages[] = {{0, "false"}, {8, "true"}, {9, "true"}, {10, "false"}, {16, "false"}};
  for (const auto& c : languages) {
    Dvar_SetIntByHash(LOC_DVAR_LANGUAGE, "loc_language", c.language);
    EXPECT_EQ(Global("Engine.IsCurrentLanguageJapanese()"), c.japanese) << c.language;
    EXPECT_EQ(Global("Engine.GetCurrentLanguage()"), std::to_string(c.language));
  }

  // LC_ALL goes before LANG: with LC_ALL at "C", the French LANG is not looked at. "C", "POSIX"
  // and no locale at all are not special; a named locale is.
  const struct {
    const char* all;
    const char* lang;
    const char* special;
  } locales[] = {{"de_DE.UTF-8", nullptr, "true"}, {"C", "fr_FR.UTF-8", "false"}, {nullptr, "POSIX", "false"},
                 {nullptr, "en_GB.UTF-8", "true"},  {nullptr, nullptr, "false"}};
  for (const auto& c : locales) {
    // All three are cleared for each row, since the machine running the test or the previous row
    // may have set them.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    if (c.all) setenv("LC_ALL", c.all, 1);
    if (c.lang) setenv("LANG", c.lang, 1);
    EXPECT_EQ(Global("Engine.IsSpecialRegion()"), c.special) << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
  }
  unsetenv("LC_ALL");
  unsetenv("LANG");

  // The text is compared whole because this call adds no line end, unlike Engine.ExecWithResolve,
  // which queues "xsigninlive\n" in a later test.
  ASSERT_EQ(Run("Engine.StreamingInstallMap(1, 'map mp_test')"), "");
  EXPECT_EQ(Queued(), "map mp_test") << "no line feed of its own";
}

TEST_F(LuiSettingsTest, KeyBindingsSeenFromTheBindingScreen) {
  const int attack = Cmd_FindActionCommand("+attack");
  // The two calls differ for an unbound command: GetBinding gives nil, and
  // GetKeyBindingLocalizedString gives a text that can be shown as it is.
  const Expect unbound[] = {{"Engine.GetBinding('+attack')", "nil"},
                            {"Engine.GetKeyBindingLocalizedString(0, '+attack')", "Unbound"}};
  for (const auto& c : unbound) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  CL_SetKeyBinding(0, 'a', attack);
  CL_SetKeyBinding(0, 'b', attack);
  // Two keys on one command are joined with the KEY_OR text. Passing true as the second argument
  // asks for the first key alone.
  const Expect bound[] = {{"Engine.GetBinding('+attack')", "A or B"},
                          {"Engine.GetBinding('+attack', true)", "A"},
                          {"Engine.GetKeyBindingLocalizedString(0, '+attack')", "A or B"}};
  for (const auto& c : bound) EXPECT_EQ(Global(c.expression), c.value) << c.expression;

  CL_ClearAllBindings();
  // BindKey binds nothing yet: it marks the command as waiting, and the next accepted key event
  // goes to it. Until then GetBinding returns the pending text for that command.
  ASSERT_EQ(Run("Engine.BindKey('+forward')"), "");
  EXPECT_EQ(Global("Engine.GetBinding('+forward')"), "Press a key");
  EXPECT_EQ(Global("Engine.GetBinding('+back')"), "nil") << "only the command being bound waits";
  // A refused key leaves the wait in place, so the w that follows still lands on +forward. The
  // same wheel event further down is accepted for +attack and ends the wait.
  LUI_KeyEvent(0, 0, K_MWHEELUP, 1, 0, 0);
  EXPECT_TRUE(LUI_IsBindingPending()) << "the wheel does not move";
  LUI_KeyEvent(0, 0, 'w', 1, 0, 0);
  EXPECT_FALSE(LUI_IsBindingPending());
  EXPECT_EQ(Global("Engine.GetBinding('+forward')"), "W");
  ASSERT_EQ(Run("Engine.BindKey('+attack')"), "");
  LUI_KeyEvent(0, 0, K_MWHEELUP, 1, 0, 0);
  EXPECT_FALSE(LUI_IsBindingPending());
  EXPECT_EQ(CL_GetKeyBinding(0, K_MWHEELUP), attack) << "the wheel fires";
}

// Texts of menus and prompts name keys by groups of "[{" and "}]": each shows the key bound.
TEST_F(LuiSettingsTest, KeyGroupsInTexts) {
  CL_SetKeyBinding(0, 'a', Cmd_FindActionCommand("+attack"));
  // The group's text is far too long, yet the scan still goes on to the real "}]", so the "!"
  // after it is kept.
  const std::string longGroup = "[{" + std::string(300, 'x') + "}]!";
  // 255 characters fit a group; past them the command the cut falls in is dropped, not shortened.
  const std::string fullGroup = "[{" + std::string(248, ',') + "+attack}]";
  // 248 commas and the 10 characters of "+attackzzz" make 258, and a cut at 255 would leave
  // exactly "+attack". The result must be Unbound, or a different command's key would be shown.
  const std::string cutInCommand = "[{" + std::string(248, ',') + "+attackzzz}]";
  // Here the cut falls in the row of x, well after the comma, so the complete +attack in front of
  // it still finds its key.
  const std::string cutAfterCommand = "[{+attack," + std::string(260, 'x') + "}]";
  // size counts the terminator: 6 leaves room for the five characters of "Press". A group that is
  // never closed ends the text where it opens, and single brackets outside a group are copied as
  // they are.
  const struct {
    std::string text;
    int size;
    const char* shown;
  } cases[] = {
      {"Press [{+attack}] to fire", 64, "Press A to fire"},
      {"[{+attack}][{+attack}]", 64, "AA"},
      {"[[{+attack}]]", 64, "[A]"},
      {"[{+back}]", 64, "Unbound"},
      {"empty [{}]group", 64, "empty group"},
      {"never [{+attack closed", 64, "never "},
      {"a}] b[ {c", 64, "a}] b[ {c"},
      {longGroup, 64, "Unbound!"},
      {fullGroup, 64, "A"},
      {cutInCommand, 64, "Unbound"},
      {cutAfterCommand, 64, "A"},
      {"Press [{+attack}]", 6, "Press"},
      {"[{+attack}]xyz", 3, "Ax"},
      {"no groups", 4, "no "},
  };
  for (const auto& c : cases) {
    char out[64];
    // Filling the buffer with '#' makes a missing terminator show up as extra characters in the
    // comparison.
    memset(out, '#', sizeof(out));
    // The result is the length written, not the length the full text would have needed: "no
    // groups" with size 4 returns 3.
    EXPECT_EQ(UI_ReplaceKeyBindings(0, c.text.c_str(), out, c.size), static_cast<int>(strlen(c.shown))) << c.text;
    EXPECT_STREQ(out, c.shown) << c.text;
  }
}

TEST_F(LuiSettingsTest, TextRowsAndTheScreenKeyboard) {
  const std::string long600(600, 'x');
  ASSERT_EQ(Run("Long = string.rep('x', 600)"), "");
  // Bytes 30 and 31 are removed while the line feed stays, and 600 characters come back as 511.
  // Upper case also works beyond ASCII: the UTF-8 pair 195 169 becomes C3 89.
  const Expect cases[] = {
      {"Engine.StripTextLocs('a\\30b\\31c\\nd')", "abc\nd"},
      {"#Engine.StripTextLocs(Long)", "511"},
      {"Engine.StripTextLocs(12)", "12"},
      {"Engine.ToUpperCase('caf\\195\\169 mix')", "CAF\xC3\x89 MIX"},
      {"Engine.GetIString(5, 'CS_LOCALIZED_STRINGS')", "nil"},
      {"Engine.IsProfanity(0, 'words')", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  // An unset string of a known kind gives nil, as in the table above, but an unknown kind is an
  // error.
  EXPECT_EQ(Run("Engine.GetIString(5, 'CS_OTHER')"), "(empty)");

  // Opening the keyboard sends a popup event that carries the settings in its data table, which
  // the recorder flattens to "data.x". The line feed in the title is dropped, so it arrives as
  // "Clantag".
  ASSERT_EQ(Run("Engine.OpenScreenKeyboard(0, 'Clan\\ntag', 'AB', 4, true, false, 2, true)"), "");
  EXPECT_EQ(Events(),
            "popupmenu controller=0 data.defaultText=AB data.keyboardType=2 data.maxLength=4 data.title=Clantag "
            "data.verifyString=true exclusiveController=true isModal=true menu=virtual_keyboard");
  // With verification on, a text of blanks or one with a semicolon completes without a text field
  // and then raises the error popup. An accepted text is passed on as typed, leading space
  // included.
  const struct {
    const char* text;
    const char* event;
  } verified[] = {
      {"   ", "text_input_complete controller=0|popupmenu menu=error_popmenu_party"},
      {"a;b", "text_input_complete controller=0|popupmenu menu=error_popmenu_party"},
      {" Clan 7!", "text_input_complete controller=0 text= Clan 7!"},
  };
  for (const auto& c : verified) {
    // The keyboard is opened again for each row because a completion is used up by one callback.
    // Clearing Events in the same chunk drops the opening popup, so just the completion is
    // compared.
    ASSERT_EQ(Run("Engine.OpenScreenKeyboard(0, 'T', '', 16, true, false); Events = {}"), "");
    ASSERT_EQ(Run(std::string("Engine.TriggerVirtualKeyboardCallback(0, false, '") + c.text + "')"), "");
    EXPECT_EQ(Events(), c.event) << "'" << c.text << "'";
  }
  // The same blanks that were refused above now come through, because the fifth argument turns
  // verification off.
  ASSERT_EQ(Run("Engine.OpenScreenKeyboard(0, 'T', '', 16, false, false); Events = {}"), "");
  ASSERT_EQ(Run("Engine.TriggerVirtualKeyboardCallback(0, false, '   ')"), "");
  EXPECT_EQ(Events(), "text_input_complete controller=0 text=   ") << "not verified";
  ASSERT_EQ(Run("Engine.TriggerVirtualKeyboardCallback(0, false, 'again')"), "");
  EXPECT_EQ(Events(), "") << "the completion is used once";
  ASSERT_EQ(Run("Engine.OpenScreenKeyboard(0, 'T', '', 16, false, false); Events = {}"), "");
  // The second argument says the player cancelled, so the typed text is left out of the event.
  ASSERT_EQ(Run("Engine.TriggerVirtualKeyboardCallback(0, true, 'typed')"), "");
  EXPECT_EQ(Events(), "text_input_complete controller=0") << "cancelled";
  for (const char* refused : {"Engine.OpenScreenKeyboard(0, 'T', '', 16, true)",
                              "Engine.OpenScreenKeyboard(0, 'T', '', 16, true, 1)"}) {
    EXPECT_EQ(Run(refused), "(empty)") << refused;
  }
}

TEST_F(LuiSettingsTest, CommandsRunForTheMenusAndTheirResolve) {
  // The sign-in command runs with or without a closing semicolon. With anything after the
  // semicolon the whole text is refused, so in the ";quit" row not even the sign-in part runs.
  const struct {
    const char* command;
    int runs;
  } resolves[] = {{"xsigninlive", 1},
                  {"xsigninlive;", 1},
                  {"xsigninlive;quit", 0},
                  {"disconnect", 0}};
  for (const auto& c : resolves) {
    g_signInRuns = 0;
    Dvar_SetStringByHash(kErrorResolve, "", c.command);
    ASSERT_EQ(Run("Engine.ResolveError(0)"), "") << c.command;
    EXPECT_EQ(g_signInRuns, c.runs) << c.command;
    // The stored command is cleared whether it ran or was refused, so a second call cannot repeat
    // it.
    EXPECT_STREQ(Dvar_GetStringByHash(kErrorResolve), "") << c.command;
    // An accepted command has already run when ResolveError returns, and a refused one leaves
    // nothing behind in the queue.
    EXPECT_EQ(Queued(), "") << c.command;
  }

  // ExecWithResolve queues the command and leaves "luiresolve" in the completion dvar. The
  // function waits until LUI_RunCompletionResolve is called, here by the test itself, and gets the
  // controller, 0 when none was given.
  ASSERT_EQ(Run("Resolved = nil; Engine.ExecWithResolve('xsigninlive', function(c) Resolved = c end)"), "");
  EXPECT_EQ(Queued(), "xsigninlive\n");
  EXPECT_STREQ(Dvar_GetStringByHash(LUI_DVAR_COMPLETION_RESOLVE), "luiresolve");
  EXPECT_TRUE(LUI_RunCompletionResolve());
  EXPECT_EQ(Global("Resolved"), "0");
  ASSERT_EQ(Run("Engine.ExecWithResolve('x', function() end, 0); Engine.ClearCompletionResolve()"), "");
  EXPECT_STREQ(Dvar_GetStringByHash(LUI_DVAR_COMPLETION_RESOLVE), "");
  // The second argument must be a function and the controller, if given, a number.
  for (const char* refused : {"Engine.ExecWithResolve('x', {})", "Engine.ExecWithResolve('x')",
                              "Engine.ExecWithResolve('x', print, 'first')", "Engine.ResolveError()"}) {
    EXPECT_EQ(Run(refused), "(empty)") << refused;
  }

  // The setters write to the table of the UI context, which is read back from C below. The int
  // setter cuts 3.8 to 3, and true is kept as 1.
  ASSERT_EQ(Run("Engine.SetOldLocalVarInt(0, 'ui_count', 3.8); Engine.SetOldLocalVarBool(0, 'ui_on', true);"
                "Engine.SetOldLocalVarString(0, 'ui_name', 'map')"),
            "");
  char text[32];
  const LocalVarTable* vars = &UI_GetUIContext()->localVars;
  EXPECT_STREQ(UI_GetLocalVarText(vars, "ui_count", text, sizeof(text)), "3");
  EXPECT_STREQ(UI_GetLocalVarText(vars, "ui_on", text, sizeof(text)), "1");
  EXPECT_STREQ(UI_GetLocalVarText(vars, "ui_name", text, sizeof(text)), "map");

  // A non-zero fill comes first, so the zeros found in the name's first byte and the data's last
  // byte must come from ClearMatchData.
  memset(&g_clMatchData, 0x5A, sizeof(g_clMatchData));
  ASSERT_EQ(Run("Engine.ClearMatchData()"), "");
  EXPECT_EQ(g_clMatchData.ddlName[0], 0);
  EXPECT_EQ(g_clMatchData.data[CL_MATCH_DATA_SIZE - 1], 0);
  EXPECT_EQ(Global("Engine.GetHighestDifficultyForLevel(400, 0)"), "") << "past the profile's text";
}

TEST_F(LuiSettingsTest, UI3DWindowsAndMaterialShapes) {
  // The windows are set up before the first SetUI3DWindows call and shut down at the end of the
  // test, so later tests start without them.
  R_InitUI3DWindows(R_UI3D_TEXTURE_WIDTH, R_UI3D_TEXTURE_HEIGHT);
  ASSERT_EQ(Run("Engine.SetUI3DWindows(2, 0.8, 0, 0.5, 0.5)"), "");
  const GfxUI3DWindow* window = R_GetUI3DWindow(2);
  ASSERT_NE(window, nullptr);
  // The window starts at 0.8 and asks for a width of 0.5, which would end at 1.3. It is cut at
  // 1.0, so 0.2 of the texture width remains. The height starts at 0 and fits, so it keeps its
  // half.
  EXPECT_EQ(window->width, static_cast<uint16_t>(R_UI3D_TEXTURE_WIDTH * 0.2f)) << "clamped to the display's edge";
  EXPECT_EQ(window->height, R_UI3D_TEXTURE_HEIGHT / 2);
  EXPECT_EQ(window->mode, 2u) << "the default kind";
  // Windows 5 and 6 were never set: the ratio falls back to 1 and the coordinates to 0,0 instead
  // of dividing by a zero size. The computed ratio is compared within 1e-3 because std::to_string
  // keeps six decimals.
  const struct {
    std::string expression;
    const char* value;
  } cases[] = {
      {"Engine.GetUI3DWindowAspectRatio(6)", "1"},
      {"math.abs(Engine.GetUI3DWindowAspectRatio(2) - " + std::to_string(float(window->width) / window->height) +
           ") < 1e-3",
       "true"},
      {"table.concat({Engine.LUICoordsFromUI3DCoords(5, 1, 1)}, ',')", "0,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression.c_str()), c.value) << c.expression;
  EXPECT_EQ(Run("Engine.SetUI3DWindows(2, 0.8, 0, 0.5)"), "(empty)");
  EXPECT_EQ(Run("Engine.GetUI3DWindowAspectRatio(2, 3)"), "(empty)");

  // 64 by 32 gives the ratio 2 expected from the pictured material. The plain one has no texture
  // to measure and gives no result.
  GfxImage image = {};
  image.width = 64;
  image.height = 32;
  MaterialTextureDef textures[1] = {};
  textures[0].image = &image;
  Material plain = {};
  Material pictured = {};
  pictured.textureCount = 1;
  pictured.textureTable = textures;
  // A light userdata is a bare pointer that Lua neither owns nor keeps alive, so these globals are
  // good only while the two local materials exist.
  lua_pushlightuserdata(L, &plain);
  lua_setglobal(L, "Plain");
  lua_pushlightuserdata(L, &pictured);
  lua_setglobal(L, "Pictured");
  EXPECT_EQ(Count("Engine.GetMaterialAspectRatio(Plain)"), "0");
  EXPECT_EQ(Global("Engine.GetMaterialAspectRatio(Pictured)"), "2");
  EXPECT_EQ(Run("Engine.GetMaterialAspectRatio('material')"), "(empty)");
  R_ShutdownUI3DWindows();
}

// A reference freed twice is handed out twice.
bool NoReferenceFreedTwice() {
  lua_State* L = LUI_GetLuaState();
  // luaL_ref hands out freed registry slots first. A slot freed twice sits in its free list twice,
  // so taking several references in a row would return the same number again.
  int refs[4];
  for (int& ref : refs) {
    // Each reference needs a value that is not nil: for nil, luaL_ref returns the fixed LUA_REFNIL
    // and takes no slot.
    lua_newtable(L);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  bool distinct = true;
  for (int i = 0; i < 4; i++) {
    for (int j = i + 1; j < 4; j++) distinct = distinct && refs[i] != refs[j];
  }
  // The four slots are given back, so the check can be repeated after each case without filling
  // the registry.
  for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  return distinct;
}

// A resolve's function lives as long as its resolve: every way a resolve ends releases it (a
// weak table shows whether anything still holds it), and a pending one keeps it.
TEST_F(LuiSettingsTest, ResolveFunctionsGoWithTheirResolve) {
  // The empty chunk is the control case: with nothing done to end it, the resolve must still hold
  // its function. The last two rows end it by putting another resolve in its place.
  const struct {
    const char* ending;  // Lua; null: the menu system's clear, called from C
    bool released;
  } cases[] = {
      {"", false},
      {"Engine.ClearCompletionResolve()", true},
      {nullptr, true},
      {"Engine.ExecWithResolve('x', function() end)", true},
      {"Engine.ExecWithResolve('x', print, 0)", true},
  };
  for (const auto& c : cases) {
    // f is local to the chunk and Held has weak keys, so once the chunk ends the pending resolve
    // is the one thing keeping f alive.
    ASSERT_EQ(Run("Held = setmetatable({}, {__mode = 'k'})\n"
                  "local f = function() end\n"
                  "Held[f] = true\n"
                  "Engine.ExecWithResolve('x', f)"),
              "");
    if (c.ending) {
      ASSERT_EQ(Run(c.ending), "") << c.ending;
    } else {
      UI_ClearCompletionResolve();
    }
    // The entry leaves the weak table only when a collection finds the function unreachable, so
    // full collections are forced before looking.
    ASSERT_EQ(Run("collectgarbage('collect'); collectgarbage('collect')"), "");
    EXPECT_EQ(Global("next(Held) == nil"), c.released ? "true" : "false") << (c.ending ? c.ending : "C clear");
    if (!c.ending) {
      EXPECT_STREQ(Dvar_GetStringByHash(LUI_DVAR_COMPLETION_RESOLVE), "");
    }
    // Checked after each ending, because releasing the function once too often would pass the weak
    // table check.
    EXPECT_TRUE(NoReferenceFreedTwice()) << (c.ending ? c.ending : "C clear");
  }
  // A run resolve calls its function once and lets it go.
  ASSERT_EQ(Run("Held = setmetatable({}, {__mode = 'k'}); Calls = 0\n"
                "local f = function() Calls = Calls + 1 end\n"
                "Held[f] = true\n"
                "Engine.ExecWithResolve('x', f)"),
            "");
  EXPECT_TRUE(LUI_RunCompletionResolve());
  // The second call finds nothing pending and returns false, so Calls stays at 1.
  EXPECT_FALSE(LUI_RunCompletionResolve());
  ASSERT_EQ(Run("collectgarbage('collect')"), "");
  EXPECT_EQ(Global("Calls"), "1");
  EXPECT_EQ(Global("next(Held) == nil"), "true");
  // Clearing after a run must not release the reference again: the run has already given it back.
  UI_ClearCompletionResolve();
  EXPECT_TRUE(NoReferenceFreedTwice());
}

// The menu system opens a Lua menu for a client as a full menu or a popup, modal or not.
TEST_F(LuiSettingsTest, MenusOpenedForAClient) {
  // The recorder starts with no handler for restoreMenu, the event of a full menu, so it borrows
  // the popup's.
  ASSERT_EQ(Run("Handlers.restoreMenu = Handlers.popupmenu"), "");
  Events();
  // popup picks the event's name, exclusive adds the controller and exclusiveController, and modal
  // adds isModal. A flag that is off leaves its field out of the event instead of sending false.
  const struct {
    bool popup, exclusive, modal;
    const char* events;
  } cases[] = {
      {false, false, false, "restoreMenu menu=m"},
      {false, true, false, "restoreMenu controller=0 exclusiveController=true menu=m"},
      {true, false, false, "popupmenu menu=m"},
      {true, true, false, "popupmenu controller=0 exclusiveController=true menu=m"},
      {true, false, true, "popupmenu isModal=true menu=m"},
  };
  for (const auto& c : cases) {
    UI_OpenLUIMenu(0, "m", c.popup, c.exclusive, c.modal);
    EXPECT_EQ(Events(), c.events) << c.popup << c.exclusive << c.modal;
  }
}

}  // namespace
