// The "uiscript" commands as a menu script reaches them: words matched without regard to case,
// words that are no command ignored, the words a command does not read left to the script; the
// setting updates, the menu-on-setting commands, the text-scroll restart, the local server start
// and the find-game category walk behind "Playlist".

#include "ui/menus/ui_uiscript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "client/cl_usercmd.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/parse.h"
#include "database/db_pools.h"
#include "database/db_test_support.h"
#include "online/community/clan.h"
#include "online/community/clan_members.h"
#include "online/community/friends_list.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/community/recent_players.h"
#include "online/community/user_groups_popup.h"
#include "online/platform/live_service.h"
#include "online/platform/live_tracker.h"
#include "render/resources/r_font.h"
#include "server/sv_maplist.h"
#include "support/anim_test_assets.h"
#include "support/test_font_files.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_lobby_members.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_owner_draw.h"
#include "ui/menus/ui_playlist_tree.h"
#include "ui/menus/ui_scripts.h"

namespace {

// Runs menu scripts through Item_RunScript and checks what they leave behind: settings, open
// menus, queued console commands and the state of the modules they call. That state is shared by
// the whole process, so the fixtures reset it before and after each test. Script words act at
// once, but console commands only wait in the command buffer until a test executes it. The derived
// fixtures add arenas and game types for the server start, and friends and recent players under a
// clock that the test moves.
struct TestMenu {
  menuDefData data{};
  menuDef def{};
  // Owns the characters that def.window.name points to.
  std::string name;
  // Room for the one item a test menu can have; def.items points here.
  itemDef* itemList[1] = {};
};

// The maps started so far, each followed by a space, so that one comparison covers both their
// number and their order.
std::string s_mapStarted;
// Handed over by address when the command is registered, so it is static and outlives each test.
CmdFunction s_mapCmd;
// Takes the place of the map command: it records its argument, or a question mark when there is
// none, and starts nothing.
void Map_f() { s_mapStarted += std::string(Cmd_Argc() > 1 ? Cmd_GetArg(1) : "?") + " "; }

class UIScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The comma expression in a static initialiser runs the thread set-up once for the process, on
    // the first test to get here.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    UiContext_Reset(UI_GetUIContext());
    CmdBuf_Init();
    FindGame_RegisterDvars();
    UI_RegisterUIScriptDvars();
    FindGame_ResetForTest();
    UI_SetPlaylistTreeForTest(nullptr);
  }
  void TearDown() override {
    // The context still refers to menus that this fixture owns and to items local to the test, so
    // it is emptied before another test can walk them.
    UiContext_Reset(UI_GetUIContext());
    CmdBuf_Init();
    FindGame_ResetForTest();
    // Lets go of the test's tree, a local variable of the test body that no longer exists at this
    // point.
    UI_SetPlaylistTreeForTest(nullptr);
    // Only the start-server tests add this command, but removing it here covers every derived
    // fixture.
    Cmd_RemoveCommand("map");
  }
  // Each script runs on a fresh, empty item, so nothing carries over from one call to the next
  // except the shared state.
  void Run(const char* script) {
    itemDef item{};
    Item_RunScript(UI_GetUIContext(), &item, script);
  }
  // The text still waiting in the command buffer, not executed yet; each queued command ends in a
  // newline.
  std::string Queued() const { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); }
  // Builds a full-screen menu with at most one item and adds it to the context without opening it.
  // The item stays the caller's and gets the menu as its parent. The pointer returned can be
  // passed to Menus_Open.
  menuDef* AddMenu(const std::string& name, itemDef* item = nullptr) {
    TestMenu& m = menus.emplace_back();
    m.name = name;
    m.def.data = &m.data;
    m.def.window.name = m.name.c_str();
    m.def.window.rect = {0, 0, 640, 480, 0, 0, {0, 0}};
    if (item) {
      m.itemList[0] = item;
      item->parent = &m.def;
      m.def.items = m.itemList;
      m.def.itemCount = 1;
    }
    menuDef* def = &m.def;
    menuList list = {"test.txt", 1, &def};
    UI_AddMenu(UI_GetUIContext(), &list, 0);
    return def;
  }
  // False both for a menu that is closed and for a name that no menu has.
  bool Open(const char* name) {
    const menuDef* menu = Menus_FindByName(UI_GetUIContext(), name);
    return menu && Menus_IsOnStack(UI_GetUIContext(), menu);
  }

  // A deque, because adding at its end does not move the elements already there. The context and
  // the menus hold pointers into them, even to the characters of a short name, which may lie
  // inside the string object itself.
  std::deque<TestMenu> menus;
};

