// Grenade and damage indicators: which grenades qualify (speed, team, height, the frame's
// limit) and how the hit markers and their overlays fade.

#include "cgame/hud/cg_indicators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_crosshair_weapon.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

namespace {

// Puts grenades and hits straight into the client game's state, calls the indicator code and reads
// the result, either as an indicator count or as the commands in the current command list. The
// fixture pins the clock to 10000, so a hit's age is set by moving its start time back, or by
// moving the clock on in the tint test. Drawing appends to the list, so tests that draw several
// cases rebuild it before each one.
class IndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    R_InitCommandLists();
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
    std::memset(static_cast<void*>(&cgameGlob[0]), 0, sizeof(cgameGlob[0]));
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    // Has to follow the wipe of cgameGlob, which clears this pointer too.
    cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[0];
    cgameGlob[0].time = 10000;
    ps = CG_PredictedPlayerState(0);
    ps->clientNum = 0;
    ps->viewHeightCurrent = 60.0f;
    // Index 3 is the weapon that Grenade gives its entities.
    weapons = std::make_unique<TestCrosshairWeapons>(3);
    BgCrosshairFields f{};
    f.indicatorIcon = &icon;  // an icon makes any weapon a frag-like grenade
    weapons->Set(3, f);
    CG_ClearGrenadeIndicators(0);
    std::memset(CG_GetHitDirections(0), 0, sizeof(CgHitDirection) * CG_HIT_DIRECTION_COUNT);
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    // Released by hand while icon, which the weapon's fields point to, is still alive: members are
    // destroyed in reverse order, so icon would otherwise go first.
    weapons.reset();
    cgameGlob[0].nextSnapshot = nullptr;
  }
  // A speed above 0 gives a linear trajectory along x, so the argument is the whole speed; 0 gives
  // a grenade at rest. The owner travels in otherEntityNum.
  ClientEntity* Grenade(int num, float x, float z, float speed, int owner) {
    ClientEntity* ce = CG_GetClientEntity(0, num);
    ce->currentState.number = static_cast<uint16_t>(num);
    ce->currentState.weapon = 3;
    ce->currentState.otherEntityNum = static_cast<int16_t>(owner);
    ce->currentState.pos.trType = speed > 0 ? TR_LINEAR : TR_STATIONARY;
    ce->currentState.pos.trDelta[0] = speed;
    ce->lerpOrigin[0] = x;
    ce->lerpOrigin[2] = z;
    return ce;
  }
  // Alphas come back in drawing order, so a marker stands before its overlay.
  std::vector<int> QuadAlphas() {
    std::vector<int> out;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      std::memcpy(&header, list->base + at, sizeof(header));
      // A command of size 0 would keep the walk in place for ever.
      if (header.size == 0) break;
      if (header.id == RC_DRAW_QUAD_EX || header.id == RC_DRAW_QUAD) {
        GfxCmdDrawQuadEx q;
        std::memcpy(&q, list->base + at, sizeof(q));
        out.push_back(header.id == RC_DRAW_QUAD_EX ? q.color[3] : reinterpret_cast<GfxCmdDrawQuad*>(&q)->color[3]);
      }
      at += header.size;
    }
    return out;
  }
  PlayerState* ps = nullptr;
  std::unique_ptr<TestCrosshairWeapons> weapons;
  Material icon{};
};

