// The GPU side of tonemapping: the slots' exposure constant buffers and curve images, the
// constant upload through the staging buffer, the exposure step of a view's frame and the
// tonemap draw.

#include <cmath>
#include <cstring>
#include <initializer_list>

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
#include "logaccum_continue.comp.h"
#include "logaccum_finish.comp.h"
#include "logaccum_fromtex2d.comp.h"

namespace {

constexpr uint32_t kDvarWhiteScale = 0xD5049B55;
// Sixteen floats, 64 bytes. The staging buffer, the slots' constant buffers, the metering result
// and its read-back all have this size, so each can be copied whole into another.
constexpr uint32_t kConstantBytes = 16 * sizeof(float);
constexpr uint32_t kCurveTexels = 128;
constexpr int kExposureConstantSlot = 1;  // the pixel stage's per-object slot
constexpr uint8_t kCurveSampler = 0x62;
// The level fits 160 x 90 of the resolved scene; the scene's own chain may be larger by a halving
// on each axis when the two sizes differ.
constexpr uint32_t kMaxMeterPixels = 4 * R_TONEMAP_MEASURE_MAX_WIDTH * R_TONEMAP_MEASURE_MAX_HEIGHT;

// The GPU metering's partial sums: the first reduction of the largest metered rectangle, in each
// of two halves that the further reductions read and write by turns.
constexpr uint32_t kReductionHalf = (kMaxMeterPixels + 127) / 128;
// These match the arrays R_UpdateExposureOnGpu fills: 8 integers, 4 integers and 32 floats.
// R_WriteMeteringConstants copies the array's size without checking it against the buffer, so an
// array and its size here must grow together.
constexpr uint32_t kFromTex2dBytes = 32, kContinueBytes = 16, kFinishBytes = 128;  // rounded up to 16

struct TonemapGpuSlot {
  GpuBuffer* exposureConstants;
  GpuTexture* curve;
  // Holds the view of the curve as well as the texture pointer. R_ShutdownTonemapping releases the
  // view from here and the texture from the field above.
  GfxImageResource curveImage;
  // The GPU metering's result, the slot's constant block (float 2 the exposure, float 3 the
  // adapted log exposure), and its host-visible copy read a frame later.
  GpuBuffer* exposureInfo;
  GpuView* exposureInfoView;
  GpuBuffer* exposureReadback;
  // Set once a copy into exposureReadback has been recorded, cleared when that copy is read or the
  // slot is reset.
  bool readbackPending;
};

struct TonemapMetering {
  GpuShader* fromTex2d;
  GpuShader* continueSums;
  GpuShader* finish;
  GpuBuffer* fromTex2dConstants;
  GpuBuffer* continueConstants;
  GpuBuffer* finishConstants;
  // The offset of the half in use goes to the shaders in their constants, so one view of each kind
  // over the whole buffer serves both halves.
  GpuBuffer* reduction;
  GpuView* reductionView;
  GpuView* reductionRWView;
  bool slotsUsable;  // every slot has its exposure buffers
};

// One static instance holds every object and also the CPU metering's scratch arrays. With a 160 x
// 90 limit those hold 57,600 pixels, 921,600 bytes together, far too much for a stack frame, and
// so only one CPU metering can run at a time.
struct TonemapGpu {
  TonemapGpuSlot slots[R_TONEMAP_SLOT_COUNT];
  TonemapMetering metering;
  GpuBuffer* staging;
  uint32_t serial;  // the device the objects belong to
  bool made;
  uint32_t texels[kMaxMeterPixels];
  float rgb[kMaxMeterPixels * 3];
};
TonemapGpu s_tonemapGpu;

// A slot number at or past the count falls back to slot 0, so such views share its exposure.
int R_SlotIndex(const GfxTonemapSettings* settings) {
  return settings->slot < R_TONEMAP_SLOT_COUNT ? settings->slot : 0;
}

// The serial comparison rejects pointers left from an earlier device: they are not null, yet must
// not be used on the present one.
bool R_TonemapObjectsUsable() {
  return s_tonemapGpu.made && s_tonemapGpu.serial == Gpu_GetDeviceSerial() && Gpu_GetBackend() != GPU_BACKEND_NONE;
}

// The staging buffer mapped and filled, then copied into the slot's buffer; a failed map
// uploads nothing.
void R_UploadSlotConstants(int slot, const float* block) {
  if (!R_TonemapObjectsUsable()) return;
  // All slots share the one staging buffer, so the lock spans the map, the write and the copy.
  // Another thread's upload in between would put its block into this slot.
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

// Metering on the GPU is optional. When something checked here is missing, R_UpdateExposure reads
// the pixels back and meters them on the CPU.
bool R_MeteringUsable() {
  const TonemapMetering& m = s_tonemapGpu.metering;
  return R_TonemapObjectsUsable() && m.fromTex2d && m.continueSums && m.finish && m.reductionRWView && m.slotsUsable;
}

// Reports no failure: what could not be made stays null or clears slotsUsable, and
// R_InitTonemapping still succeeds. R_MeteringUsable looks at the outcome later.
void R_CreateMetering(TonemapGpu& g) {
  TonemapMetering& m = g.metering;
  m.fromTex2d = Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_logaccum_fromtex2d_comp, sizeof(q7spv_logaccum_fromtex2d_comp));
  m.continueSums =
      Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_logaccum_continue_comp, sizeof(q7spv_logaccum_continue_comp));
  m.finish = Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_logaccum_finish_comp, sizeof(q7spv_logaccum_finish_comp));
  GpuBuffer** constants[3] = {&m.fromTex2dConstants, &m.continueConstants, &m.finishConstants};
  const uint32_t sizes[3] = {kFromTex2dBytes, kContinueBytes, kFinishBytes};
  for (int i = 0; i < 3; i++) {
    *constants[i] = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, sizes[i], nullptr);
    R_SetResourceHint(*constants[i]);
  }
  m.reduction = Gpu_CreateBuffer(GPU_BUFFER_RAW, 2 * kReductionHalf * sizeof(float), nullptr);
  R_SetResourceHint(m.reduction);
  if (m.reduction) {
    m.reductionView = Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, m.reduction, 0, 2 * kReductionHalf);
    m.reductionRWView = Gpu_CreateBufferView(GPU_VIEW_UNORDERED_ACCESS, m.reduction, 0, 2 * kReductionHalf);
  }
  m.slotsUsable = true;
  for (TonemapGpuSlot& slot : g.slots) {
    slot.exposureInfo = Gpu_CreateBuffer(GPU_BUFFER_STRUCTURED, kConstantBytes, nullptr);
    R_SetResourceHint(slot.exposureInfo);
    // The view is made only on an existing buffer, so a null view stands for a failure of either
    // one in the test below.
    slot.exposureInfoView = slot.exposureInfo ? Gpu_CreateBufferView(GPU_VIEW_UNORDERED_ACCESS, slot.exposureInfo, 0, 4) : nullptr;
    slot.exposureReadback = Gpu_CreateBuffer(GPU_BUFFER_STAGING, kConstantBytes, nullptr);
    R_SetResourceHint(slot.exposureReadback);
    slot.readbackPending = false;
    // A slot without its buffers cannot be metered on the GPU: none is.
    if (!slot.exposureInfoView || !slot.exposureReadback) m.slotsUsable = false;
  }
}

