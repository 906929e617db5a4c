/*
 * Turns a material's technique into device state. A caller selects the technique, sets up one of
 * its passes, binds the vertex shader once the vertex format is known, and fills the argument
 * groups; the later steps read the technique and pass that the earlier ones stored in the state
 * cache's bind record. Bindings are compared with that cache, and code constants with a key per
 * register, so that repeated draws cost few device calls. The vertex format table at the end feeds
 * the input layouts, which are built per declaration and format and later picked by the vertex
 * shader step.
 */
#include "render/backend/r_shader_binding.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_state_objects.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_water.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_shaders.h"

namespace {

constexpr uint32_t kDvarResources = 0x5E3B3056;
constexpr uint32_t kDvarWaterUsesViewTime = 0x5ED9EB0B;
constexpr uint32_t kDvarImageOverride = 0x0663EB13;
constexpr uint32_t kDvarSpecularOverride = 0xB9811A63;
constexpr uint32_t kDvarNormalOverride = 0x1710A831;
constexpr uint32_t kDvarSemantic13Override = 0x96E795C5;
constexpr uint32_t kDvarSemantic8Override = 0x11A00425;
constexpr uint32_t kDvarSemantic15Override = 0x83B3D510;
constexpr uint32_t kDvarSemantic16Override = 0xC42E1F38;
constexpr uint32_t kDvarSemantic17Override = 0xD6C8B5E9;

constexpr int kStageCount = 3;
// The order is a contract: R_SetStageImage and R_SetStageSampler take index 0 as vertex, 1 as
// domain and 2 as pixel.
constexpr uint8_t kStageBits[kStageCount] = {MATERIAL_ARG_STAGE_VERTEX, MATERIAL_ARG_STAGE_DOMAIN,
                                             MATERIAL_ARG_STAGE_PIXEL};
// Three bytes per routing entry come first in a declaration's block, and the layout pointers, one
// per vertex format, start right after them.
constexpr int kRoutingBytes = VERTEX_DECL_ROUTING_COUNT * 3;
constexpr int kHullResourceSlot = 1;

}  // namespace

static uint8_t R_ImageMapType(const GfxImage* image) { return image->mapType; }

// Null pointers record empty slots, so a later request to bind null is skipped. That holds only
// while the context's slots really are empty; otherwise R_InvalidateShaderBindState is the one to
// use.
void R_ResetShaderBindState(GfxShaderBindState* bind) {
  *bind = {};
  for (GfxShaderArgGroup& group : bind->groups) {
    for (uint64_t& key : group.keys) key = R_ARG_KEY_INVALID;
  }
}

void R_InvalidateShaderBindState(GfxShaderBindState* bind) {
  // The all-ones pointer is only compared, not dereferenced. It differs from real buffers and from
  // null, so even a null binding reaches the device next time. The buffer sizes can stay, because
  // R_BindArgBuffer refreshes them whenever the pointer differs.
  GpuBuffer* const unknownBuffer = reinterpret_cast<GpuBuffer*>(~uintptr_t{0});
  for (GpuBuffer*& b : bind->argBuffers) b = unknownBuffer;
  for (GpuBuffer*& b : bind->tessArgBuffers) b = unknownBuffer;
  for (GpuBuffer*& b : bind->materialBuffers) b = unknownBuffer;
  bind->hullResource = reinterpret_cast<GpuView*>(~uintptr_t{0});
  for (GfxShaderArgGroup& group : bind->groups) {
    for (uint64_t& key : group.keys) key = R_ARG_KEY_INVALID;
  }
}

// Technique and pass

bool R_SetupTechnique(GfxGpuStateCache* cache, const Material* material, int techType) {
  // On false the former material and technique stay selected, so the caller must not go on to
  // R_SetupPass for this material. On success the pass fields still belong to the former technique
  // until R_SetupPass runs.
  if (!material || !material->techniqueSet || techType < 0 || techType >= TECHSET_TECHNIQUE_COUNT) return false;
  const MaterialTechnique* technique = material->techniqueSet->techniques[techType];
  if (!technique) return false;
  GfxShaderBindState& bind = cache->bind;
  bind.material = material;
  bind.techType = techType;
  bind.technique = technique;
  return true;
}

// A missing asset gives a null shader, which unbinds the stage; this is how a pass without hull
// and domain shaders switches tessellation off.
static GpuShader* R_ShaderObject(const void* asset) {
  return asset ? static_cast<GpuShader*>(static_cast<const ShaderAsset*>(asset)->shader) : nullptr;
}

static void R_BindShader(GfxGpuStateCache* cache, GpuShaderStage stage, GpuShader* shader) {
  if (cache->shaders[stage] == shader) return;
  cache->shaders[stage] = shader;
  Gpu_SetShader(cache->context, stage, shader);
}

const uint8_t* R_GetPassStateEntry(const GfxGpuStateCache* cache) {
  const GfxShaderBindState& bind = cache->bind;
  const Material* material = bind.material;
  // The technique's first entry comes from the material and its passes follow consecutively: with
  // a first entry of 5, pass 1 uses stateTable[6]. Both the technique type and the pass index must
  // already be in the bind record.
  const uint32_t entry = material->stateBitsEntry[bind.techType] + bind.passIndex;
  if (entry >= material->stateCount) {
    Com_Error(ERR_DROP, "Material %s has no state entry %u\n", material->info.name, entry);
  }
  return reinterpret_cast<const uint8_t*>(&material->stateTable[entry]);
}

