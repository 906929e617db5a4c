// The glass system: its settings and random cursor, the shape pool and its vertex words, the cell
// links and the pane operations and queries.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "cgame/glass/cg_glass_local.h"
#include "cgame/glass/cg_glass_states.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "fx/fx_dvars.h"
#include "fx/fx_effect_def.h"
#include "fx/marks/fx_marks.h"
#include "physics/phys_body.h"
#include "physics/phys_joint.h"
#include "render/frontend/r_cell_ents.h"
#include "render/frontend/r_cells.h"

namespace {

// Null while no map with glass is current. The memory belongs to the loaded map asset, so this
// pointer is dropped at shutdown and not freed.
GlassSystem* s_glassSystem;
// Index of the last table entry read, not of the next one. It starts at zero, so the first draw
// reads entry 1.
uint32_t s_glassRandomCursor;

struct GlassDvarFallback {
  uint32_t hash;
  float value[2];
};
// Read while the settings are not registered: the registered defaults.
constexpr GlassDvarFallback kGlassDvarDefaults[] = {
    {GLASS_DVAR_SHARD_HITS, {1, 0}},          {GLASS_DVAR_LAUNCH_SPEED, {200, 400}},
    {GLASS_DVAR_LAUNCH_SPIN, {5, 35}},        {GLASS_DVAR_HOLD_RATIO, {1.5f, 3}},
    {GLASS_DVAR_HOLD_TIME, {0.2f, 0.9f}},     {GLASS_DVAR_GRAVITY, {800, 0}},
    {GLASS_DVAR_LANDING_EFFECT_RATE, {0.25f, 0}}, {GLASS_DVAR_HINGE_PARAM, {50, 0}},
    {GLASS_DVAR_PIECE_BUDGET, {100, 0}},      {GLASS_DVAR_SHATTER_EFFECTS, {6, 0}},
    {GLASS_DVAR_FREE_AREA, {300, 0}},         {GLASS_DVAR_HELD_AREA, {150, 0}},
    {GLASS_DVAR_HANGING_RATIO, {0.2f, 0}},    {GLASS_DVAR_COLLISION_PERIOD, {100, 0}},
    {GLASS_DVAR_PHYSICS_CHANCE, {0.15f, 0}},  {GLASS_DVAR_PHYSICS_RANGE, {512, 0}},
    {GLASS_DVAR_CRACKED_TEX_SCALE, {48, 0}},  {GLASS_DVAR_SECONDARY_RADIUS, {1, 0}},
};

// A linear search over the defaults. A hash without an entry gives 0, and component must be 0 or 1
// because it indexes value directly.
float GlassDvarDefault(uint32_t hash, int component) {
  for (const GlassDvarFallback& d : kGlassDvarDefaults) {
    if (d.hash == hash) return d.value[component];
  }
  return 0.0f;
}

// The words of a slot's cell bit and the cell rows that hold it.
void GlassClearCellBits(GlassSystem* system, uint32_t slot) {
  if (!system->cellMasks) return;
  // Each cell owns a row of maskWords words, and a slot has the same word and bit in every row.
  // Slot 40 is in word 1 of each row.
  const uint32_t word = slot / 32, bit = Glass_Bit(slot);
  for (uint32_t c = 0; c < system->cellCount; c++) system->cellMasks[size_t{c} * system->maskWords + word] &= ~bit;
}

// Touches only the remembered position. The cell bits stay as they are, which is why
// Glass_UnlinkShape clears them as a separate step.
void GlassParkLink(GlassSystem* system, uint32_t slot) {
  float* at = &system->linkedPositions[3 * slot];
  at[0] = at[1] = at[2] = GLASS_PARKED;
}

// The renderer's box walk clears and sets a slot's bits over the renderer's cells, which the
// load checked are the glass's own.
void GlassLinkBox(GlassSystem* system, uint32_t slot, const float* centre, const float* half) {
  const GfxCellWorld* world = R_GetCellWorld();
  // The walk writes one row per renderer cell into cellMasks, so a differing cell count would not
  // fit the rows. On a mismatch the slot's present bits are left alone.
  if (!world || world->cellCount != system->cellCount) return;
  R_LinkBoxToCellRows(slot, centre, half, system->cellMasks, system->maskWords);
}

// Destroys the hinge before the body it is attached to. Both handles are reset even when there was
// no body, so the slot's next user does not inherit them.
void GlassDestroyBody(GlassMotion* motion) {
  if (!Phys_IsNullBody(motion->body)) {
    if (motion->hinge.index || motion->hinge.generation || motion->hinge.world) Phys_JointDestroy(1, motion->hinge);
    Phys_ObjDestroy(1, motion->body);
  }
  motion->body = {};
  motion->hinge = {};
}

[[noreturn]] void GlassRefuse(const char* mapName, const char* what, uint32_t value, uint32_t limit) {
  Com_Error(ERR_DROP, "\x1f" "Glass of map '%s': %s %u, at most %u\n", mapName ? mapName : "", what, value, limit);
  __builtin_unreachable();
}

}  // namespace

