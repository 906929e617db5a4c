// How the dynamic entities meet the world: bullets and melee, explosions, jitter, radius
// damage and the approaching player; their bodies, hinges, damage and destruction.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xmodel.h"
#include "anim/xmodel_collision.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "cgame/art/cg_level_fx.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/cg_globals.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/dynent/cg_dynent_local.h"
#include "cgame/dynent/cg_hinge.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/entities/cg_scriptable.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/math/math_random.h"
#include "physics/phys_body.h"
#include "physics/phys_jitter.h"
#include "physics/phys_preset.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "render/frontend/r_scene_ents.h"

namespace {

// Applies hits, explosions, jitter and event pushes from the game to the client's dynamic
// entities. A request traces a segment or queries the sector tree for entities, then pushes their
// physics body or hinge and deducts health, destroying an entity whose health runs out. Bodies and
// hinges are made lazily, on the first push or wake. The radius queries share one scratch list,
// s_react, so a loop over it must finish or copy it before another query runs. Brush entities and
// model entities sit in separate lists, so an entity is named by list and index together.
constexpr float DYNENT_QUERY_MARGIN = 64.0f;
constexpr float DYNENT_BULLET_SPEED = 1000.0f;
// A hinge takes far larger impulses than a free body: with the same preset scale a bullet gives it
// 30000 units against DYNENT_BULLET_SPEED's 1000.
constexpr float DYNENT_HINGE_BULLET_FACTOR = 1000.0f * 30.0f;
constexpr float DYNENT_HINGE_EXPLOSION_FACTOR = 60.0f;
constexpr float DYNENT_SCRIPTABLE_PUSH = 12500.0f;
constexpr float DYNENT_SCRIPTABLE_JITTER = 3.0f;

// One set of numbers per kind of blast, so DynEnt_Explosion runs the same code for ordinary
// explosions and explosive bullets.
struct ExplosionTuning {
  float pushScale;
  // A push weaker than this is dropped, which leaves distant entities without a body instead of
  // waking them for a barely visible nudge. A jolt bypasses the limit.
  float minimumPush;
  float randomSpin;
  // Caps the entities treated per list. DynEnt_Explosion copies them into an array of
  // DYNENT_EXPLOSION_CANDIDATES entries, so no tuning may ask for more than that.
  int candidates;
};
constexpr ExplosionTuning kExplosion = {12500.0f, 20.0f, 3.0f, DYNENT_EXPLOSION_CANDIDATES};
constexpr ExplosionTuning kBulletExplosion = {3500.0f, 5.0f, 1.0f, DYNENT_BULLET_EXPLOSION_CANDIDATES};

struct ReactGlobals {
  // Filled by DynEnt_SelectNearest and DynEnt_WakeNear with entity indices of a single list. The
  // next query overwrites it.
  uint16_t query[DYNENT_QUERY_MAX];
  // Squared distances parallel to query, filled in only when there are more hits than the caller
  // wants and they must be ranked.
  float distances[DYNENT_QUERY_MAX];
};
ReactGlobals s_react;


// The preset's bullet and explosive force scales; the spin scale and the cylinder flag ride in
// its spare bytes.
float BulletScale(const PhysPreset* p) { return p ? p->pushStrength : 0.0f; }
float ExplosiveScale(const PhysPreset* p) { return p ? p->explosionPushScale : 0.0f; }
float SpinScale(const PhysPreset* p) {
  float v = 0.0f;
  // The scale lives in raw bytes, so it is copied out rather than read through a float pointer,
  // which would break aliasing and possibly alignment rules. Without a preset the spin is 0.
  if (p) std::memcpy(&v, p->unused80, sizeof(v));
  return v;
}
// The flag is the byte straight after the four that hold the spin scale. No preset means a box.
bool CylinderShape(const PhysPreset* p) { return p && p->unused80[4] != 0; }

bool Enabled() {
  const Dvar* d = Dvar_FindByHash(DYNENT_DVAR_ENABLE);
  // A dvar that is not registered counts as switched on; only an existing dvar set to false turns
  // the reactions off.
  return !d || Dvar_GetBoolByHash(DYNENT_DVAR_ENABLE);
}

// The entities are shared by the local clients, so a hit reported for client 1 or above is ignored
// and cannot push or damage them a second time.
bool DynEnt_ShouldProcessHit(int localClient) { return Enabled() && localClient == 0; }

void Normalize(float* v) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero instead of dividing by zero, so an impulse built from it is zero too.
  if (len > 0.0f) {
    for (int k = 0; k < 3; k++) v[k] /= len;
  }
}

// Gives the entity a body on first need and keeps an existing one. A body word of 0 means none, so
// a failed creation returns false and is tried again at the next call.
bool EnsureBody(int list, uint16_t index) {
  DynEntityClient* client = DynEnt_GetClient(list, index);
  if (!client->body) {
    client->body = DynEnt_CreatePhysicsBody(DynEnt_GetDef(list, index), DynEnt_GetPose(list, index), index, list);
  }
  return client->body != 0;
}

// The hinge counterpart of EnsureBody. The result is null when the definition has no hinge data,
// so callers that use it must check.
HingeSwing* EnsureHinge(int list, uint16_t index) {
  DynEntityClient* client = DynEnt_GetClient(list, index);
  if (!client->hinge) client->hinge = DynEnt_CreateHinge(DynEnt_GetDef(list, index), DynEnt_GetPose(list, index), client);
  return static_cast<HingeSwing*>(client->hinge);
}

float DynEnt_DistanceSphere(const float* origin, const DynEntityPose& pose) {
  const float dx = pose.origin[0] - origin[0], dy = pose.origin[1] - origin[1], dz = pose.origin[2] - origin[2];
  // Measures to the surface of the entity's bounding sphere, not its centre: with a radius of 20
  // and the centre 50 away the result is 30, and from inside the sphere it is 0.
  return std::max(0.0f, std::sqrt(dx * dx + dy * dy + dz * dz) - pose.radius);
}