// Views go before the buffers they look into. The fields keep their old pointers;
// R_ShutdownTonemapping clears them right after.
void R_ReleaseMetering(TonemapGpu& g) {
  TonemapMetering& m = g.metering;
  for (GpuShader* shader : {m.fromTex2d, m.continueSums, m.finish}) {
    if (shader) Gpu_ReleaseShader(shader);
  }
  for (GpuView* view : {m.reductionView, m.reductionRWView}) {
    if (view) Gpu_ReleaseView(view);
  }
  for (GpuBuffer* buffer : {m.fromTex2dConstants, m.continueConstants, m.finishConstants, m.reduction}) {
    if (buffer) Gpu_ReleaseBuffer(buffer);
  }
  for (TonemapGpuSlot& slot : g.slots) {
    if (slot.exposureInfoView) Gpu_ReleaseView(slot.exposureInfoView);
    if (slot.exposureInfo) Gpu_ReleaseBuffer(slot.exposureInfo);
    if (slot.exposureReadback) Gpu_ReleaseBuffer(slot.exposureReadback);
  }
}

// A dynamic constant buffer written whole on the context; false when it cannot be mapped.
bool R_WriteMeteringConstants(GpuCommandBuffer* cb, GpuBuffer* buffer, const void* data, uint32_t bytes) {
  GpuMapped mapped;
  // Discarding gives the buffer fresh contents, so dispatches already recorded keep the constants
  // they were given. The reduction loop depends on this, as it rewrites the same buffer on each
  // pass.
  if (!Gpu_MapBuffer(cb, buffer, GPU_MAP_WRITE_DISCARD, &mapped)) return false;
  memcpy(mapped.data, data, bytes);
  Gpu_UnmapBuffer(cb, buffer);
  return true;
}

