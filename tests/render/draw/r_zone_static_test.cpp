/*
 * Drives R_CullZoneStaticModels over four boxes and checks which visibility bits it sets. SetUp
 * registers the fixture's own records with the renderer, each test changes them in place between
 * calls, and TearDown unregisters them before they are destroyed.
 */
#include "render/draw/r_zone_static.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "render/frontend/r_cell_static.h"
#include "support/render_recording_fixture.h"

namespace {

// Four static models in one zone (box centre 0, half size 10) whose map reverses their order:
// models 0 and 1 at x = -5, 2 and 3 at x = +5.
class ZonePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererSettings();
    for (auto& w : bits_) w = 0;
    // With half size 1 the boxes span x -6..-4 and 4..6, so none straddles the plane x = 0.
    for (int m = 0; m < 4; m++) boxes_[m] = {{m < 2 ? -5.0f : 5.0f, 0, 0}, {1, 1, 1}, {}};
    vis_ = {};
    vis_.staticModelCount = 4;
    vis_.staticModelBoxes = boxes_;
    vis_.staticModelBits[0] = bits_;
    R_SetWorldVisData(&vis_, nullptr, 0);
    zone_ = {4, entries_, {0, 0, 0}, {10, 10, 10}};
    zones_ = {&zone_, 1, map_, 4};
    R_SetStaticModelZones(&zones_);
  }
  void TearDown() override {
    R_SetStaticModelZones(nullptr);
    R_SetWorldVisData(nullptr, nullptr, 0);
    Dvar_Shutdown();
  }
  // Model m owns bit 31 - m, so models 2 and 3 alone read as 0x3.
  uint32_t Marked() const { return bits_[0].load() >> 28; }  // models 0..3, most significant first

  GfxCullBox boxes_[4];
  std::atomic<uint32_t> bits_[1];
  GfxWorldVisData vis_;
  const uint32_t entries_[4] = {0, 1, 2, 3};
  const uint32_t map_[4] = {3, 2, 1, 0};
  GfxStaticModelZone zone_;
  GfxStaticModelZones zones_;
};

TEST_F(ZonePassTest, MarksTheEyesZoneModelsInsideThePlanes) {
  const float inside[3] = {0, 0, 0};
  R_CullZoneStaticModels(inside, nullptr, 0);
  EXPECT_EQ(Marked(), 0xFu) << "with no planes every model is visible";

  // Cleared so bits from the previous call cannot pass for this one's result.
  bits_[0] = 0;
  const float keepPositiveX[1][4] = {{1, 0, 0, 0}};  // x > 0 is inside
  R_CullZoneStaticModels(inside, keepPositiveX, 1);
  EXPECT_EQ(Marked(), 0x3u) << "models 2 and 3";

  uint32_t mask[1] = {0x40000000};  // only model 1
  // Set without registering vis_ again, so the pass has to read the mask through the pointer given
  // in SetUp.
  vis_.staticModelMasks[0] = mask;
  bits_[0] = 0;
  R_CullZoneStaticModels(inside, nullptr, 0);
  EXPECT_EQ(Marked(), 0x4u);
}

TEST_F(ZonePassTest, AnEyeOnTheZonesFaceFindsNoZone) {
  // x = 10 is exactly centre 0 plus half size 10, so the bounds test must be strict.
  const float onFace[3] = {10, 0, 0};
  R_CullZoneStaticModels(onFace, nullptr, 0);
  EXPECT_EQ(Marked(), 0u);
  zones_.count = 0;
  const float inside[3] = {0, 0, 0};
  R_CullZoneStaticModels(inside, nullptr, 0);
  EXPECT_EQ(Marked(), 0u);
}

}  // namespace
