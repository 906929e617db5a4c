#include "render/frontend/r_sun_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "frontend_dvar_fixture.h"

namespace {

using SunFileTest = FrontEndDvarTest;

TEST_F(SunFileTest, TheSettingsBecomeTheSunRecordsUnits) {
  const char* file =
      "0xC3E2E9D1 \"\"\n0xB941167D \"20\"\n0xB4A7C194 \"\"\n0x2A49B0B5 \"300\"\n0x7DE82C19 \"60\"\n"
      "0x528D338B \"1000\"\n0x5950A2C7 \"90\"\n0xFC2AA812 \"0.5\"\n0xD6522C7C \"0.0015\"\n0x55AFF2DD \"2.0004\"\n"
      "0x6630EE78 \"0\"\n0x79C38176 \"60\"\n0xB815D810 \"0.25\"\n0xE280A1B5 \"0.25\"\n0xCB7EFC5C \"1\"\n"
      "0x192BA3A8 \"90\"\n0xF7301B86 \"0\"\n0xAC314532 \"1\"\n0x60171D85 \"60\"\n0xCB721D2C \"0.0004\"\n"
      "0x5C8B7059 \"-90 0 0\"\n";
  ASSERT_TRUE(Dvar_LoadListFromText(R_GetSunDvarTable(), GFX_SUN_DVAR_COUNT, file, "sun/t.sun"));
  GfxSunSettings sun;
  std::memset(&sun, 0xEE, sizeof(sun));
  R_SetSunFromDvars(&sun);
  EXPECT_EQ(sun.valid, 1u);
  EXPECT_EQ(sun.sunMaterial, nullptr) << "an empty name is no material";
  EXPECT_EQ(sun.flareMaterial, nullptr);
  EXPECT_EQ(sun.sunSize, 20.0f);
  EXPECT_EQ(sun.flareHalfSize1, 150.0f);
  EXPECT_NEAR(sun.cosFlareAngle1, 0.5f, 1e-6f);
  EXPECT_EQ(sun.flareHalfSize2, 500.0f);
  EXPECT_NEAR(sun.cosFlareAngle2, 0.0f, 1e-6f);
  EXPECT_EQ(sun.flareIntensity, 0.5f);
  EXPECT_EQ(sun.flareFadeInMs, 2) << "1.5 ms rounds up";
  EXPECT_EQ(sun.flareFadeOutMs, 2000);
  EXPECT_NEAR(sun.effects[0].cosBeginAngle, 1.0f, 1e-6f);
  EXPECT_NEAR(sun.effects[0].cosFullAngle, 0.5f, 1e-6f);
  EXPECT_EQ(sun.effects[0].amount, 0.25f);
  EXPECT_EQ(sun.effects[0].fadeInMs, 250);
  EXPECT_EQ(sun.effects[0].fadeOutMs, 1000);
  EXPECT_NEAR(sun.effects[1].cosBeginAngle, 0.0f, 1e-6f);
  EXPECT_EQ(sun.effects[1].fadeInMs, 60000);
  EXPECT_EQ(sun.effects[1].fadeOutMs, 0);
  // Pitch -90 looks straight up.
  EXPECT_NEAR(sun.direction[0], 0.0f, 1e-6f);
  EXPECT_NEAR(sun.direction[2], 1.0f, 1e-6f);
}

// The defaults saved whole: 21 lines in table order, the sun's angles last.
TEST_F(SunFileTest, TheDefaultsSaveAsTwentyOneLinesInTableOrder) {
  char text[GFX_SUN_FILE_BYTES];
  ASSERT_TRUE(Dvar_WriteListToText(R_GetSunDvarTable(), GFX_SUN_DVAR_COUNT, text, sizeof(text)));
  const std::string saved = text;
  const std::string head = "0xC3E2E9D1 \"sun\"\n0xB941167D \"16\"\n0xB4A7C194 \"sun_flare\"\n";
  const std::string tail = "0xCB721D2C \"3\"\n0x5C8B7059 \"0 0 0\"\n";
  EXPECT_EQ(saved.substr(0, head.size()), head);
  EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
  int lines = 0;
  for (char c : saved) lines += c == '\n';
  EXPECT_EQ(lines, GFX_SUN_DVAR_COUNT);
  // A material name too long for the file: the save fails whole.
  Dvar_SetString(Dvar_FindByHash(0xC3E2E9D1), std::string(8000, 'm').c_str());
  EXPECT_FALSE(R_SaveSunFile("long"));
}

TEST_F(SunFileTest, OnlyPlainFileNamesAreRead) {
  for (const char* name : {"../escape", "sub/dir", "back\\slash", ""}) {
    EXPECT_FALSE(R_LoadSunFile(name)) << name;
    EXPECT_FALSE(R_SaveSunFile(name)) << name;
  }
}

}  // namespace
