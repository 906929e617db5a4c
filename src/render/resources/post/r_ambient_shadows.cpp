// Ambient shadows: tile bounds, per-tile occluder lists and the shadows by compute, then the
// occlusion volumes drawn over the result.

#include "render/resources/post/r_ambient_shadows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/math/math_matrix.h"
#include "core/math/math_projection.h"
#include "platform/gpu_device.h"
#include "platform/terminal.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_debug_geom.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_mdao.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_post_draw.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_frame.h"
#include "ambshadows_bboxes.comp.h"
#include "ambshadows_culling.comp.h"
#include "ambshadows_gen.comp.h"

namespace {

// These two are reciprocals, so scaling by one and then the other gives the depth back. The
// compute constant block and the volumes' screen constants both take this pair, so a change here
// reaches both paths.
constexpr float kDepthScaleUp = 64.0f / 63.0f;
constexpr float kDepthScaleDown = 63.0f / 64.0f;
// Sampler bytes of the volumes' code textures: the highlight direction, the depth, the volume and
// the lookup.
constexpr uint8_t kVolumeSamplers[4] = {0xE2, 0x62, 0xE2, 0x62};
// The occluder lookup image is not made yet: its scale and bias are those of a 1 x 1 image.
constexpr uint32_t kLookupSize = 1;

// Everything made for one device and one display size. A zeroed struct means nothing has been
// made, which is the state a release leaves behind.
struct AmbientShadowGlobals {
  GpuShader* bounds;
  GpuShader* culling;
  GpuShader* shadows;
  GpuState* sampler;
  GfxMdaoTileBuffers tiles;
  uint32_t tileWidth, tileHeight;  // the display size the tile buffers were made for
  // The device serial at creation. A different current serial means the pointers above belong to a
  // device that is gone.
  uint32_t serial;
};
AmbientShadowGlobals s_ambient;

// The map discards the buffer's old contents, so whatever the shaders will read has to be within
// `bytes`. A null buffer or a failed map skips the write silently.
void R_WriteWholeBuffer(GpuBuffer* buffer, const void* data, size_t bytes) {
  GpuMapped mapped = {};
  if (!buffer || !Gpu_MapBuffer(nullptr, buffer, GPU_MAP_WRITE_DISCARD, &mapped)) return;
  std::memcpy(mapped.data, data, bytes);
  Gpu_UnmapBuffer(nullptr, buffer);
}

void R_CopyMatrix(const Mat44 m, float* out) { std::memcpy(out, m, sizeof(Mat44)); }

void R_ViewMatrices(const GfxViewInfo* view, Mat44 worldToView, Mat44 viewToWorld) {
  Mat44_ViewFromOriginAxis(view->viewParms.origin, view->viewParms.axis, worldToView);
  Mat44_Inverse(worldToView, viewToWorld);
}

// A zero projection term gives 0 instead of an infinity in the shader constants.
float R_Reciprocal(float v) { return v != 0.0f ? 1.0f / v : 0.0f; }

// Rebuilds the shaders and the sampler along with the tile buffers, even when just the display
// size changed. Going from 1920 x 1080 to 1280 x 720, for example, releases and remakes the whole
// set.
void R_EnsureTileBuffers() {
  const GfxVidConfig* vid = R_GetVidConfig();
  // The buffer test covers the zeroed state, where the serial alone could not tell that nothing
  // has been made.
  const bool current = s_ambient.serial == Gpu_GetDeviceSerial() && s_ambient.tiles.buffers[0] &&
                       s_ambient.tileWidth == vid->displayWidth && s_ambient.tileHeight == vid->displayHeight;
  if (current) return;
  R_ReleaseAmbientShadowResources();
  R_CreateAmbientShadowResources();
}

GpuView* R_ShaderView(GfxRenderTargetId id) {
  const GfxImageResource* image = R_TargetImage(id);
  return image ? image->shaderView : nullptr;
}

// Binds from slot 0 and leaves everything bound afterwards, so the caller clears the slots after
// its last dispatch. Samplers are not set here; a shader that needs one relies on the caller.
void R_Dispatch(GpuCommandBuffer* cb, GpuShader* shader, GpuBuffer* constants, uint32_t inputCount,
                GpuView* const* inputs, GpuView* output, uint32_t gx, uint32_t gy) {
  Gpu_SetShader(cb, GPU_STAGE_COMPUTE, shader);
  Gpu_SetConstantBuffers(cb, GPU_STAGE_COMPUTE, 0, 1, &constants);
  Gpu_SetShaderResources(cb, GPU_STAGE_COMPUTE, 0, inputCount, inputs);
  Gpu_SetUnorderedAccessViews(cb, 0, 1, &output);
  Gpu_Dispatch(cb, gx, gy, 1);
}

// Steps 2-5: the groups over the half-size view, then the three compute steps.
void R_ComputeAmbientShadows(GfxBackEndData* data, GfxCmdBufContext context, const GfxViewInfo* view) {
  GfxMdaoOccluders* occluders = data->occluders;
  const GfxRenderTarget* mdao = R_GetRenderTarget(R_RENDERTARGET_MDAO);
  // Leaving here skips just the compute shadows; R_AmbientShadows still goes on to the occlusion
  // volumes.
  if (!occluders || !mdao || !mdao->unorderedView || !s_ambient.bounds || !s_ambient.tiles.buffers[0]) return;
  // Half the view in pixels, rounded up to whole groups so that a partial group at the edge is
  // still covered. A 1920 x 1080 view halves to 960 x 540 and gives 60 x 34 groups, the last row
  // being partly filled.
  const uint32_t gx = (view->sceneViewport.width / 2u + R_AMBIENT_SHADOW_GROUP - 1) / R_AMBIENT_SHADOW_GROUP;
  const uint32_t gy = (view->sceneViewport.height / 2u + R_AMBIENT_SHADOW_GROUP - 1) / R_AMBIENT_SHADOW_GROUP;
  // The tile buffers are sized from the display, so a view needing more groups than they have
  // tiles is skipped instead of running past their end.
  if (!gx || !gy || gx * gy > s_ambient.tiles.tileCount) return;
  GpuCommandBuffer* cb = context.cache->context;
  GpuView* depth = R_ShaderView(R_RENDERTARGET_MDAO_FLOATZ_SCALED);
  GpuView* const boundsIn[1] = {depth};
  // The three dispatches form a chain and cannot be reordered: depth gives the tile bounds in
  // buffer 0, the bounds and the occluders' bounds give the tile lists in buffer 1, and the shadow
  // step reads both buffers.
  R_Dispatch(cb, s_ambient.bounds, occluders->constantBuffer, 1, boundsIn, s_ambient.tiles.unorderedViews[0], gx, gy);
  GpuView* const cullIn[2] = {s_ambient.tiles.shaderViews[0], occluders->boundsView};
  R_Dispatch(cb, s_ambient.culling, occluders->constantBuffer, 2, cullIn, s_ambient.tiles.unorderedViews[1], gx, gy);
  // The order of this array is the shader's slot order. The empty entry keeps its place so that
  // the tile lists and bounds after it do not shift down.
  GpuView* const shadowIn[6] = {depth,
                                R_ShaderView(R_RENDERTARGET_SCENE_HIGHLIGHTDIR_SCALED),
                                occluders->ellipsoidView,
                                nullptr,  // the occluder lookup
                                s_ambient.tiles.shaderViews[1],
                                s_ambient.tiles.shaderViews[0]};
  Gpu_SetSamplers(cb, GPU_STAGE_COMPUTE, 0, 1, &s_ambient.sampler);
  R_Dispatch(cb, s_ambient.shadows, occluders->constantBuffer, 6, shadowIn, mdao->unorderedView, gx, gy);
  // Six covers the largest input list of the three dispatches. The output is unbound too, because
  // the occlusion volumes next draw into the same target as a render target.
  GpuView* const none[6] = {};
  GpuBuffer* const noConstants[1] = {};
  Gpu_SetShaderResources(cb, GPU_STAGE_COMPUTE, 0, 6, none);
  Gpu_SetUnorderedAccessViews(cb, 0, 1, none);
  Gpu_SetConstantBuffers(cb, GPU_STAGE_COMPUTE, 0, 1, noConstants);
}

void R_SetConstantIfChanged(GfxCodeState* state, int index, float x, float y, float z, float w) {
  const float values[4] = {x, y, z, w};
  R_SetCodeConstantIfChanged(state, index, values);
}

// The four rows go to consecutive constants, so `first` has to be the R0 constant of a matrix.
void R_SetRowsIfChanged(GfxCodeState* state, int first, const Mat44 m) {
  for (int r = 0; r < 4; r++) R_SetCodeConstantIfChanged(state, first + r, m[r]);
}

}  // namespace