float DynEnt_DistanceCylinder(const float* origin, const DynEntityPose& pose) {
  const float dx = pose.origin[0] - origin[0], dy = pose.origin[1] - origin[1];
  // Height is ignored, so an entity far above or below the origin counts as near as one level with
  // it.
  return std::max(0.0f, std::sqrt(dx * dx + dy * dy) - pose.radius);
}

// The sphere about centre is met by the segment before maxFraction.
bool Trace_SphereMissesSegment(const float* start, const float* end, const float* centre, float radius, float maxFraction) {
  // True means the segment stays outside the sphere, and merely touching it counts as outside. The
  // closest point is clamped to maxFraction: on a segment from x 0 to 100 with a best hit at 0.5,
  // a sphere at x 80 with radius 10 is measured from x 50, 30 units away, and skipped.
  const float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float w[3] = {centre[0] - start[0], centre[1] - start[1], centre[2] - start[2]};
  const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  float t = dd > 0.0f ? (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / dd : 0.0f;
  t = std::clamp(t, 0.0f, maxFraction);
  const float p[3] = {start[0] + d[0] * t - centre[0], start[1] + d[1] * t - centre[1], start[2] + d[2] * t - centre[2]};
  return p[0] * p[0] + p[1] * p[1] + p[2] * p[2] >= radius * radius;
}

// A model without collision geometry is met at its bounds box, the same box its body gets.
bool TraceBoundsBox(const XModel* model, const float* start, const float* end, TraceResult* t) {
  XModelBounds b;
  XModel_GetBounds(model, &b);
  // Slab test: enter is the latest entry into an axis's slab and leave the earliest exit, and the
  // box is hit if enter does not pass leave. From x -10 to 10 against a half size of 2 about 0,
  // the slab is entered at 0.4 and left at 0.6, with normal -1 on x.
  float enter = 0.0f, leave = 1.0f;
  int axis = -1;
  float sign = 0.0f;
  for (int a = 0; a < 3; a++) {
    const float d = end[a] - start[a];
    if (d == 0.0f) {
      // A segment parallel to this slab cannot enter or leave it, so it either misses outright or
      // the axis puts no limit on the range. This also avoids dividing by zero.
      if (std::fabs(start[a] - b.centre[a]) > b.halfSize[a]) return false;
      continue;
    }
    float t0 = (b.centre[a] - b.halfSize[a] - start[a]) / d, t1 = (b.centre[a] + b.halfSize[a] - start[a]) / d;
    float s = -1.0f;
    // Travelling in the negative direction meets the upper face first, so the two fractions swap
    // and the normal points along the positive axis.
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1.0f;
    }
    if (t0 > enter) {
      enter = t0;
      axis = a;
      sign = s;
    }
    leave = std::fmin(leave, t1);
    if (enter > leave) return false;
  }
  if (axis < 0 || enter >= t->fraction) return false;  // starts inside, or no nearer
  t->fraction = enter;
  t->normal[0] = t->normal[1] = t->normal[2] = 0.0f;
  t->normal[axis] = sign;
  return true;
}

bool TraceModel(const XModel* model, const float* start, const float* end, uint32_t mask, TraceResult* t) {
  // Both tests work in the model's own space and improve on t->fraction. The true result means t
  // now holds a hit.
  if (model->numCollParts == 0 || model->collisionLod < 0) return TraceBoundsBox(model, start, end, t);
  return XModel_Trace(model, t, start, end, mask) >= 0;
}

// The arguments that stay the same through the recursive sector walk. The result is shared by the
// whole walk, so each hit shortens the trace for whatever is tested after it.
struct BulletWalk {
  int list;
  const float* start;
  const float* end;
  uint32_t mask;
  bool testModels;
  bool onlyBlocking;  // the world-trace hook: only kinds that block world traces
  TraceResult* result;
};

void TraceEntity(const BulletWalk& w, uint16_t index) {
  const DynEntityDef* def = DynEnt_GetDef(w.list, index);
  const DynEntityPose* pose = DynEnt_GetPose(w.list, index);
  const DynEntityClient* client = DynEnt_GetClient(w.list, index);
  // Destroyed entities lose the present flag, so they stop catching bullets. The contents test
  // then drops kinds of entity the caller did not ask for.
  if (!(client->flags & DYNENT_CLIENT_PRESENT) || !(client->contents & w.mask)) return;
  if (w.onlyBlocking && !DynEnt_GetKindInfo(def->kind)->blocksWorldTraces) return;
  // A cheap rejection before the costly exact trace. It needs pose->radius to enclose the whole
  // shape about pose->origin, or real hits would be lost.
  if (Trace_SphereMissesSegment(w.start, w.end, pose->origin, pose->radius, w.result->fraction)) return;
  // The exact trace starts from the best hit so far: only a nearer one changes the result.
  TraceResult t{};
  t.fraction = w.result->fraction;
  if (w.list == DYNENT_LIST_BRUSH) {
    float angles[3];
    Quat_ToAngles(pose->quat, angles);
    const Bounds point{};
    CM_TraceTransformedModel(&t, w.start, w.end, &point, def->brushModel, w.mask, pose->origin, angles, nullptr,
                             nullptr);
  } else {
    if (!w.testModels || !client->model) return;
    // Into the pose's frame, and the normal back out of it.
    Mat33 axis;
    Quat_ToAxis(pose->quat, axis);
    float local[2][3];
    for (int p = 0; p < 2; p++) {
      const float* at = p ? w.end : w.start;
      const float rel[3] = {at[0] - pose->origin[0], at[1] - pose->origin[1], at[2] - pose->origin[2]};
      // Dotting with each axis row projects the offset onto the model's own axes. The rotation
      // keeps lengths, so the fraction found in local space holds in the world as well.
      for (int k = 0; k < 3; k++) local[p][k] = rel[0] * axis[k][0] + rel[1] * axis[k][1] + rel[2] * axis[k][2];
    }
    if (!TraceModel(client->model, local[0], local[1], w.mask, &t)) return;
    float normal[3];
    for (int k = 0; k < 3; k++) normal[k] = t.normal[0] * axis[0][k] + t.normal[1] * axis[1][k] + t.normal[2] * axis[2][k];
    Normalize(normal);
    std::memcpy(t.normal, normal, sizeof(normal));
  }
  // Equal fractions keep the earlier hit, so on a tie between a brush and a model the list traced
  // first wins.
  if (t.fraction >= w.result->fraction) return;
  w.result->fraction = t.fraction;
  std::memcpy(w.result->normal, t.normal, sizeof(t.normal));
  // The surface flags choose the impact effect and sound.
  w.result->surfaceFlags = t.surfaceFlags;
  w.result->contents = t.contents;
  w.result->hitType = w.list == DYNENT_LIST_MODEL ? TRACE_HIT_DYNENT_MODEL : TRACE_HIT_DYNENT_BRUSH;
  w.result->hitId = index;
}

