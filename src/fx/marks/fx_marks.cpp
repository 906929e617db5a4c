/*
 * Keeps marks in fixed pools: the marks, their triangle and point chunks, and a block pool for
 * cached vertices. Each live mark sits in one doubly linked list chosen by its surface key, and
 * owns two chunk chains and possibly a run of vertex blocks; FX_FreeMark gives all of it back.
 * When a chunk pool runs dry, allocation evicts the least recently drawn mark, so list positions
 * must be looked up after allocating, not before. A drawStamp of MARK_NONE means that a mark is
 * free, and pool scans depend on it. Links are pool indices, with MARK_NONE as the end.
 */
#include "fx/marks/fx_marks.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "core/math/math_vector.h"

namespace {

// One static set serves every local client; the client number passed around doesn't select a pool.
struct MarkPools {
  MarkSystem system;
  Mark marks[MARK_POOL_MARKS];
  MarkTriangleChunk triangleChunks[MARK_POOL_TRIANGLE_CHUNKS];
  MarkPointChunk pointChunks[MARK_POOL_POINT_CHUNKS];
  MarkVertexBlocks vertexBlocks;
};
MarkPools s_markPools;

// The header a free vertex range keeps in its first block.
struct MarkVertexRange {
  // Next free range by address, or null. The list is kept sorted so that neighbours can be merged
  // on release.
  MarkVertex* next;
  uint32_t count;
};

MarkVertexRange FX_ReadRange(const MarkVertex* block) {
  MarkVertexRange r;
  std::memcpy(&r, block->bytes, sizeof(r));
  return r;
}
// Overwrites the start of the block, so it may be used only on blocks that no mark owns.
void FX_WriteRange(MarkVertex* block, MarkVertex* next, uint32_t count) {
  const MarkVertexRange r = {next, count};
  std::memcpy(block->bytes, &r, sizeof(r));
}

// A free chunk's start holds the next free chunk.
template <typename Chunk>
Chunk* FX_NextFreeChunk(const Chunk* chunk) {
  // The link overlays the chunk's first bytes, whatever field lies there, so a chunk's contents
  // are lost once it is released.
  Chunk* next;
  std::memcpy(&next, chunk, sizeof(next));
  return next;
}
template <typename Chunk>
void FX_SetNextFreeChunk(Chunk* chunk, Chunk* next) {
  std::memcpy(static_cast<void*>(chunk), &next, sizeof(next));
}

// Accepts MARK_NONE as an empty chain. The chunks come back in reverse order, the last one
// released being the first one taken.
template <typename Chunk>
void FX_ReleaseChunkChain(Chunk* pool, Chunk** freeHead, uint32_t first) {
  for (uint32_t c = first; c != MARK_NONE;) {
    // Read before the free link is written, which may overwrite this field.
    const uint32_t next = pool[c].next;
    FX_SetNextFreeChunk(&pool[c], *freeHead);
    *freeHead = &pool[c];
    c = next;
  }
}

// One chunk from the free list, evicting once when it is empty.
template <typename Chunk>
Chunk* FX_TakeChunk(MarkSystem* system, Chunk** freeHead) {
  // The evicted mark returns its chunks to this list. It can still be empty afterwards, for
  // instance when only view-model marks are live, and then the result is null.
  if (!*freeHead) FX_FreeLeastRecentMark(system);
  Chunk* chunk = *freeHead;
  if (chunk) *freeHead = FX_NextFreeChunk(chunk);
  return chunk;
}

// True from the moment FX_MarkFadedColor gives alpha 0 at the end of the fade-out. Marks without a
// fade-out never expire this way.
bool FX_MarkFadedOut(const MarkSystem* system, const Mark& m) {
  const int32_t elapsed = static_cast<int32_t>(system->time - m.createdTime);
  const int32_t fadeIn = m.fadeIn * static_cast<int32_t>(MARK_FADE_UNIT_MS);
  if (elapsed < fadeIn || m.fadeOut == 0) return false;
  return static_cast<float>(elapsed - fadeIn) >= static_cast<float>(m.fadeOut * MARK_FADE_UNIT_MS);
}

// Compares squares to avoid a root, and strictly, so spheres that just touch don't overlap: radii
// 3 and 2 overlap at a squared distance of 24 but not at 25.
bool FX_MarksOverlap(const Mark& a, const Mark& b) {
  const float r = a.radius + b.radius;
  return r * r > Vec3_DistanceSquared(a.origin, b.origin);
}

// Marks of one kind in the entity's list, freed through their own lists.
void FX_FreeEntityListWhere(MarkSystem* system, int entityNumber, int kind) {
  if (entityNumber < 0 || entityNumber >= static_cast<int>(MARK_ENTITY_LISTS)) return;
  for (uint32_t i = system->entityListHeads[entityNumber]; i != MARK_NONE;) {
    Mark* m = &system->marks[i];
    // Taken before the free, since FX_FreeMark reuses next as the free-list link. The other
    // freeing loops here do the same.
    i = m->next;
    if (kind < 0 || m->surfaceKey.kind == kind) FX_FreeMark(system, m);
  }
}

}  // namespace

