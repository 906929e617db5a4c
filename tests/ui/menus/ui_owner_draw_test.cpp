// What the front end's owner draws put on the screen: the microphone level bar, the load screen's
// map, objectives and spawn points, and the find-game selection's status with its settings.

#include "ui/menus/ui_owner_draw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_pools.h"
#include "database/db_test_support.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material_types.h"
#include "server/sv_maplist.h"
#include "support/anim_test_assets.h"
#include "support/cmd_list_text.h"
#include "support/test_font_files.h"
#include "online/party/party_lobby_members.h"
#include "online/party/playlist.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_playlist_tree.h"
#include "support/party_lobby_records.h"

namespace {

// Translations for the playlist status test, plugged in through Loc_SetTranslationSourceForTest. A
// key other than these four gives null. The &&1 and &&2 marks are left for the drawing code to
// fill: with the text of RANK_PFC and the level 2, the second string becomes "Unlocked at Private
// First Class (level 2)".
const char* English(const char* key) {
  if (!strcmp(key, "MPUI_MAXPARTYSIZE")) return "At most &&1 players";
  if (!strcmp(key, "MPUI_UNLOCKXP")) return "Unlocked at &&1 (level &&2)";
  if (!strcmp(key, "RANK_PFC")) return "Private First Class";
  if (!strcmp(key, "XBOXLIVE_PLAYLISTUSERCOUNT")) return "&&1 of &&2 here";
  return nullptr;
}

class OwnerDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The initializer of a function static runs once in the process, so the main thread is set up
    // for the first test and not again for those that follow.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    R_InitCommandLists();
    // A 640 x 480 viewport on a 640 x 480 virtual screen gives a scale of one, so the coordinates
    // in the command list can be compared with the ones passed to Draw.
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
    db.Start();
    TestRegisterRawFile("codescripts/$default", "");
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    MapList_Reset();
    Loc_RegisterDvars();
    TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", "dm war");
    TestRegisterRawFile("mp/basemaps.arena",
                        "{\nmap mp_dock\nlongname DOCK\ngametype war\n}\n{\nmap mp_yard\nlongname YARD\n}\n");
    // mp_dock: war has spawns at (100, 50) and (400, 300) and two objectives, the second list
    // of dm begins with (0, 0); mp_yard has no rows.
    TestRegisterStringTable("mp/mapLoad.csv",
                            "mp_dock,war,100,50,400,300,200,120,250,130,0,0,300,300,0,0\n"
                            "mp_dock,dm,100,50,400,300,0,0,250,130,0,0,0,0,0,0\n");
    // The code zone's defaults first, so that names resolve to materials of their own.
    TestRegister(ASSET_TYPE_MATERIAL, "$default", 9);
    TestRegister(ASSET_TYPE_MATERIAL, "override_material", 5);
    TestRegister(ASSET_TYPE_COMPUTESHADER, "nodefault", 4);
    // Pics() tells pictures apart by material name alone, so the images a load screen may show get
    // entries of their own.
    for (const char* name : {"white", "img_load_map_bg", "img_load_mp_dock", "img_load_mp_yard", "img_load_objective",
                             "img_load_noteam_spawn", "img_load_faction_bg"}) {
      TestRegister(ASSET_TYPE_MATERIAL, name);
    }
    R_InitCodeMaterials();
    Dvar_RegisterString(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", "", 0);
    Dvar_RegisterString(MAPLIST_DVAR_UI_GAMETYPE, "ui_gametype", "", 0);
  }
  // The order counts: the pools start over once the database has stopped, and the test fonts are
  // registered after that, for the tests that follow.
  void TearDown() override {
    R_ClearCodeMaterials();
    MapList_Reset();
    db.Stop();
    DB_InitPools();
    q7test::RegisterTestFonts();
    R_ReleaseZoneFonts(0);
    R_ShutdownCommandLists();
  }
  // Issues one owner draw. The argument block starts zeroed, so the fields not set here reach
  // UI_OwnerDraw as zero.
  static void Draw(int ownerDraw, float x, float y, float w, float h) {
    static const float kWhite[4] = {1, 1, 1, 1};
    UIOwnerDrawArgs a{};
    a.font = UI_GetFontHandle(CL_GetActiveScreenMapping(0), 0);
    a.rect = {x, y, w, h, 0, 0};
    a.ownerDraw = ownerDraw;
    a.scale = 0.5f;
    a.color = kWhite;
    UI_OwnerDraw(0, &a);
  }
  // Each picture drawn: "material x,y wxh", in order.
  static std::vector<std::string> Pics() {
    std::vector<std::string> out;
    for (const GfxCmdDrawPic& p : q7test::CmdListCommands<GfxCmdDrawPic>(R_GetCurrentCommandList(), RC_DRAW_PIC)) {
      const char* name = p.material && p.material->info.name ? p.material->info.name : "none";
      // The alpha goes last as the raw colour byte: 255 is opaque, and half opacity shows as a128.
      out.push_back(std::string(name) + " " + q7test::CmdListNumber(p.x) + "," + q7test::CmdListNumber(p.y) + " " +
                    q7test::CmdListNumber(p.w) + "x" + q7test::CmdListNumber(p.h) + " a" + std::to_string(p.color[3]));
    }
    return out;
  }
  static std::vector<std::string> TextStrings() {
    std::vector<std::string> out;
    for (const std::string& line : q7test::CmdListLines(R_GetCurrentCommandList())) {
      // The prefix, with its quote, is six characters long, so the string starts at index 6 and
      // runs to the next quote; a text containing a quote would be cut there.
      if (line.rfind("text \"", 0) == 0) out.push_back(line.substr(6, line.find('"', 6) - 6));
    }
    return out;
  }
  TestAssetDatabase db;
};