// The segment from fraction f0 to f1 through the sector and those below it.
void DynEnt_TraceBulletNode(const BulletWalk& w, uint16_t s, const float* from, float f0, const float* p1, float f1) {
  const DynEntSectorTree* tree = DynEnt_GetSectorTree(w.list);
  float p0[3];
  std::memcpy(p0, from, sizeof(p0));
  // Sector 0 means no sector, and entity links are stored as index plus one so that 0 can end the
  // chain. That is why e - 1 appears at each use.
  while (s) {
    const DynEntSector& sector = tree->sectors[s];
    // If nothing in the sector's contents matches the mask, its entities and the sectors below it
    // are skipped together.
    if (!(sector.contents & w.mask)) return;
    for (uint16_t e = sector.firstEntity; e; e = DynEnt_GetLink(w.list, static_cast<uint16_t>(e - 1))->next) {
      TraceEntity(w, static_cast<uint16_t>(e - 1));
      if (w.result->fraction == 0.0f) return;
    }
    // Signed distances to the splitting plane: child 0 lies on the side at or above it, child 1
    // below. An entity that belongs to neither side is held by the sector itself and was tested
    // above.
    const float d0 = p0[sector.axis] - sector.distance, d1 = p1[sector.axis] - sector.distance;
    if (std::min(d0, d1) >= 0.0f) {
      s = sector.child[0];
      continue;
    }
    if (d0 < 0.0f && d1 < 0.0f) {
      s = sector.child[1];
      continue;
    }
    // The remaining piece begins at or beyond the best hit, so nothing along it could be nearer.
    if (f0 >= w.result->fraction) return;
    // The ends lie on opposite sides here, so the divisor cannot be 0. With d0 at 30 and d1 at -10
    // the plane is crossed at 0.75 of this piece.
    const float t = d0 / (d0 - d1);
    const float mid[3] = {p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t, p0[2] + (p1[2] - p0[2]) * t};
    const float fm = f0 + (f1 - f0) * t;
    const int near = d0 >= 0.0f ? 0 : 1;
    // The side holding the start goes first, so a hit there shortens the trace before the far side
    // is walked. The far side reuses this loop instead of recursing.
    DynEnt_TraceBulletNode(w, sector.child[near], p0, f0, mid, fm);
    if (w.result->fraction == 0.0f) return;
    s = sector.child[1 - near];
    std::memcpy(p0, mid, sizeof(p0));
    f0 = fm;
  }
}

void DynEnt_TraceBullet(int list, const float* start, const float* end, uint32_t mask, bool testModels, bool onlyBlocking,
               TraceResult* result) {
  // An empty list returns before its sector tree is touched. The walk otherwise starts at sector
  // 1, the root, and result->fraction on entry limits how far a hit may lie.
  if (!DynEnt_GetCount(list)) return;
  const BulletWalk w = {list, start, end, mask, testModels, onlyBlocking, result};
  DynEnt_TraceBulletNode(w, 1, start, 0.0f, end, result->fraction);
}

// Which effects and sounds a bullet's impact type plays on a dynamic entity; any other type
// plays nothing. The effect slot is the base plus the surface type.
struct DynEntImpactRow {
  uint32_t type;
  int slotBase;
  const char* sounds;
};
constexpr DynEntImpactRow kImpactRows[] = {
    {1, 0, "bullet_small"},   {2, 120, "bullet_large"},      {3, 540, "bullet_ap"},   {5, 300, "bulletspray_small"},
    {6, 300, "bulletspray_small"}, {12, 960, "beam_hit"}, {13, 1020, "bullet_small"},
};
static_assert(1020 + CG_IMPACT_SURFACES <= CG_IMPACT_ROWS * CG_IMPACT_SURFACES, "the last row fits the table");

void DynEnt_PlayBulletImpact(int localClient, uint32_t weapon, bool alternate, uint32_t surfaceFlags,
                             const float* position, const float* normal) {
  // The surface type is a six-bit field from bit 20 up: flags of 0x00700000 give type 7, so impact
  // type 2 would use effect slot 120 + 7 = 127, if 7 is within the table's columns.
  const int surfaceType = static_cast<int>((surfaceFlags >> 20) & 0x3F);
  static const uint32_t kNoPerks[4] = {};
  const uint32_t type = BG_GetWeaponImpactType(kNoPerks, weapon, alternate);
  const DynEntImpactRow* row = nullptr;
  for (const DynEntImpactRow& r : kImpactRows) {
    if (r.type == type) row = &r;
  }
  if (!row) return;
  // Surface types past the table's columns have no effect of their own.
  const EffectDef* effect =
      surfaceType < CG_IMPACT_SURFACES ? CG_GetImpactMedia()->effects[row->slotBase + surfaceType] : nullptr;
  SndAliasList* sound = CG_GetImpactSurfaceSound(row->sounds, surfaceType);
  const bool zeroNormal = normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f;
  // Flag bit 16 or a missing normal suppresses the effect alone; the sound below is still played.
  if (effect && !(surfaceFlags & 16) && !zeroNormal) CG_PlayEffectAlongDir(0, effect, position, normal);
  if (sound) CG_PlaySoundAliasAt(localClient, DYNENT_WORLD_ENTITY, position, sound);
}