// Reads the setting as floats without looking at its type, so booleans and integers must go
// through Glass_DvarInt. Component 1 has a meaning only for paired settings such as the hold time.
float Glass_DvarFloat(uint32_t hash, int component) {
  const Dvar* d = FX_GetDvar(hash);
  if (!d) return GlassDvarDefault(hash, component);
  return d->current.vector[component];
}

// Type 0 is read as a boolean and gives 1 or 0. An unregistered setting falls back to the default
// table, where the cast drops the fraction: 0.25 becomes 0.
int32_t Glass_DvarInt(uint32_t hash) {
  const Dvar* d = FX_GetDvar(hash);
  if (!d) return static_cast<int32_t>(GlassDvarDefault(hash, 0));
  if (d->type == 0) return d->current.enabled ? 1 : 0;
  return d->current.integer;
}

// Steps the shared cursor before reading and wraps at the table's end. The sequence depends only
// on the cursor, so an added or removed draw anywhere shifts the results of all later draws.
float Glass_Random() {
  if (++s_glassRandomCursor >= static_cast<uint32_t>(FX_RAND_SEED_COUNT)) s_glassRandomCursor = 0;
  return fx_randomTable.values[s_glassRandomCursor];
}

// Takes the low 16 bits of the float's bit pattern, not of its numeric value. It uses up one table
// entry, like Glass_Random.
uint32_t Glass_Random16() {
  const float r = Glass_Random();
  uint32_t bits;
  std::memcpy(&bits, &r, sizeof(bits));
  return bits & 0xffff;
}

// The next draw reads the entry after cursor, because Glass_Random increments first.
void Glass_SetRandomCursorForTest(uint32_t cursor) { s_glassRandomCursor = cursor; }

// The quaternion must have unit length. Rows 0 and 1 of the result span the glass plane and are
// the raw x and y directions; row 2 is the normal.
void Glass_PoseAxis(const GlassPose* pose, float (*axis)[3]) { Quat_UnitToAxis(pose->quat, axis); }

// Converts world units to 1/32 unit steps, rounding to the nearest: 0.05 gives floor(1.6 + 0.5) =
// 2.
int32_t Glass_ToRaw(float v) {
  // Out of the raw range (or not a number): a value every caller's range check refuses.
  const float raw = std::floor(v * 32.0f + 0.5f);
  // NaN fails both comparisons and so takes the INT32_MIN branch. The limit of 1048576 steps is
  // 32768 world units, well inside what the cast can hold.
  return raw >= -1048576.0f && raw <= 1048576.0f ? static_cast<int32_t>(raw) : INT32_MIN;
}

void Glass_RawToWorld(const GlassPose* pose, const float (*axis)[3], int32_t x, int32_t y, float* out) {
  for (int i = 0; i < 3; i++) out[i] = pose->origin[i] + axis[0][i] * (x / 32.0f) + axis[1][i] * (y / 32.0f);
}

// Projects the point on the two plane axes, so its distance from the plane is lost. Callers that
// need a point on the glass must intersect the plane first, as Glass_TraceShards does.
void Glass_WorldToRaw(const GlassPose* pose, const float (*axis)[3], const float* point, int32_t* x, int32_t* y) {
  float d[3];
  for (int i = 0; i < 3; i++) d[i] = point[i] - pose->origin[i];
  *x = Glass_ToRaw(d[0] * axis[0][0] + d[1] * axis[0][1] + d[2] * axis[0][2]);
  *y = Glass_ToRaw(d[0] * axis[1][0] + d[1] * axis[1][1] + d[2] * axis[1][2]);
}

