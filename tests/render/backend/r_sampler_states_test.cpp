/*
 * Checks how filter settings become filter codes, how codes decode into sampler descriptions, and
 * how a sampler byte selects among them. The settings are dvars; R_SetTextureFilterSettings
 * carries them into the codes, so it runs after a change and before the codes are read.
 */
#include "render/backend/r_sampler_states.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "render/backend/r_state_cache.h"
#include "support/render_recording_fixture.h"

namespace {

class SamplerStatesTest : public RecordingDeviceTest {
 protected:
  void TearDown() override {
    // Goes before the base teardown, so the state objects are released ahead of the fixture's
    // device.
    R_ReleaseSamplerStates();
    RecordingDeviceTest::TearDown();
  }
};

constexpr uint32_t kMaxAniso = 0x168987A1, kMipMode = 0x239CF2A0, kForcePoint = 0x32DCE893;

// Bits 8 to 11 hold the minification filter, 1 for point and 2 for linear: 0x1101 gives 1.
uint32_t MinFilter(uint32_t code) { return (code >> 8) & 15; }

TEST_F(SamplerStatesTest, DefaultsGiveAnisotropicTrilinearForTheHighLevels) {
  R_SetTextureFilterSettings();
  // Group 2, level 6: linear mips, anisotropic, 16.
  GfxSamplerDesc d = R_DecodeFilterCode(R_GetFilterCode(22));
  // An entry is group * 8 + level, so 22 is 2 * 8 + 6; 0x55 is Direct3D's anisotropic filter.
  EXPECT_EQ(d.filter, 0x55);
  EXPECT_EQ(d.maxAnisotropy, 16u);
  // Level 5 compares.
  d = R_DecodeFilterCode(R_GetFilterCode(13));
  EXPECT_EQ(d.filter & 0x80, 0x80);
  EXPECT_EQ(d.maxAnisotropy, 1u);
  // Levels 0, 1 and 7 are point filtered; group 0 has no mips.
  EXPECT_EQ(R_DecodeFilterCode(R_GetFilterCode(7)).filter, 0);
  EXPECT_EQ(R_GetFilterCode(0), 0x1101u);
}

TEST_F(SamplerStatesTest, SettingsChangeTheFilterCodes) {
  const struct {
    const char* what;
    int maxAniso;
    const char* mipMode;
    bool forcePoint;
    int entry;
    uint32_t minFilter;
    // In Direct3D's numbering 0x14 is linear with point mips, 0x15 linear with linear mips and 0
    // point throughout.
    uint8_t filter;
    uint32_t aniso;
  } cases[] = {
      {"anisotropy 1 makes level 3 linear", 1, "Unchanged", false, 11, 2, 0x14, 1},
      {"anisotropy 1 makes level 6 linear", 1, "Unchanged", false, 22, 2, 0x15, 1},
      {"anisotropy 1 makes level 2 linear", 1, "Unchanged", false, 18, 2, 0x15, 1},
      {"mipmaps off, level 2: the linear base", 16, "Force Mipmaps Off", false, 18, 2, 0x14, 1},
      {"forced bilinear keeps point mips", 16, "Force Bilinear", false, 17, 1, 0x0, 1},
      {"forced point", 16, "Unchanged", true, 22, 1, 0x0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets all three dvars, so nothing carries over from the one before.
    Dvar_SetIntByHash(kMaxAniso, "", c.maxAniso);
    Dvar_SetFromStringByHash(kMipMode, "", c.mipMode, DVAR_SOURCE_INTERNAL);
    Dvar_SetBoolByHash(kForcePoint, "", c.forcePoint);
    R_SetTextureFilterSettings();
    uint32_t code = R_GetFilterCode(c.entry);
    EXPECT_EQ(MinFilter(code), c.minFilter);
    GfxSamplerDesc d = R_DecodeFilterCode(code);
    EXPECT_EQ(d.filter, c.filter);
    EXPECT_EQ(d.maxAnisotropy, c.aniso);
  }
}

TEST_F(SamplerStatesTest, SamplerBytesChooseEntryAndClamping) {
  R_SetTextureFilterSettings();
  GfxSamplerDesc d;
  // The low five bits pick the entry and the top three clamp one axis each: 0xE0 clamps all axes
  // (3), 0x40 only V, leaving the others wrapped (1).
  ASSERT_TRUE(R_GetSamplerDesc(0xE0 | 6, &d));
  GfxSamplerDesc entry = R_DecodeFilterCode(R_GetFilterCode(6));
  EXPECT_EQ(d.filter, entry.filter);
  EXPECT_EQ(d.maxAnisotropy, entry.maxAnisotropy);
  EXPECT_EQ(d.addressU, 3);
  EXPECT_EQ(d.addressV, 3);
  EXPECT_EQ(d.addressW, 3);
  ASSERT_TRUE(R_GetSamplerDesc(0x40 | 2, &d));
  EXPECT_EQ(d.addressU, 1);
  EXPECT_EQ(d.addressV, 3);
  EXPECT_EQ(d.addressW, 1);
  // 56 & 31 is 24, the start of group 3.
  EXPECT_FALSE(R_GetSamplerDesc(56, &d));
  EXPECT_EQ(R_GetSamplerStateObject(56), nullptr);
  ASSERT_TRUE(R_GetSamplerDesc(R_SAMPLER_BORDER, &d));
  EXPECT_EQ(d.addressU, 4);
  EXPECT_EQ(d.addressW, 4);
  EXPECT_EQ(d.borderColour[3], 0.0f);
  int objects = 0;
  for (int s = 0; s < R_SAMPLER_STATE_COUNT; s++) objects += R_GetSamplerStateObject(uint8_t(s)) != nullptr;
  // A group covers 8 levels times 8 clamp combinations, 64 bytes, so 193 objects remain.
  EXPECT_EQ(objects, 256 - 64 + 1) << "group 3 has only the border sampler";
}

}  // namespace