// The client game may free an entity's marks before the effects system started: the pools
// are made ready on first use.
MarkSystem* FX_GetMarkSystem(int localClient) {
  // A null marks pointer means not started. Later calls return the same system whatever their
  // client number.
  if (!s_markPools.system.marks) FX_InitMarkSystem(localClient);
  return &s_markPools.system;
}
MarkVertexBlocks* FX_GetMarkVertexBlocks(int) { return &s_markPools.vertexBlocks; }

uint32_t FX_MarkIndex(const MarkSystem* system, const Mark* mark) {
  return static_cast<uint32_t>(mark - system->marks);
}

// Puts every mark and chunk on its free list and empties all live lists without releasing what the
// marks held.
void FX_InitMarkSystem(int localClient) {
  MarkSystem* s = &s_markPools.system;
  s->marks = s_markPools.marks;
  s->triangleChunks = s_markPools.triangleChunks;
  s->pointChunks = s_markPools.pointChunks;
  // FX_SetMarkTime stores the game time plus one, so this stands for game time 0.
  s->time = 1;
  s->worldListHead = s->glassListHead = MARK_NONE;
  for (uint32_t& h : s->entityListHeads) h = MARK_NONE;
  for (uint32_t& h : s->slotListHeads) h = MARK_NONE;
  for (uint32_t i = 0; i < MARK_POOL_MARKS; i++) {
    Mark& m = s->marks[i];
    m.prev = MARK_NONE;
    m.drawStamp = MARK_NONE;
    m.next = i + 1 < MARK_POOL_MARKS ? i + 1 : MARK_NONE;
  }
  s->freeMarkHead = 0;
  for (uint32_t i = 0; i < MARK_POOL_TRIANGLE_CHUNKS; i++)
    FX_SetNextFreeChunk(&s->triangleChunks[i], i + 1 < MARK_POOL_TRIANGLE_CHUNKS ? &s->triangleChunks[i + 1] : nullptr);
  for (uint32_t i = 0; i < MARK_POOL_POINT_CHUNKS; i++)
    FX_SetNextFreeChunk(&s->pointChunks[i], i + 1 < MARK_POOL_POINT_CHUNKS ? &s->pointChunks[i + 1] : nullptr);
  s->freeTriangleChunks = &s->triangleChunks[0];
  s->freePointChunks = &s->pointChunks[0];
  for (uint8_t& c : s->slotCounts) c = 0;
  s->pendingIndex = 0;
  s->pendingIndexFlag = 0;
  s->localClient = static_cast<uint32_t>(localClient);
  MarkVertexBlocks* v = &s_markPools.vertexBlocks;
  // All vertex blocks start as a single free range.
  FX_WriteRange(&v->blocks[0], nullptr, MARK_POOL_VERTEX_BLOCKS);
  v->freeHead = &v->blocks[0];
}

