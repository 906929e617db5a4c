// Vision sets as the view shows them: a set fades in over the slots' vision and back out, only
// for the parts its mask names, a second set mixes in while the map's default vision shows, sets
// load once by name, and the thermal view lays its set over the view on the frame it starts.

#include "cgame/art/cg_vision_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bgame/bg_player_queries.h"
#include "cg_art_fixture.h"
#include "cgame/art/cg_clut.h"
#include "cgame/cg_globals.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/view/cg_view_services.h"
#include "render/backend/r_thermal.h"

namespace {

// The tests drive vision sets as a frame does: set the client clock, run the blend step, then fill
// an empty scene and read its film and rim-light values. The fixture registers small vision texts
// and puts base in slot 0, so brightness 0.2 and the default rim pitch of -44.5 are what shows
// where no set acts. Sets are looked up by name, applied to client 0, and checked in the blend
// record or in the scene. The clock has to move before the blend step, which takes no time of its
// own.
constexpr int32_t kThermalVision = 0x8;

class VisionSetTest : public q7test::CgArtTest {
 protected:
  void SetUp() override {
    CgArtTest::SetUp();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    vision_ = CG_GetVisionState(0);
    // The vision state and the loaded sets are global and outlive a case, so both are cleared
    // before anything is loaded.
    CG_ResetVisionState(vision_);
    CG_ClearVisionSets();
    AddRawFile("vision/base.vision", "r_filmEnable 1\nr_filmBrightness 0.2\n");
    AddRawFile("vision/dim.vision", "r_filmEnable 1\nr_filmBrightness -0.5\nr_rimLight0Pitch 10\n");
    AddRawFile("vision/bright.vision", "r_filmEnable 1\nr_filmBrightness 0.8\n");
    AddRawFile("vision/thermal.vision", "r_filmEnable 1\nr_filmInvert 1\nr_filmBrightness 0.4\n");
    At(1000);
    // Duration 0 puts base in place at once; a blend still running here would mix into the
    // brightness the cases expect.
    ASSERT_TRUE(CG_SetVisionSlot(vision_, 0, "base", 0, 1000));
  }
  static void At(int32_t time) { cgameGlob[0].time = time; }
  static uint16_t Set(const char* name) {
    uint16_t set = CG_VISION_SET_NONE;
    // A failed lookup is reported but does not stop the case: the caller then gets
    // CG_VISION_SET_NONE.
    EXPECT_TRUE(CG_VisionSetFind(name, &set)) << name;
    return set;
  }
  // What the view's scene receives this frame, after the frame's blend step.
  CgSceneVision Frame(int32_t time, bool defaultVision = false, int direction = 0) {
    // The clock goes first, so that the blend step and the scene belong to the same moment. The
    // scene starts zeroed, and the aim fade of 1 leaves the film values unscaled.
    At(time);
    CG_UpdateVisionBlend(0, defaultVision, direction);
    CgSceneVision scene{};
    CG_ApplyVisionToScene(0, &scene, vision_, false, 1.0f, 1.0f);
    return scene;
  }
  static const VisionSetBlend& Blend() { return *CG_GetVisionSetBlend(0); }
  VisionState* vision_ = nullptr;
};

TEST_F(VisionSetTest, ASetFadesInOverTheSlotsVisionAndAResetFadesItOut) {
  CG_VisionSetApply(0, Set("dim"), 1000, CG_VISION_SET_ALL_PARTS);
  // Brightness 0.2 (the slot) to -0.5 (the set) along a smoothstep.
  const struct {
    int32_t time;
    float brightness;
  } fadeIn[] = {{1000, 0.2f}, {1250, 0.2f - 0.7f * 0.15625f}, {1500, -0.15f}, {2000, -0.5f}, {2600, -0.5f}};
  // The fade runs from 1000 to 2000. At 1250 t is 0.25, and 3 * 0.0625 - 2 * 0.015625 = 0.15625 of
  // the way from 0.2 to -0.5 gives 0.090625. Past the end the set stays whole.
  for (const auto& c : fadeIn) EXPECT_FLOAT_EQ(Frame(c.time).brightness, c.brightness) << c.time;
  At(3000);
  // The reset takes seconds while the blend keeps milliseconds: 2.0 at 3000 ends at 5000. The
  // current set moves to previous, and the fade runs from it back to the slot's vision.
  CG_ResetVisionSetBlend(0, 2.0f);
  EXPECT_EQ(Blend().previous, Set("dim"));
  EXPECT_EQ(Blend().current, CG_VISION_SET_NONE);
  EXPECT_EQ(Blend().second, CG_VISION_SET_NONE);
  EXPECT_EQ(Blend().startTime, 3000);
  EXPECT_EQ(Blend().endTime, 5000);
  EXPECT_EQ(Blend().partMask, CG_VISION_SET_ALL_PARTS);
  const struct {
    int32_t time;
    float brightness;
  } fadeOut[] = {{3000, -0.5f}, {4000, -0.15f}, {5000, 0.2f}, {9000, 0.2f}};
  for (const auto& c : fadeOut) EXPECT_FLOAT_EQ(Frame(c.time).brightness, c.brightness) << c.time;
  // With no set active a reset changes nothing.
  At(9500);
  // The finished fade still names dim as previous. Were the times restarted here, dim would flash
  // back at full strength and fade out a second time.
  CG_ResetVisionSetBlend(0, 1.0f);
  EXPECT_EQ(Blend().previous, Set("dim"));
  EXPECT_EQ(Blend().startTime, 3000);
  EXPECT_FLOAT_EQ(Frame(9500).brightness, 0.2f);
}

TEST_F(VisionSetTest, AResetOverNoTimeOrABadTimeEndsAtOnceAndALongOneDoesNotWrap) {
  // Zero, negative and NaN times end the fade at its start, 1000. The huge one is held to 24
  // hours, 86400000 ms, so the end of 86401000 still fits an int32_t.
  const struct {
    float seconds;
    int32_t end;
  } cases[] = {
      {0.0f, 1000}, {-2.0f, 1000}, {std::nanf(""), 1000}, {1e30f, 1000 + 24 * 3600 * 1000}, {0.25f, 1250},
  };
  for (const auto& c : cases) {
    // A fade of 0 makes dim whole at once, so each reset starts from a full set.
    CG_VisionSetApply(0, Set("dim"), 0, CG_VISION_SET_ALL_PARTS);
    CG_ResetVisionSetBlend(0, c.seconds);
    EXPECT_EQ(Blend().endTime, c.end) << c.seconds;
    // The clock still stands at 1000: a fade with time left has not moved from -0.5, while one
    // that ended at once already shows the slot's 0.2.
    EXPECT_FLOAT_EQ(Frame(1000).brightness, c.end == 1000 ? 0.2f : -0.5f) << c.seconds;
  }
}

TEST_F(VisionSetTest, ASetChangesOnlyThePartsItsMaskNames) {
  const struct {
    uint8_t mask;
    float brightness, rimPitch;
  } cases[] = {
      {CG_VISION_SET_ALL_PARTS, -0.5f, 10.0f},
      {1, -0.5f, -44.5f},   // the film alone
      {16, 0.2f, 10.0f},    // the rim light alone
      {0, 0.2f, -44.5f},
  };
  // Dim differs from base in two parts, brightness -0.5 and rim pitch 10. A part left out of the
  // mask keeps the slot's 0.2 or the default -44.5.
  for (const auto& c : cases) {
    CG_VisionSetApply(0, Set("dim"), 0, c.mask);
    const CgSceneVision scene = Frame(2000);
    EXPECT_FLOAT_EQ(scene.brightness, c.brightness) << int(c.mask);
    EXPECT_FLOAT_EQ(scene.rimLight0Pitch, c.rimPitch) << int(c.mask);
    // A reset over no time leaves no set active, so the next mask is not judged against a fade
    // from this one.
    CG_ResetVisionSetBlend(0, 0.0f);
  }
}

TEST_F(VisionSetTest, WhileTheDefaultVisionShowsTheSecondSetMixesInByTheFadesShare) {
  CG_VisionSetApply(0, Set("dim"), 1000, CG_VISION_SET_ALL_PARTS);
  CG_GetVisionSetBlend(0)->second = Set("bright");
  const struct {
    bool defaultVision;
    int direction;
    int32_t time;
    float weight;
  } cases[] = {
      {false, 1, 1500, 0.0f}, {true, 1, 1250, 0.25f}, {true, 1, 2000, 1.0f},
      {true, 0, 1250, 0.75f}, {true, 0, 2000, 0.0f},
  };
  // The weight is the plain share of the fade, not its smoothstep: at 1250 it is 0.25 going
  // forward and 1 - 0.25 = 0.75 going back. Without the default vision it is 0 whatever the time.
  for (const auto& c : cases) {
    Frame(c.time, c.defaultVision, c.direction);
    EXPECT_FLOAT_EQ(Blend().weight, c.weight) << c.defaultVision << " " << c.direction << " " << c.time;
  }
  // At the fade's end going forward the view is wholly the second set.
  EXPECT_FLOAT_EQ(Frame(2000, true, 1).brightness, 0.8f);
  EXPECT_FLOAT_EQ(Frame(2000, false, 1).brightness, -0.5f);
}

TEST_F(VisionSetTest, SetsLoadOnceByNameAndAMissingOneIsNone) {
  AddRawFile("vision/default.vision", "r_filmBrightness 9\n");
  const uint16_t dim = Set("dim");
  EXPECT_EQ(Set("DIM"), dim) << "names compare without case";
  // The 7 is a marker: a failed lookup must leave the caller's index untouched.
  uint16_t set = 7;
  EXPECT_FALSE(CG_VisionSetFind("missing", &set)) << "the default vision does not stand in";
  EXPECT_FALSE(CG_VisionSetFind("", &set));
  EXPECT_EQ(set, 7);
  // A missing override takes the one in place away.
  CG_SetVisionOverride(0, "dim");
  EXPECT_STREQ(CG_GetVisionOverride(0), "dim");
  // An override does not fade: the frame at the same clock time already shows dim whole.
  EXPECT_FLOAT_EQ(Frame(1000).brightness, -0.5f);
  CG_SetVisionOverride(0, "missing");
  EXPECT_STREQ(CG_GetVisionOverride(0), "");
  EXPECT_FLOAT_EQ(Frame(1000).brightness, 0.2f);
}

TEST_F(VisionSetTest, TheNamedSearchFindsOnlyLoadedSetsInAnyCase) {
  AddRawFile("vision/dim.vision", "r_filmBrightness -0.5\n");
  AddRawFile("vision/bright.vision", "r_filmBrightness 0.5\n");
  uint16_t found = 7;
  // Unlike CG_VisionSetFind, this search loads nothing, so it fails until the lookups below have
  // read the files.
  EXPECT_FALSE(CG_FindNamedRecord("dim", &found)) << "a file alone is no loaded set";
  const uint16_t dim = Set("dim");
  const uint16_t bright = Set("bright");
  struct Case {
    const char* name;
    bool found;
    uint16_t index;
  };
  const Case cases[] = {{"dim", true, dim},      {"BRIGHT", true, bright}, {"Dim", true, dim},
                        {"", false, 7},          {"missing", false, 7},    {"dimmer", false, 7}};
  // The index is set back to 7 before each search, so a miss shows as an unchanged value. "dimmer"
  // checks that the whole name counts, not a shared beginning.
  for (const Case& c : cases) {
    found = 7;
    EXPECT_EQ(CG_FindNamedRecord(c.name, &found), c.found) << c.name;
    EXPECT_EQ(found, c.index) << c.name;
  }
  EXPECT_FALSE(CG_FindNamedRecord(nullptr, &found));
}

TEST_F(VisionSetTest, TheTableRefusesASetPastItsLimit) {
  int loaded = 0;
  // The loop asks for one set more than the table holds, so exactly one lookup has to fail.
  for (int i = 0; i <= CG_MAX_VISION_SETS; i++) {
    const std::string name = "v" + std::to_string(i);
    AddRawFile(("vision/" + name + ".vision").c_str(), "r_filmEnable 1\n");
    uint16_t set = CG_VISION_SET_NONE;
    if (CG_VisionSetFind(name.c_str(), &set)) {
      // Indices are given out in load order from 0. Base, loaded into a slot by SetUp, takes no
      // place in this table.
      EXPECT_EQ(set, loaded);
      loaded++;
    }
  }
  EXPECT_EQ(loaded, CG_MAX_VISION_SETS);
  uint16_t set = CG_VISION_SET_NONE;
  EXPECT_TRUE(CG_VisionSetFind("v0", &set)) << "the loaded ones stay";
}

TEST_F(VisionSetTest, ThermalLaysItsSetOverTheViewOnlyOnTheFrameItChanges) {
  PlayerState& ps = cgameGlob[0].localPredictedState;
  ps.statusFlags = 0;
  // The update acts only when the thermal state changes, so it runs once with the bit clear to
  // make the next call a change.
  CG_UpdateThermalView(0);
  EXPECT_FALSE(Frame(1000).invert);
  ps.statusFlags = kThermalVision;
  CG_UpdateThermalView(0);
  EXPECT_TRUE(CG_IsThermalActive(0));
  EXPECT_TRUE(vision_->thermalVision) << "the vision slots see the thermal view";
  EXPECT_STREQ(CG_GetVisionOverride(0), CG_THERMAL_VISION);
  EXPECT_EQ(CG_GetClutState(0)->activeSlot, 1) << "the thermal colour table overrides the base one";
  EXPECT_TRUE(R_GetThermalState()->thermalOn);
  EXPECT_TRUE(R_GetThermalState()->thermalUsed);
  // The thermal view shows slot 3; the set lies over it once the slot holds a vision.
  ASSERT_TRUE(CG_SetVisionSlot(vision_, 3, "base", 0, 1000));
  CgSceneVision scene = Frame(1000);
  // Base does not invert, so a true value here can only come from the thermal set.
  EXPECT_TRUE(scene.invert);
  EXPECT_FLOAT_EQ(scene.brightness, 0.4f) << "the thermal set, at once";
  // Unchanged state: the override is not set again.
  CG_SetVisionOverride(0, "dim");
  CG_UpdateThermalView(0);
  EXPECT_STREQ(CG_GetVisionOverride(0), "dim");
  // Off: both overrides go at once; the renderer's latch stays.
  ps.statusFlags = 0;
  CG_UpdateThermalView(0);
  EXPECT_FALSE(CG_IsThermalActive(0));
  EXPECT_FALSE(vision_->thermalVision);
  EXPECT_STREQ(CG_GetVisionOverride(0), "");
  scene = Frame(1000);
  EXPECT_FALSE(scene.invert);
  EXPECT_FLOAT_EQ(scene.brightness, 0.2f) << "the slot's own vision is back";
  EXPECT_EQ(CG_GetClutState(0)->activeSlot, 0) << "the base colour table is back";
  EXPECT_FALSE(R_GetThermalState()->thermalOn);
  EXPECT_TRUE(R_GetThermalState()->thermalUsed);
  // An EMP jam keeps thermal off whatever the status says.
  ps.statusFlags = kThermalVision | static_cast<int32_t>(PSF_EMP_JAMMED);
  CG_UpdateThermalView(0);
  EXPECT_FALSE(CG_IsThermalActive(0));
}

}  // namespace
