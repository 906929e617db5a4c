// Technique selection of a draw and the lit technique table: hand-made materials whose technique
// sets hold only chosen numbers, and a view of a few lights and light sets.

#include "render/draw/r_techniques.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_light_set.h"
#include "render/draw/r_draw_lists.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/frontend/r_light.h"
#include "render/resources/r_material_types.h"

namespace {

class TechniqueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R_ResetTechniqueState();
    techSet_ = {};
    std::memset(&material_, 0, sizeof(material_));
    material_.techniqueSet = &techSet_;
    material_.stateTable = states_;
    material_.stateCount = 4;
    for (MaterialStateEntry& e : states_) e = {};
    state_ = std::make_unique<GfxCodeState>();
    R_InitCodeState(state_.get(), R_GetDefaultCodeStateTemplate(), false);
    cache_ = std::make_unique<GfxGpuStateCache>();
    s_material = &material_;
    ctx_ = {};
    ctx_.cmd = {state_.get(), cache_.get()};
    ctx_.materialOfSortIndex = [](uint32_t sortIndex) -> const Material* { return sortIndex == 7 ? s_material : nullptr; };
    ctx_.techniqueSwitch = 1;
    ctx_.techniqueNumber = -1;
    lit_.assign(R_LIT_TABLE_ENTRIES, 0);
    ctx_.litTable = lit_.data();
    view_ = {};
    ctx_.view = &view_;
  }
  void TearDown() override { s_material = nullptr; }

  // Technique n present, with the flags word and one pass.
  void Add(int n, uint16_t flags = 0) {
    auto& store = storage_.emplace_back(sizeof(MaterialTechnique) + sizeof(MaterialPass), 0);
    auto* t = reinterpret_cast<MaterialTechnique*>(store.data());
    std::memcpy(t->bytes8, &flags, sizeof(flags));
    t->passCount = 1;
    techSet_.techniques[n] = t;
  }
  static uint64_t Key(uint32_t vertexType, uint32_t lightSet, uint64_t bits = 0) {
    return (uint64_t{7} << 34) | (uint64_t{lightSet} << 12) | (uint64_t{vertexType} << 6) | bits;
  }

  static inline const Material* s_material;
  Material material_;
  TechSet techSet_;
  MaterialStateEntry states_[4];
  std::vector<std::vector<uint8_t>> storage_;
  std::unique_ptr<GfxCodeState> state_;
  std::unique_ptr<GfxGpuStateCache> cache_;
  std::vector<uint16_t> lit_;
  GfxLitView view_;
  GfxDrawListContext ctx_;
};

TEST_F(TechniqueTest, LitListPicksTheTechniqueOfTheKeyAndVertexType) {
  struct Case {
    const char* what;
    uint32_t vertexType;
    uint64_t bits;
    uint16_t tableEntry;
    bool alternateView;
    int expected;
  } cases[] = {
      {"bits 31 and 32: 56", 0, R_TECHKEY_BASE_56 | R_TECHKEY_BASE_55, 20, false, 56},
      {"bit 32 alone: 55", 0, R_TECHKEY_BASE_55, 20, false, 55},
      {"the table's entry", 0, 0, 20, false, 20},
      {"vertex type 13 adds 120", 13, 0, 20, false, 140},
      {"vertex type 5 adds 60", 5, 0, 20, false, 80},
      {"bit 30 with the alternate present", 0, R_TECHKEY_ALTERNATE, 21, false, 201},
      {"bit 30 without it", 0, R_TECHKEY_ALTERNATE, 20, false, 20},
      {"code mesh falls back to 9", 15, 0, 22, false, 9},
      {"code mesh falls back to 10 in an alternate view", 15, 0, 22, true, 10},
  };
  for (int n : {55, 56, 20, 21, 201, 140, 80, 9, 10}) Add(n);
  ctx_.baseTechType = 13;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lit_[(c.vertexType << 17) + 3] = c.tableEntry;
    view_.alternateLit = c.alternateView;
    ctx_.techniqueNumber = -1;
    EXPECT_EQ(R_SetDrawSurfTechnique(&ctx_, Key(c.vertexType, 3, c.bits)), 1);
    EXPECT_EQ(ctx_.techniqueNumber, c.expected);
    EXPECT_EQ(cache_->bind.material, &material_);
  }
}

