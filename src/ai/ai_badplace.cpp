/*
 * Keeps a fixed table of areas to avoid and mirrors each one as counted marks on the path graph.
 * Creation passes through one routine that claims a slot, fills it and adds the marks; deletion by
 * name, slot, brush or expiry takes the same marks off before wiping the slot. The queries scan
 * the table directly and filter by team bit and flags. A slot's mask, flags and shape must
 * therefore stay unchanged while it is live, or the removal would not match what was added.
 */
#include "ai/ai_badplace.h"

#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_sentient.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_data.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "bgame/bg_match.h"
#include "core/math/math_bounds.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "script/scr_stringlist.h"
#include "server/sv_game.h"

namespace {

constexpr float BADPLACE_GLOBAL_RADIUS = 2000.0f;
constexpr float BADPLACE_SEGMENT_MARGIN = 30.0f;

BadPlace s_places[BADPLACE_SLOTS];

int32_t Now() { return G_GetLevel()->time; }

// The sentient's team wins over the brain's own, and a null brain counts as team 0. Callers shift
// 1 by the result, and only bits 0 to 7 can match the 8-bit team mask.
uint32_t TeamOf(const BotBrain* brain) {
  return brain && brain->sentient ? brain->sentient->team : (brain ? brain->team : 0);
}

// The comparison is exact: an arc given as 90 to 450 is not taken as a full circle.
bool IsFullCircle(const BadPlaceArc& arc) { return arc.yawStart == 0.0f && arc.yawEnd == 360.0f; }

// A delta of 1 adds the area's marks and -1 takes them off, so the two calls must see the same
// record.
void Mark(const BadPlace* p, int8_t delta) {
  switch (p->kind) {
    case BADPLACE_ARC:
      Path_MarkBadPlaceArc(&p->arc, p->teamMask, p->flags, delta);
      break;
    case BADPLACE_VOLUME:
      if (p->volume.entity) Path_MarkBadPlaceVolume(p->volume.entity, p->teamMask, p->flags, delta);
      break;
    case BADPLACE_GLOBAL:
      Path_MarkBadPlaceGlobal(p->teamMask, p->flags, delta);
      break;
    default:
      break;
  }
}

void DeleteSlot(BadPlace* p) {
  // The marks must come off first, because Mark reads the kind and shape that the reset below
  // wipes.
  Mark(p, -1);
  if (p->name) SL_RemoveRefToString(p->name);
  *p = {};
}

int FirstFree() {
  for (int i = 0; i < BADPLACE_SLOTS; i++) {
    if (!s_places[i].kind) return i;
  }
  return -1;
}

// The slot for a new area, its expiry set and its name held; -1 when refused.
int BadPlace_Alloc(uint32_t name, int32_t durationMs, uint8_t flags) {
  if (name) {
    // Deleting the old holder first frees its slot, so a name can be replaced even when the table
    // is full.
    BadPlace_DeleteByName(name);
    if (flags & BADPLACE_FLAG_CODE) return -1;
  } else if ((flags & BADPLACE_FLAG_CODE) && durationMs > 0) {
    // Areas with the code flag take neither a name nor a duration.
    return -1;
  }
  int32_t expire = BADPLACE_PERMANENT;
  if (!(flags & BADPLACE_FLAG_CODE) && durationMs > 0) {
    // A duration past the clock's range lasts until deleted.
    const int64_t at = int64_t{Now()} + durationMs;
    // At time 5000 a duration of 3000 gives 8000. At 2147480000 a duration of 10000 would pass the
    // 32-bit limit and becomes permanent; the 64-bit sum keeps that test from overflowing.
    expire = at < BADPLACE_PERMANENT ? static_cast<int32_t>(at) : BADPLACE_PERMANENT;
  } else if (!(flags & BADPLACE_FLAG_CODE) && !name) {
    // Without a name or a duration, the area could be neither deleted by name nor left to expire.
    return -1;
  }
  const int slot = FirstFree();
  if (slot < 0) return -1;
  // The kind stays 0 here, so the slot still counts as free until BadPlace_Create sets it; no
  // other allocation may come between.
  s_places[slot] = {};
  s_places[slot].expireTime = expire;
  s_places[slot].name = name;
  if (name) SL_AddRefToString(name);
  return slot;
}

int BadPlace_Create(uint32_t name, int32_t durationMs, uint8_t kind, uint8_t teamMask, uint8_t flags, const void* data) {
  const int slot = BadPlace_Alloc(name, durationMs, flags);
  if (slot < 0) return -1;
  BadPlace* p = &s_places[slot];
  p->kind = kind;
  p->teamMask = teamMask;
  p->flags = flags;
  // Copying through the arc member serves volumes too, as both union members are 32 bytes. A
  // global area passes null and leaves the union zeroed.
  if (data) std::memcpy(&p->arc, data, sizeof(p->arc));
  p->createTime = static_cast<uint32_t>(Now());
  Mark(p, 1);
  // No brain carries a path of its own yet, so none has a path to plan again.
  return slot;
}

// Without the bot behaviour's own choice every kind matters to a brain; an "only_sky" area
// matters where the brain's nearest node is open to the sky.
bool Relevant(const BadPlace* p, BotBrain* brain) {
  if (!(p->flags & BADPLACE_FLAG_ONLY_SKY) || !brain || !brain->sentient) return true;
  const PathNode* node = Sentient_GetNearestNode(brain->sentient);
  return !node || Path_NodeSkyBit(node);
}

}  // namespace

