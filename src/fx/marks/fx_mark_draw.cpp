/*
 * Turns stored marks into draw surfaces, vertices and indices in the renderer's mark buffers. Each
 * producer (the world job, the static model and entity job, the glass pass) opens the buffers
 * through FX_RunProducer, which lends a running index count to FX_WalkMarkList. The walker skips
 * or places marks by the kind of list, and FX_DrawMark reserves space, emits triangles split into
 * runs by surface key, then writes the vertices. The running count and the mark system's pending
 * index join successive marks into one stream, so the lists must be walked one after another
 * between the producer's begin and end.
 */
#include "fx/marks/fx_mark_draw.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "core/math/math_vector.h"
#include "fx/fx_client_game.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_dvars.h"
#include "fx/fx_system.h"
#include "fx/fx_view.h"
#include "fx/marks/fx_mark_place.h"
#include "fx/marks/fx_mark_verts.h"
#include "render/draw/r_entity_mark_verts.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_mark_surfs.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_workers.h"

namespace {

// The kind picks the skip test in FX_SkipMark and the vertex writer in FX_WriteMarkVerts. A kind
// with no case of its own falls to the defaults there, which skip nothing and dereference the
// walk's transform.
enum MarkListKind : uint8_t {
  LIST_WORLD,
  LIST_STATIC_MODEL,
  LIST_GLASS,
  LIST_BRUSH,
  LIST_RIGID,
  LIST_SKINNED,
  LIST_VIEW_MODEL,
};

// What a walker applies to every mark of its list.
struct MarkListWalk {
  MarkListKind kind;
  const FxView* view;  // world list culling
  uint16_t u16Override;
  uint8_t u8Override;
  uint32_t u32Override;
  // Brush, rigid and view model lists share one matrix for the whole walk. The skinned list starts
  // with null and gets a matrix per mark, set before the vertex writer reads it.
  const Mat43* transform;  // entity lists
  const DObj* modelInstance;
  float side;              // glass
  const float* offset;     // glass
};

// Submits the indices gathered in the run as one draw surface. The radius travels as its raw bit
// pattern and not as a converted integer, so 1.0f is passed as 0x3F800000.
void FX_FlushRun(MarkDrawRun* run, const Mark* mark, bool placed) {
  static const float kZero[3] = {0, 0, 0};
  const float radius = placed ? mark->radius : 0.0f;
  uint32_t radiusWord;
  std::memcpy(&radiusWord, &radius, sizeof(radiusWord));
  R_AddMarkDrawSurf(run->material, &run->key, reinterpret_cast<uintptr_t>(run->indexPointer), run->indexCount,
                    placed ? mark->origin : kZero, radiusWord);
}

// The brush, rigid and skinned walks all start from the same per-entity list, which is why they
// filter by kind: a mark of the other kind needs another vertex writer and transform.
bool FX_SkipMark(const MarkSystem*, const Mark& m, const MarkListWalk& w) {
  switch (w.kind) {
    case LIST_WORLD:
      // A null view means no culling, so every mark of the world list is then drawn.
      return w.view && FX_SphereOutsideView(w.view, static_cast<int>(w.view->planeCount), m.origin, m.radius);
    case LIST_BRUSH:
      return m.surfaceKey.kind != MARK_KIND_BRUSH_MODEL;
    case LIST_RIGID:
      if (m.surfaceKey.kind != MARK_KIND_ANIMATED_MODEL) return true;
      return w.modelInstance && DObj_TestBone(w.modelInstance->hidePartBits, m.surfaceKey.surfaceByte);
    case LIST_VIEW_MODEL:
    case LIST_SKINNED:
      return m.surfaceKey.kind != MARK_KIND_ANIMATED_MODEL;
    default:
      return false;
  }
}

void FX_WriteMarkVerts(MarkSystem* s, Mark* m, const MarkDrawRun& run, const MarkListWalk& w, uint16_t first) {
  switch (w.kind) {
    case LIST_WORLD:
    case LIST_STATIC_MODEL:
      // The run's key is the one left by the mark's last chunk, so this choice is valid only after
      // FX_EmitMarkTriangles has filled the run.
      if (run.key.kind == MARK_KIND_WORLD) {
        FX_WriteWorldMarkVerts(s, m, first);
      } else if (run.key.kind == MARK_KIND_WORLD_LAYERED) {
        FX_WriteLayeredWorldMarkVerts(s, m, first);
      } else {
        FX_WriteModelMarkVerts(s, m, first);
      }
      return;
    case LIST_GLASS:
      FX_WriteGlassMarkVerts(s, m, first, w.side, w.offset);
      return;
    default:
      if (m->surfaceKey.kind == MARK_KIND_BRUSH_MODEL) {
        FX_WriteBrushMarkVerts(s, m, first, *w.transform);
      } else {
        FX_WriteTransformedModelMarkVerts(s, m, first, *w.transform);
      }
  }
}

// One mark drawn; false when it did not fit (it is freed and its list waits for next frame).
bool FX_DrawMark(MarkSystem* s, Mark* m, const MarkListWalk& w, uint32_t* indexCount) {
  const uint32_t c0 = *indexCount;
  const uint32_t c1 = c0 + 3u * m->triangleCount;
  // Space is reserved in pairs of indices, and an odd total leaves half a pair for the next mark.
  // From 0, one triangle gives c1 = 3 and 4 slots; the next goes from 3 to 6 and needs only 2
  // more.
  const uint32_t slots = (((c1 + 1) >> 1) - ((c0 + 1) >> 1)) * 2;
  uint16_t first = 0;
  uint16_t* indices = nullptr;
  if (!R_AllocMarkVertsAndIndices(m->pointCount, &first, slots, &indices)) {
    FX_FreeMark(s, m);
    return false;
  }
  *indexCount = c1;
  m->drawStamp = s->time;
  MarkDrawRun run;
  // An odd start means the previous mark's last pair still has its second slot free, so this mark
  // begins one slot before its own allocation. This relies on allocations of one producer being
  // contiguous.
  FX_EmitMarkTriangles(s, m, first, (c0 & 1) ? indices - 1 : indices, &run, w.u16Override, w.u8Override,
                       w.u32Override);
  // The emitter flushes a run only when the key changes, so the last run is still open here and
  // has to be submitted.
  FX_FlushRun(&run, m, w.kind == LIST_WORLD || w.kind == LIST_STATIC_MODEL);
  FX_WriteMarkVerts(s, m, run, w, first);
  return true;
}

void FX_WalkMarkList(MarkSystem* s, uint32_t first, const MarkListWalk& w, uint32_t* indexCount) {
  for (uint32_t i = first; i != MARK_NONE;) {
    Mark* m = &s->marks[i];
    i = m->next;
    if (w.kind == LIST_GLASS) {
      GlassMarkPane pane;
      if (!g_fxClientGame.glassMarkPane(m->surfaceKey.number, &pane) || !pane.drawn) continue;
      MarkListWalk glass = w;
      float diff[3], offset[3];
      Vec3_Sub(w.view->origin, pane.origin, diff);
      // The side is that of the plane the viewer stands on, zero distance counting as the front.
      // With thickness 0.5 and normal (0, 0, 1), a viewer below gives side -1 and offset (0, 0,
      // -0.5).
      glass.side = Vec3_Dot(diff, pane.normal) >= 0 ? 1.0f : -1.0f;
      for (int k = 0; k < 3; k++) offset[k] = glass.side * pane.thickness * pane.normal[k];
      glass.offset = offset;
      glass.u16Override = pane.owner;
      glass.u8Override = pane.drawByte;
      if (!FX_DrawMark(s, m, glass, indexCount)) return;
      continue;
    }
    if (FX_SkipMark(s, *m, w)) continue;
    if (w.kind == LIST_SKINNED) {
      // Each mark follows its own bone; a hidden bone or one not posed this frame hides it.
      const int bone = FX_GetMarkBoneIndex(m, w.modelInstance);
      const DObjAnimMat* skeleton = DObj_GetSkelMatrices(w.modelInstance);
      if (bone < 0 || !skeleton || DObj_TestBone(w.modelInstance->hidePartBits, bone) ||
          !DObj_IsBoneCalculated(w.modelInstance, bone))
        continue;
      Mat43 transform;
      FX_GetMarkBoneTransform(m, w.modelInstance, &skeleton[bone], w.view ? w.view->offset : nullptr, transform);
      MarkListWalk skinned = w;
      skinned.transform = &transform;
      if (!FX_DrawMark(s, m, skinned, indexCount)) return;
      continue;
    }
    if (!FX_DrawMark(s, m, w, indexCount)) return;
  }
}

// The producer's frame around its walk: begin, the index stream closed with its pending index,
// end.
template <typename Walk>
void FX_RunProducer(MarkSystem* s, Walk&& walk) {
  if (!R_BeginMarkBuffers()) return;
  // The pending index is kept in the mark system, one for all its producers, so a stream must
  // start with it clear and two streams of one system must not interleave.
  s->pendingIndexFlag = 0;
  uint32_t indexCount = 0;
  walk(&indexCount);
  if (s->pendingIndexFlag) {
    uint16_t* end = nullptr;
    // A request for zero indices yields the position just past the last reserved pair. After a
    // single triangle, slots 0 and 1 are written; the held third index goes to slot 2 and a zero
    // pads slot 3.
    if (R_AllocMarkIndices(0, &end)) {
      end[-2] = s->pendingIndex;
      end[-1] = 0;
    }
    s->pendingIndexFlag = 0;
  }
  R_EndMarkBuffers();
}

bool FX_StaticModelVisible(const DynMarkVertsJob* job, uint16_t model) {
  if (!job->visibleStaticModels || model >= job->staticModelCount) return false;
  // Bits run from the most significant down: model 33 is in word 1 under the mask 0x40000000.
  return (job->visibleStaticModels[model >> 5].load(std::memory_order_relaxed) & (0x80000000u >> (model & 31))) != 0;
}

void FX_DynMarkVertsWorkerCmd(const void* record) {
  GfxDynMarkVertsCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  DynMarkVertsJob job = {};
  // The job is set up when the worker runs the command, so the dvars and the visibility data are
  // read at that time and not when the command was queued.
  FX_SetupDynMarkVertsJob(static_cast<int>(cmd.localClient), &job);
  FX_DynMarkVertsJob(&job);
}

}  // namespace

