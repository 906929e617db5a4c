/*
 * Turns packed blend, depth-stencil and rasterizer codes into device state objects, and hands out
 * constant buffers by byte size. Both halves keep numbered sets in one static table: set 0 belongs
 * to the run-time caches, while higher sets live in arrays the caller supplies until
 * R_ReleaseMaterialStateSet empties them. Blend and rasterizer codes are first decoded into a
 * description, whose raw bytes CreateState passes to the device. The two init functions must run
 * before set 0 is used, because they point it at its fixed arrays. Buffers are shared by
 * reference, so every slot holding one gives back exactly one reference.
 */
#include "render/backend/r_state_objects.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_state_cache.h"

namespace {

// Device numbering of the blend factors and operations.
constexpr uint8_t kBlendZero = 1, kBlendOne = 2;
constexpr uint8_t kBlendOpAdd = 1;

// Factor codes 0..15 (15 is invalid: 0).
constexpr uint8_t kColourFactors[16] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 0};
// Alpha forms of the colour factors.
constexpr uint8_t kAlphaFactors[16] = {1, 1, 2, 5, 6, 5, 6, 7, 8, 7, 8, 18, 19, 18, 19, 0};
// Codes 0, 6 and 7 fall back to add, so no 3-bit code yields an invalid operation.
constexpr uint8_t kBlendOps[8] = {1, 1, 2, 3, 4, 5, 1, 1};

constexpr uint32_t kDvarBias = 0x21EC3B5E, kDvarBiasClamp = 0x8752704C, kDvarSlope = 0xA3E2B8D7;
constexpr uint32_t kDvarShadowBias = 0x7A548302, kDvarShadowClamp = 0xA47AADC0, kDvarShadowSlope = 0x0C0B789B;

const char* const kKindNames[R_CB_KIND_COUNT] = {"per primitive", "per object", "stable"};

// Identifies an entry of the run-time cache; both fields must match for an object to be reused.
struct DepthStencilKey {
  uint32_t stateWord;
  uint16_t stencilPair;
};

// The array belongs to whoever registered the set, but the objects in it are released through the
// set.
struct StateSet {
  GpuState** objects;
  int count;
};
struct ConstantSet {
  GpuBuffer** buffers;
  int count;
};

struct StateObjectGlobals {
  StateSet blendSets[R_MAX_STATE_SETS];
  StateSet depthStencilSets[R_MAX_STATE_SETS];
  // Runs parallel to cacheObjects; only the first depthStencilSets[0].count entries of either are
  // live.
  DepthStencilKey cacheKeys[R_MAX_CACHED_DEPTH_STENCIL];
  GpuState* cacheObjects[R_MAX_CACHED_DEPTH_STENCIL];
  GpuState* defaultDepthStencil;
  GpuState* rasterizers[R_RASTERIZER_STATE_COUNT];
  ConstantSet constantSets[R_CB_KIND_COUNT][R_MAX_STATE_SETS];
  GpuBuffer* codeBuffers[R_CB_KIND_COUNT][R_MAX_CODE_CONSTANT_BUFFERS];
  GpuBuffer* general[2];
};
StateObjectGlobals s_so;

// Bits 0-3 and 4-7 hold the colour factor codes, 8-10 the colour operation, 12-15 and 16-19 the
// alpha factor codes, 20-22 the alpha operation, 24-27 the write mask. For example 0x0F000165
// enables blending with source factor 5, destination factor 6 and add, repeats these for alpha,
// and writes all four channels.
GfxBlendTargetDesc DecodeTarget(uint32_t word, bool forcing) {
  GfxBlendTargetDesc t = {};
  uint32_t colourOp = (word >> 8) & 7;
  // One times source plus zero times destination leaves the source colour unchanged, so the target
  // counts as enabled yet looks unblended.
  if (forcing && colourOp == 0) {
    t.enable = 1;
    t.srcBlend = kBlendOne;
    t.destBlend = kBlendZero;
    t.blendOp = kBlendOpAdd;
  } else {
    t.enable = colourOp != 0;
    t.srcBlend = kColourFactors[word & 15];
    t.destBlend = kColourFactors[(word >> 4) & 15];
    t.blendOp = kBlendOps[colourOp];
  }
  // Alpha operation 0: alpha takes the colour operation and the colour factor codes.
  uint32_t alphaOp = (word >> 20) & 7;
  uint32_t srcAlpha = alphaOp ? (word >> 12) & 15 : word & 15;
  uint32_t destAlpha = alphaOp ? (word >> 16) & 15 : (word >> 4) & 15;
  // Alpha goes through its own table because colour factors have no meaning there: code 3 is
  // factor 3 for colour but 5 for alpha.
  t.srcBlendAlpha = kAlphaFactors[srcAlpha];
  t.destBlendAlpha = kAlphaFactors[destAlpha];
  t.blendOpAlpha = kBlendOps[alphaOp ? alphaOp : colourOp];
  t.writeMask = uint8_t((word >> 24) & 15);
  return t;
}

