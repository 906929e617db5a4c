// The GPU side of tonemapping: the slots' exposure constant buffers and curve images, the
// constant upload through the staging buffer, the exposure step of a view's frame and the
// tonemap draw.

#include <cstring>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_backend_services.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_light_constants.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_tess.h"
#include "render/resources/r_veil.h"
#include "render/resources/r_tonemap.h"

namespace {

constexpr uint32_t kDvarWhiteScale = 0xD5049B55;
constexpr uint32_t kConstantBytes = 16 * sizeof(float);
constexpr uint32_t kCurveTexels = 128;
constexpr int kExposureConstantSlot = 1;  // the pixel stage's per-object slot
constexpr uint8_t kCurveSampler = 0x62;
// The level fits 160 x 90 of the resolved scene; the scene's own chain may be larger by a halving
// on each axis when the two sizes differ.
constexpr uint32_t kMaxMeterPixels = 4 * R_TONEMAP_MEASURE_MAX_WIDTH * R_TONEMAP_MEASURE_MAX_HEIGHT;

struct TonemapGpuSlot {
  GpuBuffer* exposureConstants;
  GpuTexture* curve;
  GfxImageResource curveImage;
};

struct TonemapGpu {
  TonemapGpuSlot slots[R_TONEMAP_SLOT_COUNT];
  GpuBuffer* staging;
  uint32_t serial;  // the device the objects belong to
  bool made;
  uint32_t texels[kMaxMeterPixels];
  float rgb[kMaxMeterPixels * 3];
};
TonemapGpu s_tonemapGpu;

int R_SlotIndex(const GfxTonemapSettings* settings) {
  return settings->slot < R_TONEMAP_SLOT_COUNT ? settings->slot : 0;
}

bool R_TonemapObjectsUsable() {
  return s_tonemapGpu.made && s_tonemapGpu.serial == Gpu_GetDeviceSerial() && Gpu_GetBackend() != GPU_BACKEND_NONE;
}

// The staging buffer mapped and filled, then copied into the slot's buffer; a failed map
// uploads nothing.
void R_UploadSlotConstants(int slot, const float* block) {
  if (!R_TonemapObjectsUsable()) return;
  const bool locked = R_HasDeviceMutex();
  if (locked) R_LockDevice();
  GpuMapped mapped;
  if (Gpu_MapBuffer(nullptr, s_tonemapGpu.staging, GPU_MAP_WRITE, &mapped)) {
    memcpy(mapped.data, block, kConstantBytes);
    Gpu_UnmapBuffer(nullptr, s_tonemapGpu.staging);
    Gpu_CopyBuffer(nullptr, s_tonemapGpu.slots[slot].exposureConstants, s_tonemapGpu.staging);
  }
  if (locked) R_UnlockDevice();
}

}  // namespace

void R_InitTonemapping() {
  Dvar_RegisterFloat(kDvarWhiteScale, "", 1.0f, 1.0f, 8.0f, 0x44);
  if (Gpu_GetBackend() == GPU_BACKEND_NONE) return;
  if (s_tonemapGpu.made) R_ShutdownTonemapping();
  TonemapGpu& g = s_tonemapGpu;
  g.serial = Gpu_GetDeviceSerial();
  g.staging = Gpu_CreateBuffer(GPU_BUFFER_STAGING, kConstantBytes, nullptr);
  R_SetResourceHint(g.staging);
  // The histogram operator's curve starts as the identity: texel i holds i / 127.
  float ramp[kCurveTexels];
  for (uint32_t i = 0; i < kCurveTexels; i++) ramp[i] = static_cast<float>(i) / (kCurveTexels - 1);
  bool ok = g.staging != nullptr;
  for (TonemapGpuSlot& slot : g.slots) {
    slot.exposureConstants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT, kConstantBytes, nullptr);
    R_SetResourceHint(slot.exposureConstants);
    const GpuTextureDesc desc = {kCurveTexels, 1, 1, 1, 1, GPU_FORMAT_R32_FLOAT, GPU_TEXTURE_SHADER_RESOURCE};
    slot.curve = Gpu_CreateTexture(&desc, ramp);
    slot.curveImage = {};
    slot.curveImage.texture = slot.curve;
    slot.curveImage.shaderView = slot.curve ? Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, slot.curve, GPU_FORMAT_R32_FLOAT) : nullptr;
    slot.curveImage.width = kCurveTexels;
    slot.curveImage.height = slot.curveImage.depth = 1;
    slot.curveImage.name = "<tonemap curve>";
    ok = ok && slot.exposureConstants && slot.curveImage.shaderView;
  }
  g.made = true;
  if (!ok) {
    R_ShutdownTonemapping();
    return;
  }
  R_ResetTonemapSlotConstants();
}

void R_ShutdownTonemapping() {
  TonemapGpu& g = s_tonemapGpu;
  // Objects of a device that went without their release are that device's: forgotten.
  if (g.made && g.serial == Gpu_GetDeviceSerial() && Gpu_GetBackend() != GPU_BACKEND_NONE) {
    for (TonemapGpuSlot& slot : g.slots) {
      if (slot.curveImage.shaderView) Gpu_ReleaseView(slot.curveImage.shaderView);
      if (slot.curve) Gpu_ReleaseTexture(slot.curve);
      if (slot.exposureConstants) Gpu_ReleaseBuffer(slot.exposureConstants);
    }
    if (g.staging) Gpu_ReleaseBuffer(g.staging);
  }
  for (TonemapGpuSlot& slot : g.slots) slot = {};
  g.staging = nullptr;
  g.made = false;
}