void R_MeteringDispatch(GpuCommandBuffer* cb, GpuShader* shader, GpuBuffer* constants, GpuView* input, GpuView* output,
                        uint32_t x, uint32_t y) {
  Gpu_SetShader(cb, GPU_STAGE_COMPUTE, shader);
  Gpu_SetConstantBuffers(cb, GPU_STAGE_COMPUTE, 0, 1, &constants);
  Gpu_SetShaderResources(cb, GPU_STAGE_COMPUTE, 0, 1, &input);
  Gpu_SetUnorderedAccessViews(cb, 0, 1, &output);
  Gpu_Dispatch(cb, x, y, 1);
}

// What the GPU metered a frame ago: the exposure, the average and the adapted log exposure go
// back into the view's settings and the slot.
void R_ReadBackGpuExposure(GfxTonemapSettings* s, TonemapGpuSlot& slot) {
  if (!slot.readbackPending) return;
  // Cleared before the map is tried: a failed map drops this result, and the settings keep the
  // exposure they had.
  slot.readbackPending = false;
  GpuMapped mapped;
  if (!Gpu_MapBuffer(nullptr, slot.exposureReadback, GPU_MAP_READ, &mapped)) return;
  float block[16];
  memcpy(block, mapped.data, sizeof(block));
  Gpu_UnmapBuffer(nullptr, slot.exposureReadback);
  s->exposure = block[2];
  s->averageLuminance = block[15];
  R_SetTonemapAdaptedExposure(R_SlotIndex(s), block[3]);
}

