/*
 * Brackets a view's screen-space passes, draws its flare list and puts the device's viewport and
 * texture slots into a known state. A begin loads the view's code state, takes the device, then
 * binds target, viewport and projection; the matching end gives the device back, and a shared
 * count of open brackets ties the two together. The tonemap begin also stores a level that
 * R_GetTonemapSlotMeasureLevel reads later. Small predicates over the view's fields tell callers
 * which effects are on.
 */
#include "render/resources/r_post_frame.h"

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_view_output.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "render/resources/r_tonemap.h"

void R_SetupPassForView(GfxCodeState* state, const GfxViewInfo* view) {
  R_SetupCodeStateForView(state, &view->viewParms, nullptr, view->viewTime);
}

namespace {

struct PostFrameGlobals {
  uint32_t slotMeasureLevel[R_TONEMAP_SLOT_COUNT];
  // Raised just after the device is taken and lowered just before it is given back, so a positive
  // count means an unlock is still owed.
  int open;  // brackets begun and not ended
};
PostFrameGlobals s_postFrame;

// The code state is loaded before the device is taken; target, viewport and projection are set
// after it. The device is still held on return, until R_EndPostPass.
void R_BeginPostPass(const GfxViewInfo* view, bool projection3D) {
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  R_SetupPassForView(state, view);
  R_LockGfxDevice(R_BackEndContext());
  s_postFrame.open++;
  R_MakeTargetCurrent(R_GetViewCurrentTarget(view));
  R_SetViewportValues(state, view->sceneViewport.x, view->sceneViewport.y, view->sceneViewport.width,
                      view->sceneViewport.height);
  if (projection3D) {
    R_Set3DView(state);
  } else {
    R_Set2DView(state);
  }
}

// The surfaces' vertex layout: flares are code-mesh vertices placed on the screen.
constexpr int kSurfaceListVertexFormat = 2;

// The stride the buffer's size and vertex count give; 0 for a buffer without vertices.
uint32_t R_MeshBufferStride(const GfxMeshBuffer* mesh) {
  // Both divisions are guarded: a zero stride, or a capacity smaller than one vertex, gives a
  // count of 0 and so a stride of 0. With a capacity of 4096 and a stride of 32 the count is 128,
  // and 4096 / 128 gives 32 back.
  const uint32_t count = mesh->vertexStride ? mesh->vertexCapacity / mesh->vertexStride : 0;
  return count ? mesh->vertexCapacity / count : 0;
}

// Surfaces first .. end - 1 share a material: each pass of its technique draws all of them.
void R_DrawSurfaceRun(GfxCmdBufContext context, const GfxMeshBuffer* mesh, const GfxFlareElem* first,
                      const GfxFlareElem* end) {
  GfxGpuStateCache* cache = context.cache;
  if (!R_SetupTechnique(cache, first->material, R_SURFACE_LIST_TECHNIQUE)) return;
  const uint32_t stride = R_MeshBufferStride(mesh);
  for (uint32_t p = 0; p < cache->bind.technique->passCount; p++) {
    R_SetupPass(context, p);
    cache->vertexFormat = kSurfaceListVertexFormat;
    R_SetVertexShader(cache);
    R_SetIndexBuffer(cache, mesh->indexBuffer);
    R_SetVertexStream(cache, 0, mesh->vertexBuffer, stride, 0);
    R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
    R_SetPerPrimitiveArgs(context);
    R_SetPerObjectArgs(context);
    R_SetStableArgs(context);
    // The run shares one set of bindings per pass, so a surface costs only its draw call;
    // baseVertex shifts its indices to its own vertices in the shared buffer.
    for (const GfxFlareElem* e = first; e < end; e++) {
      R_DrawIndexedPrims(cache, e->triCount, e->firstIndex, static_cast<int32_t>(e->baseVertex));
    }
  }
}

}  // namespace

void R_DrawSunPostList(const GfxViewInfo* view) {
  if (!view || !view->sunPostList.count) return;
  GfxCmdBufContext context = R_BackEndContext();
  // The pass's 2-D work goes first; the list draws in the view's rectangle and projection.
  R_FlushTess2D();
  R_SetViewportValues(context.state, view->sceneViewport.x, view->sceneViewport.y, view->sceneViewport.width,
                      view->sceneViewport.height);
  R_Set3DView(context.state);
  R_DrawViewSurfaceList(context, view, GFX_VIEW_SUN_POST_LIST);
}