// Fills 72 floats by fixed offsets that the shaders share: camera and viewport at 0, world to view
// at 12, projection at 28, view to world at 44, count and scales at 60, fade at 64 and lookup at
// 68. Floats 66 and 67 stay zero from the clear.
void R_BuildAmbientShadowConstants(const GfxViewInfo* view, uint32_t count, const float* fade, float strength,
                                   uint32_t lookupWidth, uint32_t lookupHeight, float* out) {
  std::memset(out, 0, R_MDAO_CONSTANT_BYTES);
  const GfxViewParms& p = view->viewParms;
  const float(*proj)[4] = p.projectionMatrix.m;
  const float head[12] = {p.origin[0],
                          p.origin[1],
                          p.origin[2],
                          1.0f,
                          R_Reciprocal(proj[0][0]),
                          R_Reciprocal(proj[1][1]),
                          proj[2][2],
                          proj[3][2],
                          static_cast<float>(view->sceneViewport.x),
                          static_cast<float>(view->sceneViewport.y),
                          view->sceneViewport.width / 2.0f,
                          view->sceneViewport.height / 2.0f};
  std::memcpy(out, head, sizeof(head));
  Mat44 worldToView, viewToWorld;
  R_ViewMatrices(view, worldToView, viewToWorld);
  R_CopyMatrix(worldToView, out + 12);
  std::memcpy(out + 28, proj, sizeof(Mat44));
  R_CopyMatrix(viewToWorld, out + 44);
  // The count's bits are copied unconverted, so the shader has to read this slot as an integer: a
  // count of 3 is stored as the integer 3, not as 3.0f.
  std::memcpy(out + 60, &count, sizeof(count));
  out[61] = kDepthScaleUp;
  out[62] = kDepthScaleDown;
  out[63] = std::clamp(strength, 0.0f, 1.0f);
  out[64] = fade[0];
  out[65] = fade[1];
  // Scale and bias map 0..1 onto the centres of the first and last texels. A width of 64 gives
  // 63/64 and 0.5/64, so 0 lands on 0.0078 and 1 on 0.9922. A width of 1 gives 0 and 0.5, the
  // middle of the single texel; the floor of 1 keeps a zero size from dividing by zero.
  const float w = static_cast<float>(std::max(lookupWidth, 1u)), h = static_cast<float>(std::max(lookupHeight, 1u));
  const float lookup[4] = {(w - 1.0f) / w, 0.5f / w, (h - 1.0f) / h, 0.5f / h};
  std::memcpy(out + 68, lookup, sizeof(lookup));
}

