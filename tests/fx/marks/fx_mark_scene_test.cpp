// A placed mark's scene entities: which ones its sphere touches, which is its owner, and that the
// placement hands them to the mark system's add operations.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "fx/fx_dvars.h"
#include "fx/fx_entity_marks.h"
#include "mark_test_util.h"
#include "render/backend/r_device.h"
#include "render/draw/r_entity_marks.h"
#include "render/frontend/r_scene_ents.h"

// The add operations as this program sees them: who got the mark, with which slot.
namespace {
std::vector<std::string> g_adds;
void Log(const char* kind, uint32_t slot, long index) {
  g_adds.push_back(std::string(kind) + " " + std::to_string(index) + " slot " + std::to_string(slot));
}
}  // namespace

void FX_AddMarkToOwnerDObj(void*, void*, uint32_t, uint32_t slot, void*, const GfxSceneDObj* e) {
  Log("owner", slot, e - R_GetSceneLists()->dobjs);
}
void FX_AddMarkToSceneDObj(void*, void*, uint32_t, uint32_t slot, void*, const GfxSceneDObj* e) {
  Log("dobj", slot, e - R_GetSceneLists()->dobjs);
}
void FX_AddMarkToSceneModel(void*, void*, uint32_t, uint32_t slot, void*, const GfxSceneModel* e) {
  Log("model", slot, e - R_GetSceneLists()->models);
}
void FX_AddMarkToSceneBrush(void*, void*, uint32_t, uint32_t slot, void*, const GfxSceneBrush* e) {
  Log("brush", slot, e - R_GetSceneLists()->brushes);
}

namespace {

const Material* const kMat = reinterpret_cast<const Material*>(0x3000);

// Around the origin: animated models with boxes, posed models with radii, brush models with a
// long thin box, one of them turned a quarter about z.
class SceneMarkTest : public MarkSystemTest {
 protected:
  void SetUp() override {
    MarkSystemTest::SetUp();
    g_adds.clear();
    lists_ = R_GetSceneLists();
    saved_[0] = lists_->dobjCount;
    saved_[1] = lists_->publishedModelCount;
    saved_[2] = lists_->brushCount;
    // Boxes of half size 4 at x = 10 (reached by a sphere of radius 6.5 at the origin), 20 and
    // at (5, 5, 0) (corner at (1, 1, 0)).
    const float centres[3][3] = {{10, 0, 0}, {20, 0, 0}, {5, 5, 0}};
    const uint32_t entities[3] = {30, 31, 2100 & 0xFFF};
    for (int i = 0; i < 3; i++) {
      GfxSceneDObj& d = lists_->dobjs[i];
      d = {};
      d.dobj = reinterpret_cast<DObj*>(0x10);
      d.entityWord = entities[i] << 8;
      for (int k = 0; k < 3; k++) {
        d.boxCentre[k] = centres[i][k];
        d.boxHalfSize[k] = 4;
      }
    }
    lists_->dobjCount = 3;
    // Radius 2 at x = 8: reached at scale 1 only with its scale's radius; scale 1.5 reaches.
    static const XModel model = {};
    const float scales[2] = {1.0f, 1.5f};
    for (int i = 0; i < 2; i++) {
      GfxSceneModel& m = lists_->models[i];
      m = {};
      m.model = &model;
      m.origin[0] = 8.6f;
      m.radius = 2;
      m.scale = scales[i];
      m.entityWord = (40u + i) << 8;
    }
    lists_->publishedModelCount = 2;
    // A box 20 long in x and 1 thick in y at y = 10: unturned it does not reach the sphere; turned
    // a quarter about z it stands along y and reaches down to y = 0.
    brush_ = {};
    brush_.halfSize[0] = 10;
    brush_.halfSize[1] = 0.5f;
    brush_.halfSize[2] = 0.5f;
    for (int i = 0; i < 2; i++) {
      GfxSceneBrush& b = lists_->brushes[i];
      b = {};
      b.brushModel = &brush_;
      b.origin[1] = 12;
      b.rotation[3] = 1;
      b.entityNum = static_cast<uint16_t>(50 + i);
    }
    const float h = std::sqrt(0.5f);
    lists_->brushes[1].rotation[2] = h;
    lists_->brushes[1].rotation[3] = h;
    lists_->brushCount = 2;
  }
  void TearDown() override {
    lists_->dobjCount = saved_[0];
    lists_->publishedModelCount = saved_[1];
    lists_->brushCount = saved_[2];
    R_SetDeviceStateForTest(true, false);
    MarkSystemTest::TearDown();
  }
  static void Place(int target) {
    const float origin[3] = {0, 0, 0};
    const float quat[4] = {0, 0, 0, 1};
    const float color[4] = {1, 1, 1, 1};
    FX_ImpactMark(0, kMat, kMat, kMat, 0, 0, 0, origin, quat, 0.0f, color, 6.5f, target, true, false, 3);
  }