// The metering of the rectangle on the level in three steps of compute shaders, the slot's
// constant block written by the last and copied into its constant buffer and its read-back.
void R_UpdateExposureOnGpu(GfxTonemapSettings* s, const GfxImageResource* level, const GfxMeasureRect& rect) {
  TonemapGpu& g = s_tonemapGpu;
  TonemapMetering& m = g.metering;
  TonemapGpuSlot& slot = g.slots[R_SlotIndex(s)];
  GpuCommandBuffer* cb = R_BackEndContext().cache->context;
  const uint32_t groupsX = (rect.width + 15) / 16, groupsY = (rect.height + 7) / 8;
  // The group count per row, then the first and the last pixel, both inclusive: x 10 with width
  // 160 ends at column 169.
  const int32_t fromTex2d[8] = {static_cast<int32_t>(groupsX), rect.x, rect.y,
                                rect.x + static_cast<int32_t>(rect.width) - 1,
                                rect.y + static_cast<int32_t>(rect.height) - 1, 0, 0, 0};
  // A failed write here or further down returns before the copies at the end, so the slot keeps
  // the constants of its last complete metering and no read-back is marked.
  if (!R_WriteMeteringConstants(cb, m.fromTex2dConstants, fromTex2d, sizeof(fromTex2d))) return;
  R_MeteringDispatch(cb, m.fromTex2d, m.fromTex2dConstants, level->shaderView, m.reductionRWView, groupsX, groupsY);
  // n is the number of partial sums still to be added up, first the index in the reduction buffer
  // where they begin.
  uint32_t n = groupsX * groupsY, first = 0;
  while (n > R_TONEMAP_PARTIAL_SUMS_PER_GROUP) {
    const uint32_t groups = (n + R_TONEMAP_PARTIAL_SUMS_PER_GROUP - 1) / R_TONEMAP_PARTIAL_SUMS_PER_GROUP;
    // The count, the offset to read from and the offset to write to. The two offsets are always
    // different halves, so a pass does not overwrite sums it has yet to read.
    const uint32_t counts[4] = {n, first, kReductionHalf - first, 0};
    if (!R_WriteMeteringConstants(cb, m.continueConstants, counts, sizeof(counts))) return;
    R_MeteringDispatch(cb, m.continueSums, m.continueConstants, nullptr, m.reductionRWView, groups, 1);
    // The half just written is the next one to read: 0 becomes kReductionHalf, and kReductionHalf
    // becomes 0 again.
    first = kReductionHalf - first;
    n = groups;
  }
  // The layout is a contract with the finishing shader: floats 0 to 7 the filmic coefficients, 8
  // to 17 the metering words, 18 to 25 the room for the target curve, 26 to 31 single values.
  // Moving one means changing the shader too.
  float finish[32] = {};
  float curve[8];
  R_FilmicCoefficients(s, curve);
  memcpy(finish, curve, sizeof(curve));
  const float lensK = s->lensK;
  // The division relies on R_UpdateExposure having turned away an empty rectangle.
  const float words[12] = {1.0f / static_cast<float>(rect.width * rect.height), s->fixedTarget ? 1.0f : 0.0f,
                           s->targetEV, lensK, s->autoExposure ? 1.0f : 0.0f, s->manualEV,
                           s->adaptation ? 1.0f : 0.0f, s->adaptSpeed, s->evOffset, s->evCap};
  // Only the ten words that are set are copied: 8 + 10 = 18 is where the target curve begins.
  memcpy(finish + 8, words, 10 * sizeof(float));
  memcpy(finish + 18, s->targetCurve, sizeof(s->targetCurve));
  // The count goes in as its integer bits, whereas the offset in float 31 is converted to a float.
  // The shader has to read each in its own way.
  memcpy(finish + 26, &n, sizeof(n));
  finish[27] = s->filmic[2];
  // The square root of two to the range exponent: an exponent of 4 gives 2^2 = 4, the root of 16.
  finish[28] = std::exp2(s->rangeExponent / 2.0f);
  finish[29] = 1.0f / (s->whiteScale > 0.0f ? s->whiteScale : 1.0f);
  finish[30] = s->op == R_TONEMAP_FILMIC ? 1.0f : 0.0f;
  finish[31] = static_cast<float>(first);
  if (!R_WriteMeteringConstants(cb, m.finishConstants, finish, sizeof(finish))) return;
  // The loop has brought n down to what one group takes, and n is at least 1, so this rounds up to
  // exactly one group and the result block has a single writer.
  R_MeteringDispatch(cb, m.finish, m.finishConstants, m.reductionView, slot.exposureInfoView,
                     (n + R_TONEMAP_PARTIAL_SUMS_PER_GROUP - 1) / R_TONEMAP_PARTIAL_SUMS_PER_GROUP, 1);
  GpuView* const none[1] = {nullptr};
  Gpu_SetShaderResources(cb, GPU_STAGE_COMPUTE, 0, 1, none);
  Gpu_SetUnorderedAccessViews(cb, 0, 1, none);
  // Copied on the same command buffer, the new exposure serves the tonemap draw recorded after it
  // without waiting for the CPU. The second copy is for R_ReadBackGpuExposure on a later call.
  Gpu_CopyBuffer(cb, slot.exposureConstants, slot.exposureInfo);
  Gpu_CopyBuffer(cb, slot.exposureReadback, slot.exposureInfo);
  slot.readbackPending = true;
}

}  // namespace

// Registers the setting even without a device, then makes the objects of all slots. The staging
// buffer, constant buffers and curves are required: if one fails, everything is released again.
// The metering objects are not part of that test.
void R_InitTonemapping() {
  Dvar_RegisterFloat(kDvarWhiteScale, "", 1.0f, 1.0f, 8.0f, 0x44);
  if (Gpu_GetBackend() == GPU_BACKEND_NONE) return;
  // Has to come before the new serial is stored, because the shutdown compares the old one with
  // the present device to decide between releasing and forgetting.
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
  R_CreateMetering(g);
  // Set before the result is tested, since the shutdown releases objects only when this is set; a
  // partly made set would otherwise leak.
  g.made = true;
  if (!ok) {
    R_ShutdownTonemapping();
    return;
  }
  // The constant buffers were created without contents, so each slot gets a defined block before a
  // draw can bind it.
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
    R_ReleaseMetering(g);
  }
  // Cleared whether or not the objects were released, so a second call finds nothing to release
  // and the usability tests fail until the next init.
  for (TonemapGpuSlot& slot : g.slots) slot = {};
  g.metering = {};
  g.staging = nullptr;
  g.made = false;
}