TEST_F(UIScriptTest, CommandsMatchInAnyCaseAndLeaveTheRestOfTheScript) {
  Dvar_RegisterInt(Dvar_HashName("rate"), "rate", 4000, 0, 100000, 0);
  Dvar_RegisterInt(CL_DVAR_PACKETS_PER_SECOND, "", 30, 15, 100, 0);
  Dvar_RegisterInt(CL_DVAR_PACKET_REPEAT, "", 1, 0, 5, 0);
  // Set once more after registering, so the test does not depend on values another test may have
  // left. The repeat starts at 1, which makes the change to 2 visible.
  Dvar_SetIntByHash(Dvar_HashName("rate"), "rate", 4000);
  Dvar_SetIntByHash(CL_DVAR_PACKET_REPEAT, "", 1);
  Run("uiscript UPDATE UI_SETRATE ; exec after");
  EXPECT_EQ(Dvar_GetIntByHash(CL_DVAR_PACKET_REPEAT), 2) << "the row ran though written in capitals";
  EXPECT_EQ(Queued(), "after\n") << "the words after the command's own run as the script";

  // The Lua browser's words are no command: they queue nothing and read nothing more.
  for (const char* word : {"UpdateFilter", "RefreshServers", "JoinServer", "frobnicate"}) {
    CmdBuf_Init();
    // There is no semicolon after the word: a command that read one word too many would swallow
    // the exec and nothing would be queued.
    Run((std::string("uiscript ") + word + " exec next").c_str());
    EXPECT_EQ(Queued(), "next\n") << word;
  }
  CmdBuf_Init();
  Run("uiscript");
  EXPECT_EQ(Queued(), "") << "a bare keyword does nothing";
}

TEST_F(UIScriptTest, UpdateSettingsFollowTheirSources) {
  Dvar_RegisterInt(Dvar_HashName("rate"), "rate", 4000, 0, 100000, 0);
  Dvar_RegisterInt(CL_DVAR_PACKETS_PER_SECOND, "", 30, 15, 100, 0);
  Dvar_RegisterInt(CL_DVAR_PACKET_REPEAT, "", 1, 0, 5, 0);
  struct RateCase {
    int rate, packets, repeat;
  };
  // Three bands: below 4000 it is 15 packets sent once, from 4000 to 4999 15 packets with a repeat
  // of 2, and from 5000 30 packets sent once. 3999 and 4000, and 4999 and 5000, are the two sides
  // of each border.
  for (const RateCase& c : {RateCase{1000, 15, 1}, RateCase{3999, 15, 1}, RateCase{4000, 15, 2}, RateCase{4999, 15, 2},
                            RateCase{5000, 30, 1}, RateCase{25000, 30, 1}}) {
    Dvar_SetIntByHash(Dvar_HashName("rate"), "rate", c.rate);
    Run("uiscript update ui_setRate");
    EXPECT_EQ(Dvar_GetIntByHash(CL_DVAR_PACKETS_PER_SECOND), c.packets) << c.rate;
    EXPECT_EQ(Dvar_GetIntByHash(CL_DVAR_PACKET_REPEAT), c.repeat) << c.rate;
  }

  Dvar_RegisterFloat(CL_DVAR_MOUSE_PITCH, "", 0.022f, -1.0f, 1.0f, 0);
  Dvar_RegisterBool(Dvar_HashName("ui_mousePitch"), "ui_mousePitch", false, 0);
  // The setting only chooses the sign of the mouse pitch; its size of 0.022 stays the same both
  // ways.
  Dvar_SetBoolByHash(Dvar_HashName("ui_mousePitch"), "ui_mousePitch", true);
  Run("uiscript update ui_mousePitch");
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(CL_DVAR_MOUSE_PITCH), -0.022f);
  Dvar_SetBoolByHash(Dvar_HashName("ui_mousePitch"), "ui_mousePitch", false);
  Run("uiscript update ui_mousePitch");
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(CL_DVAR_MOUSE_PITCH), 0.022f);

  Dvar_RegisterString(Dvar_HashName("name"), "name", "before", 0);
  // The name is edited in a setting of its own: ui_SetName copies that field into the name, and
  // ui_GetName copies the name back into the field.
  Dvar_SetStringByHash(UI_DVAR_NAME_FIELD, "", "edited");
  Run("uiscript update ui_SetName");
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("name")), "edited");
  Dvar_SetStringByHash(Dvar_HashName("name"), "name", "player");
  Run("uiscript update ui_GetName");
  EXPECT_STREQ(Dvar_GetStringByHash(UI_DVAR_NAME_FIELD), "player");
  Run("uiscript update ui_unknown");
  EXPECT_STREQ(Dvar_GetStringByHash(UI_DVAR_NAME_FIELD), "player") << "other names do nothing";
}

