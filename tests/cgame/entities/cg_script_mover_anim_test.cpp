// A script model's animation as the entity state names it: the client gives the model a tree of
// that animation, posed at the time since the state's start time (held at the pause time), and
// takes it away when the state names none or names it wrongly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "cg_posed_entity_fixture.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "support/anim_test_assets.h"

namespace {

constexpr int kMover = 9;

using q7test::SetTestConfigstring;

class ScriptMoverAnimTest : public q7test::PosedEntityTest {
 protected:
  void SetUp() override {
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    StartPosing(origin);
    TestRegisterAnim({"post_once", 0.5f});
    TestRegisterAnim({"post_loop", 2.0f, true});
    CL_ClearConfigstrings(0);
    SetTestConfigstring(CG_CS_MP_ANIMS + 1, "post_once");
    SetTestConfigstring(CG_CS_MP_ANIMS + 2, "post_loop");
    obj_ = ClientObj(nullptr, kMover);
    cent_ = CG_GetClientEntity(0, kMover);
    *cent_ = ClientEntity{};
    cent_->flags = CG_CENT_VALID;
    cent_->currentState.number = kMover;
    cent_->currentState.eType = ET_SCRIPTMOVER;
  }

  // The state's animation, start and pause times, then the update at client time now.
  void Update(uint32_t index, uint32_t start, uint32_t pause, int32_t now) {
    cent_->currentState.typeData[CG_MOVER_ANIM_WORD] = index;
    cent_->currentState.typeData[CG_MOVER_ANIM_START_WORD] = start;
    cent_->currentState.typeData[CG_MOVER_ANIM_PAUSE_WORD] = pause;
    CG_GetLocalClientGlobals(0)->time = now;
    CG_UpdateScriptAnim(0, &cent_->currentState, obj_);
  }

  DObj* obj_ = nullptr;
  ClientEntity* cent_ = nullptr;
};

TEST_F(ScriptMoverAnimTest, TheTreePlaysTheStatesAnimationAtTheTimeSinceItStarted) {
  struct Case {
    const char* what;
    uint32_t index, start, pause;
    int32_t now;
    const char* anim;  // none: no tree
    float fraction;
  };
  const Case cases[] = {
      {"half way through the one-shot", 1, 1000, 0, 1250, "post_once", 0.5f},
      {"past its end the one-shot holds its last frame", 1, 1000, 0, 9000, "post_once", 1.0f},
      {"a start still ahead poses the first frame", 1, 1000, 0, 900, "post_once", 0.0f},
      {"another animation replaces the tree; a looped one wraps", 2, 1000, 0, 1000 + 2500, "post_loop", 0.25f},
      {"paused, it stays at the pause time", 1, 1000, 1100, 5000, "post_once", 0.2f},
      {"no animation: the base pose", 0, 1000, 0, 1250, nullptr, 0.0f},
      {"an index past the range names nothing", 500, 1000, 0, 1250, nullptr, 0.0f},
      {"an index whose configstring is empty names nothing", 3, 1000, 0, 1250, nullptr, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Update(c.index, c.start, c.pause, c.now);
    const XAnimTree* tree = DObj_GetTree(obj_);
    if (!c.anim) {
      EXPECT_EQ(tree, nullptr);
      continue;
    }
    ASSERT_TRUE(XAnim_IsSimpleTree1(tree));
    EXPECT_EQ(std::string(XAnim_GetSimpleAnimName1(tree)), c.anim);
    EXPECT_NEAR(XAnim_GetTime(tree, 1), c.fraction, 1e-4f);
    EXPECT_FLOAT_EQ(XAnim_GetWeight(tree, 1), 1.0f);
  }
}

TEST_F(ScriptMoverAnimTest, ATreeOfAnotherKindIsLeftAlone) {
  XAnimTree* own = NewTree(FlatSet({TestBuildAnim({"mover_a"}), TestBuildAnim({"mover_b"})}));
  DObj_SetTree(obj_, own);
  Update(1, 1000, 0, 1250);
  EXPECT_EQ(DObj_GetTree(obj_), own);
  Update(0, 0, 0, 1250);
  EXPECT_EQ(DObj_GetTree(obj_), own);
  DObj_SetTree(obj_, nullptr);
}

TEST_F(ScriptMoverAnimTest, APausedAnimationFreezesTheModelsTimeAndRunningFreesIt) {
  Update(1, 1000, 1100, 5000);
  EXPECT_NE(obj_->flags & DOBJ_FLAG_TIME_FROZEN, 0);
  Update(1, 1000, 0, 1100);
  EXPECT_EQ(obj_->flags & DOBJ_FLAG_TIME_FROZEN, 0);
}

// A killcam shows the past: the animation stands where it stood the killcam's offset ago, and
// one that had not begun by then leaves the model as it was.
TEST_F(ScriptMoverAnimTest, AKillcamPosesTheAnimationAtTheReplayedTime) {
  KillcamState* k = CG_GetKillcamState(0);
  PlayerState* ps = CG_PredictedPlayerState(0);
  ASSERT_NE(k, nullptr);
  ASSERT_NE(ps, nullptr);
  const KillcamState savedKillcam = *k;
  const uint32_t savedOffset = BG_KillcamTime(ps);
  Update(1, 1000, 0, 1100);  // 0.2 of the way before the killcam
  k->active = 1;
  k->kind = 1;
  BG_KillcamTime(ps) = 200;
  Update(1, 1000, 0, 1350);
  EXPECT_NEAR(XAnim_GetTime(DObj_GetTree(obj_), 1), 0.3f, 1e-4f);
  Update(1, 1000, 0, 1150);  // replayed to 950: not begun
  EXPECT_NEAR(XAnim_GetTime(DObj_GetTree(obj_), 1), 0.3f, 1e-4f);
  Update(2, 1000, 0, 1150);  // nor does another animation take its place
  EXPECT_EQ(std::string(XAnim_GetSimpleAnimName1(DObj_GetTree(obj_))), "post_once");
  *k = savedKillcam;
  BG_KillcamTime(ps) = savedOffset;
}

}  // namespace
