// The draws of the code-mesh and glass streams: runs of entries of one state key drawn from the
// frame's dynamic mesh buffers, entries whose index ranges follow each other merged into one
// indexed draw.

#include <cstring>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_shader_binding.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_surface_draws.h"

namespace {

constexpr int GFX_CODE_MESH_ARG_CONSTANT = 345;  // code constants 345.. take a surface's arguments
constexpr int GFX_CODE_MESH_ARG_CONSTANTS = 4;
constexpr int GFX_GLASS_MESH_BUFFER = 5;
constexpr int GFX_CODE_MESH_VERTEX_LAYOUT = 2;
constexpr int GFX_GLASS_VERTEX_LAYOUT = 1;
constexpr uint32_t GFX_TECHNIQUE_TYPE_LIT = 13;
constexpr uint32_t GFX_MESH_ENTRY_BYTES = 32;

struct CodeMeshEntry {
  uint64_t key;
  uint32_t triCount;
  uint32_t baseVertex;
  uint64_t firstIndex;  // address of the first index in the mesh's index data
  uint16_t argOffset;
  uint16_t argCount;
  int32_t lighting;  // model-lighting record, 0 none
};
static_assert(sizeof(CodeMeshEntry) == GFX_MESH_ENTRY_BYTES);

// The glass entries are the glass lists' records (render/resources/r_glass_surfaces.h).
static_assert(sizeof(GlassSurface) == GFX_MESH_ENTRY_BYTES);

struct PendingDraw {
  uint32_t triCount;
  uint64_t firstIndex;
  uint32_t baseVertex;
};

template <typename T>
T R_LoadEntry(const uint8_t* at) {
  T e;
  std::memcpy(&e, at, sizeof(e));
  return e;
}

// Code-mesh number n draws from stream 1 for 0, stream 0 for 1, stream n otherwise.
int R_CodeMeshStream(uint32_t number) { return number == 0 ? 1 : number == 1 ? 0 : static_cast<int>(number); }
uint32_t R_CodeMeshArgBase(uint32_t number) { return number == 0 ? 256 : number == 1 ? 0 : 512 + 2048 * (number - 2); }

const uint16_t* R_IndexBase(const GfxMeshBuffer* mesh) { return mesh->indices ? mesh->indices : mesh->lastIndices; }

void R_IssuePending(GfxDrawSurfContext* c, const GfxMeshBuffer* mesh, const PendingDraw& p) {
  if (!p.triCount) return;
  const uint64_t base = reinterpret_cast<uintptr_t>(R_IndexBase(mesh));
  const uint32_t start = static_cast<uint32_t>((p.firstIndex - base) / 2);
  R_DrawIndexedPrims(c->context.cache, p.triCount, start, static_cast<int32_t>(p.baseVertex));
}

bool R_Continues(const PendingDraw& p, uint64_t firstIndex) { return firstIndex == p.firstIndex + 6ull * p.triCount; }

// A glass draw binds the first argument group before it is issued.
void R_IssueGlass(GfxDrawSurfContext* c, const GfxMeshBuffer* mesh, const PendingDraw& p) {
  if (!p.triCount) return;
  R_SetPerPrimitiveArgs(c->context);
  R_IssuePending(c, mesh, p);
}

void R_BindMesh(GfxDrawSurfContext* c, const GfxMeshBuffer* mesh) {
  R_SetIndexBuffer(c->context.cache, mesh->indexBuffer);
  R_SetVertexStream(c->context.cache, 0, mesh->vertexBuffer, mesh->vertexStride, 0);
}

void R_BeginMeshRun(GfxDrawSurfContext* c, int vertexLayout) {
  R_SetStableArgs(c->context);
  c->context.cache->vertexFormat = vertexLayout;
  // The run's pass was bound for the previous vertex layout: its input layout and vertex program
  // follow this one's.
  if (c->context.cache->bind.pass) R_SetVertexShader(c->context.cache);
  R_SetDepthRange(c->context.cache, c->depthHack ? 0 : -1);
}

void R_SetCodeMeshArgs(GfxDrawSurfContext* c, uint32_t number, const CodeMeshEntry& e) {
  const float* args = R_GetCodeMeshArgArray(R_DrawFrame(c));
  const uint32_t first = R_CodeMeshArgBase(number) + e.argOffset;
  for (uint32_t i = 0; i < e.argCount && i < GFX_CODE_MESH_ARG_CONSTANTS; i++) {
    if (first + i >= R_CODE_MESH_ARG_TOTAL) break;
    const float* v = args + 4 * (first + i);
    R_SetCodeConstant(c->context.state, GFX_CODE_MESH_ARG_CONSTANT + static_cast<int>(i), v[0], v[1], v[2], v[3]);
  }
}

}  // namespace

