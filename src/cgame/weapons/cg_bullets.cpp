/*
 * Replays on the client the bullets and beams a shot fires, so that their impacts can be shown.
 * CG_FireBullets gets origin, axes and spread from CG_CalcMuzzle, draws an end point per pellet
 * from one running seed, and hands the paths worth showing to CG_SimulateBullet, which traces them
 * through surfaces. For beams, CG_QueueBeamShot only stores the shot on the weapon attachment,
 * while CG_TraceBeamShot does the tracing. A CgBullet carries the state: its start, skipEntity and
 * damageFraction change along the way, its end and dir do not. A hitEntity of 2047 means the trace
 * met nothing.
 */
#include "cgame/weapons/cg_bullets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_bullet_spread.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_penetration.h"
#include "bgame/bg_perk_bits.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_module.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/entities/cg_entity_helpers.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/glass/cg_glass.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_bullet_impacts.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_normal.h"
#include "core/math/math_vector.h"
#include "core/platform/sys_time.h"
#include "physics/phys_body.h"
#include "physics/phys_dobj.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t kDvarFlags = 4;
// Replaces the weapon's own depth for every surface under the super penetration perk. It is still
// finite: 64 units of material cost a quarter of the bullet's damageFraction.
constexpr float kDeepPenetrationDepth = 256.0f;
constexpr float kPenetrationStep = 0.135f;
// Pulls both ends of the reverse trace back against the shot, so it starts just short of the next
// surface and ends just in front of the entry face instead of exactly on them.
constexpr float kExitBackStep = 0.01f;
constexpr float kPlaneTolerance = 0.001f;
constexpr float kDegToRad = 0.017453292f;
constexpr int32_t kEntityFlagCrouch = 0x4;
constexpr int32_t kEntityFlagProne = 0x8;
constexpr int32_t kEntityFlagAiming = 1 << 19;
constexpr uint32_t kStatusVehicleView = 0x2;  // status bit 1
constexpr int16_t kLinkFlagLinked = 0x4;
constexpr float kStandingEyeHeight = 60.0f;
// The weapon's hip spread pairs (minimum, maximum) by stance.
constexpr int kSpreadStand[2] = {2364, 2376};
constexpr int kSpreadCrouch[2] = {2368, 2388};
constexpr int kSpreadProne[2] = {2372, 2392};
// Like the spread pairs above, this is a byte offset into WeaponDef for the field getters. The
// pairs are plain numbers, so they don't follow when the layout of WeaponDef changes; this one
// does.
constexpr int kFieldPelletCount = static_cast<int>(offsetof(WeaponDef, pelletCount));

bool IsCharacterType(int eType) { return eType == ET_PLAYER || eType == ET_AGENT; }

// Picks the weapon whose data the bullets use. Without the alternate mode, or when the alternate
// weapon has index 0, the weapon itself is kept and the caller goes on passing the alternate flag.
uint32_t WeaponForBullets(uint32_t weapon, bool alternate) {
  if (alternate) {
    const uint32_t altWeapon = BG_GetAltWeapon(weapon);
    if (BG_GetWeaponIndex(altWeapon) != 0) return altWeapon;
  }
  return weapon;
}


// Projects the point on the segment and clamps to its ends. With a (0,0,0), b (10,0,0) and the
// point (15,3,0), t is 150/100, clamped to 1, and the result is 25 + 9 = 34. The result is
// squared, so compare it with a squared radius.
float SegmentDistanceSquared(const float* point, const float* a, const float* b) {
  float ab[3], ap[3];
  Vec3_Sub(b, a, ab);
  Vec3_Sub(point, a, ap);
  const float len2 = Vec3_LengthSquared(ab);
  // A segment of no length would divide by zero; t = 0 measures the distance to a instead.
  float t = len2 > 0.0f ? Vec3_Dot(ap, ab) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  float closest[3];
  Vec3_MA(a, t, ab, closest);
  return Vec3_DistanceSquared(point, closest);
}

// The segment A + D s, s in [0, L], crosses the plane through the eye with normal n at a point
// in front of the eye.
bool CrossesPlaneInFront(const float* a, const float* d, float length, const float* n, const float* forward) {
  // Here a is relative to the eye, so the plane passes through the origin, and d must have unit
  // length for the comparison with length to hold.
  const float dn = Vec3_Dot(d, n);
  // A path almost parallel to the plane counts as not crossing it, which also keeps the division
  // below away from zero.
  if (std::fabs(dn) < kPlaneTolerance) return false;
  // The crossing lies at s = -k. With a·n = -50 and dn = 0.5, k is -100, so the path meets the
  // plane 100 units along and is rejected if it is shorter than that.
  const float k = Vec3_Dot(a, n) / dn;
  if (-k < 0.0f || -k > length) return false;
  float point[3];
  Vec3_MA(a, -k, d, point);
  return Vec3_Dot(point, forward) > 0.0f;
}

}  // namespace