TEST_F(UIScriptTest, MenusOpenAndCloseOnASettingsText) {
  AddMenu("second");
  // Written with a capital, so the rows comparing with yes and YES also show that the text is
  // matched without regard to case.
  Dvar_RegisterString(Dvar_HashName("ui_test_state"), "ui_test_state", "Yes", 0);
  struct MenuCase {
    const char* script;
    bool openBefore, openAfter;
  };
  // Two of the rows name a setting that does not exist. It does not count as an empty text, and it
  // does not count as different either, so neither form opens the menu. The row without a menu
  // name opens nothing.
  const MenuCase cases[] = {
      {"uiscript openMenuOnDvar ui_test_state yes second", false, true},
      {"uiscript openMenuOnDvar ui_test_state no second", false, false},
      {"uiscript openMenuOnDvarNot ui_test_state no second", false, true},
      {"uiscript openMenuOnDvarNot ui_test_state YES second", false, false},
      {"uiscript openMenuOnDvar ui_test_missing \"\" second", false, false},
      {"uiscript openMenuOnDvarNot ui_test_missing yes second", false, false},
      {"uiscript openMenuOnDvar ui_test_state yes", false, false},
      {"uiscript closeMenuOnDvar ui_test_state yes second", true, false},
      {"uiscript closeMenuOnDvar ui_test_state no second", true, true},
      {"uiscript closeMenuOnDvarNot ui_test_state no second", true, false},
  };
  for (const MenuCase& c : cases) {
    // Every row starts from no open menu, and the closing rows then open theirs, so the order of
    // the rows does not matter.
    Menus_CloseAll(UI_GetUIContext());
    if (c.openBefore) Menus_OpenByName(UI_GetUIContext(), "second");
    Run(c.script);
    EXPECT_EQ(Open("second"), c.openAfter) << c.script;
  }
}

TEST_F(UIScriptTest, ResetVScrollRestartsTheFirstOpenScrollingItemOfThatName) {
  // Any start other than the 1234 written later will do; 5 surviving means that the item was left
  // alone.
  itemTextScrollData scrollData{5};
  itemDef scroller{};
  scroller.window.name = "credits";
  scroller.type = ITEM_TYPE_TEXTSCROLL;
  scroller.typeData = &scrollData;
  itemTextScrollData otherData{5};
  itemDef other{};
  other.window.name = "credits";
  other.type = ITEM_TYPE_TEXT;
  other.typeData = &otherData;
  menuDef* a = AddMenu("a", &scroller);
  menuDef* b = AddMenu("b", &other);
  // The restart takes its new start time from this clock of the context.
  UI_GetUIContext()->realTime = 1234;
  Run("uiscript resetvscroll CREDITS");
  EXPECT_EQ(scrollData.startTime, 5) << "the menu is not open";
  Menus_Open(UI_GetUIContext(), a, 0);
  // Both menus are open now and both hold an item of the wanted name; the one of the wrong type
  // must be passed over.
  Menus_Open(UI_GetUIContext(), b, 0);
  Run("uiscript resetvscroll CREDITS");
  EXPECT_EQ(scrollData.startTime, 1234);
  EXPECT_EQ(otherData.startTime, 5) << "an item of another kind keeps its time";
}

TEST_F(UIScriptTest, TheLanguageChoiceIsKeptAmongTheOfferedLanguages) {
  Loc_ResetForTest();
  Dvar_SetIntByHash(LOC_DVAR_LANGUAGE, "", 0);
  // The language in force is 0 and the choice 3, so the two differ until the choice is corrected.
  Dvar_SetIntByHash(UI_DVAR_LANGUAGE_CHOICE, "", 3);
  Run("uiscript verifyLanguage");
  EXPECT_EQ(Dvar_GetIntByHash(UI_DVAR_LANGUAGE_CHOICE), 0) << "no language is offered";
  // The comparison has to use the choice as it was: after the correction to 0 it equals the
  // language in force and the flag would be false.
  EXPECT_TRUE(Dvar_GetBoolByHash(UI_DVAR_LANGUAGE_CHANGED)) << "the choice before the check differed";
  Run("uiscript getLanguage");
  EXPECT_FALSE(Dvar_GetBoolByHash(UI_DVAR_LANGUAGE_CHANGED));
  Run("uiscript updateLanguage");
  // The new language is applied by a restart that is only queued here; the test never executes it.
  EXPECT_EQ(Queued(), "vid_restart\n");
}

