#pragma once
// The two back-end frame records that the main thread fills and the render thread executes,
// the main thread's frame (begin, hand-off, issue) and the inline back end used when early
// hand-off is off.

#include <cstdint>

#include "render/backend/r_cmd_list.h"

struct GpuBuffer;
struct GpuCommandBuffer;
struct GpuView;
struct GfxVertexStream;

constexpr int GFX_BACKEND_FRAME_COUNT = 2;
constexpr int GFX_FRAME_MESH_BUFFER_COUNT = 9;
constexpr int GFX_MAX_FRAME_VIEWS = 8;
constexpr uint32_t GFX_COMPUTE_CMD_BLOCK_SIZE = 0x100000;
constexpr uint32_t GFX_DYN_VB_NEARLY_FULL_BYTES = 0xE00000;
constexpr uint32_t GFX_ISSUE_PRESENT = 0x2;

// A dynamic index stream and vertex stream of one stride, mapped for writing between frames
// and emptied every frame.
struct GfxMeshBuffer {
  uint32_t indexCount;     // 16-bit indices written so far
  uint32_t indexCapacity;  // indices; the stream holds 2 bytes each
  GpuBuffer* indexBuffer;
  uint16_t* indices;      // null while unmapped
  uint16_t* lastIndices;  // the last mapping's pointer, kept after unmap
  uint32_t vertexBytes;   // bytes reserved so far; changed by atomic add
  uint32_t vertexCapacity;
  GpuBuffer* vertexBuffer;
  uint8_t* vertices;  // null while unmapped
  uint32_t vertexStride;
};


// What a view of the frame keeps of the command list: where its commands begin.
struct GfxViewInfo {
  const uint8_t* commandStart;
};

struct GfxBackEndData {
  GfxMeshBuffer meshBuffers[GFX_FRAME_MESH_BUFFER_COUNT];
  uint32_t viewCount;
  GfxViewInfo views[GFX_MAX_FRAME_VIEWS];
  GfxVertexStream* prevDynamicVb;  // entries of the frame vertex-buffer ring; null without one
  GfxVertexStream* dynamicVb;
  uint32_t frameCounters[4];  // the front end's, cleared every frame
  GfxCmdList* commandList;
  uint32_t commandListIndex;
  const uint8_t* ui3dCommandStart;  // null when no UI 3-D window drew this frame
  uint32_t sceneIndex;
  uint32_t sceneCount;
  uint8_t* computeCmdBlock;  // GFX_COMPUTE_CMD_BLOCK_SIZE bytes, "computeCmds"
  uint8_t* computeCmds;      // the frame's compute-command pointer, null without the block
  GpuCommandBuffer* deferredContext;
  uint32_t issueFlags;  // GFX_ISSUE_*
  uint32_t earlyHandOffAllowed;
  uint32_t viewsReady;
  uint32_t stage1Ready;
  uint32_t stage2Ready;
  uint32_t stage3Ready;
  uint32_t issued;
  uint32_t abandoned;
  uint32_t clientFlag;
  uint32_t viewSetupReady;
  uint32_t presentNumber;
  uint32_t extraViewCount;
  uint32_t frameIndex;
  uint32_t frameCounterMod3;
  // What the drawing code leaves for the hull shaders and the post passes' constants.
  GpuView* tessFactorView;
  GpuView* subdivView;
  uint32_t viewConstantBufferIndex;
  uint8_t* vertexWrite;        // the mapped frame vertex buffer, null while unmapped
  uint8_t skipVertexMapping;   // the frame's vertex buffer is not mapped for the front end
};

// The nine mesh buffers of every frame: index capacity, vertex count, vertex stride.
struct GfxMeshBufferSize {
  uint32_t indexCapacity, vertexCount, vertexStride;
};
extern const GfxMeshBufferSize g_frameMeshBufferSizes[GFX_FRAME_MESH_BUFFER_COUNT];

// Start-up and shutdown.
void R_InitBackEndData();
void R_InitShadowMeshBuffers();
void R_ShutdownBackEndData();
void R_ShutdownShadowMeshBuffers();
void R_ClearFrontEndFrame();
GfxBackEndData* R_GetBackEndFrame(int index);
// The frame being filled on the main thread, or null between frames.
GfxBackEndData* R_GetCurrentFrontEndFrame();

// The main thread's frame.
void R_BeginFrame();
void R_ApplyRendererSettingChanges();
void R_RunPendingRendererReload(int request);
void R_RequestRendererReload(int request);
void R_BeginFrontEndFrame();
void R_HandOffFrameEarly(uint32_t issueFlags);
void R_SetFrameStage1Ready();
void R_SetFrameStage2Ready();
void R_SetFrameStage3Ready();
void R_SetFrameViewSetupReady();
GfxViewInfo* R_AllocViewInfo();
void R_MarkViewCommandStart(GfxViewInfo* view);
void R_MarkUI3DCommandStart();
void R_EndCommandList();
void R_IssueFrame();
void R_FinishWorkerCmdsOnError();
void R_AbandonFrame();

// Queries.
uint32_t R_GetCommandListIndex();
uint32_t R_GetExtraViewCount(const GfxBackEndData* data);
uint32_t R_GetFrontEndFrameCounter();
bool R_IsDynamicVertexBufferNearlyFull();
bool R_WasFrameHandedOffEarly();

// The back end's frame, on the render thread or inline on the main thread: runs the three
// stages and gives back the issue flags when the frame was issued (0 otherwise).
uint32_t R_RunBackEndFrame(GfxBackEndData* data);