// Has to run before the first shot that is tested for view, since CG_IsBulletInView reads its
// settings from these dvars by hash.
void CG_RegisterBulletDvars() {
  Dvar_RegisterFloat(CG_DVAR_VIEWMODEL_OFFSET_FORWARD, "cg_viewModelOffsetForward", 0.0f, -1e30f, 1e30f, kDvarFlags);
  Dvar_RegisterFloat(CG_DVAR_VIEWMODEL_OFFSET_RIGHT, "cg_viewModelOffsetRight", 0.0f, -1e30f, 1e30f, kDvarFlags);
  Dvar_RegisterFloat(CG_DVAR_VIEWMODEL_OFFSET_UP, "cg_viewModelOffsetUp", 0.0f, -1e30f, 1e30f, kDvarFlags);
  Dvar_RegisterBool(CG_DVAR_PLAYER_WEAPON_SWITCH, "cg_playerWeaponSwitch", true, kDvarFlags);
  Dvar_RegisterBool(CG_DVAR_BULLET_UNUSED_SWITCH, "cg_bulletUnusedSwitch", false, kDvarFlags);
  Dvar_RegisterBool(CG_DVAR_BULLET_VIEW_CULL, "cg_bulletViewCull", true, kDvarFlags);
  Dvar_RegisterFloat(CG_DVAR_BULLET_VIEW_CULL_NEAR, "cg_bulletViewCullNear", 128.0f, 0.0f, 1e30f, kDvarFlags);
  // Half the width of the view wedge in degrees. The range keeps the turn of 90 minus this angle
  // between 0 and 90: at 90 both planes face straight ahead and the wedge is the whole front half,
  // at 0 it closes.
  Dvar_RegisterFloat(CG_DVAR_BULLET_VIEW_CULL_ANGLE, "cg_bulletViewCullAngle", 50.0f, 0.0f, 90.0f, kDvarFlags);
  Dvar_RegisterFloat(CG_DVAR_HUD_DISTANCE_SCALE_A, "cg_hudDistanceScaleA", 1.3f, 0.1f, 1e30f, kDvarFlags);
  Dvar_RegisterFloat(CG_DVAR_HUD_DISTANCE_SCALE_B, "cg_hudDistanceScaleB", 30.0f, 0.0f, 1e30f, kDvarFlags);
  Dvar_RegisterFloat(CG_DVAR_HUD_DISTANCE_SCALE_C, "cg_hudDistanceScaleC", 640.0f, 0.0f, 1e30f, kDvarFlags);
  Dvar_RegisterFloat(CG_DVAR_PLAYER_FADE_DELAY, "cg_playerFadeDelay", 1.0f, 0.0f, 1e30f, kDvarFlags);
  Dvar_RegisterFloat(CG_DVAR_PLAYER_FADE_TIME, "cg_playerFadeTime", 5.0f, 0.0f, 1e30f, kDvarFlags);
  // The profile's blood option registers it too, with the same type, default and flags.
  Dvar_RegisterBool(CG_DVAR_BLOOD_EFFECTS, "cg_bloodEffects", true, kDvarFlags);
}

uint32_t CG_BulletShotSeed(int localClientNum, bool own, bool leftHand) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  // An own shot is seeded from the command time, so the same predicted command gives the same
  // spread again. Without a predicted state even an own shot falls back to the clock.
  uint32_t seed = own && ps ? static_cast<uint32_t>(ps->commandTime) : Sys_GetTimeMs();
  // Added before the scramble, so two hands firing in the same command don't share a pattern:
  // command time 5000 gives 5000 for the right hand and 5010 for the left.
  if (leftHand) seed += CG_LEFT_HAND_SEED_OFFSET;
  BG_ReseedRandom(&seed);
  return seed;
}

void CG_BulletEndPoint(uint32_t* seed, float minSpread, float maxSpread, const float* start, float* outEnd,
                       float* outDir, float fromAngle, float toAngle, const float* forward, const float* right,
                       const float* up, float range) {
  BG_BulletEndPoint(seed, minSpread, maxSpread, start, forward, right, up, range, fromAngle, toAngle, outEnd, outDir);
}

