#include "render/resources/r_tess.h"

#include <cstring>
#include <initializer_list>

#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_state_objects.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_code_textures.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_image.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material_types.h"
#include "tess2d.frag.h"
#include "tess2d.vert.h"

// The 2-D batch of a material without a technique of the batch's type (the code materials no
// zone gives a technique, and such 2-D materials) drawn with the renderer's own programs: its
// own 2-D shaders, alpha blending and the material's first image (white without one); a code
// material with a program of its own draws with that program, reading its code textures and
// code constants, replacing or adding to the target, and past a bound depth target unless the
// program writes or tests depth.
namespace {

constexpr int TESS_OWN_IMAGE_CAPACITY = 128;
// The renderer's own pixel programs, one per shader source and parameters: room for every
// program of the code materials' tables.
constexpr int TESS_OWN_PROGRAM_CAPACITY = 256;

struct TessOwnProgram {
  const uint32_t* spirv;
  int32_t params[4];
  GpuShader* shader;
};

struct TessOwnImage {
  const GfxImage* image;
  GpuTexture* texture;
  GpuView* view;
  uint32_t version;
};

struct TessOwnGpu {
  bool made;
  bool failed;      // the device could not make them: not tried again on it
  uint32_t serial;  // the device they were made on
  GpuShader* vertexShader;
  GpuShader* pixelShader;
  GpuInputLayout* layout;
  GpuBuffer* constants;
  GpuBuffer* pixelConstants;  // a code program's constants and parameters
  GpuState* blend;
  GpuState* programBlends[R_CODE_PROGRAM_BLEND_COUNT];  // replacing is no blend state
  GpuState* depthTested;  // greater-equal, unwritten
  GfxMatrix uploaded;  // the view-projection the constant buffer holds
  bool haveUploaded;
  TessOwnImage white;
  TessOwnImage images[TESS_OWN_IMAGE_CAPACITY];
  int imageCount;
  TessOwnProgram programs[TESS_OWN_PROGRAM_CAPACITY];
  int programCount;
};

struct TessOwnGlobals {
  TessOwnGpu gpu;
};
TessOwnGlobals s_tessOwn;

bool R_MakeOwnTexture(TessOwnImage* out, uint32_t width, uint32_t height, GpuFormat format, const void* texels) {
  GpuTextureDesc desc = {width, height, 1, 1, 1, format, GPU_TEXTURE_SHADER_RESOURCE};
  out->texture = Gpu_CreateTexture(&desc, texels);
  out->view = out->texture ? Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, out->texture, format) : nullptr;
  return out->view != nullptr;
}

void R_ReleaseOwnTexture(TessOwnImage* image) {
  if (image->view) Gpu_ReleaseView(image->view);
  if (image->texture) Gpu_ReleaseTexture(image->texture);
  *image = {};
}

// The size and format an image's texels are read at: a zero size is one texel, format 0 is
// 8-bit RGBA; texels the asset does not hold for that size are refused.
bool R_ImageUploadShape(const GfxImage* image, uint32_t* width, uint32_t* height, GpuFormat* format) {
  if (!image->pixels) return false;
  *width = image->width;
  *height = image->height;
  if (*width == 0 || *height == 0) *width = *height = 1;
  *format = image->format ? static_cast<GpuFormat>(image->format) : GPU_FORMAT_R8G8B8A8_UNORM;
  const uint32_t texel = Gpu_FormatBytes(*format);
  return texel && uint64_t{*width} * *height * texel <= image->pixelSize;
}

// The view of an image, uploaded on first use and again when its version changes.
GpuView* R_OwnImageViewOf(const GfxImage* image, uint32_t version) {
  TessOwnGpu& g = s_tessOwn.gpu;
  uint32_t w, h;
  GpuFormat f;
  for (int i = 0; i < g.imageCount; i++) {
    TessOwnImage& known = g.images[i];
    if (known.image != image) continue;
    if (known.version != version && known.texture && R_ImageUploadShape(image, &w, &h, &f)) {
      Gpu_UpdateTexture(nullptr, known.texture, 0, nullptr, image->pixels, w * Gpu_FormatBytes(f));
    }
    known.version = version;
    return known.view ? known.view : g.white.view;
  }
  if (g.imageCount == TESS_OWN_IMAGE_CAPACITY) return g.white.view;
  TessOwnImage& fresh = g.images[g.imageCount++];
  fresh = {image, nullptr, nullptr, version};
  if (R_ImageUploadShape(image, &w, &h, &f)) R_MakeOwnTexture(&fresh, w, h, f, image->pixels);
  return fresh.view ? fresh.view : g.white.view;
}

