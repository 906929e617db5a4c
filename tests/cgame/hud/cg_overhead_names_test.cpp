// Overhead names: the size by distance, the reach and cone by zoom, the texts of nameless
// clients and scripted models, the marks of players that are not candidates, the fades, and what
// one name leaves in the frame's commands: its rank icon and number, the carried tags of the tag
// games, and a teammate's name kept on screen at its edge.

#include "cgame/hud/cg_overhead_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/cg_scores.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_hud_view_fixture.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "database/db_test_support.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material_types.h"
#include "support/anim_test_assets.h"
#include "support/cmd_list_text.h"
#include "support/test_fonts.h"

namespace {

TEST(OverheadNameTest, NamesShrinkFromNearToFarDistance) {
  struct Case {
    float distance, scale;
  };
  // The scale runs in a straight line from 1 at 64 units to 0.7 at 512 and is held at both ends.
  // Halfway, at 288, (288 - 64) / 448 = 0.5, so 1 - 0.3 x 0.5 = 0.85.
  const Case cases[] = {{0.0f, 1.0f}, {64.0f, 1.0f}, {288.0f, 0.85f}, {512.0f, 0.7f}, {4000.0f, 0.7f}};
  for (const Case& c : cases) EXPECT_NEAR(CG_OverheadNameScale(c.distance), c.scale, 1e-5f) << c.distance;
}

TEST(OverheadNameTest, ZoomingInReachesFartherInANarrowerCone) {
  struct Case {
    float fov, reach, cosine;
  };
  // Both outputs blend linearly between fields of view of 65 and 10, and values past either end
  // are clamped. 37.5 is the midpoint, (65 - 37.5) / 55 = 0.5, giving 800 + 0.5 x 1200 = 1400 and
  // 0.95 - 0.5 x 0.2 = 0.85.
  const Case cases[] = {
      {65.0f, 800.0f, 0.95f}, {90.0f, 800.0f, 0.95f},  // wider than the setting's default: unzoomed
      {10.0f, 2000.0f, 0.75f}, {5.0f, 2000.0f, 0.75f}, {37.5f, 1400.0f, 0.85f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fov);
    float reach, cosine;
    CG_OverheadNameReach(c.fov, &reach, &cosine);
    EXPECT_NEAR(reach, c.reach, 1e-2f);
    EXPECT_NEAR(cosine, c.cosine, 1e-5f);
  }
}

TEST(OverheadNameTest, ANamelessClientIsAQuestionMarkAndAScriptedModelIsBracketed) {
  q7test::CgTestProcess();
  char name[40], clan[20];
  CG_OverheadNameText(0, 3, false, name, sizeof(name), clan, sizeof(clan));
  EXPECT_STREQ(name, "?");
  EXPECT_STREQ(clan, "");
  // The flag is the only change from the first call, so the brackets go around whatever name was
  // resolved, the question mark included.
  CG_OverheadNameText(0, 3, true, name, sizeof(name), clan, sizeof(clan));
  EXPECT_STREQ(name, "<?>");
}

TEST(OverheadNameTest, PlayersThatAreNotCandidatesAreMarkedHidden) {
  q7test::CgTestProcess();
  CgNameRecord* r = CG_GetNameRecord(0, 5);
  *r = CgNameRecord{};
  // Both trace verdicts are set together so that one call shows each of them being cleared, while
  // the seen bit has to survive. The exact comparisons below also require the drawn-before bit to
  // leave the second word.
  r->state = CG_NAME_SEEN | CG_NAME_TRACE_CLEAR | CG_NAME_TRACE_BLOCKED;
  r->second = CG_NAME_DRAWN_BEFORE;
  CG_CollectOverheadNameCandidates(0);  // no snapshot: nobody is a candidate
  EXPECT_EQ(r->state, CG_NAME_SEEN | CG_NAME_HIDDEN) << "verdict bits cleared, hidden pair set";
  EXPECT_EQ(r->second, CG_NAME_CANDIDATE_HIDDEN);
}

TEST(OverheadNameTest, FriendsFadeOutOver1500MsAndEnemiesInAndOutOver250Ms) {
  q7test::CgTestProcess();
  CG_RegisterDvars();
  struct Step {
    // Times are absolute offsets from the case's start, not gaps between steps.
    int32_t at;  // ms after the first sighting
    bool seen;
    float alpha;
  };
  // The steps of a case depend on each other: the name record carries the fade from one call to
  // the next, so they must run in rising time order on a record cleared at the start of the case.
  struct Case {
    const char* what;
    int team;  // the viewer's: 3 sees everyone as a friend, 0 everyone as an enemy
    const char* fadeOut;
    std::vector<Step> steps;
  };
  // A friend is at full alpha on first sight, then loses 750 / 1500 = 0.5 by 750 ms. An enemy,
  // last seen at 250 ms, is at 1 - 125 / 250 = 0.5 by 375 ms even though the setting says 1500, so
  // the setting governs friends only. With a setting of 0 a friend stays at alpha 0 even while he
  // is seen.
  const Case cases[] = {
      {"a friend seen for one frame", 3, "1500", {{0, true, 1.0f}, {750, false, 0.5f}, {1500, false, 0.0f}}},
      {"an enemy fades in then out",
       0,
       "1500",
       {{0, true, 0.0f}, {125, true, 0.5f}, {250, true, 1.0f}, {375, false, 0.5f}, {500, false, 0.0f}}},
      {"a fade-out of 0 never shows a friend", 3, "0", {{0, true, 0.0f}, {100, true, 0.0f}}},
  };
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFromString(const_cast<Dvar*>(g_cgDvars.overheadNameFadeOut), c.fadeOut);
    *CG_GetNameRecord(0, 7) = CgNameRecord{};
    const int32_t start = 90000;
    for (const Step& s : c.steps) {
      cg->time = start + s.at;
      EXPECT_NEAR(CG_OverheadNameFadeAlpha(0, 7, c.team, s.seen), s.alpha, 1e-4f) << s.at;
    }
  }
  // The setting outlives this test, so the value the first two cases use is put back for whatever
  // runs next.
  Dvar_SetFromString(const_cast<Dvar*>(g_cgDvars.overheadNameFadeOut), "1500");
}

