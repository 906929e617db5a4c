#pragma once
// Impact marks: the one mark system's fixed pools of marks, triangle chunks, point chunks and
// cached vertex blocks, the lists marks live in, and every operation that frees, evicts,
// reorders or re-targets them.

#include <cstdint>

#include "bgame/anim/bg_mark_models.h"
#include "render/frontend/r_mark_fragments.h"

struct DObj;
struct Material;
struct XModel;

constexpr uint32_t MARK_NONE = 0xFFFFFFFFu;
constexpr uint32_t MARK_POOL_MARKS = 2048;
constexpr uint32_t MARK_POOL_TRIANGLE_CHUNKS = 8192;
constexpr uint32_t MARK_POOL_POINT_CHUNKS = 12288;
constexpr uint32_t MARK_POOL_VERTEX_BLOCKS = 5120;
constexpr uint32_t MARK_ENTITY_LISTS = 2048;
constexpr uint32_t MARK_SLOT_LISTS = 4;
constexpr uint8_t MARK_SLOT_MAX_MARKS = 16;
constexpr uint32_t MARK_FADE_UNIT_MS = 125;
constexpr uint32_t MARK_VERTEX_BLOCKS_UNFILLED = 0x80000000u;
constexpr uint8_t MARK_MODEL_BYTE_VIEW_MODEL = 0x80;
constexpr uint8_t MARK_MODEL_BYTE_INDEX_MASK = 0x1F;

// The renderer's clipper fills keys and fragments; a key is compared byte for byte.
using MarkSurfaceKey = GfxMarkSurfaceInfo;
using MarkFragment = GfxMarkFragTri;

enum MarkSurfaceKind : uint8_t {
  MARK_KIND_WORLD = GFX_MARK_KIND_WORLD,
  MARK_KIND_WORLD_LAYERED = GFX_MARK_KIND_WORLD_LAYERED,
  MARK_KIND_STATIC_MODEL = GFX_MARK_KIND_STATIC_MODEL,
  MARK_KIND_BRUSH_MODEL = GFX_MARK_KIND_BRUSH_MODEL,
  MARK_KIND_ANIMATED_MODEL = GFX_MARK_KIND_ANIMATED_MODEL,
  MARK_KIND_GLASS = GFX_MARK_KIND_GLASS,
};

// The clipper's fragment vertex as the marks read it: the per-layer values are signWord and
// extraA, the per-layer texture coordinates extraB, the eight weight bytes extraC.
struct MarkPoint {
  float position[3];
  float secondTexcoord[2];
  float normal[3];
  float signWord;
  float extraA[7];
  float extraB[16];
  float extraC[2];
};
static_assert(sizeof(MarkPoint) == sizeof(GfxMarkFragVert) && sizeof(MarkPoint) == 136);

struct Mark {
  uint32_t prev;
  uint32_t next;
  uint32_t drawStamp;  // MARK_NONE: free
  uint32_t createdTime;
  float origin[3];
  float radius;
  float axis[3];
  float color[4];
  const Material* material;
  MarkSurfaceKey surfaceKey;
  uint8_t fadeIn;
  uint8_t fadeOut;
  uint8_t fadeFlags;  // bit 0: quadratic fade-out
  uint16_t triangleCount;
  uint16_t pointCount;
  uint32_t firstTriangleChunk;
  uint32_t firstPointChunk;
  uint32_t vertexBlocks;  // 0 none; bit 31 allocated, unfilled; else first block + 1
};

struct MarkTriangleChunk {
  MarkSurfaceKey surfaceKey;  // while free, its start holds the next free chunk
  uint16_t indices[2][3];
  uint8_t triangleCount;
  uint32_t next;
};

struct MarkPointChunk {
  MarkPoint points[2];  // while free, its start holds the next free chunk
  uint32_t next;
};

struct MarkVertex {
  uint8_t bytes[144];
};
static_assert(sizeof(MarkVertex) == 144);

// The cached vertices: free ranges sorted by address, each headed by {next range, block count}.
struct MarkVertexBlocks {
  MarkVertex blocks[MARK_POOL_VERTEX_BLOCKS];
  MarkVertex* freeHead;
};

struct MarkSystem {
  uint32_t time;
  uint32_t freeMarkHead;
  uint32_t worldListHead;
  uint32_t glassListHead;
  uint32_t entityListHeads[MARK_ENTITY_LISTS];
  uint32_t slotListHeads[MARK_SLOT_LISTS];
  MarkTriangleChunk* freeTriangleChunks;
  MarkPointChunk* freePointChunks;
  Mark* marks;
  MarkTriangleChunk* triangleChunks;
  MarkPointChunk* pointChunks;
  uint8_t slotCounts[MARK_SLOT_LISTS];
  uint16_t pendingIndex;
  uint8_t pendingIndexFlag;
  uint32_t localClient;
};