// Writes the live slots in ascending order, since the highest bit of a word stands for its lowest
// slot. The caller's array needs room for GLASS_MAX_SHAPES entries. The result is a snapshot, so
// shapes can be freed while it is walked.
uint32_t Glass_CollectLive(const GlassSystem* system, uint16_t* slots) {
  uint32_t count = 0;
  for (uint32_t w = 0; w < system->maskWords; w++) {
    // Testing bits first matters: __builtin_clz is undefined for zero.
    for (uint32_t bits = system->liveMask[w]; bits && count < GLASS_MAX_SHAPES;) {
      const uint32_t lead = static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(0x80000000u >> lead);
      slots[count++] = static_cast<uint16_t>(w * 32 + lead);
    }
  }
  return count;
}

// Stops the load with an error at the first count or index that the pool code could not index
// with. The later code relies on these checks and does not repeat them.
void Glass_ValidateSystem(const GlassSystem* s, const char* mapName, uint32_t rendererCellCount) {
  if (s->capacity > GLASS_MAX_SHAPES) GlassRefuse(mapName, "shape capacity", s->capacity, GLASS_MAX_SHAPES);
  // Without panes Glass_ResetShapes does nothing either, so the remaining fields are not examined.
  if (s->paneCount == 0) return;
  // Rounds up to whole words: a capacity of 33 needs 2.
  const uint32_t neededWords = (s->capacity + 31) / 32;
  if (s->maskWords < neededWords) GlassRefuse(mapName, "mask words below the capacity's", s->maskWords, neededWords);
  // Keeps every slot number that a mask walk can produce below GLASS_MAX_SHAPES.
  if (s->maskWords > GLASS_MAX_SHAPES / 32) GlassRefuse(mapName, "mask words", s->maskWords, GLASS_MAX_SHAPES / 32);
  if (s->cellCount != rendererCellCount) {
    Com_Error(ERR_DROP, "\x1f" "Glass of map '%s' has %u cells; the world has %u\n", mapName ? mapName : "",
              s->cellCount, rendererCellCount);
  }
  // Pane p starts out in slot p, so the pool must have at least one slot for each pane.
  if (s->paneCount > s->capacity) GlassRefuse(mapName, "pane count", s->paneCount, s->capacity);
  // Vertex offsets are stored in 16 bits, so the last word that can be addressed is 0xffff.
  if (s->vertexCapacity > 0x10000) GlassRefuse(mapName, "vertex capacity", s->vertexCapacity, 0x10000);
  if (s->initialVertexCount > s->vertexCapacity) {
    GlassRefuse(mapName, "initial vertex words", s->initialVertexCount, s->vertexCapacity);
  }
  // Pane sections lie back to back in pane order, outline first and fan words after it.
  // Glass_ResetShapes adds up the same sizes to find each section again.
  uint32_t offset = 0;
  for (uint32_t p = 0; p < s->paneCount; p++) {
    const GlassPaneDef& pane = s->panes[p];
    if (pane.defIndex >= s->defCount) GlassRefuse(mapName, "pane definition index", pane.defIndex, s->defCount);
    if (pane.lightPane >= s->paneCount) GlassRefuse(mapName, "light pane", pane.lightPane, s->paneCount);
    if (pane.outlineCount < 3) GlassRefuse(mapName, "pane outline below 3 vertices:", pane.outlineCount, 3);
    const uint32_t words = uint32_t{pane.outlineCount} + pane.fanWords;
    // Must come before the fan bytes are read, because it proves that they lie inside the initial
    // words.
    if (offset + words > s->initialVertexCount) {
      GlassRefuse(mapName, "pane sections overrun the initial vertex words at", offset + words, s->initialVertexCount);
    }
    // Fans name outline vertices only: an intact pane has no other sections.
    const uint8_t* fan = reinterpret_cast<const uint8_t*>(s->initialVertexWords + offset + pane.outlineCount);
    // Each fan word packs four one-byte vertex indexes. GLASS_NO_VERTEX is accepted as a filler;
    // other values must name a vertex of this pane's outline.
    for (uint32_t b = 0; b < 4u * pane.fanWords; b++) {
      if (fan[b] != GLASS_NO_VERTEX && fan[b] >= pane.outlineCount) {
        GlassRefuse(mapName, "pane fan vertex", fan[b], pane.outlineCount);
      }
    }
    offset += words;
  }
}