// Two arenas and five game types: the create-server menus choose one of each.
class StartServerTest : public UIScriptTest {
 protected:
  void SetUp() override {
    UIScriptTest::SetUp();
    // The database has to run before the raw files and the string table below can be registered in
    // it.
    db.Start();
    TestRegisterRawFile("codescripts/$default", "");
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    MapList_Reset();
    Loc_RegisterDvars();
    // The order in this file gives the indices the tests use: dm 0, war 1, sd 2, dom 3 and koth 4.
    TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", "dm war sd dom koth");
    // mp_b comes first in the file but second once sorted, so index 0 is mp_a, for dm only, and
    // index 1 is mp_b, for war only.
    TestRegisterRawFile("mp/basemaps.arena",
                        "{\nmap mp_b\nlongname B_MAP\ngametype war\n}\n"
                        "{\nmap mp_a\nlongname A_MAP\ngametype dm\n}\n");
    // The queued map commands end up in the recorder above, which lets the tests see which maps
    // would start.
    Cmd_AddCommand("map", Map_f, &s_mapCmd);
    Dvar_RegisterString(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", "", 0);
    Dvar_RegisterString(Dvar_HashName("g_gametype"), "g_gametype", "dm", 0);
  }
  void TearDown() override {
    MapList_Reset();
    db.Stop();
    UIScriptTest::TearDown();
    // With the database stopped, the pools are set up again and the fonts registered anew, so that
    // tests running later find them.
    DB_InitPools();
    q7test::RegisterTestFonts();
    R_ReleaseZoneFonts(0);
  }
  static void TearDownTestSuite() { HeldDatabase::TearDownTestSuite(); }
  // The maps the command buffer starts, in order.
  std::string Started() {
    // Several passes, so that a command which one pass leaves in the buffer is still reached by a
    // later one.
    for (int i = 0; i < 6; i++) CmdBuf_Execute(0, 0);
    return s_mapStarted;
  }
  TestAssetDatabase db;
};

TEST_F(StartServerTest, TheChosenArenaAndThePartyMapStartFromTheCommandBuffer) {
  struct StartCase {
    int arena, gameType;  // sorted arena index, game type index
    const char* partyMap;
    const char* loadGameType;  // the game type of the map to load, when one is set
    const char* started;
    const char* gameTypeAfter;
  };
  // A map name reaches the command buffer: one that would add commands starts nothing.
  const StartCase cases[] = {
      {1, 1, "", "", "mp_b ", "war"},
      {0, 1, "", "", "", "dm"},  // mp_a is no war map
      {1, 1, "mp_a", "", "mp_b mp_a ", "war"},
      {0, 0, "mp_a", "", "mp_a mp_a ", "dm"},
      {1, 1, "mp_a", "sd", "mp_b mp_a ", "sd"},
      {0, 1, "mp_a;quit", "", "", "dm"},
      {0, 1, "mp a", "", "", "dm"},
      {0, 1, "\"mp_a", "", "", "dm"},
  };
  for (const StartCase& c : cases) {
    CmdBuf_Init();
    s_mapStarted.clear();
    // Put back to dm for each row; otherwise a war left by the row before would hide whether this
    // one changed it.
    Dvar_SetStringByHash(Dvar_HashName("g_gametype"), "g_gametype", "dm");
    Dvar_SetIntByHash(UI_DVAR_MAP_INDEX, "", c.arena);
    Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, "", c.gameType);
    Dvar_SetStringByHash(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", c.partyMap);
    Dvar_SetStringByHash(MAPLIST_DVAR_UI_GAMETYPE, "", c.loadGameType);
    Run("uiscript STARTSERVER");
    // The script has only queued the start so far; the recorder stays empty until Started executes
    // the buffer.
    EXPECT_EQ(s_mapStarted, "") << "not inside the menu's call";
    EXPECT_EQ(Started(), c.started) << c.arena << " " << c.gameType << " " << c.partyMap;
    EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("g_gametype")), c.gameTypeAfter) << c.partyMap;
  }
}

TEST_F(StartServerTest, LoadArenasSelectsTheGameTypeOfTheSetting) {
  Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, "", 0);
  // In capitals, although the list has it in small letters: the entry is found in any case, and
  // the checks below expect its index 1 and the spelling of the list.
  Dvar_SetStringByHash(Dvar_HashName("g_gametype"), "g_gametype", "WAR");
  Run("uiscript loadArenas");
  EXPECT_EQ(Dvar_GetIntByHash(UI_DVAR_GAMETYPE_INDEX), 1);
  EXPECT_STREQ(Dvar_GetStringByHash(0x15EBBF66), "war");
  // Of the two arenas only mp_b offers war.
  EXPECT_EQ(UI_FeederCount(0, UI_FEEDER_MAPS), 1) << "the war maps are listed";
  // ctf is not among the five listed game types, so the index 1 chosen before has to survive.
  Dvar_SetStringByHash(Dvar_HashName("g_gametype"), "g_gametype", "ctf");
  Run("uiscript loadArenas");
  EXPECT_EQ(Dvar_GetIntByHash(UI_DVAR_GAMETYPE_INDEX), 1) << "an unknown game type changes nothing";
}