TEST_F(IndicatorTest, OnlyStillNearbyEnemyGrenadesQualify) {
  CG_GetClientInfo(0, 0)->team = 1;
  CG_GetClientInfo(0, 1)->team = 1;
  CG_GetClientInfo(0, 2)->team = 2;
  struct Case {
    const char* what;
    float x, z, speed;
    int owner;
    uint32_t ownTeam;
    bool shown;
  };
  // The limits are inclusive: speed 100 and 104 units below still qualify, 101 and 105 do not. The
  // team rule needs a team: with ownTeam 0 the teammate's grenade is shown. The player's own
  // grenade is shown although its owner is on the same team, and owner 100 is no character, so no
  // team applies.
  const Case cases[] = {
      {"an enemy's, still", 100, 0, 0, 2, 1, true},
      {"an enemy's, rolling at 100", 100, 0, 100, 2, 1, true},
      {"an enemy's, rolling faster than 100", 100, 0, 101, 2, 1, false},
      {"a teammate's", 100, 0, 0, 1, 1, false},
      {"a teammate's without teams", 100, 0, 0, 1, 0, true},
      {"the player's own", 100, 0, 0, 0, 1, true},
      {"a non-character's", 100, 0, 0, 100, 1, true},
      {"105 below", 100, -105, 0, 2, 1, false},
      {"104 below", 100, -104, 0, 2, 1, true},
      {"past the frag range", 251, 0, 0, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_GetClientInfo(0, 0)->team = c.ownTeam;
    // Indicators add up over a frame, so the previous case's must go before counting.
    CG_ClearGrenadeIndicators(0);
    CG_AddGrenadeIndicator(0, Grenade(100, c.x, c.z, c.speed, c.owner));
    EXPECT_EQ(CG_GetGrenadeIndicatorCount(0), c.shown ? 1 : 0);
  }
}

TEST_F(IndicatorTest, TheThirtyThirdGrenadeOfAFrameIsDropped) {
  // Separate entity numbers make each grenade its own candidate, and owner 200 is not a character,
  // so only the limit can drop one.
  for (int i = 0; i < CG_GRENADE_INDICATOR_LIMIT + 1; i++) CG_AddGrenadeIndicator(0, Grenade(100 + i, 50, 0, 0, 200));
  EXPECT_EQ(CG_GetGrenadeIndicatorCount(0), CG_GRENADE_INDICATOR_LIMIT);
  CG_ClearGrenadeIndicators(0);
  EXPECT_EQ(CG_GetGrenadeIndicatorCount(0), 0);
}

// A hit 2400 ms long: opaque for 600 ms, then linearly to 0; its overlay gone after 200 ms.
TEST_F(IndicatorTest, AHitMarkerHoldsThenFadesAndItsOverlayGoesFirst) {
  struct Case {
    int32_t age;
    std::vector<int> alphas;  // marker, then overlay while shown
  };
  // The marker fades over the 1800 ms after its hold: at 1500 it has (2400 - 1500) / 1800 = 0.5,
  // alpha 127. The overlay falls over 200 ms: half at 100, and 1/200 of 255, about 1, at 199. At
  // 2399 the marker is still drawn with alpha 0, while at 2400 there is no quad at all.
  const Case cases[] = {
      {0, {}},             // not yet
      {100, {255, 127}},
      {199, {255, 1}},
      {200, {255}},
      {600, {255}},
      {1500, {127}},
      {2399, {0}},
      {2400, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    R_ShutdownCommandLists();
    R_InitCommandLists();
    CG_GetHitDirections(0)[0] = {10000 - c.age, 2400, 90.0f, 1};
    CG_DrawHitDirections(0);
    const std::vector<int> alphas = QuadAlphas();
    // Stops here on a wrong count, because the loop below indexes the expected list by the drawn
    // one.
    ASSERT_EQ(alphas.size(), c.alphas.size());
    for (size_t i = 0; i < alphas.size(); i++) EXPECT_NEAR(alphas[i], c.alphas[i], 1) << i;
  }
}

// A hit fills the oldest marker; one without a direction only tints. Stun damage tints white
// whatever the red-tint setting, for half a second, strongest at 50 damage.
TEST_F(IndicatorTest, TheDamageFeedbackFillsTheOldestMarkerAndTheTint) {
  CgHitDirection* hits = CG_GetHitDirections(0);
  // Marker 7 starts at 8500 and the others from 9000 up, so the oldest is not simply the first
  // slot.
  for (int i = 0; i < CG_HIT_DIRECTION_COUNT; i++) hits[i] = {9000 + (i == 7 ? -500 : i), 2400, 10.0f, 1};
  const CgHitDirection before = hits[3];
  CG_DamageFeedback(0, false, 45.0f, 1, 30);
  // The hit without a direction must leave every marker's start time as it was.
  for (int i = 0; i < CG_HIT_DIRECTION_COUNT; i++) EXPECT_EQ(hits[i].startTime, 9000 + (i == 7 ? -500 : i)) << i;
  CG_DamageFeedback(0, true, 45.0f, CG_HIT_KIND_STUN, 50);
  EXPECT_EQ(hits[7].startTime, 10000);
  EXPECT_EQ(hits[7].yaw, 45.0f);
  EXPECT_EQ(hits[7].kind, CG_HIT_KIND_STUN);
  EXPECT_EQ(hits[3].startTime, before.startTime);
  struct Case {
    int32_t time;
    int alpha;  // -1: no tint drawn
  };
  // Full strength is 0.7, about 178 of 255, falling linearly over 500 ms: half of it, 89, at 250
  // ms. At 499 ms a tint with alpha 0 is still drawn, at 500 ms none.
  const Case cases[] = {{10000, 178}, {10250, 89}, {10499, 0}, {10500, -1}};
  const Material* white = R_RegisterMaterial("white", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    R_ShutdownCommandLists();
    R_InitCommandLists();
    cgameGlob[0].time = c.time;
    CG_DrawDamageTint(0);
    std::vector<GfxCmdDrawPic> pics;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      std::memcpy(&header, list->base + at, sizeof(header));
      if (header.size == 0) break;
      if (header.id == RC_DRAW_PIC) {
        GfxCmdDrawPic p;
        std::memcpy(&p, list->base + at, sizeof(p));
        pics.push_back(p);
      }
      at += header.size;
    }
    if (c.alpha < 0) {
      EXPECT_TRUE(pics.empty());
      continue;
    }
    // Two hits came in, yet one picture is drawn.
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(pics[0].material, white);
    EXPECT_EQ(pics[0].w, 640.0f);
    EXPECT_EQ(pics[0].h, 480.0f);
    EXPECT_EQ(pics[0].color[0], 255);
    EXPECT_NEAR(pics[0].color[3], c.alpha, 1);
  }
}

TEST_F(IndicatorTest, ANearMissTakesTheAlphaTheMarkerBeforeItLeft) {
  CG_GetHitDirections(0)[0] = {10000 - 1500, 2400, 90.0f, 1};  // fading: alpha 0.5
  // The near miss sits in the slot after the fading marker, since it takes over what that one
  // left: (2400 - 1500) / 1800 = 0.5.
  CG_GetHitDirections(0)[1] = {10000 - 100, 1000, 30.0f, CG_HIT_KIND_NEAR_MISS};
  CG_DrawHitDirections(0);
  const std::vector<int> alphas = QuadAlphas();
  ASSERT_EQ(alphas.size(), 2u);  // the marker (its overlay is over), then the near miss
  EXPECT_NEAR(alphas[1], alphas[0], 1);
  // The fixed value is checked as well, since two equal but wrong alphas would pass the comparison
  // above.
  EXPECT_NEAR(alphas[1], 127, 1);
}

}  // namespace
