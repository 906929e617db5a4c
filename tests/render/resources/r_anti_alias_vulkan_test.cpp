// Anti-aliasing drawn by the Vulkan device: FXAA and SMAA 1x leave a flat picture unchanged and
// soften a hard diagonal edge into in-between values along it, leaving the picture away from
// it as it was; and the programs of every screen-space pass fit on the device together.

#include <gtest/gtest.h>

#include "render/resources/post/r_anti_alias.h"

#include "render/backend/r_device_lock.h"
#include "render/backend/r_frame_copy.h"
#include "render/resources/post/r_dof.h"
#include "render/resources/post/r_sss.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_passes.h"
#include "render/resources/post/r_post_view.h"
#include "r_post_vulkan_fixture.h"

namespace {

// Uploads known pixels into one LDR target, runs the real anti-aliasing or border draws on the
// device, then reads a target back and compares its texels on the CPU. ReadLdr gives each pixel as
// one 32-bit word, so results can be checked directly against the arrays that were uploaded. The
// view and the targets carry over from one draw to the next within a test, and FXAA writes into
// its source as well as its destination. For that reason each round uploads kSource again before
// it draws.
class AntiAliasVulkanTest : public PostVulkanTest {
 protected:
  static constexpr GfxRenderTargetId kSource = R_RENDERTARGET_LDR_SCENE_PINGPONG_1;
  // Also passed as the intermediate target below; FXAA and SMAA 1x draw nothing into an
  // intermediate, so sharing it does not disturb their result.
  static constexpr GfxRenderTargetId kDestination = R_RENDERTARGET_LDR_SCENE_PINGPONG_0;
  static std::vector<uint32_t> ReadLdr(GfxRenderTargetId id) {
    const GfxRenderTarget* t = Target(id);
    const std::vector<uint8_t> bytes = ReadBytes(t->image->texture, t->width, t->height, GPU_FORMAT_R8G8B8A8_UNORM);
    std::vector<uint32_t> out(bytes.size() / 4);
    // Red is the first byte in memory and so the low byte of the word on a little-endian host:
    // 0xFF4080C0 is red C0, green 80, blue 40, opaque. An empty read back skips the copy and is
    // caught by the size checks of the callers.
    if (!out.empty()) memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
};

TEST_F(AntiAliasVulkanTest, FlatPicturesStayAndHardEdgesSoften) {
  std::vector<uint32_t> flat(size_t{kWidth} * kHeight, 0xFF4080C0u);
  // White above the diagonal x = 2 y, black below.
  std::vector<uint32_t> edge(size_t{kWidth} * kHeight);
  for (uint32_t y = 0; y < kHeight; y++) {
    // In row 10, x = 20 is still black and x = 21 is the first white pixel.
    for (uint32_t x = 0; x < kWidth; x++) edge[size_t{y} * kWidth + x] = x > 2 * y ? 0xFFFFFFFFu : 0xFF000000u;
  }
  for (uint16_t mode : {R_AA_FXAA, R_AA_SMAA_1X}) {
    SCOPED_TRACE(mode);
    View().antiAliasMode = mode;
    Upload(kSource, flat.data(), 4);
    ASSERT_TRUE(R_AntiAlias(&View(), kSource, R_RENDERTARGET_LDR_SCENE_PINGPONG_0, kDestination));
    EXPECT_EQ(ReadLdr(kDestination), flat);

    Upload(kSource, edge.data(), 4);
    R_AntiAlias(&View(), kSource, R_RENDERTARGET_LDR_SCENE_PINGPONG_0, kDestination);
    const std::vector<uint32_t> out = ReadLdr(kDestination);
    ASSERT_EQ(out.size(), edge.size());
    int softened = 0;
    // The top and bottom eight rows are left out of the comparison.
    for (uint32_t y = 8; y < kHeight - 8; y++) {
      for (uint32_t x = 0; x < kWidth; x++) {
        const size_t i = size_t{y} * kWidth + x;
        const int red = static_cast<int>(out[i] & 0xFF);
        // Signed columns from the diagonal: in row 10, x = 16 to 24 gives -4 to 4, the band where
        // filtering may change a pixel. Outside it the texel must match exactly.
        const int distance = static_cast<int>(x) - 2 * static_cast<int>(y);
        if (distance > 4 || distance < -4) {
          // Values within 8 of black or white do not count as softened.
          EXPECT_EQ(out[i], edge[i]) << "away from the edge at " << x << ", " << y;
        } else if (red > 8 && red < 247) {
          softened++;
        }
      }
    }
    EXPECT_GT(softened, static_cast<int>(kHeight) / 2) << "most rows of the edge get in-between values";
    std::vector<float> red;
    // The input is black and white, so the red channel alone, scaled to 0..1, stands for the
    // picture.
    for (uint32_t texel : out) red.push_back((texel & 0xFF) / 255.0f);
    ExpectLikePassPicture(mode == R_AA_FXAA ? "fxaa_edge" : "smaa_edge", red, kWidth, kHeight);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A view smaller than its target gets black strips just outside its rectangle on the edges of
// the mask; its own pixels and the target beyond the strips keep what they held. FXAA frames its
// source so before filtering.
TEST_F(AntiAliasVulkanTest, ViewBorderFramesASmallerViewOnTheMaskedEdges) {
  const std::vector<uint32_t> flat(size_t{kWidth} * kHeight, 0xFF4080C0u);
  constexpr int X0 = 64, Y0 = 32, X1 = 192, Y1 = 104;
  // The view covers x 64 to 191 and y 32 to 103; X1 and Y1 are the first pixels past it.
  View().sceneViewport = View().outputViewport = {X0, Y0, X1 - X0, Y1 - Y0};
  struct Case {
    uint32_t edges;
    int width, height;
  };
  // Besides all edges at once, the cases cover unequal sizes, a bottom strip of height 0 that must
  // draw nothing, and an empty mask that must ignore its sizes.
  const Case cases[] = {
      {R_VIEW_BORDER_ALL, 1, 1},
      {R_VIEW_BORDER_LEFT | R_VIEW_BORDER_TOP, 3, 2},
      {R_VIEW_BORDER_RIGHT | R_VIEW_BORDER_BOTTOM, 2, 0},
      {0, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edges " << c.edges << " width " << c.width << " height " << c.height);
    Upload(kSource, flat.data(), 4);
    R_LockGfxDevice(R_BackEndContext());
    R_MakeTargetCurrent(kSource);
    R_DrawViewBorder(R_BackEndContext(), &View(), c.edges, c.width, c.height);
    R_UnlockGfxDevice(R_BackEndContext());
    const std::vector<uint32_t> out = ReadLdr(kSource);
    ASSERT_EQ(out.size(), flat.size());
    // The top and bottom strips reach over a corner only when that side is masked too. Left and
    // top at 3 by 2 give a top strip over x 61 to 191 and y 30 to 31.
    const int left = (c.edges & R_VIEW_BORDER_LEFT) ? X0 - c.width : X0;
    const int right = (c.edges & R_VIEW_BORDER_RIGHT) ? X1 + c.width : X1;
    int wrong = 0;
    for (int y = 0; y < static_cast<int>(kHeight); y++) {
      for (int x = 0; x < static_cast<int>(kWidth); x++) {
        const bool across = x >= left && x < right;
        const bool down = y >= Y0 && y < Y1;
        const bool black = ((c.edges & R_VIEW_BORDER_TOP) && across && y >= Y0 - c.height && y < Y0) ||
                           ((c.edges & R_VIEW_BORDER_BOTTOM) && across && y >= Y1 && y < Y1 + c.height) ||
                           ((c.edges & R_VIEW_BORDER_LEFT) && down && x >= X0 - c.width && x < X0) ||
                           ((c.edges & R_VIEW_BORDER_RIGHT) && down && x >= X1 && x < X1 + c.width);
        const uint32_t expected = black ? 0xFF000000u : flat[size_t(y) * kWidth + x];
        // Every mismatch is counted, but only the first four are printed.
        if (out[size_t(y) * kWidth + x] != expected && wrong++ < 4) {
          ADD_FAILURE() << "pixel " << x << ", " << y << " is " << std::hex << out[size_t(y) * kWidth + x];
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  // The smaller view set above is still in force here.
  View().antiAliasMode = R_AA_FXAA;
  Upload(kSource, flat.data(), 4);
  ASSERT_TRUE(R_AntiAlias(&View(), kSource, R_RENDERTARGET_LDR_SCENE_PINGPONG_0, kDestination));
  const std::vector<uint32_t> source = ReadLdr(kSource);
  EXPECT_EQ(source[size_t(Y0 - 1) * kWidth + X0 + 10], 0xFF000000u) << "above the view";
  EXPECT_EQ(source[size_t(Y0 + 10) * kWidth + X1], 0xFF000000u) << "right of the view";
  EXPECT_EQ(source[size_t(Y0 - 2) * kWidth + X0 + 10], flat[0]) << "past the one-pixel frame";
  // Pixel 128, 68 lies far from the black frame, so filtering must leave its colour alone.
  EXPECT_EQ(ReadLdr(kDestination)[size_t(Y0 + 36) * kWidth + X0 + 64], flat[0]) << "the view's middle";
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

namespace {

// The device keeps one pixel program for each of the renderer's shader sources: after every
// pass of a frame has made its programs, a plain copy still draws.
TEST_F(AntiAliasVulkanTest, AllThePassesProgramsFitBesideThePlainCopy) {
  View().ambientOcclusion = 2;
  View().post.occlusion.intensity = 1.0f;
  View().post.occlusion.multiResolution = 1;
  View().post.fog.density = 0.01f;
  R_RunPostPass(R_POST_AO, &View(), frame_.get());
  for (uint8_t shape : {R_BOKEH_HEXAGONAL, R_BOKEH_CIRCULAR}) {
    View().post.lens.shape = shape;
    R_RunPostPass(R_POST_DOF_TILES, &View(), frame_.get());
  }
  R_RunPostPass(R_POST_MOTION_BLUR, &View(), frame_.get());
  // This switch takes neither view nor frame, so it is turned off again right after the pass
  // instead of staying on for later ones.
  R_SetSSSEnabledSettings(true);
  R_RunPostPass(R_POST_SSS, &View(), frame_.get());
  R_SetSSSEnabledSettings(false);
  for (uint16_t mode : {R_AA_FXAA, R_AA_FILMIC_SMAA_T2X}) {
    View().antiAliasMode = mode;
    R_AntiAlias(&View(), kSource, R_RENDERTARGET_LDR_SCENE_PINGPONG_0, kDestination);
  }
  std::vector<uint32_t> picture(size_t{kWidth} * kHeight);
  // The multiplier scatters the index so neighbouring pixels differ and a shifted or flipped copy
  // would show: i = 1 gives 0xFF9E3779. Alpha is forced opaque.
  for (size_t i = 0; i < picture.size(); i++) picture[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  Upload(kSource, picture.data(), 4);
  R_MakeTargetCurrent(kDestination);
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(kSource));
  R_DrawFullTargetMaterial(R_GetCodeMaterial("feedbackreplace"));
  // Flushed before the read back, so that the copy has reached the target when ReadLdr looks at
  // it.
  R_FlushTess2D();
  EXPECT_EQ(ReadLdr(kDestination), picture);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
