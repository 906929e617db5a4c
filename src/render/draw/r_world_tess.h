#pragma once
// World tessellation: each visible run of tessellated world surfaces gets a level from its
// projected size, reserves its words in the frame's dynamic compute buffer and queues a compute
// command; the compute pass writes per run a header of indexed-indirect draw arguments and the
// per-triangle factors, which the hull and domain shaders read when the run is drawn indirectly.

#include <cstdint>

struct ComputeCmdList;
struct ComputeCmdNode;
struct ComputeContext;
struct GfxBackEndData;
struct GfxCullBox;
struct GfxGpuStateCache;
struct GfxMatrix;
struct GfxPlacement;
struct GfxWorldSurface;
struct GpuBuffer;

constexpr uint32_t R_MAX_TESS_FACTORS = 3072 * 1024;  // words of the dynamic compute buffer
constexpr uint32_t R_TESS_HEADER_WORDS = 80;
constexpr uint32_t R_TESS_SECOND_ARGS_BYTES = 160;  // the header's second draw arguments
constexpr int R_TESS_VIEW_COUNT = 35;
constexpr int R_TESS_BATCH_RECORDS = 64;
constexpr uint32_t R_SUBDOMAIN_MAPPING_ENTRIES = 128;
constexpr uint32_t R_SUBDOMAIN_MAPPING_VECTORS = 24;
constexpr uint32_t R_SUBDOMAIN_MAPPING_BYTES = R_SUBDOMAIN_MAPPING_ENTRIES * R_SUBDOMAIN_MAPPING_VECTORS * 16;
constexpr uint32_t R_TESS_HEADERS_CB_BYTES = 1040;
constexpr uint32_t R_TESS_GLOBAL_CB_BYTES = 5632;
constexpr uint32_t R_TESS_BATCH_CB_BYTES = 2128;
constexpr uint32_t R_TESS_SINGLE_CB_BYTES = 96;
constexpr uint32_t R_TESS_PATCH_CB_BYTES = 16;
constexpr uint32_t R_DVAR_HASH_TESS_SINGLE_THRESHOLD = 0x98E855A1;
constexpr int R_WARN_MAX_TESS_FACTORS = 9;

// The payload of a list-0 command.
struct GfxBspTessCmd {
  const GfxPlacement* placement;  // null for world surfaces
  uint32_t viewIndex;
  uint32_t firstSurface;
  uint32_t surfaceCount;
  uint32_t factorOffset;  // words
  uint32_t S;
  uint32_t firstTriangle;  // filled by the header pass
  uint32_t triangleCount;  // filled by the header pass
  uint32_t kind3;
};

// One run as the factor shaders read it.
struct GfxTessTriangleRecord {
  uint32_t surfaceWord3, surfaceWord1, surfaceWord0;
  uint32_t firstTriangle;
  uint32_t triangleCount;
  uint32_t factorOffset;
  uint32_t S;
  uint32_t kindAndView;  // kind-3 flag << 8 | view index
};
static_assert(sizeof(GfxTessTriangleRecord) == 32);

// A tessellation view slot: 0 the scene view, 1-3 sun partitions, 4-30 sun cache cells,
// 31-34 further views. A slot never set measures every run at level 0.
void R_SetTessView(int index, const GfxMatrix* viewProjection, const GfxMatrix* projection, const float* origin,
                   float size);
void R_ClearTessViews();
// The main scene view's tessellation scale, the one every slot's levels are measured with;
// 0 (the start and after R_ClearTessViews) tessellates nothing.
void R_SetMainViewTessScale(float scale);
float R_GetMainViewTessScale();
// The scale the scene gives its main view: 1 while the highest tessellation level is above 0,
// so that the levels follow the level and scale settings and the distance alone.
float R_SceneViewTessScale();

// The words a run of that sub-triangle budget and triangle count takes.
uint32_t R_TessFactorWords(uint32_t S, uint32_t triangles);
uint32_t R_BspTessLevel(int viewIndex, uint32_t firstSurface, uint32_t count);
uint32_t R_BspTessLevelForSurface(int viewIndex, const GfxCullBox* bounds, const GfxWorldSurface* surface);
bool R_AllocTessFactors(uint32_t S, uint32_t firstSurface, uint32_t count, uint32_t* offset16);
// The same from a given frame's dynamic compute buffer (the front end's current frame above).
struct GfxComputeRawBuffer;
bool R_AllocTessFactorsIn(GfxComputeRawBuffer* raw, uint32_t S, uint32_t firstSurface, uint32_t count,
                          uint32_t* offset16);
bool R_AddBspTessCmd(ComputeCmdList* list, int viewIndex, const GfxPlacement* placement, uint32_t S,
                     uint32_t firstSurface, uint32_t count, uint32_t offset16, uint32_t kind3);
void R_BspTessFactorsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);
// Lets the world stream builders reserve and queue through the functions above.
void R_InstallBspTessHooks();

// Drawing.
void R_SetSubdomainMappingHS(GfxGpuStateCache* cache);
// The factors, indices and draw arguments drawn are those of R_ListDrawFrame().
void R_SetTessPatchConstants(GfxGpuStateCache* cache, uint32_t offset16);
void R_SetTessIndexBuffer(GfxGpuStateCache* cache);
void R_DrawTessIndirect(GfxGpuStateCache* cache, uint32_t passKind, uint32_t offset16);

// Device lifetime.
void R_CreateSubdomainMapping();
void R_CreateTessConstantBuffers();
void R_ReleaseTessConstantBuffers();
void R_ReleaseSubdomainMapping();
// The 49152 bytes of the mapping as uploaded (built at the first create).
const float* R_GetSubdomainMappingData();