int DynEnt_SelectNearest(int list, const float* origin, float radius, bool cylinder, int maximum) {
  // The hits go to s_react.query and the count is returned. The maximum must not exceed
  // DYNENT_QUERY_MAX. When no more than maximum are found they are returned in query order, so
  // callers cannot rely on nearest first.
  int n = cylinder ? DynEnt_QueryCylinder(list, origin, radius, DYNENT_QUERY_CONTENTS, DYNENT_QUERY_MAX, s_react.query)
                   : DynEnt_QuerySphere(list, origin, radius, DYNENT_QUERY_CONTENTS, DYNENT_QUERY_MAX, s_react.query);
  if (n <= maximum) return n;
  uint32_t order[DYNENT_QUERY_MAX];
  for (int i = 0; i < n; i++) {
    const float* o = DynEnt_GetPose(list, s_react.query[i])->origin;
    const float dx = o[0] - origin[0], dy = o[1] - origin[1], dz = cylinder ? 0.0f : o[2] - origin[2];
    // Squared distances rank the same as real ones without the square root. They run between
    // origins and ignore the entities' radii, unlike the exact distance test in DynEnt_Explosion.
    s_react.distances[i] = dx * dx + dy * dy + dz * dz;
    order[i] = static_cast<uint32_t>(i);
  }
  std::stable_sort(order, order + n, [](uint32_t a, uint32_t b) { return s_react.distances[a] < s_react.distances[b]; });
  // The selection is built in a separate array, because writing straight into s_react.query could
  // overwrite an index that a later step still has to read.
  uint16_t kept[DYNENT_QUERY_MAX];
  for (int i = 0; i < maximum; i++) kept[i] = s_react.query[order[i]];
  std::memcpy(s_react.query, kept, sizeof(uint16_t) * static_cast<size_t>(maximum));
  return maximum;
}

void DynEnt_ImpactCallback(wqBodyHandle, wqBodyHandle, const float*, const float*, float impulse, float, int, int,
                    void* context) {
  // Undoes the packing done in DynEnt_CreatePhysicsBody: the list in the upper 32 bits, the entity
  // index in the low 16. The context is a number and not an address, so it must not be
  // dereferenced.
  const uint64_t value = reinterpret_cast<uintptr_t>(context);
  const int list = static_cast<int>(value >> 32);
  const uint16_t index = static_cast<uint16_t>(value & 0xFFFF);
  const DynEntityDef* def = DynEnt_GetDef(list, index);
  DynEntityClient* client = DynEnt_GetClient(list, index);
  if (!def || !client) return;
  // Only the part above the threshold counts, and it adds up over contacts. With a threshold of
  // 100 and a scale of 0.5, an impulse of 140 adds 20. Nothing is destroyed here, as that would
  // remove a body from within its own contact callback.
  if (impulse > def->impactDamageThreshold) client->impactDamage += (impulse - def->impactDamageThreshold) * def->impactDamageScale;
}

}  // namespace

// Traces the dynamic entities alone, plays the impact, pushes what was hit and then damages it.
// True means an entity was struck, even if it neither moved nor took damage.
bool DynEnt_BulletHit(int localClient, int attacker, const float* start, const float* end, int damage,
                      int meansOfDeath, uint32_t weapon, bool melee, bool alternate) {
  if (!DynEnt_ShouldProcessHit(localClient)) return false;
  TraceResult trace{};
  trace.fraction = 1.0f;
  DynEnt_TraceBullet(DYNENT_LIST_BRUSH, start, end, DYNENT_QUERY_CONTENTS, true, false, &trace);
  // Both passes share one result, so a model replaces a brush hit only when it is nearer. A
  // fraction of 0 cannot be beaten, which makes the second pass pointless.
  if (trace.fraction != 0.0f) DynEnt_TraceBullet(DYNENT_LIST_MODEL, start, end, DYNENT_QUERY_CONTENTS, true, false, &trace);
  int isBrush = 0;
  const uint16_t index = Trace_GetDynamicEntityHit(&trace, &isBrush);
  if (index == 0xFFFF) return false;
  const int list = isBrush ? DYNENT_LIST_BRUSH : DYNENT_LIST_MODEL;
  float position[3], direction[3];
  for (int k = 0; k < 3; k++) {
    position[k] = start[k] + (end[k] - start[k]) * trace.fraction;
    direction[k] = end[k] - start[k];
  }
  Normalize(direction);
  if (melee) {
    if (SndAliasList* sound = CG_GetMeleeSound(weapon, 10)) {
      CG_PlaySoundAliasAt(localClient, DYNENT_WORLD_ENTITY, position, sound);
    }
  } else {
    DynEnt_PlayBulletImpact(localClient, weapon, alternate, trace.surfaceFlags, position, trace.normal);
  }
  const DynEntityDef* def = DynEnt_GetDef(list, index);
  const DynEntKind* kind = DynEnt_GetKindInfo(def->kind);
  DynEntityClient* client = DynEnt_GetClient(list, index);
  if (def->kind == DYNENT_KIND_HINGE) {
    // The hit that finds no hinge just starts one; the impulse is applied by hits that find it
    // already running.
    if (!client->hinge) {
      EnsureHinge(list, index);
    } else {
      const float s = BulletScale(def->physPreset) * DYNENT_HINGE_BULLET_FACTOR;
      const float impulse[3] = {direction[0] * s, direction[1] * s, direction[2] * s};
      Hinge_ApplyImpulse(static_cast<HingeSwing*>(client->hinge), position, impulse);
    }
  } else if (kind->physics && EnsureBody(list, index)) {
    const float s = DYNENT_BULLET_SPEED * BulletScale(def->physPreset);
    const float impulse[3] = {direction[0] * s, direction[1] * s, direction[2] * s};
    Phys_ObjApplyImpulse(PHYS_WORLD_CLIENT_OBJECTS, Handle(client->body), position, impulse);
  }
  // Damage comes after the push because it may destroy the body or hinge that the push uses.
  if (kind->takesDamage && damage) {
    DynEnt_Damage(localClient, index, attacker, list, position, direction, damage, meansOfDeath);
  }
  return true;
}