void R_UploadAmbientOccluders(GfxBackEndData* data) {
  GfxMdaoOccluders* record = data ? data->occluders : nullptr;
  if (!record) return;
  // The counter can stand above the array's capacity, so it is cut before it sizes the copies
  // below or reaches the shaders.
  const uint32_t count = std::min(record->ellipsoidCount.load(), R_MDAO_MAX_ELLIPSOIDS);
  const float fade[2] = {record->fadeScale, record->fadeBias};
  R_BuildAmbientShadowConstants(&data->views[0], count, fade, record->fadeThird, kLookupSize, kLookupSize,
                                record->constants);
  R_LockDevice();
  // Written even when the count is zero: the shaders then see a count of 0 and do not use the
  // entries left in the other two buffers by an earlier frame.
  R_WriteWholeBuffer(record->constantBuffer, record->constants, sizeof(record->constants));
  // The shaders read only the listed entries.
  if (count) {
    R_WriteWholeBuffer(record->ellipsoidBuffer, record->ellipsoids, count * sizeof(record->ellipsoids[0]));
    R_WriteWholeBuffer(record->boundsBuffer, record->ellipsoidBounds, count * sizeof(record->ellipsoidBounds[0]));
  }
  R_UnlockDevice();
  R_ResetCountA(record);
}