// Writes an even number of indices per call by holding back every second triangle's predecessor's
// last index. The first triangle stores two and keeps the third; the next stores that one at
// at[-1] followed by its own three, making six. runCount must already include the held index.
void FX_EmitMarkTriangleIndices(MarkSystem* system, uint16_t* runStart, uint32_t runCount, const uint16_t* indices) {
  uint16_t* at = runStart + runCount;
  if (!system->pendingIndexFlag) {
    at[0] = indices[0];
    at[1] = indices[1];
    system->pendingIndex = indices[2];
    system->pendingIndexFlag = 1;
    return;
  }
  at[-1] = system->pendingIndex;
  at[0] = indices[0];
  at[1] = indices[1];
  at[2] = indices[2];
  system->pendingIndexFlag = 0;
}

void FX_EmitMarkTriangles(MarkSystem* system, const Mark* mark, uint16_t firstVertex, uint16_t* indexPointer,
                          MarkDrawRun* run, uint16_t u16Override, uint8_t u8Override, uint32_t u32Override) {
  run->material = mark->material;
  // No run is open yet: the filler key makes the first chunk's key differ, and with indexCount at
  // 0 nothing is flushed for it.
  std::memset(&run->key, 0xFF, sizeof(run->key));
  run->indexPointer = indexPointer;
  run->indexCount = 0;
  uint32_t written = 0;
  // The mark's triangle count bounds the loop as well as the chain's end, since the last chunk may
  // be only partly used.
  for (uint32_t c = mark->firstTriangleChunk; c != MARK_NONE && written < mark->triangleCount;
       c = system->triangleChunks[c].next) {
    const MarkTriangleChunk& chunk = system->triangleChunks[c];
    MarkSurfaceKey key = chunk.surfaceKey;
    if (u16Override) key.number = u16Override;
    if (u8Override != MARK_NO_BYTE_OVERRIDE) key.surfaceByte2 = u8Override;
    if (u32Override) key.surfaceWord = u32Override;
    if (!FX_MarkKeysEqual(key, run->key)) {
      if (run->indexCount) {
        FX_FlushRun(run, mark, true);
        run->indexPointer += run->indexCount;
        run->indexCount = 0;
      }
      run->key = key;
    }
    for (uint32_t t = 0; t < chunk.triangleCount && written < mark->triangleCount; t++, written++) {
      // Chunk indices count from the mark's own first point: with firstVertex 100, the triangle
      // (0, 1, 2) becomes (100, 101, 102).
      const uint16_t tri[3] = {static_cast<uint16_t>(firstVertex + chunk.indices[t][0]),
                               static_cast<uint16_t>(firstVertex + chunk.indices[t][1]),
                               static_cast<uint16_t>(firstVertex + chunk.indices[t][2])};
      FX_EmitMarkTriangleIndices(system, run->indexPointer, run->indexCount, tri);
      run->indexCount += 3;
    }
  }
}