// The material's first texture entry when it names an image.
const MaterialTextureDef* R_OwnImageEntry(const Material* material) {
  if (material && material->textureCount && material->textureTable &&
      material->textureTable[0].kind != MATERIAL_TEXTURE_KIND_GRID) {
    return &material->textureTable[0];
  }
  return nullptr;
}

GpuView* R_OwnImageView(const Material* material) {
  const MaterialTextureDef* entry = R_OwnImageEntry(material);
  const GfxImage* image = entry ? entry->image : nullptr;
  if (!image) return s_tessOwn.gpu.white.view;
  // A loaded 2-D image samples its own texture; texels held on the CPU are uploaded here.
  if (image->mapType == MAPTYPE_2D && R_ImageView(image)) return R_ImageView(image);
  if (image != R_GetGlyphCacheImage()) return R_OwnImageViewOf(image, 0);
  // The glyphs are drawn from the built-in glyph-cache image, brought up to date first.
  R_UploadGlyphCache();
  const GfxImage* glyphs = R_GetBuiltinImages()->glyphCache;
  const GfxImageResource* resource = glyphs ? R_GetImageResourceOfImage(glyphs) : nullptr;
  return resource && resource->shaderView ? resource->shaderView : s_tessOwn.gpu.white.view;
}

GpuState* R_MakeOwnBlend(const GfxBlendTargetDesc& target) {
  GfxBlendDesc blend = {};
  blend.targets[0] = target;
  GpuStateDesc state = {};
  state.kind = GPU_STATE_BLEND;
  memcpy(state.bytes, &blend, sizeof(blend));
  return Gpu_CreateState(&state);
}

// Objects of a device that went without their release are that device's: forgotten. The input
// layout and the state objects are descriptions in the process's memory on every device, so
// they are freed, not forgotten.
void R_ForgetOwnGpuObjectsOfGoneDevice() {
  TessOwnGpu& g = s_tessOwn.gpu;
  if (g.layout) Gpu_ReleaseInputLayout(g.layout);
  for (GpuState* state : {g.blend, g.depthTested}) {
    if (state) Gpu_ReleaseState(state);
  }
  for (GpuState* state : g.programBlends) {
    if (state) Gpu_ReleaseState(state);
  }
  g = {};
}