void R_SetupPass(GfxCmdBufContext context, uint32_t passIndex) {
  GfxGpuStateCache* cache = context.cache;
  GfxShaderBindState& bind = cache->bind;
  if (passIndex >= bind.technique->passCount) {
    Com_Error(ERR_DROP, "Technique %s has no pass %u\n", bind.technique->name, passIndex);
  }
  const MaterialPass* pass = &bind.technique->passes[passIndex];
  // Stored before the calls below, since R_GetPassStateEntry reads the pass index from the bind
  // record. The vertex shader is left to R_SetVertexShader, because its input layout also depends
  // on the current vertex format.
  bind.pass = pass;
  bind.passIndex = passIndex;
  cache->passWorldTextureFlags = pass->worldTextureFlags;
  R_BindShader(cache, GPU_STAGE_PIXEL, R_ShaderObject(pass->pixelShader));
  GpuShader* hull = R_ShaderObject(pass->hullShader);
  GpuShader* domain = R_ShaderObject(pass->domainShader);
  // Hull and domain shaders are replaced as a pair: a change in either one sets both.
  if (cache->shaders[GPU_STAGE_HULL] != hull || cache->shaders[GPU_STAGE_DOMAIN] != domain) {
    cache->shaders[GPU_STAGE_HULL] = hull;
    cache->shaders[GPU_STAGE_DOMAIN] = domain;
    Gpu_SetShader(cache->context, GPU_STAGE_HULL, hull);
    Gpu_SetShader(cache->context, GPU_STAGE_DOMAIN, domain);
  }
  R_SetPassStateBits(context, R_GetPassStateEntry(cache));
  R_SetTessellationResources(context, pass);
  R_SetMaterialConstantBuffers(cache, bind.material);
  // Without a code state or frame data the view constant buffer stays as it was bound.
  const GfxBackEndData* frame = context.state ? context.state->constants.frameData : nullptr;
  if (frame) R_BindViewConstantBuffer(cache, frame->viewConstantBufferIndex);
}

void R_SetTessellationResources(GfxCmdBufContext context, const MaterialPass* pass) {
  GfxGpuStateCache* cache = context.cache;
  const GfxBackEndData* frame = context.state ? context.state->constants.frameData : nullptr;
  GpuView* view = nullptr;
  bool bindView = false;
  if (pass->flags & MATERIAL_PASS_TESS_FACTORS) {
    view = frame ? frame->tessFactorView : nullptr;
    bindView = true;
  }
  // Both flags use the same hull slot, so when a pass has both, the subdivision view wins. With
  // neither flag the slot keeps its former view, and with no frame data a null view is bound.
  if (pass->flags & MATERIAL_PASS_SUBDIVISION) {
    view = frame ? frame->subdivView : nullptr;
    bindView = true;
  }
  if (bindView && cache->bind.hullResource != view) {
    cache->bind.hullResource = view;
    Gpu_SetShaderResources(cache->context, GPU_STAGE_HULL, kHullResourceSlot, 1, &view);
  }
  if (pass->flags & MATERIAL_PASS_TESS_CONSTANTS) R_SetSubdomainMappingHS(cache);
}

void R_SetMaterialConstantBuffers(GfxGpuStateCache* cache, const Material* material) {
  if (!material->constantBufferSets) return;
  // The set is chosen per technique type, and 0xFF means that this technique has none. In that
  // case, as for a material without sets, the buffers in slot 3 stay as they were.
  const uint8_t index = material->constantBufferIndex[cache->bind.techType];
  if (index == 0xFF) return;
  if (index >= material->constantBufferSetCount) {
    Com_Error(ERR_DROP, "Material %s has no constant-buffer set %u\n", material->info.name, index);
  }
  const MaterialConstantBufferSet& set = material->constantBufferSets[index];
  // The order must match both set.buffers and bind.materialBuffers: vertex, hull, domain, pixel. A
  // null buffer in the set empties that stage's slot.
  static const GpuShaderStage kStages[MATERIAL_SHADER_STAGES] = {GPU_STAGE_VERTEX, GPU_STAGE_HULL, GPU_STAGE_DOMAIN,
                                                                 GPU_STAGE_PIXEL};
  for (int k = 0; k < MATERIAL_SHADER_STAGES; k++) {
    GpuBuffer* buffer = static_cast<GpuBuffer*>(set.buffers[k]);
    if (cache->bind.materialBuffers[k] == buffer) continue;
    cache->bind.materialBuffers[k] = buffer;
    Gpu_SetConstantBuffers(cache->context, kStages[k], R_MATERIAL_CB_SLOT, 1, &buffer);
  }
}

// Vertex shader and input layout

GpuInputLayout* R_GetVertexDeclLayout(const VertexDecl* decl, int vertexFormat) {
  if (!decl || vertexFormat < 0 || vertexFormat >= VERTEX_FORMAT_COUNT) return nullptr;
  GpuInputLayout* layout;
  // Copied bytewise because the pointers follow the three-byte routing entries and need not be
  // aligned. The result is null for a format that lacks a component the declaration routes.
  memcpy(&layout, decl->layouts + kRoutingBytes + vertexFormat * sizeof(layout), sizeof(layout));
  return layout;
}

// Needs the pass from R_SetupPass and the cache's vertex format, and must run again when either
// changes, since the layout is picked by format.
void R_SetVertexShader(GfxGpuStateCache* cache) {
  const GfxShaderBindState& bind = cache->bind;
  const MaterialPass* pass = bind.pass;
  GpuInputLayout* layout = nullptr;
  // A pass without a declaration takes no vertex input, so a null layout is valid for it. A
  // declaration without a layout for this format is a fatal error instead, as the shader's inputs
  // could not be fed.
  if (pass->vertexDecl) {
    layout = R_GetVertexDeclLayout(pass->vertexDecl, cache->vertexFormat);
    if (!layout) {
      Com_Error(ERR_FATAL, "Vertex type %i doesn't have the information used by shader %s in material %s\n",
                cache->vertexFormat, pass->vertexShader ? pass->vertexShader->name : "", bind.material->info.name);
    }
  }
  if (cache->inputLayout != layout) {
    cache->inputLayout = layout;
    Gpu_SetInputLayout(cache->context, layout);
  }
  R_BindShader(cache, GPU_STAGE_VERTEX, R_ShaderObject(pass->vertexShader));
}

