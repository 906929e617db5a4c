/*
 * Turns bullet, beam and explosion events into what the client shows and hears of them, and traces
 * bullets on the client. CG_BulletHitEvent sends an event down the body-hit, shield, beam or
 * general path; the general one runs through CG_BulletHit and CG_BulletHitSurface to the effect
 * and sound, then to CG_BulletHitClient for tracer, whizby and dynamic entities. The impact flags
 * travel along and can switch off either half. CG_Explosion stands apart: it pushes bodies and
 * dynamic entities and records a wave in one static list, which CG_GetExplosionWaves hands out and
 * CG_ClearExplosionWaves empties.
 */
#include "cgame/weapons/cg_bullet_impacts.h"
#include "cgame/weapons/cg_tracers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_explosion.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/art/cg_level_fx.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view.h"
#include "cgame/weapons/cg_bullets.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "cgame/weapons/cg_view_model_hits.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_normal.h"
#include "core/math/math_vector.h"

namespace {

// The entity tests below accept only numbers under this one, so the world and "nothing" are never
// looked up as entities.
constexpr int kWorld = 2046;
constexpr int kNone = 2047;
constexpr uint32_t kSurfaceNone = 0x100;
// The impact-flag bit that picks the head sounds in CG_BulletHitClientSound.
constexpr uint32_t kHeadVariant = 0x1;
constexpr float kBoxHalfWidth = 15.0f;

// Only the first count records are live, in the order they were added. No function here keys the
// list by client number, so all local clients share it.
struct CgExplosionWaves {
  CgExplosionWave records[CG_MAX_EXPLOSION_WAVES];
  int count;
};
CgExplosionWaves s_waves;

// Corpses are left out, unlike in IsBodyEntity, so a shot into a corpse gets no second, exit-side
// impact in CG_BulletHit.
bool IsCharacterEntity(int localClientNum, int entityNum) {
  if (entityNum < 0 || entityNum >= kWorld) return false;
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum);
  return cent && (cent->currentState.eType == ET_PLAYER || cent->currentState.eType == ET_AGENT);
}

// Players, agents and their corpses.
bool IsBodyEntity(int localClientNum, int entityNum) {
  if (entityNum < 0 || entityNum >= kWorld) return false;
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum);
  if (!cent) return false;
  const int type = cent->currentState.eType;
  return type == ET_PLAYER || type == ET_AGENT || type == ET_CORPSE || type == ET_AGENT_CORPSE;
}

// Works by exclusion: any event other than these four counts as passing through the body.
bool IsPassThroughEvent(int event) {
  return event != EV_BULLET_HIT_EXPLODE && event != EV_BULLET_HIT_SHIELD && event != EV_BULLET_HIT_CLIENT_EXPLODE &&
         event != EV_BULLET_HIT_CLIENT_SHIELD;
}

// An inclusive range test, so it depends on the order of the event enum: whatever lies between the
// two ends counts as a client hit.
bool IsHitClientEvent(int event) {
  return event >= static_cast<int>(EV_BULLET_HIT_CLIENT_SMALL) && event <= static_cast<int>(EV_BULLET_HIT_CLIENT_SHIELD);
}

// The fraction at which the segment enters the box, or -1 when it misses.
float SegmentBoxFraction(const float* start, const float* end, const float* mins, const float* maxs) {
  // The two values bound the stretch of the segment that is inside every axis range checked so
  // far. Starting from 0 and 1 keeps it on the segment: a start inside the box returns 0, while a
  // box behind the start or past the end returns -1.
  float enter = 0.0f, leave = 1.0f;
  for (int i = 0; i < 3; i++) {
    const float d = end[i] - start[i];
    // The segment barely moves on this axis, so dividing by d would blow up. It can only meet the
    // box if it already lies between the two sides.
    if (std::fabs(d) < 1e-6f) {
      if (start[i] < mins[i] || start[i] > maxs[i]) return -1.0f;
      continue;
    }
    float t0 = (mins[i] - start[i]) / d, t1 = (maxs[i] - start[i]) / d;
    // A segment running towards lower values meets the far side first. From 100 to 0 against a box
    // of 40 to 60, t0 is 0.6 and t1 is 0.4; swapped, the entry is 0.4.
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return -1.0f;
  }
  return enter;
}

}  // namespace