void FX_MarkVertsJob(const void* job) {
  const FxVertJobContext record = FX_ReadVertJob(job);
  if (!FX_DvarEnabled(FX_DVAR_HASH_MARKS) || !record.marks) return;
  MarkSystem* s = static_cast<MarkSystem*>(record.marks);
  const MarkListWalk walk = {LIST_WORLD, record.system ? &record.system->cullView : nullptr, 0,
                             MARK_NO_BYTE_OVERRIDE, 0, nullptr, nullptr, 1.0f, nullptr};
  FX_RunProducer(s, [&](uint32_t* count) { FX_WalkMarkList(s, s->worldListHead, walk, count); });
}

void FX_SetupDynMarkVertsJob(int localClient, DynMarkVertsJob* job) {
  job->localClient = static_cast<uint32_t>(localClient);
  job->effects = FX_GetSystem(localClient);
  job->marks = FX_GetMarkSystem(localClient);
  job->marksOn = FX_DvarEnabled(FX_DVAR_HASH_MARKS);
  job->staticModelMarksOn = FX_DvarEnabled(FX_DVAR_HASH_STATIC_MODEL_MARKS);
  job->entityMarksOn = FX_DvarEnabled(FX_DVAR_HASH_ENTITY_MARKS);
  // The main view's visible static models, which its culling jobs finished before this job.
  const GfxWorldVisData* vis = R_GetWorldVisData();
  job->visibleStaticModels = vis ? vis->staticModelBits[0] : nullptr;
  // Without the main view's bits the count is zero, which makes the job pass over static models
  // altogether.
  job->staticModelCount = vis && vis->staticModelBits[0] ? vis->staticModelCount : 0;
}