// Fixed-function state

// Per override mode 0 to 8: the low three bytes of word 2 (stencil masks and reference).
static const uint8_t kOverrideMasks[9] = {9, 16, 4, 2, 18, 9, 16, 255, 255};
// Entries 0 and 5 are not read, since R_GetPassStateWords leaves word 2 alone in those modes.
static const uint8_t kOverrideRefs[9] = {0, 16, 4, 2, 18, 0, 16, 255, 255};

// Modes from 3 up set bit 0 of word 1, including mode 5, which changes nothing else. Wireframe
// sets it only for entries that have bit 28 in word 3. The state may be null here.
static uint32_t R_WireframeOrOverrideBit(const GfxCodeState* state, int mode, const uint32_t* words) {
  const bool wireframe = state && (state->flags & GFX_CODE_FLAG_WIREFRAME) && (words[3] & (1u << 28));
  return mode >= 3 || wireframe ? 1u : 0u;
}

void R_GetPassStateWords(const GfxCodeState* state, const uint8_t* stateEntry, uint32_t* words) {
  // The overrides work on this copy, so the material's shared state table stays unchanged.
  memcpy(words, stateEntry, 6 * sizeof(uint32_t));
  const int mode = R_CodeStateGetDepthStencilOverride(state);
  if (mode != 0 && mode != 5 && mode <= 8) {
    uint32_t& w1 = words[1];
    // Modes 1, 3, 4 and 6 keep only part of the low byte and replace the rest: in mode 1,
    // 0x12345685 keeps 0x85 and becomes 0xE02E02C5. Mode 7 only adds bits, and mode 8 clears bits
    // 1 to 3 before adding them. Mode 2 leaves word 1 alone and changes just word 2.
    switch (mode) {
      case 1: w1 = (w1 & 0xBFu) | 0xE02E0240u; break;
      case 3:
      case 4:
      case 6: w1 = (w1 & 0xBEu) | 0xE02E0241u; break;
      case 7: w1 |= 0xE03E0341u; break;
      case 8: w1 = (w1 & ~0xEu) | 0xE03E0341u; break;
      default: break;
    }
    // The top byte survives, and the two masks and the reference replace the rest: in mode 4 the
    // value is 18, so 0xAA112233 becomes 0xAA121212.
    words[2] = (words[2] & 0xFF000000u) | uint32_t(kOverrideMasks[mode]) | uint32_t(kOverrideMasks[mode]) << 8 |
               uint32_t(kOverrideRefs[mode]) << 16;
  }
  words[1] |= R_WireframeOrOverrideBit(state, mode, words);
}

void R_SetPassStateBits(GfxCmdBufContext context, const uint8_t* stateEntry) {
  uint32_t words[6];
  R_GetPassStateWords(context.state, stateEntry, words);
  R_ApplyStateBits(context, words, stateEntry);
}

void R_SetPassDepthStencilOverride(GfxCmdBufContext context, uint32_t overrideFlags) {
  GfxGpuStateCache* cache = context.cache;
  uint32_t words[6];
  // Starts again from the pass's own table entry rather than from the cached words, so successive
  // overrides do not pile up, and flags without any of the three bits bring back the entry's
  // depth-stencil words.
  memcpy(words, R_GetPassStateEntry(cache), sizeof(words));
  constexpr uint32_t kFlagA = 0x20000, kFlagB = 0x40000, kFlagC = 0x80000;
  if (overrideFlags & (kFlagA | kFlagB | kFlagC)) {
    // Flag B selects 9 and the others 8. With 0xC0000 (B and C) word 2 ends in 0x090909 and word 1
    // starts with 0xE02E82; with 0x80000 alone they are 0x080808 and 0xE02E02. The low byte of
    // word 1 always comes from the pass.
    const uint32_t s = (overrideFlags & kFlagB) ? 9 : 8;
    const bool onlyC = (overrideFlags & (kFlagA | kFlagB | kFlagC)) == kFlagC;
    words[1] = (words[1] & 0xFFu) | ((onlyC ? 0xE02E0240u : 0xE02E8240u) & ~0xFFu);
    words[2] = (words[2] & 0xFF000000u) | s | s << 8 | s << 16;
  }
  words[1] |= R_WireframeOrOverrideBit(context.state, R_CodeStateGetDepthStencilOverride(context.state), words);
  // Bits 4 and 5 of word 1 and the top byte of word 2 are left out of the comparison, so a
  // difference there alone changes nothing on the device. A depth-stencil state marked unknown
  // rules out this shortcut, because the cached words then prove nothing.
  if ((words[1] & ~0x30u) == (cache->stateBits[1] & ~0x30u) &&
      (words[2] & 0xFFFFFFu) == (cache->stateBits[2] & 0xFFFFFFu) &&
      !(cache->fixedUnknown & R_FIXED_STATE_DEPTH_STENCIL)) {
    return;
  }
  GpuState* object = R_GetDepthStencilState(words, words[2] & 0xFF, (words[2] >> 8) & 0xFF);
  const uint32_t ref = (words[2] >> 16) & 0xFF;
  // The reference is passed beside the state object, so the same object with another reference
  // still needs the call.
  if (object != cache->depthStencil || ref != cache->stencilRef) {
    cache->depthStencil = object;
    cache->stencilRef = ref;
    Gpu_SetDepthStencilState(cache->context, object, ref);
  }
  // Recorded so that the comparison above recognises a repeat of the same override.
  cache->stateBits[1] = words[1];
  cache->stateBits[2] = words[2];
  cache->fixedUnknown &= static_cast<uint8_t>(~R_FIXED_STATE_DEPTH_STENCIL);
}

// Shader arguments

