#include "render/backend/r_code_textures.h"

#include <gtest/gtest.h>

#include <string>

#include "render/backend/r_code_state.h"
#include "render/backend/r_rendertarget.h"

namespace {

TEST(CodeTexturesTest, SetupWritesTheListedSlotsOnly) {
  GfxCodeConstants& constants = R_GetCodeStateTemplate()->constants;
  GfxImageResource earlier = {};
  constants.textures[4] = &earlier;
  constants.samplers[4] = 0x33;
  constants.textures[12] = &earlier;  // listed: its image goes back to none
  R_SetupCodeTextures();
  const struct {
    int slot;
    uint8_t sampler;
    const char* name;
  } cases[] = {
      {1, 0x01, ""},  {3, 0xE2, ""},
      {6, 0x65, "shadowmapSamplerSun"},  {12, 0x62, "feedbackSampler"},
      {20, 0x00, "attenuationSampler"},  {27, 0x62, "cucolorisSampler3"},
      {46, 0xE1, "TEXTURE_SRC_CODE_POINT_CLAMP"},  {57, 0x65, "defaultDepth"},
      {R_CODE_TEXTURE_FONT_CACHE, 0x02, "fontcache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(constants.samplers[c.slot], c.sampler);
    EXPECT_EQ(std::string(R_GetCodeTextureName(c.slot)), c.name);
  }
  EXPECT_EQ(constants.textures[4], &earlier);
  EXPECT_EQ(constants.samplers[4], 0x33);
  EXPECT_EQ(constants.textures[12], nullptr);
  EXPECT_EQ(constants.textures[18], R_GetRenderTarget(R_RENDERTARGET_POST_EFFECT_0)->image);
  EXPECT_EQ(constants.textures[70], R_GetRenderTarget(R_RENDERTARGET_UI3D)->image);
  EXPECT_EQ(std::string(R_GetCodeTextureName(-1)), "");
  EXPECT_EQ(std::string(R_GetCodeTextureName(GFX_CODE_TEXTURE_COUNT)), "");
  constants.textures[4] = nullptr;
}

}  // namespace