// Only swaps the pointer. Bodies and marks of the former system's shapes are released by
// Glass_Shutdown, not here.
void Glass_SetSystem(GlassSystem* system) { s_glassSystem = system; }
GlassSystem* Glass_GetSystem() { return s_glassSystem; }

// Needs the system to be set first. The time goes back to 0, and while it is 0 Glass_SettlePiece
// frees new pieces that would not hold for good.
void Glass_Init() {
  GlassSystem* s = s_glassSystem;
  if (!s) return;
  s->loaded = 1;
  s->time = 0;
  Glass_ResetShapes(s);
}

void Glass_Shutdown() {
  GlassSystem* s = s_glassSystem;
  if (s && s->loaded) {
    Glass_ClearShapes();
    s->loaded = 0;
  }
  // The record is the map zone's, which may go next: nothing keeps it past the client game.
  s_glassSystem = nullptr;
}

// Frees intact panes as well as pieces, one by one, so that their bodies and marks go too.
// Glass_ResetShapes is what brings the panes back.
void Glass_ClearShapes() {
  GlassSystem* s = s_glassSystem;
  if (!s || !s->liveMask) return;
  Glass_ForEachShape(s, nullptr, [](GlassSystem* system, void*, uint32_t slot) { Glass_FreeShape(system, slot); });
  Glass_CompactVertices(s);
}

// Rebuilds the pool with every pane intact in its own slot. Motions are overwritten without
// destroying their bodies, so live bodies must be released first with Glass_ClearShapes.
void Glass_ResetShapes(GlassSystem* s) {
  if (s->paneCount == 0) return;
  std::memset(s->cellMasks, 0, sizeof(uint32_t) * s->cellCount * s->maskWords);
  std::memset(s->liveMask, 0, sizeof(uint32_t) * s->maskWords);
  uint32_t offset = 0;
  for (uint32_t p = 0; p < s->paneCount; p++) {
    const GlassPaneDef& pane = s->panes[p];
    GlassMotion& motion = s->motions[p];
    motion = {};
    motion.time = GLASS_NO_TIME;
    // Copies the leading bytes of the pane definition as a pose, so GlassPaneDef must begin with
    // the same layout as GlassPose.
    std::memcpy(&s->poses[p], &pane, sizeof(GlassPose));
    GlassShape& shape = s->shapes[p];
    shape = {};
    shape.texOrigin[0] = pane.texOrigin[0];
    shape.texOrigin[1] = pane.texOrigin[1];
    shape.frameMask = pane.frameMask;
    shape.area = pane.area;
    shape.lightPane = pane.lightPane;
    shape.pane = static_cast<uint16_t>(p);
    shape.defIndex = pane.defIndex;
    shape.outlineCount = pane.outlineCount;
    shape.fanWords = pane.fanWords;
    shape.vertexOffset = static_cast<uint16_t>(offset);
    offset += uint32_t{pane.outlineCount} + pane.fanWords;
    // Has to be set before the link below, which reads the thickness to size its box.
    s->slotThickness[p] = s->defs[pane.defIndex].thickness;
    s->liveMask[p / 32] |= Glass_Bit(p);
    // A never-linked slot differs from any origin, so the link below always runs.
    GlassParkLink(s, p);
    Glass_LinkShape(s, p);
  }
  // Unused slots form a free list whose next index sits in the first quaternion word. With 2 panes
  // and a capacity of 5 the chain is 2, 3, 4, end.
  for (uint32_t slot = s->paneCount; slot < s->capacity; slot++) {
    GlassParkLink(s, slot);
    const uint32_t next = slot + 1 < s->capacity ? slot + 1 : GLASS_NO_SLOT;
    std::memcpy(&s->poses[slot].quat[0], &next, sizeof(next));
  }
  s->vertexUsed = s->initialVertexCount;
  s->liveCount = s->paneCount;
  s->freeHead = s->paneCount < s->capacity ? s->paneCount : GLASS_NO_SLOT;
  s->lastRoomTime = 0;
  // The pool works on a copy, so the initial words stay intact for the next reset.
  std::memcpy(s->vertexWords, s->initialVertexWords, sizeof(uint32_t) * s->initialVertexCount);
}