namespace {

// Working state for one call of R_SetArgGroup. regs points into the cache, so staging values and
// keys outlive the run. needsUpload means the buffer may hold something other than the staging
// copy, and changed means an argument has just rewritten the staging copy; either one leads to an
// upload.
struct ArgGroupRun {
  GfxCmdBufContext context;
  const MaterialPass* pass;
  int group;
  GfxShaderArgGroup* regs;
  GpuBuffer* buffer;
  bool needsUpload;
  bool changed;
  int texSearch, samplerSearch;  // where the next material texture or sampler lookup starts
};

}  // namespace

// Callers go on without a return after this, so their range checks hold only as long as Com_Error
// does not come back.
static void R_BadArgument(const ArgGroupRun& run, const char* what, uint32_t value) {
  Com_Error(ERR_DROP, "Material %s: shader argument %s %u is out of range\n", run.context.cache->bind.material->info.name,
            what, value);
}

// The meaning depends on the argument's kind: a packed constant selector, a code texture index, or
// the name hash of a material texture.
static uint32_t R_ArgPayloadWord(const MaterialShaderArgument& arg) { return static_cast<uint32_t>(arg.value); }

// Step 1: the group's buffer, bound where it differs, and whether it must be written.
static void R_BindArgBuffer(ArgGroupRun& run) {
  GfxGpuStateCache* cache = run.context.cache;
  GfxShaderBindState& bind = cache->bind;
  const int g = run.group;
  GpuBuffer* buffer = nullptr;
  // A size of zero means the group has no constants in this pass; the null buffer then empties the
  // slot and no upload follows.
  if (run.pass->constantBufferSizes[g]) {
    int count = 0;
    GpuBuffer* const* set = R_GetConstantBufferSet(g, run.pass->zoneIndex, &count);
    const uint8_t index = run.pass->constantBufferIndex[g];
    if (!set || index >= count) R_BadArgument(run, "buffer", index);
    buffer = set[index];
  }
  run.buffer = buffer;
  bool rebound = false;
  // A newly bound buffer holds whatever was last written to it, perhaps by another pass, while the
  // register keys describe the staging copy. Rebinding therefore forces an upload even when no key
  // changes.
  if (bind.argBuffers[g] != buffer) {
    bind.argBuffers[g] = buffer;
    bind.argBufferBytes[g] = R_GetBufferSize(buffer);
    Gpu_SetConstantBuffers(cache->context, GPU_STAGE_VERTEX, g, 1, &buffer);
    Gpu_SetConstantBuffers(cache->context, GPU_STAGE_PIXEL, g, 1, &buffer);
    rebound = true;
  }
  // The upload copies the pass's size out of the staging and into the buffer.
  const uint32_t bytes = run.pass->constantBufferSizes[g];
  // Bounds the copy at the end of R_SetArgGroup on both sides. Group 1 has 64 registers of 16
  // bytes, so a pass size of 1024 fits and 1040 is refused, however large the buffer is.
  if (buffer && (bytes > bind.argBufferBytes[g] || bytes > uint32_t(R_ARG_REGISTERS[g]) * 16)) {
    R_BadArgument(run, "buffer size", bytes);
  }
  // Hull and domain slots are tracked apart from the vertex and pixel ones, because passes without
  // tessellation change only the latter. Tessellated passes upload every time, whether or not a
  // register changed.
  if (run.pass->hullShader || run.pass->domainShader) {
    if (bind.tessArgBuffers[g] != buffer) {
      bind.tessArgBuffers[g] = buffer;
      Gpu_SetConstantBuffers(cache->context, GPU_STAGE_HULL, g, 1, &buffer);
      Gpu_SetConstantBuffers(cache->context, GPU_STAGE_DOMAIN, g, 1, &buffer);
    }
    run.needsUpload = buffer != nullptr;
  } else {
    run.needsUpload = rebound && buffer != nullptr;
  }
}

static void R_CheckRegisters(const ArgGroupRun& run, uint32_t dest, uint32_t rows) {
  const uint32_t limit = R_ARG_REGISTERS[run.group];
  const uint32_t bufferRegs = run.pass->constantBufferSizes[run.group] / 16;
  // Testing dest against the limit first keeps limit - dest from wrapping. In group 1, dest 62
  // with 4 rows fails, as only 2 registers remain. The buffer's size is rounded down to whole
  // registers, so 100 bytes offer 6, and a group without a buffer accepts no constants.
  if (rows == 0 || dest >= limit || rows > limit - dest || dest + rows > bufferRegs) R_BadArgument(run, "register", dest);
}

// The register `row` places below dest loses its key when it still holds the old key's row 0.
static void R_InvalidateOldRows(GfxShaderArgGroup* regs, uint32_t dest, uint64_t oldKey) {
  if (oldKey == R_ARG_KEY_INVALID) return;
  // A key holds the argument word in its low half and version * 4 + row in its high half. A matrix
  // is checked by its first register alone, so overwriting a later row must spoil that first key.
  // With a matrix in registers 10 to 13, a vector written to 12 finds row 2 there and clears the
  // key of 10; otherwise the matrix would still pass as current.
  const uint32_t row = static_cast<uint32_t>(oldKey >> 32) & 3;
  if (row == 0 || row > dest) return;
  const uint64_t rowZero = oldKey & ~(uint64_t{3} << 32);
  if (regs->keys[dest - row] == rowZero) regs->keys[dest - row] = R_ARG_KEY_INVALID;
}

