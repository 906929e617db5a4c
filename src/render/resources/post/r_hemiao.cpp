// HemiAO: depth preparation, occlusion per level and the blur and upsample chain, all compute;
// the last step writes the scene with the occlusion, the ambient shadows and the fog applied.

#include "render/resources/post/r_hemiao.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_gpu_resources.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_frame.h"
#include "hemiao_prepare1.comp.h"
#include "hemiao_prepare2.comp.h"
#include "hemiao_render1.comp.h"
#include "hemiao_render2.comp.h"
#include "hemiao_upsample.comp.h"
#include "hemiao_upsample_scene.comp.h"

namespace {

// One eighth of the unit disc, with y no greater than x; symmetry supplies the rest. A sample on
// an axis or on the diagonal stands for 4 points, any other for 8. All lie inside the unit circle,
// so the root taken in R_ComputeThickness stays real.
constexpr float kSampleOffsets[R_HEMIAO_SAMPLES][2] = {{0.2f, 0.0f}, {0.4f, 0.0f}, {0.6f, 0.0f}, {0.8f, 0.0f},
                                                       {0.2f, 0.2f}, {0.4f, 0.2f}, {0.6f, 0.2f}, {0.8f, 0.2f},
                                                       {0.4f, 0.4f}, {0.6f, 0.4f}, {0.8f, 0.4f}, {0.6f, 0.6f}};
// Each sample's weight before normalising: the thickness times its symmetric copies (0: unused).
constexpr float kSampleCopies[R_HEMIAO_SAMPLES] = {0, 4, 0, 4, 4, 0, 8, 0, 4, 0, 8, 4};
// Size of the null array that R_HemiDispatch unbinds with. It must not be less than the largest
// input or output count passed there, at present 7 inputs and 5 outputs.
constexpr int kResourceSlots = 8;

// The upsample's form bits (the spare float of its constants).
constexpr int kFormHighQuality = 1, kFormPre = 2, kFormMul = 4, kFormFineAO = 8;

// A texture with its read and write views. One slice means a 2-D texture, more mean a volume; an
// all-zero value holds nothing and can be released.
struct HemiImage {
  GpuTexture* texture;
  GpuView* shaderView;
  GpuView* unorderedView;
  uint32_t width, height, slices;
};

// Everything made for one device and one display size. Array index i stands for level i + 1, with
// the finest level first. The size, the serial and the target textures are the key by which
// R_EnsureResources tells whether the set still fits.
struct HemiAOGlobals {
  HemiImage downSized[R_HEMIAO_LEVELS];
  HemiImage deInterleaved[R_HEMIAO_LEVELS];
  HemiImage reInterleaved[R_HEMIAO_LEVELS];
  // One fewer than the levels: each entry receives the step from the next coarser level, and the
  // coarsest level has none.
  HemiImage smoothed[R_HEMIAO_LEVELS - 1];
  HemiImage highQuality[R_HEMIAO_LEVELS];
  GpuView* floatZ;        // "HemiAO FloatZ RW"
  GpuView* scene;         // "HemiAO Scene RW"
  GpuView* scenePingPong; // "HemiAO Scene PingPong RW"
  GpuView* mdao;          // the ambient shadows' target, read
  GpuState* clampSampler;
  GpuState* borderSampler;
  GpuBuffer* constants;     // "Hemi AO Constants"
  GpuBuffer* fogConstants;  // "Hemi AO & Fog Constants"
  GpuShader* prepare1;
  GpuShader* prepare2;
  GpuShader* render1;
  GpuShader* render2;
  GpuShader* upsample;
  GpuShader* upsampleScene;
  // Kept for R_HemiAOThickness; the level constants compute their own copy.
  float thickness[R_HEMIAO_SAMPLES];
  float fog[R_HEMIAO_FOG_CONSTANT_BYTES / 4];
  uint32_t width, height;  // the display size the images were made for
  // Used for comparison only, not owned and not released here.
  const GpuTexture* targets[4];  // the float depth, the two scenes and MDAO the views were made on
  uint32_t serial;
  bool made;
};
HemiAOGlobals s_hemi;

// The dispatched shaders' names; kept across the device objects' release.
struct HemiAOLog {
  // The list entries point into these buffers, so a logged name does not depend on the caller's
  // string.
  char names[R_HEMIAO_LOG_CAPACITY][80];
  const char* list[R_HEMIAO_LOG_CAPACITY];
  int count;
};
HemiAOLog s_hemiLog;

// The views in HemiAOGlobals are made on these targets. The recorded textures are stored and
// compared in this same order.
constexpr GfxRenderTargetId kViewedTargets[4] = {R_RENDERTARGET_FLOAT_Z, R_RENDERTARGET_SCENE,
                                                 R_RENDERTARGET_SCENE_PINGPONG_NODEPTH, R_RENDERTARGET_MDAO};

const GpuTexture* R_TargetTexture(GfxRenderTargetId id) {
  const GfxImageResource* image = R_TargetImage(id);
  return image ? image->texture : nullptr;
}

// The height of the unit hemisphere above each sample: 0.8 for (0.6, 0), 0.6 for (0.8, 0) and
// about 0.529 for (0.6, 0.6).
void R_ComputeThickness(float* out) {
  for (uint32_t i = 0; i < R_HEMIAO_SAMPLES; i++) {
    const float x = kSampleOffsets[i][0], y = kSampleOffsets[i][1];
    out[i] = std::sqrt(1.0f - x * x - y * y);
  }
}

// Rounds up, so that a partly filled tile or group still counts: 1080 over 16 is 68. The divisor
// must not be zero.
uint32_t R_CeilDiv(uint32_t v, uint32_t n) { return (v + n - 1) / n; }

void R_LogDispatch(const char* name) {
  // A full log drops further names; the dispatches themselves still run.
  if (s_hemiLog.count >= R_HEMIAO_LOG_CAPACITY) return;
  char* slot = s_hemiLog.names[s_hemiLog.count];
  std::snprintf(slot, sizeof(s_hemiLog.names[0]), "%s", name);
  s_hemiLog.list[s_hemiLog.count++] = slot;
}

HemiImage R_MakeImage(uint32_t w, uint32_t h, uint32_t slices, GpuFormat format) {
  HemiImage image = {};
  // A display size of zero still gives an image of one texel.
  image.width = std::max(w, 1u);
  image.height = std::max(h, 1u);
  image.slices = slices;
  if (slices == 1) {
    GfxTexture2DUavSrv plain;
    R_CreateTexture2DUavSrv(image.width, image.height, 1, format, "HemiAO", &plain);
    image.texture = plain.texture;
    image.shaderView = plain.resourceView;
    image.unorderedView = plain.unorderedView;
    return image;
  }
  // The sliced depths are volumes, which the 2-D helper does not make.
  GpuImageDesc desc = {GPU_IMAGE_3D, image.width, image.height, slices, 1, 1, format,
                       GPU_TEXTURE_SHADER_RESOURCE | GPU_TEXTURE_UNORDERED_ACCESS};
  image.texture = Gpu_CreateImage(&desc, nullptr);
  // Without a texture the views stay null, which R_ReleaseImage accepts.
  if (!image.texture) return image;
  image.shaderView = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, image.texture, format);
  image.unorderedView = Gpu_CreateTextureView(GPU_VIEW_UNORDERED_ACCESS, image.texture, format);
  return image;
}

