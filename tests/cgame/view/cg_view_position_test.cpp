// Where an entity's eye is: the first local client's own view while it follows that player,
// otherwise a player's origin raised by its stance's view height, any other entity's origin.

#include "cgame/view/cg_view_helpers.h"

#include <gtest/gtest.h>

#include "bgame/bg_pmove.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"

namespace {

TEST(EntityViewPositionTest, FollowedViewOrStanceHeight) {
  q7test::CgTestProcess();
  struct Case {
    const char* what;
    int entity;
    uint32_t status;  // of the first local client
    int32_t eFlags;
    float expect[3];
  };
  const Case cases[] = {
      {"standing player", 5, 0, 0, {10, 20, 90}},
      {"crouched", 5, 0, EF_CROUCHING, {10, 20, 70}},
      {"prone wins over crouched", 5, 0, EF_PRONE | EF_CROUCHING, {10, 20, 41}},
      {"followed as a spectator", 5, 0x4000, EF_PRONE, {-1, -2, -3}},
      {"followed in the other mode", 5, 0x8000, 0, {-1, -2, -3}},
      {"another player is followed", 6, 0x4000, 0, {10, 20, 90}},
      {"not a player", 100, 0, EF_PRONE, {10, 20, 30}},
  };
  PlayerState& ps = cgameGlob[0].localPredictedState;
  const PlayerState saved = ps;
  float* view = CG_GetActiveFrameState(0)->scene.viewOrigin;
  view[0] = -1;
  view[1] = -2;
  view[2] = -3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps.statusFlags = c.status;
    ps.clientNum = 5;
    ClientEntity* cent = CG_GetClientEntity(0, c.entity);
    ASSERT_NE(cent, nullptr);
    cent->lerpOrigin[0] = 10;
    cent->lerpOrigin[1] = 20;
    cent->lerpOrigin[2] = 30;
    cent->currentState.eFlags = c.eFlags;
    float out[3];
    CG_GetEntityViewPosition(0, c.entity, out);
    EXPECT_FLOAT_EQ(out[0], c.expect[0]);
    EXPECT_FLOAT_EQ(out[1], c.expect[1]);
    EXPECT_FLOAT_EQ(out[2], c.expect[2]);
  }
  ps = saved;
}

}  // namespace