void CG_TraceBullet(const float* start, const float* end, int skipEntity, TraceResult* out) {
  CG_TracePoint(out, start, end, skipEntity, CG_BULLET_TRACE_CONTENTS);
}

// Works in two passes: the trace fills the whole result, then a separate box test may replace the
// hit with a nearer one on the local player.
void CG_TraceClientBullet(int localClientNum, int shooter, uint32_t, bool, const CgBulletTraceInput* input,
                          ClientBulletTrace* out) {
  *out = ClientBulletTrace{};
  Vec3_Copy(input->start, out->start);
  Vec3_Copy(input->end, out->end);
  TraceResult tr;
  CG_TraceBullet(input->start, input->end, input->skipEntity, &tr);
  out->fraction = tr.fraction;
  out->surfaceFlags = tr.surfaceFlags;
  out->startSolid = tr.startSolid != 0;
  out->hitEntity = kNone;
  // A hit that names no entity is booked on the world, so 2047 in the result means a miss and
  // nothing else.
  if (tr.fraction < 1.0f) {
    const int id = Trace_GetEntityHitId(&tr);
    out->hitEntity = id == kNone ? kWorld : id;
  }
  out->hitSelf = out->hitEntity == shooter;
  Vec3_Copy(tr.normal, out->normal);
  for (int i = 0; i < 3; i++) out->hitPos[i] = input->start[i] + (input->end[i] - input->start[i]) * tr.fraction;
  // This surface flag makes the caller's default surface stand in for the one coded in the flags.
  out->surfaceType = (tr.surfaceFlags & kSurfaceNone) ? input->defaultSurface
                                                        : static_cast<int>(BG_GetSurfaceType(tr.surfaceFlags));
  // A body without surface flags keeps the surface its state names.
  if (tr.surfaceFlags == 0 && IsBodyEntity(localClientNum, out->hitEntity)) {
    // IsBodyEntity has just found this entity, which is why the lookup is dereferenced without a
    // null test.
    out->surfaceType = CG_EntitySurfaceType(CG_GetClientEntity(localClientNum, out->hitEntity)->currentState);
  }
  // Other shooters' bullets also meet the local player's own box.
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  // The local player's own shots must stop here: one that starts inside his box would otherwise
  // hit himself at fraction 0.
  if (!cgs || !ps || shooter == cgs->clientNum) return;
  // Half the box height: the box rises from the origin by 70 units standing, 50 ducked and 30
  // prone. Prone is tested first and wins if both flags are set.
  const float h = (ps->moveFlags & PMF_PRONE) ? 15.0f : (ps->moveFlags & PMF_DUCKED) ? 25.0f : 35.0f;
  const float mins[3] = {ps->origin[0] - kBoxHalfWidth, ps->origin[1] - kBoxHalfWidth, ps->origin[2]};
  const float maxs[3] = {ps->origin[0] + kBoxHalfWidth, ps->origin[1] + kBoxHalfWidth, ps->origin[2] + 2.0f * h};
  const float f = SegmentBoxFraction(input->start, input->end, mins, maxs);
  // Only a strictly nearer hit replaces the traced one. With the trace at 0.8, a box entry at 0.4
  // takes over, but one at 0.8 or later changes nothing.
  if (f < 0.0f || f >= out->fraction) return;
  out->fraction = f;
  out->hitEntity = cgs->clientNum;
  out->surfaceFlags = 0;
  out->surfaceType = CG_SURFACE_FLESH;
  out->startSolid = false;
  for (int i = 0; i < 3; i++) {
    out->hitPos[i] = input->start[i] + (input->end[i] - input->start[i]) * f;
    // The normal is the reversed shot direction, not that of the box side that was met: a shot
    // along +x gives (-1, 0, 0) once normalized below.
    out->normal[i] = -(input->end[i] - input->start[i]);
  }
  Math_NormalizeVec3(out->normal);
}