// The views go before the texture they were made on, and clearing the struct lets a second call do
// nothing.
void R_ReleaseImage(HemiImage* image) {
  if (image->shaderView) Gpu_ReleaseView(image->shaderView);
  if (image->unorderedView) Gpu_ReleaseView(image->unorderedView);
  if (image->texture) Gpu_ReleaseTexture(image->texture);
  *image = {};
}

// Makes a new view on a target that belongs elsewhere. The view is this module's to release, the
// texture is not. A target without a texture gives null.
GpuView* R_TargetUnorderedView(GfxRenderTargetId id, uint32_t format) {
  const GfxRenderTarget* target = R_GetRenderTarget(id);
  if (!target || !target->image || !target->image->texture) return nullptr;
  return Gpu_CreateTextureView(GPU_VIEW_UNORDERED_ACCESS, target->image->texture, static_cast<GpuFormat>(format));
}

GpuState* R_MakeSampler(uint8_t address) {
  // Linear minification and magnification, point mip, limited to mip 0.
  GpuStateDesc desc = {GPU_STATE_SAMPLER, {}};
  desc.bytes[0] = 0x14;
  // The same address mode on all three axes, since volumes are sampled too.
  desc.bytes[1] = desc.bytes[2] = desc.bytes[3] = address;
  const float lod[2] = {0.0f, 0.0f};
  std::memcpy(desc.bytes + 32, lod, sizeof(lod));
  return Gpu_CreateState(&desc);
}

// Rebuilds the whole set as soon as one part of the key differs. The release has to come first: it
// compares the old serial, and it clears the struct that creation fills. With no backend, creation
// leaves the set unmade, so callers test the made flag afterwards.
void R_EnsureResources() {
  const GfxVidConfig* vid = R_GetVidConfig();
  bool current = s_hemi.made && s_hemi.serial == Gpu_GetDeviceSerial() && s_hemi.width == vid->displayWidth &&
                 s_hemi.height == vid->displayHeight;
  // The targets' views go with the targets: a rebuilt target gets new ones.
  for (int i = 0; i < 4 && current; i++) current = s_hemi.targets[i] == R_TargetTexture(kViewedTargets[i]);
  if (current) return;
  R_ReleaseHemiAOResources();
  R_CreateHemiAOResources();
}

// The discard mapping gives the buffer fresh contents on each call, so one buffer can serve
// several dispatches in a row. The data must then be complete, as nothing of the earlier contents
// may be relied on. A null buffer or a failed mapping skips the copy without a report.
void R_Upload(GpuBuffer* buffer, const void* data, size_t bytes) {
  GpuMapped mapped = {};
  if (!buffer || !Gpu_MapBuffer(nullptr, buffer, GPU_MAP_WRITE_DISCARD, &mapped)) return;
  std::memcpy(mapped.data, data, bytes);
  Gpu_UnmapBuffer(nullptr, buffer);
}