// Overwrites the fields without releasing what they hold, so an existing set has to be released
// first, as R_EnsureTileBuffers does. With no backend it returns before touching anything.
void R_CreateAmbientShadowResources() {
  if (Gpu_GetBackend() == GPU_BACKEND_NONE) return;
  s_ambient.serial = Gpu_GetDeviceSerial();
  s_ambient.bounds = Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_ambshadows_bboxes_comp, sizeof(q7spv_ambshadows_bboxes_comp));
  s_ambient.culling =
      Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_ambshadows_culling_comp, sizeof(q7spv_ambshadows_culling_comp));
  s_ambient.shadows = Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_ambshadows_gen_comp, sizeof(q7spv_ambshadows_gen_comp));
  // Linear filtering, wrapping on all three axes, no anisotropy, comparison "never", every level.
  GpuStateDesc desc = {GPU_STATE_SAMPLER, {}};
  desc.bytes[0] = 0x15;
  desc.bytes[1] = desc.bytes[2] = desc.bytes[3] = 1;
  const uint32_t anisotropy = 1, comparison = 1;
  const float lod[2] = {-3.4028235e38f, 3.4028235e38f};
  // The wider fields are copied as raw bytes to offsets 8, 12 and 32 of the description; the bytes
  // not written stay zero from the initialiser.
  std::memcpy(desc.bytes + 8, &anisotropy, 4);
  std::memcpy(desc.bytes + 12, &comparison, 4);
  std::memcpy(desc.bytes + 32, lod, sizeof(lod));
  s_ambient.sampler = Gpu_CreateState(&desc);
  R_CreateTileBuffers(&s_ambient.tiles);
  // Remembered so that R_EnsureTileBuffers can notice a display change.
  s_ambient.tileWidth = R_GetVidConfig()->displayWidth;
  s_ambient.tileHeight = R_GetVidConfig()->displayHeight;
}

void R_ReleaseAmbientShadowResources() {
  // Objects of a device that is gone are not released through the new one.
  if (s_ambient.serial == Gpu_GetDeviceSerial()) {
    for (GpuShader* shader : {s_ambient.bounds, s_ambient.culling, s_ambient.shadows}) {
      if (shader) Gpu_ReleaseShader(shader);
    }
    if (s_ambient.sampler) Gpu_ReleaseState(s_ambient.sampler);
    R_ReleaseTileBuffers(&s_ambient.tiles);
  }
  // Clearing happens in both cases: it drops the pointers of a lost device and keeps a second call
  // from releasing the same objects twice.
  s_ambient = {};
}

void R_AmbientShadowDownsample(GfxCmdBufContext context, const GfxViewInfo* view) {
  R_SetupPassForView(context.state, view);
  R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, R_RENDERTARGET_FLOAT_Z);
  // The source size is set for the full-size depth, since the draw's destination is smaller than
  // what it samples.
  R_SetRenderSourceSize(context.state, R_RENDERTARGET_FLOAT_Z);
  R_PostDraw("mdao_zdownsample", R_RENDERTARGET_MDAO_FLOATZ_SCALED);
  R_PostSetTexture(TEXTURE_SRC_CODE_MDAO_HDIR, R_RENDERTARGET_SCENE_HIGHLIGHTDIR);
  R_PostDraw("mdao_hdirdownsample", R_RENDERTARGET_SCENE_HIGHLIGHTDIR_SCALED);
}