// Setting the clock back drops marks from the undone stretch: going from 5000 to 3000 makes the
// new value 3001 and frees marks created at 3001 or later.
void FX_SetMarkTime(int localClient, int32_t time) {
  MarkSystem* s = FX_GetMarkSystem(localClient);
  const uint32_t next = static_cast<uint32_t>(time) + 1;
  if (next < s->time) FX_FreeMarksFromTime(s, next);
  s->time = next;
}

void FX_FreeMarksFromTime(MarkSystem* system, uint32_t time) {
  for (uint32_t i = 0; i < MARK_POOL_MARKS; i++) {
    Mark* m = &system->marks[i];
    // The signed difference keeps the comparison right when the 32-bit clock wraps.
    if (m->drawStamp != MARK_NONE && static_cast<int32_t>(m->createdTime - time) >= 0) FX_FreeMark(system, m);
  }
}

// The key alone decides the list, so kind, modelIndex and number of a linked mark may change only
// together with a move to the matching list.
uint32_t* FX_MarkListHead(MarkSystem* system, const MarkSurfaceKey& key) {
  switch (key.kind) {
    case MARK_KIND_WORLD:
    case MARK_KIND_WORLD_LAYERED:
      return &system->worldListHead;
    case MARK_KIND_STATIC_MODEL:
      // Static models have no stored head; FX_FindStaticModelListHead finds it by scanning the
      // pool.
      return nullptr;
    case MARK_KIND_GLASS:
      return &system->glassListHead;
    default:
      // Bits 5 and 6 of modelIndex choose the slot: 0x45 >> 5 is 2, so slot list 2.
      if (FX_IsViewModelMark(key)) return &system->slotListHeads[(key.modelIndex >> 5) & 3];
      return &system->entityListHeads[key.number % MARK_ENTITY_LISTS];
  }
}

// The normal way to release a live mark. The key is still readable after the unlink, which leaves
// it untouched.
void FX_FreeMark(MarkSystem* system, Mark* mark) {
  FX_UnlinkMark(system, mark, FX_MarkListHead(system, mark->surfaceKey));
  if (FX_IsViewModelMark(mark->surfaceKey)) {
    uint8_t& count = system->slotCounts[(mark->surfaceKey.modelIndex >> 5) & 3];
    // The test keeps a count of zero from wrapping to 255.
    if (count) count--;
  }
}

// The mark must be live and headField must belong to its list, or be null for a static model; in
// that case the next mark becomes the head simply by getting prev = MARK_NONE. pointCount must
// still be the count the vertex blocks were allocated with.
void FX_UnlinkMark(MarkSystem* system, Mark* mark, uint32_t* headField) {
  FX_FreeMarkVertexBlocks(static_cast<int>(system->localClient), mark, mark->pointCount);
  FX_ReleaseMarkChunks(system, mark->firstTriangleChunk, mark->firstPointChunk);
  mark->firstTriangleChunk = mark->firstPointChunk = MARK_NONE;
  if (mark->next != MARK_NONE) system->marks[mark->next].prev = mark->prev;
  if (mark->prev != MARK_NONE) {
    system->marks[mark->prev].next = mark->next;
  } else if (headField) {
    *headField = mark->next;
  }
  mark->drawStamp = MARK_NONE;
  mark->prev = MARK_NONE;
  // Free marks are chained through next alone; prev stays MARK_NONE.
  mark->next = system->freeMarkHead;
  system->freeMarkHead = FX_MarkIndex(system, mark);
}