// One dispatch: the constants at slot 0 (and the fog's at 1), the inputs and outputs from slot 0.
void R_HemiDispatch(GpuCommandBuffer* cb, GpuShader* shader, const char* name, const float* constants,
                    uint32_t inputCount, GpuView* const* inputs, uint32_t outputCount, GpuView* const* outputs,
                    uint32_t gx, uint32_t gy, uint32_t gz) {
  // Logged before the shader is tested, so the log lists the steps asked for, including one whose
  // shader could not be made.
  R_LogDispatch(name);
  if (!shader) return;
  // Copies the full constant size, so the caller's array must be that long even if the step uses
  // only a few values.
  R_Upload(s_hemi.constants, constants, R_HEMIAO_CONSTANT_BYTES);
  Gpu_SetShader(cb, GPU_STAGE_COMPUTE, shader);
  Gpu_SetConstantBuffers(cb, GPU_STAGE_COMPUTE, 0, 1, &s_hemi.constants);
  Gpu_SetShaderResources(cb, GPU_STAGE_COMPUTE, 0, inputCount, inputs);
  Gpu_SetUnorderedAccessViews(cb, 0, outputCount, outputs);
  Gpu_Dispatch(cb, gx, gy, gz);
  // An output of this step is an input of the next.
  GpuView* const none[kResourceSlots] = {};
  Gpu_SetUnorderedAccessViews(cb, 0, outputCount, none);
  Gpu_SetShaderResources(cb, GPU_STAGE_COMPUTE, 0, inputCount, none);
}

// The compute context's end unbinds the views; the constants go here.
void R_EndHemiCompute(ComputeContext* compute) {
  GpuBuffer* const noBuffers[2] = {};
  Gpu_SetConstantBuffers(compute->context, GPU_STAGE_COMPUTE, 0, 2, noBuffers);
  R_EndComputeContext(compute);
}

const GfxViewOcclusion& R_Hemi(const GfxViewInfo* view) { return view->post.occlusion; }
// At least one level runs, even for a setting of 0; more than 4 counts as 4.
uint32_t R_Levels(const GfxViewInfo* view) { return std::clamp<uint32_t>(R_Hemi(view).hemiLevels, 1, 4); }
// Unlike the level count this may be 0, which turns the high-quality passes off.
uint32_t R_QualityLevels(const GfxViewInfo* view) { return std::min<uint32_t>(R_Hemi(view).hemiQualityLevels, 4); }
// In a usual perspective matrix this element is the reciprocal of the tangent of half the
// horizontal field of view. A zero element gives 1 rather than a division by zero.
float R_Tangent(const GfxViewInfo* view) {
  const float m00 = view->viewParms.projectionMatrix.m[0][0];
  return m00 != 0.0f ? 1.0f / m00 : 1.0f;
}
float R_InverseScale(const GfxViewInfo* view) {
  const float s = R_Hemi(view).hemiScale;
  return s > 0.0f ? 1.0f / s : 1.0f;
}

// Occlusion of one level (index 0 .. 3): render1 from the slices, render2 from the plain depth.
void R_HemiAORenderLevel(GpuCommandBuffer* cb, const GfxViewInfo* view, const HemiImage& depth, GpuShader* shader,
                         const char* name, const HemiImage& out) {
  float constants[R_HEMIAO_CONSTANT_BYTES / 4] = {};
  const GfxViewOcclusion& o = R_Hemi(view);
  // The slice count goes along because a plain depth needs another radius factor than a sliced
  // one.
  R_HemiAOLevelConstants(R_Tangent(view), depth.width, depth.height, depth.slices, o.hemiFalloff, o.hemiIntensity,
                         constants);
  GpuView* const in[1] = {depth.shaderView};
  GpuView* const outView[1] = {out.unorderedView};
  // A plain depth is divided into groups of 16 by 16 texels, a sliced one into 8 by 8 with one
  // layer of groups per slice. A depth of 960 by 540 takes 60 by 34 groups, a sliced one of 240 by
  // 135 takes 30 by 17 per slice.
  if (depth.slices == 1) {
    R_HemiDispatch(cb, shader, name, constants, 1, in, 1, outView, R_CeilDiv(depth.width, 16),
                   R_CeilDiv(depth.height, 16), 1);
  } else {
    R_HemiDispatch(cb, shader, name, constants, 1, in, 1, outView, R_CeilDiv(depth.width, 8),
                   R_CeilDiv(depth.height, 8), R_HEMIAO_SLICES);
  }
}

// The inputs of one blur and upsample step. The pointers are borrowed for the call, and callers
// start from a zeroed value so that optional inputs are null.
struct HemiUpsampleArgs {
  GpuView* output;
  const HemiImage* fineDepth;  // null: the float depth target (the final step)
  const HemiImage* coarseDepth;
  const HemiImage* coarseAO;
  const HemiImage* coarseHQ;  // or null
  const HemiImage* fineAO;    // or null
  GpuView* sceneInput;        // the final step's
  bool final;                 // into the scene
  uint32_t fineWidth, fineHeight;
  // Read only when the step is the final one.
  uint32_t finalIndex;        // the final step's post-opaque index (+64 with ambient shadows)
};

