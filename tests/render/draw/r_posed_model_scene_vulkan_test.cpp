// One frame of a posed skinned model with an impact mark on it and a particle cloud beside it,
// drawn by the Vulkan device (lavapipe without a GPU, validation layers on) list after list as a
// view draws them: the opaque list's skinned model (kind 10) from the frame's skinned vertices,
// the decal list's mark from the frame's mark buffer, the emissive list's cloud from the static
// particle buffers. The "skin model" job poses the model by its bone; the mark, clipped onto the
// model in the model's own space, is placed by the effects' transform of the same bone, as the
// mark system places an animated model's marks every frame. The picture is compared with a
// stored reference and with where each of the three must lie.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/math/math_half.h"
#include "fx/marks/fx_mark_verts.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_model_surfaces.h"
#include "render/draw/r_mark_draw.h"
#include "render/draw/r_particle_cloud_draw.h"
#include "render/draw/r_skin.h"
#include "render/draw/r_skinned_draw.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_ents.h"
#include "draw_list_fixtures.h"
#include "support/reference_picture.h"
#include "vulkan_list_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSize = 64;  // a world unit is a pixel, 32 from the eye to the edge
constexpr float kEye[3] = {0, 0, 100};
constexpr uint8_t kGrey[3] = {140, 140, 140};
constexpr uint8_t kRed[3] = {255, 0, 0};

// The model: a square 24 units across on bone 1, authored around the bone's base place; the
// pose turns it 45 degrees about z (a diamond) and puts its middle at kModel.
constexpr float kHalf = 12;
constexpr float kBase[2] = {3, 2};
constexpr float kModel[2] = {-12, 0};
// The mark: a square 8 across (its disc 4 in radius), 6 units along the model's own x from its
// middle.
constexpr float kMarkHalf = 4, kMarkAlong = 6;
// The cloud: 128 orange particles of radius 0.6 within 8 units (times the cube's diagonal) of
// its centre, below right of the model.
constexpr float kCloud[2] = {19, -12};
constexpr float kCloudScale = 8, kCloudRadius = 0.6f;
constexpr float kCos45 = 0.70710678f;