float DvarFloat(uint32_t hash, float fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_GetFloat(dvar) : fallback;
}
int DvarInt(uint32_t hash, int fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_GetInt(dvar) : fallback;
}

// The description must fit in GpuStateDesc::bytes, as the copy is not bounded here. Zeroing first
// leaves a defined tail after a shorter description.
GpuState* CreateState(GpuStateKind kind, const void* desc, size_t bytes) {
  GpuStateDesc state = {};
  state.kind = kind;
  memcpy(state.bytes, desc, bytes);
  return Gpu_CreateState(&state);
}

// Clears the caller's pointer as well, so releasing the same slot twice does nothing the second
// time.
void ReleaseState(GpuState*& state) {
  if (state) Gpu_ReleaseState(state);
  state = nullptr;
}

// The first buffer of that byte width in sets 0 .. 349 of the kind.
GpuBuffer* FindBufferOfSize(int kind, uint32_t size, int* codeIndex) {
  for (int set = 0; set < R_STATE_SET_SEARCH; set++) {
    const ConstantSet& cs = s_so.constantSets[kind][set];
    for (int i = 0; i < cs.count; i++) {
      if (cs.buffers[i] && R_GetBufferSize(cs.buffers[i]) == size) {
        // Set 0 is searched first, so a code slot wins over a material set with the same size; -1
        // tells the caller that the buffer has no code slot yet.
        if (codeIndex) *codeIndex = set == 0 ? i : -1;
        return cs.buffers[i];
      }
    }
  }
  return nullptr;
}

// Whether found or created, the buffer is owed one R_ReleaseTrackedBuffer call by the slot that
// receives it.
GpuBuffer* SharedBufferOfSize(int kind, uint32_t size) {
  GpuBuffer* found = FindBufferOfSize(kind, size, nullptr);
  if (found) {
    R_AddBufferReference(found);
    return found;
  }
  return R_CreateConstantBuffer(size, kKindNames[kind]);
}

}  // namespace

// Needs at least one word, since words[0] is read regardless of n. Equal words give a shared
// description with only target 0 decoded; one differing word makes the description independent and
// decodes each word into its own target.
GfxBlendDesc R_DecodeBlendWords(const uint32_t* words, int n) {
  bool anyBlend = false, differs = false;
  for (int i = 0; i < n; i++) {
    anyBlend |= ((words[i] >> 8) & 7) != 0;
    differs |= words[i] != words[0];
  }
  GfxBlendDesc desc = {};
  desc.independent = n >= 2 && differs;
  // Target 0 is forced on only when the targets are independent and some word blends.
  desc.targets[0] = DecodeTarget(words[0], anyBlend && desc.independent);
  int first = 1;
  if (desc.independent) {
    for (; first < n && first < R_BLEND_TARGETS; first++) desc.targets[first] = DecodeTarget(words[first], false);
  }
  // Targets without a decoded word are disabled and have write mask 0.
  for (int i = first; i < R_BLEND_TARGETS; i++)
    desc.targets[i] = {0, 0, kBlendOne, kBlendZero, kBlendOpAdd, kBlendOne, kBlendZero, kBlendOpAdd};
  return desc;
}

GpuState* R_CreateBlendState(const uint32_t* words, int n) {
  GfxBlendDesc desc = R_DecodeBlendWords(words, n);
  return CreateState(GPU_STATE_BLEND, &desc, sizeof(desc));
}

// Bits 0-1 choose the culling, 2-3 the depth-bias mode, 4 wireframe. Index 0x16 is wireframe, bias
// mode 1, back-face culling; if the dvars are not found, its bias and slope are both 1.
GfxRasterizerDesc R_DecodeRasterizerIndex(uint8_t index) {
  static const uint8_t cullModes[4] = {1, 1, 3, 2};  // none, none, back, front
  GfxRasterizerDesc d = {};
  d.wireframe = (index >> 4) & 1;
  d.cullMode = cullModes[index & 3];
  d.depthClip = 1;
  d.scissor = 1;
  int mode = (index >> 2) & 3;
  // Modes 0 to 2 scale one dvar set by the mode, so mode 0 has no bias. Mode 3 reads separate
  // dvars, whose fallbacks give -128 and -4, the opposite sign.
  if (mode < 3) {
    d.depthBias = -(mode * DvarInt(kDvarBias, -1));
    d.depthBiasClamp = -(float(mode) * DvarFloat(kDvarBiasClamp, 0));
    d.slopeScaledDepthBias = -(float(mode) * DvarFloat(kDvarSlope, -1));
  } else {
    d.depthBias = -DvarInt(kDvarShadowBias, 128);
    d.depthBiasClamp = -DvarFloat(kDvarShadowClamp, 0);
    d.slopeScaledDepthBias = -DvarFloat(kDvarShadowSlope, 4);
  }
  return d;
}