void R_HemiAOBlurUpsample(GpuCommandBuffer* cb, const GfxViewInfo* view, const HemiUpsampleArgs& a) {
  const GfxViewOcclusion& o = R_Hemi(view);
  const bool final = a.final;
  const float wc = static_cast<float>(a.coarseDepth->width), hc = static_cast<float>(a.coarseDepth->height);
  const float wf = static_cast<float>(a.fineWidth), hf = static_cast<float>(a.fineHeight);
  // The lower limit of 1 keeps an empty viewport from zeroing the ratio to the coarse width.
  const float v = std::max(static_cast<float>(view->sceneViewport.width), 1.0f);
  // These settings are exponents of ten, so -2 means 0.01. That also keeps the sum under the
  // reciprocal below above zero for ordinary values.
  const float noise = std::pow(10.0f, o.hemiNoise), blur = std::pow(10.0f, o.hemiBlur);
  const float upsample = std::pow(10.0f, o.hemiUpsample);
  // With a viewport 1920 wide, a coarse width of 960 and a blur of 0.01, this is 1 - 0.01 * 2 =
  // 0.98; its square, 0.9604, goes into the constants.
  const float spread = 1.0f - blur * v / wc;
  // One shader covers the forms and picks by these bits, sent as a float. The pre and mul bits
  // need a high-quality input: with one, pre set, mul clear and a finer occlusion, the form is 1 +
  // 2 + 8 = 11.
  int form = 0;
  if (a.coarseHQ) form |= kFormHighQuality;
  if (a.coarseHQ && o.hemiPre) form |= kFormPre;
  if (a.coarseHQ && o.hemiMul) form |= kFormMul;
  if (a.fineAO) form |= kFormFineAO;
  const float constants[R_HEMIAO_CONSTANT_BYTES / 4] = {1.0f / wc,  1.0f / hc, 1.0f / wf,
                                                         1.0f / hf,  1.0f / (noise + upsample),
                                                         v / wc,     spread * spread,
                                                         upsample,   o.hemiDepth,
                                                         R_InverseScale(view), 0.0f,
                                                         static_cast<float>(form)};
  // The target image is used without a test here; R_HemiAO has made sure of it and of its view
  // before any step runs.
  GpuView* fineDepth = a.fineDepth ? a.fineDepth->shaderView : R_TargetImage(R_RENDERTARGET_FLOAT_Z)->shaderView;
  // The position in this array is the shader's slot. Absent inputs are bound as null to keep the
  // others in place, and the ambient shadows are bound only for a final index with bit 64.
  GpuView* const inputs[7] = {a.coarseDepth->shaderView,
                              fineDepth,
                              a.coarseAO->shaderView,
                              a.coarseHQ ? a.coarseHQ->shaderView : nullptr,
                              a.fineAO ? a.fineAO->shaderView : nullptr,
                              a.sceneInput,
                              final && (a.finalIndex & 64) ? s_hemi.mdao : nullptr};
  GpuView* const out[1] = {a.output};
  // Rounds up the size plus a border of two texels: a width of 960 gives 61 groups, where 960 / 16
  // alone would give 60.
  const uint32_t gx = (a.fineWidth + 17) / 16, gy = (a.fineHeight + 17) / 16;
  if (!final) {
    static const char* const kIntermediate[5] = {
        "cs_hemi_ao_blur_upsample_blend_out/main", "cs_hemi_ao_blur_upsample_pre_min_blend_out/main",
        "cs_hemi_ao_blur_upsample_pre_mul_blend_out/main", "cs_hemi_ao_blur_upsample_post_min_blend_out/main",
        "cs_hemi_ao_blur_upsample_post_mul_blend_out/main"};
    // Picks the name for the log only; the same upsample shader runs in all five cases, and the
    // form bits tell it what to do.
    const int pick = !a.coarseHQ ? 0 : o.hemiPre ? (o.hemiMul ? 2 : 1) : (o.hemiMul ? 4 : 3);
    R_HemiDispatch(cb, s_hemi.upsample, kIntermediate[pick], constants, 7, inputs, 1, out, gx, gy, 1);
    return;
  }
  char name[80];
  R_HemiAOFinalShaderName(a.finalIndex, a.coarseHQ != nullptr, o.hemiPre != 0, o.hemiMul != 0, name, sizeof(name));
  // The fog block: the post-opaque pass's occlusion and fog constants and the shader's form.
  const GfxCodeState* state = R_BackEndContext().state;
  float* fog = s_hemi.fog;
  std::memset(fog, 0, sizeof(s_hemi.fog));
  // The block is laid out in floats: 0 to 3 and 4 to 7 for the two occlusion constants, 8 to 47
  // for ten fog constants, and 48 to 55 for the form.
  std::memcpy(fog, R_GetCodeConstant(state, CONST_SRC_CODE_SSAO_POWER_BB_SHARPNESS_STEP), 16);
  std::memcpy(fog + 4, R_GetCodeConstant(state, CONST_SRC_CODE_SSAO_COLOR_COEFF), 16);
  // Walks ten code constants by number, so those following CONST_SRC_CODE_FOG_SUN_DIR must keep
  // consecutive indices.
  for (int i = 0; i < 10; i++) std::memcpy(fog + 8 + 4 * i, R_GetCodeConstant(state, CONST_SRC_CODE_FOG_SUN_DIR + i), 16);
  const uint32_t index = a.finalIndex;
  // Integers, copied bit for bit into the float block. If both fog bits are set, the plain fog
  // wins, as it does in R_HemiAOFinalShaderName.
  const int32_t fogForm[8] = {(index & 3) != 0,
                              (index & R_POST_OPAQUE_FOG) ? 1 : (index & R_POST_OPAQUE_DFOG) ? 2 : 0,
                              (index & R_POST_OPAQUE_HF) != 0,
                              (index & R_POST_OPAQUE_FSF) != 0,
                              (index & 64) != 0,
                              0,
                              0,
                              0};
  std::memcpy(fog + 48, fogForm, sizeof(fogForm));
  R_Upload(s_hemi.fogConstants, fog, R_HEMIAO_FOG_CONSTANT_BYTES);
  // R_HemiDispatch binds only slot 0, so this binding lasts through the dispatch; R_EndHemiCompute
  // clears both slots.
  Gpu_SetConstantBuffers(cb, GPU_STAGE_COMPUTE, 1, 1, &s_hemi.fogConstants);
  R_HemiDispatch(cb, s_hemi.upsampleScene, name, constants, 7, inputs, 1, out, gx, gy, 1);
}

}  // namespace