bool BadPlace_CreateArc(uint32_t name, int32_t durationMs, uint8_t teamMask, uint8_t flags, const BadPlaceArc* arc) {
  return BadPlace_CreateArcSlot(name, durationMs, teamMask, flags, arc) >= 0;
}

int BadPlace_CreateArcSlot(uint32_t name, int32_t durationMs, uint8_t teamMask, uint8_t flags, const BadPlaceArc* arc) {
  return BadPlace_Create(name, durationMs, BADPLACE_ARC, teamMask, flags, arc);
}

bool BadPlace_CreateVolume(uint32_t name, int32_t durationMs, uint8_t teamMask, uint8_t flags, GameEntity* brush) {
  BadPlaceVolume volume = {};
  volume.entity = brush;
  // The radius reaches the farthest corner of the box as seen from the entity's origin: centre
  // (10, -10) with halves (20, 30) gives 30 and 40, so 50.
  const float x = std::fabs(brush->box.centre[0]) + brush->box.half[0];
  const float y = std::fabs(brush->box.centre[1]) + brush->box.half[1];
  volume.radius = std::sqrt(x * x + y * y);
  if (BadPlace_Create(name, durationMs, BADPLACE_VOLUME, teamMask, flags, &volume) < 0) return false;
  // Set only once the slot exists, so a refused creation leaves the brush's flags as they were.
  brush->flags |= BADPLACE_ENTITY_FLAG;
  return true;
}

bool BadPlace_CreateGlobal(uint32_t name, int32_t durationMs, uint8_t teamMask, uint8_t flags) {
  return BadPlace_Create(name, durationMs, BADPLACE_GLOBAL, teamMask, flags, nullptr) >= 0;
}

void BadPlace_DeleteByName(uint32_t name) {
  // Anonymous areas store 0 as their name, so without this test a call with 0 would delete them
  // all.
  if (!name) return;
  for (BadPlace& p : s_places) {
    if (p.kind && p.name == name) DeleteSlot(&p);
  }
}

void BadPlace_DeleteByIndex(int slot) {
  if (slot >= 0 && slot < BADPLACE_SLOTS && s_places[slot].kind) DeleteSlot(&s_places[slot]);
}

// Slots hold a bare pointer and unmarking passes it on, so this must run while the brush is still
// valid.
void BadPlace_DeleteForEntity(const GameEntity* brush) {
  for (BadPlace& p : s_places) {
    if (p.kind == BADPLACE_VOLUME && p.volume.entity == brush) DeleteSlot(&p);
  }
}