// Chooses the origin by the kind of shooter. outStart is where the trace begins and outVisualStart
// where the shot appears to begin; they differ only when the shot is traced from the local
// player's eye and a flash bone is found. On false the outputs may be partly written and must not
// be used.
bool CG_CalcMuzzle(int localClientNum, const ClientEntity* cent, uint32_t weapon, bool alternate,
                   const char* flashBone, bool localTurretUser, bool own, bool leftHand, float* outStart,
                   float (*outAxis)[3], float* outSpread, float* outVisualStart, bool* outMuzzleUsed,
                   bool* outSecond) {
  const EntityState& es = cent->currentState;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  *outMuzzleUsed = false;
  *outSecond = false;
  float minSpread = 0.0f, maxSpread = 0.0f, aimed = BG_GetWeaponFloatField(weapon, alternate,
                                                                       static_cast<int>(offsetof(WeaponDef, adsSpread)));
  float scale = 0.0f;
  bool useAimed = false;
  // Tag 0 stands for no bone. A null or empty name ends there too, and each branch then takes its
  // fallback or gives up.
  const uint32_t tag = flashBone && flashBone[0] ? SL_FindString(flashBone) : 0;
  if (own && ps && cgs) {
    scale = ps->aimSpreadScale / 255.0f;
    BG_GetSpreadForWeapon(ps, weapon, &minSpread, &maxSpread);
    aimed = BG_GetWeaponAdsSpread(ps, weapon, alternate);
    // Only a completed aim switches to the aimed spread as the lower bound; at any smaller
    // fraction the minimum from BG_GetSpreadForWeapon is used.
    useAimed = ps->adsFraction == 1.0f;
    // Own shots are traced from the eye along the view angles, so they land where the player looks
    // and not where the gun model points.
    BG_GetPlayerEyePosition(0, ps, outStart, cgs->time);
    Math_AngleVectors(ps->viewAngles, outAxis[0], outAxis[1], outAxis[2]);
    // The view-model hand's flash bone (2048 right, 2049 left), else the eye.
    if (!tag || !CG_GetEntityTagPos(localClientNum, leftHand ? 2049 : 2048, tag, outVisualStart)) {
      Vec3_Copy(outStart, outVisualStart);
    }
    *outMuzzleUsed = true;
  } else if (IsCharacterType(es.eType)) {
    // Prone is tested first and wins if both stance flags are set.
    const int* pair = (es.eFlags & kEntityFlagProne) ? kSpreadProne
                      : (es.eFlags & kEntityFlagCrouch) ? kSpreadCrouch : kSpreadStand;
    minSpread = BG_GetWeaponFloatField(weapon, alternate, pair[0]);
    maxSpread = BG_GetWeaponFloatField(weapon, alternate, pair[1]);
    useAimed = (es.eFlags & kEntityFlagAiming) != 0;
    // The shooter's speed between the two snapshot positions, capped at 255.
    float moved[3];
    // Other shooters have no aimSpreadScale here, so their movement stands in for it. 10 units in
    // a 50 ms snapshot gap make a speed of 200 and a scale of 200/255, about 0.78.
    Vec3_Sub(cent->lerpOrigin, cent->prevLerpOrigin, moved);
    const ClientGameGlobals* g = cgs;
    // With a snapshot lacking, or no time between the two, the speed counts as 0, which avoids a
    // division by zero and leaves the lower spread.
    const int32_t dt = g && g->nextSnapshot && g->currentSnapshot
                           ? g->nextSnapshot->serverTime - g->currentSnapshot->serverTime : 0;
    const float speed = dt > 0 ? Vec3_Length(moved) * 1000.0f / static_cast<float>(dt) : 0.0f;
    scale = std::min(speed, 255.0f) / 255.0f;
    if (!tag || !CG_GetEntityTagPos(localClientNum, es.number, tag, outStart)) {
      Vec3_Set(outStart, cent->lerpOrigin[0], cent->lerpOrigin[1], cent->lerpOrigin[2] + kStandingEyeHeight);
    }
    Math_AngleVectors(cent->lerpAngles, outAxis[0], outAxis[1], outAxis[2]);
    Vec3_Copy(outStart, outVisualStart);
  } else if (es.eType == ET_TURRET) {
    // The weapon's standing hip pair stands for the turret's own spread.
    minSpread = BG_GetWeaponFloatField(weapon, alternate, kSpreadStand[0]);
    maxSpread = BG_GetWeaponFloatField(weapon, alternate, kSpreadStand[1]);
    // At full scale the formula at the end gives the maximum of the pair, whatever the minimum is.
    scale = 1.0f;
    const bool linked = ps && (ps->linkFlags & kLinkFlagLinked);
    if ((linked || localTurretUser) && ps && cgs) {
      BG_GetPlayerEyePosition(0, ps, outStart, cgs->time);
      Math_AngleVectors(ps->viewAngles, outAxis[0], outAxis[1], outAxis[2]);
      if (!tag || !CG_GetEntityTagPos(localClientNum, es.number, tag, outVisualStart)) {
        Vec3_Copy(outStart, outVisualStart);
      }
    } else {
      // With nobody local behind the turret there is no eye to fall back on, so a missing flash
      // bone means no shot at all.
      if (!tag || !CG_GetEntityTagPos(localClientNum, es.number, tag, outStart)) return false;
      Math_AngleVectors(cent->lerpAngles, outAxis[0], outAxis[1], outAxis[2]);
      Vec3_Copy(outStart, outVisualStart);
    }
  } else if (es.eType == ET_HELICOPTER || es.eType == ET_VEHICLE) {
    // The pair and the scale stay 0 in this branch, so the result is exactly the weapon's aimed
    // spread. The event branch below works the same way.
    useAimed = true;
    if (!tag || !CG_GetEntityTagPos(localClientNum, es.number, tag, outStart)) return false;
    Math_AngleVectors(cent->lerpAngles, outAxis[0], outAxis[1], outAxis[2]);
    Vec3_Copy(outStart, outVisualStart);
  } else if (es.eType >= ET_EVENTS) {
    useAimed = true;
    Vec3_Copy(cent->lerpOrigin, outStart);
    // An event entity has no view angles to use: its direction comes packed in one byte, and the
    // other two axes are built perpendicular to it.
    Math_ByteToDir(es.esMember8, outAxis[0]);
    Vec3_Perpendicular(outAxis[0], outAxis[1], outAxis[2]);
    Vec3_Copy(outStart, outVisualStart);
  } else {
    return false;
  }
  // The aimed value replaces just the lower bound, and the scale still widens it. With minimum 2,
  // maximum 6 and scale 0.5 the spread is 4 from the hip, and with an aimed value of 0 it is 3.
  const float low = useAimed ? aimed : minSpread;
  *outSpread = low + (maxSpread - low) * scale;
  return true;
}

