// The per-frame and per-object code constants on a fresh code state.

#include "render/draw/r_code_constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/config/dvar.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_state_cache.h"
#include "render/frontend/r_scene_ents.h"
#include "render/resources/r_material_types.h"

namespace {

// Each test gets its own code state, freshly initialised from the default template. Several tests
// rely on that by comparing a constant's version with 0 to show it was not written.
class CodeConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = std::make_unique<GfxCodeState>();
    R_InitCodeState(state_.get(), R_GetDefaultCodeStateTemplate(), false);
  }
  // Compares within 1e-6, since the values come from trigonometry and division, and prints the
  // constant's index when a component is off.
  void ExpectConstant(int index, float x, float y, float z, float w) const {
    const float* v = R_GetCodeConstant(state_.get(), index);
    EXPECT_NEAR(v[0], x, 1e-6) << index;
    EXPECT_NEAR(v[1], y, 1e-6) << index;
    EXPECT_NEAR(v[2], z, 1e-6) << index;
    EXPECT_NEAR(v[3], w, 1e-6) << index;
  }
  // A changed version is how the tests detect a write; they compare it before and after a call.
  uint16_t Version(int index) const { return R_GetCodeConstantVersion(state_.get(), index); }
  std::unique_ptr<GfxCodeState> state_;
};