bool Glass_IsLive(const GlassSystem* system, uint32_t slot) {
  return slot < system->capacity && (system->liveMask[slot / 32] & Glass_Bit(slot)) != 0;
}

// Takes a slot and a, b, c and d words for outline, loops, cracks and fan. It returns
// GLASS_NO_SLOT without changing anything when slots or words run out. It does not compact, so
// words of freed shapes do not count as room yet.
uint16_t Glass_AllocShape(GlassSystem* s, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  if (s->freeHead == GLASS_NO_SLOT || s->freeHead >= s->capacity) return GLASS_NO_SLOT;
  const uint32_t words = uint32_t{a} + b + c + d;
  if (s->vertexUsed + words > s->vertexCapacity) return GLASS_NO_SLOT;
  const uint32_t slot = s->freeHead;
  // The next free index must be read before the caller writes the new pose, since both share the
  // same memory.
  std::memcpy(&s->freeHead, &s->poses[slot].quat[0], sizeof(uint32_t));
  s->liveCount++;
  s->liveMask[slot / 32] |= Glass_Bit(slot);
  GlassShape& shape = s->shapes[slot];
  shape.vertexOffset = static_cast<uint16_t>(s->vertexUsed);
  s->vertexUsed += words;
  // Only the fields set here are fresh. Area, frame mask, pose and motion still hold what the slot
  // had before, and the caller has to fill them in.
  shape.flags = 0;
  shape.outlineCount = a;
  shape.loopWords = b;
  shape.crackWords = c;
  shape.fanWords = d;
  return static_cast<uint16_t>(slot);
}

// The slot becomes the head of the free list and is the next one handed out. Its first quaternion
// word is overwritten, so copy the pose beforehand if it is still needed.
void Glass_FreeShape(GlassSystem* s, uint32_t slot) {
  // Freeing a slot twice would link it into the free list twice, so a dead slot is ignored.
  if (!Glass_IsLive(s, slot)) return;
  std::memcpy(&s->poses[slot].quat[0], &s->freeHead, sizeof(uint32_t));
  s->freeHead = slot;
  s->liveCount--;
  s->liveMask[slot / 32] &= ~Glass_Bit(slot);
  GlassDestroyBody(&s->motions[slot]);
  // The vertex words stay counted in vertexUsed until Glass_CompactVertices runs.
  s->compactionNeeded = 1;
  Glass_UnlinkShape(s, slot);
  FX_FreeGlassPaneMarks(0, static_cast<uint16_t>(slot));
}

// Closes the gaps left by freed shapes. With 4 words at 0, 6 at 10 and 4 at 16, the first stays
// and the other two move as one run to 4 and 10, leaving vertexUsed at 14. Pointers into
// vertexWords and remembered offsets are stale afterwards.
void Glass_CompactVertices(GlassSystem* s) {
  if (!s->compactionNeeded) return;
  s->compactionNeeded = 0;
  uint16_t slots[GLASS_MAX_SHAPES];
  const uint32_t count = Glass_CollectLive(s, slots);
  std::sort(slots, slots + count,
            [s](uint16_t a, uint16_t b) { return s->shapes[a].vertexOffset < s->shapes[b].vertexOffset; });
  uint32_t target = 0;
  uint32_t i = 0;
  while (i < count && s->shapes[slots[i]].vertexOffset == target) target += Glass_ShapeWords(&s->shapes[slots[i++]]);
  while (i < count) {
    // One run of shapes whose words follow each other moves down in one overlapping move.
    const uint32_t runStart = s->shapes[slots[i]].vertexOffset;
    uint32_t runEnd = runStart;
    const uint32_t first = i;
    while (i < count && s->shapes[slots[i]].vertexOffset == runEnd) runEnd += Glass_ShapeWords(&s->shapes[slots[i++]]);
    std::memmove(s->vertexWords + target, s->vertexWords + runStart, sizeof(uint32_t) * (runEnd - runStart));
    for (uint32_t k = first; k < i; k++) {
      s->shapes[slots[k]].vertexOffset = static_cast<uint16_t>(s->shapes[slots[k]].vertexOffset - (runStart - target));
    }
    target += runEnd - runStart;
  }
  s->vertexUsed = target;
}