TEST_F(StartServerTest, TheSelectedGameTypeOwnerDrawFallsBackToTheFirstEntry) {
  MapList_LoadGameTypes();
  // A marker that no game type uses: it shows whether the owner draw has written the setting or
  // left it alone.
  Dvar_SetStringByHash(0x15EBBF66, "", "stale");
  // The list has five entries, so 5 is the first index past its end; 9 and -1 lie further out on
  // either side.
  for (int index : {5, 9, -1}) {
    Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, "", index);
    ASSERT_NE(UI_OwnerDrawText(UI_OWNERDRAW_SELECTED_GAMETYPE), nullptr);
    EXPECT_EQ(Dvar_GetIntByHash(UI_DVAR_GAMETYPE_INDEX), 0) << index;
    EXPECT_STREQ(Dvar_GetStringByHash(0x15EBBF66), "dm") << index;
    Dvar_SetStringByHash(0x15EBBF66, "", "stale");
  }
  // 4 is the last valid index, the border to the values above.
  Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, "", 4);
  UI_OwnerDrawText(UI_OWNERDRAW_SELECTED_GAMETYPE);
  EXPECT_EQ(Dvar_GetIntByHash(UI_DVAR_GAMETYPE_INDEX), 4) << "inside the list nothing changes";
  EXPECT_STREQ(Dvar_GetStringByHash(0x15EBBF66), "stale");
}

TEST_F(StartServerTest, TheGameTypeSelectorStepsOverEntriesZeroAndTwo) {
  MapList_LoadGameTypes();
  struct StepCase {
    int from, key, to;
  };
  // Going forward, 1 leads to 3 because 2 is passed over, and 4 wraps round to 1 because 0 is
  // passed over. Going back, 3 leads to 1 and 1 wraps round to 4.
  const StepCase steps[] = {
      {0, K_ENTER, 1}, {1, K_ENTER, 3}, {3, 200, 4}, {4, 191, 1},  // forward, wrapping to 1
      {3, 201, 1},     {1, 201, 4},     {2, 201, 4}, {4, 201, 3},         // MOUSE2 steps back
  };
  for (const StepCase& c : steps) {
    UI_SetOwnerDrawGameTypeIndex(c.from);
    EXPECT_EQ(UI_OwnerDrawHandleKey(UI_OWNERDRAW_GAMETYPE, 0, 0.0f, c.key), 1);
    EXPECT_EQ(UI_GetOwnerDrawGameTypeIndex(), c.to) << c.from << " key " << c.key;
  }
  // For keys it does not use, the selector returns 0 and keeps its index; the 1 above means that
  // the key was taken.
  for (int key : {K_ESCAPE, K_SPACE, 97, 202}) {
    UI_SetOwnerDrawGameTypeIndex(3);
    EXPECT_EQ(UI_OwnerDrawHandleKey(UI_OWNERDRAW_GAMETYPE, 0, 0.0f, key), 0) << key;
    EXPECT_EQ(UI_GetOwnerDrawGameTypeIndex(), 3) << key;
  }
  EXPECT_EQ(UI_OwnerDrawHandleKey(UI_OWNERDRAW_NETSOURCE, 0, 0.0f, K_ENTER), 0) << "only 305 takes keys";
}

// A tiny language table with the four keys this owner draw needs; null says that a key has no
// translation.
const char* TranslateSources(const char* key) {
  if (strcmp(key, "EXE_NETSOURCE") == 0) return "Source: ";
  if (strcmp(key, "EXE_LOCAL") == 0) return "Local";
  if (strcmp(key, "EXE_INTERNET") == 0) return "Internet";
  if (strcmp(key, "EXE_FAVORITES") == 0) return "Favourites";
  return nullptr;
}

