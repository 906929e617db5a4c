/*
 * Checks which slots of the code state's texture table the set-up fills, and with which image,
 * sampler and name. Both tests read the table through R_GetCodeStateTemplate, whose constants are
 * shared and outlive a test, so a value planted there has to be taken out again. The second test
 * makes the built-in images on the recording device, sets up the slots, then shuts the images down
 * and counts the recorded releases.
 */
#include "render/backend/r_code_textures.h"

#include <gtest/gtest.h>

#include <string>

#include "render/backend/r_code_state.h"
#include "render/backend/r_rendertarget.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material_types.h"
#include "support/render_recording_fixture.h"

namespace {

TEST(CodeTexturesTest, SetupWritesTheListedSlotsOnly) {
  GfxCodeConstants& constants = R_GetCodeStateTemplate()->constants;
  GfxImageResource earlier = {};
  // Slot 4 is not listed, so this pointer and its sampler must survive the set-up.
  constants.textures[4] = &earlier;
  constants.samplers[4] = 0x33;
  constants.textures[12] = &earlier;  // listed: its image goes back to none
  R_ResetBackEndTextures();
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
  // An empty name does not mark an unlisted slot: 1 and 3 have none and still get their samplers.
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
  // Indices just outside the table, on both sides, give an empty string and not null, since
  // std::string is built from the result.
  EXPECT_EQ(std::string(R_GetCodeTextureName(-1)), "");
  EXPECT_EQ(std::string(R_GetCodeTextureName(GFX_CODE_TEXTURE_COUNT)), "");
  // The planted image lives on this test's stack, so its address must not stay in the shared
  // template.
  constants.textures[4] = nullptr;
}

// The built-in images are made with the device resources, each with its texture and view, and
// the set-up puts them into their slots: "$white" in slot 1 with sampler 0x01, the glyph cache,
// as large as the glyph atlas, in slot 78 with 0x02. They go with the device.
TEST_F(RecordingDeviceTest, BuiltinImagesFillTheirCodeTextureSlots) {
  R_InitBuiltinImages();
  R_ResetBackEndTextures();
  const GfxCodeConstants& constants = R_GetCodeStateTemplate()->constants;
  const struct {
    int slot;
    const char* image;
  } cases[] = {{0, "$black"}, {1, "$white"}, {2, "$identitynormalmap"}, {R_CODE_TEXTURE_FONT_CACHE, "$font_cache"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const GfxImageResource* resource = constants.textures[c.slot];
    ASSERT_NE(resource, nullptr);
    EXPECT_NE(resource->texture, nullptr);
    EXPECT_NE(resource->shaderView, nullptr);
    // The cast from resource to image holds only while the resource is the first member of
    // GfxImage.
    EXPECT_STREQ(reinterpret_cast<const GfxImage*>(resource)->name, c.image);
  }
  EXPECT_EQ(constants.samplers[1], 0x01);
  EXPECT_EQ(constants.samplers[R_CODE_TEXTURE_FONT_CACHE], 0x02);
  const GfxImage* glyphs = R_GetBuiltinImages()->glyphCache;
  EXPECT_EQ(glyphs->width, R_GetGlyphCacheImage()->width);
  EXPECT_EQ(glyphs->height, R_GetGlyphCacheImage()->height);
  EXPECT_EQ(R_GetBuiltinImages()->daltonize->depth, 32);

  // Drops what creation recorded, so the counts below are the shutdown's own: one texture and one
  // view for each of eight images.
  Gpu_ClearRecords();
  R_ShutdownBuiltinImages();
  EXPECT_EQ(Gpu_CountRecords("ReleaseTexture"), 8);
  EXPECT_EQ(Gpu_CountRecords("ReleaseView"), 8);
  EXPECT_EQ(R_GetBuiltinImages()->white, nullptr);
}

}  // namespace