TEST_F(CodeConstantsTest, GameTime) {
  // The constant holds the sine and cosine of one turn per second, the fraction and the wrapped
  // time. For 43200.5 the fraction is 0.5, half a turn, so sine 0 and cosine -1, and the time
  // wraps to 0.5. For -0.75 the fraction is measured up from the floor, -0.75 + 1 = 0.25, while
  // the wrapped time keeps its sign.
  struct Case {
    float t;
    float sin, cos, fraction, wrapped;
  } cases[] = {
      {43200.5f, 0, -1, 0.5f, 0.5f},
      {0.25f, 1, 0, 0.25f, 0.25f},
      {86400.75f, -1, 0, 0.75f, 0.75f},
      {-0.75f, 1, 0, 0.25f, -0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    R_SetGameTimeConstant(state_.get(), c.t);
    ExpectConstant(CONST_SRC_CODE_GAMETIME, c.sin, c.cos, c.fraction, c.wrapped);
  }
}

TEST_F(CodeConstantsTest, GenericMaterialDataReadsTheMostSignificantByteFirst) {
  // The bytes FF, 00, 00, 80 are each divided by 255 and fill x, y, z, w in that order.
  R_SetGenericMaterialDataConstant(state_.get(), 0xFF000080u);
  ExpectConstant(CONST_SRC_CODE_GENERIC_MATERIAL_DATA, 1, 0, 0, 128.0f / 255.0f);
}

TEST_F(CodeConstantsTest, EqualObjectsInARowWriteNothing) {
  R_SetGameTimeConstant(state_.get(), 10.25f);
  GfxSceneSpecialModel a = {};
  a.flags = 0xFFFFFFFFu;
  // The time base is read from `fade`: 10.25 - 0.25 = 10 whole seconds, hence sine 0, cosine 1 and
  // fraction 0 below.
  a.fade = 0.25f;
  a.extra = 0x80808080u;
  a.alpha = 0.5f;
  a.boneRotation[3] = 1;
  EXPECT_NE(R_SetSpecialModelConstants(state_.get(), {state_.get(), nullptr}, &a), 0);
  // The object's time runs from its own base.
  ExpectConstant(CONST_SRC_CODE_GAMETIME, 0, 1, 0, 10);
  ExpectConstant(CONST_SRC_CODE_SCRIPT_PARMS, 0.5f, 0.5f, 0.5f, 0);
  // The record's special bits, and its effect-colour flag.
  EXPECT_EQ(state_->drawFlags, R_DRAW_FLAG_SPECIAL_MASK | R_DRAW_FLAG_EFFECT_COLORS);

  // Taken after the first object, so that any rewrite by the second one shows.
  uint16_t before[3] = {Version(CONST_SRC_CODE_GAMETIME), Version(CONST_SRC_CODE_GENERIC_MATERIAL_DATA),
                        Version(CONST_SRC_CODE_SCRIPT_PARMS)};
  GfxSceneSpecialModel b = a;
  // Only the flags differ now. The constants stay and the call returns 0, yet drawFlags must still
  // drop to 0, so the flags are applied even when no constant changes.
  b.flags = 0;
  EXPECT_EQ(R_SetSpecialModelConstants(state_.get(), {state_.get(), nullptr}, &b), 0);
  EXPECT_EQ(Version(CONST_SRC_CODE_GAMETIME), before[0]);
  EXPECT_EQ(Version(CONST_SRC_CODE_GENERIC_MATERIAL_DATA), before[1]);
  EXPECT_EQ(Version(CONST_SRC_CODE_SCRIPT_PARMS), before[2]);
  EXPECT_EQ(state_->drawFlags, 0u);

  // A different time base alone rewrites the time only.
  b.fade = 10.0f;
  // 10.25 - 10 = 0.25, a quarter turn: sine 1, cosine 0.
  EXPECT_NE(R_SetSpecialModelConstants(state_.get(), {state_.get(), nullptr}, &b), 0);
  ExpectConstant(CONST_SRC_CODE_GAMETIME, 1, 0, 0.25f, 0.25f);
  EXPECT_EQ(Version(CONST_SRC_CODE_GENERIC_MATERIAL_DATA), before[1]);
}

// The colours an object's record carries reach the constants by the bound material and pass: an
// effect material's plain pass takes the first four, its emissive pass the alternate four and the
// emissive three; other materials keep theirs. The record's flag alone decides the stash.
TEST_F(CodeConstantsTest, EffectColoursFollowTheBoundMaterialAndPass) {
  // Eleven distinct values, so each constant shows which part of the record it came from.
  const float colors[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  GfxSceneSpecialModel record = {};
  // The record keeps the eleven floats in two fields; the last one, colors[10], goes to
  // extendedLast.
  memcpy(record.extended, colors, sizeof(record.extended));
  memcpy(&record.extendedLast, colors + 10, sizeof(record.extendedLast));
  // Categories 2, 26 and 30 act as effect materials, 3 and 14 do not. The emissive colour is
  // written only for an effect material whose pass has the emissive byte equal to 1.
  struct Case {
    const char* what;
    uint8_t category;
    uint8_t emissive;
    uint32_t flags;
    bool colorWritten;
    float color[4];
    bool emissiveWritten;
    bool stashed;
  } const cases[] = {
      {"effect material, plain pass", 2, 0, 0, true, {1, 2, 3, 4}, false, false},
      {"effect material, emissive pass, stashed", 26, 1, R_DRAW_FLAG_EFFECT_COLORS, true, {5, 6, 7, 8}, true, true},
      {"an emissive byte other than 1 is a plain pass", 30, 2, 0, true, {1, 2, 3, 4}, false, false},
      {"not an effect material: stashed only", 3, 1, R_DRAW_FLAG_EFFECT_COLORS, false, {}, false, true},
      {"material type 14 is none either", 14, 0, 0, false, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state for each case, so no version or stash is left from the case before.
    SetUp();
    Material material = {};
    material.stateCategory = c.category;
    MaterialPass pass = {};
    pass.emissive = c.emissive;
    GfxGpuStateCache cache = {};
    cache.bind.material = &material;
    cache.bind.pass = &pass;
    record.flags = c.flags;
    state_->drawFlags = c.stashed ? 0 : R_DRAW_FLAG_EFFECT_COLORS;  // the last object's, overwritten
    const uint16_t colorVersion = Version(CONST_SRC_CODE_EFFECT_MODEL_COLOR);
    const uint16_t emissiveVersion = Version(CONST_SRC_CODE_EFFECT_MODEL_COLOR_EMISSIVE);
    // The result is 0 whether or not colours were written, so the versions below have to tell.
    EXPECT_EQ(R_SetEffectModelColorConstants(state_.get(), {state_.get(), &cache}, &record), 0);
    EXPECT_EQ(Version(CONST_SRC_CODE_EFFECT_MODEL_COLOR) != colorVersion, c.colorWritten);
    if (c.colorWritten) ExpectConstant(CONST_SRC_CODE_EFFECT_MODEL_COLOR, c.color[0], c.color[1], c.color[2], c.color[3]);
    EXPECT_EQ(Version(CONST_SRC_CODE_EFFECT_MODEL_COLOR_EMISSIVE) != emissiveVersion, c.emissiveWritten);
    // Only three emissive values exist; w is filled with 0.
    if (c.emissiveWritten) ExpectConstant(CONST_SRC_CODE_EFFECT_MODEL_COLOR_EMISSIVE, 9, 10, 11, 0);
    EXPECT_EQ((state_->drawFlags & R_DRAW_FLAG_EFFECT_COLORS) != 0, c.stashed);
    if (c.stashed) {
      EXPECT_EQ(memcmp(state_->effectColors, colors, sizeof(colors)), 0);
    }
  }
  // No bound material (a bare context) writes no colour; the flag still stashes.
  SetUp();
  record.flags = R_DRAW_FLAG_EFFECT_COLORS;
  R_SetEffectModelColorConstants(state_.get(), {state_.get(), nullptr}, &record);
  EXPECT_EQ(Version(CONST_SRC_CODE_EFFECT_MODEL_COLOR), 0);
  EXPECT_TRUE(state_->drawFlags & R_DRAW_FLAG_EFFECT_COLORS);
}

TEST_F(CodeConstantsTest, ResettingEffectColoursTouchesEffectMaterialsOnly) {
  const float colors[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  GfxSceneSpecialModel record = {};
  memcpy(record.extended, colors, sizeof(record.extended));
  memcpy(&record.extendedLast, colors + 10, sizeof(record.extendedLast));
  record.flags = R_DRAW_FLAG_EFFECT_COLORS;
  Material material = {};
  // With an emissive pass, category 26 writes both colour constants, which gives the reset
  // something to undo.
  material.stateCategory = 26;
  MaterialPass pass = {};
  pass.emissive = 1;
  GfxGpuStateCache cache = {};
  cache.bind.material = &material;
  cache.bind.pass = &pass;
  R_SetEffectModelColorConstants(state_.get(), {state_.get(), &cache}, &record);
  uint16_t v = Version(CONST_SRC_CODE_EFFECT_MODEL_COLOR);
  // Category 13 is no effect material: the constants stay as they were, but the stash flag is
  // cleared all the same.
  R_ResetEffectModelColors(state_.get(), 13);
  EXPECT_EQ(Version(CONST_SRC_CODE_EFFECT_MODEL_COLOR), v);
  EXPECT_FALSE(state_->drawFlags & R_DRAW_FLAG_EFFECT_COLORS);
  // An effect material goes back to white with no emissive colour.
  R_ResetEffectModelColors(state_.get(), 30);
  ExpectConstant(CONST_SRC_CODE_EFFECT_MODEL_COLOR, 1, 1, 1, 1);
  ExpectConstant(CONST_SRC_CODE_EFFECT_MODEL_COLOR_EMISSIVE, 0, 0, 0, 0);
}

TEST_F(CodeConstantsTest, DepthHackFogBlendsOnlyBelowOne) {
  const float fog[4] = {0.5f, 0.25f, 1, 2};
  const float atmos[4] = {3, 4, 5, 6};
  R_SetDepthHackFogConstants(state_.get(), fog, atmos);  // the setting at its default 1
  EXPECT_EQ(Version(CONST_SRC_CODE_FOG), 0);
  EXPECT_EQ(Version(CONST_SRC_CODE_ATMOS_FOG_PARMS_2), 0);

  Dvar* d = Dvar_RegisterFloat(0xCEE1F7EC, nullptr, 1.0f, 0.0f, 1.0f, 0);
  // Stops the test here, before a null setting is passed on.
  ASSERT_NE(d, nullptr);
  Dvar_SetFloat(d, 0.5f);
  R_SetDepthHackFogConstants(state_.get(), fog, atmos);
  // Put back before the checks, because the setting outlives this fixture's state and nothing in
  // TearDown restores it.
  Dvar_SetFloat(d, 1.0f);
  // At 0.5, x, z and w are halved, while y moves half way to 1: 0.25 * 0.5 + 0.5 = 0.625.
  ExpectConstant(CONST_SRC_CODE_FOG, 0.25f, 0.625f, 0.5f, 1);
  // Only w is scaled, 6 * 0.5 = 3; x, y and z pass through unchanged.
  ExpectConstant(CONST_SRC_CODE_ATMOS_FOG_PARMS_2, 3, 4, 5, 3);
}

}  // namespace
