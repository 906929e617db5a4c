// The client game's settings as the client's start-up leaves them: found by the hash of their
// name, with the type and default the client game reads, the shared ones once.

#include "cgame/cg_dvars.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "cg_test_process.h"

namespace {

TEST(ClientGameDvarsTest, SettingsAreFoundByTheHashOfTheirNames) {
  q7test::CgTestProcess();
  // The client's start-up registers them; an earlier test's fixture may have shut the settings
  // down since.
  CG_RegisterDvars();
  struct Case {
    const char* name;
    uint32_t hash;
    uint8_t type;
  };
  // The hash holds where the name beside it hashes otherwise.
  const Case cases[] = {
      {"unlockIgnoreRank", 0x5BCE8540, DVAR_TYPE_INT},
      {"debugInfoDisplay", 0x6E02961D, DVAR_TYPE_ENUM},
      {"chatPosition", 0x423F9756, DVAR_TYPE_VEC2},
      {"tracerColorA", 0xF87CDB74, DVAR_TYPE_VEC4},
      {"overheadNameShadow", 0xB6C79C09, DVAR_TYPE_COLOR},
      {"chatHidden", 0x75BA7B5C, DVAR_TYPE_BOOL},
      {"movementFoliageSound", 0x62DB485F, DVAR_TYPE_STRING},
      {"barrelSpinMaxSpeed", 0x58E611B5, DVAR_TYPE_FLOAT},
      {"adsVisionBlendDisabled", 0xEA59D35B, DVAR_TYPE_BOOL},
      {"worldMarkerClampCorners", 0xE4AECC14, DVAR_TYPE_BOOL},
      {"worldMarkerMaxSize", 0xD99F94A0, DVAR_TYPE_FLOAT},
      {"cg_stanceHeightStand", 0x87497392, DVAR_TYPE_FLOAT},
  };
  for (const Case& c : cases) {
    const Dvar* d = Dvar_FindByHash(c.hash);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->type, c.type) << c.name;
  }
  // The defaults: the tests before this one may have changed the values.
  EXPECT_EQ(g_cgDvars.chatLineTime->reset.integer, 12000);
  EXPECT_EQ(g_cgDvars.chatLineCount->domain.integer.max, 8);
  EXPECT_FLOAT_EQ(g_cgDvars.cg_fovSecondary->reset.value, 65.0f);
  EXPECT_STREQ(g_cgDvars.movementFoliageSound->reset.string, "movement_foliage");
  EXPECT_STREQ(Dvar_ValueToString(g_cgDvars.debugSoundDisplay, g_cgDvars.debugSoundDisplay->reset), "None");
  EXPECT_FLOAT_EQ(g_cgDvars.tracerColorB->reset.vector[1], 0.75f);
  EXPECT_FLOAT_EQ(g_cgDvars.lightingColorB->reset.vector[0], 255.0f);
  EXPECT_EQ(g_cgDvars.chatHidden->flags & DVAR_ARCHIVE, DVAR_ARCHIVE);
  // The marker sizes stay above 0; the label offset may go either way.
  EXPECT_TRUE(g_cgMarkerDvars.worldMarkerClampCorners->reset.enabled);
  EXPECT_GT(g_cgMarkerDvars.worldMarkerIconWidth->domain.value.min, 0.0f);
  EXPECT_FLOAT_EQ(g_cgMarkerDvars.worldMarkerLabelOffsetY->reset.value, -5.33f);
  EXPECT_FLOAT_EQ(g_cgMarkerDvars.worldMarkerCentreFadeRadius->domain.value.max, 2000.0f);
  EXPECT_FLOAT_EQ(g_cgMarkerDvars.cg_stanceHeightCrouch->reset.value, 56.0f);
}

// The debug graphs' sample count is registered twice, and a setting the core owns too is
// registered again: one variable each, the value a user gave kept, no error.
TEST(ClientGameDvarsTest, ASecondRegistrationOfAHashIsTheSameVariable) {
  q7test::CgTestProcess();
  CG_RegisterDvars();  // the first registration, whatever an earlier test shut down
  const Dvar* samples = Dvar_FindByHash(0xDB419D16);
  EXPECT_EQ(samples, g_cgDvars.debugGraphSamples);
  Dvar_SetIntByHash(0xDB419D16, "", 64);
  const Dvar* menuInput = Dvar_FindByHash(0x58E43615);
  CG_RegisterDvars();
  EXPECT_EQ(Dvar_FindByHash(0xDB419D16), samples);
  EXPECT_EQ(Dvar_GetInt(samples), 64);
  EXPECT_EQ(Dvar_FindByHash(0x58E43615), menuInput);
  EXPECT_EQ(g_cgDvars.menuInputMode, menuInput);
}

}  // namespace
