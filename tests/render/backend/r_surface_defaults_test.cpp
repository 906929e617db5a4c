// The constants every surface kind starts from, on the recording device: a prepared surface
// gets them and its technique's pass 0, pass 1 gets them again, and a surface with nothing to
// draw leaves the state as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/backend/r_code_state.h"
#include "render/backend/r_draw_split.h"
#include "render/backend/r_state_objects.h"
#include "render/draw/r_code_constants.h"
#include "render/draw/r_techniques.h"
#include "render/resources/r_material_types.h"
#include "support/render_recording_fixture.h"

namespace {

// The one technique slot the fixture fills; the slot after it stays empty and serves as the
// missing technique.
constexpr int kTechType = 8;
// A draw flag that is the pass's, not the object's.
constexpr uint32_t kAltLitFlag = 0x40;

// Builds a material with a two-pass technique, and a code state whose values all differ from the
// defaults. A reset therefore shows up as a change, and a skipped reset as the old value.
class SurfaceDefaultsTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    R_InitRasterizerStates();
    // The passes follow the technique in the same memory, so one zeroed block is sized for the
    // header and two passes. technique_ points into this vector, which must not be resized while
    // the pointer is in use.
    storage_.assign(sizeof(MaterialTechnique) + 2 * sizeof(MaterialPass), 0);
    technique_ = reinterpret_cast<MaterialTechnique*>(storage_.data());
    technique_->name = "tech_test";
    technique_->passCount = 2;
    // Clearing the set first leaves the other technique slots null, which the test with nothing to
    // draw relies on.
    techSet_ = {};
    techSet_.name = "ts_test";
    techSet_.techniques[kTechType] = technique_;
    for (MaterialStateEntry& e : states_) e = {};
    std::memset(&material_, 0, sizeof(material_));
    material_.info.name = "mtl_test";
    material_.techniqueSet = &techSet_;
    material_.stateTable = states_;
    material_.stateCount = 2;
    std::memset(material_.constantBufferIndex, 0xFF, sizeof(material_.constantBufferIndex));
    state_ = std::make_unique<GfxCodeState>();
    R_InitCodeState(state_.get(), R_GetDefaultCodeStateTemplate(), false);
    cache_ = std::make_unique<GfxGpuStateCache>();
    cache_->context = nullptr;
    R_ResetGpuStateCache(cache_.get());
    // What an earlier object left behind: its head rotation, colour, time base, script value
    // and draw flags, 10 s into the game.
    R_SetGameTimeConstant(state_.get(), 10.0f);
    // Not the identity, so the rotation check can tell whether the reset ran.
    const float turned[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    R_SetHeadRotation(state_.get(), turned);
    R_SetMaterialColor(state_.get(), 0xFFFFFFFFu);
    // The shader sees game time minus this base: 10 - 2.5 = 7.5. With the default base it reads 10
    // again.
    R_SetMaterialTimeConstant(state_.get(), 2.5f);
    R_SetSurfaceFloatConstant(state_.get(), 0.75f);
    // The first two are expected to be cleared for a new surface, while kAltLitFlag must survive.
    state_->drawFlags = R_DRAW_FLAG_SPECIAL_MASK | R_DRAW_FLAG_EFFECT_COLORS | kAltLitFlag;
  }
  void TearDown() override {
    R_ShutdownStateObjects();
    RecordingDeviceTest::TearDown();
  }
  // Hands out plain pointers; the fixture keeps ownership, so a context is good only while the
  // test runs.
  GfxCmdBufContext Context() { return {state_.get(), cache_.get()}; }
  const float* Color() const { return R_GetCodeConstant(state_.get(), CONST_SRC_CODE_GENERIC_MATERIAL_DATA); }
  float GameTime() const { return R_GetCodeConstant(state_.get(), CONST_SRC_CODE_GAMETIME)[3]; }
  float ScriptValue() const { return R_GetCodeConstant(state_.get(), CONST_SRC_CODE_SCRIPT_PARMS)[0]; }
  // Lets a test see whether a constant was written even when its value stays the same.
  uint16_t Version(int index) const { return R_GetCodeConstantVersion(state_.get(), index); }