void DynEnt_Damage(int localClient, uint16_t index, int attacker, int list, const float* position,
                   const float* direction, int damage, int meansOfDeath) {
  const DynEntityDef* def = DynEnt_GetDef(list, index);
  DynEntityClient* client = DynEnt_GetClient(list, index);
  DynEntityPose* pose = DynEnt_GetPose(list, index);
  if (!def) return;
  // Scriptable instances keep their damage state elsewhere, so client->health is not consulted for
  // them.
  if (def->kind == DYNENT_KIND_SCRIPTABLE_INST) {
    CG_DamageScriptableDynEnt(index, def->scriptableIndex, attacker, position, direction, meansOfDeath, damage);
    return;
  }
  // Damage equal to the health destroys: at health 100 a hit of 40 leaves 60, and a further hit of
  // 60 goes on to the destruction below.
  if (damage < client->health) {
    client->health = static_cast<uint16_t>(client->health - damage);
    return;
  }
  client->health = 0;
  client->flags &= static_cast<uint16_t>(~(DYNENT_CLIENT_PRESENT | DYNENT_CLIENT_IMPACT_DAMAGE));
  // The body or hinge is released and its field cleared at once, so EnsureBody and EnsureHinge
  // cannot hand out a stale one.
  if (client->body) {
    Phys_ObjDestroy(PHYS_WORLD_CLIENT_OBJECTS, Handle(client->body));
    client->body = 0;
  } else if (client->hinge) {
    Hinge_Stop(static_cast<HingeSwing*>(client->hinge));
    client->hinge = nullptr;
  }
  // Taken out of both the sector tree and the renderer's lists; otherwise later queries would find
  // it or it would still be drawn.
  DynEnt_Unlink(list, index);
  R_UnlinkDynItem(index, list);
  if (def->destroyEffect && localClient == 0) {
    Mat33 axis;
    Quat_ToAxis(pose->quat, axis);
    CG_PlayEffectAt(0, def->destroyEffect, pose->origin, axis);
  }
  if (def->destroySound) CG_PlaySoundAliasAt(localClient, DYNENT_WORLD_ENTITY, position, def->destroySound);
}

// One blast does both push and damage, and either can be switched off by its arguments: a
// forceScale of 0 leaves damage only, and zero damage values leave the push only.
void DynEnt_Explosion(int localClient, int attacker, bool cylinder, const float* origin, float inner, float outer,
                      const float* jolt, float forceScale, int maxDamage, int minDamage, bool explosiveBullet) {
  if (!Enabled() || localClient != 0 || outer == 0.0f) return;
  // The factor is negative, and multiplied by the equally negative d - outer it falls from 1 at
  // inner to 0 at outer. With inner 100, outer 300 and d 200 it gives -100 * -0.005 = 0.5. An
  // outer no larger than inner means full strength throughout.
  const float k = outer * outer > inner * inner ? 1.0f / (inner - outer) : 0.0f;
  const ExplosionTuning& tune = explosiveBullet ? kBulletExplosion : kExplosion;
  const bool hasJolt = jolt && (jolt[0] != 0.0f || jolt[1] != 0.0f || jolt[2] != 0.0f);
  for (int list = 0; list < DYNENT_LIST_COUNT; list++) {
    // The margin widens the coarse query; the exact distance test in the loop then drops whatever
    // lies at or beyond outer.
    const int n = DynEnt_SelectNearest(list, origin, outer + DYNENT_QUERY_MARGIN, cylinder, tune.candidates);
    uint16_t candidates[DYNENT_EXPLOSION_CANDIDATES];
    // Copied out because s_react.query is shared and a query started while the loop runs, for
    // instance through the damage call, would replace the list.
    std::memcpy(candidates, s_react.query, sizeof(uint16_t) * static_cast<size_t>(n));
    for (int c = 0; c < n; c++) {
      const uint16_t index = candidates[c];
      const DynEntityDef* def = DynEnt_GetDef(list, index);
      DynEntityPose* pose = DynEnt_GetPose(list, index);
      DynEntityClient* client = DynEnt_GetClient(list, index);
      const DynEntKind* kind = DynEnt_GetKindInfo(def->kind);
      const float d = cylinder ? DynEnt_DistanceCylinder(origin, *pose) : DynEnt_DistanceSphere(origin, *pose);
      if (d >= outer) continue;
      const float f = d > inner ? std::max(0.0f, (d - outer) * k) : 1.0f;
      float point[3], direction[3] = {};
      std::memcpy(point, pose->origin, sizeof(point));
      if (kind->physics) {
        const float m = f * forceScale * ExplosiveScale(def->physPreset) * tune.pushScale;
        bool push = true;
        if (hasJolt) {
          // A jolt sets the same direction for the whole blast. It is not normalized, so its
          // length scales the impulse.
          std::memcpy(direction, jolt, sizeof(direction));
        } else if (m < tune.minimumPush) {
          push = false;
        } else {
          for (int a = 0; a < 3; a++) direction[a] = pose->origin[a] - origin[a];
          if (cylinder) direction[2] = 0.0f;
          Normalize(direction);
          // Tilts the push upwards so things are thrown and not just slid: a level (1, 0, 0)
          // becomes about (0.89, 0, 0.45). An entity exactly at the origin, with no direction of
          // its own, goes straight up.
          direction[2] += 0.5f;
          Normalize(direction);
        }
        if (push && m > 0.0f) {
          const float impulse[3] = {direction[0] * m, direction[1] * m, direction[2] * m};
          if (def->kind == DYNENT_KIND_HINGE) {
            if (HingeSwing* hinge = EnsureHinge(list, index)) {
              Hinge_GetWorldPoint(hinge, point);
              const float scaled[3] = {impulse[0] * DYNENT_HINGE_EXPLOSION_FACTOR, impulse[1] * DYNENT_HINGE_EXPLOSION_FACTOR,
                                       impulse[2] * DYNENT_HINGE_EXPLOSION_FACTOR};
              Hinge_ApplyImpulse(hinge, point, scaled);
            }
          } else if (EnsureBody(list, index)) {
            Phys_ObjGetPosition(PHYS_WORLD_CLIENT_OBJECTS, Handle(client->body), point);
            const float spin = SpinScale(def->physPreset);
            for (int a = 0; a < 3; a++) {
              const float r1 = Math_RandomFloatRange(-1.0f, 1.0f);
              const float r2 = Math_RandomFloatRange(-1.0f, 1.0f);
              // Moving the impulse off the body's position makes it tumble. One random part grows
              // with the entity's radius and the preset's spin scale, the other is a fixed spread
              // from the tuning.
              point[a] += r1 * pose->radius * spin + r2 * tune.randomSpin;
            }
            Phys_ObjApplyImpulse(PHYS_WORLD_CLIENT_OBJECTS, Handle(client->body), point, impulse);
          }
        }
      }
      if (kind->takesDamage) {
        // Runs from maxDamage at full strength to minDamage at the rim: 200 and 50 at strength 0.5
        // give 150 * 0.5 + 50 = 125. The point and direction are those of the push, or the
        // entity's origin and a zero vector if there was none.
        const int amount = static_cast<int>(static_cast<float>(maxDamage - minDamage) * f + static_cast<float>(minDamage));
        if (amount) DynEnt_Damage(localClient, index, attacker, list, point, direction, amount, MOD_EXPLOSIVE);
      }
    }
  }
}