  GfxSceneLists* lists_ = nullptr;
  GfxBrushModel brush_ = {};
  uint32_t saved_[3] = {};
};

TEST_F(SceneMarkTest, TheSphereTouchesTheEntitiesItReachesAndTheTargetOwnsTheMark) {
  const float origin[3] = {0, 0, 0};
  GfxMarkEntityRequest r = {};
  FX_BuildSceneMarkRequest(origin, 6.5f, 31, &r);
  EXPECT_EQ(r.dobjCount, 3);
  EXPECT_EQ(r.modelCount, 2);
  EXPECT_EQ(r.brushCount, 2);
  const uint8_t dobjs[3] = {1, 0, 1}, models[2] = {0, 1}, brushes[2] = {0, 1};
  for (int i = 0; i < 3; i++) EXPECT_EQ(r.dobjTouched[i], dobjs[i]) << "dobj " << i;
  for (int i = 0; i < 2; i++) EXPECT_EQ(r.modelTouched[i], models[i]) << "model " << i;
  for (int i = 0; i < 2; i++) EXPECT_EQ(r.brushTouched[i], brushes[i]) << "brush " << i;
  // The owner is the target's entry even where the sphere does not reach it.
  EXPECT_EQ(r.ownerIndex, 1);
  EXPECT_EQ(r.slotLimit, MARK_ENTITY_LISTS);

  FX_BuildSceneMarkRequest(origin, 6.5f, FX_MARK_TARGET_NONE, &r);
  EXPECT_EQ(r.ownerIndex, FX_MARK_REQUEST_NO_OWNER);
  // Entries past the lists' counts are never looked at.
  lists_->dobjCount = 1;
  lists_->publishedModelCount = 0;
  lists_->brushCount = 0;
  FX_BuildSceneMarkRequest(origin, 6.5f, FX_MARK_TARGET_NONE, &r);
  EXPECT_EQ(r.dobjCount, 1);
  EXPECT_EQ(r.modelCount, 0);
  EXPECT_EQ(r.brushCount, 0);
}

TEST_F(SceneMarkTest, APlacedMarkReachesTheAddOperationsOfTheTouchedEntities) {
  // Entry 2's entity (2100 & 4095 = 2100) is past the mark system's lists: no mark, as it is not
  // the owner; entry 0, the target, gets the owner's slot.
  Place(30);
  const std::vector<std::string> expected = {"owner 0 slot 3", "model 1 slot 41", "brush 1 slot 51"};
  EXPECT_EQ(g_adds, expected);

  const struct {
    const char* name;
    bool entityMarks;
    bool deviceLost;
  } quiet[] = {{"entity marks off", false, false}, {"device lost", true, true}};
  for (const auto& c : quiet) {
    SCOPED_TRACE(c.name);
    g_adds.clear();
    Dvar_SetBool(FX_GetDvar(FX_DVAR_HASH_ENTITY_MARKS), c.entityMarks);
    R_SetDeviceStateForTest(true, c.deviceLost);
    Place(30);
    EXPECT_TRUE(g_adds.empty());
  }
}

}  // namespace