// Unlike DeleteSlot, this leaves the marks on the path graph as they are.
void BadPlace_ClearAll() {
  for (BadPlace& p : s_places) {
    if (p.name) SL_RemoveRefToString(p.name);
    p = {};
  }
}

// Releases no references, so running it while names are held would leak them.
void BadPlace_ResetTable() {
  for (BadPlace& p : s_places) p = {};
}

const BadPlace* BadPlace_Get(int slot) {
  return slot >= 0 && slot < BADPLACE_SLOTS && s_places[slot].kind ? &s_places[slot] : nullptr;
}

void BadPlace_Restore(int slot, const BadPlace* place) {
  if (slot < 0 || slot >= BADPLACE_SLOTS) return;
  // The old occupant's marks and name reference must go before the record is overwritten. The
  // incoming record must not be this same slot, which is wiped here.
  if (s_places[slot].kind) DeleteSlot(&s_places[slot]);
  if (!place->kind) return;
  s_places[slot] = *place;
  if (place->name) SL_AddRefToString(place->name);
  BadPlace_ApplyOne(&s_places[slot], 1);
}

// Gives -1 when no area is live; an arc of 300 and a volume of 450 give 450.
float BadPlace_GetMaxRadius() {
  float r = -1.0f;
  for (const BadPlace& p : s_places) {
    if (p.kind == BADPLACE_GLOBAL) {
      r = BADPLACE_GLOBAL_RADIUS;
    } else if (p.kind == BADPLACE_ARC && p.arc.radius > r) {
      r = p.arc.radius;
    } else if (p.kind == BADPLACE_VOLUME && p.volume.radius > r) {
      r = p.volume.radius;
    }
  }
  return r;
}

bool BadPlace_IsPointInside(const float* point, PathNode* nodeOrNull, uint32_t team, uint32_t teamMask,
                            uint8_t requiredFlags, uint8_t excludedFlags, const BotBrain*) {
  for (const BadPlace& p : s_places) {
    if (!p.kind || !(p.teamMask & teamMask)) continue;
    // Every required flag must be present and no excluded one; passing 0 turns either test off.
    if ((p.flags & requiredFlags) != requiredFlags || (p.flags & excludedFlags)) continue;
    bool inside = false;
    if (p.kind == BADPLACE_ARC) {
      inside = Path_PointInArc(point, p.arc.origin, p.arc.radius, p.arc.halfHeight, p.arc.yawStart, p.arc.yawEnd);
    } else if (p.kind == BADPLACE_VOLUME) {
      inside = p.volume.entity && SV_PointTouchEntity(point, p.volume.entity);
    } else {
      const PathNode* node =
          nodeOrNull ? nodeOrNull : Path_FindNearestNode(point, SENTIENT_DEFAULT_CLIP_MASK, nullptr);
      (void)team;  // the nearest node is the same for every team until teams walk apart
      // With no node found, a global area does not hold the point.
      inside = node && BadPlace_NodeCounts(p.flags, node);
    }
    if (inside) return true;
  }
  return false;
}

bool BadPlace_IsNodeInside(PathNode* node, uint32_t team, uint32_t teamMask, const BotBrain* brain) {
  float origin[3];
  Path_GetNodeOrigin(node, origin);
  // At a node under cover, excluding the flag drops the areas that count only under open sky.
  const uint8_t excluded = Path_NodeSkyBit(node) ? 0 : BADPLACE_FLAG_ONLY_SKY;
  return BadPlace_IsPointInside(origin, node, team, teamMask, 0, excluded, brain);
}

