/*
 * Records which map cells each entity touches, then uses those records to decide what a visible
 * cell shows. Linking walks a box down the cell lookup tree and sets the entity's bit in the row
 * of each cell reached; a per-entity slot keeps either a radius (model set) or the address of a
 * box (brush set). A cell job later reads one cell's rows, skips entities whose visibility byte is
 * already set and tests the others against the planes of its command. Animated models not yet
 * posed are handed to a worker queue, where the final test, the pose request and the surface
 * adding happen. Links are dropped until the row memory has been set.
 */
#include "render/frontend/r_cell_ents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "collision/cm_dynent.h"
#include "core/config/dvar.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_thread_context.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr uint32_t R_DVAR_HASH_DPVS_QUEUES = 0x26301160;
constexpr int KIND_WORDS = GFX_SCENE_ENTITIES / 32;
// The kinds' blocks lie side by side in one row; if they outgrew it, the last kind would write
// into the next cell's row.
static_assert(GFX_ENTITY_KINDS * KIND_WORDS <= GFX_ENTITY_ROW_WORDS);
// Taken off the box's reach, so a box that only grazes a plane goes to one side. With a reach of
// 10 and the centre 9.9995 in front, 9.9995 > 9.999 sends it to the front alone, and a box of no
// size is never split.
constexpr float LINK_EPSILON = 0.001f;

uint32_t* s_entityRows;

// Entity 0 is the top bit of word 0; entity 33 is word 1, mask 0x40000000.
uint32_t R_Bit(uint32_t index) { return 0x80000000u >> (index & 31); }

bool R_ValidEntity(int kind, int entity) {
  return kind >= 0 && kind < GFX_ENTITY_KINDS && entity >= 0 && entity < GFX_SCENE_ENTITIES;
}

// With 10 cells, cell 3 of the brush set is row 13, so its words start at 13 * 256 = 3328, plus
// the kind's block.
uint32_t* R_EntityRow(const GfxCellWorld* w, int cell, bool brushSet, int kind) {
  return s_entityRows + (size_t{brushSet ? w->cellCount : 0} + static_cast<uint32_t>(cell)) * GFX_ENTITY_ROW_WORDS +
         kind * KIND_WORDS;
}

// Visits every cell the box reaches; stops when the visitor returns true. Returns whether it stopped.
template <typename Visit>
bool R_WalkBox(const GfxCellWorld* w, uint32_t pos, const float* centre, const float* halfSize, Visit& visit) {
  // Local copies, because an axial split shrinks the box on the way down and the caller's box must
  // stay whole.
  float c[3] = {centre[0], centre[1], centre[2]}, h[3] = {halfSize[0], halfSize[1], halfSize[2]};
  // A tree word of 0 is a leaf without a cell, 1 to cellCount is a cell plus one, and anything
  // above is a plane. With 10 cells, 4 means cell 3 and 11 means plane 0.
  const uint32_t leafLimit = w->cellCount + 1;
  // Links only go forward (checked when the map was set), so the walk ends.
  while (pos < w->lookupTreeSize) {
    const uint32_t v = w->lookupTree[pos];
    if (v < leafLimit) return v > 0 && visit(static_cast<int>(v) - 1);
    const uint32_t planeIndex = v - leafLimit;
    if (planeIndex >= w->lookupPlaneCount || pos + 1 >= w->lookupTreeSize) return false;
    const GfxCellLookupPlane& p = w->lookupPlanes[planeIndex];
    // A plane node takes two words and its front child follows at once; the second word is the
    // back child's distance from the node. A node at 6 holding 9 there has its children at 8 and
    // 15.
    const uint32_t front = pos + 2, back = pos + w->lookupTree[pos + 1];
    // A zero or wrapped distance would make the loop revisit words it has already passed.
    if (back <= pos) return false;
    const float s = p.normal[0] * c[0] + p.normal[1] * c[1] + p.normal[2] * c[2] - p.dist;
    // The box's half extent measured along the normal: the centre must be farther from the plane
    // than this for the box to lie on one side.
    const float r = std::fabs(p.normal[0]) * h[0] + std::fabs(p.normal[1]) * h[1] + std::fabs(p.normal[2]) * h[2] -
                    LINK_EPSILON;
    if (s > r) {
      pos = front;
      continue;
    }
    if (-r > s) {
      pos = back;
      continue;
    }
    // Only an axial plane can cut a box into two exact boxes. A sloped plane sends the whole box
    // down both sides, so the walk may report cells that the box only comes near.
    if (p.type <= 2 && p.normal[p.type] != 0.0f) {
      // Split along the axis at the plane: each child gets the part on its side.
      const int a = p.type;
      const float at = p.dist / p.normal[a];
      const float lo = c[a] - h[a], hi = c[a] + h[a];
      // A negative normal turns the sides round: normal -1 and dist -50 put the plane at 50 with
      // the front below it, so a box from 30 to 70 gives 30 to 50 to the front and 50 to 70 to the
      // back.
      const bool frontIsHigh = p.normal[a] > 0.0f;
      const float frontLo = frontIsHigh ? at : lo, frontHi = frontIsHigh ? hi : at;
      const float backLo = frontIsHigh ? lo : at, backHi = frontIsHigh ? at : hi;
      if (frontHi > frontLo) {
        float fc[3] = {c[0], c[1], c[2]}, fh[3] = {h[0], h[1], h[2]};
        fc[a] = 0.5f * (frontLo + frontHi);
        fh[a] = 0.5f * (frontHi - frontLo);
        if (R_WalkBox(w, front, fc, fh, visit)) return true;
      }
      c[a] = 0.5f * (backLo + backHi);
      h[a] = 0.5f * (backHi - backLo);
    } else if (R_WalkBox(w, front, c, h, visit)) {
      return true;
    }
    // The back side goes on in this loop, so recursion deepens only where a box straddles a plane
    // and its front part is walked.
    pos = back;
  }
  return false;
}

