// The light constants of lit draws on a fresh code state: which constants a light set writes,
// their values, and that a repeated draw writes nothing.

#include "render/draw/r_light_constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_light_set.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_light.h"
#include "render/resources/r_material_types.h"

namespace {

// Lights 0 directional, 1 omni, 2 spot; sets 1 {1}, 2 {0, 1}, 3 {0}, 4 {2, 0}.
class LightConstantsTest : public ::testing::Test {
 protected:
  // Tests work out expected values from these numbers, so they are picked to scale and divide
  // exactly in binary. The view holds pointers to the fixture's own arrays, which is why a test
  // can still edit lights_ or sets_ afterwards and have the next call see the change.
  void SetUp() override {
    std::memset(lights_, 0, sizeof(lights_));
    lights_[0] = MakeLight(1, {0.5f, 0.25f, 1.0f}, {0, 0, 1});
    lights_[1] = MakeLight(3, {1.0f, 0.5f, 0.0f}, {0, 1, 0});
    lights_[1].origin[0] = 11;
    lights_[1].origin[1] = 22;
    lights_[1].origin[2] = 33;
    lights_[1].radius = 4;
    lights_[1].scales[0] = 0.75f;
    lights_[1].scales[1] = 0.125f;
    lights_[2] = MakeLight(2, {1, 1, 1}, {1, 0, 0});
    lights_[2].radius = 8;
    lights_[2].cosInner = 0.75f;
    lights_[2].cosOuter = 0.5f;
    lights_[2].exponent = 3;
    // Set 0 has a count of zero, sets 1 and 3 hold one light and take the single-light constants,
    // and sets 2 and 4 hold two and take the array constants. The order of indices in a set
    // decides the slots: {2, 0} puts light 2 in slot 0.
    sets_[0] = {{0}, 0, 0};
    sets_[1] = {{1}, 1, 0};
    sets_[2] = {{0, 1}, 2, 0};
    sets_[3] = {{0}, 1, 0};
    sets_[4] = {{2, 0}, 2, 0};
    view_ = {};
    view_.lights = lights_;
    view_.lightCount = 3;
    view_.staticSets = sets_;
    view_.staticSetCount = 5;
    view_.lightSetCount = 5;
    view_.eye[0] = 1;
    view_.eye[1] = 2;
    view_.eye[2] = 3;
    view_.lightScales[0] = 2;
    view_.lightScales[1] = 3;
    // The row is picked by the two flags of R_SetLightSetConstants: the first flag selects row 0,
    // the second row 1, and with neither the light scales apply alone. Column 0 multiplies diffuse
    // and column 1 specular.
    view_.scaleFactors[0][0] = 0.5f;
    view_.scaleFactors[0][1] = 4;
    view_.scaleFactors[1][0] = 10;
    view_.scaleFactors[1][1] = 10;
    SetUpFreshState();
  }
  // Kept apart from SetUp so that a test looping over cases can start each one with constants
  // nobody has written. Checks for a version of 0 depend on that.
  void SetUpFreshState() {
    state_ = std::make_unique<GfxCodeState>();
    R_InitCodeState(state_.get(), R_GetDefaultCodeStateTemplate(), false);
  }
  static GfxLight MakeLight(uint8_t type, std::initializer_list<float> color, std::initializer_list<float> dir) {
    GfxLight l;
    // Zeroing first leaves radius, scales, spot cosines and the def pointer at zero, so a test
    // sets just the fields its light type needs. Both lists must fit the three-float arrays they
    // are copied into.
    std::memset(&l, 0, sizeof(l));
    l.type = type;
    std::copy(color.begin(), color.end(), l.color);
    std::copy(dir.begin(), dir.end(), l.dir);
    return l;
  }
  void ExpectConstant(int index, float x, float y, float z, float w) const {
    const float* v = R_GetCodeConstant(state_.get(), index);
    EXPECT_FLOAT_EQ(v[0], x) << index;
    EXPECT_FLOAT_EQ(v[1], y) << index;
    EXPECT_FLOAT_EQ(v[2], z) << index;
    EXPECT_FLOAT_EQ(v[3], w) << index;
  }
  // The version moves when a constant's value is written, so 0 on a fresh state means untouched.
  // This separates a constant written as zero from one never written, which comparing values can't
  // do.
  uint16_t Version(int index) const { return R_GetCodeConstantVersion(state_.get(), index); }
  // The copy size comes from the state's array, not from the destination, so out needs room for
  // GFX_CODE_VECTOR_COUNT entries.
  void Versions(uint16_t* out) const { std::memcpy(out, state_->vectorVersions, sizeof(state_->vectorVersions)); }

