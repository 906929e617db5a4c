// Each screen-space pass of one 1280 x 720 view drawn by the Vulkan device (lavapipe without a
// GPU) and waited for, against one full-screen copy of the scene into its pair through the same
// 2-D batch: the ratio of each to the copy is the figure to read.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_vulkan.h"
#include "core/math/math_matrix.h"
#include "core/math/math_projection.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_mdao.h"
#include "render/resources/post/r_ambient_shadows.h"
#include "render/resources/post/r_anti_alias.h"
#include "render/resources/post/r_dof.h"
#include "render/resources/post/r_motion_blur.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_post_run.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/post/r_sss.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_tess.h"

namespace {

// Builds one synthetic view on the GPU and times post-processing passes over it, with a plain
// full-screen copy as the yardstick. Prepare makes the targets, pictures, matrices and settings
// once and leaves them in s_bench, which both benchmarks share; if it fails, the reason kept there
// becomes the skip message. BM_ScreenSpacePass picks a row of Cases by index, and RunPass applies
// its setup, runs the pass and flushes. The view is not restored between cases, so what one setup
// writes is still there for the next.
constexpr uint32_t kWidth = 1280, kHeight = 720;

// The first two fields give three states: ready false with skip empty means not tried yet, ready
// true means the frame can be used, and a non-empty skip means the start failed and is not tried
// again.
struct ScreenSpaceBench {
  bool ready = false;
  std::string skip;
  std::unique_ptr<GfxBackEndData> frame;
};
ScreenSpaceBench s_bench;

bool Prepare() {
  if (s_bench.ready || !s_bench.skip.empty()) return s_bench.ready;
  if (!Bench_StartVulkanRenderer(&s_bench.skip)) return false;
  Bench_CreateVulkanTargets(kWidth, kHeight, kWidth, kHeight, 0x600);  // the optional targets on, no shadow caches
  R_InitScreenSpacePasses();
  for (GfxRenderTargetId id : {R_RENDERTARGET_SCENE, R_RENDERTARGET_FLOAT_Z, R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY,
                               R_RENDERTARGET_SSAO, R_RENDERTARGET_SMAA_EDGES, R_RENDERTARGET_DOF_TILE0}) {
    // Checked before the uploads, which dereference the scene, float-depth and velocity images
    // without a test of their own.
    if (!R_TargetImage(id)) {
      s_bench.skip = "a target of the passes was not made";
      return false;
    }
  }
  // A ramp over a floor rising towards the middle of the picture, moving sideways.
  std::vector<uint32_t> colour(size_t{kWidth} * kHeight);
  std::vector<float> depth(colour.size());
  // Every texel gets the same word, so the motion is uniform over the picture.
  std::vector<uint32_t> velocity(colour.size(), 20u | 3u << 30);
  for (uint32_t y = 0; y < kHeight; y++) {
    for (uint32_t x = 0; x < kWidth; x++) {
      // m runs from 0 to 62 across a row, and e is 12, 13 or 14 by thirds of the height (240 rows
      // each).
      const uint32_t m = (x * 63) / kWidth, e = 12 + (y * 3) / kHeight;
      // Packs two 11-bit fields and one 10-bit field, each with e above m. The last has one low
      // bit fewer, hence e << 5 and m / 2. At x = 640, y = 360, m is 31 and e is 13, giving 863,
      // 863 and 431.
      colour[size_t{y} * kWidth + x] = (e << 6 | m) | (e << 6 | m) << 11 | (e << 5 | m / 2) << 22;
      // Depth climbs from 10 to 45.9 over 360 rows and then starts again at 10, and every second
      // 64-pixel column lies 5 further away. Pixel (64, 359) gets 10 + 35.9 + 5 = 50.9, the
      // largest value.
      depth[size_t{y} * kWidth + x] = 10.0f + 0.1f * static_cast<float>(y % 360) + ((x / 64) % 2 ? 5.0f : 0.0f);
    }
  }
  // The three pictures hold 4 bytes a pixel, so the row pitch of each upload is kWidth * 4.
  Gpu_UpdateTexture(nullptr, R_TargetImage(R_RENDERTARGET_SCENE)->texture, 0, nullptr, colour.data(), kWidth * 4);
  Gpu_UpdateTexture(nullptr, R_TargetImage(R_RENDERTARGET_FLOAT_Z)->texture, 0, nullptr, depth.data(), kWidth * 4);
  Gpu_UpdateTexture(nullptr, R_TargetImage(R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY)->texture, 0, nullptr,
                    velocity.data(), kWidth * 4);
  s_bench.frame = std::make_unique<GfxBackEndData>();
  GfxViewInfo& view = s_bench.frame->views[0];
  view.sceneTarget = R_RENDERTARGET_SCENE;
  // The passes work between these two targets; RunPass puts the index back to 0 so that each run
  // starts from the uploaded scene.
  view.pingPong.target[0] = R_RENDERTARGET_SCENE;
  view.pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
  view.sceneViewport = view.outputViewport = {0, 0, kWidth, kHeight};
  GfxViewOcclusion& o = view.post.occlusion;
  o.intensity = 1.0f;
  o.p0 = 1.0f;
  o.radius = 24.0f;
  o.a = 1.0f;
  o.variant = 1;
  o.sampleCount = R_AO_SAMPLES_AUTO;
  view.post.fog.vector[1] = 1.0f;
  view.post.fog.startDistance = 10000.0f;
  GfxViewLens& lens = view.post.lens;
  lens.focalLength = 50.0f;
  lens.nearFNumber = 2.8f;
  lens.nearFocusDistance = 30.0f;
  lens.minFocusDistance = 1.0f;
  lens.nearPlane = 1.0f;
  lens.sensorSize = 36.0f;
  lens.cocScale = 1.0f;
  lens.maxBlur = 10.0f;
  lens.quality = 1;
  view.post.motionBlurQuality = 1;
  view.post.sssLateralScale = 1.0f;
  // Looking along world +x, for the ambient shadows' occluders.
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  memcpy(view.viewParms.axis, axis, sizeof(axis));
  Mat44 projection, camera, viewProjection;
  // The vertical extent is 720 / 1280 = 0.5625 of the horizontal one, which matches the shape of
  // the viewport.
  Mat44_InfinitePerspective(1.0f, static_cast<float>(kHeight) / kWidth, 1.0f, projection);
  memcpy(view.viewParms.projectionMatrix.m, projection, sizeof(projection));
  // The volumes' cubes are drawn through the view's own matrices.
  Mat44_ViewFromAxis(view.viewParms.axis, camera);
  memcpy(view.viewParms.viewMatrix.m, camera, sizeof(camera));
  // Camera first, then projection: the matrices are in row-vector order, which is also why the
  // depth formula below takes its z term from projection[3][2].
  Mat44_Multiply(camera, projection, viewProjection);
  memcpy(view.viewParms.viewProjectionMatrix.m, viewProjection, sizeof(viewProjection));
  // The same depths in the depth buffer (reversed, d = m22 + m32 / z) for the compute occlusion's
  // depth step; the depth copy reads 4-byte depths packed while the texel is 8 bytes.
  std::vector<float> buffer(depth.size() * 2);
  // The first half of the buffer holds the packed depths and the rest stays zero. The doubled
  // length covers the 8-byte pitch of the upload: 1280 * 8 * 720 = 7372800 bytes, exactly the size
  // of the vector.
  for (size_t i = 0; i < depth.size(); i++) buffer[i] = projection[2][2] + projection[3][2] / depth[i];
  // A missing depth image is no failure here; the upload is left out and the setup goes on.
  if (const GfxImageResource* sceneDepth = R_GetSceneDepthImage()) {
    Gpu_UpdateTexture(nullptr, sceneDepth->texture, 0, nullptr, buffer.data(), kWidth * 8);
  }
  GfxMdaoOccluders* occluders = R_GetOccluderData(0);
  // An existing constant buffer marks the occluder data as set up already, so it is not
  // initialised twice.
  if (!occluders->constantBuffer) R_InitOccluderData(occluders);
  s_bench.frame->occluders = occluders;
  // Flushing here keeps the uploads out of the first pass that is run.
  Gpu_Flush();
  s_bench.ready = true;
  return true;
}

// Valid only after Prepare has returned true, since the frame does not exist before that.
GfxViewInfo* View() { return &s_bench.frame->views[0]; }

// One draw of a pass, as the scene sequence brackets it; the view starts on the scene target.
void RunPass(const std::function<void(GfxViewInfo*)>& setup, GfxPostPass pass) {
  GfxViewInfo* view = View();
  view->pingPong.index = 0;
  // The setup runs inside the timed call, so work it does itself, such as filling and uploading
  // occluders or the compute depth step, counts towards the figure. It comes before the bracket
  // below because SetupHemiAO runs a pass of its own.
  setup(view);
  R_BeginMotionBlurPass(view);
  R_RunPostPass(pass, view, s_bench.frame.get());
  R_EndPostPass();
  // Without this flush the loop would time the recording of the commands rather than their
  // execution.
  Gpu_Flush();
}

// Switches the shared view to the compute occlusion and runs its depth step, leaving R_POST_AO to
// RunPass. No other setup clears the hemi fields again, so these cases stand last in the list.
void SetupHemiAO(GfxViewInfo* v, uint8_t quality) {
  // Drops GFX_VIEW_MODEL_AO, which the ambient shadow case leaves set.
  v->flags = 0;
  v->ambientOcclusion = R_AO_HIGH;
  v->hemisphericalOcclusion = 1;
  GfxViewOcclusion& o = v->post.occlusion;
  o.hemi = 1;
  o.hemiIntensity = 1.0f;
  o.hemiLevels = 4;
  o.hemiQualityLevels = quality;
  o.hemiScale = o.hemiFalloff = 1.0f;
  o.hemiUpsample = -2.0f;
  R_RunPostPass(R_POST_HEMI_AO_FLOAT_Z, v, s_bench.frame.get());
}

// One row of the benchmark: the label shown, the pass to run, and the changes the view needs
// before it.
struct PassCase {
  const char* name;
  GfxPostPass pass;
  std::function<void(GfxViewInfo*)> setup;
};
const std::vector<PassCase>& Cases() {
  // Built on first use and kept, so references to its rows stay valid. A row's position is its
  // benchmark argument; the range registered below has to grow with the list.
  static const std::vector<PassCase> cases = {
      {"occlusion high, half resolution", R_POST_AO,
       [](GfxViewInfo* v) {
         // The three resolution cases each write both flags, so none depends on which of them ran
         // before.
         v->ambientOcclusion = R_AO_HIGH;
         v->post.occlusion.halfResolution = 1;
         v->post.occlusion.multiResolution = 0;
       }},
      {"occlusion high, full resolution", R_POST_AO,
       [](GfxViewInfo* v) {
         v->ambientOcclusion = R_AO_HIGH;
         v->post.occlusion.halfResolution = 0;
         v->post.occlusion.multiResolution = 0;
       }},
      {"occlusion high, multi-resolution", R_POST_AO,
       [](GfxViewInfo* v) {
         v->ambientOcclusion = R_AO_HIGH;
         v->post.occlusion.halfResolution = 0;
         v->post.occlusion.multiResolution = 1;
       }},
      {"fog alone", R_POST_AO,
       [](GfxViewInfo* v) {
         v->ambientOcclusion = 0;
         // This density stays in the view for the cases that follow.
         v->post.fog.density = 0.01f;
       }},
      {"depth of field, hexagonal", R_POST_DOF_TILES, [](GfxViewInfo* v) { v->post.lens.shape = R_BOKEH_HEXAGONAL; }},
      {"depth of field, octagonal", R_POST_DOF_TILES, [](GfxViewInfo* v) { v->post.lens.shape = R_BOKEH_OCTAGONAL; }},
      {"depth of field, circular", R_POST_DOF_TILES, [](GfxViewInfo* v) { v->post.lens.shape = R_BOKEH_CIRCULAR; }},
      {"motion blur", R_POST_MOTION_BLUR, [](GfxViewInfo*) {}},
      {"subsurface scattering", R_POST_SSS, [](GfxViewInfo*) { R_SetSSSEnabledSettings(true); }},
      {"FXAA", R_POST_ANTI_ALIAS, [](GfxViewInfo* v) { v->antiAliasMode = R_AA_FXAA; }},
      {"SMAA 1x", R_POST_ANTI_ALIAS, [](GfxViewInfo* v) { v->antiAliasMode = R_AA_SMAA_1X; }},
      {"SMAA T2x", R_POST_ANTI_ALIAS, [](GfxViewInfo* v) { v->antiAliasMode = R_AA_SMAA_T2X; }},
      {"filmic SMAA T2x", R_POST_ANTI_ALIAS, [](GfxViewInfo* v) { v->antiAliasMode = R_AA_FILMIC_SMAA_T2X; }},
      {"ambient shadows, 64 occluders and 16 volumes", R_POST_MODEL_AO, [](GfxViewInfo* v) {
         v->flags = GFX_VIEW_MODEL_AO;
         v->post.occlusion.ambientShadows = 1;
         GfxMdaoOccluders* o = s_bench.frame->occluders;
         o->fadeScale = 0.0f;
         o->fadeBias = o->fadeThird = 1.0f;
         // Spheres of radius 3 reaching 8, 2 units before the floor, on an 8 x 8 grid over the view.
         o->ellipsoidCount = 64;
         for (uint32_t i = 0; i < 64; i++) {
           // The view looks along world +x, so the distance goes into the first component and the
           // sideways offset, negated, into the second. For i = 10, column 2 and row 1 give x = -9
           // and y = -7.5, a centre of (20, 9, -7.5).
           const float z = 20.0f, x = (static_cast<float>(i % 8) - 3.5f) * 6.0f, y = (static_cast<float>(i / 8) - 3.5f) * 3.0f;
           const float e[16] = {z, -x, y, 8, 1, 0, 0, 3, 0, 1, 0, 1, 0, 0, 1, 6.8f};
           memcpy(o->ellipsoids[i], e, sizeof(e));
           // Repeats the centre and reach of the ellipsoid's first four floats; the two have to
           // agree.
           const float b[4] = {z, -x, y, 8};
           memcpy(o->ellipsoidBounds[i], b, sizeof(b));
         }
         o->boxCount = 16;
         for (uint32_t i = 0; i < 16; i++) {
           GfxMdaoBox& box = o->boxes[i];
           // The boxes outlive a run, so each is cleared before its few non-zero entries are
           // written.
           box = {};
           for (int r = 0; r < 3; r++) box.transform[r][r] = 3.0f;
           box.transform[0][3] = 20.0f;
           // The fourth column holds the centre. For i = 6, column 2 and row 1 give 5 here and
           // -2.5 below, at distance 20.
           box.transform[1][3] = (static_cast<float>(i % 4) - 1.5f) * 10.0f;
           box.transform[2][3] = (static_cast<float>(i / 4) - 1.5f) * 5.0f;
           box.fade = 1.0f;
         }
         // Comes after both counts and arrays are filled, as it sends what they hold at this
         // moment.
         R_UploadAmbientOccluders(s_bench.frame.get());
       }},
      // The compute occlusion's depth step (in place of the float-depth resolve) and its pass.
      {"compute occlusion, 4 levels", R_POST_AO, [](GfxViewInfo* v) { SetupHemiAO(v, 0); }},
      {"compute occlusion, 4 levels all of high quality", R_POST_AO, [](GfxViewInfo* v) { SetupHemiAO(v, 4); }},
  };
  return cases;
}

void BM_ScreenSpacePass(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError(s_bench.skip.c_str());
    return;
  }
  const PassCase& c = Cases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(c.name);
  RunPass(c.setup, c.pass);  // the pipelines are made outside the timing
  for (auto _ : state) RunPass(c.setup, c.pass);
}
// Arguments 0 to 15 cover the 16 rows of Cases. Real time is used because the wait for the device
// is not processor time of this thread.
BENCHMARK(BM_ScreenSpacePass)->DenseRange(0, 15)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenCopy(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError(s_bench.skip.c_str());
    return;
  }
  GfxViewInfo* view = View();
  auto copy = [view] {
    // The same bracket and flush as in RunPass, so that the ratio compares like with like.
    R_BeginMotionBlurPass(view);
    R_MakeTargetCurrent(R_RENDERTARGET_SCENE_PINGPONG);
    R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(R_RENDERTARGET_SCENE));
    R_DrawFullTargetMaterial(R_GetCodeMaterial("feedbackreplace"));
    // The quad sits in the 2-D batch until this call, so it must be drawn before the pass ends.
    R_FlushTess2D();
    R_EndPostPass();
    Gpu_Flush();
  };
  // One untimed copy first, as for the passes, so that one-time creation work is not measured.
  copy();
  for (auto _ : state) copy();
}
BENCHMARK(BM_FullScreenCopy)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