class PosedModelSceneVulkanTest : public q7test::VulkanListDrawTest {
 protected:
  void SetUp() override {
    StartDevice(kSize);
    if (IsSkipped() || HasFatalFailure()) return;
    R_InitDynamicBuffers();
    SetView(kEye, kSize / 2);
    srand(1);  // the particles' places: one seed, one picture
    R_InitParticleCloudBuffers();
    ASSERT_NE(R_GetParticleCloudBuffers()->cloudVerts, nullptr);
    frame_ = std::make_unique<GfxBackEndData>();
  }
  void TearDown() override {
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      for (GpuBuffer* b : {skinned_, modelIndices_, markVerts_, markIndices_}) {
        if (b) Gpu_ReleaseBuffer(b);
      }
      R_ShutdownParticleCloudBuffers();
      R_ShutdownDynamicBuffers();
    }
    R_ClearScene();
    StopDevice();
  }

  // A square of four one-influence vertices on bone 1 in the model's space, in the colour, with
  // texture coordinates 0 to 1 across it.
  static void Square(float cx, float cy, float half, const uint8_t (&colour)[3], q7test::PackedModelVertex (&v)[4]) {
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; i++) {
      v[i] = {};
      v[i].xyzw[0] = cx + half * corners[i][0];
      v[i].xyzw[1] = cy + half * corners[i][1];
      v[i].xyzw[3] = 1;
      memcpy(v[i].color, colour, 3);
      v[i].color[3] = 255;
      v[i].texCoord[0] = Math_FloatToHalf(0.5f + 0.5f * corners[i][0]);
      v[i].texCoord[1] = Math_FloatToHalf(0.5f + 0.5f * corners[i][1]);
      v[i].normal = q7test::PackUnit(0, 0, 1);
      v[i].tangent = q7test::PackUnit(1, 0, 0);
    }
  }
  static void OnBone1(q7test::PackedModelVertex (&v)[4], XModelSurface* s) {
    static uint16_t kBone1[4] = {64, 64, 64, 64};
    *s = {};
    s->flags = XSURFACE_FLAG_SKINNED;
    s->vertCount = 4;
    s->triCount = 2;
    s->blendVertCounts[0] = 4;
    s->blendVerts = kBone1;
    s->verts = reinterpret_cast<uint8_t*>(v);
  }

  // The "skin model" job poses the model with the instance's two bones (bone 0 left at rest)
  // into the frame's skinned-vertex cache, relative to the eye as the poses are.
  void Pose() {
    Square(kBase[0], kBase[1], kHalf, kGrey, modelVerts_);
    Square(kBase[0] + kMarkAlong, kBase[1], kMarkHalf, kRed, markSource_);
    OnBone1(modelVerts_, &model_);
    const float s = std::sin(3.14159265f / 8), c = std::cos(3.14159265f / 8);
    base_[0] = {{0, 0, 0, 1}, {0, 0, 0}, 2};
    base_[1] = {{0, 0, 0, 1}, {kBase[0], kBase[1], 0}, 2};
    poses_[0] = {{0, 0, 0, 1}, {0, 0, 0}, 2};
    poses_[1] = {{0, 0, s, c}, {kModel[0] - kEye[0], kModel[1] - kEye[1], -kEye[2]}, 2};
    GfxSkinnedSurfaceRecord rec = {};
    rec.basePose = base_;
    rec.boneCount = 2;
    rec.surface = &model_;
    const GfxSkinModelCmd job = {reinterpret_cast<const uint8_t*>(&rec), poses_, 1, 2, 0, {}};
    R_SkinModelJob(&job);
  }

  // The opaque list: the model's entry (kind 10) over the frame's skinned vertices, lit by the
  // rigid technique's programs.
  void DrawModel() {
    MakeShaders("rigid.vert.spv", "smodel.frag.spv", {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0});
    ASSERT_NE(R_GetVertexDeclLayout(&decl_, R_VERTEX_FORMAT_STATIC_MODEL), nullptr);
    MakeMaterial("model", {2, 0, 0},
                 {q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_VIEW_PROJECTION_MATRIX | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 4, CONST_SRC_CODE_WORLD_MATRIX0 | 4u << 24)});
    skinned_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, 4 * R_SKINNED_VERTEX_STRIDE,
                                R_GetSkinnedVertexCache());
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    modelIndices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_IMMUTABLE, sizeof(quad), quad);
    ASSERT_NE(skinned_, nullptr);
    ASSERT_NE(modelIndices_, nullptr);
    stream_.buffer = skinned_;
    frame_->dynamicVb = &stream_;
    R_SetComputeSkinning(false);
    model_.indexBuffer = modelIndices_;
    R_BeginSceneSurfaceFrame();
    GfxSkinnedSurfaceRecord rec = {};
    rec.surface = &model_;
    const uint64_t key = AddSurfaceRecord(rec);
    uint32_t bytes;
    frame_->frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
    const GfxModelDrawSurf entry = {key, uint64_t{10} << 25};
    GfxDrawSurfList list = {};
    list.models = {&entry, 1};
    DrawList(&list, frame_.get());
  }

  // The decal list: the mark's vertices placed in the world by the effects' transform of its
  // bone (the model's instance of one model, the mark on part 1) in the mark buffer, one entity
  // mark (mode 4, a probe of its own), under the effect technique's round puff.
  void DrawMark() {
    XModel xmodel = {};
    xmodel.numBones = 2;
    xmodel.baseMats = base_;
    XModel* models[1] = {&xmodel};
    DObj instance = {};
    instance.numModels = 1;
    instance.models = models;
    Mark mark = {};
    mark.surfaceKey.kind = MARK_KIND_ANIMATED_MODEL;
    mark.surfaceKey.surfaceByte = 1;
    ASSERT_EQ(FX_GetMarkBoneIndex(&mark, &instance), 1);
    Mat43 place;
    FX_GetMarkBoneTransform(&mark, &instance, &poses_[1], kEye, place);
    MakeShaders("effect.vert.spv", "effect.frag.spv", {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0});
    ASSERT_NE(R_GetVertexDeclLayout(&decl_, R_VERTEX_FORMAT_STATIC_MODEL), nullptr);
    MakeMaterial("mark", {1, 0, 0},
                 {q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_WORLD_VIEW_PROJECTION_MATRIX0 | 4u << 24)});
    std::vector<uint8_t> bytes(4 * kMarkStride);
    for (int i = 0; i < 4; i++) {
      q7test::PackedModelVertex v = markSource_[i];
      const float* p = markSource_[i].xyzw;
      for (int k = 0; k < 3; k++) v.xyzw[k] = p[0] * place[0][k] + p[1] * place[1][k] + p[2] * place[2][k] + place[3][k];
      memcpy(&bytes[i * kMarkStride], &v, sizeof(v));
    }
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    markVerts_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, static_cast<uint32_t>(bytes.size()),
                                  bytes.data());
    markIndices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_IMMUTABLE, sizeof(indices), indices);
    ASSERT_NE(markVerts_, nullptr);
    ASSERT_NE(markIndices_, nullptr);
    SetMarkBuffer(frame_.get(), markVerts_, markIndices_, indexBase_);
    GfxMarkEntry entry = {};
    entry.stateKey = uint64_t{9} << 6;  // sorted material 0
    entry.firstIndex = reinterpret_cast<uintptr_t>(indexBase_);
    entry.triCount = 2;
    entry.mode = 4;
    entry.lightProbe = 0x37;
    GfxDrawSurfList list = {};
    list.marks = {&entry, 1};
    DrawList(&list, frame_.get());
  }

  // The emissive list: the scene's cloud copied into the frame, drawn by the engine's
  // particle-cloud program.
  void DrawCloud() {
    MakeCloudMaterial();
    if (HasFatalFailure()) return;
    R_ClearScene();
    GfxParticleCloud* cloud = R_AllocParticleCloud(&material_);
    ASSERT_NE(cloud, nullptr);
    GfxParticleCloudData& d = cloud->data;
    d.orientation[3] = 1;
    d.position[0] = kEye[0] + kCloud[0];
    d.position[1] = kEye[1] + kCloud[1];
    d.position[2] = kEye[2];
    memcpy(d.secondPosition, d.position, sizeof(d.position));
    d.scale = kCloudScale;
    const float orange[4] = {1, 0.5f, 0, 1};
    memcpy(d.colour, orange, sizeof(orange));
    d.size[0] = d.size[1] = kCloudRadius;
    d.flags = 3;  // 128 particles
    const GfxSceneLists* lists = R_GetSceneLists();
    R_CopyFrameClouds(frame_.get(), lists->clouds, lists->cloudCount);
    ASSERT_EQ(frame_->cloudEntryCount, 1u);
    GfxDrawSurfList list = {};
    list.clouds = {frame_->cloudEntries, frame_->cloudEntryCount};
    DrawList(&list, frame_.get());
  }

  q7test::PackedModelVertex modelVerts_[4], markSource_[4];
  XModelSurface model_ = {};
  XModelBaseMat base_[2] = {};
  DObjAnimMat poses_[2] = {};
  GfxVertexStream stream_ = {};
  std::unique_ptr<GfxBackEndData> frame_;
  GpuBuffer* skinned_ = nullptr;
  GpuBuffer* modelIndices_ = nullptr;
  GpuBuffer* markVerts_ = nullptr;
  GpuBuffer* markIndices_ = nullptr;
  uint16_t indexBase_[8] = {};
};