// Puts every slot back to a block of zeros with 1 in float 3, the adapted log exposure.
void R_ResetTonemapSlotConstants() {
  float block[16] = {};
  block[3] = 1.0f;
  for (int slot = 0; slot < R_TONEMAP_SLOT_COUNT; slot++) {
    R_UploadSlotConstants(slot, block);
    // The GPU metering adapts from the block its last run left.
    TonemapGpuSlot& gpu = s_tonemapGpu.slots[slot];
    if (!R_TonemapObjectsUsable() || !gpu.exposureInfo) continue;
    // Has to follow the upload, because it takes the fresh block from the slot's constant buffer.
    Gpu_CopyBuffer(nullptr, gpu.exposureInfo, gpu.exposureConstants);
    // A copy still waiting holds an exposure from before the reset and would bring it back into
    // the settings.
    gpu.readbackPending = false;
  }
}

void R_UploadTonemapConstants(const GfxTonemapSettings* settings) {
  R_UploadSlotConstants(R_SlotIndex(settings), settings->constants);
}

// Binds the slot's block for the vertex and the pixel stage, and does nothing for a slot out of
// range or without usable objects.
void R_BindTonemapConstants(GfxCmdBufContext context, int slot) {
  if (!R_TonemapObjectsUsable() || slot < 0 || slot >= R_TONEMAP_SLOT_COUNT) return;
  GpuBuffer* buffer = s_tonemapGpu.slots[slot].exposureConstants;
  GfxShaderBindState& bind = context.cache->bind;
  // Only the buffer's identity is compared. New contents reach a bound buffer through a copy, so
  // they need no new binding. The cache entry and the two device calls must change together, or
  // later binds are skipped wrongly.
  if (bind.argBuffers[kExposureConstantSlot] == buffer) return;
  bind.argBuffers[kExposureConstantSlot] = buffer;
  bind.argBufferBytes[kExposureConstantSlot] = kConstantBytes;
  Gpu_SetConstantBuffers(context.cache->context, GPU_STAGE_VERTEX, kExposureConstantSlot, 1, &buffer);
  Gpu_SetConstantBuffers(context.cache->context, GPU_STAGE_PIXEL, kExposureConstantSlot, 1, &buffer);
}

// The result points into the static slot, so the caller does not own it, and a shutdown clears it.
// Null for a slot out of range or without usable objects.
const GfxImageResource* R_GetTonemapCurveImage(int slot) {
  if (!R_TonemapObjectsUsable() || slot < 0 || slot >= R_TONEMAP_SLOT_COUNT) return nullptr;
  return &s_tonemapGpu.slots[slot].curveImage;
}