GpuState* R_CreateRasterizerState(uint8_t index) {
  GfxRasterizerDesc d = R_DecodeRasterizerIndex(index);
  return CreateState(GPU_STATE_RASTERIZER, &d, sizeof(d));
}

// The bias dvars are read while the objects are built, so a later change has no effect until the
// states are created again.
void R_InitRasterizerStates() {
  for (int i = 0; i < R_RASTERIZER_STATE_COUNT; i++) s_so.rasterizers[i] = R_CreateRasterizerState(uint8_t(i));
  s_so.depthStencilSets[0] = {s_so.cacheObjects, 0};
  s_so.blendSets[0] = {nullptr, 0};
  s_so.defaultDepthStencil = R_CreateDepthStencilStateFromBits(0, 0);
}

// Covers only set 0, the default and the rasterizer states; material sets go through
// R_ReleaseMaterialStateSet. The cache's array pointer is cleared too, so R_InitRasterizerStates
// must run before the next use.
void R_ShutdownStateObjects() {
  StateSet& cache = s_so.depthStencilSets[0];
  for (int i = 0; i < cache.count; i++) ReleaseState(s_so.cacheObjects[i]);
  memset(s_so.cacheKeys, 0, sizeof(s_so.cacheKeys));
  cache = {};
  s_so.blendSets[0] = {};
  ReleaseState(s_so.defaultDepthStencil);
  for (GpuState*& state : s_so.rasterizers) ReleaseState(state);
}

// Set 0 is refused because it belongs to the run-time caches.
static void R_CheckSet(uint16_t set) {
  if (set == 0 || set >= R_MAX_STATE_SETS) Com_Error(ERR_FATAL, "State-object set %u outside 1 .. %i", set, R_MAX_STATE_SETS - 1);
}

// Each state takes three consecutive words, so count 2 reads six. The set keeps the arrayOut
// pointer, so the array must outlive it.
void R_CreateBlendStateSet(uint16_t set, GpuState** arrayOut, const uint32_t* blendWords, int count) {
  R_CheckSet(set);
  for (int i = 0; i < count; i++) arrayOut[i] = R_CreateBlendState(blendWords + 3 * i, 3);
  s_so.blendSets[set] = {arrayOut, count};
}

void R_CreateDepthStencilStateSet(uint16_t set, GpuState** arrayOut, const uint32_t (*pairs)[2], int count) {
  R_CheckSet(set);
  for (int i = 0; i < count; i++) arrayOut[i] = R_CreateDepthStencilStateFromBits(pairs[i][0], pairs[i][1]);
  s_so.depthStencilSets[set] = {arrayOut, count};
}

int R_GetDepthStencilStateIndex(const uint32_t* stateWords, uint8_t byte1, uint8_t byte2) {
  // Bits 4 and 5 of the second state word are dropped, so words differing only there share an
  // object. Bytes 0x12 and 0x34 pack to 0x3412.
  DepthStencilKey key = {stateWords[1] & ~0x30u, uint16_t(byte2 * 256 + byte1)};
  StateSet& cache = s_so.depthStencilSets[0];
  for (int i = 0; i < cache.count; i++) {
    if (s_so.cacheKeys[i].stateWord == key.stateWord && s_so.cacheKeys[i].stencilPair == key.stencilPair) return i;
  }
  // Entries are never evicted, which keeps returned indices valid until shutdown. The limit of 256
  // also keeps each index within the uint8_t that R_GetDepthStencilSetObject takes.
  if (cache.count == R_MAX_CACHED_DEPTH_STENCIL) Com_Error(ERR_FATAL, "Too many depth stencil states\n");
  int index = cache.count++;
  s_so.cacheKeys[index] = key;
  s_so.cacheObjects[index] = R_CreateDepthStencilStateFromBits(key.stateWord, key.stencilPair);
  return index;
}

GpuState* R_GetDepthStencilState(const uint32_t* stateWords, uint8_t byte1, uint8_t byte2) {
  return s_so.cacheObjects[R_GetDepthStencilStateIndex(stateWords, byte1, byte2)];
}