void FX_DynMarkVertsJob(const DynMarkVertsJob* job) {
  if (!job->marksOn || !(job->staticModelMarksOn || job->entityMarksOn)) return;
  MarkSystem* s = job->marks;
  FX_RunProducer(s, [&](uint32_t* count) {
    if (job->staticModelMarksOn && job->staticModelCount) {
      const MarkListWalk walk = {LIST_STATIC_MODEL, nullptr, 0, MARK_NO_BYTE_OVERRIDE, 0, nullptr, nullptr, 1.0f,
                                 nullptr};
      for (uint32_t i = 0; i < MARK_POOL_MARKS; i++) {
        const Mark& m = s->marks[i];
        // Static models have no stored list heads. A head is recognised in the pool as a live mark
        // (stamp not MARK_NONE) with no predecessor, and the walk from it covers the rest of that
        // model's marks.
        if (m.drawStamp == MARK_NONE || m.prev != MARK_NONE || m.surfaceKey.kind != MARK_KIND_STATIC_MODEL) continue;
        if (FX_StaticModelVisible(job, m.surfaceKey.number)) FX_WalkMarkList(s, i, walk, count);
      }
    }
    if (job->entityMarksOn) {
      const FxView* view = job->effects ? &job->effects->cullView : nullptr;
      // The same running count goes on into the entity lists; restarting it would lose the parity
      // that tells the next mark where its first index belongs.
      R_GenerateEntityMarkVerts(s, view, job, count, 0);
    }
  });
}

