/*
 * Runs R_AddMarksToSceneEntities on a scene of three DObjs, three models and two brushes and
 * checks who gets a mark, in which slot and in what order. The fixture fills the shared scene
 * lists and a request; the call under test then reaches the FX_ functions defined here, which
 * append a line each to g_adds. That log and the lists outlive a test, so SetUp clears the one and
 * rewrites the entries it uses in the other.
 */
#include "render/draw/r_entity_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "fx/fx_entity_marks.h"

// The mark system's add operations, as this program sees them: a log of who got which slot.
namespace {
std::vector<std::string> g_adds;
void Log(const char* kind, uint32_t value, uint32_t slot, int index) {
  g_adds.push_back(std::string(kind) + " " + std::to_string(index) + " slot " + std::to_string(slot) + " value " +
                   std::to_string(value));
}
// Pointer subtraction gives the index, so the entry must point into the scene's own dobjs array,
// not at a copy.
int IndexOf(const GfxSceneDObj* d) { return static_cast<int>(d - R_GetSceneLists()->dobjs); }
}  // namespace

// These four stay outside the unnamed namespace: they need external linkage for the renderer's
// calls to link to them.
void FX_AddMarkToOwnerDObj(void*, void*, uint32_t value, uint32_t slot, void*, const GfxSceneDObj* entry) {
  Log("owner", value, slot, IndexOf(entry));
}
void FX_AddMarkToSceneDObj(void*, void*, uint32_t value, uint32_t slot, void*, const GfxSceneDObj* entry) {
  Log("dobj", value, slot, IndexOf(entry));
}
void FX_AddMarkToSceneModel(void*, void*, uint32_t value, uint32_t slot, void*, const GfxSceneModel* entry) {
  Log("model", value, slot, static_cast<int>(entry - R_GetSceneLists()->models));
}
void FX_AddMarkToSceneBrush(void*, void*, uint32_t value, uint32_t slot, void*, const GfxSceneBrush* entry) {
  Log("brush", value, slot, static_cast<int>(entry - R_GetSceneLists()->brushes));
}

namespace {

class EntityMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_adds.clear();
    GfxSceneLists* lists = R_GetSceneLists();
    const uint32_t dobjSlots[3] = {4, 9, 10};
    // The slot sits above the low 8 bits: slot 4 is stored as 0x400 and logged as 4.
    for (int i = 0; i < 3; i++) lists->dobjs[i].entityWord = dobjSlots[i] << 8;
    static const XModel model = {};
    const uint32_t modelSlots[3] = {1, 2, 3};
    for (int i = 0; i < 3; i++) {
      lists->models[i].entityWord = modelSlots[i] << 8;
      lists->models[i].model = &model;
    }
    lists->models[1].model = nullptr;
    // Brushes hold the slot unshifted.
    lists->brushes[0].entityNum = 10;
    lists->brushes[1].entityNum = 7;
    request_ = {};
    request_.dobjCount = request_.modelCount = 3;
    request_.brushCount = 2;
    request_.slotLimit = 10;
    request_.markValue = 77;
  }
  GfxMarkEntityRequest request_;
};

TEST_F(EntityMarksTest, TouchedEntitiesBelowTheSlotLimitAndTheOwnerGetTheMarkInListOrder) {
  request_.ownerIndex = 2;  // its slot, 10, equals the limit
  for (int i = 0; i < 3; i++) request_.dobjTouched[i] = request_.modelTouched[i] = 1;
  request_.brushTouched[0] = request_.brushTouched[1] = 3;
  R_AddMarksToSceneEntities(nullptr, nullptr, &request_, nullptr, 55);
  const std::vector<std::string> expected = {
      "dobj 0 slot 4 value 77",  "dobj 1 slot 9 value 77",  "owner 2 slot 55 value 77",
      "model 0 slot 1 value 77", "model 2 slot 3 value 77",  // model 1 has no reference
      "brush 1 slot 7 value 77",                            // brush 0's slot equals the limit
  };
  EXPECT_EQ(g_adds, expected);
}

TEST_F(EntityMarksTest, AnEntityAtTheLimitThatIsNotTheOwnerGetsNoMark) {
  request_.ownerIndex = 0;
  request_.dobjTouched[2] = 1;
  R_AddMarksToSceneEntities(nullptr, nullptr, &request_, nullptr, 55);
  EXPECT_TRUE(g_adds.empty());
}

TEST_F(EntityMarksTest, NoTouchedFlagsAddNothing) {
  // These entities have slots 4, 1 and 7, below the limit of 10, so only the flag value 2 keeps
  // them out.
  request_.dobjTouched[0] = request_.modelTouched[0] = request_.brushTouched[1] = 2;  // bit 0 clear
  R_AddMarksToSceneEntities(nullptr, nullptr, &request_, nullptr, 55);
  EXPECT_TRUE(g_adds.empty());
}

}  // namespace
