// Icons over players' heads: the team icon a script sets and who sees it, its place without a
// model, and the killcam's icon over the local player's own body, raised over a team icon.

#include "cgame/entities/cg_head_icons.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/cg_test_process.h"
#include "cgame/killcam/cg_killcam.h"
#include "core/config/dvar.h"
#include "fx/fx_sight.h"
#include "net/net_const_strings.h"
#include "render/resources/r_material_types.h"

namespace {

// One number serves as both entity slot and client number, since Player() writes it to both; kOwn
// is the local player's.
constexpr int kOwn = 2, kOther = 5;

// Each test starts with two players of team 1 in one snapshot, the local one at x = 0 and the
// other at x = 100, neither with an icon word set. A test then changes teams, icons or the killcam
// state and looks at what Sprites() returns.
class HeadIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterDvars();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    // The memset above left this pointer null, and Player() appends through it, so it has to be
    // set before the first player is added.
    cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[0];
    cgameGlob[0].clientNum = kOwn;
    cgameGlob[0].localPredictedState.clientNum = kOwn;
    *CG_GetKillcamState(0) = {};
    // The head-icon names are the level's constant strings, from 3931: icon 1 is a medic.
    NetConstStrings_Reset();
    static const void* names[] = {"headicon_medic"};
    // Static because the list is registered by address and has to outlive SetUp(), until
    // TearDown() resets the strings.
    static NetConstStringList list = {"ncs_hic_test", HeadIconCategory(), 0, 1, names};
    ASSERT_TRUE(NetConstStrings_AddList(&list));
    static Material killcamIcon{};
    const_cast<CgMedia*>(CG_GetMedia())->killcamHeadIcon = &killcamIcon;
    Info(kOwn, 1);
    Info(kOther, 1);
    Player(kOwn, 0);
    Player(kOther, 100);
    FX_ClearSprites();
  }
  void TearDown() override {
    *CG_GetKillcamState(0) = {};
    FX_ClearSprites();
    NetConstStrings_Reset();
  }
  // Finds the category by its first configstring instead of relying on a fixed index.
  // NCS_CATEGORY_COUNT, one past the last index searched, means that none matched.
  static uint32_t HeadIconCategory() {
    for (uint32_t c = 0; c < NCS_CATEGORY_COUNT; c++) {
      const NetConstStringCategory* category = NetConstStrings_GetCategory(c);
      if (category && category->firstConfigstring == CG_CS_HEAD_ICONS) return c;
    }
    return NCS_CATEGORY_COUNT;
  }
  static void Info(int client, uint32_t team) {
    CgClientInfo* ci = CG_GetClientInfo(0, client);
    ci->valid = 1;
    ci->team = team;
  }
  // The state is copied into the snapshot, so a later change to the entity does not reach the
  // copy; that is why SetIcon() writes both. Call it once per number in a test, because another
  // call would append a second snapshot entry.
  static ClientEntity& Player(int n, float x) {
    ClientEntity& c = g_cgEntities[0][n];
    c.currentState.number = static_cast<uint16_t>(n);
    c.currentState.clientNum = static_cast<uint8_t>(n);
    c.currentState.eType = ET_PLAYER;
    c.flags = CG_ENTITY_IN_NEXT_SNAPSHOT;
    c.lerpOrigin[0] = x;
    ClientGameSnapshot* s = cgameGlob[0].nextSnapshot;
    s->entities[s->numEntities++] = c.currentState;
    return c;
  }
  // The head-icon word of a player in the snapshot and its client entity.
  static void SetIcon(int n, uint32_t icon, uint32_t team) {
    // The icon takes the low four bits and the team starts at bit 4: icon 1 for team 2 gives 1 |
    // 32 = 33. 15 is the largest icon number that does not spill into the team bits.
    const uint32_t word = icon | team << 4;
    g_cgEntities[0][n].currentState.typeData[9] = word;
    ClientGameSnapshot* s = cgameGlob[0].nextSnapshot;
    for (int i = 0; i < s->numEntities; i++) {
      if (s->entities[i].number == n) s->entities[i].typeData[9] = word;
    }
  }
  static const FxSpriteList* Sprites() {
    // Clearing first makes the count that of a single CG_AddHeadIcons() call rather than a running
    // total.
    FX_ClearSprites();
    CG_AddHeadIcons(0);
    return FX_GetSprites();
  }
};

TEST_F(HeadIconTest, ATeamIconShowsOnlyToItsTeamAboveThePlayer) {
  struct Case {
    const char* what;
    uint32_t icon, iconTeam, ownTeam;
    int sprites;
  };
  const Case cases[] = {
      {"no icon", 0, 0, 1, 0},
      {"an icon for all teams", 1, 0, 1, 1},
      {"an icon for my team", 1, 1, 1, 1},
      {"an icon for the other team", 1, 2, 1, 0},
      {"a spectator sees every team's icon", 1, 2, 3, 1},
      {"an icon number without a name", 2, 0, 1, 0},
      {"the sixteenth number names no configstring", 15, 0, 1, 0},
  };
  // The local player has no icon word here, so the count comes from the other player alone. Every
  // case rewrites both the team and the word, which keeps the cases independent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Info(kOwn, c.ownTeam);
    SetIcon(kOther, c.icon, c.iconTeam);
    const FxSpriteList* list = Sprites();
    ASSERT_EQ(list->count, c.sprites);
    if (!c.sprites) continue;
    const FxSprite& s = list->sprites[0];
    EXPECT_FLOAT_EQ(s.position[0], 100.0f);
    EXPECT_FLOAT_EQ(s.position[2], 82.0f) << "no model: above its position";
    EXPECT_FLOAT_EQ(s.size, 10.0f) << "headIconOffset 0";
    EXPECT_FLOAT_EQ(s.minScreenSize, 0.02f) << "headIconFade";
    EXPECT_EQ(s.flags, 0u);
  }
}

TEST_F(HeadIconTest, APlayerWithoutClientInformationHasNoIcon) {
  SetIcon(kOther, 1, 0);
  CG_GetClientInfo(0, kOther)->valid = 0;
  EXPECT_EQ(Sprites()->count, 0);
  CG_GetClientInfo(0, kOther)->valid = 1;
  // The other player is valid again and still carries an icon for all teams, so only the local
  // player's missing information can hide it.
  CG_GetClientInfo(0, kOwn)->valid = 0;
  EXPECT_EQ(Sprites()->count, 0) << "nor while the local player has none";
}

TEST_F(HeadIconTest, TheKillcamMarksTheLocalPlayersBodyHigherOverATeamIcon) {
  EXPECT_EQ(Sprites()->count, 0) << "no killcam";
  CG_GetKillcamState(0)->active = 1;
  const FxSpriteList* list = Sprites();
  ASSERT_EQ(list->count, 1);
  EXPECT_FLOAT_EQ(list->sprites[0].position[2], 82.0f);
  EXPECT_FLOAT_EQ(list->sprites[0].size, 16.0f * 0.0043f) << "headIconScale 6, scaled";
  EXPECT_EQ(list->sprites[0].flags, FX_SPRITE_LIFT | FX_SPRITE_SIZE_PER_DISTANCE);
  SetIcon(kOwn, 1, 0);
  list = Sprites();
  // The order matters to the checks below: the team icon is added first and the killcam icon
  // second, 16 units higher at 98.
  ASSERT_EQ(list->count, 2);
  EXPECT_FLOAT_EQ(list->sprites[0].position[2], 82.0f) << "the team icon";
  EXPECT_FLOAT_EQ(list->sprites[1].position[2], 82.0f + 16.0f) << "the killcam icon above it";
}

}  // namespace