void R_DrawOcclusionVolumes(GfxBackEndData* data, GfxCmdBufContext context, const GfxViewInfo* view) {
  GfxMdaoOccluders* occluders = data ? data->occluders : nullptr;
  if (!occluders) return;
  uint32_t count = occluders->boxCount.load();
  if (count > R_MDAO_MAX_BOXES) {
    // On the render thread: standard error, as the device's own reports.
    Plat_ErrorPrintf("R_DrawOcclusionVolumes: %u occlusion volumes listed, more than the limit of %u\n", count,
                     R_MDAO_MAX_BOXES);
    count = R_MDAO_MAX_BOXES;
  }
  GfxCodeState* state = context.state;
  const float(*proj)[4] = view->viewParms.projectionMatrix.m;
  R_SetConstantIfChanged(state, CONST_SRC_CODE_MDAO_SCREEN_PARAMS, view->sceneViewport.width / 2.0f,
                         view->sceneViewport.height / 2.0f, kDepthScaleUp, kDepthScaleDown);
  R_SetConstantIfChanged(state, CONST_SRC_CODE_MDAO_CAMERA_PARAMS, R_Reciprocal(proj[0][0]), R_Reciprocal(proj[1][1]),
                         proj[2][2], proj[3][2]);
  // With a lookup size of 1 this gives a bias of 0.5 and a scale of 0, the same values
  // R_BuildAmbientShadowConstants derives for the compute shaders.
  const float lookup = 0.5f / kLookupSize;
  R_SetConstantIfChanged(state, CONST_SRC_CODE_MDAO_LOOKUP_PARAMS, (kLookupSize - 1.0f) / kLookupSize, lookup,
                         (kLookupSize - 1.0f) / kLookupSize, lookup);
  R_PostSetTexture(TEXTURE_SRC_CODE_MDAO_HDIR, R_RENDERTARGET_SCENE_HIGHLIGHTDIR_SCALED);
  R_PostSetTexture(TEXTURE_SRC_CODE_MDAO_DEPTH, R_RENDERTARGET_MDAO_FLOATZ_SCALED);
  // One copy sets the sampler bytes of four neighbouring slots, starting at the highlight
  // direction, so those slots have to stay consecutive and in the array's order.
  std::memcpy(&state->constants.samplers[TEXTURE_SRC_CODE_MDAO_HDIR], kVolumeSamplers, sizeof(kVolumeSamplers));
  static_assert(TEXTURE_SRC_CODE_MDAO_LOOKUP == TEXTURE_SRC_CODE_MDAO_HDIR + 3, "the four slots are one store");
  // Each volume is its box's unit cube drawn in 3-D over the whole half-size target.
  R_MakeTargetCurrent(R_RENDERTARGET_MDAO);
  R_SetViewportFullTarget(state);
  R_Set3DView(state);
  const Material* cube = R_GetCodeMaterial("mdao_volume");
  // The boxes are placed relative to the view origin, as the camera-relative view matrix is.
  Mat44 relativeView, relativeInverse;
  // Built from the axis alone, without the origin, so its inverse leads from view space to
  // positions relative to the camera.
  Mat44_ViewFromAxis(view->viewParms.axis, relativeView);
  Mat44_Inverse(relativeView, relativeInverse);
  for (uint32_t i = 0; i < count; i++) {
    const GfxMdaoBox& box = occluders->boxes[i];
    Mat44 placement = {};
    // The box keeps its translation in the fourth column, while Mat44 keeps it in the last row. A
    // transform[0][3] of 5 therefore becomes placement[3][0], and the 3 x 3 part is copied as it
    // stands.
    for (int r = 0; r < 3; r++) {
      for (int k = 0; k < 3; k++) placement[r][k] = box.transform[r][k];
      placement[3][r] = box.transform[r][3];
    }
    placement[3][3] = 1.0f;
    Mat44 toOccluder, viewToOccluder, worldToOccluder, world;
    Mat44_Inverse(placement, toOccluder);
    // From view space to camera-relative space, then into the box. Both matrices leave out the
    // view origin, so it cancels without being added and subtracted.
    Mat44_Multiply(relativeInverse, toOccluder, viewToOccluder);
    std::memcpy(world, placement, sizeof(Mat44));
    // Adding the origin turns the relative placement into a true world one: a box 5 units along x
    // from a camera at x = 100 ends up at 105. `placement` itself stays relative for the draw.
    for (int k = 0; k < 3; k++) world[3][k] += view->viewParms.origin[k];
    Mat44_Inverse(world, worldToOccluder);
    R_SetRowsIfChanged(state, CONST_SRC_CODE_MDAO_VIEWTOOCCLUDER_MATRIX_R0, viewToOccluder);
    R_SetRowsIfChanged(state, CONST_SRC_CODE_MDAO_WORLDTOOCCLUDERFRAME_MATRIX_R0, worldToOccluder);
    R_SetConstantIfChanged(state, CONST_SRC_CODE_MDAO_VOLUME_PARAMS, box.invMinDimension, box.fade, 0.0f, 0.0f);
    R_SetCodeImage(TEXTURE_SRC_CODE_MDAO_OCCLUSION_VOLUME,
                   R_GetImageResourceOfImage(static_cast<const GfxImage*>(box.volumeTexture)));
    // The world matrices of the code state are camera-relative, as the placement is.
    std::memcpy(R_GetWorld0ForWrite(state)->m, placement, sizeof(Mat44));
    // The draw takes its matrices, volume parameters and texture from the shared code state, so
    // all of them have to be set for this box beforehand.
    R_DrawUnitCube(cube, TESS2D_TECHNIQUE_TYPE, false);
  }
  R_ResetCountB(occluders);
}

void R_AmbientShadows(GfxBackEndData* data, GfxCmdBufContext context, const GfxViewInfo* view) {
  // A view without ambient shadows leaves their target alone whoever asks.
  if (!data || !view || !R_AmbientShadowsLevel(view) || !R_GetRenderTarget(R_RENDERTARGET_MDAO)) return;
  // Done before the device lock is taken, and before any step that uses the tile buffers.
  R_EnsureTileBuffers();
  R_LockGfxDevice(context);
  // The order matters: the downsample makes the half-size inputs that both later steps read, and
  // the volumes are drawn over the target the compute step has written.
  R_AmbientShadowDownsample(context, view);
  R_ComputeAmbientShadows(data, context, view);
  R_DrawOcclusionVolumes(data, context, view);
  R_UnlockGfxDevice(context);
}