// Tells whether the local player could notice the path. It passes if it comes near him, starts
// inside a horizontal wedge around his view, or enters that wedge later. Height plays no part in
// the wedge, since both plane normals lie flat. Without a player state nothing can be judged and
// the path counts as seen.
bool CG_IsBulletInView(int localClientNum, const CgBullet* bullet) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!ps) return true;
  if (!Dvar_GetBoolByHash(CG_DVAR_BULLET_VIEW_CULL) || (ps->statusFlags & kStatusVehicleView) ||
      (ps->linkFlags & kLinkFlagLinked)) {
    return true;
  }
  float seg[3];
  Vec3_Sub(bullet->end, bullet->start, seg);
  const float length = Vec3_Length(seg);
  // Must come before the division by length below; a path of no length is not worth showing.
  if (length == 0.0f) return false;
  const float near = Dvar_GetFloatByHash(CG_DVAR_BULLET_VIEW_CULL_NEAR);
  const float* eye = ps->origin;
  // Near paths pass whatever their direction, so a bullet going by behind the player's back is
  // kept.
  if (SegmentDistanceSquared(eye, bullet->start, bullet->end) <= near * near) return true;
  float d[3];
  Vec3_Scale(seg, 1.0f / length, d);
  // The horizontal wedge: two planes through the eye, each turned from the forward vector.
  const float yaw = ps->viewAngles[1] * kDegToRad;
  const float forward[3] = {std::cos(yaw), std::sin(yaw), 0.0f};
  // With the default 50 degrees the turn is 40, so p points 40 degrees to one side of the view. A
  // point 60 degrees off to the other side is 100 degrees from p and falls outside.
  const float turn = (90.0f - Dvar_GetFloatByHash(CG_DVAR_BULLET_VIEW_CULL_ANGLE)) * kDegToRad;
  const float p[3] = {std::cos(yaw + turn), std::sin(yaw + turn), 0.0f};
  // Mirrors p across the forward vector to get the normal of the other side: p at yaw + 40 gives q
  // at yaw - 40. This relies on forward having unit length.
  const float pf = 2.0f * Vec3_Dot(p, forward);
  const float q[3] = {pf * forward[0] - p[0], pf * forward[1] - p[1], pf * forward[2] - p[2]};
  float a[3];
  Vec3_Sub(bullet->start, eye, a);
  if (Vec3_Dot(a, p) > 0.0f && Vec3_Dot(a, q) > 0.0f) return true;
  // From outside, the path enters the wedge through either of its sides in front of the eye.
  return CrossesPlaneInFront(a, d, length, p, forward) || CrossesPlaneInFront(a, d, length, q, forward);
}

namespace {

// The penetration depth of a surface for the shot; 0 or less stops the bullet.
float PenetrationDepth(const CgBullet* bullet, uint32_t weapon, bool alternate, int surfaceType) {
  // Tested first, so this perk overrides both the weapon's table and the scaling perk, even for a
  // surface whose own depth is 0.
  if (BG_HasPerkBit(bullet->perks, BgPerk::kSuperBulletPenetration)) return kDeepPenetrationDepth;
  const float depth = BG_GetWeaponPenetrationDepth(weapon, alternate, surfaceType);
  return BG_HasPerkBit(bullet->perks, BgPerk::kBulletPenetration)
             ? depth * Dvar_GetFloatByHash(BG_DVAR_PENETRATION_PERK_SCALE)
             : depth;
}

// Moves the bullet's start just past the surface it hit, the hit entity skipped from there;
// false when the surface stops it.
bool AdvancePastHit(CgBullet* bullet, const ClientBulletTrace& hit) {
  // Only start and skipEntity change, and only on success. The end stays where it was, so the
  // range is not renewed by going through a surface.
  BulletTrace bt{};
  Vec3_Copy(bullet->start, bt.start);
  Vec3_Copy(bullet->dir, bt.dir);
  BulletHit bh{};
  Vec3_Copy(hit.hitPos, bh.position);
  Vec3_Copy(hit.normal, bh.normal);
  bh.surfaceFlags = hit.surfaceFlags;
  bh.entityNum = static_cast<uint16_t>(hit.hitEntity);
  if (!BG_GetBulletPenetrationStart(&bt, &bh, kPenetrationStep)) return false;
  Vec3_Copy(bt.point, bullet->start);
  bullet->skipEntity = hit.hitEntity;
  return true;
}

// Traces the current stretch from start to end and breaks glass shards along it. The exit search
// in CG_SimulateBullet calls CG_TraceClientBullet directly, so going back over the same stretch
// doesn't touch the shards again.
void TraceBullet(int localClientNum, int shooterNum, uint32_t weapon, bool alternate, const CgBullet* bullet,
                 ClientBulletTrace* out) {
  CgBulletTraceInput in{};
  Vec3_Copy(bullet->start, in.start);
  Vec3_Copy(bullet->end, in.end);
  in.skipEntity = bullet->skipEntity;
  in.defaultSurface = 0;
  CG_TraceClientBullet(localClientNum, shooterNum, weapon, alternate, &in, out);
  // Standing glass pieces on the stretch break; an intact pane waits for the server's state.
  if (GlassSystem* system = Glass_GetSystem()) {
    const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
    // Shards are tested only as far as the bullet got, which is why this follows the trace. Glass
    // behind the surface waits until the bullet has passed through it.
    const float* end = out->hitEntity == 2047 ? bullet->end : out->hitPos;
    Glass_TraceShards(system, bullet->start, end, cg ? cg->scene.viewOrigin : bullet->start);
  }
}

}  // namespace