void R_DrawViewSurfaceList(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list) {
  const GfxBackEndData* frame = R_GetBackEndCurrentFrame();
  if (!view || !frame || list != GFX_VIEW_SUN_POST_LIST) return;
  context.cache->surfaceList = list;
  // The list is the front end's share of the frame's elements: kept within them.
  const uint32_t first = view->sunPostList.first;
  const uint32_t count = view->sunPostList.count;
  // A frame count above the array's capacity is cut to it, so neither pointer below can pass the
  // end of flareElems.
  const uint32_t used = frame->flareElemCount < GFX_FRAME_FLARE_ELEMS ? frame->flareElemCount : GFX_FRAME_FLARE_ELEMS;
  if (first >= used || !count) return;
  const GfxFlareElem* at = frame->flareElems + first;
  // Comparing count with what is left keeps first + count from overflowing. With used 100, first
  // 90 and count 20, only 10 are left, so the walk stops at element 100 after ten surfaces.
  const GfxFlareElem* end = frame->flareElems + (count < used - first ? first + count : used);
  const GfxMeshBuffer* mesh = &frame->meshBuffers[list];
  if (!mesh->indexBuffer || !mesh->vertexBuffer) return;
  if (context.state) R_UpdateViewportIfDirty(context);
  while (at < end) {
    // Only neighbours are merged, so the list's order is kept: materials A, A, B, A make three
    // runs. A null material forms a run too, which is stepped over undrawn.
    const GfxFlareElem* run = at + 1;
    while (run < end && run->material == at->material) run++;
    if (at->material) R_DrawSurfaceRun(context, mesh, at, run);
    at = run;
  }
}

// Both low bits must be set: values 1 and 2 are off, while 3 and 7 are on.
bool R_DOFEnabled(const GfxViewInfo* view) { return (view->dof.physicalCamera & 0x3) == 0x3; }
bool R_DOFActive(const GfxViewInfo* view) { return R_ViewWantsDOF(view) && R_DOFEnabled(view); }
bool R_MotionBlurEnabled(const GfxViewInfo* view) { return view->motionBlur != 0; }
// Exactly 1 turns the filter on; other non-zero values leave it off.
bool R_IsColorBlindFilterActive(const GfxViewInfo* view) { return view->daltonize == 1; }
uint32_t R_GetAOTechnique(const GfxViewInfo* view) { return view->ambientOcclusion; }

bool R_PostOpaqueEffectsWanted(const GfxViewInfo* view) {
  return R_PostOpaqueRuns(view) && view->pingPong.target[0] != R_RENDERTARGET_NONE &&
         view->pingPong.target[1] != R_RENDERTARGET_NONE;
}

void R_BeginHudFxPass(const GfxViewInfo* view) { R_BeginPostPass(view, true); }
void R_BeginMotionBlurPass(const GfxViewInfo* view) { R_BeginPostPass(view, false); }

void R_BeginTonemapPass(const GfxViewInfo* view) {
  R_BeginPostPass(view, false);
  const uint8_t slot = view->tonemap.slot < R_TONEMAP_SLOT_COUNT ? view->tonemap.slot : 0;
  s_postFrame.slotMeasureLevel[slot] = R_GetTonemapMeasureLevel();
}

void R_EndPostPass() {
  if (s_postFrame.open <= 0) return;  // an end without its begin gives back nothing
  s_postFrame.open--;
  R_UnlockGfxDevice(R_BackEndContext());
}

void R_ResetViewportCache() {
  const GfxVidConfig* vid = R_GetVidConfig();
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  const GfxViewportRect display = {0, 0, static_cast<int16_t>(vid->displayWidth),
                                   static_cast<int16_t>(vid->displayHeight)};
  cache->viewport = {0, 0, 0, 0};  // differs from any display: the rectangle goes to the device
  // A display without an area sends nothing and leaves the zeroed rectangle in the cache.
  if (display.width > 0 && display.height > 0) R_ApplyViewport(cache, &display);
}

void R_ResetTextureSlots() {
  const GfxImage* white = R_GetBuiltinImages()->white;
  if (!white) return;
  constexpr int kSlots = 16;
  constexpr uint8_t kWhiteSampler = 0x01;
  const GfxImageResource* image = R_GetImageResourceOfImage(white);
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  // The answer is kept so that the unlock at the end matches the lock; without a device mutex
  // neither is called.
  const bool locked = R_HasDeviceMutex();
  if (locked) R_LockDevice();
  for (int slot = 0; slot < kSlots; slot++) {
    R_SetVertexImage(cache, slot, image);
    R_SetDomainImage(cache, slot, image);
    R_SetPixelImage(cache, slot, image);
    R_SetVertexSampler(cache, slot, kWhiteSampler);
    R_SetDomainSampler(cache, slot, kWhiteSampler);
    R_SetPixelSampler(cache, slot, kWhiteSampler);
  }
  R_FlushShaderResources(cache);
  if (locked) R_UnlockDevice();
}

void R_SetupPostProcessImages() {
  R_ResetBackEndTextures();
  R_ResetTextureSlots();
}

uint32_t R_GetTonemapSlotMeasureLevel(int slot) {
  return slot >= 0 && slot < R_TONEMAP_SLOT_COUNT ? s_postFrame.slotMeasureLevel[slot] : 0;
}
