#pragma once
// The code-mesh streams: per frame, vertices and 16-bit indices in the frame's mesh buffers and
// listed draw surfaces over them, written by one claimant of a stream at a time (translucent,
// emissive, and one per sun-shadow partition).

#include <cstdint>

struct Material;
struct GfxMeshBuffer;

constexpr int R_CODE_MESH_STREAM_COUNT = 5;
constexpr uint32_t R_CODE_MESH_VERTEX_SIZE = 48;
constexpr uint32_t R_CODE_MESH_ARG_SIZE = 16;
// The index window: a run of vertices stays within this many of the window's base.
constexpr uint32_t R_CODE_MESH_INDEX_WINDOW = 65535;
// Surface flags that need a special-model record (not built: no such pool yet).
constexpr uint32_t R_CODE_MESH_SPECIAL_MODEL_FLAGS = 0x1E0001;

// Claim values.
constexpr uint32_t R_CODE_MESH_OWNER_TRANS = 1;
constexpr uint32_t R_CODE_MESH_OWNER_EMISSIVE = 2;
constexpr uint32_t R_CODE_MESH_OWNER_SHADOW = 3;
constexpr uint32_t R_CODE_MESH_OWNER_TRACKER = 4;

struct GfxCodeMeshSurf {
  uint64_t key;  // bits 6-9 set, 34-46 the material's sort index, 48-63 the sort value
  uint32_t triCount;
  uint32_t baseVertex;
  const uint16_t* indices;
  uint16_t firstArg;
  uint16_t argCount;
  uint32_t specialModel;
};

struct GfxCodeMeshSurfDesc {
  const Material* material;
  uint32_t baseVertex;
  const uint16_t* indices;
  uint32_t indexCount;
  uint32_t firstArg;
  uint32_t argCount;
  const char* name;
  uint16_t sortValue;
  uint32_t flags;
};

struct GfxCodeMeshReservation {
  uint32_t baseVertex;
  uint16_t firstVertex;  // relative to baseVertex
  uint16_t* indices;
  uint32_t firstArg;
};

struct GfxCodeMesh {
  uint32_t surfCount;
  uint32_t vertCount;
  uint32_t vertBase;
  uint32_t indexCount;
  uint32_t argCount;
  uint8_t* vertices;
  uint16_t* indices;
  GfxCodeMeshSurf* surfs;
  uint32_t* surfCounter;
  uint8_t* args;
  uint32_t maxSurfs, maxVerts, maxIndices, maxArgs;
  uint32_t surfWarning, vertWarning, indexWarning, argWarning;
  uint32_t stream;
  // Where the end publishes the counts: the claim's own frame, even if another began since.
  GfxMeshBuffer* meshBuffer;
  uint32_t frameSlot;
};

// Claims stream `stream` with claim value `owner`: false while the device is lost (out is left
// alone), while the stream is claimed, or without a frame whose mesh buffers are mapped (out null).
bool R_BeginCodeMesh(uint32_t owner, int stream, GfxCodeMesh** out);
// Publishes the counts and frees the claim; after every successful begin.
void R_EndCodeMesh(GfxCodeMesh* mesh, uint32_t owner);
// All three or nothing; a refusal reports the first limit passed.
bool R_ReserveCodeMesh(GfxCodeMeshReservation* out, GfxCodeMesh* mesh, int vertexCount, int indexCount, int argCount);
bool R_ReserveCodeMeshVerts(GfxCodeMesh* mesh, int count, uint32_t* outBaseVertex, uint16_t* outFirstVertex);
bool R_ReserveCodeMeshIndices(GfxCodeMesh* mesh, int count, uint16_t** outIndices);
bool R_ReserveCodeMeshArgs(GfxCodeMesh* mesh, int count, uint32_t* outFirstArg);
// Gives back the last `count` vertices reserved.
void R_ReleaseCodeMeshVerts(GfxCodeMesh* mesh, int count);
void R_AddCodeMeshDrawSurf(GfxCodeMesh* mesh, const GfxCodeMeshSurfDesc* desc);
// Vertex `vertex` counted from the stream's start (a reservation's baseVertex + firstVertex).
void* R_GetCodeMeshVertex(GfxCodeMesh* mesh, uint32_t vertex);
float* R_GetCodeMeshArg(GfxCodeMesh* mesh, uint32_t slot);
uint16_t* R_GetCodeMeshIndices(GfxCodeMesh* mesh);
int R_GetCodeMeshSlot(const GfxCodeMesh* mesh);

// Copies the stream's listed surfaces into `list` (at most `room`): stream 0 by key, stable,
// the others in listing order; empties the stream's surfaces. Returns the number copied.
uint32_t R_CopyCodeMeshSurfs(GfxCodeMeshSurf* list, uint32_t room, int stream);
// The frame's start: the argument counts of that frame's data, and the surfaces the frame
// before listed when nothing copied them.
void R_ResetCodeMeshFrame(const struct GfxBackEndData* frameData);
// The current frame's data slot (0 or 1) and mesh buffers; false between frames.
bool R_CodeMeshFrame(uint32_t* slot, GfxMeshBuffer** buffers);
// The mesh buffers the streams write (null: the current front-end frame's); tools and tests.
void R_SetCodeMeshBuffers(GfxMeshBuffer* buffers);
// The frame's code-mesh argument array (four floats each), R_CODE_MESH_ARG_TOTAL of them; the
// current front-end frame's for null.
constexpr uint32_t R_CODE_MESH_ARG_TOTAL = 256 + 256 + 3 * 2048;
const float* R_GetCodeMeshArgArray(const struct GfxBackEndData* frame);
// The sun-shadow partitions of the current front-end frame, each with its own shadow stream.
int R_GetSunShadowCascadeCount();