// Each mask word is copied before its shapes are visited, so the callback may free the shape it is
// given. A shape freed by an earlier callback in the same word is still visited.
void Glass_ForEachShape(GlassSystem* s, void* context, GlassShapeFn function) {
  for (uint32_t w = 0; w < s->maskWords; w++) {
    uint32_t bits = s->liveMask[w];
    while (bits) {
      const uint32_t lead = static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(0x80000000u >> lead);
      function(s, context, w * 32 + lead);
    }
  }
}

// Sizes the box for a thin disc at rest. The remembered position is parked and not stored, so only
// an origin written by Glass_RelinkShape can cause the early return.
void Glass_LinkShape(GlassSystem* s, uint32_t slot) {
  const GlassPose& pose = s->poses[slot];
  float* linked = &s->linkedPositions[3 * slot];
  if (linked[0] == pose.origin[0] && linked[1] == pose.origin[1] && linked[2] == pose.origin[2]) return;
  GlassParkLink(s, slot);
  float axis[3][3];
  Glass_PoseAxis(&pose, axis);
  const float* n = axis[2];
  const float r = pose.radius, t = s->slotThickness[slot];
  float half[3];
  for (int i = 0; i < 3; i++) {
    const float nj = n[(i + 1) % 3], nk = n[(i + 2) % 3];
    // A disc reaches r times the sine of the angle between its normal and the axis, plus the
    // thickness along the normal. With normal (0, 0, 1), radius 40 and thickness 0.5 the half
    // sizes are 40, 40 and 0.5.
    half[i] = std::sqrt(nj * nj + nk * nk) * r + std::fabs(n[i]) * t;
  }
  GlassLinkBox(s, slot, pose.origin, half);
}

// Meant for shapes that move. The cells are walked again only after 16 units of travel (256 is 16
// squared), and the box is 16 units larger than the radius so that it still covers the shape in
// between. Using the radius on all axes makes rotation irrelevant.
void Glass_RelinkShape(GlassSystem* s, uint32_t slot) {
  const GlassPose& pose = s->poses[slot];
  float* linked = &s->linkedPositions[3 * slot];
  float d2 = 0.0f;
  for (int i = 0; i < 3; i++) d2 += (pose.origin[i] - linked[i]) * (pose.origin[i] - linked[i]);
  if (d2 < 256.0f) return;
  std::memcpy(linked, pose.origin, sizeof(float) * 3);
  const float h = pose.radius + 16.0f;
  const float half[3] = {h, h, h};
  GlassLinkBox(s, slot, pose.origin, half);
}

void Glass_UnlinkShape(GlassSystem* s, uint32_t slot) {
  GlassParkLink(s, slot);
  GlassClearCellBits(s, slot);
}

const GlassPaneDef* Glass_Pane(uint32_t pane) {
  const GlassSystem* s = s_glassSystem;
  return s && pane < s->paneCount ? &s->panes[pane] : nullptr;
}

uint32_t Glass_GetPaneCount() { return s_glassSystem ? s_glassSystem->paneCount : 0; }

// Flags every live shape that came from the pane, broken pieces included.
void Glass_MarkPaneCracked(uint32_t pane) {
  GlassSystem* s = s_glassSystem;
  if (!Glass_Pane(pane)) return;
  Glass_ForEachShape(s, &pane, [](GlassSystem* system, void* context, uint32_t slot) {
    if (system->shapes[slot].pane == *static_cast<uint32_t*>(context)) system->shapes[slot].flags |= GLASS_SHAPE_CRACKED;
  });
}

// The freed words are not reclaimed here; they wait for the next compaction.
void Glass_RemovePane(uint32_t pane) {
  GlassSystem* s = s_glassSystem;
  if (!Glass_Pane(pane)) return;
  Glass_ForEachShape(s, &pane, [](GlassSystem* system, void* context, uint32_t slot) {
    if (system->shapes[slot].pane == *static_cast<uint32_t*>(context)) Glass_FreeShape(system, slot);
  });
}

