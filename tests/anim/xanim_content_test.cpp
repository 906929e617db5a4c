// The rifle's view animations as zonetool builds them from the content. Those that begin or end
// at rest give the weapon tag exactly the pose the idle animation holds: a player who stands
// still sees the same picture when the raise (or a shot, or a reload) ends and the idle takes
// over, not one shifted by the keys' rounding.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "anim/xanim_sample.h"
#include "anim/xanim_types.h"
#include "database/load/db_load_support.h"
#include "script/scr_stringlist.h"
#include "support/content_file.h"

using namespace loadtest;

namespace {

const char* const kViewAnims[] = {"viewmodel_rifle_idle", "viewmodel_rifle_raise", "viewmodel_rifle_drop",
                                  "viewmodel_rifle_fire", "viewmodel_rifle_reload"};

class ViewAnimContentTest : public RecordLoadTest {
 protected:
  void SetUp() override {
    RecordLoadTest::SetUp();
    std::vector<Source> sources;
    for (const char* name : kViewAnims) sources.push_back({"xanim", name, q7test::ReadContentFile(std::string("anim/") + name + ".json")});
    loaded_ = Load(sources);
  }

  // The weapon tag's pose at the fraction; 1 takes the last keys.
  DObjAnimMat TagPose(const char* name, float fraction) {
    const XAnim* anim = Find<XAnim>(ASSET_TYPE_XANIM, name);
    EXPECT_NE(anim, nullptr) << name;
    DObjAnimMat layer[8] = {};
    if (!anim) return layer[0];
    int tag = -1;
    for (int b = 0; b < anim->numBones && b < 8; b++) {
      if (std::string(SL_ConvertToString(Value(anim->boneNames)[b])) == "tag_weapon") tag = b;
    }
    EXPECT_GE(tag, 0) << name << " moves the weapon tag";
    const uint8_t bones[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint32_t skip[8] = {};
    if (fraction >= 1.0f) {
      XAnim_AddLastKeys(anim, bones, 8, layer, 1.0f, skip);
    } else {
      XAnim_AddKeysAtTime(anim, bones, 8, fraction, 1.0f, layer, skip);
    }
    return layer[tag < 0 ? 0 : tag];
  }

  bool loaded_ = false;
};

TEST_F(ViewAnimContentTest, AnimationsAtRestHoldTheIdlePoseBitForBit) {
  ASSERT_TRUE(loaded_);
  const DObjAnimMat idle = TagPose("viewmodel_rifle_idle", 0.5f);
  const struct {
    const char* anim;
    float fraction;
  } cases[] = {
      {"viewmodel_rifle_raise", 1.0f},   // raised: what the idle then holds
      {"viewmodel_rifle_drop", 0.0f},    // it starts where the idle was
      {"viewmodel_rifle_fire", 1.0f},    // back at rest after the kick
      {"viewmodel_rifle_reload", 0.0f},  // the reload starts and ends at rest
      {"viewmodel_rifle_reload", 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.anim) + " at " + std::to_string(c.fraction));
    const DObjAnimMat pose = TagPose(c.anim, c.fraction);
    for (int k = 0; k < 3; k++) EXPECT_EQ(pose.trans[k], idle.trans[k]) << "translation " << k;
    for (int k = 0; k < 4; k++) EXPECT_EQ(pose.quat[k], idle.quat[k]) << "rotation " << k;
  }
  // Away from rest they move the tag: the comparison sees a pose that differs.
  const DObjAnimMat lowered = TagPose("viewmodel_rifle_raise", 0.0f);
  EXPECT_LT(lowered.trans[2], idle.trans[2] - 10.0f);
}

}  // namespace