template <typename Visit>
void R_ForEachCellOfBox(const float* centre, const float* halfSize, Visit visit) {
  const GfxCellWorld* w = R_GetCellWorld();
  if (!w || !w->lookupTree) return;
  R_WalkBox(w, 0, centre, halfSize, visit);
}

// Needs a valid kind and entity, which the callers check. A box that reaches no cell leaves both
// the linked bit and the slot as they were.
void R_LinkIntoSet(int kind, int entity, const float* centre, const float* halfSize, bool brushSet, uint64_t slot) {
  const GfxCellWorld* w = R_GetCellWorld();
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  if (!w || !s_entityRows || !b->linkedBits[kind]) return;
  bool linked = false;
  R_ForEachCellOfBox(centre, halfSize, [&](int cell) {
    R_EntityRow(w, cell, brushSet, kind)[entity >> 5] |= R_Bit(static_cast<uint32_t>(entity));
    linked = true;
    // Going on after each cell lets the box link to all it reaches; a cell met again through
    // another leaf just sets the same bit.
    return false;
  });
  if (!linked) return;
  b->linkedBits[kind][entity >> 5] |= R_Bit(static_cast<uint32_t>(entity));
  b->entitySlots[kind][entity] = slot;
}

// The radius travels as its raw bits in the low half of the slot, so 1.0f is stored as 0x3F800000
// and comes back exactly.
uint64_t R_RadiusSlot(float radius) {
  uint32_t bits;
  std::memcpy(&bits, &radius, sizeof(bits));
  return bits;
}

float R_SlotRadius(uint64_t slot) {
  const uint32_t bits = static_cast<uint32_t>(slot);
  float radius;
  std::memcpy(&radius, &bits, sizeof(radius));
  return radius;
}

// Bit 1 of the instance's flags: drawn whatever the cells and planes say.
bool R_DObjAlwaysVisible(const GfxSceneDObj* d) { return d->dobj && (d->dobj->flags & DOBJ_FLAG_RENDER_B); }

// These planes add their fourth number, unlike the lookup planes, which subtract dist. The box is
// behind when even its farthest corner is not in front: plane (1, 0, 0, -10) with centre x 5 and
// half size 5 gives 0, which counts as behind. With no planes nothing is behind.
bool R_BoxBehindAny(const float* c, const float* h, const float (*planes)[4], int count) {
  for (int i = 0; i < count; i++) {
    const float* p = planes[i];
    const float reach = std::fabs(p[0]) * h[0] + std::fabs(p[1]) * h[1] + std::fabs(p[2]) * h[2];
    if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] + reach <= 0.0f) return true;
  }
  return false;
}