void CG_BulletImpact(int localClientNum, int shooterNum, int victim, uint32_t weapon, bool alternate, int selector,
                     const CgBullet* bullet, const ClientBulletTrace* hit, bool own) {
  const uint32_t impact = BG_GetWeaponImpactType(bullet->perks, weapon, alternate);
  // The shooter's own shots are excluded, so this covers only other shooters' bullets meeting the
  // local player. They always count as flesh, whatever surface the trace gave.
  const bool localBody = hit->hitEntity == CG_GetLocalClientGlobals(localClientNum)->clientNum && !own;
  if (localBody) {
    // A shot through the local player's box shows as hitting him.
    CG_BulletHitClientEvent(localClientNum, shooterNum, weapon, alternate, bullet->start, hit->hitPos,
                            CG_SURFACE_FLESH, static_cast<int>(BG_GetBulletHitClientEvent(impact, 0)), 0);
    return;
  }
  const ClientEntity* hitEnt = hit->hitEntity < 2046 ? CG_GetClientEntity(localClientNum, hit->hitEntity) : nullptr;
  const int event = static_cast<int>(BG_GetBulletHitEvent(impact));
  // These two events are drawn even on players and agents, so they skip the early return below.
  const bool special = event == EV_BULLET_HIT_EXPLODE || event == EV_BULLET_HIT_SHIELD;
  if (!special && hitEnt && IsCharacterType(hitEnt->currentState.eType)) return;  // the server's event draws it
  CG_BulletHit(localClientNum, shooterNum, hit->hitEntity, weapon, alternate, selector, bullet->start, hit->hitPos,
               hit->normal, hit->surfaceType, event, 0, victim);
}

void CG_BuildVictimHit(int, const CgBullet* bullet, const ClientEntity* victim, ClientBulletTrace* out) {
  // The server named the victim: the hit lies on the segment beside its position.
  *out = ClientBulletTrace{};
  float toVictim[3], seg[3];
  Vec3_Sub(victim->lerpOrigin, bullet->start, toVictim);
  Vec3_Sub(bullet->end, bullet->start, seg);
  const float len = Vec3_Length(seg);
  // Projects the victim's position on the path; dir must have unit length. On a path of 8192
  // units, a victim 2048 units along it gives 0.25, and the hit lies at that point of the path,
  // not on the victim's origin.
  out->fraction = len > 0.0f ? Vec3_Dot(toVictim, bullet->dir) / len : 0.0f;
  Vec3_MA(bullet->start, out->fraction, seg, out->hitPos);
  Vec3_Scale(bullet->dir, -1.0f, out->normal);
  out->surfaceType = CG_EntitySurfaceType(victim->currentState);
  out->hitEntity = victim->currentState.number;
}