void R_ResetTonemapSlotConstants() {
  float block[16] = {};
  block[3] = 1.0f;
  for (int slot = 0; slot < R_TONEMAP_SLOT_COUNT; slot++) R_UploadSlotConstants(slot, block);
}

void R_UploadTonemapConstants(const GfxTonemapSettings* settings) {
  R_UploadSlotConstants(R_SlotIndex(settings), settings->constants);
}

void R_BindTonemapConstants(GfxCmdBufContext context, int slot) {
  if (!R_TonemapObjectsUsable() || slot < 0 || slot >= R_TONEMAP_SLOT_COUNT) return;
  GpuBuffer* buffer = s_tonemapGpu.slots[slot].exposureConstants;
  GfxShaderBindState& bind = context.cache->bind;
  if (bind.argBuffers[kExposureConstantSlot] == buffer) return;
  bind.argBuffers[kExposureConstantSlot] = buffer;
  bind.argBufferBytes[kExposureConstantSlot] = kConstantBytes;
  Gpu_SetConstantBuffers(context.cache->context, GPU_STAGE_VERTEX, kExposureConstantSlot, 1, &buffer);
  Gpu_SetConstantBuffers(context.cache->context, GPU_STAGE_PIXEL, kExposureConstantSlot, 1, &buffer);
}

const GfxImageResource* R_GetTonemapCurveImage(int slot) {
  if (!R_TonemapObjectsUsable() || slot < 0 || slot >= R_TONEMAP_SLOT_COUNT) return nullptr;
  return &s_tonemapGpu.slots[slot].curveImage;
}

void R_UpdateExposure(GfxViewInfo* view) {
  GfxTonemapSettings* s = &view->tonemap;
  if (s->whiteScale <= 0.0f) R_SetNeutralTonemapSettings(s);
  if (s->op == R_TONEMAP_LINEAR) {
    R_UpdateExposureFromPixels(s, nullptr, 0);
    R_UploadTonemapConstants(s);
    return;
  }
  // The level is read back and metered here whether or not the view asks for the GPU's
  // metering: the device's compute stage reads buffers only.
  const uint32_t level = R_GetTonemapSlotMeasureLevel(R_SlotIndex(s));  // stored by the bracket
  const GfxRenderTargetId levelTarget = static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIPMAP + level);
  uint16_t lw = 0, lh = 0, sw = 0, sh = 0;
  R_GetRenderTargetSize(levelTarget, &lw, &lh);
  R_GetRenderTargetSize(R_GetViewCurrentTarget(view), &sw, &sh);
  const int16_t viewRect[4] = {view->sceneViewport.x, view->sceneViewport.y, view->sceneViewport.width,
                               view->sceneViewport.height};
  const GfxMeasureRect rect = R_TonemapMeasureRect(s->meter, viewRect, lw, lh, sw, sh);
  const uint32_t pixels = rect.width * rect.height;
  if (!pixels || pixels > kMaxMeterPixels) return;
  TonemapGpu& g = s_tonemapGpu;
  if (!R_ReadbackRenderTarget(levelTarget, rect.x, rect.y, static_cast<int>(rect.width), static_cast<int>(rect.height),
                              g.texels)) {
    return;
  }
  for (uint32_t i = 0; i < pixels; i++) R_DecodeR11G11B10Pixel(g.texels[i], g.rgb + 3 * i);
  R_UpdateExposureFromPixels(s, g.rgb, pixels);
  R_UploadTonemapConstants(s);
}

void R_DrawTonemap(GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination) {
  if (source >= R_RENDERTARGET_COUNT || destination >= R_RENDERTARGET_COUNT) return;
  GfxTonemapSettings* s = &view->tonemap;
  if (s->whiteScale <= 0.0f) R_SetNeutralTonemapSettings(s);
  const GfxVeilQueries options = R_VeilQueries(view);
  s->veil = options.veil;
  s->blur = options.blur;
  s->dark = options.dark;
  GfxCmdBufContext context = R_BackEndContext();
  GfxCodeState* state = context.state;
  R_MakeTargetCurrent(destination);
  R_Set2DView(state);
  R_SetCodeImage(TEXTURE_SRC_CODE_RESOLVED_SCENE, R_TargetImage(source));
  R_ResetTexcoordClamp(state, CONST_SRC_CODE_TEXCOORD_CLAMP_0);
  if (options.veil) {
    R_SetCodeImage(TEXTURE_SRC_CODE_FEEDBACK, R_TargetImage(R_RENDERTARGET_VEIL_MIP2));
    R_ResetTexcoordClamp(state, CONST_SRC_CODE_TEXCOORD_CLAMP_1);
  }
  if (options.blur) {
    const GfxRenderTargetId level =
        static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIPMAP + R_GetTonemapMeasureLevel());
    R_SetCodeImage(TEXTURE_SRC_CODE_POST_EFFECT_0, R_TargetImage(level));
    R_SetCodeImage(TEXTURE_SRC_CODE_POST_EFFECT_1, R_TargetImage(R_RENDERTARGET_SCENE_MIP1));
  }
  const int slot = R_SlotIndex(s);
  if (s->op != R_TONEMAP_LUMINANCE && (R_TonemapMaterialIndex(s) & 7) == 2) {
    R_SetCodeImage(TEXTURE_SRC_CODE_LIGHT_ATTENUATION, R_GetTonemapCurveImage(slot));
    state->constants.samplers[TEXTURE_SRC_CODE_LIGHT_ATTENUATION] = kCurveSampler;
  }
  R_BindTonemapConstants(context, slot);
  R_DrawViewRectMaterial(R_GetCodeMaterial(R_TonemapMaterialName(s)), view);
  R_FlushTess2D();
}
