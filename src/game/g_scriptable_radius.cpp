// Explosions on scriptables: which instances a blast reaches and sees, how much each takes,
// and the queue that keeps chains of scriptable explosions orderly on the server.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "collision/cm_trace.h"
#include "collision/sv_world_trace.h"
#include "core/math/math_quat.h"
#include "game/g_combat.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scriptable.h"

constexpr float kSqrt2 = 1.4142135f;
// Only the reported hit point is raised; the distance and visibility tests use the instance's own
// position and bounds.
constexpr float kHitRaise = 24.0f;
// Half extents below this are sampled through the middle instead of at the corners.
constexpr float kSampleMinExtent = 32.0f;

// ---- shared ----

// Whether some part can still change: not yet in its last state (on the client only the parts
// it simulates count).
static bool BG_ScriptableCanChange(int side, const ScriptableInstance* inst) {
  const ScriptableDef* def = inst->def;
  for (int p = 0; p < def->partCount; p++) {
    // Side 0 is the server and counts every part.
    if (side != 0 && (def->parts[p].flags & SCRIPTABLE_PART_NETWORKED)) continue;
    // With 3 states, state 1 still counts (2 < 3) and state 2 does not (3 < 3). A part with a
    // single state never counts.
    if (BG_ScriptablePartState(inst->partStates[p]) + 1 < def->parts[p].stateCount) return true;
  }
  return false;
}

// Also true for a definition without parts.
static bool BG_ScriptableSimulatesNothing(const ScriptableDef* def) {
  for (int p = 0; p < def->partCount; p++) {
    if (!(def->parts[p].flags & SCRIPTABLE_PART_NETWORKED)) return false;
  }
  return true;
}

// A cheap, generous test: the model's radius widens the box on each axis, so turning the instance
// cannot change the answer. Without a model the origin is tested as a point, and touching the edge
// counts as overlap.
bool BG_ScriptableOverlapsBox(const ScriptableInstance* inst, const float* centre, const float* half) {
  const float size = inst->model ? inst->model->radius : 0.0f;
  for (int k = 0; k < 3; k++) {
    if (std::fabs(inst->origin[k] - centre[k]) > half[k] + size) return false;
  }
  return true;
}

// The current model's bounds turned by the instance's angles: centre and half sizes.
static void BG_ScriptableWorldBounds(const ScriptableInstance* inst, float* centre, float* half) {
  // Without a model both stay zero, so the bounds shrink to a point at the instance's origin.
  float local[3] = {}, extent[3] = {};
  if (inst->model) {
    std::memcpy(local, inst->model->bounds.centre, sizeof(local));
    std::memcpy(extent, inst->model->bounds.halfSize, sizeof(extent));
  }
  Mat33 axis;
  Math_AnglesToAxis(inst->angles, axis);
  for (int k = 0; k < 3; k++) {
    centre[k] = inst->origin[k];
    half[k] = 0.0f;
    for (int j = 0; j < 3; j++) {
      // Row j of the axis is the world direction of local axis j. Taking absolute values gives the
      // smallest world-aligned box around the turned one: half sizes 40 by 10 become 10 by 40 at a
      // yaw of 90 degrees, and about 35 by 35 at 45.
      centre[k] += axis[j][k] * local[j];
      half[k] += std::fabs(axis[j][k]) * extent[j];
    }
  }
}

