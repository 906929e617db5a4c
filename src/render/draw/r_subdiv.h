#pragma once
// Subdivision surfaces of models: the tables of each level (computed offline, loaded with the
// model) become GPU buffers at load; each frame the surfaces that are drawn refined are queued as
// compute commands that compute every level's face, edge and vertex points, the drawn level's
// transition points and normals, and the per-patch tessellation factors.

#include <cstddef>
#include <cstdint>

struct ComputeCmdList;
struct ComputeCmdNode;
struct ComputeContext;
struct GpuBuffer;
struct GpuView;
struct XModel;
struct XModelSurface;

constexpr int R_SUBDIV_MAX_LEVELS = 4;  // the compute lists hold levels 0..3
constexpr uint32_t R_SUBDIV_CONSTANTS_BYTES = 240;
constexpr uint32_t R_SUBDIV_PATCH_CONSTANTS_BYTES = 32;
constexpr uint32_t R_DVAR_HASH_SUBDIV_BUFFERS = 0x5E3B3056;
constexpr uint32_t R_DVAR_HASH_SUBDIV_MODE = 0x7473A6E3;
constexpr uint32_t R_DVAR_HASH_SUBDIV_MAX_LEVEL = 0xDCA8D624;
constexpr uint32_t R_DVAR_HASH_SUBDIV_PIXEL_THRESHOLD = 0xDB18C2B3;
constexpr uint32_t R_DVAR_HASH_SUBDIV_EDGE_SIZE = 0x7917CB78;
constexpr int R_SUBDIV_REQUEST_SLOTS = 4096;  // models refined in one frame

// Surface flags read here.
constexpr uint8_t R_SUBDIV_SURF_NO_COLOR = 0x02;
constexpr uint8_t R_SUBDIV_SURF_LIGHTMAP = 0x10;
constexpr uint8_t R_SUBDIV_SURF_TENSION = 0x40;
// Vertex point records: a corner, a boundary vertex, and the most quads about an inner vertex.
constexpr uint16_t R_SUBDIV_CORNER = 0x8000;
constexpr uint16_t R_SUBDIV_BOUNDARY_VERTEX = 0x8002;
constexpr uint16_t R_SUBDIV_MAX_VALENCE = 64;
// Subdivision data flags.
constexpr uint32_t R_SUBDIV_DATA_TAGGED = 0x1;
constexpr uint32_t R_SUBDIV_DATA_TRANSITION_FROM_BASE = 0x2;

enum GfxSubdivMode : int { R_SUBDIV_MODE_DISABLED = 0, R_SUBDIV_MODE_IF_TAGGED = 1, R_SUBDIV_MODE_ALWAYS = 2 };

#pragma pack(push, 4)
// One level of a surface, as the model asset holds it (232 bytes).
struct GfxSubdivLevel {
  const uint8_t* patchRanges;  // per vertex list 16 bytes: two words, first patch, patch count
  uint32_t faceCount;          // quads
  uint32_t regularPatchCount;
  uint32_t patchFactorBase;  // the regular patches of the earlier levels
  uint32_t facePointCount, facePointCount2, facePointBytes;
  uint32_t edgePointCount, edgePointCount2, edgePointCount3;
  uint32_t vertexPointCount, vertexPointCount2, vertexPointBytes;
  uint32_t normalCount, normalBytes;
  uint32_t transitionPointCount;
  uint32_t outputVertexCount;
  uint32_t outputStart;  // vertices from the cache offset
  uint32_t reserved76;
  const uint16_t* faceIndices;          // faceCount x 6
  const uint16_t* regularPatchIndices;  // regularPatchCount x 16
  const uint8_t* regularPatchFlags;     // regularPatchCount x 4
  const uint8_t* facePoints;
  const uint8_t* edgePoints;  // edgePointCount x 8
  const uint8_t* vertexPoints;
  const uint8_t* normals;
  const uint8_t* transitionPoints;  // transitionPointCount x 4
  const uint8_t* regularPatchCones;  // regularPatchCount x 32
  GpuBuffer* regularPatchIndexBuffer;
  GpuBuffer* faceIndexBuffer;
  GpuView* regularPatchIndexBufferView;
  GpuView* regularPatchFlagsView;
  GpuView* facePointsView;
  GpuView* edgePointsView;
  GpuView* vertexPointsView;
  GpuView* normalsView;
  GpuView* transitionPointsView;
  GpuView* regularPatchConesView;
};
struct GfxSubdivCache {
  uint32_t size;
  uint32_t reserved;
  GpuBuffer* buffer;  // "subdivCache"
  GpuView* view;      // "subdivCacheView", raw unordered access
};
struct GfxSubdivData {
  GfxSubdivLevel* levels;
  uint32_t flags;  // R_SUBDIV_DATA_*
  uint32_t vertexLitOffset;
  uint8_t reserved16[16];
  GfxSubdivCache cache;
};
#pragma pack(pop)
static_assert(sizeof(GfxSubdivLevel) == 232 && offsetof(GfxSubdivLevel, facePointBytes) == 28 &&
              offsetof(GfxSubdivLevel, edgePointCount) == 32 && offsetof(GfxSubdivLevel, vertexPointBytes) == 52 &&
              offsetof(GfxSubdivLevel, normalBytes) == 60 && offsetof(GfxSubdivLevel, transitionPointCount) == 64 &&
              offsetof(GfxSubdivLevel, faceIndices) == 80 && offsetof(GfxSubdivLevel, regularPatchCones) == 144 &&
              offsetof(GfxSubdivLevel, regularPatchIndexBuffer) == 152);