void DynEnt_Jitter(int localClient, const float* origin, float radius, float b, float c, float d) {
  if (!Enabled() || localClient != 0 || radius == 0.0f) return;
  for (int list = 0; list < DYNENT_LIST_COUNT; list++) {
    const int n = DynEnt_SelectNearest(list, origin, radius + DYNENT_QUERY_MARGIN, true, DYNENT_EXPLOSION_CANDIDATES);
    for (int i = 0; i < n; i++) {
      const uint16_t index = s_react.query[i];
      DynEntityClient* client = DynEnt_GetClient(list, index);
      if (!DynEnt_GetKindInfo(DynEnt_GetDef(list, index)->kind)->physics || client->body) continue;
      // Resting entities have no body yet, so they get one before the jitter is added below and
      // are then present in the physics world for it.
      client->body = DynEnt_CreatePhysicsBody(DynEnt_GetDef(list, index), DynEnt_GetPose(list, index), index, list);
    }
  }
  const float values[4] = {radius, b, c, d};
  Phys_AddJitter(PHYS_WORLD_CLIENT_OBJECTS, origin, values);
}

// Gives nearby entities their body or hinge without pushing them, so they can respond to contact.
// Those that already have one are left alone.
void DynEnt_WakeNear(const float* centre, float radius) {
  if (radius == 0.0f) return;
  for (int list = 0; list < DYNENT_LIST_COUNT; list++) {
    const int n = DynEnt_QuerySphere(list, centre, radius, DYNENT_QUERY_CONTENTS, DYNENT_QUERY_MAX, s_react.query);
    for (int i = 0; i < n; i++) {
      // Read straight from the shared list, so nothing called in this loop may run another query.
      const uint16_t index = s_react.query[i];
      const DynEntityDef* def = DynEnt_GetDef(list, index);
      if (def->kind == DYNENT_KIND_HINGE) {
        EnsureHinge(list, index);
      } else if (DynEnt_GetKindInfo(def->kind)->physics) {
        EnsureBody(list, index);
      }
    }
  }
}

uint64_t DynEnt_CreatePhysicsBody(const DynEntityDef* def, const DynEntityPose* pose, uint16_t index, int list) {
  const float zero[3] = {};
  const wqBodyHandle body = Phys_ObjCreate(PHYS_WORLD_CLIENT_OBJECTS, pose->origin, pose->quat, zero, def->physPreset, 0);
  // Returned as 0, the value that client->body uses for no body, so callers need no knowledge of
  // the engine's null handle.
  if (Phys_IsNullBody(body)) return 0;
  const uint64_t handle = Word(body);
  DynEnt_AddPhysicsGeometry(def, handle, false);
  if (DynEnt_GetKindInfo(def->kind)->takesDamage) {
    // List and index fit into the pointer itself, so no allocation has to outlive the body. This
    // relies on pointers of 64 bits, since the list starts at bit 32.
    const uintptr_t value = static_cast<uintptr_t>((static_cast<uint64_t>(list) << 32) | index);
    Phys_ObjSetContactCallback(PHYS_WORLD_CLIENT_OBJECTS, body, DynEnt_ImpactCallback, reinterpret_cast<void*>(value));
  }
  return handle;
}