int R_GetCachedDepthStencilCount() { return s_so.depthStencilSets[0].count; }
GpuState* R_GetDefaultDepthStencilState() { return s_so.defaultDepthStencil; }

// Reads and clears the caller's arrays, so they must still exist. A set that was never filled has
// count 0 and passes through untouched.
void R_ReleaseMaterialStateSet(uint16_t set) {
  R_CheckSet(set);
  StateSet* sets[2] = {&s_so.depthStencilSets[set], &s_so.blendSets[set]};
  for (StateSet* s : sets) {
    for (int i = 0; i < s->count; i++) ReleaseState(s->objects[i]);
    *s = {};
  }
  for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) {
    ConstantSet& cs = s_so.constantSets[kind][set];
    for (int i = 0; i < cs.count; i++) R_ReleaseTrackedBuffer(cs.buffers[i]);
    cs = {};
  }
}

// Set-object lookups of the state cache.
GpuState* R_GetRasterizerStateObject(uint8_t index) {
  return index < R_RASTERIZER_STATE_COUNT ? s_so.rasterizers[index] : nullptr;
}
GpuState* R_GetDepthStencilSetObject(uint8_t set, uint8_t index) {
  const StateSet& s = s_so.depthStencilSets[set];
  // An unused set has count 0 and so gives null for every index.
  return index < s.count ? s.objects[index] : nullptr;
}
GpuState* R_GetBlendSetObject(uint8_t set, uint8_t index) {
  const StateSet& s = s_so.blendSets[set];
  return index < s.count ? s.objects[index] : nullptr;
}

// Constant buffers

void R_InitConstantBuffers() {
  for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) s_so.constantSets[kind][0] = {s_so.codeBuffers[kind], 0};
  s_so.general[0] = R_CreateConstantBuffer(R_GENERAL_CONSTANT_BYTES_LARGE, "general constants");
  s_so.general[1] = R_CreateConstantBuffer(R_GENERAL_CONSTANT_BYTES_SMALL, "code constants");
}

void R_ShutdownConstantBuffers() {
  for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) {
    ConstantSet& cs = s_so.constantSets[kind][0];
    for (int i = 0; i < cs.count; i++) R_ReleaseTrackedBuffer(cs.buffers[i]);
    memset(s_so.codeBuffers[kind], 0, sizeof(s_so.codeBuffers[kind]));
    cs = {};
  }
  for (GpuBuffer*& buffer : s_so.general) R_ReleaseBufferObject(&buffer);
}

// Size 0 returns 0, which is also a real slot, so callers must test the size themselves. A size
// held only by a material set gets a new code slot sharing that buffer; the next request finds the
// slot directly.
int R_GetConstantBufferForSize(int kind, uint32_t size) {
  if (size == 0) return 0;
  int codeIndex = -1;
  GpuBuffer* found = FindBufferOfSize(kind, size, &codeIndex);
  if (found && codeIndex >= 0) return codeIndex;
  ConstantSet& code = s_so.constantSets[kind][0];
  if (code.count == R_MAX_CODE_CONSTANT_BUFFERS)
    Com_Error(ERR_FATAL, "Out of %s constant buffer size configurations", kKindNames[kind]);
  // The new code slot needs its own reference, or releasing the material set would take the buffer
  // away from it.
  if (found) R_AddBufferReference(found);
  code.buffers[code.count] = found ? found : R_CreateConstantBuffer(size, kKindNames[kind]);
  return code.count++;
}

GpuBuffer* R_GetPerPrimitiveConstantBuffer(uint32_t size) {
  if (size == 0) return nullptr;
  return s_so.constantSets[R_CB_PER_PRIMITIVE][0].buffers[R_GetConstantBufferForSize(R_CB_PER_PRIMITIVE, size)];
}

void R_CreateConstantBufferSet(int kind, uint16_t set, GpuBuffer** arrayOut, const uint32_t* sizes, int count) {
  R_CheckSet(set);
  for (int i = 0; i < count; i++) arrayOut[i] = SharedBufferOfSize(kind, sizes[i]);
  // Registered once the array is full, so the searches in the loop above never read its unfilled
  // slots.
  s_so.constantSets[kind][set] = {arrayOut, count};
}

GpuBuffer* const* R_GetConstantBufferSet(int kind, uint16_t set, int* count) {
  *count = s_so.constantSets[kind][set].count;
  return s_so.constantSets[kind][set].buffers;
}

GpuBuffer* R_GetGeneralConstantBuffer(bool large) { return s_so.general[large ? 0 : 1]; }