bool R_SphereBehindAny(const float* c, float radius, const float (*planes)[4], int count) {
  for (int i = 0; i < count; i++) {
    const float* p = planes[i];
    // Written as a negated test so that a NaN in the origin or radius counts as behind.
    if (!(p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] + radius > 0.0f)) return true;
  }
  return false;
}

// Calls visit for every set bit of the row's first `words` words, in increasing order.
template <typename Visit>
void R_ForEachSetBit(const uint32_t* row, uint32_t words, Visit visit) {
  for (uint32_t w = 0; w < words; w++) {
    // Works on a copy of the word and strips the top set bit each round. The loop condition also
    // keeps zero away from __builtin_clz, whose result is undefined for it.
    for (uint32_t bits = row[w]; bits; bits &= ~(0x80000000u >> __builtin_clz(bits))) {
      visit(w * 32 + static_cast<uint32_t>(__builtin_clz(bits)));
    }
  }
}

// The job's cell and slot, or false when the record names neither. Jobs look at the map only
// once they know it has something for them.
bool R_CheckCellJob(const GfxCellEntCmd* cmd, const GfxCellWorld** world) {
  *world = R_GetCellWorld();
  return *world && cmd->cell < (*world)->cellCount && cmd->viewType < GFX_FRUSTUM_SLOTS;
}

}  // namespace

// Keeps the pointer only: the rows are neither copied nor cleared here, and they have to outlive
// their use by links and jobs.
void R_SetEntityCellRows(uint32_t* rows) { s_entityRows = rows; }

void R_LinkEntityBox(int kind, int entity, const GfxEntityBox* box) {
  if (!R_ValidEntity(kind, entity)) return;
  // Clears both sets first. The entity has one slot per kind, holding an address for the brush set
  // and radius bits for the model set, so a bit left behind in the other set would have the cell
  // job read one as the other.
  R_UnlinkEntity(kind, entity);
  // The slot keeps the box's address, not its contents, so the box must stay in place while the
  // entity is linked. Changing its numbers alters the plane test at once but the cell rows only on
  // the next link.
  R_LinkIntoSet(kind, entity, box->centre, box->halfSize, true, reinterpret_cast<uintptr_t>(box));
}

void R_LinkEntitySphere(int kind, int entity, const float* origin, float radius) {
  if (!R_ValidEntity(kind, entity)) return;
  R_UnlinkEntity(kind, entity);
  // The tree walk takes boxes, so the sphere is linked by the cube around it; the slot keeps the
  // true radius for the later sphere test.
  const float h[3] = {radius, radius, radius};
  R_LinkIntoSet(kind, entity, origin, h, false, R_RadiusSlot(radius));
}

// Skips the tree walk, so the entity is considered in whichever cell is seen. The radius still
// counts in the portal plane tests.
void R_LinkEntityAllCells(int kind, int entity, float radius) {
  const GfxCellWorld* w = R_GetCellWorld();
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  if (!R_ValidEntity(kind, entity) || !w || !s_entityRows || !b->linkedBits[kind]) return;
  for (uint32_t c = 0; c < w->cellCount; c++) {
    R_EntityRow(w, static_cast<int>(c), false, kind)[entity >> 5] |= R_Bit(static_cast<uint32_t>(entity));
  }
  b->linkedBits[kind][entity >> 5] |= R_Bit(static_cast<uint32_t>(entity));
  b->entitySlots[kind][entity] = R_RadiusSlot(radius);
}

void R_UnlinkEntity(int kind, int entity) {
  const GfxCellWorld* w = R_GetCellWorld();
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  if (!R_ValidEntity(kind, entity) || !b->linkedBits[kind]) return;
  b->linkedBits[kind][entity >> 5] &= ~R_Bit(static_cast<uint32_t>(entity));
  if (!w || !s_entityRows) return;
  // Nothing records which cells an entity was linked to, so both rows of each cell are cleared.
  // The slot keeps its old value, which the scene job reads only for entities with a row bit.
  for (uint32_t c = 0; c < w->cellCount; c++) {
    for (bool brushSet : {false, true}) {
      R_EntityRow(w, static_cast<int>(c), brushSet, kind)[entity >> 5] &= ~R_Bit(static_cast<uint32_t>(entity));
    }
  }
}