void DynEnt_AddPhysicsGeometry(const DynEntityDef* def, uint64_t handle, bool flag) {
  const wqBodyHandle body = Handle(handle);
  // The most exact shape available wins: the model's own collision map, then the definition's, and
  // last a box or cylinder built from the bounds.
  if (def->model && XModel_GetPhysCollmap(def->model)) {
    Phys_ObjSetShapeFromXModel(def->model, PHYS_WORLD_CLIENT_OBJECTS, body, flag);
    return;
  }
  if (def->physCollmapIndex) {
    Phys_ObjAddCollisionModel(PHYS_WORLD_CLIENT_OBJECTS, body, def->physCollmapIndex, flag);
    return;
  }
  PhysBox box{};
  if (def->model) {
    XModelBounds b;
    XModel_GetBounds(def->model, &b);
    std::memcpy(box.centre, b.centre, sizeof(box.centre));
    std::memcpy(box.halfExtents, b.halfSize, sizeof(box.halfExtents));
  } else {
    Bounds b;
    CM_GetInlineModelBounds(def->brushModel, &b);
    std::memcpy(box.centre, b.centre, sizeof(box.centre));
    std::memcpy(box.halfExtents, b.half, sizeof(box.halfExtents));
  }
  if (CylinderShape(def->physPreset)) {
    Phys_ObjAddCylinderFromBox(PHYS_WORLD_CLIENT_OBJECTS, body, &box, flag);
  } else {
    Phys_ObjAddBoxAxisAligned(PHYS_WORLD_CLIENT_OBJECTS, body, &box, flag);
  }
}

void* DynEnt_CreateHinge(const DynEntityDef* def, const DynEntityPose* pose, DynEntityClient*) {
  if (!def->hinge) return nullptr;
  float conj[4], r[4];
  Quat_Conjugate(def->restQuat, conj);
  Quat_Multiply(conj, pose->quat, r);  // pose × conjugate(rest)
  // The scalar part of a quaternion is the cosine of half the angle, hence the doubling; 0.7071
  // gives 90 degrees. The clamp stops rounding just past 1 from turning the result into NaN.
  float angle = 2.0f * std::acos(std::clamp(r[3], -1.0f, 1.0f)) * 57.29578f;
  const float* axis = def->hinge->axis;
  // acos cannot tell the direction of turning, so the sign comes from whether the rotation's
  // vector part points along the hinge axis. The loops that follow shift by full turns towards the
  // limits: 330 with limits of -45 and 45 becomes -30.
  if (r[0] * axis[0] + r[1] * axis[1] + r[2] * axis[2] < 0.0f) angle = -angle;
  while (angle > def->hinge->maxAngle + 1.0f) angle -= 360.0f;
  while (angle < def->hinge->minAngle - 1.0f) angle += 360.0f;
  float local[3] = {};
  if (def->model) {
    if (const PhysCollmap* collmap = XModel_GetPhysCollmap(def->model)) {
      std::memcpy(local, collmap->boxCentre, sizeof(local));
    }
  } else {
    std::memcpy(local, def->collmapPlacement, sizeof(local));
  }
  float point[3];
  Math_QuatTransformVec3(def->restQuat, local, point);
  // Makes the point relative to the pivot, in the rest pose. The current swing is passed
  // separately as the angle, so it must not be included here.
  for (int k = 0; k < 3; k++) point[k] += def->restOrigin[k] - def->hinge->pivot[k];
  return Hinge_Start(def->hinge, def->physPreset, point, angle);
}

void DynEnt_SpawnScriptablePhysics(int, const XModel* model, const float* origin, const float (*axis)[3],
                                   const float* direction, float strength, bool explosion) {
  const int n = DynEnt_GetCount(DYNENT_LIST_MODEL);
  for (uint16_t i = 0; i < n; i++) {
    const DynEntityDef* def = DynEnt_GetDef(DYNENT_LIST_MODEL, i);
    DynEntityClient* client = DynEnt_GetClient(DYNENT_LIST_MODEL, i);
    // The scriptable physics entities form a pool: the first one with the same model that is not
    // in use is taken. If none is free, nothing is spawned.
    if (def->kind != DYNENT_KIND_SCRIPTABLE_PHYS || (client->flags & DYNENT_CLIENT_PRESENT) || def->model != model) continue;
    DynEntityPose* pose = DynEnt_GetPose(DYNENT_LIST_MODEL, i);
    client->flags |= DYNENT_CLIENT_PRESENT | DYNENT_CLIENT_IMPACT_DAMAGE;
    std::memcpy(pose->origin, origin, sizeof(pose->origin));
    Math_AxisToQuat(axis, pose->quat);
    // The pose is written first, as relinking files the entity under its new place.
    DynEnt_RelinkModel(i);
    client->body = DynEnt_CreatePhysicsBody(def, pose, i, DYNENT_LIST_MODEL);
    if (!client->body) return;
    const wqBodyHandle body = Handle(client->body);
    if (!explosion) {
      const float s = DYNENT_BULLET_SPEED * strength * BulletScale(def->physPreset);
      const float impulse[3] = {direction[0] * s, direction[1] * s, direction[2] * s};
      Phys_ObjApplyImpulse(PHYS_WORLD_CLIENT_OBJECTS, body, pose->origin, impulse);
      return;
    }
    float point[3];
    Phys_ObjGetPosition(PHYS_WORLD_CLIENT_OBJECTS, body, point);
    // Each coordinate shifts by up to 3 units, so the blast does not push exactly through the
    // body's position and the piece spins. The bullet case above pushes at the origin unshifted.
    for (int a = 0; a < 3; a++) point[a] += Math_RandomFloatRange(-1.0f, 1.0f) * DYNENT_SCRIPTABLE_JITTER;
    const float s = strength * ExplosiveScale(def->physPreset) * DYNENT_SCRIPTABLE_PUSH;
    const float impulse[3] = {direction[0] * s, direction[1] * s, direction[2] * s};
    Phys_ObjApplyImpulse(PHYS_WORLD_CLIENT_OBJECTS, body, point, impulse);
    return;
  }
}

void DynEnt_ClipWorldTrace(const TraceJobRequest* trace, TraceResult* result) {
  // The result already holds the earlier trace's hit, and only a nearer entity replaces it. At
  // fraction 0 there is nothing left to shorten.
  if (result->fraction == 0.0f) return;
  // Limited to the brush list and to kinds that block world traces; model entities are not
  // considered.
  DynEnt_TraceBullet(DYNENT_LIST_BRUSH, trace->start, trace->end, trace->contents, false, true, result);
}

