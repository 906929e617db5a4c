#pragma once
// The frame's GPU compute work: producers on any thread append small commands to 28 typed,
// lock-free lists inside the frame's 1 MiB block; after the scene jobs the lists are run in type
// order through a binding cache that issues one device call per changed slot range and puts a
// barrier only where a list's work depends on what came before.

#include <cstdint>

struct GfxBackEndData;
struct GpuBuffer;
struct GpuCommandBuffer;
struct GpuShader;
struct GpuView;
struct ComputeShader;

constexpr uint32_t R_COMPUTE_CMD_BLOCK_BYTES = 0x100000;
constexpr uint32_t R_COMPUTE_CMD_NONE = 0xFFFFFF;  // an empty head, the last node's next
constexpr uint32_t R_COMPUTE_CMD_OFFSET_MASK = 0xFFFFFF;
constexpr int R_COMPUTE_CB_SLOTS = 9;
constexpr int R_COMPUTE_SRV_SLOTS = 9;
constexpr int R_COMPUTE_UAV_SLOTS = 8;
constexpr uint32_t R_DVAR_HASH_DEFERRED_COMPUTE = 0xB69C1CA5;
constexpr uint32_t R_DVAR_HASH_COMPUTE_FLUSH = 0x26366941;
constexpr uint32_t R_DVAR_HASH_NV_UAV_OVERLAP = 0xC4005661;
constexpr uint32_t R_DVAR_HASH_AMD_UAV_OVERLAP = 0x6556BA74;

enum ComputeCmdType : int {
  COMPUTE_CMD_BSP_TESS_FACTORS = 0,
  COMPUTE_CMD_SKIN_MODEL = 1,
  COMPUTE_CMD_SUBDIV_SURFACE = 2,
  COMPUTE_CMD_SUBDIV_SKINNED_INPUT = 3,
  // Per subdivision level L (0..3): the type below plus 6 L.
  COMPUTE_CMD_SUBDIV_TESS_FACTORS = 4,
  COMPUTE_CMD_SUBDIV_TRANSITION_POINTS = 5,
  COMPUTE_CMD_SUBDIV_FACE_POINTS = 6,
  COMPUTE_CMD_SUBDIV_EDGE_POINTS = 7,
  COMPUTE_CMD_SUBDIV_VERTEX_POINTS = 8,
  COMPUTE_CMD_SUBDIV_NORMALS = 9,
  COMPUTE_CMD_TYPE_COUNT = 28,
};
constexpr int R_COMPUTE_CMD_LEVEL_STRIDE = 6;
constexpr uint32_t R_COMPUTE_CMD_HEADS_BYTES = COMPUTE_CMD_TYPE_COUNT * 4;

struct ComputeCmdList {
  uint8_t* base;
  int32_t capacity;
  uint32_t headsOffset;  // R_COMPUTE_CMD_NONE until the first reset
  // Bytes handed out; changed only by atomic add. A line of its own: every producer writes it,
  // and beside the fields every producer reads it would make each of those reads a miss.
  alignas(64) int32_t used;
};
static_assert(sizeof(ComputeCmdList) == 128);

// 8 bytes in the block: the next (older) node and the payload, both block offsets.
struct ComputeCmdNode {
  uint32_t next;
  uint32_t payload;
};
static_assert(sizeof(ComputeCmdNode) == 8);

struct ComputeContext {
  GpuCommandBuffer* context;  // null: the immediate context
  GpuCommandBuffer** holder;
  const ComputeShader* requestedShader;
  GfxBackEndData* data;
  bool overlapActive;
  bool holdsDeviceMutex;
  GpuBuffer* requestedConstants[R_COMPUTE_CB_SLOTS];
  GpuView* requestedResources[R_COMPUTE_SRV_SLOTS];
  GpuView* requestedUavs[R_COMPUTE_UAV_SLOTS];
  GpuShader* boundShader;
  GpuBuffer* boundConstants[R_COMPUTE_CB_SLOTS];
  GpuView* boundResources[R_COMPUTE_SRV_SLOTS];
  GpuView* boundUavs[R_COMPUTE_UAV_SLOTS];
  uint8_t constantsLow, constantsHigh;
  uint8_t resourcesLow, resourcesHigh;
  uint8_t uavsLow, uavsHigh;
};

