// The scripted agents' animations as zonetool builds them from the content: each one, played
// over a stretch of its length, moves the root by what its keys say (80 a second walking, 150
// running, 90 degrees of turn, the jump's arc, the melee lunge), and the class names them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_types.h"
#include "core/platform/sys_thread.h"
#include "database/load/db_load_support.h"
#include "script/scr_stringlist.h"
#include "support/anim_test_assets.h"

using namespace loadtest;

namespace {

const char* const kAnims[] = {"q7_agent_walk", "q7_agent_run", "q7_agent_turn_left", "q7_agent_jump", "q7_agent_melee"};

std::string ReadContent(const std::string& relative) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void* Alloc(int size) { return std::calloc(1, static_cast<size_t>(size)); }

class AgentAnimContentTest : public RecordLoadTest {
 protected:
  void SetUp() override {
    RecordLoadTest::SetUp();
    static const bool mainThread = (Sys_InitMainThread(), true);
    (void)mainThread;
    Com_InitDObjs();
    XAnim_Init();
    std::vector<Source> sources;
    for (const char* name : kAnims) sources.push_back({"xanim", name, ReadContent(std::string("anim/") + name + ".json")});
    sources.push_back({"animclass", "q7_agent_anim", ReadContent("animclass/q7_agent_anim.json")});
    loaded_ = Load(sources);
  }
  void TearDown() override {
    if (tree_) XAnim_ClearTree(tree_);
    Com_ServerDObjFree(kEnt);
    std::free(set_);
    std::free(tree_);
    RecordLoadTest::TearDown();
  }

  // The step of the root, with one animation playing alone from fraction t0 to t1.
  void Step(const char* name, float t0, float t1, float* trans, float* quat) {
    XAnim* anim = const_cast<XAnim*>(Find<XAnim>(ASSET_TYPE_XANIM, name));
    ASSERT_NE(anim, nullptr) << name;
    if (tree_) XAnim_ClearTree(tree_);
    Com_ServerDObjFree(kEnt);
    std::free(set_);
    std::free(tree_);
    set_ = XAnim_CreateAnims("agent", 2, Alloc);
    XAnim_SetNodeChildren(set_, 0, 0, 1, 1, 0);
    XAnim_SetLeafAsset(set_, 1, anim);
    tree_ = XAnim_CreateTree(set_, Alloc);
    DObjModelEntry entry = {};
    entry.model = TestBuildModel({"agent_body", {"tag_origin"}});
    DObj* obj = Com_ServerDObjCreate(&entry, 1, tree_, kEnt);
    XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, 0, 0, false);
    for (int n : {0, 1}) {
      XAnimInfo* info = XAnim_GetInfoPtr(XAnim_GetInfoForAnim(tree_, n));
      info->weight = info->goalWeight = 1.0f;
      if (n == 1) {
        info->oldTime = t0;
        info->time = t1;
      }
    }
    XAnim_GetRootMotion(obj, 0, trans, quat);
  }

  static constexpr int kEnt = 9;
  bool loaded_ = false;
  XAnimSet* set_ = nullptr;
  XAnimTree* tree_ = nullptr;
};

TEST_F(AgentAnimContentTest, EachAnimationMovesTheRootByItsKeys) {
  ASSERT_TRUE(loaded_);
  const float h = std::sqrt(0.5f);
  const float h2 = std::sin(22.5f * 3.14159265f / 180.0f), c2 = std::cos(22.5f * 3.14159265f / 180.0f);
  const struct {
    const char* what;
    const char* anim;
    float t0, t1;
    float trans[3];
    float quat[4];
  } cases[] = {
      // 80 a second over a 1 s cycle: a quarter is 20; across the loop's end both pieces add.
      {"a quarter walk", "q7_agent_walk", 0.25f, 0.5f, {20.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"a walk over the loop", "q7_agent_walk", 0.9f, 0.1f, {16.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      // 120 over a 0.8 s cycle: 150 a second.
      {"half a run", "q7_agent_run", 0.0f, 0.5f, {60.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      // A turn in place: 90 degrees to the left over the whole, 45 over the first half.
      {"the whole turn", "q7_agent_turn_left", 0.0f, 1.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, h, h}},
      {"half the turn", "q7_agent_turn_left", 0.0f, 0.5f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, h2, c2}},
      // The jump rises 40 as it covers the first 32, and comes down as it covers the next.
      {"the jump's rise", "q7_agent_jump", 0.0f, 0.5f, {32.0f, 0.0f, 40.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"the jump's first quarter", "q7_agent_jump", 0.0f, 0.25f, {16.0f, 0.0f, 20.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"the jump's fall", "q7_agent_jump", 0.5f, 1.0f, {32.0f, 0.0f, -40.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"the melee lunge", "q7_agent_melee", 0.0f, 1.0f, {24.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float trans[3], quat[4];
    Step(c.anim, c.t0, c.t1, trans, quat);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(trans[i], c.trans[i], 2e-3f) << i;
    for (int i = 0; i < 4; i++) EXPECT_NEAR(quat[i], c.quat[i], 1e-4f) << i;
  }
}

// Every state but idle plays one of the zone's animations, and each has root motion; the walk
// (the class's "move") and the run loop.
TEST_F(AgentAnimContentTest, TheClassStatesPlayTheRootMotionAnimations) {
  ASSERT_TRUE(loaded_);
  const AnimClass* cls = Find<AnimClass>(ASSET_TYPE_ANIMCLASS, "q7_agent_anim");
  ASSERT_NE(cls, nullptr);
  const AnimClassGroup* group = Value(cls->group);
  ASSERT_NE(group, nullptr);
  std::vector<std::string> played;
  for (int s = 0; s < group->stateCount; s++) {
    const AnimClassState& state = Value(group->states)[s];
    const std::string name = SL_ConvertToString(state.name);
    if (name == "idle") continue;
    ASSERT_EQ(state.animCount, 1) << name;
    const char* animName = SL_ConvertToString(Value(state.anims)[1]);
    const XAnim* anim = Find<XAnim>(ASSET_TYPE_XANIM, animName);
    ASSERT_NE(anim, nullptr) << name << ": " << animName;
    EXPECT_NE(anim->flags & (XANIM_FLAG_DELTA_2D | XANIM_FLAG_DELTA_3D), 0) << animName;
    EXPECT_NE(Value(anim->motion), nullptr) << animName;
    EXPECT_EQ((anim->flags & XANIM_FLAG_LOOPED) != 0, name == "move" || name == "run") << animName;
    played.push_back(name + "=" + animName);
  }
  EXPECT_EQ(played, (std::vector<std::string>{"move=q7_agent_walk", "run=q7_agent_run", "turn=q7_agent_turn_left",
                                              "jump=q7_agent_jump", "melee=q7_agent_melee"}));
}

}  // namespace
