/*
 * Checks the packing of vertex vectors and texture coordinates, the lighting of element colours
 * and the placement an element is drawn at. The light tests work on a draw state wired by hand to
 * fixture members, with no running effect system. The lighting calls change the state's colour in
 * place, so a test that wants another independent result calls SetUp again first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/config/dvar.h"
#include "fx/fx_draw.h"
#include "fx/fx_test_dvars.h"

namespace {

// A component is clamped to -1..1, mapped by (v + 1) x 511.5 and cut off, not rounded: -0.25 gives
// 383.625 and packs as 383. X is in the lowest ten bits.
TEST(FxCodeMeshVertexTest, VectorsPackTenBitsPerComponentWithTheTopBitsSet) {
  struct Case {
    float v[3];
    uint32_t x, y, z;
  };
  const Case cases[] = {
      {{-1, 0, 1}, 0, 511, 1023},
      {{2, -3, 0.5f}, 1023, 0, 767},  // clamped; 1.5 x 511.5 = 767.25
      {{0.25f, -0.25f, 0.999f}, 639, 383, 1022},
  };
  for (const Case& c : cases) {
    const uint32_t p = FX_PackVec1010102(c.v);
    EXPECT_EQ(p & 1023, c.x);
    EXPECT_EQ((p >> 10) & 1023, c.y);
    EXPECT_EQ((p >> 20) & 1023, c.z);
    EXPECT_EQ(p >> 30, 3u);
  }
  // As half floats 1.0 is 0x3C00 and 0.5 is 0x3800.
  EXPECT_EQ(FX_PackTexCoord(1.0f, 0.5f), 0x38003C00u) << "u low, v high, as half floats";
}

class FxLightTest : public ::testing::Test {
 protected:
  // Also called in the middle of tests. It clears elemDef and state completely, but system, effect
  // and elem keep whatever is not assigned here.
  void SetUp() override {
    FxTest_ResetDvars(false);
    elemDef = {};
    state = {};
    system.nearFloat = 0.002f;
    system.farFloat = 500.0f;
    effect.lighting[0] = 0.75f;
    effect.lighting[1] = 0.5f;
    effect.lighting[2] = 0.25f;
    // Clearing the state also cleared its pointers, so they are set again on every call.
    state.system = &system;
    state.effect = &effect;
    state.elem = &elem;
    state.elemDef = &elemDef;
    state.sampler.effect = &effect;
    const float lighting[3] = {0.5f, 1.0f, 2.0f}, dynamic[3] = {0.5f, 0.0f, 1.0f}, colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (int k = 0; k < 3; ++k) {
      state.lighting[k] = lighting[k];
      state.dynamicLight[k] = dynamic[k];
    }
    for (int k = 0; k < 4; ++k) state.visual.colour[k] = colour[k];
  }
  void TearDown() override { FxTest_ResetDvars(false); }
  void ExpectColour(float r, float g, float b) const {
    EXPECT_NEAR(state.visual.colour[0], r, 1e-5f);
    EXPECT_NEAR(state.visual.colour[1], g, 1e-5f);
    EXPECT_NEAR(state.visual.colour[2], b, 1e-5f);
    EXPECT_FLOAT_EQ(state.visual.colour[3], 0.8f) << "alpha is never lit";
  }
  EffectSystem system{};
  FxEffect effect{};
  FxElem elem{};
  EffectElemDef elemDef{};
  FxDrawState state{};
};

// The base term is colour times the state's light, 0.2 x 0.5 = 0.1 for red. A lighting scale adds
// colour x scale x light on top: 0.1 + 0.2 x 2 x 0.5 = 0.3. With bit 20 the dynamic light joins
// the added term only, giving 0.1 + 0.2 x 2 x (0.5 + 0.5) = 0.5.
TEST_F(FxLightTest, TheColourTakesTheDrawLightAndTheScaledLightWhereItIs) {
  FX_LightElemColour(&state, false, false);
  ExpectColour(0.1f, 0.4f, 1.2f);  // no lighting scale: only the draw state's light

  SetUp();
  elemDef.lightingScale = 2.0f;
  FX_LightElemColour(&state, false, false);
  ExpectColour(0.1f + 0.2f * 2 * 0.5f, 0.4f + 0.4f * 2 * 1.0f, 1.2f + 0.6f * 2 * 2.0f);

  SetUp();
  elemDef.lightingScale = 2.0f;
  elemDef.flags = 1u << 20;  // and the dynamic lights
  FX_LightElemColour(&state, false, false);
  ExpectColour(0.1f + 0.2f * 2 * 1.0f, 0.4f + 0.4f * 2 * 1.0f, 1.2f + 0.6f * 2 * 3.0f);

  SetUp();
  elemDef.lightingScale = 1.0f;
  FX_LightElemColour(&state, false, true);
  // The third argument replaces the light of the added term by its luminance, about 0.966 here;
  // the base term stays coloured.
  const float grey = 0.2126f * 0.5f + 0.7152f * 1.0f + 0.0722f * 2.0f;
  ExpectColour(0.1f + 0.2f * grey, 0.4f + 0.4f * grey, 1.2f + 0.6f * grey);
}

TEST_F(FxLightTest, WithoutEffectsLightingOnlyTheTintApplies) {
  // Turned off for this test only: TearDown resets the dvars.
  Dvar_RegisterBool(0xEA530E34, "fx_test_lighting", false, 0);
  FX_LightElemColour(&state, false, false);
  ExpectColour(0.2f, 0.4f, 0.6f);
  FX_ModulateColourByLight(&state);
  ExpectColour(0.2f, 0.4f, 0.6f);

  elemDef.colourTint = 255;  // twice the effect's lighting sample
  // A large scale that must have no influence while lighting is off; only the tint, 2 x 0.75 = 1.5
  // for red, may show.
  elemDef.lightingScale = 5.0f;
  FX_LightElemColour(&state, false, false);
  ExpectColour(0.2f * 1.5f, 0.4f * 1.0f, 0.6f * 0.5f);
}

TEST_F(FxLightTest, ModulationAndTheLightFactorColour) {
  FX_ModulateColourByLight(&state);
  ExpectColour(0.1f, 0.4f, 1.2f);
  float out[3];
  FX_GetLightFactorColour(&state, out);
  // The factor is twice the state's light, 0.5 to 1.0, and does not depend on the element's
  // colour.
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 2.0f);
  EXPECT_FLOAT_EQ(out[2], 4.0f);
}

// A rest byte of 255 means that the element never came to rest, so its turn follows the full age.
// From rest at 0, an age of 100 counts as 100 - 16.7 = 83.3 ms, and from 300 ms on it stays at
// 150.
TEST_F(FxLightTest, TheDrawPlacementTurnsByTheEasedAge) {
  struct Case {
    uint8_t restByte;
    float age;
    float easedMs;  // turning 0.001 radians per ms
  };
  // Resting from 0: eased by d² / 600 and held 150 ms past the rest after 300 ms.
  const Case cases[] = {{255, 500, 500}, {0, 500, 150}, {0, 100, 100 - 100.0f * 100 / 600}};
  elemDef.angularVelocity[1][0] = 0.001f;
  state.lifespan = 1000;
  // The cleared state has an all-zero frame, so identity axes are needed to leave the yaw as the
  // only rotation.
  state.frame.axis[0][0] = state.frame.axis[1][1] = state.frame.axis[2][2] = 1.0f;
  state.position[0] = 7;
  elem.word = 99;
  for (const Case& c : cases) {
    elem.value255 = c.restByte;
    state.age = c.age;
    FxDrawPlacement p;
    FX_GetElemDrawPlacement(&state, &p);
    const float yaw = c.easedMs * 0.001f;
    // Compared without sign, because a quaternion and its negative are the same rotation.
    EXPECT_NEAR(std::fabs(p.quat[2]), std::sin(yaw / 2), 1e-4f) << int{c.restByte} << " at " << c.age;
    EXPECT_NEAR(std::fabs(p.quat[3]), std::cos(yaw / 2), 1e-4f);
    EXPECT_FLOAT_EQ(p.origin[0], 7);
    EXPECT_EQ(p.word, 99u);
  }
}

}  // namespace