// Scans the whole pool for the oldest draw stamp, with the older creation time breaking ties.
// View-model marks are exempt, so when no others are live nothing is freed.
void FX_FreeLeastRecentMark(MarkSystem* system) {
  Mark* oldest = nullptr;
  for (uint32_t i = 0; i < MARK_POOL_MARKS; i++) {
    Mark* m = &system->marks[i];
    if (m->drawStamp == MARK_NONE || FX_IsViewModelMark(m->surfaceKey)) continue;
    if (!oldest) {
      oldest = m;
      continue;
    }
    const int32_t stamp = static_cast<int32_t>(m->drawStamp - oldest->drawStamp);
    if (stamp < 0 || (stamp == 0 && static_cast<int32_t>(m->createdTime - oldest->createdTime) < 0)) oldest = m;
  }
  if (oldest) FX_FreeMark(system, oldest);
}

// Builds the chain back to front and returns its head. A chunk takes two neighbouring triangles
// only if their keys match: keys A A A B need three chunks, A A, A and B. Failure gives back the
// chunks taken so far but can't restore evicted marks, and a count of zero also returns MARK_NONE.
uint32_t FX_AllocMarkTriangles(MarkSystem* system, const MarkFragment* fragments, uint32_t count) {
  uint32_t last = MARK_NONE;
  for (uint32_t f = 0; f < count;) {
    MarkTriangleChunk* chunk = FX_TakeChunk(system, &system->freeTriangleChunks);
    if (!chunk) {
      FX_ReleaseChunkChain(system->triangleChunks, &system->freeTriangleChunks, last);
      return MARK_NONE;
    }
    chunk->next = last;
    last = static_cast<uint32_t>(chunk - system->triangleChunks);
    f += f + 1 < count && FX_MarkKeysEqual(fragments[f + 1].info, fragments[f].info) ? 2 : 1;
  }
  return last;
}

// Two points to a chunk, rounded up: 5 points take 3 chunks. On failure it behaves like
// FX_AllocMarkTriangles.
uint32_t FX_AllocMarkPoints(MarkSystem* system, uint32_t count) {
  uint32_t last = MARK_NONE;
  for (uint32_t c = 0; c < (count + 1) / 2; c++) {
    MarkPointChunk* chunk = FX_TakeChunk(system, &system->freePointChunks);
    if (!chunk) {
      FX_ReleaseChunkChain(system->pointChunks, &system->freePointChunks, last);
      return MARK_NONE;
    }
    chunk->next = last;
    last = static_cast<uint32_t>(chunk - system->pointChunks);
  }
  return last;
}

void FX_ReleaseMarkChunks(MarkSystem* system, uint32_t firstTriangleChunk, uint32_t firstPointChunk) {
  FX_ReleaseChunkChain(system->triangleChunks, &system->freeTriangleChunks, firstTriangleChunk);
  FX_ReleaseChunkChain(system->pointChunks, &system->freePointChunks, firstPointChunk);
}

void FX_CopyMarkTriangles(MarkSystem* system, const MarkFragment* fragments, uint32_t firstChunk, uint32_t count) {
  uint32_t c = firstChunk;
  for (uint32_t f = 0; f < count && c != MARK_NONE; c = system->triangleChunks[c].next) {
    MarkTriangleChunk& chunk = system->triangleChunks[c];
    // Must pair exactly as FX_AllocMarkTriangles does, or the chain would be too short or too long
    // for the fragments.
    const uint32_t n = f + 1 < count && FX_MarkKeysEqual(fragments[f + 1].info, fragments[f].info) ? 2 : 1;
    chunk.surfaceKey = fragments[f].info;
    for (uint32_t t = 0; t < n; t++) std::memcpy(chunk.indices[t], fragments[f + t].indices, sizeof(chunk.indices[t]));
    chunk.triangleCount = static_cast<uint8_t>(n);
    f += n;
  }
}