TEST_F(UIScriptTest, TheNetSourceOwnerDrawNamesTheBrowsersSource) {
  Loc_RegisterDvars();
  Loc_SetTranslationSourceForTest(TranslateSources);
  Dvar_RegisterInt(UI_DVAR_NET_SOURCE, "", 1, 0, 2, 1);
  struct SourceCase {
    int source;
    const char* text;
  };
  for (const SourceCase& c : {SourceCase{0, "Source: Local"}, SourceCase{1, "Source: Internet"},
                              SourceCase{2, "Source: Favourites"}}) {
    Dvar_SetIntByHash(UI_DVAR_NET_SOURCE, "", c.source);
    // The text is put together from two translations, the prefix and the name of the source:
    // Source: followed by Local for 0.
    EXPECT_STREQ(UI_OwnerDrawText(UI_OWNERDRAW_NETSOURCE), c.text) << c.source;
  }
  // An owner draw with an unknown number has no text and takes no width.
  EXPECT_EQ(UI_OwnerDrawText(999), nullptr);
  EXPECT_EQ(UI_OwnerDrawTextWidth(999, nullptr, 1.0f), 0);
  // The translation source is shared by the process, so the test's own table is taken out again
  // for the tests that follow.
  Loc_SetTranslationSourceForTest(nullptr);
}

// Category 0 holds a playlist and categories 1 and 2; 1 holds two playlists, 2 one category (3),
// 3 a playlist.
UIPlaylistTree MakeTree() {
  // Zeroed first, so everything not set below is empty. The second value of an entry is a
  // playlist's number or a category's index, depending on its kind; the playlists are numbered 4
  // to 7 to keep them apart from the categories 0 to 3.
  UIPlaylistTree tree{};
  const char* names[] = {"root", "core", "hardcore", "deep"};
  for (int c = 0; c < 4; c++) snprintf(tree.categories[c].name, UI_PLAYLIST_TEXT_SIZE, "%s", names[c]);
  tree.categories[0].entryCount = 3;
  tree.categories[0].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 4};
  tree.categories[0].entries[1] = {UI_PLAYLIST_ENTRY_CATEGORY, 1};
  tree.categories[0].entries[2] = {UI_PLAYLIST_ENTRY_CATEGORY, 2};
  tree.categories[1].entryCount = 2;
  tree.categories[1].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 5};
  tree.categories[1].entries[1] = {UI_PLAYLIST_ENTRY_PLAYLIST, 6};
  tree.categories[2].entryCount = 1;
  tree.categories[2].entries[0] = {UI_PLAYLIST_ENTRY_CATEGORY, 3};
  tree.categories[3].entryCount = 1;
  tree.categories[3].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 7};
  return tree;
}

TEST_F(UIScriptTest, PlaylistOpenAndCloseWalkTheCategoriesThroughThePopup) {
  const UIPlaylistTree tree = MakeTree();
  UI_SetPlaylistTreeForTest(&tree);
  AddMenu(FINDGAME_MENU);
  Run("uiscript Playlist Open 0");
  EXPECT_TRUE(Open(FINDGAME_MENU));
  EXPECT_STREQ(Dvar_GetStringByHash(FINDGAME_DVAR_TITLE), "root");
  // Two commands in one script, each going one level deeper: with the root they fill the three
  // levels there are. No check is made that a category really is an entry of the one before it.
  Run("uiscript Playlist Open 1 ; uiscript Playlist Open 2");
  EXPECT_EQ(FindGame_GetDepth(), 3);
  EXPECT_STREQ(Dvar_GetStringByHash(FINDGAME_DVAR_TITLE), "hardcore");
  Run("uiscript Playlist Open 3");
  EXPECT_EQ(FindGame_GetDepth(), 3) << "a fourth push is ignored";
  EXPECT_STREQ(Dvar_GetStringByHash(FINDGAME_DVAR_TITLE), "hardcore");
  Run("uiscript Playlist Open \"\"");
  EXPECT_EQ(FindGame_GetCurrentCategory(), 2) << "an empty number opens nothing";

  // Closing leaves one level only: from hardcore back to core, the category opened before it.
  Run("uiscript Playlist close");
  EXPECT_EQ(FindGame_GetDepth(), 2);
  EXPECT_STREQ(Dvar_GetStringByHash(FINDGAME_DVAR_TITLE), "core");
  EXPECT_TRUE(Open(FINDGAME_MENU)) << "opened again on the level left";
  Run("uiscript Playlist CloseAll");
  EXPECT_EQ(FindGame_GetDepth(), 0);
  EXPECT_FALSE(Open(FINDGAME_MENU));
  // A word that Playlist does not know changes nothing.
  Run("uiscript Playlist Sideways");
  EXPECT_EQ(FindGame_GetDepth(), 0);
}