// A list's handler: the list and its newest node; level is 0..3 for the per-level types, else 0.
using ComputeCmdHandler = void (*)(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level);

// Producers (any thread, between the frame start and R_QueueComputeCmds). A failed reservation
// prints warning 108; the bytes stay reserved. Reservations are kept 8-byte aligned so that
// payloads may hold pointers.
void* R_AllocComputeCmdData(ComputeCmdList* list, uint32_t bytes);
void* R_AllocComputeCmdDataAligned(ComputeCmdList* list, uint32_t bytes, uint32_t align);
bool R_AddComputeCmd(ComputeCmdList* list, int type, const void* payload);
// A command whose payload goes to one list only: the payload's bytes and its node in one
// reservation (one atomic add on the shared counter instead of two), the payload copied in before
// the node is pushed. False, with warning 108, when the block is full.
bool R_AddComputeCmdWithData(ComputeCmdList* list, int type, const void* data, uint32_t bytes);
void* R_GetComputeCmdData(ComputeCmdList* list, const ComputeCmdNode* node);
const ComputeCmdNode* R_NextComputeCmd(ComputeCmdList* list, const ComputeCmdNode* node);
// The newest node of a list type, null when it is empty or the list was never reset.
const ComputeCmdNode* R_FirstComputeCmd(ComputeCmdList* list, int type);
// The append count of a list type (bits 24-31 of its head).
uint32_t R_ComputeCmdAppendCount(const ComputeCmdList* list, int type);

// Frame control.
void R_InitComputeCmdList(ComputeCmdList* list, uint8_t* base, int32_t capacity);
void R_ResetComputeCmdList(ComputeCmdList* list);
// The front end's frame start: the list reset, the frame's current list and deferred mode set.
void R_BeginComputeCmdFrame(GfxBackEndData* data);
// The list the producers of the frame being built append to; null outside the scene jobs.
ComputeCmdList* R_GetCurrentComputeCmdList();
void R_QueueComputeCmds();
void R_ComputeCmdsJob(const void* record);
void R_RunComputeCmds();
void R_BindComputeCmdsJob();
void R_ExecuteComputeCmdLists(ComputeContext* ctx, ComputeCmdList* list, const uint32_t* heads);
// A handler for a list type (null: the type's commands are not run); returns the previous one.
ComputeCmdHandler R_SetComputeCmdHandler(int type, ComputeCmdHandler handler);

// The binding cache. Nothing reaches the device before a dispatch flushes it.
void R_ComputeSetShader(ComputeContext* ctx, const ComputeShader* shader);
void R_ComputeSetConstantBuffers(ComputeContext* ctx, int first, int count, GpuBuffer* const* buffers);
void R_ComputeSetResources(ComputeContext* ctx, int first, int count, GpuView* const* views);
void R_ComputeSetUavs(ComputeContext* ctx, int first, int count, GpuView* const* views);
void R_ComputeClearResources(ComputeContext* ctx, int first, int count);
void R_ComputeClearUavs(ComputeContext* ctx, int first, int count);
void* R_ComputeMapConstants(ComputeContext* ctx, int slot, GpuBuffer* buffer);
void R_ComputeUnmapConstants(ComputeContext* ctx, GpuBuffer* buffer);
void R_ComputeFlushState(ComputeContext* ctx);
void R_ComputeDispatch(ComputeContext* ctx, uint32_t x, uint32_t y, uint32_t z);
void R_ComputeBarrier(ComputeContext* ctx);
void R_ComputeBeginOverlap(ComputeContext* ctx);
void R_ComputeResetState(ComputeContext* ctx);
// Compute passes outside the lists: holder names the context (a null context is the immediate
// one, whose device mutex is then held until the end).
void R_BeginComputeContext(ComputeContext* ctx, GpuCommandBuffer** holder);
void R_EndComputeContext(ComputeContext* ctx);
// A code compute shader by its table name ("cs_fence/cs_nop"); null before the table is loaded.
const ComputeShader* R_FindCodeComputeShader(const char* name);