// Holds zeros before the resources are created and after they are released.
const float* R_HemiAOThickness() { return s_hemi.thickness; }

// Fills 28 floats: 12 scaled reciprocal thicknesses, 12 normalised weights, the two reciprocal
// sizes, the reciprocal falloff and the intensity.
void R_HemiAOLevelConstants(float tangent, uint32_t w, uint32_t h, uint32_t slices, float falloff, float intensity,
                            float* out) {
  float thickness[R_HEMIAO_SAMPLES];
  R_ComputeThickness(thickness);
  const float width = static_cast<float>(std::max(w, 1u)), height = static_cast<float>(std::max(h, 1u));
  // With a tangent of 1 and a sliced width of 240, m is 20 / 240 and r is 12. A plain depth
  // doubles m: at a width of 960 it is 40 / 960 and r is 24. A tangent of 0 makes r, and with it
  // the first 12 values, 0.
  float m = 2.0f * tangent * 10.0f / width;
  if (slices == 1) m *= 2.0f;
  const float r = m != 0.0f ? 1.0f / m : 0.0f;
  float sum = 0.0f;
  for (uint32_t i = 0; i < R_HEMIAO_SAMPLES; i++) {
    out[i] = r / thickness[i];
    out[R_HEMIAO_SAMPLES + i] = kSampleCopies[i] * thickness[i];
    sum += out[R_HEMIAO_SAMPLES + i];
  }
  // Makes the weights add up to 1. The sum is about 25.09 and cannot be zero, as seven samples
  // have copies; (0.6, 0.2) weighs 8 * 0.7746 / 25.09, about 0.247.
  for (uint32_t i = 0; i < R_HEMIAO_SAMPLES; i++) out[R_HEMIAO_SAMPLES + i] /= sum;
  out[24] = 1.0f / width;
  out[25] = 1.0f / height;
  // A falloff of 0 is sent as 0 instead of an infinite reciprocal.
  out[26] = falloff != 0.0f ? 1.0f / falloff : 0.0f;
  out[27] = intensity;
}

// Builds the name from the same choices that go to the shader as form bits. Pre and mul show only
// with a high-quality input. The longest result has 64 characters, which fits the caller's 80; a
// smaller buffer would cut it short.
void R_HemiAOFinalShaderName(uint32_t index, bool lower, bool pre, bool mul, char* out, uint32_t size) {
  static const char* const kFogs[] = {"", "_fog", "_dfog", "_fog_hf", "_dfog_hf", "_fog_fsf", "_fog_hf_fsf"};
  const bool fog = index & R_POST_OPAQUE_FOG, dfog = index & R_POST_OPAQUE_DFOG;
  const bool hf = index & R_POST_OPAQUE_HF, fsf = index & R_POST_OPAQUE_FSF;
  int f = 0;
  // Plain fog comes before the other fog, and fsf counts only with plain fog. Bits for fog and hf
  // give "_fog_hf"; dfog with fsf stays "_dfog".
  if (fog) f = fsf ? (hf ? 6 : 5) : (hf ? 3 : 1);
  else if (dfog) f = hf ? 4 : 2;
  std::snprintf(out, size, "cs_hemi_ao_blur_upsample%s%s%s%s%s%s/main", lower ? "_lower" : "",
                lower && pre ? "_pre" : "", lower && mul ? "_mul" : "", (index & 3) ? "_ssao" : "",
                (index & 64) ? "_mdao" : "", kFogs[f]);
}