TEST_F(OwnerDrawTest, WithoutMicrophoneLevelTheBarIsItsBackgroundAndFrame) {
  Draw(UI_OWNERDRAW_MIC_LEVEL, 10, 20, 100, 12);
  // The fill comes first, then the one-unit frame. For the rectangle 10,20 100x12 the bottom edge
  // is at 20 + 12 - 1 = 31 and the right one at 10 + 100 - 1 = 109; the sides start at 21 and are
  // 10 high, so they do not overlap the top and bottom edges.
  const std::vector<std::string> expected = {
      "white 10,20 100x12 a255", "white 10,20 100x1 a255", "white 10,31 100x1 a255",
      "white 10,21 1x10 a255",   "white 109,21 1x10 a255",
  };
  EXPECT_EQ(Pics(), expected);
}

TEST_F(OwnerDrawTest, TheLoadScreenDrawsWhatItsMapAndGameTypeList) {
  struct LoadCase {
    const char* map;
    const char* gameType;
    std::vector<std::string> pics;
  };
  // The map picture is inset by 16 at the left and right and by 32 at the top, and reaches the
  // bottom: 640 - 32 = 608 and 480 - 32 = 448.
  const std::vector<std::string> background = {"img_load_map_bg 0,0 640x480 a255",
                                               "img_load_mp_dock 16,32 608x448 a255"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = background;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // The order of the pictures is compared too. A map outside the arena list draws nothing, not
  // even the background. A name plate is centred over its 32-unit marker and ends at the marker's
  // top: for the spawn at (100, 50) it starts at 100 - 16 = 84 and 50 - 16 = 34, 64 wide and 16
  // high. The last case shows that map and game type match whatever their letter case.
  const LoadCase cases[] = {
      {"mp_nowhere", "war", {}},
      // No points for the game type: no markers and no name plates.
      {"mp_yard", "war", {"img_load_map_bg 0,0 640x480 a255", "img_load_mp_yard 16,32 608x448 a255"}},
      // No such game type: the map only, no objectives or spawn points.
      {"mp_dock", "sd", background},
      // Objectives stop at the first (0, 0); signed out, both spawns are neutral.
      {"mp_dock", "war",
       with({"img_load_objective 200,120 32x32 a255", "img_load_objective 250,130 32x32 a255",
             "img_load_noteam_spawn 100,50 32x32 a255", "img_load_faction_bg 84,34 64x16 a128",
             "img_load_noteam_spawn 400,300 32x32 a255", "img_load_faction_bg 384,284 64x16 a128"})},
      {"MP_DOCK", "DM",
       with({"img_load_noteam_spawn 100,50 32x32 a255", "img_load_faction_bg 84,34 64x16 a128",
             "img_load_noteam_spawn 400,300 32x32 a255", "img_load_faction_bg 384,284 64x16 a128"})},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(std::string(c.map) + " " + c.gameType);
    // Pics() reads the whole current list, so it is started over; otherwise the pictures of the
    // previous case would be counted again.
    R_ShutdownCommandLists();
    R_InitCommandLists();
    Dvar_SetStringByHash(MAPLIST_DVAR_UI_MAPNAME, "", c.map);
    Dvar_SetStringByHash(MAPLIST_DVAR_UI_GAMETYPE, "", c.gameType);
    Draw(UI_OWNERDRAW_LOAD_SCREEN, 0, 0, 640, 480);
    EXPECT_EQ(Pics(), c.pics);
  }
}

// The find-game root lists a playlist that asks for 120 experience and one for parties of 1 to 4:
// the status text of the selection names what keeps it from being chosen, or describes it.
TEST_F(OwnerDrawTest, ThePlaylistStatusNamesWhatKeepsTheSelectionFromBeingChosen) {
  Loc_SetTranslationSourceForTest(English);
  // 120 lies between the 100 and the 250 of the second rank's row, which is why the expected text
  // carries that row's RANK_PFC.
  TestRegisterStringTable("mp/rankTable.csv",
                          "maxrank,2\n"
                          "0,,0,100,,RANK_PVT,,100,,,,,,,1\n"
                          "1,,100,150,,RANK_PFC,,250,,,,,,,2\n"
                          "2,,250,250,,RANK_CPL,,500,,,,,,,3\n");
  PlaylistRecord records[2]{};
  for (int i = 0; i < 2; i++) {
    snprintf(records[i].name, sizeof(records[i].name), i ? "Small" : "Veteran");
    snprintf(records[i].description, sizeof(records[i].description), i ? "Six maps" : "Hard maps");
    snprintf(records[i].image, sizeof(records[i].image), i ? "small_img" : "veteran_img");
    records[i].entryCount = 1;
    records[i].minParty = 1;
    records[i].maxParty = i ? 4 : 18;
  }
  // The other playlist keeps an unlockXp of zero, so party size is what can bar it: one member
  // fits its limit of 4, six do not.
  records[0].unlockXp = 120;
  Playlist_SetRecordsForTest(records, 2);
  UIPlaylistTree tree{};
  tree.categories[0].entryCount = 2;
  tree.categories[0].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 0};
  tree.categories[0].entries[1] = {UI_PLAYLIST_ENTRY_PLAYLIST, 1};
  UI_SetPlaylistTreeForTest(&tree);
  FindGame_ResetForTest();
  FindGame_PushCategory(0);
  Dvar_RegisterString(0x8E8A37B9, "ui_playlistCount", "", 0);
  Dvar_RegisterString(0xF11F20C5, "ui_playlistName", "", 0);
  Dvar_RegisterString(0x21AC54FD, "ui_playlistImage", "", 0);
  struct StatusCase {
    int selection, partyMembers;
    const char* text;
    const char* name;
    const char* image;
  };
  const StatusCase cases[] = {
      // 120 experience is rank 1 of the table, shown by its name and its level.
      {0, 1, "Unlocked at Private First Class (level 2)", "Veteran", "veteran_img"},
      {1, 1, "Six maps", "Small", "small_img"},
      {1, 6, "At most 4 players", "Small", "small_img"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new record for each case, so that no members are carried over from the case before.
    PartyTestRecord party;
    party.inParty = party.running = true;
    for (int i = 0; i < c.partyMembers; i++) {
      party.members[i].status = PARTY_STATUS_PRESENT;
      party.members[i].playerId = 0x100 + i;
    }
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
    FindGame_SetSelection(c.selection);
    R_ShutdownCommandLists();
    R_InitCommandLists();
    Draw(UI_OWNERDRAW_PLAYLIST_STATUS, 0, 0, 4000, 100);  // wide enough for one line in any font
    EXPECT_EQ(TextStrings(), std::vector<std::string>{c.text});
    EXPECT_STREQ(Dvar_GetStringByHash(0xF11F20C5), c.name);
    EXPECT_STREQ(Dvar_GetStringByHash(0x21AC54FD), c.image);
    EXPECT_STREQ(Dvar_GetStringByHash(0x8E8A37B9), "0 of 0 here");
  }
  // These settings lie outside what TearDown puts back. The checks above are EXPECT ones, which
  // carry on after a failure, so these lines are reached even then.
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
  FindGame_ResetForTest();
  UI_SetPlaylistTreeForTest(nullptr);
  Playlist_SetRecordsForTest(nullptr, 0);
  Loc_SetTranslationSourceForTest(nullptr);
}

}  // namespace