// Brings the slot's constant block up to date for the view, in one of three ways: the linear
// operator needs no pixels, the GPU path meters with compute shaders, and the CPU path reads the
// level back and decodes it. It runs before R_DrawTonemap, which binds that block.
void R_UpdateExposure(GfxViewInfo* view) {
  GfxTonemapSettings* s = &view->tonemap;
  // A white scale not above 0 marks a settings block that was not filled in; neutral values take
  // its place.
  if (s->whiteScale <= 0.0f) R_SetNeutralTonemapSettings(s);
  if (s->op == R_TONEMAP_LINEAR) {
    R_UpdateExposureFromPixels(s, nullptr, 0);
    R_UploadTonemapConstants(s);
    return;
  }
  const bool onGpu = R_UsesGPUExposure(s) && R_MeteringUsable();
  // Read before the new metering is recorded, since that copies over the same read-back buffer.
  if (onGpu) R_ReadBackGpuExposure(s, s_tonemapGpu.slots[R_SlotIndex(s)]);
  const uint32_t level = R_GetTonemapSlotMeasureLevel(R_SlotIndex(s));  // stored by the bracket
  const GfxRenderTargetId levelTarget = static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIPMAP + level);
  uint16_t lw = 0, lh = 0, sw = 0, sh = 0;
  R_GetRenderTargetSize(levelTarget, &lw, &lh);
  R_GetRenderTargetSize(R_GetViewCurrentTarget(view), &sw, &sh);
  const int16_t viewRect[4] = {view->sceneViewport.x, view->sceneViewport.y, view->sceneViewport.width,
                               view->sceneViewport.height};
  const GfxMeasureRect rect = R_TonemapMeasureRect(s->meter, viewRect, lw, lh, sw, sh);
  const uint32_t pixels = rect.width * rect.height;
  // Zero pixels would divide by zero in the averaging, and more than the limit would overrun the
  // scratch arrays. The slot's constants stay as they were.
  if (!pixels || pixels > kMaxMeterPixels) return;
  if (onGpu) {
    const GfxImageResource* image = R_TargetImage(levelTarget);
    if (image && image->shaderView) R_UpdateExposureOnGpu(s, image, rect);
    // There is no change to the CPU path in the same frame: without an image of the level the slot
    // keeps its last constants.
    return;
  }
  TonemapGpu& g = s_tonemapGpu;
  if (!R_ReadbackRenderTarget(levelTarget, rect.x, rect.y, static_cast<int>(rect.width), static_cast<int>(rect.height),
                              g.texels)) {
    return;
  }
  // Each packed pixel becomes three floats, so pixel 2 fills floats 6 to 8.
  for (uint32_t i = 0; i < pixels; i++) R_DecodeR11G11B10Pixel(g.texels[i], g.rgb + 3 * i);
  R_UpdateExposureFromPixels(s, g.rgb, pixels);
  R_UploadTonemapConstants(s);
}

void R_DrawTonemap(GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination) {
  if (source >= R_RENDERTARGET_COUNT || destination >= R_RENDERTARGET_COUNT) return;
  GfxTonemapSettings* s = &view->tonemap;
  if (s->whiteScale <= 0.0f) R_SetNeutralTonemapSettings(s);
  // The three options are stored in the settings before the material's index and name are derived
  // from those settings further down.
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
  // Reads what R_VeilUpsampleAndGlare left in VEIL_MIP2, so that chain has to run before this
  // draw.
  if (options.veil) {
    R_SetCodeImage(TEXTURE_SRC_CODE_FEEDBACK, R_TargetImage(R_RENDERTARGET_VEIL_MIP2));
    R_ResetTexcoordClamp(state, CONST_SRC_CODE_TEXCOORD_CLAMP_1);
  }
  if (options.blur) {
    const GfxRenderTargetId level =
        static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIPMAP + R_GetTonemapMeasureLevel());
    R_SetCodeImage(TEXTURE_SRC_CODE_POST_EFFECT_0, R_TargetImage(level));
    // With the blur option R_VeilUpsampleAndGlare has put the blurred scene into MIP1.
    R_SetCodeImage(TEXTURE_SRC_CODE_POST_EFFECT_1, R_TargetImage(R_RENDERTARGET_SCENE_MIP1));
  }
  const int slot = R_SlotIndex(s);
  // The low three bits of the material index pick the curve variant: index 10 is 8 + 2 and passes,
  // index 11 leaves 3 and does not.
  if (s->op != R_TONEMAP_LUMINANCE && (R_TonemapMaterialIndex(s) & 7) == 2) {
    R_SetCodeImage(TEXTURE_SRC_CODE_LIGHT_ATTENUATION, R_GetTonemapCurveImage(slot));
    state->constants.samplers[TEXTURE_SRC_CODE_LIGHT_ATTENUATION] = kCurveSampler;
  }
  R_BindTonemapConstants(context, slot);
  R_DrawViewRectMaterial(R_GetCodeMaterial(R_TonemapMaterialName(s)), view);
  // Flushed here so that the queued rectangle is drawn while the target, images and constants set
  // above are still current.
  R_FlushTess2D();
}