void R_ResetEntityCellLinks(int kind) {
  if (kind < 0 || kind >= GFX_ENTITY_KINDS) return;
  const GfxCellWorld* w = R_GetCellWorld();
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  if (w && s_entityRows) {
    // Steps over whole rows but clears just this kind's block, leaving the links of the other
    // kinds alone. Twice the cell count covers the model set and the brush set.
    for (uint32_t row = 0; row < 2 * w->cellCount; row++) {
      std::memset(s_entityRows + size_t{row} * GFX_ENTITY_ROW_WORDS + kind * KIND_WORDS, 0, KIND_WORDS * sizeof(uint32_t));
    }
  }
  if (b->linkedBits[kind]) {
    std::memset(b->linkedBits[kind], 0, GFX_SCENE_ENTITIES / 8);
    std::memset(b->entitySlots[kind], 0, GFX_SCENE_ENTITIES * sizeof(uint64_t));
  }
}

bool R_EntityLinkedInCell(int kind, int entity, int cell, bool brushSet) {
  const GfxCellWorld* w = R_GetCellWorld();
  if (!R_ValidEntity(kind, entity) || !w || !s_entityRows || cell < 0 || static_cast<uint32_t>(cell) >= w->cellCount) {
    return false;
  }
  return R_EntityRow(w, cell, brushSet, kind)[entity >> 5] & R_Bit(static_cast<uint32_t>(entity));
}

void R_ClearItemCellBits(uint32_t item, uint32_t* matrix, uint32_t wordsPerRow) {
  const GfxCellWorld* w = R_GetCellWorld();
  // An item past the row's width would land in the next cell's row: item 70 needs word 2, which a
  // row of 2 words lacks.
  if (!w || !matrix || item / 32 >= wordsPerRow) return;
  for (uint32_t c = 0; c < w->cellCount; c++) matrix[size_t{c} * wordsPerRow + item / 32] &= ~R_Bit(item);
}

void R_LinkBoxToCellRows(uint32_t item, const float* centre, const float* halfSize, uint32_t* matrix,
                         uint32_t wordsPerRow) {
  // Old bits go first, so an item that has moved does not stay in the cells it left.
  R_ClearItemCellBits(item, matrix, wordsPerRow);
  if (!matrix || item / 32 >= wordsPerRow) return;
  R_ForEachCellOfBox(centre, halfSize, [&](int cell) {
    matrix[size_t(cell) * wordsPerRow + item / 32] |= R_Bit(item);
    return false;
  });
}

// Walks the tree afresh instead of reading the rows, so the answer holds for the box given here
// and not for the one last linked.
bool R_EntityTouchesCell(const float* centre, const float* halfSize, int cell) {
  bool touches = false;
  R_ForEachCellOfBox(centre, halfSize, [&](int reached) {
    touches = reached == cell;
    return touches;  // the first leaf that is the cell ends the walk
  });
  return touches;
}

void R_SetSlotVisible(int entity, int slot) {
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  if (entity < 0 || entity >= GFX_SCENE_ENTITIES || slot < 0 || slot >= GFX_ENTITY_VIS_SLOTS) return;
  if (b->slotVisibility[slot]) b->slotVisibility[slot][entity] = GFX_SLOT_VISIBLE;
}

int R_DpvsEntQueueType(int contextIndex) {
  // The setting admits 0 and a foreign thread has context -1: both still land on a queue.
  const Dvar* setting = Dvar_FindByHash(R_DVAR_HASH_DPVS_QUEUES);
  const int queues = setting ? std::clamp(Dvar_GetInt(setting), 1, GFX_DPVS_ENT_QUEUES) : GFX_DPVS_ENT_QUEUES;
  // With 4 queues, context 5 goes to queue 1; a setting of 0 is raised to 1 and sends everything
  // to queue 0.
  return WRKCMD_DPVS_ENT_0 + (contextIndex < 0 ? 0 : contextIndex % queues);
}