// Step 2.
static void R_SetCodeConstantArg(ArgGroupRun& run, const MaterialShaderArgument& arg) {
  GfxCodeState* state = run.context.state;
  GfxShaderArgGroup* regs = run.regs;
  // The word packs the constant's index in bits 0 to 15, the first row in bits 16 to 23 and the
  // row count in the top byte: 0x04000012 means index 18, from row 0, 4 rows.
  const uint32_t word = R_ArgPayloadWord(arg);
  const uint32_t index = word & 0xFFFF;
  const uint32_t firstRow = (word >> 16) & 0xFF;
  const uint32_t rowCount = word >> 24;
  const uint32_t dest = arg.dest;
  R_CheckRegisters(run, dest, rowCount);
  if (index < GFX_CODE_VECTOR_COUNT) {
    if (rowCount > GFX_CODE_VECTOR_COUNT - index) R_BadArgument(run, "constant", index);
    // Multiplying the version by 4 leaves the two low bits free for the row number, which is 0 for
    // vectors. Version 3 gives a high half of 12.
    const uint64_t key = uint64_t(word) | uint64_t(R_GetCodeConstantVersion(state, index)) * 4 << 32;
    if (regs->keys[dest] == key) return;
    R_InvalidateOldRows(regs, dest, regs->keys[dest]);
    regs->keys[dest] = key;
    for (uint32_t r = 0; r < rowCount; r++) memcpy(regs->staging[dest + r], R_GetCodeConstant(state, index + r), 16);
  } else if (index < GFX_CODE_CONSTANT_COUNT) {
    // A matrix has four rows, so starting at row 2 with 3 rows is refused.
    if (firstRow + rowCount > 4) R_BadArgument(run, "matrix rows", firstRow + rowCount);
    // Four consecutive matrix indices share one version: the seventh matrix index, 6 past the
    // vectors, uses groupVersions[1].
    const uint32_t version = state->groupVersions[(index - GFX_CODE_VECTOR_COUNT) / 4];
    const uint64_t key = uint64_t(word) | uint64_t(version * 4) << 32;
    if (regs->keys[dest] == key) return;
    R_InvalidateOldRows(regs, dest, regs->keys[dest]);
    // Every row gets its own number, so version 5 with four rows stores 20 to 23 in the high
    // halves. R_InvalidateOldRows relies on them to find the matrix's first register.
    for (uint32_t k = 0; k < rowCount; k++) regs->keys[dest + k] = uint64_t(word) | uint64_t(version * 4 + k % 4) << 32;
    const float* rows = R_GetCodeMatrix(state, static_cast<int>(index), static_cast<int>(firstRow));
    memcpy(regs->staging[dest], rows, rowCount * 16);
  } else {
    R_BadArgument(run, "constant", index);
  }
  // Not reached when the key matched, so an unchanged constant causes no upload by itself.
  run.changed = true;
}

// Calls set once for each stage bit present in the mask, so one argument can feed the same slot in
// several stages. The hull stage has no bit here.
template <typename SetImage>
static void R_ForEachStage(uint8_t mask, SetImage set) {
  for (int s = 0; s < kStageCount; s++) {
    if (mask & kStageBits[s]) set(s);
  }
}

static void R_SetStageImage(GfxGpuStateCache* cache, uint8_t mask, int slot, const GfxImageResource* image) {
  R_ForEachStage(mask, [&](int s) {
    if (s == 0) R_SetVertexImage(cache, slot, image);
    if (s == 1) R_SetDomainImage(cache, slot, image);
    if (s == 2) R_SetPixelImage(cache, slot, image);
  });
}

static void R_SetStageSampler(GfxGpuStateCache* cache, uint8_t mask, int slot, uint8_t sampler) {
  R_ForEachStage(mask, [&](int s) {
    if (s == 0) R_SetVertexSampler(cache, slot, sampler);
    if (s == 1) R_SetDomainSampler(cache, slot, sampler);
    if (s == 2) R_SetPixelSampler(cache, slot, sampler);
  });
}

uint8_t R_LimitFilterLevel(const GfxCodeState* state, uint8_t sampler) {
  // The low three bits are the filter level and the rest is kept: with a maximum of 2, sampler
  // 0x2D (level 5) becomes 0x2A.
  const uint8_t level = sampler & 7;
  return level > state->maxFilterLevel ? static_cast<uint8_t>((sampler & ~7) | state->maxFilterLevel) : sampler;
}

// Steps 3 and 4.
static void R_SetCodeTextureArg(ArgGroupRun& run, const MaterialShaderArgument& arg) {
  const uint32_t index = R_ArgPayloadWord(arg);
  if (index >= GFX_CODE_TEXTURE_COUNT) R_BadArgument(run, "code texture", index);
  uint8_t sampler;
  const GfxImageResource* image = R_GetCodeTexture(run.context.state, static_cast<int>(index), &sampler);
  // Sampler arguments leave before the image test, so a missing image stops only the argument that
  // binds it.
  if (arg.kind == R_ARG_CODE_SAMPLER) {
    R_SetStageSampler(run.context.cache, arg.stageMask, arg.dest, R_LimitFilterLevel(run.context.state, sampler));
    return;
  }
  if (!image) Com_Error(ERR_DROP, "Tried to use '%s' when it isn't valid\n", R_GetCodeTextureName(static_cast<int>(index)));
  R_SetStageImage(run.context.cache, arg.stageMask, arg.dest, image);
}

// Step 5, type 4.
static void R_SetLiteralArg(ArgGroupRun& run, const MaterialShaderArgument& arg) {
  R_CheckRegisters(run, arg.dest, 1);
  if (!arg.literal) R_BadArgument(run, "literal", arg.dest);
  memcpy(run.regs->staging[arg.dest], arg.literal, 16);
  // A literal has no version to compare, so it is copied on each use and causes an upload. The
  // invalid key also makes a later code constant in this register write its value again.
  run.regs->keys[arg.dest] = R_ARG_KEY_INVALID;
  run.changed = true;
}

static const MaterialTextureDef* R_FindMaterialTexture(ArgGroupRun& run, const MaterialShaderArgument& arg,
                                                       int* search) {
  const Material* material = run.context.cache->bind.material;
  const uint32_t hash = R_ArgPayloadWord(arg);
  // The search starts at the last match and does not step past it, so several arguments may name
  // the same texture. Arguments must therefore follow the order of the material's table: after a
  // match at entry 3, a name found only at entry 1 ends in the error below.
  for (int i = *search; i < material->textureCount; i++) {
    if (material->textureTable[i].nameHash == hash) {
      *search = i;
      return &material->textureTable[i];
    }
  }
  Com_Error(ERR_DROP, "Material %s has no texture 0x%08x for its shader\n", material->info.name, hash);
  return nullptr;
}

