#pragma once
// The model lighting atlas: one volume texture of 4 x 4 x 4 blocks of light-grid samples, static
// slots for the world's static models and a cache of dynamic entries kept while they are used
// at least every third frame.

#include <cstdint>

struct GpuTexture;
struct GpuView;

constexpr uint32_t R_MODEL_LIGHTING_ENTRIES_PER_UNIT = 4096;
constexpr uint32_t R_MODEL_LIGHTING_MIN_STATIC = 4096;
constexpr uint32_t R_MODEL_LIGHTING_MAX_UNITS = 7;
constexpr uint32_t R_MODEL_LIGHTING_WIDTH = 1024;  // texels: 256 blocks
constexpr uint32_t R_MODEL_LIGHTING_DEPTH = 4;
constexpr int R_WARN_MODEL_LIGHT_CACHE_FULL = 6;

constexpr uint32_t R_DVAR_HASH_MODEL_LIGHT_MOVING_ONLY = 0x4088FE9B;
constexpr uint32_t R_DVAR_HASH_MODEL_LIGHT_REFRESH_FRAMES = 0xBD300512;
constexpr uint32_t R_DVAR_HASH_MODEL_LIGHT_MOVE_DIST = 0x9032CF50;
constexpr uint32_t R_DVAR_HASH_MODEL_LIGHT_STATS = 0x94F3DC70;
constexpr uint32_t R_DVAR_HASH_MODEL_LIGHT_SET_MODE = 0x46AB5BA5;

struct GfxModelLightingGeometry {
  uint32_t dynamicCount;  // N
  uint32_t totalBlocks;   // T
  uint32_t staticCount;   // S = T - N
  uint32_t width, height, depth;
};

// The light-set index of a model when the grid finds none.
using GfxModelLightingSampleFn = uint16_t (*)(const void* arg);

// capacity: the configuration's model-lighting capacity (the client gives 1), within 1..7.
void R_InitModelLightingMemory(uint32_t capacity);
void R_ShutdownModelLightingMemory();
const GfxModelLightingGeometry* R_GetModelLightingGeometry();
// Texel column and row of a handle's block (handles are 1-based); false for handle 0 or past T.
bool R_GetModelLightingBlock(uint16_t handle, uint32_t* column, uint32_t* row);
// u, v, 0.5, 1.0.
void R_GetLightingCoords(uint16_t handle, float* out);

// lightingChanged: the settings pass flagged a lighting change this frame (the cache is not
// reused); relightRequested likewise for the relight setting.
void R_ResetModelLighting();
void R_BeginModelLightingFrame(bool clientLightingChanged);
uint16_t R_AllocModelLighting(uint32_t owner, const float* position, uint16_t* handleInOut,
                              GfxModelLightingSampleFn sample, const void* sampleArg, uint64_t* recordOut,
                              const void* lightA, const void* lightB, bool moving);
void R_SetModelLightingFrameFlags(bool lightingChanged, bool relightRequested);
uint64_t R_GetModelLightingRecord(uint16_t handle);
uint32_t R_GetModelLightingMinFree();

struct GpuBuffer;

// Lighting flags of a static model instance.
constexpr uint16_t GFX_STATIC_LIT_BY_ATLAS = 0x240;
constexpr uint16_t GFX_STATIC_OWN_LIGHTING_ORIGIN = 0x840;  // both bits
constexpr uint16_t GFX_STATIC_LIGHTMAP_COORDS = 0x100;
constexpr uint16_t GFX_STATIC_PACKED_LIGHTING = 0x20;
constexpr uint32_t R_STATIC_MODEL_CONSTANT_BYTES = 80;

// What the atlas needs of one of the world's static model instances (the front end's record).
struct GfxStaticModelInstance {
  uint16_t flags;  // GFX_STATIC_*
  uint16_t slot;   // 0 none, 1 not lit through the atlas
  float axis[3][3];
  float origin[3];
  float scale;
  float lightingOrigin[3];  // with GFX_STATIC_OWN_LIGHTING_ORIGIN
  uint32_t lightmap[4];
  uint8_t lightmapValid;
  uint16_t packedLighting[4];  // half floats
  GpuBuffer* constants[2];     // default usage (rewritten with the slot), immutable
};

// The instance's constant block: its world matrix transposed (axes times the scale, w 0; the
// origin, w 1), then its lighting vector.
void R_BuildStaticModelConstants(const GfxStaticModelInstance* instance, float* block);

// Static slots of the loaded world's instances (null: no world).
void R_ResetStaticSlots();
void R_SetStaticModelInstances(GfxStaticModelInstance* instances, uint32_t count);
bool R_AllocStaticModelLighting(uint32_t instanceIndex);
uint32_t R_GetUsedStaticSlots();
// At world load: both constant buffers of every instance; at unload their release.
void R_CreateStaticModelConstants();
void R_ReleaseStaticModelConstants();
// Scene set-up: the instances that took a slot since the last call are sampled into it, each
// clearing its dirty bit; those the frame's full patch list cannot take stay dirty.
void R_UpdateDirtyStaticLighting();
void R_ClearStaticLightingDirtyBits();
bool R_IsStaticLightingDirty(uint32_t instanceIndex);

// One changed block for the render thread: the handle, whether the record is filled, and the
// light grid's sample that the grid writes into the block.
struct GfxModelLightingUpdate {
  uint16_t handle;
  uint8_t valid;
  uint8_t pad[5];
  uint8_t sample[120];
};
static_assert(sizeof(GfxModelLightingUpdate) == 128);

// What a view's shaders need to read the atlas: the texture and the sampling constants
// 1.5 / width, 1.5 / height and 0.375.
struct GfxViewModelLighting {
  GpuView* atlas;
  float sampleConstants[3];
};

// A draw's two lighting vectors: the atlas coordinates and the packed lighting converted.
struct GfxDrawLighting {
  float coords[4];
  float halfs[4];
};

// At device creation: the atlas and its two staging copies (none before the geometry is known).
void R_CreateModelLightingTextures();
void R_ReleaseModelLightingTextures();
GpuTexture* R_GetModelLightingTexture();
// Render thread: writes the valid updates' blocks and copies the changed rows to the atlas.
void R_UploadModelLighting(const GfxModelLightingUpdate* updates, uint32_t count);
void R_SetViewModelLighting(GfxViewModelLighting* view);
// The frame's code-state template takes the atlas (code texture 3, a volume) and the view's
// sampling constants, so that every draw's state reads them.
constexpr int TEXTURE_SRC_CODE_MODEL_LIGHTING = 3;
constexpr int CONST_SRC_CODE_LIGHTING_LOOKUP_SCALE = 204;
void R_SetModelLightingCodeTexture();
void R_SetDrawLightingCoords(uint16_t handle, GfxDrawLighting* draw);
void R_SetDrawLightingHalfs(const uint16_t* halfs, GfxDrawLighting* draw);
uint32_t R_GetDrawLightingUses();
