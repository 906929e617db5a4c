// The code techniques of the renderer's first zone, loaded onto the Vulkan device (lavapipe
// without a GPU) as the engine loads them and drawn through the 2-D batch with the validation
// layers watching: the glyph materials read the glyph cache through its code texture, the copy
// replaces the target with the feedback image.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "database/db_mapzones.h"
#include "database/db_zonelist.h"
#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_sampler_states.h"
#include "render/backend/r_state_objects.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/game_zones_fixture.h"
#include "support/render_recording_fixture.h"
#include "support/test_fonts.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;
constexpr int kGlyphX = 8, kGlyphY = 6;  // where the glyph's top left texel lands

class CodeTechniqueVulkanTest : public GameZonesTest {
 protected:
  void SetUp() override {
    GameZonesTest::SetUp();
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    R_InitRasterizerStates();
    R_InitConstantBuffers();
    R_SetTextureFilterSettings();
    R_InitDynamicBuffers();
    R_InitBuiltinImages();
    R_ResetBackEndTextures();
    objectsBefore_ = R_GetZoneGpuObjectCount();
    const ZoneLoadRequest requests[] = {{"code_pre_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0},
                                        {"code_post_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0}};
    DB_LoadZones(requests, 2, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
    const float black[4] = {0, 0, 0, 1};
    ASSERT_TRUE(target_.Make(kWidth, kHeight, black));
    q7test::Prepare2DBackEnd(kWidth, kHeight);
    // The frame's code state starts from the renderer's template, as the back end's does.
    GfxCodeState* state = &R_GetBackEndState()->codeState;
    R_InitCodeState(state, R_GetCodeStateTemplate(), false);
    R_SetCodeStateTargetSize(state, kWidth, kHeight, false);
    R_SetViewportFullTarget(state);
  }
  void TearDown() override {
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      R_ForgetTess2DMaterial();
      R_ReleaseTess2DResources();
      DB_UnloadAllZones();
      EXPECT_EQ(R_GetZoneGpuObjectCount(), objectsBefore_) << "the zones' shaders go with them";
      R_ShutdownBuiltinImages();
      R_ShutdownDynamicBuffers();
      R_ReleaseSamplerStates();
      R_ShutdownConstantBuffers();
      R_ShutdownStateObjects();
      if (feedbackView_) Gpu_ReleaseView(feedbackView_);
      if (feedbackTexture_) Gpu_ReleaseTexture(feedbackTexture_);
      target_.Release();
    }
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    DatabaseTest::TearDown();
    Dvar_Shutdown();
  }

  // The zone's material of the name, with a technique for the 2-D batch.
  static const Material* ZoneMaterial(const char* name) {
    const Material* m = R_GetCodeMaterial(name);
    if (!m || R_IsCodeMaterial(m) || !m->techniqueSet || !m->techniqueSet->techniques[TESS2D_TECHNIQUE_TYPE]) {
      return nullptr;
    }
    return m;
  }

  // A glyph rasterised into the cache's atlas, and the atlas's coverage of the texel (x, y) of it.
  bool MakeGlyph() {
    if (!q7test::RegisterTestFonts()) return false;
    const FontHandle* font = R_RegisterFont(R_CONSOLE_FONT_NAME, 32);
    R_GetGlyph(font, 'W', &glyph_);
    return glyph_.width > 4 && glyph_.height > 4;
  }
  int Coverage(int x, int y) const {
    const GfxImage* atlas = R_GetGlyphCacheImage();
    const int ax = static_cast<int>(glyph_.texLeft * atlas->width + 0.5f) + x;
    const int ay = static_cast<int>(glyph_.texTop * atlas->height + 0.5f) + y;
    return atlas->pixels[size_t(ay) * atlas->width + ax];
  }
  void DrawGlyph(const Material* material) {
    R_TessQuad(material, kGlyphX, kGlyphY, glyph_.width, glyph_.height, glyph_.texLeft, glyph_.texTop, glyph_.texRight, glyph_.texBottom,
               0xFFFFFFFF);
    R_FlushTess2D();
  }

  q7test::OffscreenTarget target_;
  GlyphRecord glyph_ = {};
  GpuTexture* feedbackTexture_ = nullptr;
  GpuView* feedbackView_ = nullptr;
  int objectsBefore_ = 0;
};

struct Pixels {
  std::vector<uint8_t> bytes;
  const uint8_t* at(int x, int y) const { return &bytes[(size_t(y) * kWidth + x) * 4]; }
};

// Every glyph material of the zone draws the glyph from the cache's texture, read through code
// texture 78: white over black, the coverage technique leaves each pixel at its texel's coverage;
// the distance-field ones are full where the coverage is and black where it is not, and the
// glowing one shows its blue glow between.
TEST_F(CodeTechniqueVulkanTest, TheGlyphTechniquesDrawTheGlyphCache) {
  ASSERT_TRUE(MakeGlyph()) << "the glyph font is not installed";
  const GfxImageResource* code78 = R_GetBackEndState()->codeState.constants.textures[R_CODE_TEXTURE_FONT_CACHE];
  ASSERT_NE(code78, nullptr);
  ASSERT_NE(code78->shaderView, nullptr) << "the glyph cache is a built-in image with a view";
  EXPECT_EQ(code78, R_GetImageResourceOfImage(R_GetBuiltinImages()->glyphCache));

  struct Case {
    const char* material;
    int pixelHeight;
    bool styled;
  } cases[] = {{"fontcache", 32, false}, {"fontcache_sdf", 64, false}, {"fontcache_sdf_glow", 32, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.material);
    const Material* material = ZoneMaterial(c.material);
    ASSERT_NE(material, nullptr) << "the zone gives the material with a 2-D technique";
    EXPECT_EQ(R_GetFontCacheMaterial(c.pixelHeight, c.styled), material) << "text draws with the zone's material";
    const float black[4] = {0, 0, 0, 1};
    Gpu_ClearRenderTargetView(nullptr, target_.view, black);
    R_SetCodeConstant(&R_GetBackEndState()->codeState, CONST_SRC_CODE_CODE_MESH_ARG_3, 0, 0, 1, 1);
    DrawGlyph(material);
    const Pixels p = {target_.Read()};
    ASSERT_EQ(p.bytes.size(), size_t{kWidth} * kHeight * 4);
    int full = 0, glowing = 0;
    for (int y = 0; y < glyph_.height; y++) {
      for (int x = 0; x < glyph_.width; x++) {
        const uint8_t* px = p.at(kGlyphX + x, kGlyphY + y);
        const int a = Coverage(x, y);
        if (a == 0) {
          EXPECT_EQ(px[0] + px[1] + px[2], 0) << "outside the glyph at " << x << "," << y;
        }
        if (strcmp(c.material, "fontcache") == 0) {
          EXPECT_NEAR(px[0], a, 1) << x << "," << y;
        } else if (a == 255) {
          EXPECT_EQ(px[0], 255) << "inside the outline at " << x << "," << y;
        }
        full += a == 255;
        glowing += px[2] > px[0] + 64;
      }
    }
    EXPECT_GT(full, 0);
    if (c.styled) {
      EXPECT_GT(glowing, 0) << "the glow colour shows below the outline";
    } else {
      EXPECT_EQ(glowing, 0);
    }
    EXPECT_EQ(p.at(kWidth - 1, kHeight - 1)[0], 0) << "nothing outside the quad";
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The copy replaces what is there with the feedback image, its alpha included: blending would
// have mixed in the clear colour.
TEST_F(CodeTechniqueVulkanTest, TheCopyTechniqueReplacesTheTarget) {
  const Material* material = ZoneMaterial("feedbackreplace");
  ASSERT_NE(material, nullptr);
  const uint8_t texel[4] = {10, 200, 30, 128};
  GpuTextureDesc desc = {1, 1, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
  feedbackTexture_ = Gpu_CreateTexture(&desc, texel);
  ASSERT_NE(feedbackTexture_, nullptr);
  feedbackView_ = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, feedbackTexture_, GPU_FORMAT_UNKNOWN);
  GfxImageResource feedback = {feedbackTexture_, feedbackView_, 1, 1, 1, 0, "feedback"};
  R_GetBackEndState()->codeState.constants.textures[12] = &feedback;
  const float blue[4] = {0, 0, 1, 1};
  Gpu_ClearRenderTargetView(nullptr, target_.view, blue);
  R_TessQuad(material, 4, 4, 16, 8, 0, 0, 1, 1, 0xFFFFFFFF);
  R_FlushTess2D();
  const Pixels p = {target_.Read()};
  ASSERT_EQ(p.bytes.size(), size_t{kWidth} * kHeight * 4);
  for (int y = 4; y < 12; y++) {
    for (int x = 4; x < 20; x++) {
      const uint8_t* px = p.at(x, y);
      EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{10, 200, 30, 128})) << x << "," << y;
    }
  }
  EXPECT_EQ(p.at(2, 2)[2], 255) << "the clear colour around the quad";
  R_GetBackEndState()->codeState.constants.textures[12] = nullptr;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
