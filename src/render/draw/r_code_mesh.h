#pragma once
// The code-mesh streams: per frame, vertices and 16-bit indices in the frame's mesh buffers and
// listed draw surfaces over them, written by one claimant of a stream at a time (translucent,
// emissive, and one per sun-shadow partition).

#include <cstdint>

struct Material;
struct GfxMeshBuffer;

constexpr int R_CODE_MESH_STREAM_COUNT = 5;
constexpr int R_CODE_MESH_STREAM_TRANS = 0;
constexpr int R_CODE_MESH_STREAM_EMISSIVE = 1;
constexpr int R_CODE_MESH_STREAM_SHADOW_FIRST = 2;
constexpr uint32_t R_CODE_MESH_VERTEX_SIZE = 48;
constexpr uint32_t R_CODE_MESH_ARG_SIZE = 16;
// The index window: a run of vertices stays within this many of the window's base.
constexpr uint32_t R_CODE_MESH_INDEX_WINDOW = 65535;
// Surface flags that need a special-model record.
constexpr uint32_t R_CODE_MESH_SPECIAL_MODEL_FLAGS = 0x1E0001;
constexpr uint32_t R_CODE_MESH_TRANS_SURFS = 8832;
constexpr uint32_t R_CODE_MESH_EMISSIVE_SURFS = 8192;
constexpr uint32_t R_CODE_MESH_SHADOW_SURFS = 2048;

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

// The vertex of the code-mesh streams, as the quad writer fills it.
struct GfxCodeMeshVertex {
  float xyzw[4];
  uint32_t color[4];
  uint8_t writerBytes[4];  // the quad writer leaves these alone
  uint16_t texCoord[2];    // half floats, s in the low half
  uint8_t zero[8];
};
static_assert(sizeof(GfxCodeMeshVertex) == R_CODE_MESH_VERTEX_SIZE);

// A walk over listed surfaces.
struct GfxCodeMeshSurfCursor {
  const GfxCodeMeshSurf* current;
  const GfxCodeMeshSurf* end;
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
void R_AddCodeMeshSurf(GfxCodeMesh* mesh, const GfxCodeMeshSurfDesc* desc);
// One rectangle in the plane of axis[1] and axis[2] around origin, over six indices and four
// vertices reserved before (desc.indices, desc.baseVertex + firstVertex).
void R_AddCodeMeshQuad(GfxCodeMesh* mesh, const GfxCodeMeshSurfDesc* desc, uint16_t firstVertex, const float* origin,
                       const float (*axis)[3], float width, float height, const uint32_t* color);
// Past the current surface and every following one with the same key.
void R_SkipCodeMeshSurfRun(GfxCodeMeshSurfCursor* cursor);
// Vertex `vertex` counted from the stream's start (a reservation's baseVertex + firstVertex).
void* R_GetCodeMeshVertex(GfxCodeMesh* mesh, uint32_t vertex);
float* R_GetCodeMeshArg(GfxCodeMesh* mesh, uint32_t slot);
uint16_t* R_GetCodeMeshIndices(GfxCodeMesh* mesh);
int R_GetCodeMeshStream(const GfxCodeMesh* mesh);
// What the effects call where a mesh might need finishing; nothing does.
void R_FinishCodeMesh(GfxCodeMesh* mesh);

// Copies the stream's listed surfaces into `list` (at most `room`), sorted: stream 0 by key,
// stable, while distance sorting is on; otherwise by sort group; empties the stream's surfaces.
// Returns the number copied.
uint32_t R_CopyCodeMeshSurfs(GfxCodeMeshSurf* list, uint32_t room, int stream);
// Lower material sort groups first by material, then the code-mesh sort group [lo, hi) in
// listing order, then higher groups by material; ties in listing order. Writes the first `room`
// of that order and returns how many.
uint32_t R_SortCodeMeshSurfs(const GfxCodeMeshSurf* surfs, uint32_t count, uint32_t lo, uint32_t hi, GfxCodeMeshSurf* out,
                             uint32_t room);
// The world's code-mesh sort group as material sort indices [lo, hi); every index without a world.
void R_SetCodeMeshSortGroup(uint32_t lo, uint32_t hi);
// Copies stream `stream` into the current frame's room for the view list and points `list` at
// it; the frame's streams share their limits over the views. Returns the number copied.
uint32_t R_AddCodeMeshSurfsToView(struct GfxDrawList* list, int stream);
// How many surfaces of the stream the views have taken since the program started.
uint32_t R_GetCodeMeshViewSurfTotal(int stream);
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

// Whether effects may draw with the material: it has the effect technique.
bool R_MaterialIsEffect(const Material* material);