// Step 7: a colour choice 0 black, 1 unchanged, 2 white, 3 grey.
static const GfxImage* R_ColorChoiceImage(const GfxBuiltinImages* builtins, int choice, const GfxImage* image) {
  if (choice == 1) return image;
  // Values outside 0 to 2 also end up grey.
  return choice == 0 ? builtins->black : choice == 2 ? builtins->white : builtins->grey;
}

const GfxImage* R_GetOverrideImage(const GfxBuiltinImages* builtins, const MaterialTextureDef& entry,
                                   const GfxImage* image) {
  // Only 2D images are replaced, since the built-in substitutes are meant for plain 2D slots;
  // other map types pass through.
  if (!builtins->textureOverride || R_ImageMapType(image) != R_IMAGE_MAP_2D) return image;
  const int mode = Dvar_GetIntByHash(kDvarImageOverride);
  if (mode != 0) {
    // The group is bits 3 and 4 of the sampler state. Mode 1 blacks out group 2, mode 2 group 1
    // and mode 3 group 0. While this mode is on, the choices by kind below are not consulted.
    const int group = (entry.samplerState >> 3) & 3;
    return group == 3 - mode ? builtins->black : image;
  }
  switch (entry.kind) {
    case 2: return R_ColorChoiceImage(builtins, builtins->colorMapOverride, image);
    case 3: return Dvar_GetIntByHash(kDvarSpecularOverride) == 0 ? builtins->grey : image;
    case 5: return Dvar_GetIntByHash(kDvarNormalOverride) == 0 ? builtins->flatNormal : image;
    case 13: {
      const int v = Dvar_GetIntByHash(kDvarSemantic13Override);
      return v == 0 ? builtins->black : v == 1 ? builtins->white : image;
    }
    case 8: return R_ColorChoiceImage(builtins, Dvar_GetIntByHash(kDvarSemantic8Override), image);
    case 15: return R_ColorChoiceImage(builtins, Dvar_GetIntByHash(kDvarSemantic15Override), image);
    case 16: return R_ColorChoiceImage(builtins, Dvar_GetIntByHash(kDvarSemantic16Override), image);
    case 17: return R_ColorChoiceImage(builtins, Dvar_GetIntByHash(kDvarSemantic17Override), image);
    default: return image;
  }
}

// Step 5, type 5.
static void R_SetMaterialTexture(ArgGroupRun& run, const MaterialShaderArgument& arg) {
  const MaterialTextureDef* entry = R_FindMaterialTexture(run, arg, &run.texSearch);
  const GfxImage* image = entry->image;
  if (entry->kind == R_TEXTURE_SEMANTIC_WATER) {
    MaterialGridDef* water = entry->grid;
    if (!water) return;
    const GfxCodeState* state = run.context.state;
    const float now = Dvar_GetBoolByHash(kDvarWaterUsesViewTime) ? static_cast<float>(state->viewTime)
                                                                 : R_GetBuiltinImages()->imageGeneration;
    float built;
    memcpy(&built, water->bytes0, sizeof(built));
    // The grid's first four bytes hold the time it was last built for, so further draws at the
    // same time reuse the texture. The test is for inequality, so a clock that jumps back also
    // triggers a rebuild.
    if (built != now) {
      memcpy(water->bytes0, &now, sizeof(now));
      R_UpdateWaterTexture(water);
    }
    image = water->images[0];
  }
  // Unlike a missing code texture this is no error: the slot simply keeps what it had.
  if (!image) return;
  // Applied after the water step, so the override sees the image that would really be bound.
  if (run.context.state->flags & GFX_CODE_FLAG_DEBUG_TEXTURE) image = R_GetOverrideImage(R_GetBuiltinImages(), *entry, image);
  if (image) R_SetStageImage(run.context.cache, arg.stageMask, arg.dest, R_GetImageResourceOfImage(image));
}

static void R_SetMaterialSampler(ArgGroupRun& run, const MaterialShaderArgument& arg) {
  // Samplers have a search position of their own, so they may be mixed with texture arguments as
  // long as each kind follows the table's order.
  const MaterialTextureDef* entry = R_FindMaterialTexture(run, arg, &run.samplerSearch);
  R_SetStageSampler(run.context.cache, arg.stageMask, arg.dest,
                    R_LimitFilterLevel(run.context.state, entry->samplerState));
}

static void R_SetArgGroup(GfxCmdBufContext context, int group) {
  GfxShaderBindState& bind = context.cache->bind;
  const MaterialPass* pass = bind.pass;
  const uint32_t count = pass->argumentCounts[group];
  if (count) {
    ArgGroupRun run = {context, pass, group, &bind.groups[group], nullptr, false, false, 0, 0};
    // Comes before the arguments because it settles the buffer and its size check, on which the
    // final copy depends.
    R_BindArgBuffer(run);
    if (!pass->arguments) R_BadArgument(run, "list of", count);
    uint32_t first = 0;
    // The arguments of all groups lie in one array, ordered by group: with counts 2, 3 and 4,
    // group 2 starts at index 5.
    for (int g = 0; g < group; g++) first += pass->argumentCounts[g];
    const MaterialShaderArgument* args = pass->arguments + first;
    for (uint32_t i = 0; i < count; i++) {
      const MaterialShaderArgument& arg = args[i];
      // Depends on the numeric order of the kinds: those numbered above R_ARG_CODE_SAMPLER are
      // accepted in the stable group alone.
      const bool stableOnly = arg.kind > R_ARG_CODE_SAMPLER;
      if (stableOnly && group != R_CB_STABLE) R_BadArgument(run, "type", arg.kind);
      switch (arg.kind) {
        case R_ARG_CODE_CONST: R_SetCodeConstantArg(run, arg); break;
        case R_ARG_CODE_TEXTURE:
        case R_ARG_CODE_SAMPLER: R_SetCodeTextureArg(run, arg); break;
        case R_ARG_NONE: break;
        case R_ARG_LITERAL_CONST: R_SetLiteralArg(run, arg); break;
        case R_ARG_MATERIAL_TEXTURE: R_SetMaterialTexture(run, arg); break;
        case R_ARG_MATERIAL_SAMPLER: R_SetMaterialSampler(run, arg); break;
        default: R_BadArgument(run, "type", arg.kind);
      }
    }
    // Step 6.
    if ((run.needsUpload || run.changed) && run.buffer) {
      // Discarding drops the buffer's former contents, so the pass's full size is copied, not just
      // the changed registers; the staging copy supplies the others.
      GpuMapped mapped;
      if (Gpu_MapBuffer(context.cache->context, run.buffer, GPU_MAP_WRITE_DISCARD, &mapped)) {
        memcpy(mapped.data, run.regs->staging, pass->constantBufferSizes[group]);
        Gpu_UnmapBuffer(context.cache->context, run.buffer);
      }
    }
  }
  // Stands outside the count test, so a group without arguments flushes too.
  R_FlushShaderResources(context.cache);
}