bool R_MakeOwnGpuObjects() {
  TessOwnGpu& g = s_tessOwn.gpu;
  if (Gpu_GetBackend() == GPU_BACKEND_NONE) return false;
  if ((g.made || g.failed) && g.serial != Gpu_GetDeviceSerial()) R_ForgetOwnGpuObjectsOfGoneDevice();
  if (g.made || g.failed) return g.made;
  g.failed = true;
  g.serial = Gpu_GetDeviceSerial();
  g.vertexShader = Gpu_CreateShader(GPU_STAGE_VERTEX, q7spv_tess2d_vert, sizeof(q7spv_tess2d_vert));
  g.pixelShader = Gpu_CreateShader(GPU_STAGE_PIXEL, q7spv_tess2d_frag, sizeof(q7spv_tess2d_frag));
  static const GpuVertexElement kElements[] = {
      {0, GPU_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(GfxTessVertex, x), 0},
      {1, GPU_FORMAT_R8G8B8A8_UNORM, 0, offsetof(GfxTessVertex, color), 0},
      {2, GPU_FORMAT_R32G32_FLOAT, 0, offsetof(GfxTessVertex, u), 0},
  };
  g.layout = Gpu_CreateInputLayout(kElements, 3, g.vertexShader);
  g.constants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, sizeof(GfxMatrix), nullptr);
  g.pixelConstants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC,
                                      (R_CODE_PROGRAM_MAX_CONSTANTS + 1) * 4 * sizeof(float), nullptr);
  g.blend = R_MakeOwnBlend({1, 0xF, 5, 6, 1, 2, 6, 1});  // source alpha over, alpha accumulating
  g.programBlends[R_CODE_PROGRAM_ADD] = R_MakeOwnBlend({1, 0xF, 2, 2, 1, 2, 2, 1});
  g.programBlends[R_CODE_PROGRAM_MIN] = R_MakeOwnBlend({1, 0xF, 2, 2, 4, 2, 2, 4});
  g.programBlends[R_CODE_PROGRAM_ALPHA] = R_MakeOwnBlend({1, 0xF, 5, 6, 1, 2, 6, 1});
  GfxDepthStencilDesc depth = {};
  depth.depthEnable = 1;
  depth.depthFunc = R_CODE_PROGRAM_DEPTH_GREATER_EQUAL;
  GpuStateDesc depthDesc = {};
  depthDesc.kind = GPU_STATE_DEPTH_STENCIL;
  memcpy(depthDesc.bytes, &depth, sizeof(depth));
  g.depthTested = Gpu_CreateState(&depthDesc);
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  if (!g.vertexShader || !g.pixelShader || !g.layout || !g.constants || !g.pixelConstants || !g.blend ||
      !g.programBlends[R_CODE_PROGRAM_ADD] || !g.programBlends[R_CODE_PROGRAM_MIN] || !g.programBlends[R_CODE_PROGRAM_ALPHA] ||
      !g.depthTested ||
      !R_MakeOwnTexture(&g.white, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, kWhite)) {
    R_ReleaseTess2DResources();
    s_tessOwn.gpu.failed = true;
    s_tessOwn.gpu.serial = Gpu_GetDeviceSerial();
    return false;
  }
  g.failed = false;
  g.made = true;
  return true;
}

void R_CopyToBuffer(GpuBuffer* buffer, const void* data, size_t bytes) {
  GpuMapped mapped;
  if (!Gpu_MapBuffer(nullptr, buffer, GPU_MAP_WRITE_DISCARD, &mapped)) return;
  memcpy(mapped.data, data, bytes);
  Gpu_UnmapBuffer(nullptr, buffer);
}

// A program's shader, made on first use (null when the device refuses it or the table is full).
// Its parameters are the shader's specialisation constants as well as its constant block's
// last vector: the device compiles each form apart, without the branches of the others.
GpuShader* R_OwnProgramShader(const GfxCodeProgram* program) {
  TessOwnGpu& g = s_tessOwn.gpu;
  for (int i = 0; i < g.programCount; i++) {
    const TessOwnProgram& known = g.programs[i];
    if (known.spirv == program->spirv && memcmp(known.params, program->params, sizeof(known.params)) == 0) {
      return known.shader;
    }
  }
  if (g.programCount == TESS_OWN_PROGRAM_CAPACITY) return nullptr;
  TessOwnProgram& fresh = g.programs[g.programCount++];
  fresh.spirv = program->spirv;
  memcpy(fresh.params, program->params, sizeof(fresh.params));
  fresh.shader = Gpu_CreateSpecializedShader(GPU_STAGE_PIXEL, program->spirv, program->spirvBytes, program->params, 4);
  return fresh.shader;
}

// A program reading the image it would write (a border repeating the target's own edge): the
// device cannot do both in one draw, so it is not drawn.
bool R_ProgramReadsBoundTarget(const GfxGpuStateCache* cache, const GfxCodeState* state,
                               const GfxCodeProgram* program) {
  const GfxRenderTarget* bound = R_GetRenderTarget(static_cast<GfxRenderTargetId>(cache->renderTarget));
  if (!bound || !bound->image) return false;
  for (int i = 0; i < program->textureCount; i++) {
    if (state->constants.textures[program->textures[i]] == bound->image) return true;
  }
  return false;
}