// One player named over his head, seen by client 0 through the HUD tests' view.
class OverheadNameDrawTest : public ::testing::Test {
 protected:
  // One text command as it was recorded: the position is the command's own, and alpha is the
  // fourth byte of its colour.
  struct Text {
    std::string text;
    float x, y;
    uint8_t alpha;
    uint8_t rgb[3];
  };

  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterOverheadNameDvars();
    ASSERT_TRUE(q7test::RegisterTestFonts());
    // The row's key is 11 but its last column is 12, so a test that finds 12 on screen knows the
    // number came from the table and not from the raw rank.
    TestRegisterStringTable("mp/rankTable.csv",
                                    "maxrank,11,-,-,-,-,-,-,-,-,-,-,-,-,-\n"
                                    "11,x,0,100,y,Sergeant,-,100,-,-,-,-,-,-,12\n");
    R_InitCommandLists();
    Dvar_SetFloatByHash(CL_DVAR_TITLE_SAFE_X, "", 0.9f);
    Dvar_SetFloatByHash(CL_DVAR_TITLE_SAFE_Y, "", 0.9f);
    snap = q7test::SetUpHudView(50000);
    // Ranks and rank icons live in this global array, so those left by an earlier test must go, or
    // a name would gain an icon the test did not ask for.
    std::memset(cgameGlob[0].netInfo, 0, sizeof(cgameGlob[0].netInfo));
    *CG_PredictedPlayerState(0) = PlayerState{};
    g_clLocal[0].connectionState = 10;
    media = const_cast<CgMedia*>(CG_GetMedia());
    // The media table is shared by the whole process. Its white material is remembered before the
    // fixture's own is put in, so that a box can be recognised by its address.
    savedWhite = media->whiteMaterial;
    media->whiteMaterial = &white;
    server = const_cast<CgServerInfo*>(CG_GetServerInfo(0));
    std::strcpy(server->gameType, "war");
  }
  // Undoes the changes to global state. The white material matters most, since it points into this
  // fixture object and would dangle once the object is destroyed. Clearing the snapshot pointers
  // also keeps this view from leaking into tests that expect no snapshot.
  void TearDown() override {
    R_ShutdownCommandLists();
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = nullptr;
    g_clLocal[0].connectionState = 0;
    media->whiteMaterial = savedWhite;
    server->gameType[0] = '\0';
    Dvar_SetBoolByHash(Dvar_HashName("cg_overheadNamesOfTeammates"), "", false);
  }

  // Appends a client to the snapshot and gives his client info the same team, so both sources
  // agree. Nothing is replaced: a test that loops over cases must set numClients to 0 first, or
  // the list keeps growing.
  void Client(int num, uint32_t team) {
    snap->clients[snap->numClients].clientNum = static_cast<uint8_t>(num);
    snap->clients[snap->numClients++].csMember06 = team;
    CgClientInfo* ci = CG_GetClientInfo(0, num);
    ci->valid = 1;
    ci->team = team;
  }
  // The player's head (origin raised by 82) at that point.
  ClientEntity* Player(int num, float x, float y) {
    ClientEntity* cent = CG_GetClientEntity(0, num);
    cent->flags = CG_ENTITY_IN_NEXT_SNAPSHOT;
    cent->currentState.eType = 1;
    cent->currentState.clientNum = num;
    cent->lerpOrigin[0] = x;
    cent->lerpOrigin[1] = y;
    // With the rise of 82 the head ends at height 0, level with the eye: a player straight ahead
    // is expected at y = 360, the middle of a screen 720 high.
    cent->lerpOrigin[2] = -82.0f;
    return cent;
  }
  // Draws one name into an empty command list. The score list is rebuilt from the snapshot first,
  // so clients and scores must be set before this call. Recreating the command lists drops the
  // previous case's commands, so Texts and Pics see this name alone, and they must be read before
  // the next Draw.
  void Draw(const ClientEntity* cent, float alpha) {
    CG_BuildScoreList(0, CG_PredictedPlayerState(0), snap);
    R_ShutdownCommandLists();
    R_InitCommandLists();
    CG_DrawOverheadNames(0, cent, alpha, cent->currentState.clientNum, false);
  }
  // Walks the current command list from its base, stepping by the size in each header, and keeps
  // the text commands in the order they were drawn. The tests rely on that order: the name comes
  // first, then the rank number or tag count.
  std::vector<Text> Texts() const {
    std::vector<Text> out;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      // Copied out rather than cast, so the read does not depend on how the command is aligned in
      // the buffer.
      std::memcpy(&header, list->base + at, sizeof(header));
      // A size of 0 would leave the offset where it is and loop forever, so a size smaller than
      // the header ends the walk.
      if (header.size < sizeof(header)) break;
      if (header.id == RC_DRAW_TEXT) {
        GfxCmdDrawText c;
        std::memcpy(&c, list->base + at, sizeof(c));
        // The characters are read from the list itself, because the copy above holds only
        // sizeof(GfxCmdDrawText) bytes and a longer string runs past them. The length is bounded
        // by the command's size, so a missing terminator cannot carry the read into the next
        // command.
        const char* text = reinterpret_cast<const char*>(list->base + at) + offsetof(GfxCmdDrawText, text);
        out.push_back({std::string(text, strnlen(text, header.size - offsetof(GfxCmdDrawText, text))), c.x, c.y,
                       c.color[3], {c.color[0], c.color[1], c.color[2]}});
      }
      at += header.size;
    }
    return out;
  }
  static std::vector<GfxCmdDrawPic> Pics() {
    return q7test::CmdListCommands<GfxCmdDrawPic>(R_GetCurrentCommandList(), RC_DRAW_PIC);
  }

  ClientGameSnapshot* snap = nullptr;
  CgMedia* media = nullptr;
  Material* savedWhite = nullptr;
  CgServerInfo* server = nullptr;
  // Neither material is filled in; the tests only compare their addresses.
  Material white{}, rankIcon{};
};