TEST_F(TechniqueTest, OtherListTypesAndFailures) {
  struct Case {
    const char* what;
    int baseType;
    uint32_t vertexType;
    uint64_t bits;
    int expected;  // -1: not drawn
  } cases[] = {
      {"variant list, vertex type 13", 57, 13, 0, 177},
      {"variant list, vertex type 12", 57, 12, 0, 58},
      {"variant list, other types", 57, 0, 0, 57},
      {"type 53 keeps its base despite bit 31", 53, 0, R_TECHKEY_BASE_56, 53},
      {"other types take 56 from bit 31", 40, 0, R_TECHKEY_BASE_56 | R_TECHKEY_BASE_55, 56},
      {"other types add the vertex offset", 40, 3, 0, 100},
      {"direct list", 6, 7, 0, 126},
      {"missing technique", 41, 0, 0, -1},
      {"vertex type 9 in a lit list with nothing to fall back to", 13, 9, 0, -1},
  };
  for (int n : {177, 58, 57, 53, 56, 100, 126}) Add(n);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctx_.baseTechType = c.baseType;
    ctx_.techniqueNumber = -1;
    int ok = R_SetDrawSurfTechnique(&ctx_, Key(c.vertexType, 0, c.bits));
    EXPECT_EQ(ok, c.expected >= 0);
    if (c.expected >= 0) EXPECT_EQ(ctx_.techniqueNumber, c.expected);
    else EXPECT_EQ(cache_->bind.material, nullptr);
  }
  // A sort index without a material draws nothing.
  ctx_.baseTechType = 57;
  EXPECT_EQ(R_SetDrawSurfTechnique(&ctx_, Key(0, 0) ^ (uint64_t{7} << 34)), 0);
}

// Each list's drawer draws its family: the prepass its depth technique, the shadow passes the
// caster, the emissive list the emissive technique. An effect material, which has only the
// emissive technique, is drawn by the emissive list and by no shadow pass.
TEST_F(TechniqueTest, EachDrawerDrawsItsListsTechniqueFamily) {
  const uint32_t writesDepth = 1;
  std::memcpy(states_[0].bytes0 + 4, &writesDepth, sizeof(writesDepth));
  struct Case {
    GfxListDrawer drawer;
    int full;    // what a material of every family is drawn with
    int effect;  // what an effect material is drawn with; -1: not drawn
  } cases[] = {
      {R_DRAWER_PREPASS, 0, -1},
      {R_DRAWER_SUN_CASCADE, R_TECHNIQUE_SHADOW_CASTER, -1},
      {R_DRAWER_SPOT_SHADOW, R_TECHNIQUE_SHADOW_CASTER, -1},
      {R_DRAWER_SPOT_WORLD, R_TECHNIQUE_SHADOW_CASTER, -1},
      {R_DRAWER_EMISSIVE, R_TECHNIQUE_EMISSIVE, R_TECHNIQUE_EMISSIVE},
  };
  for (bool effect : {false, true}) {
    techSet_ = {};
    const std::vector<int> present = effect ? std::vector<int>{R_TECHNIQUE_EMISSIVE}
                                            : std::vector<int>{0, R_TECHNIQUE_SHADOW_CASTER, R_TECHNIQUE_EMISSIVE, 13};
    for (int n : present) Add(n);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (effect ? "effect, drawer " : "drawer ") << c.drawer);
      const GfxDrawList record = {};
      GfxDrawSurfList surfs;
      R_InitViewDrawSurfList(&record, c.drawer, &surfs, GFX_LIST_PART_ALL);
      ctx_.baseTechType = static_cast<int>(surfs.pass.techniqueType);
      ctx_.techniqueNumber = -1;
      const int expected = effect ? c.effect : c.full;
      EXPECT_EQ(R_SetDrawSurfTechnique(&ctx_, Key(0, 0)), expected >= 0 ? 1 : 0);
      if (expected >= 0) {
        EXPECT_EQ(ctx_.techniqueNumber, expected);
      }
    }
  }
}