// Binds a program's code textures as its first images, each with its code texture's sampler (a
// draw before may have left any in the slot), and its constants, then its parameters, as the
// pixel stage's constant slot 0.
void R_BindOwnProgramInputs(GfxGpuStateCache* cache, const GfxCodeState* state, const GfxCodeProgram* program) {
  TessOwnGpu& g = s_tessOwn.gpu;
  GpuCommandBuffer* cb = cache->context;
  GpuView* images[R_CODE_PROGRAM_MAX_TEXTURES];
  GpuState* samplers[R_CODE_PROGRAM_MAX_TEXTURES];
  for (int i = 0; i < program->textureCount; i++) {
    const GfxImageResource* source = state->constants.textures[program->textures[i]];
    images[i] = source && source->shaderView ? source->shaderView : g.white.view;
    const uint8_t sampler = state->constants.samplers[program->textures[i]];
    samplers[i] = R_GetSamplerStateObject(sampler);
    cache->pixelSamplers[i] = sampler;
  }
  if (program->textureCount) {
    Gpu_SetShaderResources(cb, GPU_STAGE_PIXEL, 0, program->textureCount, images);
    Gpu_SetSamplers(cb, GPU_STAGE_PIXEL, 0, program->textureCount, samplers);
  }
  float block[R_CODE_PROGRAM_MAX_CONSTANTS + 1][4] = {};
  for (int k = 0; k < program->constantCount; k++) {
    memcpy(block[k], R_GetCodeConstant(state, program->firstConstant + k), sizeof(block[k]));
  }
  for (int k = 0; k < program->secondCount; k++) {
    memcpy(block[program->constantCount + k], R_GetCodeConstant(state, program->secondConstant + k), sizeof(block[k]));
  }
  memcpy(block[program->constantCount + program->secondCount], program->params, sizeof(program->params));
  R_CopyToBuffer(g.pixelConstants, block, sizeof(block));
  Gpu_SetConstantBuffers(cb, GPU_STAGE_PIXEL, 0, 1, &g.pixelConstants);
}

}  // namespace