TEST_F(OverheadNameDrawTest, ARankedPlayerCarriesHisIconWithItsNumberUnderIt) {
  struct Case {
    const char* what;
    uint32_t viewerTeam;
    int rank;
    bool icon;  // the row has a rank icon
    bool drawn;
  };
  // Icon and number appear together or not at all: a missing icon, a rank without a row, or a
  // viewer on team 3 each removes both and leaves the name.
  const Case cases[] = {
      {"a rank of the table with an icon", 1, 11, true, true},
      {"no icon", 1, 11, false, false},
      {"a rank the table lacks", 1, 5, true, false},
      {"an observer sees no ranks", 3, 11, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    snap->numClients = 0;
    Client(0, c.viewerTeam);
    Client(3, 2);
    cgameGlob[0].netInfo[3].rank = c.rank;
    cgameGlob[0].netInfo[3].rankIcon = c.icon ? &rankIcon : nullptr;
    Draw(Player(3, 50.0f, 0.0f), 0.5f);
    const std::vector<Text> texts = Texts();
    const std::vector<GfxCmdDrawPic> pics = Pics();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "?");
    if (!c.drawn) {
      EXPECT_TRUE(pics.empty());
      EXPECT_EQ(texts.size(), 1u) << "the name alone";
      continue;
    }
    ASSERT_EQ(pics.size(), 1u);
    ASSERT_EQ(texts.size(), 2u);
    const GfxCmdDrawPic& icon = pics[0];
    const Text& name = texts[0];
    const Text& number = texts[1];
    // The icon is 1.6 of these units wide, and the offsets below are multiples of the same unit.
    // With h = 10 the icon is 16 wide and starts 24.16 left of the name; its top is 19 above
    // name.y and its bottom 3 above, while the number sits 4 below.
    const float h = icon.w / 1.6f;
    EXPECT_EQ(icon.material, &rankIcon);
    EXPECT_FLOAT_EQ(icon.h, icon.w) << "a square";
    EXPECT_EQ(icon.color[3], 128) << "white at the name's alpha";
    EXPECT_EQ(icon.color[0], 255);
    // Left of the name's block, which starts 4 pixels left of the name at scale 1.
    EXPECT_NEAR(icon.x, name.x - 4.0f - 2.016f * h, 1e-3f);
    EXPECT_NEAR(icon.y, name.y - 1.9f * h, 1e-3f) << "raised to leave the number room";
    EXPECT_EQ(number.text, "12") << "the rank table's display column";
    EXPECT_FLOAT_EQ(number.y, std::floor(name.y + 0.4f * h)) << "under the icon";
    EXPECT_GT(number.x, icon.x);
    // A text's x is its left edge, so a number centred on the icon has to start in the icon's left
    // half.
    EXPECT_LT(number.x, icon.x + icon.w * 0.5f) << "centred on the icon";
    EXPECT_EQ(number.alpha, 128);
  }
}