// The frame the list executor was handed; the code state's own record of it otherwise (the draw
// jobs' source states have none).
const GfxBackEndData* R_DrawFrame(const GfxDrawSurfContext* c) {
  if (c->frame) return c->frame;
  return c->context.state ? c->context.state->constants.frameData : nullptr;
}

void R_DrawCodeMeshSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  const uint8_t*& pos = cursor->pos[GFX_DS_CODE_MESH];
  const uint8_t* end = cursor->end[GFX_DS_CODE_MESH];
  const GfxBackEndData* frame = R_DrawFrame(c);
  const uint32_t number = c->pass ? c->pass->codeMeshNumber : 0;
  const int stream = R_CodeMeshStream(number);
  R_BeginMeshRun(c, GFX_CODE_MESH_VERTEX_LAYOUT);
  static const float kZero[4] = {};
  for (int i = 0; i < GFX_CODE_MESH_ARG_CONSTANTS; i++) {
    R_SetCodeConstantIfChanged(c->context.state, GFX_CODE_MESH_ARG_CONSTANT + i, kZero);
  }
  const GfxMeshBuffer* mesh = frame && stream < R_CODE_MESH_STREAM_COUNT ? &frame->meshBuffers[stream] : nullptr;
  if (!mesh) {
    R_SkipDrawSurfRun(cursor, GFX_DS_CODE_MESH);
    return;
  }
  R_BindMesh(c, mesh);
  const uint64_t key = R_LoadEntry<uint64_t>(pos);
  PendingDraw pending = {};
  int32_t lastLighting = 0;
  for (; pos < end; pos += GFX_MESH_ENTRY_BYTES) {
    const CodeMeshEntry e = R_LoadEntry<CodeMeshEntry>(pos);
    if (e.key != key) break;
    const bool joins = pending.triCount && !e.argCount && R_Continues(pending, e.firstIndex) &&
                       e.baseVertex == pending.baseVertex && e.lighting == lastLighting;
    lastLighting = e.lighting;
    if (joins) {
      pending.triCount += e.triCount;
      continue;
    }
    R_IssuePending(c, mesh, pending);
    pending = {e.triCount, e.firstIndex, e.baseVertex};
    // The model-lighting record's view bits are not read yet: the scene's own mode.
    R_SetDepthRange(c->context.cache, c->depthHack ? 0 : -1);
    R_SetCodeMeshArgs(c, number, e);
    R_SetPerObjectArgs(c->context);
    R_SetPerPrimitiveArgs(c->context);
  }
  R_IssuePending(c, mesh, pending);
}

void R_DrawGlassSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  const uint8_t*& pos = cursor->pos[GFX_DS_GLASS];
  const uint8_t* end = cursor->end[GFX_DS_GLASS];
  const GfxBackEndData* frame = R_DrawFrame(c);
  R_BeginMeshRun(c, GFX_GLASS_VERTEX_LAYOUT);
  if (!frame) {
    R_SkipDrawSurfRun(cursor, GFX_DS_GLASS);
    return;
  }
  const GfxMeshBuffer* mesh = &frame->meshBuffers[GFX_GLASS_MESH_BUFFER];
  R_BindMesh(c, mesh);
  const bool lit = c->techniqueType == GFX_TECHNIQUE_TYPE_LIT;
  if (!lit) R_SetPerObjectArgs(c->context);
  const uint64_t key = R_LoadEntry<uint64_t>(pos);
  PendingDraw pending = {};
  uint32_t probe = ~0u;
  for (; pos < end; pos += GFX_MESH_ENTRY_BYTES) {
    const GlassSurface e = R_LoadEntry<GlassSurface>(pos);
    if (e.key != key) break;
    if (lit && e.lightProbe != probe) {
      R_IssueGlass(c, mesh, pending);
      pending = {};
      probe = e.lightProbe;
      // The probe's constants and the stencil state belong to the model lighting, not built yet.
      R_SetPerObjectArgs(c->context);
    }
    if (pending.triCount && R_Continues(pending, e.firstIndex)) {
      pending.triCount += e.triCount;
      continue;
    }
    R_IssueGlass(c, mesh, pending);
    pending = {e.triCount, e.firstIndex, 0};
  }
  R_IssueGlass(c, mesh, pending);
}