void FX_CopyMarkPoints(MarkSystem* system, const MarkPoint* points, uint32_t firstChunk, uint32_t count) {
  uint32_t p = 0;
  for (uint32_t c = firstChunk; p < count && c != MARK_NONE; c = system->pointChunks[c].next) {
    MarkPointChunk& chunk = system->pointChunks[c];
    // An odd count leaves the second point of the last chunk unwritten; readers stop at
    // pointCount.
    const uint32_t n = count - p >= 2 ? 2 : 1;
    std::memcpy(chunk.points, points + p, n * sizeof(MarkPoint));
    p += n;
  }
}

// Returns the mark to insert after, or MARK_NONE for an empty list. headField is dereferenced, so
// the null that FX_MarkListHead gives for static models can't be passed here.
uint32_t FX_FindMarkInsertPosition(MarkSystem* system, uint32_t* headField, const Mark* newMark) {
  const uint32_t first = *headField;
  if (first == MARK_NONE) return MARK_NONE;
  uint32_t after = first;
  for (uint32_t i = first; i != MARK_NONE; i = system->marks[i].next) {
    const Mark& e = system->marks[i];
    const bool sameSurface = e.material == newMark->material && FX_MarkKeysEqual(e.surfaceKey, newMark->surfaceKey);
    // The last match wins, so the new mark follows every mark it overlaps or shares a surface
    // with. If only B matches in A B C, the result is A B new C; with no match it goes right after
    // A.
    if (sameSurface || FX_MarksOverlap(e, *newMark)) after = i;
  }
  return after;
}

// A new mark never goes in front of an existing one, so the head changes only when the list was
// empty.
void FX_InsertMark(MarkSystem* system, uint32_t* headField, Mark* newMark) {
  const uint32_t after = FX_FindMarkInsertPosition(system, headField, newMark);
  const uint32_t index = FX_MarkIndex(system, newMark);
  if (after == MARK_NONE) {
    newMark->prev = newMark->next = MARK_NONE;
    *headField = index;
    return;
  }
  Mark& e = system->marks[after];
  newMark->prev = after;
  newMark->next = e.next;
  if (e.next != MARK_NONE) system->marks[e.next].prev = index;
  e.next = index;
}

// Relinks without releasing chunks or vertex blocks. The caller must then make the key fit the new
// list, because FX_FreeMark finds the head through it.
void FX_MoveMarkToList(MarkSystem* system, Mark* mark, uint32_t* fromHeadField, uint32_t* toHeadField) {
  if (mark->next != MARK_NONE) system->marks[mark->next].prev = mark->prev;
  if (mark->prev != MARK_NONE) {
    system->marks[mark->prev].next = mark->next;
  } else if (fromHeadField) {
    *fromHeadField = mark->next;
  }
  FX_InsertMark(system, toHeadField, mark);
}

void FX_FreeFadedMarks(MarkSystem* system, uint32_t firstIndex) {
  for (uint32_t i = firstIndex; i != MARK_NONE;) {
    Mark* m = &system->marks[i];
    i = m->next;
    if (FX_MarkFadedOut(system, *m)) FX_FreeMark(system, m);
  }
}

// Counts marks of the same material whose origins lie within radius; their own radii don't matter.
// At most one is freed per call, and a caller that needs the list afterwards must reload its head,
// since firstIndex may be the mark that went.
int FX_LimitOverlappingMarks(MarkSystem* system, uint32_t firstIndex, const float* origin, float radius,
                             const Material* material, int limit) {
  Mark* oldest = nullptr;
  int count = 0;
  for (uint32_t i = firstIndex; i != MARK_NONE; i = system->marks[i].next) {
    Mark* m = &system->marks[i];
    if (m->material != material) continue;
    if (!(radius * radius > Vec3_DistanceSquared(m->origin, origin))) continue;
    count++;
    if (!oldest || static_cast<int32_t>(m->createdTime - oldest->createdTime) < 0) oldest = m;
  }
  // With a limit of 5 and five marks in reach, the oldest goes and a new one makes five again.
  if (!oldest || count < limit) return 0;
  FX_FreeMark(system, oldest);
  return 1;
}