void DynEnt_ClipTrace(const TraceJobRequest* request, TraceResult* result) { DynEnt_ClipWorldTrace(request, result); }

namespace {

bool EntityBody(int localClient, int entityNum, const DObj** dobj, wqBodyHandle* body) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  *dobj = Com_GetClientDObj(entityNum);
  // Both 0 and -1 mark an entity without a body. A false return leaves the body handle unusable,
  // so callers stop there.
  if (!cent || !*dobj || cent->physicsBody == 0 || cent->physicsBody == -1) return false;
  return CG_GetEntityBodyHandle(localClient, cent->physicsBody, body);
}

void BodyPoint(wqBodyHandle body, const float* offset, float* point) {
  float position[3];
  Mat33 axis;
  // These bodies live in the client effects world, unlike the dynamic entities' own in
  // PHYS_WORLD_CLIENT_OBJECTS. A handle has to be used with the world it came from.
  Phys_ObjGetPositionAxis(PHYS_WORLD_CLIENT_EFFECTS, body, position, axis);
  for (int k = 0; k < 3; k++) {
    // The offset is given in the body's own axes and so turns with it; the result is a world
    // position.
    point[k] = position[k] + offset[0] * axis[0][k] + offset[1] * axis[1][k] + offset[2] * axis[2][k];
  }
}

}  // namespace

void CG_PhysApplyAccelerationEvent(int localClient, int entityNum, const float* offset, const float* vector) {
  const DObj* dobj = nullptr;
  wqBodyHandle body{};
  if (!EntityBody(localClient, entityNum, &dobj, &body)) return;
  const PhysPreset* preset = DObj_GetPhysPreset(dobj);
  const float mass = preset ? preset->mass : 0.0f;
  float point[3];
  BodyPoint(body, offset, point);
  // Force is mass times acceleration, so heavy and light entities gain the same speed: mass 20 and
  // acceleration 100 give 2000. Without a preset the mass is 0 and so is the force.
  const float force[3] = {vector[0] * mass, vector[1] * mass, vector[2] * mass};
  Phys_ObjApplyForce(PHYS_WORLD_CLIENT_EFFECTS, body, point, force);
}

void CG_PhysApplyImpulseEvent(int localClient, int entityNum, const float* offset, const float* vector) {
  const DObj* dobj = nullptr;
  wqBodyHandle body{};
  if (!EntityBody(localClient, entityNum, &dobj, &body)) return;
  float point[3];
  BodyPoint(body, offset, point);
  // The vector is used as it stands, without the mass, so a heavier body is moved less by the same
  // event.
  Phys_ObjApplyImpulse(PHYS_WORLD_CLIENT_EFFECTS, body, point, vector);
}

// The physics events of an entity as the server writes them: radii and scales as floats in the
// type words (outer, inner, then the scale, the jolt vector or the jitter's two values), radius
// damage's range then its minimum and maximum, an entity push's vector with the target in the
// other-entity word.
void CG_DynEntEvent(int localClient, ClientEntity* cent, int event) {
  const EntityState& es = cent->currentState;
  auto word = [&es](int i) {
    float v;
    // The words are stored as integers but carry float bits, so they are copied bit for bit; a
    // cast would convert the number instead.
    std::memcpy(&v, &es.typeData[i], sizeof(v));
    return v;
  };
  const float zero[3] = {};
  const int attacker = es.number;
  switch (event) {
    case EV_PHYS_EXPLOSION_SPHERE:
    case EV_PHYS_EXPLOSION_CYLINDER:
      // The event stores outer before inner while the call takes inner first, hence word 1 ahead
      // of word 0. The damage is 0, so this only pushes.
      DynEnt_Explosion(localClient, attacker, event == EV_PHYS_EXPLOSION_CYLINDER, cent->lerpOrigin, word(1), word(0),
                       zero, word(2), 0, 0, false);
      return;
    case EV_PHYS_EXPLOSION_JOLT: {
      const float jolt[3] = {word(2), word(3), word(4)};
      DynEnt_Explosion(localClient, attacker, true, cent->lerpOrigin, word(1), word(0), jolt, 1.0f, 0, 0, false);
      return;
    }
    case EV_RADIUSDAMAGE:
      // Here words 1 and 2 are whole numbers, minimum then maximum, and are passed in the reverse
      // order. The force scale of 0 keeps the blast from pushing, and inner 0 makes the damage
      // fall off from the centre.
      DynEnt_Explosion(localClient, attacker, false, cent->lerpOrigin, 0.0f, word(0), zero, 0.0f,
                       static_cast<int32_t>(es.typeData[2]), static_cast<int32_t>(es.typeData[1]), false);
      // An explosive's radius damage (means of death 16) also sets off the reactive sounds.
      if (cent->eventParm == MOD_EXPLOSIVE) CG_TriggerReactiveEnts(localClient, cent->lerpOrigin, word(0));
      return;
    case EV_PHYS_JITTER:
      DynEnt_Jitter(localClient, cent->lerpOrigin, word(0), word(1), word(2), word(3));
      return;
    case EV_PHYS_APPLY_ACCELERATION:
    case EV_PHYS_APPLY_IMPULSE: {
      const float vector[3] = {word(0), word(1), word(2)};
      if (event == EV_PHYS_APPLY_IMPULSE) {
        // For these two events lerpOrigin carries the offset in the target body's axes, not a
        // place in the world, and the target is otherEntityNum, not the entity sending the event.
        CG_PhysApplyImpulseEvent(localClient, es.otherEntityNum, cent->lerpOrigin, vector);
      } else {
        CG_PhysApplyAccelerationEvent(localClient, es.otherEntityNum, cent->lerpOrigin, vector);
      }
      return;
    }
    default:
      return;
  }
}