// The three groups have separate staging copies, keys and constant slots, so one group's constants
// can be refreshed without rewriting the others. R_SetupPass must have run first.
void R_SetPerPrimitiveArgs(GfxCmdBufContext context) { R_SetArgGroup(context, R_CB_PER_PRIMITIVE); }
void R_SetPerObjectArgs(GfxCmdBufContext context) { R_SetArgGroup(context, R_CB_PER_OBJECT); }
void R_SetStableArgs(GfxCmdBufContext context) { R_SetArgGroup(context, R_CB_STABLE); }

// Vertex formats and input layouts

namespace {

constexpr uint16_t kFormatR32G32B32A32Float = 2;
constexpr uint16_t kFormatR32G32Float = 16;
constexpr uint16_t kFormatR16G16Float = GPU_FORMAT_R16G16_FLOAT;

// The components the formats name, by their index.
enum : int { kPosition = 0, kColor = 1, kTexCoord = 2, kNormal = 3, kTangent = 4, kLightmapCoord = 5 };

struct VertexFormatTable {
  GfxVertexFormat formats[VERTEX_FORMAT_COUNT];
  VertexFormatTable() {
    // Stream 0 is a real stream, so zeroing alone would not mark a component as missing. A format
    // that is not filled in below keeps all components absent and gets no input layout.
    for (GfxVertexFormat& f : formats) {
      f = {};
      for (GfxVertexComponent& c : f.components) c.stream = R_VERTEX_COMPONENT_ABSENT;
    }
    GfxVertexFormat& f0 = formats[0];
    f0.strides[0] = 32;
    f0.components[kPosition] = {0, 0, kFormatR32G32B32A32Float};
    f0.components[kColor] = {0, 16, GPU_FORMAT_R8G8B8A8_UNORM};
    f0.components[kTexCoord] = {0, 20, kFormatR32G32Float};
    f0.components[kNormal] = {0, 28, GPU_FORMAT_R10G10B10A2_UNORM};
    GfxVertexFormat& f1 = formats[1];
    // Keeps the 32-byte stride, position and colour. Half-float texture coordinates take 4 bytes
    // instead of 8, which moves the normal to 24 and makes room for the tangent at 28.
    f1 = f0;
    f1.components[kTexCoord] = {0, 20, kFormatR16G16Float};
    f1.components[kNormal] = {0, 24, GPU_FORMAT_R10G10B10A2_UNORM};
    f1.components[kTangent] = {0, 28, GPU_FORMAT_R10G10B10A2_UNORM};
    for (uint8_t row = 0; row < 4; row++) {
      f1.components[R_VERTEX_COMPONENT_INSTANCE_ROW0 + row] = {1, static_cast<uint8_t>(16 * row), kFormatR32G32B32A32Float};
    }
    f1.components[R_VERTEX_COMPONENT_INSTANCE_DATA] = {2, 0, kFormatR32G32B32A32Float};
    // Binary 110: streams 1 and 2 advance once per instance and stream 0 once per vertex.
    f1.perInstanceStreams = 0x6;
    // A refined vertex of a subdivision cache: the position's four floats in stream 0, then in
    // stream 1 the attribute record the refinement copies (texture coordinates, normal, colour;
    // its stride, which lightmapped surfaces lengthen, is given when the cache is bound).
    GfxVertexFormat& subdiv = formats[R_VERTEX_FORMAT_SUBDIV];
    subdiv.strides[0] = 16;
    subdiv.strides[1] = 12;
    subdiv.components[kPosition] = {0, 0, kFormatR32G32B32A32Float};
    subdiv.components[kTexCoord] = {1, 0, kFormatR16G16Float};
    subdiv.components[kNormal] = {1, 4, GPU_FORMAT_R10G10B10A2_UNORM};
    subdiv.components[kColor] = {1, 8, GPU_FORMAT_R8G8B8A8_UNORM};
    // The code-mesh vertex (48 bytes): position, the effect's w, four float colour channels,
    // four bytes the writers keep, half-float texture coordinates, normal and tangent.
    GfxVertexFormat& code = formats[R_VERTEX_FORMAT_CODE_MESH];
    // Bytes 12 to 15 and 32 to 35 have no component, so a declaration cannot route them.
    code.strides[0] = 48;
    code.components[kPosition] = {0, 0, GPU_FORMAT_R32G32B32_FLOAT};
    code.components[kColor] = {0, 16, GPU_FORMAT_R32G32B32A32_FLOAT};
    code.components[kTexCoord] = {0, 36, kFormatR16G16Float};
    code.components[kNormal] = {0, 40, GPU_FORMAT_R10G10B10A2_UNORM};
    code.components[kTangent] = {0, 44, GPU_FORMAT_R10G10B10A2_UNORM};
    // The lit mark vertex (world, layered and brush marks in a 144-byte slot): position, the
    // mark's w, byte colour, float texture coordinates and second ones, normal and tangent.
    GfxVertexFormat& mark = formats[R_VERTEX_FORMAT_LIT_MARK];
    // The components end at byte 44, but the stride must span the whole slot to reach the next
    // vertex.
    mark.strides[0] = 144;
    mark.components[kPosition] = {0, 0, GPU_FORMAT_R32G32B32_FLOAT};
    mark.components[kColor] = {0, 16, GPU_FORMAT_R8G8B8A8_UNORM};
    mark.components[kTexCoord] = {0, 20, kFormatR32G32Float};
    mark.components[kLightmapCoord] = {0, 28, kFormatR32G32Float};
    mark.components[kNormal] = {0, 36, GPU_FORMAT_R10G10B10A2_UNORM};
    mark.components[kTangent] = {0, 40, GPU_FORMAT_R10G10B10A2_UNORM};
    // A particle of the static cloud and spark buffers: its place in the unit cloud and the
    // corner's texture coordinates (the clouds' and the spark mesh's 20-byte vertex).
    GfxVertexFormat& cloud = formats[R_VERTEX_FORMAT_PARTICLE_CLOUD];
    cloud.strides[0] = 20;
    cloud.components[kPosition] = {0, 0, GPU_FORMAT_R32G32B32_FLOAT};
    cloud.components[kTexCoord] = {0, 12, kFormatR32G32Float};
    // The world vertex (GfxWorldVertex, 44 bytes).
    GfxVertexFormat& world = formats[R_VERTEX_FORMAT_WORLD];
    // The last component ends at byte 40; the remaining four bytes are not exposed to shaders.
    world.strides[0] = 44;
    world.components[kPosition] = {0, 0, GPU_FORMAT_R32G32B32_FLOAT};
    world.components[kColor] = {0, 12, GPU_FORMAT_R8G8B8A8_UNORM};
    world.components[kTexCoord] = {0, 16, kFormatR32G32Float};
    world.components[kLightmapCoord] = {0, 24, kFormatR32G32Float};
    world.components[kNormal] = {0, 32, GPU_FORMAT_R10G10B10A2_UNORM};
    world.components[kTangent] = {0, 36, GPU_FORMAT_R10G10B10A2_UNORM};
  }
};

// Filled by a constructor during static initialisation, so static initialisers in other source
// files must not depend on it.
const VertexFormatTable kVertexFormats;

}  // namespace