bool BadPlace_IsSentientInside(BotBrain* brain, bool checkRelevance) {
  if (!brain || !brain->ent) return false;
  const uint32_t bit = 1u << TeamOf(brain);
  const GameEntity* ent = brain->ent;
  for (const BadPlace& p : s_places) {
    if (!p.kind || !(p.teamMask & bit)) continue;
    bool inside = p.kind == BADPLACE_GLOBAL;
    if (p.kind == BADPLACE_ARC) {
      inside = Path_PointInArc(ent->currentOrigin, p.arc.origin, p.arc.radius, p.arc.halfHeight, p.arc.yawStart,
                               p.arc.yawEnd);
    } else if (p.kind == BADPLACE_VOLUME && p.volume.entity) {
      SvTouchQuery q = {};
      // The query is centred on the body's box, not on its origin, and takes the wider horizontal
      // half as radius: halves 15 and 20 give 20.
      for (int i = 0; i < 3; i++) q.origin[i] = ent->currentOrigin[i] + ent->box.centre[i];
      q.radius = std::fmax(ent->box.half[0], ent->box.half[1]);
      q.halfHeight = ent->box.half[2];
      inside = SV_BoundsTouchEntity(&q, p.volume.entity);
    }
    if (inside && (!checkRelevance || Relevant(&p, brain))) return true;
  }
  return false;
}

bool BadPlace_HasGlobal(BotBrain* brain, uint8_t flagsAny) {
  const uint32_t bit = 1u << TeamOf(brain);
  for (const BadPlace& p : s_places) {
    if (p.kind != BADPLACE_GLOBAL || !(p.teamMask & bit)) continue;
    if (flagsAny && !(p.flags & flagsAny)) continue;
    if (Relevant(&p, brain)) return true;
  }
  return false;
}

uint8_t BadPlace_IsNamedActive(BotBrain* brain, uint32_t name, uint8_t flagsAny) {
  if (!name) return 0;
  const uint32_t bit = 1u << TeamOf(brain);
  for (const BadPlace& p : s_places) {
    if (!p.kind || p.name != name || !(p.teamMask & bit)) continue;
    if (!flagsAny) return 1;
    return p.flags & flagsAny;
  }
  return 0;
}

bool BadPlace_SegmentCrossesArc(const float* a, const float* b, uint32_t teamMask) {
  if (a[0] == b[0] && a[1] == b[1]) return false;
  for (const BadPlace& p : s_places) {
    if (p.kind != BADPLACE_ARC || !(p.teamMask & teamMask) || !IsFullCircle(p.arc)) continue;
    const float top = p.arc.origin[2] + p.arc.halfHeight, bottom = p.arc.origin[2] - p.arc.halfHeight;
    // Skipped only when both ends lie on the same side; a segment running from above to below may
    // still cross.
    if ((a[2] > top && b[2] > top) || (a[2] < bottom && b[2] < bottom)) continue;
    // A radius of 100 gives a reach of 130, compared as 16900 to avoid a square root.
    const float reach = p.arc.radius + BADPLACE_SEGMENT_MARGIN;
    if (Math_PointSegmentDistSq(p.arc.origin, a, b) < reach * reach) return true;
  }
  return false;
}

bool BadPlace_NodeCounts(uint8_t flags, const PathNode* node) {
  return !(flags & BADPLACE_FLAG_ONLY_SKY) || Path_NodeSkyBit(node);
}

// A mask of 0 selects nothing. The table does not record the change, so a call with -1 needs a
// matching 1 before those areas are deleted.
void BadPlace_ReapplyAll(uint8_t flagsMask, int8_t delta) {
  for (const BadPlace& p : s_places) {
    if (p.kind && (p.flags & flagsMask)) Mark(&p, delta);
  }
}

void BadPlace_ApplyOne(const BadPlace* place, int8_t delta) { Mark(place, delta); }

void BadPlace_Frame() {
  if (!BG_BotsEnabled()) return;
  const int32_t now = Now();
  for (BadPlace& p : s_places) {
    // An area expiring at 8000 goes in the first frame at or after that time.
    if (p.kind && now >= p.expireTime) DeleteSlot(&p);
  }
}