TEST_F(UIScriptTest, APushKeepsTheSelectionOnlyForTheCategoryTheLevelHeld) {
  const UIPlaylistTree tree = MakeTree();
  UI_SetPlaylistTreeForTest(&tree);
  FindGame_PushCategory(1);
  FindGame_SetSelection(1);
  // Popping only lowers the depth: the level still remembers its category and selection, which the
  // next push compares with.
  FindGame_PopCategory();
  FindGame_PushCategory(1);
  EXPECT_EQ(FindGame_GetSelection(), 1) << "the same category again";
  FindGame_PopCategory();
  // The level last held category 1, so its selection of 1 is dropped.
  FindGame_PushCategory(2);
  EXPECT_EQ(FindGame_GetSelection(), 0) << "another category starts at its first entry";
  FindGame_SetSelection(9);
  EXPECT_EQ(FindGame_GetSelection(), 0) << "clamped to the last of one entry";

  itemDef list{};
  // Copies the selection into the list item's cursor and sets a number setting that tells whether
  // the selected entry is a playlist (1) or a category (0).
  FindGame_UpdateCursor(0, &list);
  EXPECT_EQ(list.cursorPos[0], 0);
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(FINDGAME_DVAR_IS_PLAYLIST), 0.0f) << "category 2 holds a category";
  FindGame_PopCategory();
  FindGame_PushCategory(1);
  FindGame_SetSelection(1);
  FindGame_UpdateCursor(0, &list);
  EXPECT_EQ(list.cursorPos[0], 1);
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(FINDGAME_DVAR_IS_PLAYLIST), 1.0f);
}

TEST_F(UIScriptTest, DoActionStartsAPlaylistOrOpensACategory) {
  const UIPlaylistTree tree = MakeTree();
  UI_SetPlaylistTreeForTest(&tree);
  AddMenu(FINDGAME_MENU);
  AddMenu(UI_FINDGAME_LOBBY_MENU);
  Run("uiscript Playlist DoAction");
  EXPECT_EQ(FindGame_GetDepth(), 0) << "nothing to act on";

  FindGame_PushCategory(0);
  // Category 0 has three entries, so 7 is brought down to 2, the entry that leads to category 2.
  FindGame_SetSelection(7);
  Run("uiscript Playlist DoAction");
  EXPECT_EQ(FindGame_GetDepth(), 2) << "the entry past the end became the last, category 2";
  EXPECT_EQ(FindGame_GetCurrentCategory(), 2);
  // Opening a category is a matter of the menus alone; only a playlist queues a command.
  EXPECT_EQ(Queued(), "");

  FindGame_PopAll();
  // The lowest level last held category 0, so category 1 starts at its first entry, which is a
  // playlist.
  FindGame_PushCategory(1);
  Run("uiscript Playlist DoAction");
  EXPECT_EQ(FindGame_GetDepth(), 0) << "a started playlist closes every level";
  EXPECT_TRUE(Open(UI_FINDGAME_LOBBY_MENU));
  EXPECT_FALSE(Open(FINDGAME_MENU));
  // Looks for the command anywhere in the queue, so other text queued around it does not matter.
  EXPECT_NE(Queued().find("xstartlobby"), std::string::npos) << Queued();
}

}  // namespace