  GfxLight lights_[3];
  GfxLightSet sets_[5];
  GfxLitView view_;
  std::unique_ptr<GfxCodeState> state_;
};

TEST_F(LightConstantsTest, TwoLightsFillTheArraysAndZeroTheRest) {
  R_SetLightSetConstants(state_.get(), 2, false, false, &view_);
  ExpectConstant(CONST_SRC_CODE_LIGHT_DYN_COUNT, 2, 0, 0, 0);
  ExpectConstant(CONST_SRC_CODE_LIGHT_DYN_TYPES, 1, 3, 0, 0);
  ExpectConstant(CONST_SRC_CODE_LIGHT_DYN_SHADOW_TYPES, 0, 0, 0, 0);
  // A directional light stores its direction here with w 0.
  ExpectConstant(CONST_SRC_CODE_LIGHT_POSITION_DB_ARRAY_0, 0, 0, 1, 0);
  // An omni light's position is relative to the eye: (11, 22, 33) minus (1, 2, 3) gives (10, 20,
  // 30). The w is the reciprocal of the radius, 1 / 4.
  ExpectConstant(CONST_SRC_CODE_LIGHT_POSITION_DB_ARRAY_0 + 1, 10, 20, 30, 0.25f);
  // Color (1, 0.5, 0) times the diffuse light scale 2 gives (2, 1, 0), and times the specular
  // scale 3 gives (3, 1.5, 0). The w values are the light's own scales, 0.75 and 0.125.
  ExpectConstant(CONST_SRC_CODE_LIGHT_DIFFUSE_DB_ARRAY_0 + 1, 2, 1, 0, 0.75f);
  ExpectConstant(CONST_SRC_CODE_LIGHT_SPECULAR_DB_ARRAY_0 + 1, 3, 1.5f, 0, 0.125f);
  // Each array takes four consecutive constants and the arrays follow one another, so a step of 4
  // visits the start of each. This relies on the order of the constant enum.
  for (int base = CONST_SRC_CODE_LIGHT_POSITION_DB_ARRAY_0; base <= CONST_SRC_CODE_LIGHT_FALLOFF_PLACEMENT_DB_ARRAY_0;
       base += 4) {
    for (int slot = 2; slot < 4; ++slot) ExpectConstant(base + slot, 0, 0, 0, 0);
  }
  for (int slot = 2; slot < 4; ++slot) {
    ExpectConstant(CONST_SRC_CODE_SPOT_SHADOWMAP_PIXEL_ADJUST_ARRAY_0 + slot, 0, 0, 0, 0);
    ExpectConstant(CONST_SRC_CODE_SPOT_SHADOWMAP_ZTRANSFORM_ARRAY_0 + slot, 0, 0, 0, 0);
  }
  // Single-light constants are not the array form's.
  EXPECT_EQ(Version(CONST_SRC_CODE_LIGHT_POSITION), 0);
}

TEST_F(LightConstantsTest, ARepeatedDrawWritesNothing) {
  uint16_t before[GFX_CODE_VECTOR_COUNT], after[GFX_CODE_VECTOR_COUNT];
  for (uint32_t set : {1u, 2u}) {
    SCOPED_TRACE(set);
    R_SetLightSetConstants(state_.get(), set, true, false, &view_);
    Versions(before);
    R_SetLightSetConstants(state_.get(), set, true, false, &view_);
    Versions(after);
    EXPECT_EQ(std::memcmp(before, after, sizeof(before)), 0);
  }
  // Light set 0 keeps whatever was set.
  R_SetLightSetConstants(state_.get(), 0, false, true, &view_);
  // before still holds the versions from the last pass of the loop, so this shows that an empty
  // set leaves set 2's constants in place, even with a different scale flag.
  Versions(after);
  EXPECT_EQ(std::memcmp(before, after, sizeof(before)), 0);
}

TEST_F(LightConstantsTest, OneOmniLightFillsSlotZeroWithoutSpotConstants) {
  R_SetLightSetConstants(state_.get(), 1, false, false, &view_);
  ExpectConstant(CONST_SRC_CODE_LIGHT_POSITION, 10, 20, 30, 0.25f);
  ExpectConstant(CONST_SRC_CODE_LIGHT_DIFFUSE, 2, 1, 0, 0.75f);
  ExpectConstant(CONST_SRC_CODE_LIGHT_SPOTDIR, 0, 1, 0, 1);
  EXPECT_EQ(Version(CONST_SRC_CODE_LIGHT_SPOTFACTORS), 0);
  EXPECT_EQ(Version(CONST_SRC_CODE_LIGHT_CUCOLORIS_ANIM), 0);
  EXPECT_EQ(Version(CONST_SRC_CODE_LIGHT_DYN_COUNT), 0);

  // The same light with the first scale flag: new diffuse and specular only.
  uint16_t before[GFX_CODE_VECTOR_COUNT], after[GFX_CODE_VECTOR_COUNT];
  Versions(before);
  R_SetLightSetConstants(state_.get(), 1, true, false, &view_);
  Versions(after);
  // Position and direction go through the same call but keep their values, so their versions must
  // stay put; a change anywhere else would be a needless write.
  for (int i = 0; i < GFX_CODE_VECTOR_COUNT; ++i) {
    bool expectChange = i == CONST_SRC_CODE_LIGHT_DIFFUSE || i == CONST_SRC_CODE_LIGHT_SPECULAR;
    EXPECT_EQ(after[i] != before[i], expectChange) << i;
  }
  // Row 0 comes on top of the light scales: diffuse 1 * 2 * 0.5 = 1, specular 1 * 3 * 4 = 12. The
  // w values are not scaled.
  ExpectConstant(CONST_SRC_CODE_LIGHT_DIFFUSE, 1, 0.5f, 0, 0.75f);
  ExpectConstant(CONST_SRC_CODE_LIGHT_SPECULAR, 12, 6, 0, 0.125f);
}

TEST_F(LightConstantsTest, SunAndSpotValues) {
  R_SetLightSetConstants(state_.get(), 3, false, true, &view_);
  ExpectConstant(CONST_SRC_CODE_LIGHT_POSITION, 0, 0, 1, 0);
  // The second flag picks the factor 10: 0.5 * 2 * 10 = 10 for diffuse red and 0.5 * 3 * 10 = 15
  // for specular red. The w is 1 although this light's scales are zero, so a directional light
  // doesn't use them.
  ExpectConstant(CONST_SRC_CODE_LIGHT_DIFFUSE, 10, 5, 20, 1);
  ExpectConstant(CONST_SRC_CODE_LIGHT_SPECULAR, 15, 7.5f, 30, 1);

  // A directional light in slot 1 clears its own slot's spot constants, not the spot light's in slot 0.
  R_SetLightSetConstants(state_.get(), 4, false, false, &view_);
  // With cosInner 0.75 and cosOuter 0.5, x is 1 / (0.75 - 0.5) = 4 and y is -0.5 * 4 = -2, which
  // maps the cone's edge to 0 and its inner angle to 1. The z is the exponent.
  ExpectConstant(CONST_SRC_CODE_LIGHT_SPOTFACTORS_DB_ARRAY_0, 4, -2, 3, 0);
  ExpectConstant(CONST_SRC_CODE_LIGHT_SPOTFACTORS_DB_ARRAY_0 + 1, 0, 0, 0, 0);
  ExpectConstant(CONST_SRC_CODE_LIGHT_DYN_TYPES, 2, 1, 0, 0);
}

// A shadowed spot light takes its strip from the spot-shadow record its index names: the
// record's lookup in its slot's shadow matrix, its depth transform and strip in the slot's
// shadow constants, and its fade as the spot factors' w; a light whose record serves another
// light, or whose shadowed bit is clear, keeps the unshadowed values.
TEST_F(LightConstantsTest, AShadowedSpotTakesItsRecordsStripInTheSingleAndArrayForms) {
  // The spot light replaces the omni light in set 1, so light 2 sits in slot 0 in the single form
  // as well as in the array form of set 4.
  sets_[1] = {{2}, 1, 0};
  GfxSpotShadow records[GFX_MAX_SPOT_SHADOWS] = {};
  records[1].lightIndex = 2;
  records[1].parameter = 0.5f;
  records[1].zTransform[0] = 0.25f;
  records[1].zTransform[1] = 0.125f;
  records[1].texelSize[0] = 1.0f / 512;
  records[1].texelSize[1] = 1.0f / 2048;
  records[1].stripOffset = 0.25f;
  records[1].stripsPerMap = 4;
  // Sixteen different values, 1 to 16, make a transposed or shifted matrix fail the byte
  // comparison below.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) records[1].lookup[r][c] = float(1 + 4 * r + c);
  lights_[2].spotShadowIndex = 1;
  view_.spotShadows = records;
  view_.shadowsOn = 1;
  struct Case {
    const char* what;
    uint32_t set;
    bool array, shadowedBit;
    uint16_t recordLight;
    bool takesRecord;
  };
  const Case cases[] = {
      {"single, shadowed", 1, false, true, 2, true},
      {"array, shadowed", 4, true, true, 2, true},
      {"single, the record serves another light", 1, false, true, 7, false},
      {"array, the bit clear", 4, true, false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpFreshState();
    // One bit per light index, so light 2 is bit 2 of word 0. The view only points at this array,
    // which lives for one pass, so the pointer has to be set again in each.
    uint32_t bits[4] = {};
    if (c.shadowedBit) bits[0] = 1u << 2;
    view_.shadowedLights = bits;
    records[1].lightIndex = c.recordLight;
    R_SetLightSetConstants(state_.get(), c.set, false, false, &view_);
    const int spotDir = c.array ? CONST_SRC_CODE_LIGHT_SPOTDIR_DB_ARRAY_0 : CONST_SRC_CODE_LIGHT_SPOTDIR;
    const int factors = c.array ? CONST_SRC_CODE_LIGHT_SPOTFACTORS_DB_ARRAY_0 : CONST_SRC_CODE_LIGHT_SPOTFACTORS;
    const int zTransform = c.array ? CONST_SRC_CODE_SPOT_SHADOWMAP_ZTRANSFORM_ARRAY_0 : CONST_SRC_CODE_SPOT_SHADOWMAP_ZTRANSFORM;
    const int adjust = c.array ? CONST_SRC_CODE_SPOT_SHADOWMAP_PIXEL_ADJUST_ARRAY_0 : CONST_SRC_CODE_SPOT_SHADOWMAP_PIXEL_ADJUST;
    // The w of the spot direction is 1 for an unshadowed light and drops to 0 once a record is
    // taken.
    EXPECT_FLOAT_EQ(R_GetCodeConstant(state_.get(), spotDir)[3], c.takesRecord ? 0.0f : 1.0f);
    EXPECT_FLOAT_EQ(R_GetCodeConstant(state_.get(), factors)[3], c.takesRecord ? 0.5f : 0.0f);
    if (c.takesRecord) {
      ExpectConstant(zTransform, 0.25f, 0.125f, 0, 0);
      // The first two are the record's texel sizes; the last two are both 0.25, the value of
      // stripOffset and of 1 / stripsPerMap.
      ExpectConstant(adjust, 1.0f / 512, 1.0f / 2048, 0.25f, 0.25f);
      EXPECT_EQ(std::memcmp(state_->shadowLookup[0].m, records[1].lookup, sizeof(records[1].lookup)), 0);
    } else if (!c.array) {
      EXPECT_EQ(Version(zTransform), 0);
      EXPECT_EQ(Version(adjust), 0);
    }
  }
}

TEST_F(LightConstantsTest, ALitDrawFillsTheConstantsOfItsLightSet) {
  static TechSet techSet;
  static Material material;
  std::vector<uint8_t> store(sizeof(MaterialTechnique), 0);
  // The statics outlive a run of the test, so they are cleared here in case it is repeated in one
  // process. Static storage also lets the captureless lambda below return the material's address.
  techSet = {};
  std::memset(&material, 0, sizeof(material));
  techSet.techniques[40] = reinterpret_cast<MaterialTechnique*>(store.data());
  material.techniqueSet = &techSet;
  std::vector<uint16_t> lit(R_LIT_TABLE_ENTRIES, 0);
  lit[2] = 40;
  auto cache = std::make_unique<GfxGpuStateCache>();
  GfxDrawListContext ctx = {};
  ctx.cmd = {state_.get(), cache.get()};
  ctx.view = &view_;
  ctx.litTable = lit.data();
  ctx.baseTechType = 13;
  ctx.techniqueSwitch = 1;
  ctx.materialOfSortIndex = [](uint32_t) -> const Material* { return &material; };
  // The 2 placed at bit 12 of the key selects light set 2. Entry 2 of the lit table names
  // technique 40, the one slot filled above, and the count of 2 below comes from that set's two
  // lights.
  ASSERT_EQ(R_SetDrawSurfTechnique(&ctx, uint64_t{2} << 12), 1);
  ExpectConstant(CONST_SRC_CODE_LIGHT_DYN_COUNT, 2, 0, 0, 0);
}

}  // namespace

namespace {

// A light's definition gives its slot's attenuation image and sampler; a slot without a light of
// its own, and a directional light's, take the black texture.
TEST_F(LightConstantsTest, LightSlotsBindTheirDefinitionsImagesOrBlack) {
  GfxImage attenuation = {};
  LightDef def = {};
  def.images[0].image = &attenuation;
  def.images[0].bytes8[0] = 0x2A;
  lights_[1].def = reinterpret_cast<const GfxLightDef*>(&def);
  GfxImageResource black = {};
  // The black texture must be in the state before the call, since the slots without an image of
  // their own take it from there.
  state_->constants.textures[TEXTURE_SRC_CODE_BLACK] = &black;
  R_SetLightSetConstants(state_.get(), 2, false, false, &view_);
  uint8_t sampler = 0;
  // Attenuation and cucoloris entries lie two apart per slot, so + 2 is slot 1, the omni light of
  // set 2, and + 6 is slot 3. Spot shadow maps lie one apart, so there slot 3 is + 3.
  EXPECT_EQ(R_GetCodeTexture(state_.get(), TEXTURE_SRC_CODE_LIGHT_ATTENUATION + 2, &sampler),
            R_GetImageResourceOfImage(&attenuation));
  EXPECT_EQ(sampler, 0x2A);
  EXPECT_EQ(R_GetCodeTexture(state_.get(), TEXTURE_SRC_CODE_LIGHT_CUCOLORIS + 2, nullptr), &black)
      << "an unshadowed light casts no cucoloris";
  for (int index : {TEXTURE_SRC_CODE_LIGHT_ATTENUATION + 0, TEXTURE_SRC_CODE_SHADOWMAP_SPOT + 0,
                    TEXTURE_SRC_CODE_LIGHT_ATTENUATION + 6, TEXTURE_SRC_CODE_LIGHT_CUCOLORIS + 6,
                    TEXTURE_SRC_CODE_SHADOWMAP_SPOT + 3}) {
    EXPECT_EQ(R_GetCodeTexture(state_.get(), index, nullptr), &black) << index;
  }
}

}  // namespace