// The list points to static storage that is reused: the next R_HemiAOPrepareDepth starts it again
// from the first entry.
int R_GetHemiAOLog(const char* const** names) {
  *names = s_hemiLog.list;
  return s_hemiLog.count;
}

void R_ClearHemiAOLog() { s_hemiLog.count = 0; }

// Overwrites the pointers without releasing what they held, so R_ReleaseHemiAOResources has to run
// first if a set exists. Without a backend it returns with the set unmade.
void R_CreateHemiAOResources() {
  if (Gpu_GetBackend() == GPU_BACKEND_NONE) return;
  const GfxVidConfig* vid = R_GetVidConfig();
  const uint32_t w = vid->displayWidth, h = vid->displayHeight;
  s_hemi.width = w;
  s_hemi.height = h;
  s_hemi.serial = Gpu_GetDeviceSerial();
  for (uint32_t i = 0; i < R_HEMIAO_LEVELS; i++) {
    // At 1920 by 1080 the plain images are 960x540, 480x270, 240x135 and 120x68, the sliced ones
    // 240x135, 120x68, 60x34 and 30x17. Each sliced image is a quarter of the plain one's width
    // and height, and its slices hold the rest.
    const uint32_t plain = 2u << i, sliced = 8u << i;
    s_hemi.downSized[i] = R_MakeImage(R_CeilDiv(w, plain), R_CeilDiv(h, plain), 1, GPU_FORMAT_R32_FLOAT);
    s_hemi.deInterleaved[i] =
        R_MakeImage(R_CeilDiv(w, sliced), R_CeilDiv(h, sliced), R_HEMIAO_SLICES, GPU_FORMAT_R32_FLOAT);
    s_hemi.reInterleaved[i] = R_MakeImage(R_CeilDiv(w, plain), R_CeilDiv(h, plain), 1, GPU_FORMAT_R8_UNORM);
    s_hemi.highQuality[i] = R_MakeImage(R_CeilDiv(w, plain), R_CeilDiv(h, plain), 1, GPU_FORMAT_R8_UNORM);
    if (i + 1 < R_HEMIAO_LEVELS) {
      s_hemi.smoothed[i] = R_MakeImage(R_CeilDiv(w, plain), R_CeilDiv(h, plain), 1, GPU_FORMAT_R8_UNORM);
    }
  }
  s_hemi.floatZ = R_TargetUnorderedView(R_RENDERTARGET_FLOAT_Z, R_GetFloatZFormat());
  s_hemi.scene = R_TargetUnorderedView(R_RENDERTARGET_SCENE, R_GetSceneColorFormat());
  s_hemi.scenePingPong = R_TargetUnorderedView(R_RENDERTARGET_SCENE_PINGPONG_NODEPTH, R_GetSceneColorFormat());
  const GfxImageResource* mdao = R_TargetImage(R_RENDERTARGET_MDAO);
  // A missing shadow target leaves the view null, and the final step then binds null in its place.
  s_hemi.mdao = mdao && mdao->texture
                    ? Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, mdao->texture, GPU_FORMAT_R8_UNORM)
                    : nullptr;
  s_hemi.clampSampler = R_MakeSampler(3);
  s_hemi.borderSampler = R_MakeSampler(4);
  // Recorded along with the views, so that a target rebuilt later is noticed by its changed
  // texture.
  for (int i = 0; i < 4; i++) s_hemi.targets[i] = R_TargetTexture(kViewedTargets[i]);
  R_ComputeThickness(s_hemi.thickness);
  s_hemi.constants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, R_HEMIAO_CONSTANT_BYTES, nullptr);
  s_hemi.fogConstants =
      Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, R_HEMIAO_FOG_CONSTANT_BYTES, nullptr);
  s_hemi.prepare1 =
      Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_hemiao_prepare1_comp, sizeof(q7spv_hemiao_prepare1_comp));
  s_hemi.prepare2 =
      Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_hemiao_prepare2_comp, sizeof(q7spv_hemiao_prepare2_comp));
  s_hemi.render1 = Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_hemiao_render1_comp, sizeof(q7spv_hemiao_render1_comp));
  s_hemi.render2 = Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_hemiao_render2_comp, sizeof(q7spv_hemiao_render2_comp));
  s_hemi.upsample =
      Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_hemiao_upsample_comp, sizeof(q7spv_hemiao_upsample_comp));
  s_hemi.upsampleScene =
      Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_hemiao_upsample_scene_comp, sizeof(q7spv_hemiao_upsample_scene_comp));
  // Means that creation has run, not that each object exists: users still test the scene views and
  // the shaders on their own.
  s_hemi.made = true;
}