// Only the local player's perks are known to the client game; other shooters' are zero.
static void ShooterPerks(int localClientNum, int shooter, uint32_t* perks) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  // All four words are written in every case, so callers can pass an uninitialized array.
  for (int i = 0; i < 4; i++) perks[i] = cgs && ps && shooter == cgs->clientNum ? ps->perks[i] : 0;
}

static bool ShooterHasDeepImpact(int localClientNum, int shooter) {
  constexpr uint32_t kPerkDeepImpact = 0x200;  // of the second perk word
  uint32_t perks[4];
  ShooterPerks(localClientNum, shooter, perks);
  return (perks[1] & kPerkDeepImpact) != 0;
}

void CG_ScriptableTakesHit(int localClientNum, int attacker, int hitEntity, const float* point, const float* direction,
                           uint32_t meansOfDeath, uint32_t weapon, bool alternate) {
  const ClientEntity* cent = hitEntity >= 0 && hitEntity < kWorld ? CG_GetClientEntity(localClientNum, hitEntity) : nullptr;
  int index = 0;
  // The order matters: the entity must exist before its flags are read, and index is used only
  // after CG_GetScriptableIndex has succeeded.
  if (!cent || !(cent->flags & 1) || !CG_GetScriptableIndex(localClientNum, &cent->currentState, &index)) return;
  CG_DamageScriptable(localClientNum, hitEntity, index, attacker, point, direction, meansOfDeath, weapon, alternate, 0);
}

void CG_NotifyScriptableImpact(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, int,
                               uint32_t impactClass, const float* position, const float* normal, int) {
  static const uint32_t kNoPerks[4] = {};
  // An explosive impact class decides the means of death by itself. Otherwise it follows from the
  // weapon with no perks, since CG_BeamHit has already worked the shooter's perks into the class.
  const uint32_t meansOfDeath = impactClass == BG_IMPACT_EXPLOSIVE ? static_cast<uint32_t>(MOD_EXPLOSIVE_BULLET)
                                                                   : BG_GetBulletMeansOfDeath(weapon, alternate, kNoPerks);
  // The damage direction points into the surface: a floor with normal (0, 0, 1) is hit along (0,
  // 0, -1).
  const float into[3] = {-normal[0], -normal[1], -normal[2]};
  CG_ScriptableTakesHit(localClientNum, shooter, hitEntity, position, into, meansOfDeath, weapon, alternate);
}

void CG_PlayBulletImpact(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate,
                         const float* end, const float* normal, int surfaceType, int, uint32_t impactFlags, int) {
  // A shot without a shooter is credited to the world, so the calls below do not get 2047 as the
  // shooter.
  if (shooter == kNone) shooter = kWorld;
  if ((impactFlags & CG_IMPACT_NO_EFFECT) || hitEntity == kNone) return;
  const EffectDef* effect = nullptr;
  SndAliasList* sound = nullptr;
  CG_GetImpactEffectAndSound(localClientNum, shooter, weapon, alternate, surfaceType, impactFlags, &effect, &sound);
  const CgMedia* media = CG_GetMedia();
  // The dvar must exist and be off for the bloodless effect to replace the weapon's own; if it is
  // not registered, the normal effect stays. The sound is kept either way.
  if (surfaceType == CG_SURFACE_FLESH && Dvar_FindByHash(CG_DVAR_BLOOD_EFFECTS) &&
      !Dvar_GetBoolByHash(CG_DVAR_BLOOD_EFFECTS)) {
    effect = media->fleshEffects[CG_MEDIA_FLESH_NO_BLOOD];
  } else if (effect && ShooterHasDeepImpact(localClientNum, shooter)) {
    // An additional effect, played before the normal one. It gets a null sound because the impact
    // sound comes with the call below. With the blood setting off, flesh hits take the branch
    // above and skip this.
    CG_ImpactSoundAndEffect(localClientNum, shooter, hitEntity, nullptr, media->fleshEffects[CG_MEDIA_DEEP_IMPACT], end,
                            normal);
  }
  CG_ImpactSoundAndEffect(localClientNum, shooter, hitEntity, sound, effect, end, normal);
  CG_EmptyViewHook();
}