// The model is the diamond its pose makes, in one shade of its grey; the mark is a red disc
// where the model's own x axis, turned with it, puts it; the cloud's orange particles lie
// within its reach right of the model; the rest is the clear colour. Pixels within a pixel of
// an outline are not judged.
TEST_F(PosedModelSceneVulkanTest, AMarkFollowsThePosedModelBesideAParticleCloud) {
  Pose();
  DrawModel();
  if (HasFatalFailure()) return;
  DrawMark();
  if (HasFatalFailure()) return;
  DrawCloud();
  if (HasFatalFailure()) return;
  const q7test::RgbPicture picture = q7test::RgbFromRgba(target_.Read(), kSize, kSize);
  ASSERT_EQ(picture.rgb.size(), size_t{kSize} * kSize * 3);

  const auto column = [](float x) { return static_cast<uint32_t>(x + kSize / 2.0f); };
  const auto row = [](float y) { return static_cast<uint32_t>(kSize / 2.0f - y); };
  // The model's shade where neither the mark nor the cloud reaches: its middle.
  const uint8_t* shade = picture.At(column(kModel[0]), row(kModel[1]));
  EXPECT_LT(shade[2], 250) << "the model is drawn";
  EXPECT_LE(std::abs(shade[0] - shade[1]) + std::abs(shade[1] - shade[2]), 6) << "in its grey";
  const float markX = kModel[0] + kMarkAlong * kCos45, markY = kModel[1] + kMarkAlong * kCos45;

  uint32_t wrong = 0, counts[3] = {};  // model, mark, cloud pixels
  for (uint32_t r = 0; r < kSize; r++) {
    for (uint32_t c = 0; c < kSize; c++) {
      const float x = (c + 0.5f) - kSize / 2.0f, y = kSize / 2.0f - (r + 0.5f);
      const float diamond = (std::fabs(x - kModel[0]) + std::fabs(y - kModel[1])) * kCos45;  // kHalf on its rim
      const float disc = std::hypot(x - markX, y - markY);
      const bool nearCloud = std::hypot(x - kCloud[0], y - kCloud[1]) <= kCloudScale * std::sqrt(3.0f) + kCloudRadius + 1;
      const uint8_t* p = picture.At(c, r);
      const auto is = [p](int r0, int g0, int b0, int tolerance) {
        return std::abs(p[0] - r0) <= tolerance && std::abs(p[1] - g0) <= tolerance && std::abs(p[2] - b0) <= tolerance;
      };
      const bool red = is(kRed[0], kRed[1], kRed[2], 2), grey = is(shade[0], shade[1], shade[2], 2);
      const bool orange = p[0] > 250 && std::abs(p[1] - 128) < 3 && p[2] < 5, clear = is(0, 0, 255, 4);
      bool ok;
      if (std::fabs(diamond - kHalf) < 1 || std::fabs(disc - kMarkHalf) < 1) {
        continue;
      } else if (disc < kMarkHalf) {
        ok = red;
      } else if (diamond < kHalf) {
        ok = grey;
      } else {
        ok = nearCloud ? orange || clear : clear;
      }
      counts[0] += ok && grey;
      counts[1] += ok && red;
      counts[2] += ok && orange;
      if (!ok && wrong++ < 8)
        ADD_FAILURE() << "pixel " << c << "," << r << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(counts[0], 150u) << "the diamond's grey";
  EXPECT_GT(counts[1], 25u) << "the mark's disc";
  EXPECT_GT(counts[2], 30u) << "the cloud's particles";
  // At rest the model would cover its base place's corner; turned, that pixel is clear.
  EXPECT_GT(picture.At(column(kModel[0] + kHalf - 1.5f), row(kModel[1] + kHalf - 1.5f))[2], 250);
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/render/reference/posed_model_scene.ppm",
                              "posed_model_scene", picture);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