// First fit: takes the first free range long enough, as the blocks of a mark must be contiguous.
// Returns 0 if there is none or if count is zero, and the mark is then drawn without a cache.
uint32_t FX_AllocMarkVertexBlocks(int localClient, uint32_t count) {
  MarkVertexBlocks* v = FX_GetMarkVertexBlocks(localClient);
  if (count == 0) return 0;
  MarkVertex* prev = nullptr;
  for (MarkVertex* r = v->freeHead; r; prev = r, r = FX_ReadRange(r).next) {
    const MarkVertexRange range = FX_ReadRange(r);
    if (range.count < count) continue;
    MarkVertex* after = range.next;
    // The tail stays free in the same place in the list: taking 4 of 10 blocks at index 20 leaves
    // 6 at 24 and returns 21 with the unfilled flag.
    if (range.count > count) {
      after = r + count;
      FX_WriteRange(after, range.next, range.count - count);
    }
    if (prev) {
      FX_WriteRange(prev, after, FX_ReadRange(prev).count);
    } else {
      v->freeHead = after;
    }
    return (static_cast<uint32_t>(r - v->blocks) + 1) | MARK_VERTEX_BLOCKS_UNFILLED;
  }
  return 0;
}

// count must be the allocated length, because the blocks themselves don't record it. Clearing
// vertexBlocks makes a second call for the same mark do nothing.
void FX_FreeMarkVertexBlocks(int localClient, Mark* mark, uint32_t count) {
  if (mark->vertexBlocks == 0) return;
  MarkVertexBlocks* v = FX_GetMarkVertexBlocks(localClient);
  MarkVertex* start = &v->blocks[(mark->vertexBlocks & ~MARK_VERTEX_BLOCKS_UNFILLED) - 1];
  mark->vertexBlocks = 0;
  if (count == 0) return;
  MarkVertex* prev = nullptr;
  MarkVertex* next = v->freeHead;
  // Finds the free neighbours on both sides by address, which keeps the list sorted.
  while (next && next < start) {
    prev = next;
    next = FX_ReadRange(next).next;
  }
  uint32_t n = count;
  // Joining both sides keeps the free space in long runs: releasing 4 blocks at 20 between free
  // runs 10..19 and 24..29 leaves one range of 20 at 10.
  if (next && start + n == next) {
    const MarkVertexRange following = FX_ReadRange(next);
    n += following.count;
    next = following.next;
  }
  // The range before absorbs the released one, so no header is written at start and the link
  // leading to prev stays valid.
  if (prev && prev + FX_ReadRange(prev).count == start) {
    FX_WriteRange(prev, next, FX_ReadRange(prev).count + n);
    return;
  }
  FX_WriteRange(start, next, n);
  if (prev) {
    FX_WriteRange(prev, start, FX_ReadRange(prev).count);
  } else {
    v->freeHead = start;
  }
}

// View-model marks aren't reached, as they live in the slot lists.
void FX_FreeEntityMarks(int localClient, int entityNumber) {
  FX_FreeEntityListWhere(FX_GetMarkSystem(localClient), entityNumber, -1);
}

void FX_FreeEntityMarksOfKind(int localClient, int entityNumber, uint8_t kind) {
  FX_FreeEntityListWhere(FX_GetMarkSystem(localClient), entityNumber, kind);
}

void FX_FreeGlassPaneMarks(int localClient, uint16_t slot) {
  MarkSystem* s = FX_GetMarkSystem(localClient);
  for (uint32_t i = s->glassListHead; i != MARK_NONE;) {
    Mark* m = &s->marks[i];
    i = m->next;
    if (m->surfaceKey.number == slot) FX_FreeMark(s, m);
  }
}