TEST_F(OverheadNameDrawTest, TheTagGamesShowTheTagsAPlayerCarriesAtFullStrength) {
  struct Case {
    const char* gameType;
    uint16_t tags;
    bool shown;
  };
  // Both conditions are needed: a tag count of 0 draws nothing in a tag game, and 4 tags draw
  // nothing in a game type without them.
  const Case cases[] = {{"mugger", 4, true}, {"grind", 12, true}, {"mugger", 0, false}, {"war", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gameType) + " " + std::to_string(c.tags));
    std::strcpy(server->gameType, c.gameType);
    snap->numClients = 0;
    Client(0, 1);
    Client(3, 2);
    snap->scores.records[3].f = c.tags;
    Draw(Player(3, 50.0f, 0.0f), 0.25f);
    const std::vector<Text> texts = Texts();
    const std::vector<GfxCmdDrawPic> pics = Pics();
    ASSERT_FALSE(texts.empty());
    if (!c.shown) {
      EXPECT_TRUE(pics.empty());
      EXPECT_EQ(texts.size(), 1u);
      continue;
    }
    ASSERT_EQ(pics.size(), 1u);
    ASSERT_EQ(texts.size(), 2u);
    const GfxCmdDrawPic& box = pics[0];
    const Text& count = texts[1];
    EXPECT_EQ(count.text, std::to_string(c.tags));
    EXPECT_EQ(box.material, &white);
    // The name is drawn at 0.25, which would be 64 here, so 128 and the count's 255 prove that
    // neither follows the name's alpha.
    EXPECT_EQ(box.color[3], 128) << "half clear, not the name's alpha";
    EXPECT_EQ(count.alpha, 255) << "opaque whatever the name's alpha";
    EXPECT_FLOAT_EQ(box.w, box.h);
    // The count's line sits inside the box, above the name.
    EXPECT_GT(count.y, box.y);
    EXPECT_LE(count.y, box.y + box.h);
    // Screen y grows downward, so the bottom of the box being less than the name's y puts the
    // whole box above it.
    EXPECT_LT(box.y + box.h, texts[0].y);
  }
}