TEST_F(TechniqueTest, PrepassListsTakeTheVariantOrADepthWritingPass) {
  ctx_.baseTechType = 0;
  ctx_.prepassVariant = 1;
  Add(2);  // the +2 variant of vertex type 10
  EXPECT_EQ(R_SetDrawSurfTechnique(&ctx_, Key(10, 0)), 1);
  EXPECT_EQ(ctx_.techniqueNumber, 2);

  // Vertex type 0: the prepass check, drawn only when a pass writes depth.
  Add(0);
  material_.stateBitsEntry[0] = 1;
  EXPECT_EQ(R_SetDrawSurfTechnique(&ctx_, Key(0, 0)), 0);
  uint32_t writesDepth = 1;
  std::memcpy(states_[1].bytes0 + 4, &writesDepth, sizeof(writesDepth));
  EXPECT_EQ(R_SetDrawSurfTechnique(&ctx_, Key(0, 0)), 1);
  EXPECT_EQ(ctx_.techniqueNumber, 0);

  // Prepass mode 3 is never drawn.
  ctx_.prepassMode = [](const Material*) -> uint32_t { return 3; };
  EXPECT_EQ(R_SetDrawSurfTechnique(&ctx_, Key(0, 0)), 0);
}

TEST_F(TechniqueTest, SetTechniqueHonoursTheTechniqueFlags) {
  Add(30, R_TECH_FLAG_SWITCHED);
  ctx_.techniqueSwitch = 0;
  EXPECT_EQ(R_SetTechnique(&ctx_, &material_, 30), 0);
  ctx_.techniqueSwitch = 1;
  EXPECT_EQ(R_SetTechnique(&ctx_, &material_, 30), 1);

  // Techniques 8 and 9 that need spot lights wait for a spot-factor constant.
  Add(8, R_TECH_FLAG_NEEDS_SPOT);
  EXPECT_EQ(R_SetTechnique(&ctx_, &material_, 8), 0);
  R_SetCodeConstant(state_.get(), 63, 1, 0, 0, 0);  // the fourth array slot's spot factors
  EXPECT_EQ(R_SetTechnique(&ctx_, &material_, 8), 1);

  Add(31, R_TECH_FLAG_EXTRA_CONSTANTS);
  EXPECT_EQ(R_SetTechnique(&ctx_, &material_, 31), 1);
  EXPECT_EQ(ctx_.extraConstants, 1);
  EXPECT_EQ(ctx_.drawFlags & 1u, 1u);
  EXPECT_EQ(R_SetTechnique(&ctx_, &material_, 30), 1);
  EXPECT_EQ(ctx_.extraConstants, 0);
}

TEST(TechniqueSwitchTest, OnWhileTheFirstSettingIsOnAndTheSecondOff) {
  Dvar* on = Dvar_RegisterBool(0x7BE95AF5, nullptr, true, 0);
  Dvar* off = Dvar_RegisterBool(0xEED6A1E7, nullptr, false, 0);
  ASSERT_TRUE(on && off);
  struct Case {
    bool first, second, expected;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    Dvar_SetBool(on, c.first);
    Dvar_SetBool(off, c.second);
    R_UpdateTechniqueSwitch();
    EXPECT_EQ(R_GetTechniqueSwitch(), c.expected) << c.first << c.second;
  }
  Dvar_SetBool(on, true);
  Dvar_SetBool(off, false);
}

// A view of four world lights: 0 directional, 1 spot with a second image, 2 omni, 3 spot; static
// sets 0 (none), 1 {0}, 2 {1}, 3 {2}, 4 {0, 2}, 5 {2, 1}; light sets 6 and 7 are primary lights
// 0 and 1; dynamic light 0 is light 3.
class LitTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R_ResetTechniqueState();
    std::memset(lights_, 0, sizeof(lights_));
    lights_[0].type = 1;
    lights_[1].type = 2;
    lights_[1].def = reinterpret_cast<const GfxLightDef*>(&def_);
    lights_[2].type = 3;
    lights_[3].type = 2;
    def_ = {};
    def_.images[1].image = reinterpret_cast<GfxImage*>(&def_);  // only tested for presence
    sets_[0] = {{0}, 0, 0};
    sets_[1] = {{0}, 1, 0};
    sets_[2] = {{1}, 1, 0};
    sets_[3] = {{2}, 1, 0};
    sets_[4] = {{0, 2}, 2, 0};
    sets_[5] = {{2, 1}, 2, 0};
    view_ = {};
    view_.lights = lights_;
    view_.lightCount = 4;
    view_.staticSets = sets_;
    view_.staticSetCount = 6;
    view_.firstPrimaryLight = 0;
    view_.lightSetCount = 8;
    view_.dynamicLightCount = 1;
    view_.dynamicLights[0] = 3;
    view_.shadowsOn = 1;
    view_.shadowedLights = &shadowed_;
    table_.assign(R_LIT_TABLE_ENTRIES, 0xEEEE);
  }
  int Offset(uint32_t vt, uint32_t set) const { return int(table_[(vt << 17) + set]) - 13; }

  GfxLight lights_[4];
  LightDef def_;
  GfxLightSet sets_[6];
  uint32_t shadowed_ = 0;
  GfxLitView view_;
  std::vector<uint16_t> table_;
};