void CG_BulletHitSurface(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, int option,
                         const float* start, const float* end, const float* normal, int surfaceType, int event,
                         uint32_t impactFlags) {
  CG_PlayBulletImpact(localClientNum, shooter, hitEntity, weapon, alternate, end, normal, surfaceType, event,
                      impactFlags, 0);
  // CG_BulletHit sets this flag on its extra copy of a body hit, so that one bullet does not make
  // two tracers and whizbys or damage the dynamic entities twice.
  if (!(impactFlags & CG_IMPACT_NO_CLIENT_HIT)) {
    CG_BulletHitClient(localClientNum, shooter, hitEntity, weapon, alternate, option, start, end, surfaceType, event,
                       impactFlags);
  }
}

void CG_BulletHit(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, int option,
                  const float* start, const float* end, const float* normal, int surfaceType, int event,
                  uint32_t impactFlags, int) {
  // A body that the bullet passes through gets two impacts at the same point: first this one,
  // facing along the shot, then the normal one below, facing along the surface normal. Only the
  // second goes on to CG_BulletHitClient.
  if (IsPassThroughEvent(event) && IsCharacterEntity(localClientNum, hitEntity)) {
    // The exit side of the body.
    float dir[3];
    Vec3_Sub(end, start, dir);
    Math_NormalizeVec3(dir);
    CG_BulletHitSurface(localClientNum, shooter, hitEntity, weapon, alternate, option, start, end, dir, surfaceType,
                        event, impactFlags | CG_IMPACT_NO_CLIENT_HIT);
  }
  CG_BulletHitSurface(localClientNum, shooter, hitEntity, weapon, alternate, option, start, end, normal, surfaceType,
                      event, impactFlags);
}

bool CG_ShouldDrawTracer(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, int,
                         int event) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  constexpr uint32_t kStatusEyesView = 0xC000;
  constexpr int32_t kUsingTurret = 0x3800;
  constexpr uint32_t kStatusRemote = 1u << 22;
  // Both bits must be set; one alone leads to the else branch. The view player's own shots then
  // draw a tracer only when they hit a player or agent, and only from a turret or with the remote
  // bit set.
  if (ps && (ps->statusFlags & kStatusEyesView) == kStatusEyesView && shooter == ps->clientNum) {
    if (!IsCharacterEntity(localClientNum, hitEntity)) return false;
    if (!(ps->eFlags & kUsingTurret) && !(ps->statusFlags & kStatusRemote)) return false;
  } else {
    // No tracer comes from the turret entity that the view player is using.
    if (ps && (ps->eFlags & kUsingTurret) && ps->usedEntityNum == shooter) return false;
    if (IsHitClientEvent(event)) return false;
  }
  // Passing the tests above only makes a tracer possible; CG_ShouldSpawnTracer has the last word
  // for this weapon.
  return CG_ShouldSpawnTracer(localClientNum, shooter, weapon, alternate) != 0;
}

void CG_BulletHitClient(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, int option,
                        const float* start, const float* end, int, int event, uint32_t) {
  if (CG_ShouldDrawTracer(localClientNum, shooter, hitEntity, weapon, alternate, option, event)) {
    CG_SpawnTracer(localClientNum, start, end, shooter, weapon, alternate);
  }
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  float from[3];
  Vec3_Copy(start, from);
  // The local player's whizby path begins at the listener instead of the muzzle. It is changed in
  // a copy because the model trace and the dynamic entities below still need the real start.
  if (cgs && ps && shooter == cgs->clientNum) CG_GetListenerOrigin(localClientNum, from);
  CG_QueueBulletWhizby(0, hitEntity, from, end);
  uint32_t perks[4];
  ShooterPerks(localClientNum, shooter, perks);
  TraceResult model;
  CG_TraceBulletModel(localClientNum, weapon, hitEntity, start, end, &model);
  CG_BulletHitDynamicEntities(localClientNum, shooter, hitEntity, weapon, alternate, start, end, event, perks, &model);
}