// Follows one pellet to its end. Each round of the loop takes the last hit as an entry face, looks
// ahead for the next surface and back for the exit face, and pays for the material between. The
// bullet is changed on the way, so a caller that reuses it must set start, skipEntity and
// damageFraction again.
void CG_SimulateBullet(int localClientNum, CgBullet* bullet, uint32_t weapon, bool alternate, int selector,
                       int shooterNum, int victim, const float* visualStart, bool muzzleUsed, bool own) {
  ClientBulletTrace hit{};
  const ClientEntity* victimEnt = victim >= 0 ? CG_GetClientEntity(localClientNum, victim) : nullptr;
  // With flag 1 set on the victim the hit is built from its position instead of traced, so the
  // client agrees with the server on who was hit. Otherwise the trace decides.
  if (victimEnt && (victimEnt->flags & 1)) {
    CG_BuildVictimHit(localClientNum, bullet, victimEnt, &hit);
  } else {
    TraceBullet(localClientNum, shooterNum, weapon, alternate, bullet, &hit);
  }
  // Reported before the hit is looked at, so each simulated bullet is reported once, hit or miss.
  CgEventOutput report{};
  report.kind = CG_OUT_STEP;
  report.entityNum = shooterNum;
  report.name = "CG_SimulateBullet";
  Vec3_Copy(bullet->end, report.origin);
  CG_ReportEventOutput(report);
  (void)muzzleUsed;
  // Used only for the no-hit path: an own shot is shown leaving the gun, although it was traced
  // from the eye.
  const float* pathStart = own ? visualStart : bullet->start;
  if (hit.hitEntity == 2047) {
    CG_BulletHitClient(localClientNum, shooterNum, 2047, weapon, alternate, selector, pathStart, bullet->end, 0,
                       EV_BULLET_HIT, 0);
    return;
  }
  CG_BulletImpact(localClientNum, shooterNum, victim, weapon, alternate, selector, bullet, &hit, own);
  // Done for the first surface only; surfaces reached by penetration get an impact but not this
  // call.
  CG_ScriptableTakesHit(localClientNum, shooterNum, hit.hitEntity, hit.hitPos, bullet->dir,
                        BG_GetBulletMeansOfDeath(weapon, alternate, bullet->perks), weapon, alternate);
  if (hit.startSolid || CG_EntityIsFlaggedScriptMover(localClientNum, hit.hitEntity) ||
      !BG_CanWeaponPenetrate(bullet->perks, weapon, alternate)) {
    return;
  }
  const int limit = CG_BULLET_MAX_PENETRATIONS;
  for (int step = 0; step < limit; step++) {
    float depth = PenetrationDepth(bullet, weapon, alternate, hit.surfaceType);
    if (depth <= 0.0f) return;
    if (!AdvancePastHit(bullet, hit)) return;
    const float entry[3] = {hit.hitPos[0], hit.hitPos[1], hit.hitPos[2]};
    // The start has moved, so the rest of the path is tested afresh. Another shooter's bullet
    // stops being followed once the remainder can't be noticed.
    if (!CG_IsBulletInView(localClientNum, bullet) && !own) return;
    ClientBulletTrace next{};
    TraceBullet(localClientNum, shooterNum, weapon, alternate, bullet, &next);
    if (next.hitEntity != 2047 && next.hitSelf) return;
    const bool forwardHit = next.hitEntity != 2047;
    // The exit: a reverse trace from the end of this stretch back to just behind the entry.
    CgBulletTraceInput back{};
    if (forwardHit) {
      Vec3_MA(next.hitPos, -kExitBackStep, bullet->dir, back.start);
    } else {
      Vec3_Copy(bullet->end, back.start);
    }
    Vec3_MA(entry, -kExitBackStep, bullet->dir, back.end);
    // No entity is skipped on the way back. The forward trace skips the entity just entered,
    // whereas this one has to meet its far side.
    back.skipEntity = 2047;
    ClientBulletTrace exit{};
    CG_TraceClientBullet(localClientNum, shooterNum, weapon, alternate, &back, &exit);
    // A reverse trace that starts inside something gives no usable exit face, so it counts as no
    // exit.
    const bool exitHit = exit.hitEntity != 2047 && !exit.startSolid;
    if (!exitHit) {
      if (!forwardHit) return;
      // No exit face was found, so no thickness is charged. A surface 20 units on (400 against
      // 900) is not drawn, but it still becomes the next entry.
      if (Vec3_DistanceSquared(next.hitPos, entry) > CG_BULLET_EXIT_NEAR_SQ) {
        CG_BulletImpact(localClientNum, shooterNum, victim, weapon, alternate, selector, bullet, &next, own);
      }
      hit = next;
      continue;
    }
    // Thin sheets are charged as one unit: at depth 4, a sheet 0.2 thick still costs 1/4.
    const float thickness = std::max(1.0f, std::sqrt(Vec3_DistanceSquared(exit.hitPos, entry)));
    // The harder of the two faces sets the price, so a soft front doesn't make a hard back cheap.
    depth = std::min(depth, PenetrationDepth(bullet, weapon, alternate, exit.surfaceType));
    if (depth <= 0.0f) return;
    // The cost adds up over all surfaces. At depth 32, a wall of 8 units leaves 0.75, and a
    // further one of 24 leaves 0, which ends the bullet before its exit is drawn.
    bullet->damageFraction -= thickness / depth;
    if (bullet->damageFraction <= 0.0f) return;
    if (Vec3_DistanceSquared(exit.hitPos, entry) > CG_BULLET_EXIT_NEAR_SQ) {
      // The exit face was met by a ray running against the shot, so its normal is turned round, in
      // a copy.
      ClientBulletTrace out = exit;
      for (float& n : out.normal) n = -n;
      CG_BulletImpact(localClientNum, shooterNum, victim, weapon, alternate, selector, bullet, &out, own);
    }
    if (!forwardHit) return;
    CG_BulletImpact(localClientNum, shooterNum, victim, weapon, alternate, selector, bullet, &next, own);
    // The surface ahead becomes the entry of the next round, and its surface type sets the next
    // depth.
    hit = next;
  }
}