// What a change of an entity's models keeps of the old ones: EntityMarkModels, the player
// models' record.

MarkSystem* FX_GetMarkSystem(int localClient);
MarkVertexBlocks* FX_GetMarkVertexBlocks(int localClient);
void FX_InitMarkSystem(int localClient);
void FX_SetMarkTime(int localClient, int32_t time);
void FX_FreeMarksFromTime(MarkSystem* system, uint32_t time);
void FX_FreeMark(MarkSystem* system, Mark* mark);
// headField null: a static model's list, which has no head.
void FX_UnlinkMark(MarkSystem* system, Mark* mark, uint32_t* headField);
void FX_FreeLeastRecentMark(MarkSystem* system);
// The chain's first chunk, or MARK_NONE with everything taken given back.
uint32_t FX_AllocMarkTriangles(MarkSystem* system, const MarkFragment* fragments, uint32_t count);
uint32_t FX_AllocMarkPoints(MarkSystem* system, uint32_t count);
// Both chains back onto their free lists (MARK_NONE: no chain).
void FX_ReleaseMarkChunks(MarkSystem* system, uint32_t firstTriangleChunk, uint32_t firstPointChunk);
void FX_CopyMarkTriangles(MarkSystem* system, const MarkFragment* fragments, uint32_t firstChunk, uint32_t count);
void FX_CopyMarkPoints(MarkSystem* system, const MarkPoint* points, uint32_t firstChunk, uint32_t count);
// The entry the new mark goes after; MARK_NONE for an empty list.
uint32_t FX_FindMarkInsertPosition(MarkSystem* system, uint32_t* headField, const Mark* newMark);
void FX_InsertMark(MarkSystem* system, uint32_t* headField, Mark* newMark);
void FX_MoveMarkToList(MarkSystem* system, Mark* mark, uint32_t* fromHeadField, uint32_t* toHeadField);
void FX_FreeFadedMarks(MarkSystem* system, uint32_t firstIndex);
int FX_LimitOverlappingMarks(MarkSystem* system, uint32_t firstIndex, const float* origin, float radius,
                             const Material* material, int limit);
uint32_t FX_AllocMarkVertexBlocks(int localClient, uint32_t count);
void FX_FreeMarkVertexBlocks(int localClient, Mark* mark, uint32_t count);
void FX_FreeEntityMarks(int localClient, int entityNumber);
void FX_FreeEntityMarksOfKind(int localClient, int entityNumber, uint8_t kind);
void FX_FreeGlassPaneMarks(int localClient, uint16_t slot);
// The origins of the glass marks on a slot, at most max of them; the count.
int FX_GetGlassMarkOrigins(int localClient, uint16_t slot, float (*origins)[3], int max);
void FX_ClearShieldMarks(int localClient);
void FX_SaveEntityModelsForMarks(EntityMarkModels* record, const DObj* modelInstance, bool hasBrush,
                                 uint16_t brushIndex);
void FX_UpdateEntityModelMarks(const EntityMarkModels* record, int localClient, int entityNumber,
                               const DObj* newModelInstance, bool hasBrush, uint16_t brushIndex);
void FX_TransferModelMarks(int localClient, int fromEntity, const DObj* modelInstance, int toEntity,
                           const XModel* model);

// Helpers the placing and drawing share.
inline bool FX_MarkKeysEqual(const MarkSurfaceKey& a, const MarkSurfaceKey& b);
inline bool FX_IsViewModelMark(const MarkSurfaceKey& key) {
  return key.kind == MARK_KIND_ANIMATED_MODEL && key.modelIndex >= MARK_MODEL_BYTE_VIEW_MODEL;
}
uint32_t FX_MarkIndex(const MarkSystem* system, const Mark* mark);
// The head field of the list a mark of that key belongs to; null for a static model's list.
uint32_t* FX_MarkListHead(MarkSystem* system, const MarkSurfaceKey& key);
// A static model's list: its first mark, found by scanning the pool.
uint32_t FX_FindStaticModelListHead(const MarkSystem* system, uint16_t owner);
// Every free list counted, for leak checks and the console.
struct MarkPoolCounts {
  uint32_t freeMarks, freeTriangleChunks, freePointChunks, freeVertexBlocks, freeVertexRanges;
};
MarkPoolCounts FX_CountFreeMarkPools(int localClient);

#include <cstring>
inline bool FX_MarkKeysEqual(const MarkSurfaceKey& a, const MarkSurfaceKey& b) {
  return std::memcmp(&a, &b, sizeof(MarkSurfaceKey)) == 0;
}
