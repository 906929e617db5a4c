// Where an animation ends when played from a placement: its root motion turned by the
// placement's angles, and its turn added to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/xanim.h"
#include "game/script/gsc_anim_tree_fixture.h"
#include "game/script/gsc_world_events.h"
#include "script/scr_vm.h"

namespace {

// "step": 64 units forward turning 90 degrees left over one second; "still": no motion.
class AnimEndTest : public AnimTreeTest {
 protected:
  void SetUp() override {
    ScriptProgramTest::SetUp();
    BuildTree({{"void", 1.0f}, {"step", 1.0f, false, {}, {}, {}, {64.0f, 0.0f, 0.0f, 90.0f}}, {"still", 1.0f}},
              {"step", "still"});
  }
  // The builtin on (origin, angles, animation); the vector it pushes, empty after an error.
  static std::vector<float> Run(void (*fn)(), const float* origin, const float* angles, uint32_t anim) {
    Scr_AddAnim(anim);
    Scr_AddVector(angles);
    Scr_AddVector(origin);
    g_scrVm.outCount = 3;
    g_scrVm.inCount = 0;
    bool raised = false;
    try {
      RunningScript script;
      fn();
    } catch (const ScriptErrorJump&) {
      raised = true;
    }
    Scr_ClearOutParams();
    std::vector<float> out;
    if (g_scrVm.inCount && !raised && g_scrVm.top->type == VAR_VECTOR) {
      out.assign(g_scrVm.top->u.vectorValue, g_scrVm.top->u.vectorValue + 3);
    }
    if (g_scrVm.inCount) g_scrVm.top--;
    g_scrVm.inCount = 0;
    return out;
  }
};

TEST_F(AnimEndTest, TheMotionTurnsWithThePlacement) {
  const float origin[3] = {10, 20, 5};
  const struct {
    const char* anim;
    float yaw;
    float end[3];
    float endYaw;
  } rows[] = {
      // Facing +x the step goes 64 along x; facing +y (yaw 90) it goes along y.
      {"step", 0.0f, {74, 20, 5}, 90.0f},
      {"step", 90.0f, {10, 84, 5}, 180.0f},
      {"step", -90.0f, {10, -44, 5}, 0.0f},
      {"still", 45.0f, {10, 20, 5}, 45.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.anim) + " at yaw " + std::to_string(row.yaw));
    const float angles[3] = {0, row.yaw, 0};
    const std::vector<float> end = Run(GScr_GetAnimEndOrigin, origin, angles, Anim(row.anim));
    ASSERT_EQ(end.size(), 3u);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(end[i], row.end[i], 0.05f) << i;
    const std::vector<float> turned = Run(GScr_GetAnimEndAngles, origin, angles, Anim(row.anim));
    ASSERT_EQ(turned.size(), 3u);
    // The same direction whichever way round the yaw is written.
    EXPECT_NEAR(std::remainder(turned[1] - row.endYaw, 360.0f), 0.0f, 0.05f);
    EXPECT_NEAR(turned[0], 0.0f, 0.05f);
  }
}

TEST_F(AnimEndTest, AnInnerNodeIsRefused) {
  const float zero[3] = {};
  const XAnimSet* set = Scr_GetGameAnimTree(1);
  ASSERT_FALSE(XAnim_IsLeaf(set, 0));
  EXPECT_TRUE(Run(GScr_GetAnimEndOrigin, zero, zero, 1u << 16).empty());
  EXPECT_TRUE(Run(GScr_GetAnimEndAngles, zero, zero, 1u << 16).empty());
}

}  // namespace