namespace {

// Marks each item of the cell's row in one of the map's dynamic-entity matrices that is not yet
// visible in the job's slot and that `seen` finds in front of the job's planes.
template <typename Seen>
void R_MarkDynItems(const GfxCellEntCmd* cmd, const uint32_t* matrix, uint32_t wordsPerRow, uint32_t count,
                    uint8_t* const* slotVis, Seen seen) {
  const GfxCellWorld* w;
  if (!matrix || !R_CheckCellJob(cmd, &w)) return;
  uint8_t* visible = slotVis[cmd->viewType];
  if (!visible) return;
  // Rounds up to whole words, so 40 items take 2, but never reads past the row.
  const uint32_t words = std::min(wordsPerRow, (count + 31) / 32);
  R_ForEachSetBit(matrix + size_t{cmd->cell} * wordsPerRow, words, [&](uint32_t item) {
    // The last word can have bits beyond the count, hence the range check. An item seen through
    // several cells is tested until one test passes, and later jobs then skip it.
    if (item < count && visible[item] != GFX_SLOT_VISIBLE && seen(item)) visible[item] = GFX_SLOT_VISIBLE;
  });
}

}  // namespace

void R_CellDynBrushJob(const void* record) {
  const auto* cmd = static_cast<const GfxCellEntCmd*>(record);
  const GfxSceneMapBuffers* map = R_GetSceneMapBuffers();
  // The boxes are checked here because the test below indexes them by item without looking again.
  if (!map || !map->dynBrushBoxes) return;
  R_MarkDynItems(cmd, map->dynBrushCellBits, map->dynBrushCellWords, map->dynBrushCount, map->dynBrushVis,
                 [&](uint32_t b) {
                   const GfxEntityBox& box = map->dynBrushBoxes[b];
                   return !R_BoxBehindAny(box.centre, box.halfSize, cmd->planes, cmd->planeCount);
                 });
}

void R_CellDynModelJob(const void* record) {
  const auto* cmd = static_cast<const GfxCellEntCmd*>(record);
  const GfxSceneMapBuffers* map = R_GetSceneMapBuffers();
  if (!map || !map->dynModelPoses) return;
  R_MarkDynItems(cmd, map->dynModelCellBits, map->dynModelCellWords, map->dynModelRecordCount, map->dynModelVis,
                 [&](uint32_t m) {
                   // The sphere comes from the item's current pose, while the row bits date from
                   // the last time the item was linked.
                   const DynEntityPose& pose = map->dynModelPoses[m];
                   return !R_SphereBehindAny(pose.origin, pose.radius, cmd->planes, cmd->planeCount);
                 });
  // The per-frame dynamic-model buffer update takes the row here once the back end has one.
}