void CG_BulletHitDynamicEntities(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate,
                                 const float* start, const float* end, int, const uint32_t* perks,
                                 const TraceResult* model) {
  // A fraction of 1 means the model trace met no part, so no body is pushed; the dynamic entities
  // below are handled in either case.
  if (model->fraction < 1.0f) {
    // The model trace ran on past the end by the model's radius: the part lies on that longer path.
    float dir[3], point[3];
    Vec3_Sub(end, start, dir);
    // The fraction must be scaled by the same longer path. For a shot of 90 units and a radius of
    // 10, a fraction of 0.5 lies 50 units from the start, not 45.
    const float reach = Math_NormalizeVec3(dir) + DObj_GetRadius(Com_GetClientDObj(hitEntity));
    Vec3_MA(start, model->fraction * reach, dir, point);
    CG_PushEntityBody(1, localClientNum, hitEntity, start, point, weapon, false, 0);
  }
  // The means of death carries the shot's impact class: explosive, rifle or pistol.
  DynEnt_BulletHit(localClientNum, shooter, start, end, BG_GetWeaponDamage(weapon, alternate),
                   static_cast<int>(BG_GetBulletMeansOfDeath(weapon, alternate, perks)), weapon, false, alternate);
}

// Each fatal event sets its flag and falls through to share the sound set of the non-fatal one: a
// fatal large hit with the head bit plays playerFatalHead from "bullet_large". Events not listed,
// the shield hit among them, stay silent.
void CG_BulletHitClientSound(int localClientNum, const float* position, int surfaceType, int event,
                             uint32_t impactFlags) {
  (void)surfaceType;
  const char* prefix = nullptr;
  bool fatal = false;
  switch (event) {
    case EV_BULLET_HIT_CLIENT_SMALL_FATAL: fatal = true; [[fallthrough]];
    case EV_BULLET_HIT_CLIENT_SMALL: prefix = "bullet_small"; break;
    case EV_BULLET_HIT_CLIENT_LARGE_FATAL: fatal = true; [[fallthrough]];
    case EV_BULLET_HIT_CLIENT_LARGE: prefix = "bullet_large"; break;
    case EV_BULLET_HIT_CLIENT_EXPLODE_FATAL: fatal = true; [[fallthrough]];
    case EV_BULLET_HIT_CLIENT_EXPLODE: prefix = "bullet_ap"; break;
    default: return;
  }
  const CgFleshSounds* flesh = CG_GetFleshImpactSounds(prefix);
  if (!flesh) return;
  const bool head = (impactFlags & kHeadVariant) != 0;
  SndAliasList* alias = fatal ? (head ? flesh->playerFatalHead : flesh->playerFatal)
                              : (head ? flesh->playerHead : flesh->player);
  CG_PlaySoundAliasAt(localClientNum, kWorld, position, alias);
}

void CG_BulletHitClientEvent(int localClientNum, int shooter, uint32_t weapon, bool alternate, const float* start,
                             const float* end, int surfaceType, int event, uint32_t impactFlags) {
  CG_BulletHitClientSound(localClientNum, end, surfaceType, event, impactFlags);
  if (!(impactFlags & CG_IMPACT_NO_CLIENT_HIT)) {
    // The world is passed as the hit entity, so the own-view branch of CG_ShouldDrawTracer finds
    // no character and refuses the tracer.
    CG_BulletHitClient(localClientNum, shooter, kWorld, weapon, alternate, 0, start, end, surfaceType, event,
                       impactFlags);
  }
}