// The batch through the 2-D shaders, bound past the state cache, whose records of what it
// replaced are dropped so that its next binds go through.
int R_DrawTess2DWithoutTechnique(const Tess2D* tess) {
  if (!R_MakeOwnGpuObjects()) return 0;
  TessOwnGpu& g = s_tessOwn.gpu;
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  if (state->viewMode == GFX_VIEW_MODE_NONE) R_Set2DView(state);
  if (state->flags & GFX_CODE_FLAG_VIEWPORT_DIRTY) R_ApplyDirtyViewport(nullptr);
  const GfxCodeProgram* program = R_GetCodeMaterialProgram(tess->material);
  const int placement = program && program->placed ? CONST_SRC_CODE_WORLD_VIEW_PROJECTION_MATRIX0
                                                   : CONST_SRC_CODE_VIEW_PROJECTION_MATRIX;
  GfxMatrix vp;
  memcpy(&vp, R_GetCodeMatrix(state, placement, 0), sizeof(vp));
  if (!g.haveUploaded || memcmp(&vp, &g.uploaded, sizeof(vp)) != 0) {
    R_CopyToBuffer(g.constants, &vp, sizeof(vp));
    g.uploaded = vp;
    g.haveUploaded = true;
  }
  // Batches go behind one another in the transient streams the techniques' batches use, so that
  // an upload never waits for the draws before it.
  const GfxVertexStream* vertices = R_GetTransientVertexStream();
  if (!vertices->buffer || !R_GetTransientIndexStream()->buffer) return 0;
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  const GfxCmdBufContext context = {state, cache};
  const uint32_t vertexOffset = R_AppendVertices(context, tess->verts, sizeof(GfxTessVertex), tess->vertexCount);
  const uint32_t firstIndex = R_AppendIndices(context, tess->indices, tess->indexCount / 3);
  GpuCommandBuffer* cb = cache->context;
  if (program && R_ProgramReadsBoundTarget(cache, state, program)) return 0;
  GpuShader* pixelShader = program ? R_OwnProgramShader(program) : g.pixelShader;
  if (!pixelShader) return 0;
  // A tessellated world pass before leaves its hull and domain programs bound.
  for (GpuShaderStage stage : {GPU_STAGE_HULL, GPU_STAGE_DOMAIN}) {
    if (!cache->shaders[stage]) continue;
    Gpu_SetShader(cb, stage, nullptr);
    cache->shaders[stage] = nullptr;
  }
  Gpu_SetShader(cb, GPU_STAGE_VERTEX, g.vertexShader);
  Gpu_SetShader(cb, GPU_STAGE_PIXEL, pixelShader);
  cache->shaders[GPU_STAGE_VERTEX] = g.vertexShader;
  cache->shaders[GPU_STAGE_PIXEL] = pixelShader;
  Gpu_SetInputLayout(cb, g.layout);
  cache->inputLayout = g.layout;
  R_SetVertexStream(cache, 0, vertices->buffer, sizeof(GfxTessVertex), vertexOffset);
  Gpu_SetConstantBuffers(cb, GPU_STAGE_VERTEX, 0, 1, &g.constants);
  if (program) {
    R_BindOwnProgramInputs(cache, state, program);
  } else {
    GpuView* image = R_OwnImageView(tess->material);
    Gpu_SetShaderResources(cb, GPU_STAGE_PIXEL, 0, 1, &image);
    // The image is read through its entry's sampler byte (a map clamps at its edges), not
    // through whatever sampler the draw before left in the slot.
    if (const MaterialTextureDef* entry = R_OwnImageEntry(tess->material)) {
      const uint8_t sampler = R_LimitFilterLevel(state, entry->samplerState);
      GpuState* object = R_GetSamplerStateObject(sampler);
      if (object) {
        Gpu_SetSamplers(cb, GPU_STAGE_PIXEL, 0, 1, &object);
        cache->pixelSamplers[0] = sampler;
      }
    }
  }
  for (int i = 0; i < R_CODE_PROGRAM_MAX_TEXTURES; i++) cache->pixelImages[i] = nullptr;
  GpuState* blend = program ? g.programBlends[program->blend] : g.blend;
  Gpu_SetBlendState(cb, blend, cache->blendFactor, cache->sampleMask);
  cache->blend = blend;
  // A technique drawn next binds its argument buffers and selects its blend again.
  R_InvalidateShaderBindState(&cache->bind);
  R_ForgetFixedState(cache, R_FIXED_STATE_BLEND);
  GpuView* colour = cache->boundColor;
  const bool tested = program && program->depthTest && cache->boundDepth;
  const bool pastDepth =
      program && !program->writesDepth && !tested && cache->boundDepth && cache->suite == R_SUITE_NONE;
  if (pastDepth) Gpu_SetRenderTargets(cb, colour ? 1 : 0, &colour, nullptr);
  if (tested) {
    Gpu_SetDepthStencilState(cb, g.depthTested, 0);
    cache->depthStencil = g.depthTested;
    R_ForgetFixedState(cache, R_FIXED_STATE_DEPTH_STENCIL);  // the next technique selects its own again
  }
  Gpu_DrawIndexed(cb, tess->indexCount, firstIndex, 0);
  if (pastDepth) Gpu_SetRenderTargets(cb, colour ? 1 : 0, &colour, cache->boundDepth);
  return 1;
}

void R_ReleaseTess2DResources() {
  TessOwnGpu& g = s_tessOwn.gpu;
  if (g.serial != Gpu_GetDeviceSerial() || Gpu_GetBackend() == GPU_BACKEND_NONE) {
    R_ForgetOwnGpuObjectsOfGoneDevice();
    return;
  }
  for (int i = 0; i < g.imageCount; i++) R_ReleaseOwnTexture(&g.images[i]);
  for (int i = 0; i < g.programCount; i++) {
    if (g.programs[i].shader) Gpu_ReleaseShader(g.programs[i].shader);
  }
  if (g.pixelConstants) Gpu_ReleaseBuffer(g.pixelConstants);
  R_ReleaseOwnTexture(&g.white);
  if (g.blend) Gpu_ReleaseState(g.blend);
  if (g.depthTested) Gpu_ReleaseState(g.depthTested);
  for (GpuState* b : g.programBlends) {
    if (b) Gpu_ReleaseState(b);
  }
  if (g.constants) Gpu_ReleaseBuffer(g.constants);
  if (g.layout) Gpu_ReleaseInputLayout(g.layout);
  if (g.pixelShader) Gpu_ReleaseShader(g.pixelShader);
  if (g.vertexShader) Gpu_ReleaseShader(g.vertexShader);
  g = {};
}