void FX_GenerateGlassMarkVerts(int localClient) {
  if (!FX_DvarEnabled(FX_DVAR_HASH_MARKS)) return;
  MarkSystem* s = FX_GetMarkSystem(localClient);
  const EffectSystem* effects = FX_GetSystem(localClient);
  // The walker reads the view's origin for each drawn pane, so the glass list cannot be walked
  // without an effect system.
  if (s->glassListHead == MARK_NONE || !effects) return;
  const MarkListWalk walk = {LIST_GLASS, &effects->cullView, 0, MARK_NO_BYTE_OVERRIDE, 0, nullptr, nullptr, 1.0f,
                             nullptr};
  FX_RunProducer(s, [&](uint32_t* count) { FX_WalkMarkList(s, s->glassListHead, walk, count); });
}

void FX_GenerateBrushEntityMarkVerts(MarkSystem* system, const FxView* view, int entityNumber, uint32_t* indexCount,
                                     uint8_t brushDrawByte, const FxFrame* pose) {
  if (entityNumber < 0 || entityNumber >= static_cast<int>(MARK_ENTITY_LISTS)) return;
  const uint32_t head = system->entityListHeads[entityNumber];
  if (head == MARK_NONE) return;
  Mat43 transform;
  FX_FrameToMatrix(pose, nullptr, transform);
  const MarkListWalk walk = {LIST_BRUSH, view, 0, brushDrawByte, 0, &transform, nullptr, 1.0f, nullptr};
  FX_WalkMarkList(system, head, walk, indexCount);
}

void FX_GenerateRigidModelMarkVerts(MarkSystem* system, const FxView* view, int entityNumber, uint32_t* indexCount,
                                    uint16_t drawShort, uint8_t drawByte, uint32_t drawWord, const FxFrame* pose,
                                    const DObj* modelInstance) {
  if (entityNumber < 0 || entityNumber >= static_cast<int>(MARK_ENTITY_LISTS)) return;
  const uint32_t head = system->entityListHeads[entityNumber];
  if (head == MARK_NONE) return;
  Mat43 transform;
  FX_FrameToMatrix(pose, nullptr, transform);
  const MarkListWalk walk = {LIST_RIGID, view, drawShort, drawByte, drawWord, &transform, modelInstance, 1.0f,
                             nullptr};
  FX_WalkMarkList(system, head, walk, indexCount);
}

void FX_GenerateEntityModelMarkVerts(MarkSystem* system, const FxView* view, int entityNumber, uint32_t* indexCount,
                                     uint16_t drawShort, uint8_t drawByte, uint32_t drawWord, DObj* modelInstance) {
  if (entityNumber < 0 || entityNumber >= static_cast<int>(MARK_ENTITY_LISTS) || !modelInstance) return;
  const uint32_t head = system->entityListHeads[entityNumber];
  if (head == MARK_NONE) return;
  const MarkListWalk walk = {LIST_SKINNED, view, drawShort, drawByte, drawWord, nullptr, modelInstance, 1.0f, nullptr};
  // The lock spans the whole walk because hidden bits, bone matrices and the posed state are read
  // from the instance again for each mark.
  DObj_Lock(modelInstance);
  FX_WalkMarkList(system, head, walk, indexCount);
  DObj_Unlock(modelInstance);
}

void FX_GenerateViewModelMarkVerts(MarkSystem* system, const FxView* view, uint32_t slot, uint32_t* indexCount,
                                   uint16_t drawShort, uint8_t drawByte, uint32_t drawWord, const DObj*) {
  // The renderer passes slot 0: the other slots' marks are kept but never drawn.
  if (slot != 0) return;
  const uint32_t head = system->slotListHeads[0];
  if (head == MARK_NONE) return;
  // View model marks go through the same transformed writer as rigid ones, which needs a matrix,
  // so they get one that changes nothing.
  static const Mat43 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  const MarkListWalk walk = {LIST_VIEW_MODEL, view, drawShort, drawByte, drawWord, &kIdentity, nullptr, 1.0f, nullptr};
  FX_WalkMarkList(system, head, walk, indexCount);
}

void FX_BindMarkJobs() {
  R_SetWorkerCmdHandler(WRKCMD_MARK_VERTS, FX_MarkVertsJob);
  R_SetWorkerCmdHandler(WRKCMD_DYN_MARK_VERTS, FX_DynMarkVertsWorkerCmd);
}

void FX_QueueMarkVertsJob(EffectSystem* system) {
  FxVertJobContext ctx;
  FX_BuildVertJobContext(system, &ctx);
  FX_QueueVertJob(WRKCMD_MARK_VERTS, &ctx);
}