const GfxVertexFormat* R_GetVertexFormat(int vertexFormat) {
  return vertexFormat >= 0 && vertexFormat < VERTEX_FORMAT_COUNT ? &kVertexFormats.formats[vertexFormat] : nullptr;
}

// Routing entries are {component, destination semantic, unused}; the element's semantic is the
// destination number (0 position, 1 normal, 2 and 3 colours, 4 depth, 5 tension, 6.. texcoords).
void R_CreateVertexDeclLayouts(void* block, uint8_t routingCount, const void* vertexShader) {
  uint8_t* bytes = static_cast<uint8_t*>(block);
  // Cleared ahead of the early return below, so R_GetVertexDeclLayout reads null rather than stray
  // bytes when no layouts are created.
  memset(bytes + kRoutingBytes, 0, VERTEX_FORMAT_COUNT * sizeof(GpuInputLayout*));
  const GpuShader* shader = vertexShader ? R_ShaderObject(vertexShader) : nullptr;
  if (!Dvar_GetBoolByHash(kDvarResources) || routingCount == 0) return;
  // The limit protects the elements array as well as the routing bytes, which the layout pointers
  // follow directly.
  if (routingCount > VERTEX_DECL_ROUTING_COUNT) {
    Com_Error(ERR_DROP, "Vertex declaration has %u routing entries; at most %i fit\n", routingCount,
              VERTEX_DECL_ROUTING_COUNT);
  }
  for (int f = 0; f < VERTEX_FORMAT_COUNT; f++) {
    const GfxVertexFormat& format = kVertexFormats.formats[f];
    GpuVertexElement elements[VERTEX_DECL_ROUTING_COUNT];
    uint32_t count = 0;
    bool usable = true;
    for (int r = 0; r < routingCount && usable; r++) {
      const uint8_t component = bytes[r * 3], semantic = bytes[r * 3 + 1];
      if (component >= R_VERTEX_FORMAT_COMPONENTS || semantic >= 32) {
        Com_Error(ERR_DROP, "Vertex declaration routes component %u to semantic %u\n", component, semantic);
      }
      const GfxVertexComponent& c = format.components[component];
      // One missing component rules out the whole format. Its pointer stays null, and the error
      // comes only if R_SetVertexShader later asks for that combination.
      if (c.stream == R_VERTEX_COMPONENT_ABSENT) {
        usable = false;
        break;
      }
      const GpuVertexElement element = {semantic, c.format, c.stream, c.offset, (format.perInstanceStreams >> c.stream) & 1u};
      // Insertion sort by stream: routing entries on streams 0, 1, 0 come out as 0, 0, 1. The
      // strict comparison keeps elements of the same stream in routing order.
      uint32_t at = count;
      while (at > 0 && elements[at - 1].stream > element.stream) {
        elements[at] = elements[at - 1];
        at--;
      }
      elements[at] = element;
      count++;
    }
    if (!usable) continue;
    GpuInputLayout* layout = Gpu_CreateInputLayout(elements, count, shader);
    // Must use the same offset as R_GetVertexDeclLayout, which reads the pointer back.
    memcpy(bytes + kRoutingBytes + f * sizeof(layout), &layout, sizeof(layout));
    R_KeepZoneInputLayout(layout);
  }
}