// Stops at max, so a result equal to max may mean that the pane has more marks.
int FX_GetGlassMarkOrigins(int localClient, uint16_t slot, float (*origins)[3], int max) {
  const MarkSystem* s = FX_GetMarkSystem(localClient);
  int count = 0;
  for (uint32_t i = s->glassListHead; i != MARK_NONE && count < max;) {
    const Mark& m = s->marks[i];
    i = m.next;
    if (m.surfaceKey.number == slot) Vec3_Copy(m.origin, origins[count++]);
  }
  return count;
}

// Ends because each free moves the head on, which holds only while the marks in this list are
// view-model marks with slot bits 0.
void FX_ClearShieldMarks(int localClient) {
  MarkSystem* s = FX_GetMarkSystem(localClient);
  while (s->slotListHeads[0] != MARK_NONE) FX_FreeMark(s, &s->marks[s->slotListHeads[0]]);
}

// The head is the live static-model mark of this owner that has no predecessor. It costs a scan of
// the pool, and MARK_NONE means that the owner has no marks.
uint32_t FX_FindStaticModelListHead(const MarkSystem* system, uint16_t owner) {
  for (uint32_t i = 0; i < MARK_POOL_MARKS; i++) {
    const Mark& m = system->marks[i];
    if (m.drawStamp != MARK_NONE && m.prev == MARK_NONE && m.surfaceKey.kind == MARK_KIND_STATIC_MODEL &&
        m.surfaceKey.number == owner)
      return i;
  }
  return MARK_NONE;
}

// Call before an entity's models change, then pass the record to FX_UpdateEntityModelMarks. It
// stores model pointers, whose names are read later, so the models must still exist by then.
// Models past MARK_ENTITY_MODELS aren't recorded.
void FX_SaveEntityModelsForMarks(EntityMarkModels* record, const DObj* modelInstance, bool hasBrush,
                                 uint16_t brushIndex) {
  record->modelCount = 0;
  if (modelInstance) {
    const uint32_t n = modelInstance->numModels < MARK_ENTITY_MODELS ? modelInstance->numModels : MARK_ENTITY_MODELS;
    for (uint32_t i = 0; i < n; i++) record->models[i] = modelInstance->models[i];
    record->modelCount = n;
  }
  record->hasBrush = hasBrush;
  record->brushIndex = brushIndex;
}

// Keeps the marks of models that the entity still has, and frees those of models or of a brush
// that it lost or changed. An empty model record leaves animated-model marks alone.
void FX_UpdateEntityModelMarks(const EntityMarkModels* record, int localClient, int entityNumber,
                               const DObj* newModelInstance, bool hasBrush, uint16_t brushIndex) {
  MarkSystem* s = FX_GetMarkSystem(localClient);
  if (entityNumber < 0 || entityNumber >= static_cast<int>(MARK_ENTITY_LISTS)) return;
  if (record->hasBrush && (!hasBrush || brushIndex != record->brushIndex))
    FX_FreeEntityMarksOfKind(localClient, entityNumber, MARK_KIND_BRUSH_MODEL);
  if (!record->modelCount) return;
  if (!newModelInstance) {
    FX_FreeEntityMarksOfKind(localClient, entityNumber, MARK_KIND_ANIMATED_MODEL);
    return;
  }
  // Old model index to new, or -1 if gone. Recorded body and head against a new hat and body give
  // 1 and -1. It is indexed with masked key bits, so the mask must stay below MARK_ENTITY_MODELS.
  int map[MARK_ENTITY_MODELS];
  for (uint32_t i = 0; i < MARK_ENTITY_MODELS; i++) {
    map[i] = -1;
    if (i >= record->modelCount) continue;
    for (int j = 0; j < newModelInstance->numModels; j++) {
      // Matched by name, so a different XModel with an equal name keeps its marks. If a name
      // occurs twice in the new instance, the first one is used.
      if (newModelInstance->models[j]->name == record->models[i]->name) {
        map[i] = j;
        break;
      }
    }
  }
  for (uint32_t i = s->entityListHeads[entityNumber]; i != MARK_NONE;) {
    Mark* m = &s->marks[i];
    i = m->next;
    if (m->surfaceKey.kind != MARK_KIND_ANIMATED_MODEL) continue;
    const int j = map[m->surfaceKey.modelIndex & MARK_MODEL_BYTE_INDEX_MASK];
    if (j < 0) {
      FX_FreeMark(s, m);
    } else {
      // Only the index bits change; the bits above them hold the view-model slot.
      m->surfaceKey.modelIndex = static_cast<uint8_t>((m->surfaceKey.modelIndex & ~MARK_MODEL_BYTE_INDEX_MASK) | j);
    }
  }
}