TEST_F(OverheadNameDrawTest, ATeammatesNameStaysInsideTheSafeAreaWhileTeammatesAreNamed) {
  struct Case {
    const char* what;
    uint32_t team;
    bool teammatesNamed;
    bool kept;
  };
  const Case cases[] = {
      {"a teammate, teammates named", 1, true, true},
      {"a teammate, teammates not named", 1, false, false},
      {"an enemy", 2, true, false},
  };
  const ScreenMapping* m = CL_GetActiveScreenMapping(0);
  // The safe area is stored in virtual units; scale and offset turn it into the screen pixels that
  // the text commands use.
  const float safeRight = m->titleSafeVirtual.right * m->scaleX + m->offsetX;
  const float safeLeft = m->titleSafeVirtual.left * m->scaleX + m->offsetX;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetBoolByHash(Dvar_HashName("cg_overheadNamesOfTeammates"), "", c.teammatesNamed);
    snap->numClients = 0;
    Client(0, 1);
    Client(3, c.team);
    // In front but three times as far to the right as the view reaches.
    Draw(Player(3, 200.0f, -600.0f), 1.0f);
    const std::vector<Text> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    if (c.kept) {
      EXPECT_LT(texts[0].x, safeRight) << "the name's start inside the right margin";
      EXPECT_GT(texts[0].x, safeLeft);
      EXPECT_GT(texts[0].y, 0.0f);
      EXPECT_LT(texts[0].y, 720.0f);
    } else {
      EXPECT_GT(texts[0].x, 1280.0f) << "where it projects, off the screen";
    }
  }
  // A teammate already on screen is not moved.
  Dvar_SetBoolByHash(Dvar_HashName("cg_overheadNamesOfTeammates"), "", true);
  // The loop leaves its last case's clients behind, with client 3 on the enemy team, so the list
  // is built again with him as a teammate.
  snap->numClients = 0;
  Client(0, 1);
  Client(3, 1);
  Draw(Player(3, 200.0f, 0.0f), 1.0f);
  const std::vector<Text> centred = Texts();
  ASSERT_EQ(centred.size(), 1u);
  EXPECT_NEAR(centred[0].y, 360.0f, 0.5f);
}