namespace {

// The time in milliseconds, moved by hand, so the tests can step over a time limit without
// waiting.
uint64_t s_socialClockMs;
uint64_t SocialClock() { return s_socialClockMs; }

class UIScriptSocialTest : public UIScriptTest {
 protected:
  void SetUp() override {
    UIScriptTest::SetUp();
    Reset();
    s_socialClockMs = 5000000;
    // The factor 0.001 makes one count of this clock a millisecond.
    Sys_SetTimeSourceForTest(SocialClock, 0.001);
    Sys_GetTimeMs();
    FriendEntry friends[2] = {};
    RecentPlayerEntry recent[2] = {};
    // Two entries in each list, so a test can select the second and notice code that always takes
    // the first.
    for (int i = 0; i < 2; i++) {
      friends[i].playerId = kFriend + i;
      friends[i].state = 5;
      recent[i].playerId = kRecent + i;
      snprintf(recent[i].name, sizeof(recent[i].name), "R%d", i);
    }
    FriendsList_SetForTest(0, friends, 2);
    RecentPlayers_SetForTest(0, recent, 2);
    Live_SetOnlineServiceConnectedForTest(true);
  }
  void TearDown() override {
    // The lists, the stored players and the tracker outlive the fixture, so they are emptied here
    // as well as in the set-up.
    Reset();
    Live_SetOnlineServiceConnectedForTest(false);
    // A null source takes the test clock out again, so later tests do not run on a time that
    // stands still.
    Sys_SetTimeSourceForTest(nullptr, 0);
    UIScriptTest::TearDown();
  }
  static void Reset() {
    FriendsList_SetForTest(0, nullptr, 0);
    RecentPlayers_SetForTest(0, nullptr, 0);
    // Written straight into the record, the same way the clan test below stores its member.
    Clan_GetRecord(0)->storedMember = 0;
    Tracker_ResetForTest();
  }
  // The friends and the recent players have ids 0x100 apart, so no two of them are equal and a row
  // that reads the wrong list shows up.
  static constexpr uint64_t kFriend = 0x1100000000000100ull;
  static constexpr uint64_t kRecent = 0x1100000000000200ull;
};

TEST_F(UIScriptSocialTest, StoreAndClearRowsKeepTheirListsPlayer) {
  // Storing copies the id of the selected entry, here the second. A stored id of 0 stands for no
  // player.
  FriendsList_Select(0, 1);
  Run("uiscript FriendStoreXUID");
  EXPECT_EQ(FriendsList_GetStoredId(0), kFriend + 1);
  Run("uiscript friendclearxuid");
  EXPECT_EQ(FriendsList_GetStoredId(0), 0u);

  RecentPlayers_Select(0, 1);
  Run("uiscript RecentPlayerStoreXUID");
  EXPECT_EQ(RecentPlayers_GetStoredId(0), kRecent + 1);
  Run("uiscript RecentPlayerClearXUID");
  EXPECT_EQ(RecentPlayers_GetStoredId(0), 0u);

  // This row is tested without any clan list: the member is put into the record directly, and the
  // clear must empty it.
  Clan_GetRecord(0)->storedMember = 0x77;
  Run("uiscript CobaltClanClearXUID");
  EXPECT_EQ(ClanMembers_GetStoredId(0), 0u);
}

TEST_F(UIScriptSocialTest, ReportRowsRecordTheirKindForTheStoredPlayer) {
  // The first friend but the second recent player are stored, so the expected ids differ in both
  // list and position.
  FriendsList_Select(0, 0);
  FriendsList_StoreSelected(0);
  RecentPlayers_Select(0, 1);
  RecentPlayers_StoreSelected(0);
  struct Case {
    const char* row;
    int kind;
    uint64_t player;
  } const cases[] = {
      {"FriendReportOffensive", 4, kFriend},
      {"FriendReportExploiter", 5, kFriend},
      {"FriendReportCheater", 6, kFriend},
      {"FriendReportBooster", 7, kFriend},
      {"FriendReportOffensiveEmblem", 12, kFriend},
      {"RecentPlayerReportOffensive", 4, kRecent + 1},
      {"RecentPlayerReportCheater", 6, kRecent + 1},
      {"RecentPlayerReportOffensiveEmblem", 12, kRecent + 1},
  };
  for (const Case& c : cases) {
    // The clock moves before every report, the first included. A report refused by the limit would
    // leave the previous event in place and the checks would read that one.
    s_socialClockMs += 120001;  // past the reports' two-minute limit
    Run((std::string("uiscript ") + c.row).c_str());
    EXPECT_EQ(Tracker_GetLastEventForTest()->kind, c.kind) << c.row;
    EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, c.player) << c.row;
  }
  // The social-network rows find nobody to report.
  Tracker_ResetForTest();
  // Moved on here too, so the missing event cannot be put down to the time limit.
  s_socialClockMs += 120001;
  Run("uiscript FacebookReportCheater");
  // -1 is the kind after a reset, so no report has been recorded.
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, -1);
}

TEST_F(UIScriptSocialTest, ShowGroupsRowsTargetTheirPlayer) {
  // The group rows are tested with the publisher variables ready and the groups switch at 1; both
  // are process-wide and undone at the end.
  PublisherVariables_SetReadyForTest(true);
  PublisherVariables_SetIntForTest(USER_GROUPS_SWITCH_HASH, 1);
  RecentPlayers_Select(0, 0);
  RecentPlayers_StoreSelected(0);
  Run("uiscript RecentPlayerShowGroups");
  EXPECT_EQ(UserGroups_GetPopupPlayer(0), kRecent);
  // The lobby row takes its player from the selected lobby member, not from a stored id; the id
  // differs from the one before, so a popup left unchanged would be noticed.
  UI_GetSelectedMember()->first = 0x1100000000000300ull;
  Run("uiscript LobbyShowGroups");
  EXPECT_EQ(UserGroups_GetPopupPlayer(0), 0x1100000000000300ull);
  *UI_GetSelectedMember() = {};
  // The popup's player is cleared as well, since neither fixture's TearDown does it.
  UserGroups_SetPopupPlayer(0, 0);
  PublisherVariables_ResetIntsForTest();
  PublisherVariables_SetReadyForTest(false);
}

}  // namespace