void CG_FireBullets(int localClientNum, ClientEntity* cent, int victim, uint32_t weapon, bool alternate,
                    int selector, const char* flashBone, bool localTurretUser, bool alwaysSimulate, bool leftHand) {
  const EntityState& es = cent->currentState;
  // Of the event entities only the ricochet one fires bullets; the rest are ignored.
  if (es.eType >= ET_EVENTS && es.eType != ET_EVENTS + static_cast<int>(EV_FIRE_RICOCHET)) return;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!cgs) return;
  const bool own = es.number == cgs->clientNum && es.eType == ET_PLAYER;
  const uint32_t bulletWeapon = WeaponForBullets(weapon, alternate);
  // Once the alternate weapon has replaced the original, the flag must be cleared, or the lookups
  // below would ask for the alternate mode of the alternate weapon.
  const bool bulletAlt = bulletWeapon == weapon ? alternate : false;
  float start[3], axis[3][3], visualStart[3], spread = 0.0f;
  bool muzzleUsed = false, second = false;
  if (!CG_CalcMuzzle(localClientNum, cent, bulletWeapon, bulletAlt, flashBone, localTurretUser, own, leftHand, start,
                     axis, &spread, visualStart, &muzzleUsed, &second)) {
    return;
  }
  CgBullet bullet{};
  // Perks are known here only for the local player. For all other shooters they stay zero, and
  // every rule below works as if they had none.
  if (own) {
    const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
    if (ps) memcpy(bullet.perks, ps->perks, sizeof(bullet.perks));
  }
  bullet.skipEntity = IsCharacterType(es.eType) ? es.number : 2046;
  bullet.ownerEntity = BG_ResolveOwnerEntityNumber(1, es.number);
  bullet.kind = static_cast<int>(BG_GetWeaponImpactType(bullet.perks, bulletWeapon, bulletAlt));
  Vec3_Copy(visualStart, bullet.visualStart);
  int pellets = 1;
  float range = CG_BULLET_RANGE;
  // Pellet weapons fire several short paths that reach only as far as the weapon's minimum damage
  // range; everything else fires one of 8192 units.
  if (BG_IsPelletWeapon(bullet.perks, bulletWeapon, bulletAlt)) {
    pellets = BG_GetWeaponIntField(bulletWeapon, bulletAlt, kFieldPelletCount);
    float minRange = 0.0f, maxRange = 0.0f;
    BG_GetWeaponDamageRangesForPlayer(bullet.perks, bulletWeapon, bulletAlt, &minRange, &maxRange);
    range = minRange;
  }
  uint32_t seed = CG_BulletShotSeed(localClientNum, own, leftHand);
  const int skip = bullet.skipEntity;
  for (int p = 0; p < pellets; p++) {
    // The simulation before this one may have moved the start and changed the skipped entity, so
    // both are put back for each pellet.
    Vec3_Copy(start, bullet.start);
    bullet.skipEntity = skip;
    // The end point is drawn before the view test, so a culled pellet takes its turn with the seed
    // as well and the later pellets keep their directions. Minimum 0 and angles 0 to 360 spread
    // them over the full cone.
    CG_BulletEndPoint(&seed, 0.0f, spread, start, bullet.end, bullet.dir, 0.0f, 360.0f, axis[0], axis[1], axis[2],
                      range);
    bullet.damageFraction = 1.0f;
    if (!alwaysSimulate && !own && !CG_IsBulletInView(localClientNum, &bullet)) continue;
    CG_SimulateBullet(localClientNum, &bullet, bulletWeapon, bulletAlt, selector, es.number, victim, visualStart,
                      muzzleUsed, own);
  }
}

void CG_BeamImpact(int localClientNum, const ClientEntity* cent, uint32_t weapon, bool alternate, int selector,
                   const CgBullet* bullet, const ClientBulletTrace* hit) {
  const int shooter = cent->currentState.number;
  if (hit->hitEntity == 2047) {
    CG_BulletHitClient(localClientNum, shooter, 2047, weapon, alternate, selector, bullet->start, bullet->end, 0,
                       EV_BULLET_HIT, 0);
    return;
  }
  const ClientEntity* hitEnt = hit->hitEntity < 2046 ? CG_GetClientEntity(localClientNum, hit->hitEntity) : nullptr;
  if (hitEnt && IsCharacterType(hitEnt->currentState.eType)) return;
  const uint32_t impact = BG_GetWeaponImpactType(bullet->perks, weapon, alternate);
  CG_BulletHit(localClientNum, shooter, hit->hitEntity, weapon, alternate, selector, bullet->start, hit->hitPos,
               hit->normal, hit->surfaceType, static_cast<int>(BG_GetBulletHitEvent(impact)), 0, -1);
}

namespace {

constexpr int kBeamSurfaceThin = 4;        // the surface kind a beam passes through
constexpr uint32_t kBeamSurfaceFlagThin = 0x20;

// Either mark is enough. Unlike bullets, beams have no damageFraction to use up, so this test and
// the step limit decide how far they go.
bool BeamPassesThrough(const ClientBulletTrace& hit) {
  return hit.surfaceType == kBeamSurfaceThin || (hit.surfaceFlags & kBeamSurfaceFlagThin) != 0;
}

}  // namespace

bool CG_TraceBeamShot(int localClientNum, const ClientEntity* cent, const char* bone, uint32_t weapon,
                      bool alternate, int selector, bool own, bool leftHand, uint32_t* seed, float* outStart,
                      float* outEnd, float* outFraction) {
  float start[3], axis[3][3], visualStart[3], spread = 0.0f;
  bool muzzleUsed = false, second = false;
  if (!CG_CalcMuzzle(localClientNum, cent, weapon, alternate, bone, false, own, leftHand, start, axis, &spread,
                     visualStart, &muzzleUsed, &second)) {
    return false;
  }
  const int shooter = cent->currentState.number;
  CgBullet bullet{};
  if (own) {
    if (const PlayerState* ps = CG_PredictedPlayerState(localClientNum)) memcpy(bullet.perks, ps->perks, sizeof(bullet.perks));
  }
  bullet.skipEntity = -2;
  bullet.kind = 7;
  bullet.ownerEntity = BG_ResolveOwnerEntityNumber(1, shooter);
  bullet.damageFraction = 1.0f;
  Vec3_Copy(start, bullet.start);
  Vec3_Copy(visualStart, bullet.visualStart);
  // Advances the caller's seed in place, so calls that share a seed each get a new direction
  // within the spread.
  BG_AdvanceSeed(seed);
  CG_BulletEndPoint(seed, 0.0f, spread, start, bullet.end, bullet.dir, 0.0f, 360.0f, axis[0], axis[1], axis[2],
                    CG_BULLET_RANGE);
  ClientBulletTrace hit{};
  TraceBullet(localClientNum, shooter, weapon, alternate, &bullet, &hit);
  // The results are taken before the loop below, which moves bullet.start and overwrites hit. A
  // first hit 2048 units away gives the fraction 0.25.
  Vec3_Copy(bullet.start, outStart);
  Vec3_Copy(hit.hitEntity == 2047 ? bullet.end : hit.hitPos, outEnd);
  *outFraction = std::sqrt(Vec3_DistanceSquared(outEnd, outStart)) / CG_BULLET_RANGE;
  // Still true, because the stretch is valid for the caller; only the impacts are left out.
  if (!own && !CG_IsBulletInView(localClientNum, &bullet)) return true;
  CG_BeamImpact(localClientNum, cent, weapon, alternate, selector, &bullet, &hit);
  // Up to 8 passes after the first hit. A last stretch that meets nothing is still handed to
  // CG_BeamImpact, which then draws the no-hit path before the loop ends.
  for (int step = 0; step < CG_BEAM_MAX_PENETRATIONS && hit.hitEntity != 2047 && BeamPassesThrough(hit); step++) {
    if (!AdvancePastHit(&bullet, hit)) break;
    TraceBullet(localClientNum, shooter, weapon, alternate, &bullet, &hit);
    CG_BeamImpact(localClientNum, cent, weapon, alternate, selector, &bullet, &hit);
  }
  return true;
}