void CG_PlayBeamImpact(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate,
                       const float* end, const float* normal, int surfaceType, uint32_t impactFlags, int extra) {
  // With a zero normal the effect would have no direction. Only the effect and its sound are
  // skipped; CG_BeamHit still goes on to the whizby and the scriptable.
  if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f) return;
  // Player shots may leave their effect unattached; the impact still lands where the beam ended.
  const int attachTo = Dvar_GetBoolByHash(CG_DVAR_IMPACT_EFFECTS_UNATTACHED) && shooter < 18 ? kWorld : hitEntity;
  CG_PlayBulletImpact(localClientNum, shooter, attachTo, weapon, alternate, end, normal, surfaceType, EV_BEAM_HIT,
                      impactFlags, extra);
}

void CG_BulletPathEffects(int localClientNum, int hitEntity, const float* start, const float* end) {
  CG_BulletWhizbyForPath(localClientNum, hitEntity, start, end, true);
}

void CG_BeamHit(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, const float* start,
                const float* end, const float* normal, int surfaceType, uint32_t, uint32_t impactFlags, int extra) {
  CG_PlayBeamImpact(localClientNum, shooter, hitEntity, weapon, alternate, end, normal, surfaceType, impactFlags,
                    extra);
  CG_BulletPathEffects(localClientNum, hitEntity, start, end);
  uint32_t perks[4];
  ShooterPerks(localClientNum, shooter, perks);
  // Here the shooter's perks enter the impact class, which CG_NotifyScriptableImpact relies on
  // when it picks the means of death.
  CG_NotifyScriptableImpact(localClientNum, shooter, hitEntity, weapon, alternate, 0,
                            BG_GetWeaponImpactType(perks, weapon, alternate), end, normal, extra);
}

void CG_BulletHitShield(int localClientNum, int shooter, uint32_t weapon, bool alternate, int surfaceType,
                        uint32_t flags, uint8_t packedHit) {
  constexpr float kInFront = 10.0f;
  float point[3], side[3];
  CG_UnpackViewModelHit(localClientNum, CG_PredictedPlayerState(localClientNum), packedHit, point, side);
  const float* forward = CG_GetViewState(localClientNum)->axis[0];
  // Moves the sound point 10 units along the view's forward axis. The queued hit is not affected,
  // since it carries the packed byte and not this point.
  Vec3_MA(point, kInFront, forward, point);
  CG_ShieldImpactShake(localClientNum);
  const EffectDef* effect = nullptr;
  SndAliasList* sound = nullptr;
  // Only the sound is used from this lookup; the effect pointer is there because the call fills
  // both.
  CG_GetImpactEffectAndSound(localClientNum, shooter, weapon, alternate, surfaceType, flags, &effect, &sound);
  CG_PlaySoundAliasAt(localClientNum, kWorld, point, sound);
  // The effect waits for the view: it lands on the first-person weapon itself.
  CG_QueueViewModelHit(localClientNum, packedHit);
}

void CG_BulletHitEvent(int localClientNum, ClientEntity* cent, int event, const float* start, const float* normal) {
  const EntityState& es = cent->currentState;
  const uint32_t weapon = es.weapon;
  const uint32_t index = BG_GetWeaponIndex(weapon);
  // Index 0 or one past the weapon table drops the event before anything is played or traced.
  if (index == 0 || index >= BG_GetNumWeapons()) return;
  const bool alt = es.weaponFlag != 0;
  const int surface = CG_EntitySurfaceType(es);
  const int shooter = es.otherEntityNum;
  // For these events the entity's eFlags field holds the impact flags, such as
  // CG_IMPACT_NO_EFFECT, and its interpolated origin is the point of impact.
  const uint32_t flags = static_cast<uint32_t>(es.eFlags);
  const float* end = cent->lerpOrigin;
  switch (event) {
    case EV_BULLET_HIT_CLIENT_SMALL:
    case EV_BULLET_HIT_CLIENT_LARGE:
    case EV_BULLET_HIT_CLIENT_EXPLODE:
    case EV_BULLET_HIT_CLIENT_SMALL_FATAL:
    case EV_BULLET_HIT_CLIENT_LARGE_FATAL:
    case EV_BULLET_HIT_CLIENT_EXPLODE_FATAL:
      // The hit entity is not passed on here; CG_BulletHitClientEvent uses the world in its place.
      CG_BulletHitClientEvent(localClientNum, shooter, weapon, alt, start, end, surface, event, flags);
      return;
    case EV_BULLET_HIT_CLIENT_SHIELD:
      CG_BulletHitShield(localClientNum, shooter, weapon, alt, surface, flags, es.esMember8);
      return;
    case EV_BEAM_HIT:
    case EV_BEAM_HIT_SHIELD:
      CG_BeamHit(localClientNum, shooter, es.refEntityNum, weapon, alt, start, end, normal, surface, 0, flags, 0);
      return;
    default:
      CG_BulletHit(localClientNum, shooter, es.refEntityNum, weapon, alt, 0, start, end, normal, surface, event, flags,
                   0);
      return;
  }
}