void R_ReleaseHemiAOResources() {
  // Objects of a device that is gone are not released through the new one.
  if (s_hemi.made && s_hemi.serial == Gpu_GetDeviceSerial()) {
    for (HemiImage* set : {s_hemi.downSized, s_hemi.deInterleaved, s_hemi.reInterleaved, s_hemi.highQuality}) {
      for (uint32_t i = 0; i < R_HEMIAO_LEVELS; i++) R_ReleaseImage(&set[i]);
    }
    for (HemiImage& image : s_hemi.smoothed) R_ReleaseImage(&image);
    for (GpuView* view : {s_hemi.floatZ, s_hemi.scene, s_hemi.scenePingPong, s_hemi.mdao}) {
      if (view) Gpu_ReleaseView(view);
    }
    for (GpuState* state : {s_hemi.clampSampler, s_hemi.borderSampler}) {
      if (state) Gpu_ReleaseState(state);
    }
    for (GpuBuffer* buffer : {s_hemi.constants, s_hemi.fogConstants}) {
      if (buffer) Gpu_ReleaseBuffer(buffer);
    }
    for (GpuShader* shader : {s_hemi.prepare1, s_hemi.prepare2, s_hemi.render1, s_hemi.render2, s_hemi.upsample,
                              s_hemi.upsampleScene}) {
      if (shader) Gpu_ReleaseShader(shader);
    }
  }
  // Also done when the device has changed, where the old pointers are dropped without being
  // released.
  s_hemi = {};
}

// Has to run before R_HemiAO in the frame, as it fills the depth images which the occlusion reads.
// It also clears the log, so that the log covers the steps of both functions.
void R_HemiAOPrepareDepth(GfxCmdBufContext context, const GfxViewInfo* view) {
  R_EnsureResources();
  R_ClearHemiAOLog();
  if (!s_hemi.made) return;
  ComputeContext compute;
  R_BeginComputeContext(&compute, &context.cache->context);
  GpuCommandBuffer* cb = compute.context;
  const GfxViewOcclusion& o = R_Hemi(view);
  const GfxMatrix& projection = view->viewParms.projectionMatrix;
  const int32_t maxDepth = o.hemiMaxDepth ? 1 : 0;
  float constants[R_HEMIAO_CONSTANT_BYTES / 4] = {o.hemiDepth, R_InverseScale(view), 0.0f, 0.0f,
                                                   projection.m[2][2], projection.m[3][2]};
  // The flag is stored as integer bits in a float slot, not converted to a float.
  std::memcpy(&constants[8], &maxDepth, sizeof(maxDepth));
  Gpu_SetSamplers(cb, GPU_STAGE_COMPUTE, 0, 1, &s_hemi.borderSampler);
  const GfxImageResource* depth = R_GetSceneDepthImage();
  GpuView* const in1[1] = {depth ? depth->shaderView : nullptr};
  // One dispatch writes the view depth and both forms of levels 1 and 2. The order of the views is
  // the order of the shader's output slots.
  GpuView* const out1[5] = {s_hemi.floatZ, s_hemi.downSized[0].unorderedView, s_hemi.deInterleaved[0].unorderedView,
                            s_hemi.downSized[1].unorderedView, s_hemi.deInterleaved[1].unorderedView};
  // The sliced depth of level 2 has one texel for 16 by 16 pixels, so its size serves as the group
  // count: 120 by 68 at 1920 by 1080.
  R_HemiDispatch(cb, s_hemi.prepare1,
                 maxDepth ? "cs_hemi_ao_prepare_depth_buffers1_max_depth/main" : "cs_hemi_ao_prepare_depth_buffers1/main",
                 constants, 1, in1, 5, out1, s_hemi.deInterleaved[1].width, s_hemi.deInterleaved[1].height, 1);
  // Levels 3 and 4 are written together, even if only level 3 will be used. They are built from
  // level 2's plain depth, so the first dispatch must be done and its outputs unbound.
  if (R_Levels(view) > 2) {
    const float second[R_HEMIAO_CONSTANT_BYTES / 4] = {1.0f / s_hemi.downSized[1].width,
                                                       1.0f / s_hemi.downSized[1].height};
    float withFlags[R_HEMIAO_CONSTANT_BYTES / 4];
    std::memcpy(withFlags, second, sizeof(second));
    std::memcpy(&withFlags[8], &maxDepth, sizeof(maxDepth));
    GpuView* const in2[1] = {s_hemi.downSized[1].shaderView};
    GpuView* const out2[4] = {s_hemi.downSized[2].unorderedView, s_hemi.deInterleaved[2].unorderedView,
                              s_hemi.downSized[3].unorderedView, s_hemi.deInterleaved[3].unorderedView};
    // Again one group per texel of the coarsest sliced depth, here one for 64 by 64 pixels of the
    // display: 30 by 17 at 1920 by 1080.
    R_HemiDispatch(cb, s_hemi.prepare2,
                   maxDepth ? "cs_hemi_ao_prepare_depth_buffers2_max_depth/main"
                            : "cs_hemi_ao_prepare_depth_buffers2/main",
                   withFlags, 1, in2, 4, out2, s_hemi.deInterleaved[3].width, s_hemi.deInterleaved[3].height, 1);
  }
  R_EndHemiCompute(&compute);
}