uint16_t Glass_FindPaneShape(uint32_t pane) {
  GlassSystem* s = s_glassSystem;
  if (!Glass_Pane(pane)) return GLASS_NO_SLOT;
  struct Find {
    uint32_t pane;
    uint16_t slot;
  } find = {pane, GLASS_NO_SLOT};
  Glass_ForEachShape(s, &find, [](GlassSystem* system, void* context, uint32_t slot) {
    Find* f = static_cast<Find*>(context);
    // Later matches overwrite earlier ones, so a broken pane yields its piece with the highest
    // slot number.
    if (system->shapes[slot].pane == f->pane) f->slot = static_cast<uint16_t>(slot);
  });
  return find.slot;
}

void Glass_ShatterPane(uint32_t pane, const float* impactPoint, const float* direction,
                       const GlassFrameRequest* request) {
  if (!Glass_Pane(pane)) return;
  // Room is made before the lookup because it can free pieces of this very pane, which would leave
  // a slot found earlier stale.
  Glass_MakeRoom(request);
  const uint16_t slot = Glass_FindPaneShape(pane);
  if (slot == GLASS_NO_SLOT) return;
  Glass_ShatterShape(s_glassSystem, slot, impactPoint, direction, request);
}

// Answers from the pane's definition, so the result is the same after the pane has broken or gone.
bool Glass_GetPaneOrigin(uint32_t pane, float* origin) {
  const GlassPaneDef* p = Glass_Pane(pane);
  if (!p) return false;
  std::memcpy(origin, p->origin, sizeof(p->origin));
  return true;
}

bool Glass_GetPaneAxis(uint32_t pane, float (*axis)[3]) {
  const GlassPaneDef* p = Glass_Pane(pane);
  if (!p) return false;
  Quat_UnitToAxis(p->quat, axis);
  return true;
}

float Glass_GetPaneRadius(uint32_t pane) {
  const GlassPaneDef* p = Glass_Pane(pane);
  return p ? p->radius : 0.0f;
}

float Glass_GetPaneArea(uint32_t pane) {
  const GlassPaneDef* p = Glass_Pane(pane);
  return p ? p->area : 0.0f;
}

// Null can mean an unknown pane as well as a definition without this effect.
const void* Glass_GetPaneDamageEffect(uint32_t pane) {
  const GlassPaneDef* p = Glass_Pane(pane);
  return p ? s_glassSystem->defs[p->defIndex].damageEffect : nullptr;
}

const void* Glass_GetPaneImpactEffect(uint32_t pane) {
  const GlassPaneDef* p = Glass_Pane(pane);
  return p ? s_glassSystem->defs[p->defIndex].impactShatterEffect : nullptr;
}

const void* Glass_GetPaneShatterEffect(uint32_t pane) {
  const GlassPaneDef* p = Glass_Pane(pane);
  return p ? s_glassSystem->defs[p->defIndex].shatterEffect : nullptr;
}

GlassSystem* Glass_LoadMap(const char* mapPath, bool checkCells) {
  GlassMapAsset* asset = nullptr;
  // A missing path, a missing asset and a default asset all mean a map without glass, which is not
  // an error.
  if (mapPath && DB_XAssetExists(ASSET_TYPE_FX_MAP, mapPath) && !DB_IsXAssetDefault(ASSET_TYPE_FX_MAP, mapPath)) {
    asset = static_cast<GlassMapAsset*>(DB_FindXAssetHeader(ASSET_TYPE_FX_MAP, mapPath, 0));
  }
  if (!asset) {
    Glass_SetSystem(nullptr);
    return nullptr;
  }
  const GfxCellWorld* world = R_GetCellWorld();
  // With checkCells off the asset's count is compared with itself and passes. With it on, a
  // missing world counts as 0 cells.
  const uint32_t cells = checkCells ? (world ? world->cellCount : 0) : asset->system.cellCount;
  // Validation precedes the pointer change, so a refused map does not become the current system.
  Glass_ValidateSystem(&asset->system, mapPath, cells);
  Glass_SetSystem(&asset->system);
  return &asset->system;
}

void CG_InitGlass(const char* mapPath) {
  GlassSystem* s = Glass_LoadMap(mapPath, true);
  // Passed on even when null, so the renderer is not left with the previous map's system.
  R_SetCellGlassSystem(s);
  Glass_BindRendererJobs();
  CG_InitGlassStates(0, true);
}