// Reactions run in a fixed order: bodies, dynamic entities, the wave record, then reactive
// entities. The early returns near the end therefore skip only the last step.
void CG_Explosion(int localClientNum, ClientEntity* cent, int event, const float* origin, uint32_t weapon, bool alt) {
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0 || index >= BG_GetNumWeapons()) return;
  const float radius = static_cast<float>(BG_GetWeaponExplosionRadius(weapon, alt));
  const int maxDamage = BG_GetWeaponExplosionDamage(weapon, alt, true);
  const int minDamage = BG_GetWeaponExplosionDamage(weapon, alt, false);
  // A grenade gets an inner radius of 0, other explosions the full one: with a radius of 200, the
  // pairs are 0 and 200 against 200 and 200.
  const float inner = event == EV_GRENADE_EXPLODE ? 0.0f : radius;
  static const float kNoDirection[3] = {0.0f, 0.0f, 0.0f};
  CG_ExplosionPushBodies(localClientNum, false, origin, inner, radius, kNoDirection, 1.0f, false);
  const float noJolt[3] = {};
  DynEnt_Explosion(localClientNum, cent->currentState.number, false, origin, inner, radius, noJolt, 1.0f, maxDamage,
                   minDamage, false);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const int32_t now = cgs ? cgs->time : 0;
  // Records past their life make room; a full list drops the newcomer.
  int kept = 0;
  for (int i = 0; i < s_waves.count; i++) {
    // Survivors are moved down in place, which works because kept never gets ahead of i. A wave
    // stamped 5000 is still kept at 5999 and goes at 6000.
    if (now - s_waves.records[i].time < CG_EXPLOSION_WAVE_LIFE_MS) s_waves.records[kept++] = s_waves.records[i];
  }
  s_waves.count = kept;
  // With three waves still alive, a fourth explosion leaves no record, though its pushes and
  // damage have already been applied.
  if (s_waves.count < CG_MAX_EXPLOSION_WAVES) {
    CgExplosionWave& w = s_waves.records[s_waves.count++];
    w = CgExplosionWave{};
    Vec3_Copy(origin, w.origin);
    w.time = now;
    w.radius = radius;
    BG_GetWeaponExplosionWave(weapon, alt, w.values);
  }
  const uint32_t type = BG_GetWeaponProjectileExplosionType(weapon, alt);
  if (type == 2 || type == 5) return;
  if (inner == 0.0f && radius == 0.0f && maxDamage == 0 && minDamage == 0) return;
  CG_TriggerReactiveEnts(localClientNum, origin, radius);
}

// Expired waves are removed only when the next explosion arrives, so the list can hold records
// older than their life; each one's time tells. The pointer leads to the static list itself, whose
// contents change with the next explosion or clear.
int CG_GetExplosionWaves(int, const CgExplosionWave** out) {
  *out = s_waves.records;
  return s_waves.count;
}

// Body traces and hit events both take their surface from here, so an out-of-range value ends up
// as surface 0 in either case.
int CG_EntitySurfaceType(const EntityState& es) { return es.esMember6 < CG_IMPACT_SURFACES ? es.esMember6 : 0; }

// Matters when client time starts over: a record stamped later than the new time has a negative
// age, passes the life test in CG_Explosion and would keep its slot.
void CG_ClearExplosionWaves() { s_waves = CgExplosionWaves{}; }