static_assert(sizeof(GfxSubdivData) == 56 && offsetof(GfxSubdivData, cache) == 32);

// The subdivision data of a surface (null without), and its level (null past its levels).
const GfxSubdivData* R_SubdivData(const XModelSurface* surface);
const GfxSubdivLevel* R_SubdivLevel(const XModelSurface* surface, uint32_t level);

// Load and device lifetime. Tables whose counts disagree with the surface or with each other are
// refused with a drop error before any buffer is made.
void R_CreateSubdivSurfaceBuffers(XModelSurface* surface);
void R_ReleaseSubdivSurfaceBuffers(XModelSurface* surface);
// The 24-byte cache record {u32 size, buffer, view}: "subdivCache" and "subdivCacheView" when size is not 0.
void R_CreateSubdivCache(void* cache);
void R_ReleaseSubdivCache(void* cache);
void R_CreateSubdivConstantBuffers();
void R_ReleaseSubdivConstantBuffers();
GpuBuffer* R_GetSubdivPatchConstantBuffer();

// Producers.
bool R_RequestSubdivision(const XModel* model, uint32_t index, const void* instance, const void* instanceInfo);
bool R_AddSubdivSurfaceCmd(ComputeCmdList* list, const XModelSurface* surface, const void* instance,
                           const void* instanceInfo);
bool R_AddSubdivSkinnedCmds(ComputeCmdList* list, const XModelSurface* surface, uint32_t inputOffset,
                            uint32_t lastLevel, uint32_t cacheOffset);
bool R_AddSubdivTessCmdsEntity(ComputeCmdList* list, uint32_t lastLevel, const XModelSurface* surface,
                               uint32_t factorOffset, const float* quat, const int32_t* origin4096, int32_t rangeIndex,
                               float scale);
bool R_AddSubdivTessCmdsSkinned(ComputeCmdList* list, uint32_t lastLevel, const XModelSurface* surface,
                                uint32_t cacheOffset, uint32_t factorOffset);
bool R_AddSubdivTessCmdsPlaced(ComputeCmdList* list, uint32_t lastLevel, const XModelSurface* surface,
                               uint32_t factorOffset, const float* origin, const float (*axis)[3], float scale,
                               const void* instanceInfo);
// Forgets which surfaces were refined this frame (the frame's begin).
void R_ClearSubdivRequests();

// Handlers of the compute lists.
void R_SubdivSurfaceCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);
void R_SubdivSkinnedInputCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);
void R_SubdivFacePointsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);
void R_SubdivEdgePointsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);
void R_SubdivVertexPointsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);
void R_SubdivTransitionPointsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);
void R_SubdivNormalsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);
void R_SubdivTessFactorsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);
void R_BindSubdivCmdHandlers();

// Payloads.
struct GfxSubdivSurfaceCmd {
  const XModelSurface* surface;
  const void* instance;
  const void* instanceInfo;
};
struct GfxSubdivSkinnedCmd {
  uint32_t inputOffset;
  uint32_t cacheOffset;
  uint32_t lastLevel;
  uint32_t reserved;
  const XModelSurface* surface;
};
struct GfxSubdivTessCmd {
  uint32_t kind;  // 0 entity, 1 skinned, 2 placed
  uint32_t lastLevel;
  const XModelSurface* surface;
  uint32_t factorOffset;
  uint32_t cacheOffset;  // kind 1
  float quat[4];         // kind 0
  float origin[3];       // kind 0: 1/4096 units as stored, kind 2: world
  int32_t rangeIndex;    // kind 0: -1 for every patch
  float axis[3][3];      // kind 2
  float scale;
  const void* instanceInfo;
};