void CG_QueueBeamShot(int localClientNum, ClientEntity* cent, const char* bone, uint32_t weapon, bool alternate,
                      int selector, bool own, bool alwaysSimulate, bool leftHand) {
  const EntityState& es = cent->currentState;
  if (es.eType >= ET_EVENTS && es.eType != ET_EVENTS + static_cast<int>(EV_FIRE_RICOCHET)) return;
  // Only players need valid client info; agents and other shooters go straight to the attachment.
  if (es.eType == ET_PLAYER) {
    const CgClientInfo* ci = CG_GetClientInfo(localClientNum, es.clientNum);
    if (!ci || !ci->valid) return;
  }
  LocalEntity* le = CG_GetWeaponAttachment(localClientNum, es.number);
  if (!le) return;
  CG_RenewWeaponAttachment(localClientNum, le);
  le->weapon = weapon;
  CgAttachmentParams& a = le->attach;
  a.altMode = alternate ? 1 : 0;
  a.beamBone = bone ? SL_FindString(bone) : 0;
  a.beamSelector = selector;
  a.beamSeed = CG_BulletShotSeed(localClientNum, own, leftHand);
  // Written whole, so nothing is left over from the flags of the shot before. The same holds for
  // the other beam values: only the latest shot is kept.
  a.beamFlags = static_cast<uint8_t>(CG_BEAM_QUEUED | (own ? CG_BEAM_OWN : 0) |
                                     (alwaysSimulate ? CG_BEAM_ALWAYS_SIMULATE : 0) |
                                     (leftHand ? CG_BEAM_LEFT_HAND : 0));
}

bool CG_TraceBulletModel(int, uint32_t, int entityNum, const float* start, const float* end, TraceResult* out) {
  *out = TraceResult{};
  out->fraction = 1.0f;
  if (entityNum < 0 || entityNum >= 2046) return false;
  const DObj* dobj = Com_GetClientDObj(entityNum);
  if (!DObj_HasPhysicsRecord(dobj)) return false;
  float dir[3], far[3];
  Vec3_Sub(end, start, dir);
  if (Math_NormalizeVec3(dir) == 0.0f) return false;
  // The model's parts may reach past the end point, so the ray runs on by the radius. With 100
  // units and a radius of 20 it is 120 long, and a fraction of 0.5 means 60 units from the start,
  // not 50.
  Vec3_MA(end, DObj_GetRadius(dobj), dir, far);
  const DObjPhysics* rec = dobj->physics;
  const int world = DObjPhysics_GetWorld(dobj);
  int hitPart = -1;
  for (int k = 0; k < rec->partCount; k++) {
    float fraction, normal[3];
    if (!Phys_ObjRayCast(world, rec->partBodies[k], start, far, CG_BULLET_TRACE_CONTENTS, &fraction, normal)) {
      continue;
    }
    // Keeps the nearest part. On a tie the earlier part stays, and a hit at exactly 1 doesn't
    // count, since the search starts from 1.
    if (!(fraction < out->fraction)) continue;
    out->fraction = fraction;
    Vec3_Copy(normal, out->normal);
    hitPart = k;
  }
  if (hitPart < 0) return false;
  out->hitType = TRACE_HIT_ENTITY;
  out->hitId = static_cast<uint16_t>(entityNum);
  out->partIndex = static_cast<uint8_t>(hitPart);
  out->boneIndex = rec->partBones[hitPart];
  // Bones are numbered through all models in order. With models of 40 and 10 bones, bone 45 is not
  // below 40, then is below 50, so it belongs to model 1.
  int first = 0;
  for (int m = 0; m < dobj->numModels; m++) {
    const int bones = dobj->models[m]->numBones;
    if (out->boneIndex < first + bones) {
      out->modelIndex = static_cast<uint16_t>(m);
      break;
    }
    first += bones;
  }
  return true;
}
