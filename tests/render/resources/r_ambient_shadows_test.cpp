// Ambient shadows on the recording device: the frame step's draws, dispatches and targets, the
// occlusion volumes' constants and their limit, and the upload of the frame's occluders.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_mdao.h"
#include "render/resources/post/r_ambient_shadows.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_passes.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "r_post_recording_fixture.h"

namespace {

class AmbientShadowPassTest : public PostPassTest {
 protected:
  void SetUp() override {
    PostPassTest::SetUp();
    record_ = R_GetOccluderData(0);
    if (!record_->constantBuffer) {
      R_InitOccluderData(record_);
      owned_ = true;
    }
    record_->ellipsoidCount = 0;
    record_->boxCount = 0;
    frame_->occluders = record_;
    GfxViewInfo& v = View();
    v.flags = GFX_VIEW_MODEL_AO;
    v.post.occlusion.ambientShadows = 1;
    // Looking along world +x from (100, 50, 10): view x is world -y, view y world z.
    v.viewParms.origin[0] = 100.0f;
    v.viewParms.origin[1] = 50.0f;
    v.viewParms.origin[2] = 10.0f;
    const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    memcpy(v.viewParms.axis, axis, sizeof(axis));
    v.viewParms.projectionMatrix.m[0][0] = 1.0f;
    v.viewParms.projectionMatrix.m[1][1] = 16.0f / 9.0f;
    v.viewParms.projectionMatrix.m[2][3] = 1.0f;
  }
  void TearDown() override {
    record_->ellipsoidCount = 0;
    record_->boxCount = 0;
    if (owned_) R_FreeOccluderData(record_);
    PostPassTest::TearDown();
  }
  // A box of world axes around a centre given relative to the view origin.
  void AddBox(const float* centre, const float* half, float fade) {
    GfxMdaoBox& box = record_->boxes[record_->boxCount++];
    box = {};
    for (int r = 0; r < 3; r++) {
      box.transform[r][r] = half[r];
      box.transform[r][3] = centre[r];
    }
    box.invMinDimension = 0.125f;
    box.fade = fade;
  }
  static std::vector<std::string> Dispatches() {
    std::vector<std::string> lines;
    for (int i = 0; i < Gpu_GetRecordCount(); i++) {
      if (strncmp(Gpu_GetRecord(i), "Dispatch ", 9) == 0) lines.push_back(Gpu_GetRecord(i));
    }
    return lines;
  }
  GfxMdaoOccluders* record_ = nullptr;
  bool owned_ = false;
};

// The downsamples into the half-size targets, three dispatches over 16 x 16 groups of the half
// view (640 x 360: 40 x 23), then one draw into the occlusion target per volume; the volume
// list is consumed.
TEST_F(AmbientShadowPassTest, TheStepDownsamplesDispatchesAndDrawsEachVolume) {
  const float centre[3] = {40, -12, -6}, half[3] = {4, 2, 1};
  AddBox(centre, half, 1.0f);
  AddBox(centre, half, 0.5f);
  Gpu_ClearRecords();
  R_RunPostPass(R_POST_MODEL_AO, &View(), frame_.get());
  EXPECT_EQ(Materials(), (std::vector<std::string>{"mdao_zdownsample", "mdao_hdirdownsample", "mdao_volume",
                                                   "mdao_volume"}));
  EXPECT_EQ(Targets(), (std::vector<uint32_t>{R_RENDERTARGET_MDAO_FLOATZ_SCALED, R_RENDERTARGET_SCENE_HIGHLIGHTDIR_SCALED,
                                              R_RENDERTARGET_MDAO, R_RENDERTARGET_MDAO}));
  ASSERT_FALSE(Draws().empty());
  EXPECT_EQ(Draws()[0].textures[TEXTURE_SRC_CODE_FLOATZ], Image(R_RENDERTARGET_FLOAT_Z));
  EXPECT_EQ(Draws()[1].textures[TEXTURE_SRC_CODE_MDAO_HDIR], Image(R_RENDERTARGET_SCENE_HIGHLIGHTDIR));
  EXPECT_EQ(Draws()[2].textures[TEXTURE_SRC_CODE_MDAO_DEPTH], Image(R_RENDERTARGET_MDAO_FLOATZ_SCALED));
  EXPECT_EQ(Dispatches(), (std::vector<std::string>{"Dispatch 40,23,1", "Dispatch 40,23,1", "Dispatch 40,23,1"}));
  EXPECT_EQ(record_->boxCount.load(), 0u);
  // The four sampler bytes of the volumes' textures.
  const uint8_t* samplers = &State()->constants.samplers[TEXTURE_SRC_CODE_MDAO_HDIR];
  EXPECT_EQ(std::vector<uint8_t>(samplers, samplers + 4), (std::vector<uint8_t>{0xE2, 0x62, 0xE2, 0x62}));
}

// Points of the view's space land in the box's frame (the cube from -1 to 1, scaled by the
// half extents), from the view and from the world; the screen, camera and volume constants.
TEST_F(AmbientShadowPassTest, AVolumesConstantsTakeTheViewIntoItsFrame) {
  const float centre[3] = {40, -12, -6}, half[3] = {4, 2, 1};
  AddBox(centre, half, 0.75f);
  R_RunPostPass(R_POST_MODEL_AO, &View(), frame_.get());
  auto row = [this](int first, int r) { return R_GetCodeConstant(State(), first + r); };
  auto apply = [&](int first, const float* p) {
    std::vector<float> out(3);
    for (int k = 0; k < 3; k++) out[k] = p[0] * row(first, 0)[k] + p[1] * row(first, 1)[k] + p[2] * row(first, 2)[k] + row(first, 3)[k];
    return out;
  };
  struct Case {
    const char* name;
    float view[3];  // x right (world -y), y up (world z), z forward (world x)
    float local[3];
  };
  const Case cases[] = {
      {"the centre", {12, -6, 40}, {0, 0, 0}},
      {"one up: the top face", {12, -5, 40}, {0, 0, 1}},
      {"two right: the -y face", {14, -6, 40}, {0, -1, 0}},
      {"two nearer: half way to the -x face", {12, -6, 38}, {-0.5f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> l = apply(CONST_SRC_CODE_MDAO_VIEWTOOCCLUDER_MATRIX_R0, c.view);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(l[k], c.local[k], 1e-5f) << k;
    // The same point in the world: the view origin plus (z, -x, y).
    const float world[3] = {100 + c.view[2], 50 - c.view[0], 10 + c.view[1]};
    const std::vector<float> w = apply(CONST_SRC_CODE_MDAO_WORLDTOOCCLUDERFRAME_MATRIX_R0, world);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(w[k], c.local[k], 1e-4f) << k;
  }
  const float* screen = R_GetCodeConstant(State(), CONST_SRC_CODE_MDAO_SCREEN_PARAMS);
  EXPECT_EQ(std::vector<float>(screen, screen + 4), (std::vector<float>{640, 360, 64.0f / 63.0f, 63.0f / 64.0f}));
  const float* camera = R_GetCodeConstant(State(), CONST_SRC_CODE_MDAO_CAMERA_PARAMS);
  EXPECT_FLOAT_EQ(camera[0], 1.0f);
  EXPECT_FLOAT_EQ(camera[1], 9.0f / 16.0f);
  const float* volume = R_GetCodeConstant(State(), CONST_SRC_CODE_MDAO_VOLUME_PARAMS);
  EXPECT_EQ(std::vector<float>(volume, volume + 4), (std::vector<float>{0.125f, 0.75f, 0, 0}));
}

// Each volume is drawn as its box's cube in the view's 3-D projection with its own occlusion
// texture: the 24 corners and 36 indices of the unit cube, placed by the code state's world
// matrix at the box (relative to the view origin, as the state's world matrices are).
TEST_F(AmbientShadowPassTest, EachVolumeIsItsBoxsCubeDrawnInTheView) {
  const float other[3] = {30, 8, 2}, centre[3] = {40, -12, -6}, half[3] = {4, 2, 1};
  GfxImage textures[2] = {};
  AddBox(other, half, 0.5f);
  record_->boxes[0].volumeTexture = &textures[0];
  AddBox(centre, half, 0.75f);
  record_->boxes[1].volumeTexture = &textures[1];
  R_ClearTess2DDrawLog();
  R_RunPostPass(R_POST_MODEL_AO, &View(), frame_.get());
  std::vector<const GfxImageResource*> bound;
  for (const Draw& d : Draws()) {
    if (d.material == "mdao_volume") bound.push_back(d.textures[TEXTURE_SRC_CODE_MDAO_OCCLUSION_VOLUME]);
  }
  EXPECT_EQ(bound, (std::vector<const GfxImageResource*>{R_GetImageResourceOfImage(&textures[0]),
                                                          R_GetImageResourceOfImage(&textures[1])}));
  const Tess2DDrawRecord* log = nullptr;
  const int count = R_GetTess2DDrawLog(&log);
  int cubes = 0;
  for (int i = 0; i < count; i++) {
    if (strcmp(log[i].material->info.name, "mdao_volume") != 0) continue;
    cubes++;
    EXPECT_EQ(log[i].indexCount, 36u);
    EXPECT_EQ(log[i].vertexCount, 24u);
  }
  EXPECT_EQ(cubes, 2);
  // The last volume's placement is left in the state.
  const float corners[][3] = {{1, 1, 1}, {-1, 1, -1}, {1, -1, -1}};
  for (const auto& corner : corners) {
    for (int k = 0; k < 3; k++) {
      float at = R_GetCodeMatrix(State(), CONST_SRC_CODE_WORLD_MATRIX0, 3)[k];
      for (int r = 0; r < 3; r++) at += corner[r] * R_GetCodeMatrix(State(), CONST_SRC_CODE_WORLD_MATRIX0, r)[k];
      EXPECT_FLOAT_EQ(at, centre[k] + corner[k] * half[k]) << k;
    }
  }
}

// A view without ambient shadows (no level, or a level without the view's flag) never draws into
// nor reads their target, even with volumes listed, and its occlusion chain chooses none of their
// materials.
TEST_F(AmbientShadowPassTest, AViewWithoutAmbientShadowsNeverTouchesTheirTarget) {
  struct Case {
    const char* name;
    uint8_t flags, level;
  };
  const Case cases[] = {{"no level", GFX_VIEW_MODEL_AO, 0}, {"a level without the view's flag", 0, 1}};
  const float centre[3] = {40, 0, 0}, half[3] = {1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddBox(centre, half, 0.5f);
    Draws().clear();
    Gpu_ClearRecords();
    GfxViewInfo& v = View();
    v.flags = c.flags;
    v.post.occlusion.ambientShadows = c.level;
    v.ambientOcclusion = 2;
    v.post.occlusion.halfResolution = 1;
    v.pingPong.index = 0;
    R_RunPostPass(R_POST_MODEL_AO, &v, frame_.get());
    R_RunPostPass(R_POST_AO, &v, frame_.get());
    EXPECT_TRUE(Dispatches().empty());
    EXPECT_FALSE(Draws().empty()) << "the occlusion chain ran";
    for (const Draw& d : Draws()) {
      EXPECT_NE(d.target, static_cast<uint32_t>(R_RENDERTARGET_MDAO)) << d.material;
      for (const GfxImageResource* t : d.textures) EXPECT_NE(t, Image(R_RENDERTARGET_MDAO)) << d.material;
      EXPECT_EQ(d.material.find("mdao"), std::string::npos);
      EXPECT_NE(d.material, "feedbackmin");
    }
    record_->boxCount = 0;
  }
}

// The front end's count is not trusted: 130 listed volumes draw as 128, with a warning that
// names the limit.
TEST_F(AmbientShadowPassTest, AVolumeListPastItsLimitIsCutThereWithAWarning) {
  const float centre[3] = {40, 0, 0}, half[3] = {1, 1, 1};
  for (uint32_t i = 0; i < R_MDAO_MAX_BOXES; i++) AddBox(centre, half, 1.0f);
  record_->boxCount = 130;
  testing::internal::CaptureStderr();
  R_RunPostPass(R_POST_MODEL_AO, &View(), frame_.get());
  const std::string printed = testing::internal::GetCapturedStderr();
  int volumes = 0;
  for (const std::string& m : Materials()) volumes += m == "mdao_volume";
  EXPECT_EQ(volumes, 128);
  EXPECT_NE(printed.find("130 occlusion volumes listed, more than the limit of 128"), std::string::npos) << printed;
  EXPECT_EQ(record_->boxCount.load(), 0u);
}

// 600 listed occluders are uploaded as 512; the three buffers are written whole (the last
// entries too) and the list is consumed; the block carries the view's terms.
TEST_F(AmbientShadowPassTest, TheUploadLimitsTheListAndWritesTheBuffersWhole) {
  record_->ellipsoidCount = 600;
  record_->fadeScale = -0.01f;
  record_->fadeBias = 10.0f;
  record_->fadeThird = 1.5f;  // the strength, clamped to 1
  record_->ellipsoids[511][15] = 7.0f;
  record_->ellipsoidBounds[511][3] = 9.0f;
  View().sceneViewport = {16, 8, 1280, 720};
  R_UploadAmbientOccluders(frame_.get());
  EXPECT_EQ(record_->ellipsoidCount.load(), 0u);
  auto contents = [](GpuBuffer* b, uint32_t bytes) {
    std::vector<float> out(bytes / 4);
    GpuMapped mapped = {};
    if (b && Gpu_MapBuffer(nullptr, b, GPU_MAP_READ, &mapped)) {
      memcpy(out.data(), mapped.data, bytes);
      Gpu_UnmapBuffer(nullptr, b);
    }
    return out;
  };
  const std::vector<float> constants = contents(record_->constantBuffer, 288);
  const std::vector<float> matrices = contents(record_->ellipsoidBuffer, 32768);
  const std::vector<float> spheres = contents(record_->boundsBuffer, 8192);
  EXPECT_EQ(matrices[511 * 16 + 15], 7.0f);
  EXPECT_EQ(spheres[511 * 4 + 3], 9.0f);
  uint32_t count;
  memcpy(&count, &constants[60], 4);
  EXPECT_EQ(count, 512u);
  EXPECT_EQ(std::vector<float>(constants.begin(), constants.begin() + 12),
            (std::vector<float>{100, 50, 10, 1, 1, 9.0f / 16.0f, 0, 0, 16, 8, 640, 360}));
  EXPECT_EQ(std::vector<float>(constants.begin() + 61, constants.begin() + 66),
            (std::vector<float>{64.0f / 63.0f, 63.0f / 64.0f, 1.0f, -0.01f, 10.0f}));
  // The world-to-view matrix takes the eye to the view's origin and world +x to view +z.
  const float* m = &constants[12];
  const float eye[3] = {100, 50, 10};
  for (int k = 0; k < 3; k++) EXPECT_NEAR(eye[0] * m[k] + eye[1] * m[4 + k] + eye[2] * m[8 + k] + m[12 + k], 0.0f, 1e-4f);
  EXPECT_EQ(m[2], 1.0f);
  // A 1 x 1 lookup: scale 0, bias one half.
  EXPECT_EQ(std::vector<float>(constants.begin() + 68, constants.end()), (std::vector<float>{0, 0.5f, 0, 0.5f}));
}

}  // namespace