// Tests up to five points on a plane through the centre of the bounds, facing the origin. One
// clear line is enough, so a scriptable that is partly behind cover is still reached.
bool BG_ScriptableIsVisibleFrom(const ScriptableRadiusCallbacks* callbacks, const float* origin,
                                const ScriptableInstance* inst) {
  float centre[3], half[3];
  BG_ScriptableWorldBounds(inst, centre, half);
  float n[3] = {origin[0] - centre[0], origin[1] - centre[1], origin[2] - centre[2]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // This close there is no dependable direction to build the plane from, and the division below
  // could be by zero.
  if (length <= 1.0f) return true;
  for (float& v : n) v /= length;
  // Horizontal and at right angles to the line of sight; it vanishes when that line is vertical,
  // hence the fallback below.
  float side[3] = {-n[1], n[0], 0.0f};
  const float sideLength = std::sqrt(side[0] * side[0] + side[1] * side[1]);
  if (sideLength > 0.0f) {
    side[0] /= sideLength;
    side[1] /= sideLength;
  } else {
    side[0] = 1.0f;  // a vertical line of sight
    side[1] = 0.0f;
  }
  // The cross product of two perpendicular unit vectors, so it needs no normalizing.
  const float up[3] = {n[1] * side[2] - n[2] * side[1], n[2] * side[0] - n[0] * side[2],
                       n[0] * side[1] - n[1] * side[0]};
  // The box's half sizes projected on the plane's two directions. The z term is left out here
  // because side[2] is 0.
  float h = std::fabs(half[0] * side[0]) + std::fabs(half[1] * side[1]);
  float v = std::fabs(half[0] * up[0]) + std::fabs(half[1] * up[1]) + std::fabs(half[2] * up[2]);
  // The centre, then the four corners of the cross-section seen from the origin.
  const float corners[5][2] = {{0, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  // Collapsing a direction makes corners coincide, so the duplicates are switched off. Narrow only
  // leaves the centre, top middle and bottom middle (0, 2, 4); flat only leaves the centre and
  // both side middles (0, 3, 4); both together leave the centre alone.
  bool use[5] = {true, true, true, true, true};
  const bool narrow = h < kSampleMinExtent;
  const bool flat = v < kSampleMinExtent;
  if (narrow) {
    h = 0.0f;
    use[1] = use[3] = false;
  }
  if (flat) {
    v = 0.0f;
    use[1] = use[2] = false;
  }
  if (narrow && flat) use[4] = false;
  for (int s = 0; s < 5; s++) {
    if (!use[s]) continue;
    float sample[3];
    for (int k = 0; k < 3; k++) sample[k] = centre[k] + side[k] * h * corners[s][0] + up[k] * v * corners[s][1];
    // A trace result of 0 means nothing was hit. The sight check runs only after a clear trace,
    // and both must pass.
    if (callbacks->trace(origin, sample, SCRIPTABLE_VISIBILITY_MASK) == 0 &&
        callbacks->sightCheck(origin, sample, SCRIPTABLE_VISIBILITY_MASK)) {
      return true;
    }
  }
  return false;
}

// Collects candidate entity numbers first, then looks each one up again just before use, since
// damage to an earlier one may have changed or removed a later one. The tests that need traces
// come last.
void BG_ScriptableRadiusDamage(int side, const ScriptableRadiusCallbacks* callbacks, int inflictorNumber,
                               int attackerNumber, WeaponValue weapon, bool alternate, const float* origin,
                               float radius, float innerDamage, float outerDamage) {
  // The box only preselects; the distance test below decides. A radius of 100 gives a half size of
  // about 141. Above SCRIPTABLE_RADIUS_MAX_HALF the box stops growing, though the falloff still
  // uses the full radius.
  const float halfSize = std::clamp(radius, 1.0f, SCRIPTABLE_RADIUS_MAX_HALF) * kSqrt2;
  const float half[3] = {halfSize, halfSize, halfSize};
  int entities[SCRIPTABLE_RADIUS_MAX_ENTITIES];
  const int count = callbacks->queryBox(side, origin, half, entities, SCRIPTABLE_RADIUS_MAX_ENTITIES);
  // Keeps the falloff's divisor at 1 or more.
  const float r = std::max(1.0f, radius);
  for (int n = 0; n < count; n++) {
    int index = SCRIPTABLE_NONE;
    ScriptableInstance* inst = callbacks->getInstance(side, entities[n], &index);
    if (!inst || !inst->def) continue;
    if (side != 0 && BG_ScriptableSimulatesNothing(inst->def)) continue;
    if (!BG_ScriptableCanChange(side, inst)) continue;
    const float d[3] = {inst->origin[0] - origin[0], inst->origin[1] - origin[1], inst->origin[2] - origin[2]};
    const float distSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (distSq > r * r) continue;
    // Linear falloff from innerDamage at the centre to outerDamage at the edge, with the fraction
    // cut off. With 200 and 50 over a radius of 100, a distance of 25 gives 0.75 * 150 + 50 =
    // 162.5, so 162.
    const int amount =
        static_cast<int>((1.0f - std::sqrt(distSq) / r) * (innerDamage - outerDamage) + outerDamage);
    if (amount <= 0) continue;
    if (!BG_ScriptableIsVisibleFrom(callbacks, origin, inst)) continue;
    const float hit[3] = {inst->origin[0], inst->origin[1], inst->origin[2] + kHitRaise};
    callbacks->applyDamage(side, entities[n], index, inflictorNumber, attackerNumber, origin, hit, MOD_EXPLOSIVE,
                           weapon, alternate, amount);
  }
}

// ---- server callbacks ----

static GameEntity* G_EntityOrNull(int number) {
  if (number < 0 || number >= MAX_GENTITIES) return nullptr;
  GameEntity* ent = &G_GetEntities()[number];
  return ent->inUse ? ent : nullptr;
}

static ScriptableInstance* G_RadiusGetInstance(int, int entityNumber, int* index) {
  GameEntity* ent = G_EntityOrNull(entityNumber);
  if (!ent || !G_GetScriptableIndex(ent, index)) return nullptr;
  return G_GetScriptableInstance(*index);
}

static void G_RadiusApplyDamage(int, int entityNumber, int index, int inflictor, int attacker, const float* start,
                                const float* hit, uint32_t meansOfDeath, WeaponValue weapon, bool alternate,
                                int amount) {
  // The target may have been freed since the query. A missing inflictor or attacker is passed on
  // as null and does not stop the damage.
  GameEntity* target = G_EntityOrNull(entityNumber);
  if (!target) return;
  G_ApplyScriptableDamage(target, G_EntityOrNull(inflictor), G_EntityOrNull(attacker), index, start, hit,
                          meansOfDeath, weapon, alternate, 0, amount, 0, 0);
}

// The placed instances' entities (agents' reserved instances are never collected) whose
// origin cube of the model's radius overlaps the box.
static int G_RadiusQueryBox(int, const float* centre, const float* half, int* out, int capacity) {
  const ScriptableMapData* map = G_GetScriptableMapData();
  if (!map) return 0;
  const int last = static_cast<int>(std::min(map->serverCount, map->instanceCount));
  int count = 0;
  // Skips the reserved instances at the front. Once the output is full, the remaining instances
  // are not considered.
  for (int i = static_cast<int>(map->reservedCount); i < last && count < capacity; i++) {
    const ScriptableInstance* inst = &map->instances[i];
    const GameEntity* ent = G_GetScriptableEntity(inst);
    if (!ent || ent->s.eType != ET_SCRIPTMOVER) continue;
    if (BG_ScriptableOverlapsBox(inst, centre, half)) out[count++] = ent->s.number;
  }
  return count;
}

// Zero extents make the traces below thin lines.
static const Bounds kPoint = {};

int BG_ScriptableTraceWorld(const float* start, const float* end, uint32_t mask) {
  TraceResult result;
  CM_TraceWorld(&result, start, end, &kPoint, mask, nullptr, nullptr);
  return result.fraction < 1.0f ? 1 : 0;
}

static bool G_RadiusSightCheck(const float* start, const float* end, uint32_t mask) {
  // The sight trace returns 0 for a clear line, the callback true.
  return SV_SightTraceWorld(0, start, end, &kPoint, 0, mask) == 0;
}

// Filled by position, so the order must match the struct's fields.
const ScriptableRadiusCallbacks g_scriptableServerRadiusCallbacks = {
    G_RadiusGetInstance, G_RadiusApplyDamage, G_RadiusQueryBox, BG_ScriptableTraceWorld, G_RadiusSightCheck};

// ---- the explosion queue ----

static ScriptableExplosionQueue s_queue;

// Chains all records into the free list and empties the pending one. It must run before the queue
// is used: -1 marks the end of a list, while 0 is a real slot.
void G_ResetScriptableExplosionQueue() {
  for (int i = 0; i < SCRIPTABLE_EXPLOSION_QUEUE_SIZE; i++) {
    // The links are int8_t, so the queue can hold at most 128 records.
    s_queue.next[i] = static_cast<int8_t>(i + 1 < SCRIPTABLE_EXPLOSION_QUEUE_SIZE ? i + 1 : -1);
  }
  s_queue.freeHead = 0;
  s_queue.pendingHead = -1;
  s_queue.pendingTail = -1;
}

// Takes a record from the free list and appends it to the pending list, so explosions run in the
// order they came. When no record is free it returns false and changes nothing.
bool G_QueueScriptableExplosion(const ScriptableExplosion* explosion) {
  const int slot = s_queue.freeHead;
  if (slot < 0) return false;
  s_queue.freeHead = s_queue.next[slot];
  s_queue.records[slot] = *explosion;
  // Cuts the old free-list link; otherwise the pending list would run on into free records.
  s_queue.next[slot] = -1;
  if (s_queue.pendingTail >= 0) {
    s_queue.next[s_queue.pendingTail] = static_cast<int8_t>(slot);
  } else {
    s_queue.pendingHead = static_cast<int8_t>(slot);
  }
  s_queue.pendingTail = static_cast<int8_t>(slot);
  return true;
}

int G_PendingScriptableExplosions() {
  int n = 0;
  for (int i = s_queue.pendingHead; i >= 0; i = s_queue.next[i]) n++;
  return n;
}

// Runs until the list is empty, including explosions queued meanwhile, so a chain is worked
// through here one blast at a time instead of by nested calls.
void G_RunScriptableExplosionQueue() {
  while (s_queue.pendingHead >= 0) {
    const int slot = s_queue.pendingHead;
    // A copy: the processing may queue more into freed records.
    const ScriptableExplosion e = s_queue.records[slot];
    // The pending link must be read before the slot's link is reused for the free list. Both lists
    // are consistent again before any damage is dealt.
    s_queue.pendingHead = s_queue.next[slot];
    if (s_queue.pendingHead < 0) s_queue.pendingTail = -1;
    s_queue.next[slot] = s_queue.freeHead;
    s_queue.freeHead = static_cast<int8_t>(slot);
    // Either entity may have been freed while the explosion waited; the world then stands in for
    // it.
    const int inflictor = e.inflictor && e.inflictor->inUse ? e.inflictor->s.number : ENTITYNUM_WORLD;
    const int attacker = e.attacker && e.attacker->inUse ? e.attacker->s.number : ENTITYNUM_WORLD;
    BG_ScriptableRadiusDamage(0, &g_scriptableServerRadiusCallbacks, inflictor, attacker, e.weapon, e.alternate,
                              e.origin, e.radius, e.innerDamage, e.outerDamage);
  }
}

void G_ScriptableRadiusDamage(GameEntity* inflictor, GameEntity* attacker, WeaponValue weapon, bool alt,
                              const float* origin, float radius, float innerDamage, float outerDamage,
                              bool immediate) {
  // A blast caused by a scriptable waits in the queue unless the caller asks for it at once; all
  // others are dealt immediately.
  if (inflictor && !immediate && G_IsScriptableEntity(inflictor)) {
    // The origin is copied by value, so the caller's array need not outlive the call.
    ScriptableExplosion e{inflictor, attacker, weapon, alt, {origin[0], origin[1], origin[2]}, radius, innerDamage,
                          outerDamage};
    G_QueueScriptableExplosion(&e);
    return;
  }
  BG_ScriptableRadiusDamage(0, &g_scriptableServerRadiusCallbacks,
                            inflictor ? inflictor->s.number : ENTITYNUM_WORLD,
                            attacker ? attacker->s.number : ENTITYNUM_WORLD, weapon, alt, origin, radius,
                            innerDamage, outerDamage);
}