TEST_F(LitTableTest, LightSetOffsetsByLightTypeAndShadows) {
  shadowed_ = (1u << 0) | (1u << 1);  // the directional light and the spot light with a second image
  R_BuildLitTechniqueTable(table_.data(), &view_);
  struct Case {
    const char* what;
    uint32_t vt, set;
    int offset;
  } cases[] = {
      {"no light", 0, 0, 0},
      {"shadowed directional, mode 3", 0, 1, 2},
      {"shadowed directional, mode 2 stays plain", 1, 1, 1},
      {"shadowed spot with a second image", 0, 2, 5},
      {"shadowed spot with a second image, mode 2", 5, 2, 5},
      {"unshadowed omni", 0, 3, 6},
      {"two lights, directional first", 0, 4, 11},
      {"two lights with a shadowed second-image spot", 0, 5, 8},
      {"primary light 1", 0, 7, 5},
      {"static set 3 plus the dynamic spot: omni swapped behind", 0, 32768 + 3, 10},
      {"static set 0 plus the dynamic spot", 0, 32768 + 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Offset(c.vt, c.set), c.offset);
  }
  for (uint32_t vt = 18; vt <= 20; ++vt) EXPECT_EQ(table_[(vt << 17) + 2], R_LIT_NO_OVERRIDE);
  // Past the view's light sets nothing is written.
  EXPECT_EQ(table_[8], 0xEEEE);

  view_.alternateLit = 1;
  R_BuildLitTechniqueTable(table_.data(), &view_);
  EXPECT_EQ(table_[3], 25 + 6);
}

TEST_F(LitTableTest, AnOverrideFillsEveryVertexType) {
  R_GetTechniqueState()->litOverride = 77;
  R_BuildLitTechniqueTable(table_.data(), &view_);
  for (uint32_t vt = 0; vt < uint32_t(R_LIT_VERTEX_TYPE_COUNT); ++vt) {
    for (uint32_t s = 0; s < 8; ++s) EXPECT_EQ(table_[(vt << 17) + s], 77) << vt << " " << s;
  }
}

TEST_F(LitTableTest, ExpandLightSet) {
  GfxExpandedLightSet out;
  // A static pair keeps its order; a pair made with a dynamic light puts an omni light second.
  R_ExpandLightSet(&out, 5, &view_);
  ASSERT_EQ(out.count, 2u);
  EXPECT_EQ(out.lights[0], 2);
  EXPECT_EQ(out.lights[1], 1);
  R_ExpandLightSet(&out, 3 | R_LIGHT_SET_DYNAMIC, &view_);
  ASSERT_EQ(out.count, 2u);
  EXPECT_EQ(out.lights[0], 3);
  EXPECT_EQ(out.lights[1], 2);
  R_ExpandLightSet(&out, 4 | R_LIGHT_SET_DYNAMIC, &view_);
  ASSERT_EQ(out.count, 3u);
  EXPECT_EQ(out.lights[2], 3);
  // Bits of dynamic lights the view does not have add nothing.
  R_ExpandLightSet(&out, 1 | (2u << 15), &view_);
  EXPECT_EQ(out.count, 1u);
  R_ExpandLightSet(&out, 7, &view_);
  ASSERT_EQ(out.count, 1u);
  EXPECT_EQ(out.lights[0], 1);  // primary light 7 - 6
}

}  // namespace