  std::vector<uint8_t> storage_;
  MaterialTechnique* technique_ = nullptr;
  TechSet techSet_;
  MaterialStateEntry states_[2];
  Material material_;
  std::unique_ptr<GfxCodeState> state_;
  std::unique_ptr<GfxGpuStateCache> cache_;
};

TEST_F(SurfaceDefaultsTest, APreparedSurfaceStartsFromTheDefaultsWithPassZero) {
  const GfxPreparedSurface surface = {&material_, kTechType, 0, nullptr};
  // An assertion that stops the test, since the checks below mean nothing if no pass was bound.
  ASSERT_TRUE(R_SetupSurfaceDefaults(Context(), &surface));
  EXPECT_EQ(cache_->bind.pass, &technique_->passes[0]);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Color()[i], 0.0f) << i;
  EXPECT_EQ(GameTime(), 10.0f) << "the game time without the object's time base";
  EXPECT_EQ(ScriptValue(), 0.0f);
  // Compares the whole word, so it proves both that the object's flags are gone and that the
  // pass's flag is kept.
  EXPECT_EQ(state_->drawFlags, kAltLitFlag);
  const float identity[4] = {0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(state_->headRotation, identity, sizeof(identity)), 0);
  EXPECT_TRUE(state_->surfaceFlags & GFX_CODE_SURFACE_DEFAULTS);

  // A second surface with nothing changed in between writes no constant again.
  const uint16_t before[3] = {Version(CONST_SRC_CODE_GENERIC_MATERIAL_DATA), Version(CONST_SRC_CODE_GAMETIME),
                              Version(CONST_SRC_CODE_SCRIPT_PARMS)};
  // The values already equal the defaults, so the versions must stand still; a needless write
  // would raise them and look like a change to whatever compares versions.
  ASSERT_TRUE(R_SetupSurfaceDefaults(Context(), &surface));
  EXPECT_EQ(Version(CONST_SRC_CODE_GENERIC_MATERIAL_DATA), before[0]);
  EXPECT_EQ(Version(CONST_SRC_CODE_GAMETIME), before[1]);
  EXPECT_EQ(Version(CONST_SRC_CODE_SCRIPT_PARMS), before[2]);

  // The first call set the defaults mark. It is cleared here so that the last check can tell
  // whether pass 1 sets it, and the colour is made white again so that pass 1 has something to
  // reset.
  state_->surfaceFlags = 0;
  R_SetMaterialColor(state_.get(), 0xFFFFFFFFu);
  R_SetupSurfaceDefaultsPass1(Context());
  EXPECT_EQ(cache_->bind.passIndex, 1u);
  EXPECT_EQ(Color()[3], 0.0f);
  EXPECT_EQ(state_->surfaceFlags, 0) << "the second pass does not mark the state";
}

TEST_F(SurfaceDefaultsTest, NothingToDrawLeavesTheStateAlone) {
  // The first case has no material; the second has one, but asks for technique slot 9, which is
  // empty.
  const GfxPreparedSurface cases[] = {{nullptr, kTechType, 0, nullptr}, {&material_, kTechType + 1, 0, nullptr}};
  for (const GfxPreparedSurface& surface : cases) {
    EXPECT_FALSE(R_SetupSurfaceDefaults(Context(), &surface));
    // Nothing may be bound or reset before the surface is accepted. The values below are the ones
    // SetUp left: white gives 1.0, and the time still has its base taken off, 10 - 2.5 = 7.5.
    EXPECT_EQ(cache_->bind.pass, nullptr);
    EXPECT_EQ(Color()[0], 1.0f);
    EXPECT_EQ(GameTime(), 7.5f);
    EXPECT_EQ(ScriptValue(), 0.75f);
    EXPECT_EQ(state_->headRotation[0], 0.5f);
    EXPECT_EQ(state_->surfaceFlags, 0);
  }
}

}  // namespace