// Moves the marks of one model to another entity, for example when it becomes an entity of its
// own. Nothing happens if the instance doesn't contain the model or an entity number is out of
// range.
void FX_TransferModelMarks(int localClient, int fromEntity, const DObj* modelInstance, int toEntity,
                           const XModel* model) {
  MarkSystem* s = FX_GetMarkSystem(localClient);
  const int lists = static_cast<int>(MARK_ENTITY_LISTS);
  if (!modelInstance || fromEntity < 0 || fromEntity >= lists || toEntity < 0 || toEntity >= lists) return;
  int index = -1;
  for (int j = 0; j < modelInstance->numModels; j++) {
    if (modelInstance->models[j] == model) {
      index = j;
      break;
    }
  }
  if (index < 0) return;
  for (uint32_t i = s->entityListHeads[fromEntity]; i != MARK_NONE;) {
    Mark* m = &s->marks[i];
    i = m->next;
    MarkSurfaceKey& key = m->surfaceKey;
    if (key.kind != MARK_KIND_ANIMATED_MODEL || (key.modelIndex & MARK_MODEL_BYTE_INDEX_MASK) != index) continue;
    FX_MoveMarkToList(s, m, &s->entityListHeads[fromEntity], &s->entityListHeads[toEntity]);
    // On the new entity the marks refer to model 0, while the bits above the index are kept.
    key.modelIndex &= static_cast<uint8_t>(~MARK_MODEL_BYTE_INDEX_MASK);
    key.number = static_cast<uint16_t>(toEntity);
    // Each triangle chunk carries a key of its own, so the mark's new values are copied into the
    // whole chain.
    for (uint32_t c = m->firstTriangleChunk; c != MARK_NONE; c = s->triangleChunks[c].next) {
      MarkSurfaceKey& k = s->triangleChunks[c].surfaceKey;
      k.kind = key.kind;
      k.modelIndex = key.modelIndex;
      k.number = key.number;
      k.surfaceByte = key.surfaceByte;
    }
  }
}

// Walks the free lists to count them. Each loop gives up one past the pool size, so a list that
// runs in a circle still ends, and a mark or chunk count above the pool size reveals it.
MarkPoolCounts FX_CountFreeMarkPools(int localClient) {
  const MarkSystem* s = FX_GetMarkSystem(localClient);
  MarkPoolCounts c = {};
  for (uint32_t i = s->freeMarkHead; i != MARK_NONE && c.freeMarks <= MARK_POOL_MARKS; i = s->marks[i].next)
    c.freeMarks++;
  for (const MarkTriangleChunk* t = s->freeTriangleChunks; t && c.freeTriangleChunks <= MARK_POOL_TRIANGLE_CHUNKS;
       t = FX_NextFreeChunk(t))
    c.freeTriangleChunks++;
  for (const MarkPointChunk* p = s->freePointChunks; p && c.freePointChunks <= MARK_POOL_POINT_CHUNKS;
       p = FX_NextFreeChunk(p))
    c.freePointChunks++;
  for (const MarkVertex* r = FX_GetMarkVertexBlocks(localClient)->freeHead;
       r && c.freeVertexRanges <= MARK_POOL_VERTEX_BLOCKS; r = FX_ReadRange(r).next) {
    c.freeVertexRanges++;
    c.freeVertexBlocks += FX_ReadRange(r).count;
  }
  return c;
}