void R_CellSceneEntJob(const void* record) {
  const auto* cmd = static_cast<const GfxCellEntCmd*>(record);
  const GfxCellWorld* w;
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  if (!s_entityRows || !R_CheckCellJob(cmd, &w) || !b->slotVisibility[cmd->viewType]) return;
  const int kind = 0;  // the current local client's
  uint8_t* visible = b->slotVisibility[cmd->viewType];
  // The frustum's planes come first in the list and the portals' follow: with 9 planes of which 5
  // are the frustum's, the last 4 are portal planes. The minimum keeps the portal count from going
  // negative.
  const int frustum = std::min(cmd->frustumPlaneCount, cmd->planeCount);
  const float(*portalPlanes)[4] = cmd->planes + frustum;
  const int portalCount = cmd->planeCount - frustum;
  const GfxSceneLists* lists = R_GetSceneLists();
  const uint32_t dobjs = std::min<uint32_t>(lists->dobjCount, GFX_MAX_SCENE_DOBJS);
  const uint32_t models = std::min<uint32_t>(lists->publishedModelCount, GFX_MAX_SCENE_MODELS);
  R_ForEachSetBit(R_EntityRow(w, static_cast<int>(cmd->cell), false, kind), KIND_WORDS, [&](uint32_t e) {
    // A non-zero byte means this slot has already dealt with the entity, perhaps through another
    // cell.
    if (visible[e] != 0) return;
    const float radius = R_SlotRadius(b->entitySlots[kind][e]);
    const uint16_t di = b->sceneDObjIndex ? b->sceneDObjIndex[e] : GFX_NO_SCENE_ENTRY;
    if (di < dobjs && lists->dobjs[di].dobj) {
      GfxSceneDObj* d = const_cast<GfxSceneDObj*>(&lists->dobjs[di]);
      // The sphere against the few portal planes is the cheaper test and goes first; the box
      // against all planes follows only if the sphere passes.
      if (!R_DObjAlwaysVisible(d) && (R_SphereBehindAny(d->origin, radius, portalPlanes, portalCount) ||
                                      R_BoxBehindAny(d->boxCentre, d->boxHalfSize, cmd->planes, cmd->planeCount))) {
        return;
      }
      // The job carries the address of the planes, not a copy, so they must still be there when a
      // queued test runs.
      const GfxDpvsEntCmd job = {d, cmd->planes, cmd->planeCount, static_cast<uint16_t>(cmd->cell), cmd->viewType, 0,
                                 visible};
      // A model still waiting for its pose is tested later, on one of the six queues.
      if (d->skinningState < GFX_SKIN_POSED) {
        R_AddWorkerCmd(R_DpvsEntQueueType(R_GetThreadContextIndex()), &job);
      } else {
        R_DpvsEntJob(&job);
      }
      // An entity with an animated model ends here, even when only queued, and is not looked up as
      // a plain model as well.
      return;
    }
    const uint16_t mi = b->sceneModelIndex ? b->sceneModelIndex[e] : GFX_NO_SCENE_ENTRY;
    if (mi >= models) return;
    // A plain model is tested by its sphere and against the portal planes alone; the frustum
    // planes are not consulted here.
    if (R_SphereBehindAny(lists->models[mi].origin, radius, portalPlanes, portalCount)) return;
    visible[e] = GFX_SLOT_VISIBLE;
  });
  R_ForEachSetBit(R_EntityRow(w, static_cast<int>(cmd->cell), true, kind), KIND_WORDS, [&](uint32_t e) {
    if (visible[e] != 0) return;
    // In the brush set the slot is the box address stored by the link, not a radius.
    const auto* box = reinterpret_cast<const GfxEntityBox*>(static_cast<uintptr_t>(b->entitySlots[kind][e]));
    if (!box || R_BoxBehindAny(box->centre, box->halfSize, portalPlanes, portalCount)) return;
    visible[e] = GFX_SLOT_VISIBLE;
  });
}

void R_DpvsEntJob(const void* record) {
  GfxDpvsEntCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  GfxSceneDObj* d = cmd.model;
  if (!d || !d->dobj || !cmd.visibility) return;
  // The row bit only says that the entity was linked to this cell, so the present box is walked
  // through the tree again. A model flagged as always visible skips both tests.
  if (!R_DObjAlwaysVisible(d) && (R_BoxBehindAny(d->boxCentre, d->boxHalfSize, cmd.planes, cmd.planeCount) ||
                                  !R_EntityTouchesCell(d->boxCentre, d->boxHalfSize, cmd.cell))) {
    // A rejected model still reports its pose as used.
    if (d->pose) g_rClientGame.poseMarkUsed(const_cast<GfxEntityPose*>(d->pose));
    return;
  }
  // The pose is asked for before the surfaces are added, and the visibility byte is written last.
  g_rClientGame.requestPose(d, true);
  R_AddSkinnedEntitySurfaces(d);
  // The entity number is the 12 bits above the low 8: a word of 0x12345 gives 0x123, entity 291.
  const uint32_t entity = (d->entityWord >> 8) & 0xFFF;
  if (entity < GFX_SCENE_ENTITIES) cmd.visibility[entity] = GFX_SLOT_VISIBLE;
}

void R_BindCellEntityJobs() {
  R_SetWorkerCmdHandler(WRKCMD_CELL_DYN_BRUSH, R_CellDynBrushJob);
  R_SetWorkerCmdHandler(WRKCMD_CELL_DYN_MODEL, R_CellDynModelJob);
  R_SetWorkerCmdHandler(WRKCMD_CELL_SCENE_ENT, R_CellSceneEntJob);
  // The queues' command types must be consecutive, since both this loop and R_DpvsEntQueueType add
  // the queue number to the first.
  for (int q = 0; q < GFX_DPVS_ENT_QUEUES; q++) R_SetWorkerCmdHandler(WRKCMD_DPVS_ENT_0 + q, R_DpvsEntJob);
}