bool R_HemiAO(GfxCmdBufContext context, GfxViewInfo* view) {
  R_EnsureResources();
  const GfxImageResource* floatZ = R_TargetImage(R_RENDERTARGET_FLOAT_Z);
  // False is returned before any dispatch and before the flip, so the view's current target still
  // holds the scene unchanged.
  if (!s_hemi.made || !s_hemi.scene || !s_hemi.scenePingPong || !floatZ || !floatZ->shaderView) return false;
  ComputeContext compute;
  R_BeginComputeContext(&compute, &context.cache->context);
  GpuCommandBuffer* cb = compute.context;
  const uint32_t n = R_Levels(view), q = R_QualityLevels(view);
  Gpu_SetSamplers(cb, GPU_STAGE_COMPUTE, 0, 1, &s_hemi.borderSampler);
  // Coarse to fine: level L (1 .. 4) runs when n reaches it, its high-quality form when q
  // reaches 5 - L.
  for (uint32_t level = n; level >= 1; level--) {
    const uint32_t i = level - 1;
    R_HemiAORenderLevel(cb, view, s_hemi.deInterleaved[i], s_hemi.render1, "cs_hemi_ao_render1/main",
                        s_hemi.reInterleaved[i]);
    // The quality setting starts at the coarsest level: 1 covers level 4 only, 4 covers them all.
    // With n = 2 and q = 1 no level qualifies.
    if (q >= 5 - level) {
      R_HemiAORenderLevel(cb, view, s_hemi.downSized[i], s_hemi.render2, "cs_hemi_ao_render2/main",
                          s_hemi.highQuality[i]);
    }
  }
  // The occlusion passes sample with the border sampler, the upsample steps with the clamping one.
  Gpu_SetSamplers(cb, GPU_STAGE_COMPUTE, 0, 1, &s_hemi.clampSampler);
  // The intermediate steps onto Smoothed 3, 2 and 1; each coarse occlusion is the previous
  // step's output, or the level's own at the coarsest level run.
  const HemiImage* coarse = &s_hemi.reInterleaved[n - 1];
  // With n = 4 this runs for f = 2, 1 and 0; with n = 1 not at all, and the final step takes level
  // 1's own occlusion.
  for (uint32_t fine = n - 1; fine >= 1; fine--) {
    const uint32_t f = fine - 1;  // the finer level's index
    HemiUpsampleArgs a = {};
    a.output = s_hemi.smoothed[f].unorderedView;
    a.fineDepth = &s_hemi.downSized[f];
    a.coarseDepth = &s_hemi.downSized[f + 1];
    a.coarseAO = coarse;
    // The same condition as in the loop above, so the image is bound only if it was rendered in
    // this call.
    a.coarseHQ = q >= 3 - f ? &s_hemi.highQuality[f + 1] : nullptr;  // level f + 2's, from q = 5 - (f + 2)
    a.fineAO = &s_hemi.reInterleaved[f];
    a.fineWidth = s_hemi.downSized[f].width;
    a.fineHeight = s_hemi.downSized[f].height;
    R_HemiAOBlurUpsample(cb, view, a);
    // The smoothed result replaces the level's own occlusion as input for the next finer step,
    // which is why the order must be coarse to fine.
    coarse = &s_hemi.smoothed[f];
  }
  // The last step writes the scene: flip, the other scene target as the input.
  const GfxRenderTargetId previous = R_GetViewCurrentTarget(view);
  // The target must be remembered before the flip: it holds the scene to read, and the one current
  // afterwards is written.
  R_FlipViewTargets(view);
  const bool toScene = R_GetViewCurrentTarget(view) == R_RENDERTARGET_SCENE;
  const uint32_t technique = R_GetAOTechnique(view);
  const uint32_t shadows = static_cast<uint32_t>(R_AmbientShadowsLevel(view));
  // The higher of the technique and the shadow level picks the material, and shadows add 64. The
  // upsample tests that value as a bit, so the material index itself must stay below 64.
  const uint32_t index =
      R_PostOpaqueMaterialIndex(view, std::max(technique, shadows), R_ViewNeedsFog(view)) + (shadows ? 64 : 0);
  const GfxImageResource* input = R_TargetImage(previous);
  HemiUpsampleArgs a = {};
  a.output = toScene ? s_hemi.scene : s_hemi.scenePingPong;
  // Null selects the float depth target. There is no finer occlusion for this step either, as
  // level 1 is already half the display size.
  a.fineDepth = nullptr;
  a.coarseDepth = &s_hemi.downSized[0];
  a.coarseAO = coarse;
  // Level 1 has its high-quality form from q = 4, again 5 minus the level.
  a.coarseHQ = q >= 4 ? &s_hemi.highQuality[0] : nullptr;
  a.sceneInput = input ? input->shaderView : nullptr;
  a.final = true;
  uint16_t fw = 0, fh = 0;
  // The group count follows the real size of the depth target, not the display size the images
  // were made for.
  R_GetRenderTargetSize(R_RENDERTARGET_FLOAT_Z, &fw, &fh);
  a.fineWidth = fw;
  a.fineHeight = fh;
  a.finalIndex = index;
  R_HemiAOBlurUpsample(cb, view, a);
  R_EndHemiCompute(&compute);
  return true;
}