// Who is listed for a name: teammates while teammates are named, the player's own body only while
// he looks through his own eyes or it is drawn, nobody through a remote view, and everybody in the
// all-names mode (an enemy behind the view too).
TEST_F(OverheadNameDrawTest, TheCandidatesFollowTheViewTheTeamsAndTheAllNamesMode) {
  struct Case {
    const char* what;
    bool teammatesNamed;
    bool specialView;
    bool allNames;
    uint32_t status;
    bool ownBodyVisible;
    std::vector<int> listed;
  };
  // Client 5 is an enemy behind the view and is listed only in the all-names mode, which also
  // overrides the remote view and the teammates setting. The player himself drops out when he
  // follows another, unless his own body is drawn.
  const Case cases[] = {
      {"teammates named", true, false, false, 0, false, {0, 3}},
      {"teammates not named", false, false, false, 0, false, {}},
      {"a remote view", true, true, false, 0, false, {}},
      {"following another player", true, false, false, 0x4000, false, {3}},
      {"following, own body drawn", true, false, false, 0x8000, true, {0, 3}},
      {"all names, even through a remote view", false, true, true, 0, false, {0, 3, 5}},
  };
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetBoolByHash(Dvar_HashName("cg_overheadNamesOfTeammates"), "", c.teammatesNamed);
    cg->specialView = c.specialView;
    cg->allNamesMode = c.allNames;
    cg->ownBodyVisible = c.ownBodyVisible;
    CG_PredictedPlayerState(0)->statusFlags = c.status;
    snap->numClients = 0;
    Client(0, 1);
    Client(3, 1);
    Client(5, 2);
    snap->numEntities = 0;
    // The player himself, a teammate ahead and an enemy behind the view.
    for (const ClientEntity* cent : {Player(0, 0.0f, 0.0f), Player(3, 200.0f, 0.0f), Player(5, -200.0f, 0.0f)}) {
      snap->entities[snap->numEntities++] = cent->currentState;
      // Player fills in clientNum but not the entity number, so the snapshot's copy is given it
      // here; for players the two are the same.
      snap->entities[snap->numEntities - 1].number = cent->currentState.clientNum;
    }
    CG_CollectOverheadNameCandidates(0);
    const CgNameCandidates* list = CG_GetNameCandidates(0);
    EXPECT_EQ(std::vector<int>(list->clients, list->clients + list->count), c.listed);
    for (int client : {0, 3, 5}) {
      const bool listed = std::find(c.listed.begin(), c.listed.end(), client) != c.listed.end();
      // The flag must be the exact opposite of being listed. Records persist between cases, so
      // this also shows the flag being cleared when a client hidden in one case is listed in the
      // next.
      EXPECT_EQ((CG_GetNameRecord(0, client)->second & CG_NAME_CANDIDATE_HIDDEN) != 0, !listed) << client;
    }
  }
  cg->specialView = 0;
  cg->allNamesMode = 0;
  cg->ownBodyVisible = 0;
  CG_PredictedPlayerState(0)->statusFlags = 0;
}

TEST_F(OverheadNameDrawTest, AScriptedModelOfAClientShowsHisNameBracketedAtHalfHisColour) {
  Client(0, 1);
  Client(3, 2);
  // The player's own name is drawn first as the reference for the text, colour and alpha that the
  // model's label is compared with.
  Draw(Player(3, 200.0f, 0.0f), 1.0f);
  const std::vector<Text> player = Texts();
  ASSERT_EQ(player.size(), 1u);
  struct Case {
    const char* what;
    // Since 0 means no client, 4 stands for client 3, and 19 would be client 18, beyond the last
    // one.
    int clientByte;  // the client number plus one
    float x;
    bool instance;
    bool named;
  };
  const Case cases[] = {
      {"standing for client 3", 4, 200.0f, true, true},
      {"behind the view", 4, -200.0f, true, false},
      {"without a model instance", 4, 200.0f, false, false},
      {"no client", 0, 200.0f, true, false},
      {"past the clients", 19, 200.0f, true, false},
  };
  Com_InitDObjs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    snap->numEntities = 1;
    snap->entities[0] = EntityState{};
    snap->entities[0].number = 100;
    snap->entities[0].eType = 6;
    snap->entities[0].clientNum = c.clientByte;
    ClientEntity* model = CG_GetClientEntity(0, 100);
    model->currentState = snap->entities[0];
    model->lerpOrigin[0] = c.x;
    model->lerpOrigin[2] = 0.0f;
    // Number 100 names both the entity and its model instance. The previous case's instance is
    // freed first, so the case without one really has none.
    Com_ClientDObjFree(100);
    if (c.instance) {
      DObjModelEntry entry{};
      entry.model = TestBuildModel({"q7_test_statue", {"tag_origin"}});
      Com_ClientDObjCreate(&entry, 1, nullptr, 100);
    }
    // This path does not go through Draw, so the command list has to be emptied here, or the
    // player's name from the reference draw would be counted as well.
    R_ShutdownCommandLists();
    R_InitCommandLists();
    CG_DrawScriptedModelNames(0);
    const std::vector<Text> texts = Texts();
    if (!c.named) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "<" + player[0].text + ">");
    // Halving an odd byte leaves a fraction, as 255 x 0.5 = 127.5, so a difference of one step is
    // allowed. Only the colour is halved; the alpha must match exactly.
    for (int i = 0; i < 3; i++) EXPECT_NEAR(texts[0].rgb[i], player[0].rgb[i] * 0.5f, 1.0f) << i;
    EXPECT_EQ(texts[0].alpha, player[0].alpha);
  }
  Com_ClientDObjFree(100);
}

}  // namespace
