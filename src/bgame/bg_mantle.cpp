/*
 * Finds a ledge in front of the player, picks the animation whose height fits best, and carries
 * him along its root motion, stretched to the real distances. PM_CheckMantle searches with box
 * traces and hands a MantleLedge through the start steps, which settle the flags, quantize the
 * offsets and fill mantleState. From then on PM_MantleMove derives the position from that state,
 * the command time and the shared animation table, until the end time is reached.
 * BG_InitMantleAnims has to fill that table first; until then PM_CheckMantle does nothing. An up
 * mantle ends on the ledge, an over mantle crosses it and comes down behind.
 */
#include "bgame/bg_mantle.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "anim/xanim.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_shared_rules.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"

namespace {

// The height is what a measured rise is matched with. It also caps the drop of an over animation
// and decides whether the weapon may be used meanwhile.
struct MantleTypeRow {
  float height;
  const char* upAnim;
  const char* overAnim;
  uint32_t upEvent;
  uint32_t overEvent;
};

// The row index is the mantleType. It is also added to the first up, over and weapon animation
// numbers, so reordering the rows means reordering those animations too.
const MantleTypeRow kTypes[MANTLE_TYPE_COUNT] = {
    {57.0f, "mp_mantle_up_57", "mp_mantle_over_57", EV_MANTLE_UP_HIGH, EV_MANTLE_OVER_HIGH},
    {51.0f, "mp_mantle_up_51", "mp_mantle_over_51", EV_MANTLE_UP_HIGH, EV_MANTLE_OVER_HIGH},
    {45.0f, "mp_mantle_up_45", "mp_mantle_over_45", EV_MANTLE_UP_MEDIUM, EV_MANTLE_OVER_MEDIUM},
    {39.0f, "mp_mantle_up_39", "mp_mantle_over_39", EV_MANTLE_UP_MEDIUM, EV_MANTLE_OVER_MEDIUM},
    {33.0f, "mp_mantle_up_33", "mp_mantle_over_33", EV_MANTLE_UP_MEDIUM, EV_MANTLE_OVER_MEDIUM},
    {27.0f, "mp_mantle_up_27", "mp_mantle_over_27", EV_MANTLE_UP_LOW, EV_MANTLE_OVER_LOW},
    {21.0f, "mp_mantle_up_21", "mp_mantle_over_21", EV_MANTLE_UP_LOW, EV_MANTLE_OVER_LOW},
};

constexpr float kPitchLimit = 30.0f;
// Pitch is held to -30..30, so the stored code stays within 55..115 and needs no sign.
constexpr int32_t kPitchCodeBias = 85;
constexpr float kWeaponHeightLimit = 30.0f;
constexpr float kDefaultDrop = 18.0f;
constexpr float kDropTolerance = 1.0f;
constexpr float kWallBack = 14.9f;
constexpr float kLedgeProbe = 16.0f;
constexpr int kMantleMaxDropTries = 64;
constexpr float kLedgeFloor = 18.0f;
constexpr float kReachTime = 1.0f;
constexpr float kReachSlack = 8.0f;
constexpr float kSprintMantleSpeed = 175.0f;
constexpr float kOverSpeedCap = 300.0f;
constexpr int32_t kEndAnimLead = 250;
constexpr float kEndAnimWalkSpeed = 60.0f;
constexpr int kWeaponAnimMantleUp = 43;
constexpr int kWeaponAnimMantleOver = 50;
constexpr uint32_t PERK1_AUTOMANTLE = 1u << 28;
constexpr uint32_t PSF_RIDER_KEEPS_ORIENTATION = 0x2000000;

// Boxes are a centre and half sizes. All four have their bottom at the origin, so a point on a
// floor can be tested as it is; the heights are 70, 30, 50 and 70.
const Bounds kWallBox = {{0.0f, 0.0f, 35.0f}, {0.1f, 0.1f, 35.0f}};
const Bounds kLedgeBox = {{0.0f, 0.0f, 15.0f}, {15.0f, 15.0f, 15.0f}};
const Bounds kCrouchBox = {{0.0f, 0.0f, 25.0f}, {15.0f, 15.0f, 25.0f}};
const Bounds kStandBox = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};

// Per type, what the tree told when it was built; read-only while players move.
struct MantleTypeAnims {
  int32_t upLength;
  int32_t overLength;
  float overLedge;    // notetrack fractions, -1 absent
  float overFalling;
  float upContact;
  float overContact;
  float upLand;
  float overLand;
  float dropHeight;
};

// The animation set is built inside setMemory, so shutdown only clears the pointer and the flag,
// and the next init builds over the same bytes. The lock serialises those two.
struct MantleGlobals {
  std::mutex lock;
  bool ready;
  XAnimSet* anims;
  MantleTypeAnims types[MANTLE_TYPE_COUNT];
  alignas(16) uint8_t setMemory[XAnim_SetBytes(MANTLE_ANIM_COUNT)];
};
MantleGlobals s_mantle;

// Each call hands out the same buffer, so it can serve one set at a time; a larger request gets
// null.
void* MantleSetAlloc(int size) {
  return size <= static_cast<int>(sizeof(s_mantle.setMemory)) ? s_mantle.setMemory : nullptr;
}

int ClampType(int32_t type) {
  if (type < 0) return 0;
  return type >= MANTLE_TYPE_COUNT ? MANTLE_TYPE_COUNT - 1 : type;
}

// ---- timing of one mantle ----

struct MantleTiming {
  int upAnim;
  int overAnim;  // 0 for an up mantle
  // Both parts are in milliseconds. The first ends at the ledge and the two together are the whole
  // duration.
  int32_t upPart;
  int32_t overPart;
  bool overFromLedge;  // the over animation alone plays, "ledge" splits it
};

// Up alone takes the up animation's length, say 800. With over, an animation of 1000 split by
// "ledge" at 0.4 gives 400 + 600, while one without that note plays after the up animation, 800 +
// 1000. The result hangs on the type and the MANTLE_OVER flag, so offsets and durations must be
// taken again when either changes.
MantleTiming TimingOf(int32_t type, int32_t flags) {
  const int t = ClampType(type);
  const MantleTypeAnims& a = s_mantle.types[t];
  MantleTiming m{MANTLE_ANIM_UP_FIRST + t, 0, a.upLength, 0, false};
  if (!(flags & MANTLE_OVER)) return m;
  m.overAnim = MANTLE_ANIM_OVER_FIRST + t;
  if (a.overLedge >= 0.0f) {
    m.overFromLedge = true;
    m.upPart = static_cast<int32_t>(a.overLedge * static_cast<float>(a.overLength));
    m.overPart = a.overLength - m.upPart;
  } else {
    m.overPart = a.overLength;
  }
  return m;
}

// A notetrack of the up animation (upAnim) or of the over animation as a time of the whole
// mantle, -1 when absent.
int32_t NoteTime(const MantleTiming& m, const MantleTypeAnims& a, bool upAnim, float fraction) {
  if (fraction < 0.0f) return -1;
  if (upAnim) return static_cast<int32_t>(fraction * static_cast<float>(a.upLength));
  // An over animation that follows the up animation starts at upPart: a note at 0.5 of 1000 lies
  // at 1300 after an up part of 800, but at 500 when the over animation plays alone.
  const int32_t offset = m.overFromLedge ? 0 : m.upPart;
  return offset + static_cast<int32_t>(fraction * static_cast<float>(a.overLength));
}

void Sample(int anim, int32_t time, int32_t length, float* out) {
  // The fraction stops at 0.999, the same point at which BG_InitMantleAnims reads the end of an
  // animation. A zero length samples the start.
  float f = length > 0 ? static_cast<float>(time) / static_cast<float>(length) : 0.0f;
  if (f < 0.0f) f = 0.0f;
  if (f > 0.999f) f = 0.999f;
  float rotation[4];
  XAnim_GetNodeDelta(s_mantle.anims, anim, rotation, out, f);
}

// The raw motion t rescaled so that the whole raw motion whole becomes (horizontal, vertical).
void Rescale(const float* t, const float* whole, float horizontal, float vertical, float* out) {
  // With a whole motion of (40, 0, 50) and wanted distances 30 and 57, the sample (20, 0, 25)
  // becomes (15, 0, 28.5). An axis on which the animation hardly moves gives zero instead of a
  // huge scale, and the distance wanted there is then not covered; PM_SetupMantleOffsets makes up
  // for it by placing the start from the motion that really results.
  const float h = std::sqrt(whole[0] * whole[0] + whole[1] * whole[1]);
  const float sh = h > 0.001f ? horizontal / h : 0.0f;
  const float sv = std::fabs(whole[2]) > 0.001f ? vertical / whole[2] : 0.0f;
  out[0] = t[0] * sh;
  out[1] = t[1] * sh;
  out[2] = t[2] * sv;
}

// The mantle's root offset in the animation frame (x forward, y left).
void RootOffsetLocal(const PlayerMantleState* mantle, int32_t time, float* out) {
  const MantleTiming m = TimingOf(mantle->mantleType, mantle->mantleFlags);
  const MantleTypeAnims& a = s_mantle.types[ClampType(mantle->mantleType)];
  // Offsets 0 and 2 are the way from the start to the ledge, 1 and 3 the way from the ledge to the
  // target.
  const float h0 = static_cast<float>(mantle->mantleOffsets[0]) * MANTLE_OFFSET_UNIT;
  const float h1 = static_cast<float>(mantle->mantleOffsets[1]) * MANTLE_OFFSET_UNIT;
  const float v0 = static_cast<float>(mantle->mantleOffsets[2]) * MANTLE_OFFSET_UNIT;
  // The ledge lies above the start and the target below the ledge.
  const float v1 = -static_cast<float>(mantle->mantleOffsets[3]) * MANTLE_OFFSET_UNIT;

  const int upAnim = m.overFromLedge ? m.overAnim : m.upAnim;
  const int32_t upLength = m.overFromLedge ? a.overLength : a.upLength;
  float ledge[3];
  // The sample at upPart is the whole raw motion of the first leg and serves as its scale.
  Sample(upAnim, m.upPart, upLength, ledge);
  if (!m.overAnim || time <= m.upPart) {
    float raw[3];
    Sample(upAnim, time, upLength, raw);
    Rescale(raw, ledge, h0, v0, out);
    return;
  }
  float base[3];
  // Scaling the ledge sample by itself yields the complete first leg, to which the second leg is
  // added.
  Rescale(ledge, ledge, h0, v0, base);
  float raw[3], whole[3];
  if (m.overFromLedge) {
    float end[3];
    Sample(m.overAnim, a.overLength, a.overLength, end);
    Sample(m.overAnim, time, a.overLength, raw);
    // Here one animation covers both legs, so its motion up to the ledge is taken off before the
    // second leg is scaled. A separate over animation starts at the ledge and needs no such step.
    Vec3_Sub(raw, ledge, raw);
    Vec3_Sub(end, ledge, whole);
  } else {
    Sample(m.overAnim, time - m.upPart, a.overLength, raw);
    Sample(m.overAnim, a.overLength, a.overLength, whole);
  }
  float rest[3];
  Rescale(raw, whole, h1, v1, rest);
  Vec3_Add(base, rest, out);
}

// ---- traces ----

uint16_t Pass(const PlayerState* ps) { return static_cast<uint16_t>(ps->clientNum); }

void Trace(const PlayerState* ps, uint8_t module, TraceResult* tr, const float* start,
           const float* end, const Bounds* box, uint32_t mask) {
  BG_TraceForModule(module, tr, start, end, box, Pass(ps), mask, PM_TraceExtra(ps));
}

// Clients and agents share the low entity numbers up to the last agent; none of them can serve as
// a mantle wall.
bool IsBodyEntity(uint16_t entity) { return entity <= BG_LAST_AGENT_ENTITY; }

// The player's own agent passes through him.
bool IsOwnAgent(const PlayerState* ps, uint8_t module, uint16_t entity) {
  if (entity < BG_FIRST_AGENT_ENTITY || entity > BG_LAST_AGENT_ENTITY) return false;
  const EntityState* agent = BG_GetEntityState(module, entity);
  // An agent without an entity state counts as somebody else's and so blocks.
  return agent && agent->otherEntityNum == ps->clientNum;
}

void FlatForward(const PlayerState* ps, float* out) {
  float forward[3];
  Math_AngleVectors(ps->viewAngles, forward, nullptr, nullptr);
  // Pitch is dropped, so looking up or down does not shorten the reach towards the wall.
  Vec3_Set(out, forward[0], forward[1], 0.0f);
  Math_NormalizeVec3(out);
}

bool BoxFitsAt(const PlayerState* ps, uint8_t module, uint32_t mask, const Bounds* box,
               const float* point) {
  TraceResult tr;
  // A trace of no length reports only whether the box already overlaps something at that point.
  Trace(ps, module, &tr, point, point, box, mask);
  return !tr.startSolid && !tr.allSolid;
}

// Fills in the wall direction, start point, distance and flags, and writes them only on success,
// so a failed call leaves the ledge as it was. The height lifts the start for the jump search.
bool PM_TraceMantleWall(const PlayerState* ps, uint8_t module, float height, MantleLedge* ledge) {
  float start[3] = {ps->origin[0], ps->origin[1], ps->origin[2] + height};
  float f[3];
  FlatForward(ps, f);
  float from[3], to[3];
  // The trace begins 14.9 behind the player, so a wall right at his origin is still ahead of it.
  // The distance is measured from the start point itself.
  Vec3_MA(start, -kWallBack, f, from);
  Vec3_MA(start, MANTLE_WALL_REACH, f, to);
  TraceResult tr;
  Trace(ps, module, &tr, from, to, &kWallBox, CONTENTS_MANTLE);
  if (tr.startSolid || tr.allSolid || tr.fraction == 1.0f) return false;
  if (!(tr.contents & (CONTENTS_MANTLE_UP | CONTENTS_MANTLE_OVER))) return false;
  if (IsBodyEntity(Trace_GetEntityHitId(&tr))) return false;
  float hit[3];
  PM_TraceEndPoint(from, to, tr.fraction, hit);
  float toHit[3];
  Vec3_Sub(hit, start, toHit);
  const float d = Vec3_Length(toHit);
  // 15 is the half width of the player's boxes. At a distance of 20 the stance box is swept 5
  // units, up to where it touches the wall; at 15 or less there is no gap for anyone to stand in.
  if (d - 15.0f > 0.0f) {
    // Nobody may stand between the player and the wall.
    Bounds box;
    PM_GetStanceBox(ps->viewHeightTarget, &box);
    float end[3];
    Vec3_MA(start, (d - 15.0f) / d, toHit, end);
    TraceResult body;
    Trace(ps, module, &body, start, end, &box, CONTENTS_BODY_MASK);
    if ((body.fraction < 1.0f || body.startSolid) &&
        !IsOwnAgent(ps, module, Trace_GetEntityHitId(&body))) {
      return false;
    }
  }
  float wall[3] = {-tr.normal[0], -tr.normal[1], 0.0f};
  // A floor or ceiling has no horizontal normal left and is refused.
  if (Math_NormalizeVec3(wall) < 0.0001f) return false;
  double facing = Vec3_Dot(f, wall);
  // Rounding can carry the product just past 1, where acos would return no number.
  if (facing > 1.0) facing = 1.0;
  if (facing < -1.0) facing = -1.0;
  if (Math_RadToDegD(std::acos(facing)) > MANTLE_MAX_YAW_OFFSET) {
    return false;
  }
  Vec3_Copy(wall, ledge->wallDir);
  Vec3_Copy(start, ledge->startPoint);
  ledge->wallDistance = d;
  // This is only a first answer: a sprint can add MANTLE_OVER, and PM_CheckMantleOver takes it
  // away when there is no room behind the ledge.
  ledge->flags = (tr.contents & CONTENTS_MANTLE_OVER) ? MANTLE_OVER : 0;
  return true;
}

// A wall beyond direct reach counts only for a player on the ground who would cover the distance
// plus 8 within one second; at a speed of 100 that is a wall up to 92 units away.
bool PM_MantleReachable(const PlayerState* ps, const MantleLedge* ledge) {
  if (ledge->wallDistance <= MANTLE_WALL_REACH) return true;
  if (ps->groundEntityNum == BG_ENTITY_NONE) return false;
  const float speed = BG_GetVelocityAlong(ps, ledge->wallDir);
  if (!(speed > 0.001f)) return false;
  return (ledge->wallDistance + kReachSlack) / speed <= kReachTime;
}

// Looks for standing room in three steps: the ledge box moves forward over the wall at the given
// height, drops to find ground, and the crouch box must then fit on that ground. The wall trace
// has to come first, because start point and direction are taken from it.
bool PM_TraceLedgeTop(const PlayerState* ps, uint8_t module, uint32_t mask, float height,
                      bool ignoreBodies, MantleLedge* ledge) {
  if (ignoreBodies) mask &= ~CONTENTS_BODY_MASK;
  const float* s = ledge->startPoint;
  const float from[3] = {s[0], s[1], s[2] + height};
  float to[3];
  Vec3_MA(from, kLedgeProbe, ledge->wallDir, to);
  TraceResult tr;
  Trace(ps, module, &tr, from, to, &kLedgeBox, mask);
  // When the player's own agent is in the way the sweep is repeated with no bodies at all, since
  // the agent may hide a real obstacle behind it.
  if (tr.fraction < 1.0f && IsOwnAgent(ps, module, Trace_GetEntityHitId(&tr))) {
    Trace(ps, module, &tr, from, to, &kLedgeBox, mask & ~CONTENTS_BODY_MASK);
  }
  if (tr.fraction < 1.0f || tr.startSolid) return false;
  const float down[3] = {to[0], to[1], s[2] + kLedgeFloor};
  Trace(ps, module, &tr, to, down, &kLedgeBox, mask);
  // Reaching the bottom of the drop means that any surface there is less than 18 above the start,
  // which is too low for a mantle. Bodies and slopes too steep to walk on are refused as well.
  if (tr.fraction == 1.0f || (tr.contents & CONTENTS_BODY_MASK) || !tr.walkable) return false;
  float top[3];
  PM_TraceEndPoint(to, down, tr.fraction, top);
  Vec3_Copy(top, ledge->ledgePoint);
  ledge->ledgeEntity = Trace_GetEntityHitId(&tr);
  const bool dynamic = tr.hitType == TRACE_HIT_DYNENT_MODEL || tr.hitType == TRACE_HIT_DYNENT_BRUSH;
  // Dynamic entities are kept apart from the entity to stand on, so PM_BeginMantle does not make
  // the player ride them.
  ledge->standEntity = dynamic ? CM_ENTITY_NONE : ledge->ledgeEntity;
  // Crouching room is the minimum; PM_StartMantle decides later whether he can stand.
  return BoxFitsAt(ps, module, mask, &kCrouchBox, top);
}

bool WeaponForbidsMantle(const PlayerState* ps) {
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  // A weapon without a definition does not forbid the mantle.
  if (!BG_GetWeaponDef(BG_GetWeaponIndex(weapon))) return false;
  const int type = BG_GetWeaponPlayerAnimType(weapon, BG_PlayerInAltMode(ps));
  return type == 10 || type == 12 || type == 18;
}

bool PlayerMayMantle(const PlayerState* ps) {
  if (ps->pm_type >= PM_TYPE_DEAD) return false;
  // PMF_MANTLE is among the refusals, so a running mantle cannot start a second one.
  if (ps->moveFlags & (PMF_MANTLE | PMF_TIME_LAND)) return false;
  if (ps->eFlags & (EF_CROUCHING | EF_PRONE)) return false;
  if (ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE) return false;
  const uint32_t state = ps->hands[0].weaponState;
  if (state >= 36 && state <= 39) return false;
  return !WeaponForbidsMantle(ps);
}

// ---- the start ----

void PM_SetupMantleOffsets(PlayerMoveState* pm, MantleLedge* ledge) {
  // Works backwards from the target. The offsets are stored in coarse steps, so the ledge is first
  // shifted to lie a whole number of steps from the target, and then the start to lie so from the
  // ledge. Yaw, type and flags must already be set, because the resulting motion depends on all
  // three.
  PlayerState* ps = pm->ps;
  PlayerMantleState* mantle = &ps->mantleState;
  float* start = ledge->startPoint;
  float* top = ledge->ledgePoint;
  if (mantle->mantleFlags & MANTLE_OVER) {
    const float before[3] = {top[0], top[1], top[2]};
    const float drop =
        BG_QuantizeMantleOffset(top, ledge->targetPoint, &mantle->mantleOffsets[1],
                                &mantle->mantleOffsets[3]);
    top[2] = ledge->targetPoint[2] + drop;
    // The start moves along with the ledge, so the first leg keeps its length until it is
    // quantized itself.
    for (int i = 0; i < 3; ++i) start[i] += top[i] - before[i];
  } else {
    mantle->mantleOffsets[1] = 0;
    mantle->mantleOffsets[3] = 0;
  }
  const float rise =
      BG_QuantizeMantleOffset(start, top, &mantle->mantleOffsets[0], &mantle->mantleOffsets[2]);
  start[2] = top[2] - rise;
  // Land exactly on the target whatever the rotation rounds.
  const MantleTiming m = TimingOf(mantle->mantleType, mantle->mantleFlags);
  float whole[3];
  BG_MantleRootOffset(mantle, m.upPart + m.overPart, whole);
  const float* target = (mantle->mantleFlags & MANTLE_OVER) ? ledge->targetPoint : top;
  Vec3_Sub(target, whole, start);
  // The player is moved to the computed start at once, which can differ a little from where he
  // stood.
  Vec3_Copy(start, ps->origin);
}

// Checks the place where an over mantle lets go of the ledge; it relies on the offsets and origin
// that PM_SetupMantleOffsets has just set.
void PM_CheckOverLanding(PlayerMoveState* pm, MantleLedge* ledge) {
  PlayerState* ps = pm->ps;
  PlayerMantleState* mantle = &ps->mantleState;
  if ((mantle->mantleFlags & (MANTLE_OVER | MANTLE_OVER_DROP)) != (MANTLE_OVER | MANTLE_OVER_DROP)) {
    return;
  }
  const MantleTypeAnims& a = s_mantle.types[ClampType(mantle->mantleType)];
  // Without a "falling" note there is no point to let go at, so the over animation is played to
  // its end.
  if (a.overFalling < 0.0f) {
    mantle->mantleFlags &= ~MANTLE_OVER_DROP;
    return;
  }
  const MantleTiming m = TimingOf(mantle->mantleType, mantle->mantleFlags);
  float offset[3], point[3];
  BG_MantleRootOffset(mantle, NoteTime(m, a, false, a.overFalling), offset);
  Vec3_Add(ps->origin, offset, point);
  if (BoxFitsAt(ps, pm->gameModule, pm->tracemask, &kStandBox, point)) return;
  // With no standing room there the mantle turns into an up mantle that ends on the ledge, and the
  // offsets are computed again for the new flags and target.
  mantle->mantleFlags &= ~(MANTLE_OVER | MANTLE_OVER_DROP);
  Vec3_Copy(ledge->ledgePoint, ledge->targetPoint);
  PM_SetupMantleOffsets(pm, ledge);
}

void PM_BeginMantle(PlayerMoveState* pm, PlayerMoveLocals* pml, MantleLedge* ledge) {
  PlayerState* ps = pm->ps;
  PlayerMantleState* mantle = &ps->mantleState;
  mantle->mantleYaw = Math_VectorToYaw(ledge->wallDir);
  mantle->mantleType = BG_GetMantleType(ledge->startPoint[2], ledge->ledgePoint[2]);
  mantle->mantleFlags = ledge->flags;
  float pitch = BG_WrapAngle(ps->viewAngles[PITCH]);
  if (pitch > kPitchLimit) pitch = kPitchLimit;
  if (pitch < -kPitchLimit) pitch = -kPitchLimit;
  // A pitch of -12.7 is cut to -12 and stored as 73.
  mantle->mantlePitchCode = (static_cast<int32_t>(pitch) + kPitchCodeBias) & 0xFF;
  ps->moveFlags |= PMF_MANTLE;
  mantle->mantleStateWord |= MANTLE_STATE_STARTED;

  PM_SetupMantleOffsets(pm, ledge);
  PM_CheckOverLanding(pm, ledge);

  // The flags are read again here because PM_CheckOverLanding may have turned over into up. The
  // type comes straight from BG_GetMantleType and is in range.
  const MantleTypeRow& row = kTypes[mantle->mantleType];
  const bool over = (mantle->mantleFlags & MANTLE_OVER) != 0;
  PM_AddEvent(over ? row.overEvent : row.upEvent,
              BG_PackEventParmC(ps, 1.0f, PM_GroundSurfaceType(pml),
                                static_cast<uint32_t>(BG_GetMantleAnim(ps))),
              ps);

  const MantleTiming m = TimingOf(mantle->mantleType, mantle->mantleFlags);
  const int32_t duration = m.upPart + m.overPart;
  const int weaponAnim = (over ? kWeaponAnimMantleOver : kWeaponAnimMantleUp) + mantle->mantleType;
  // The weapon is lowered only when its table has an animation for this type and direction.
  if (ps->weaponAnimTable[0][weaponAnim]) {
    PM_Weapon_MantleLower(ps, duration, static_cast<uint32_t>(weaponAnim));
  }

  // The start is dated one step back, so a move at this same command time already covers a full
  // step.
  mantle->mantleStartTime = pm->cmd.serverTime - pml->msec;
  Vec3_Copy(ps->origin, mantle->mantleStartOrigin);
  ps->eFlags |= EF_MANTLE;
  pm->mantleStarted = 1;
  Vec3_Copy(ledge->ledgePoint, pm->mantleLedgePoint);
  pm->mantleDuration = duration;

  // A mover under the ledge becomes the one the player rides. Otherwise a mover he already rides
  // is kept, and anything else is cleared.
  if (BG_IsMoverEntity(ledge->standEntity)) {
    ps->moverEntityNum = static_cast<int16_t>(ledge->standEntity);
  } else if (!BG_IsMoverEntity(ps->moverEntityNum)) {
    ps->moverEntityNum = BG_ENTITY_NONE;
  }
  ps->statusFlags &= ~PSF_RIDER_KEEPS_ORIENTATION;
}

void PM_CheckMantleOver(PlayerMoveState* pm, MantleLedge* ledge) {
  PlayerState* ps = pm->ps;
  // The target is the ledge itself unless the whole way over proves free.
  Vec3_Copy(ledge->ledgePoint, ledge->targetPoint);
  if (!(ledge->flags & MANTLE_OVER)) return;
  float f = BG_GetVelocityAlong(ps, ledge->wallDir);
  if (f < 0.0f) f = 0.0f;
  if (f > kOverSpeedCap) f = kOverSpeedCap;
  f /= kOverSpeedCap;
  float landing[3];
  // The landing lies 30 units past the ledge at rest and 31 at a speed of 300 or more; a speed of
  // 150 gives 30.5.
  Vec3_MA(ledge->ledgePoint, 31.0f * f + 30.0f * (1.0f - f), ledge->wallDir, landing);
  TraceResult tr;
  Trace(ps, pm->gameModule, &tr, ledge->ledgePoint, landing, &kCrouchBox, pm->tracemask);
  const bool blocked = (tr.fraction < 1.0f || tr.startSolid) &&
                       !IsOwnAgent(ps, pm->gameModule, Trace_GetEntityHitId(&tr));
  if (!blocked) {
    // The drop height comes from the animation of the mantleType, so PM_StartMantle sets the type
    // before this call. Ground within that drop means there is nothing to fall past, and the
    // mantle ends on top.
    const float drop = s_mantle.types[ClampType(ps->mantleState.mantleType)].dropHeight;
    const float below[3] = {landing[0], landing[1], landing[2] - drop};
    Trace(ps, pm->gameModule, &tr, landing, below, &kCrouchBox, pm->tracemask);
    if (tr.fraction == 1.0f && !tr.startSolid) {
      ledge->flags |= MANTLE_OVER_DROP;
      Vec3_Copy(below, ledge->targetPoint);
      return;
    }
  }
  ledge->flags &= ~MANTLE_OVER;
}

// A sprint into the ledge carries on through it.
void PM_KeepSprintForMantle(PlayerMoveState* pm, uint32_t stepStartMoveFlags,
                            const int32_t* sprintStateCopy, MantleLedge* ledge) {
  PlayerState* ps = pm->ps;
  // A sprint that ended during this step is brought back with the state saved at its start.
  if ((stepStartMoveFlags & PMF_SPRINTING) && !(ps->moveFlags & PMF_SPRINTING)) {
    ps->moveFlags |= PMF_SPRINTING;
    std::memcpy(ps->sprintState, sprintStateCopy, sizeof(ps->sprintState));
  }
  const bool sprinting = (ps->moveFlags & PMF_SPRINTING) != 0;
  // Sprinting, or being able to, tries an over mantle even on a wall not marked for it;
  // PM_CheckMantleOver still has to confirm the room.
  if (!(ledge->flags & MANTLE_OVER) && (sprinting || PM_CanStartSprint(pm))) {
    ledge->flags |= MANTLE_OVER;
  }
  if (sprinting) {
    const float along = BG_GetVelocityAlong(ps, ledge->wallDir);
    // Only the speed towards the wall is raised: at 120 the missing 55 is added along the wall
    // direction.
    if (along < kSprintMantleSpeed) {
      for (int i = 0; i < 2; ++i) ps->velocity[i] += ledge->wallDir[i] * (kSprintMantleSpeed - along);
    }
  }
}

void PM_StartMantle(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t stepStartMoveFlags,
                    const int32_t* sprintStateCopy, MantleLedge* ledge) {
  PlayerState* ps = pm->ps;
  PlayerMantleState* mantle = &ps->mantleState;
  if (ledge->wallDistance <= MANTLE_WALL_REACH) {
    // The flag stays in the player state when no mantle starts. When one does, it is wiped here
    // and kept out of the new flags.
    mantle->mantleFlags |= MANTLE_CLOSE_TO_WALL;
    ledge->flags |= MANTLE_CLOSE_TO_WALL;
  }
  const UserCmd* cmd = &pm->cmd;
  // A mantle needs the jump button or an earlier BG_RequestMantle; with the perk, moving towards
  // the wall or pressing forward is enough.
  bool go = (cmd->buttons & BUTTON_JUMP) || (mantle->mantleFlags & MANTLE_REQUESTED);
  if (!go && (ps->perks[1] & PERK1_AUTOMANTLE)) {
    go = BG_GetVelocityAlong(ps, ledge->wallDir) > 0.0f || cmd->forwardmove >= 1;
  }
  if (!go) return;
  PM_EndJumpState(ps);
  // Clearing the state also uses up the request, which is why it is read before this line.
  std::memset(mantle, 0, sizeof(*mantle));
  mantle->mantleType = BG_GetMantleType(ledge->startPoint[2], ledge->ledgePoint[2]);
  PM_KeepSprintForMantle(pm, stepStartMoveFlags, sprintStateCopy, ledge);
  PM_CheckMantleOver(pm, ledge);
  if (!(ps->eFlags & EF_CROUCHING)) {
    const bool over = (ledge->flags & MANTLE_OVER) != 0;
    // Standing room at the target lets the player stand at the end. If an over mantle has it there
    // but not on the ledge, he crouches at contact and still stands up afterwards; without room at
    // the target he stays crouched.
    if (BoxFitsAt(ps, pm->gameModule, pm->tracemask, &kStandBox, ledge->targetPoint)) {
      ledge->flags |= MANTLE_STAND_AT_END;
      if (over && !BoxFitsAt(ps, pm->gameModule, pm->tracemask, &kStandBox, ledge->ledgePoint)) {
        ledge->flags |= MANTLE_CROUCH_THROUGH | MANTLE_CROUCH_AT_CONTACT;
      }
    } else {
      ledge->flags |= MANTLE_CROUCH_THROUGH | MANTLE_CROUCH_AT_CONTACT;
    }
  }
  ledge->flags &= ~MANTLE_CLOSE_TO_WALL;
  PM_BeginMantle(pm, pml, ledge);
  // The player's flags are tested, not the ledge's, because PM_BeginMantle may have given up the
  // over mantle.
  if ((mantle->mantleFlags & MANTLE_OVER) && (mantle->mantleFlags & MANTLE_OVER_DROP)) {
    mantle->mantleStateWord |= MANTLE_STATE_SPRINT_ENDED;
    PM_EndSprint(ps, pm, pml);
  }
}

// ---- the move ----

PlayerLegsMoveType EndAnimType(int32_t kind) {
  switch (kind) {
    case 1:
      return ANIM_MT_WALK;
    case 2:
      return ANIM_MT_RUN;
    case 3:
      return ANIM_MT_SPRINT;
    default:
      return ANIM_MT_IDLE;
  }
}

void PM_ChooseMantleEndAnim(PlayerMoveState* pm, int32_t time, int32_t total) {
  PlayerState* ps = pm->ps;
  PlayerMantleState* mantle = &ps->mantleState;
  // The choice follows the controls until 250 ms before the end and then stays fixed. An over drop
  // needs none, since it ends in the jump animation.
  if ((mantle->mantleFlags & MANTLE_OVER_DROP) || total - time <= kEndAnimLead) return;
  const int8_t forward = pm->cmd.forwardmove;
  // 127 is the largest value of the signed byte, so only full forward goes on sprinting.
  if ((ps->moveFlags & PMF_SPRINTING) && forward == 127) {
    mantle->mantleEndAnimKind = 3;
  } else if (forward != 0) {
    const float speed =
        std::sqrt(ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1]);
    mantle->mantleEndAnimKind = speed <= kEndAnimWalkSpeed ? 1 : 2;
  } else {
    mantle->mantleEndAnimKind = 0;
    // PM_MantleMove has set the velocity for this step already, so the player stops only because
    // this runs after it.
    Vec3_Set(ps->velocity, 0.0f, 0.0f, 0.0f);
  }
}

void PM_EndMantle(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  PlayerMantleState* mantle = &ps->mantleState;
  ps->moveFlags &= ~PMF_MANTLE;
  pm->mantleStarted = 0;
  ps->eFlags &= ~EF_MANTLE;
  if (mantle->mantleFlags & MANTLE_STAND_AT_END) PM_AddEvent(EV_STANCE_FORCE_STAND, 0, ps);
  // MANTLE_OVER_DROP survives this line and selects the animation below; the origin stays where
  // the last step put it.
  mantle->mantleFlags = (mantle->mantleFlags & ~MANTLE_CROUCH_THROUGH) | MANTLE_ENDED;
  if (mantle->mantleFlags & MANTLE_OVER_DROP) {
    BG_AnimScriptEvent(ps, ANIM_EVENT_JUMP, false, true, &pml->seed);
  } else {
    BG_AnimSetLegsMoveType(ps, EndAnimType(mantle->mantleEndAnimKind), 0);
  }
}

}  // namespace

float BG_QuantizeMantleOffset(float* a, const float* b, int32_t* outHorizontal,
                              int32_t* outVertical) {
  // Maps 0..128 units to 0..63 steps, rounding up: 50 gives 24.6 and so 25 steps. Longer distances
  // are cut to 63, negative ones to 0.
  const auto quantize = [](float d) {
    if (d < 0.0f) d = 0.0f;
    if (d > 128.0f) d = 128.0f;
    return static_cast<int32_t>(std::ceil(d * (63.0f / 128.0f)));
  };
  float dir[2] = {b[0] - a[0], b[1] - a[1]};
  const float d = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
  // With both points in one vertical line the direction stays zero and nothing is divided.
  if (d > 0.0f) {
    dir[0] /= d;
    dir[1] /= d;
  }
  const int32_t q = quantize(d);
  // Point a is put back on its line from b at the stepped distance. Its height is left to the
  // caller, who gets the stepped height as the result.
  a[0] = b[0] - dir[0] * static_cast<float>(q) * MANTLE_OFFSET_UNIT;
  a[1] = b[1] - dir[1] * static_cast<float>(q) * MANTLE_OFFSET_UNIT;
  // The sign of the height is lost here; RootOffsetLocal gives the second leg its minus again.
  const int32_t v = quantize(std::fabs(a[2] - b[2]));
  *outHorizontal = q;
  *outVertical = v;
  return static_cast<float>(v) * MANTLE_OFFSET_UNIT;
}

// Turns the local motion by the mantle yaw: at 90 degrees a forward offset of (30, 0) becomes (0,
// 30), and the height passes unchanged.
void BG_MantleRootOffset(const PlayerMantleState* mantle, int32_t time, float* out) {
  float local[3];
  RootOffsetLocal(mantle, time, local);
  const float yaw = mantle->mantleYaw * MATH_DEG2RAD;
  const float c = std::cos(yaw);
  const float s = std::sin(yaw);
  out[0] = c * local[0] - s * local[1];
  out[1] = s * local[0] + c * local[1];
  out[2] = local[2];
}

void BG_InitMantleAnims(uint8_t) {
  std::lock_guard<std::mutex> hold(s_mantle.lock);
  // Later calls return here until a shutdown clears the flag.
  if (s_mantle.ready) return;
  XAnimSet* anims = XAnim_CreateAnims("mp_mantle_root", MANTLE_ANIM_COUNT, MantleSetAlloc);
  if (!anims) {
    Com_Error(ERR_DROP, "BG_InitMantleAnims: no memory for the mantle animations");
    return;
  }
  // The root takes one unbroken run of children from the first up animation, so the over
  // animations must follow the up ones without a gap.
  XAnim_SetNodeChildren(anims, MANTLE_ANIM_ROOT, 0, MANTLE_ANIM_UP_FIRST,
                        2 * MANTLE_TYPE_COUNT, 0);
  for (int t = 0; t < MANTLE_TYPE_COUNT; ++t) {
    XAnim_SetLeafAnim(anims, MANTLE_ANIM_UP_FIRST + t, kTypes[t].upAnim);
    XAnim_SetLeafAnim(anims, MANTLE_ANIM_OVER_FIRST + t, kTypes[t].overAnim);
  }
  s_mantle.anims = anims;
  for (int t = 0; t < MANTLE_TYPE_COUNT; ++t) {
    const int up = MANTLE_ANIM_UP_FIRST + t;
    const int over = MANTLE_ANIM_OVER_FIRST + t;
    MantleTypeAnims& a = s_mantle.types[t];
    a.upLength = XAnim_GetLengthMsec(anims, up);
    a.overLength = XAnim_GetLengthMsec(anims, over);
    a.overLedge = XAnim_GetNotetrackTimeByName(anims, over, "ledge");
    a.overFalling = XAnim_GetNotetrackTimeByName(anims, over, "falling");
    a.upContact = XAnim_GetNotetrackTimeByName(anims, up, "contact");
    a.overContact = XAnim_GetNotetrackTimeByName(anims, over, "contact");
    a.upLand = XAnim_GetNotetrackTimeByName(anims, up, "land");
    a.overLand = XAnim_GetNotetrackTimeByName(anims, over, "land");
    float rotation[4], atLedge[3], atEnd[3];
    XAnim_GetNodeDelta(anims, over, rotation, atEnd, 0.999f);
    if (a.overLedge >= 0.0f) {
      XAnim_GetNodeDelta(anims, over, rotation, atLedge, a.overLedge);
      // The drop is how far the animation sinks after the ledge, but at most the type's height: a
      // fall from 39 to 15 gives 24, which the lowest type caps at 21.
      const float drop = std::fabs(atEnd[2] - atLedge[2]);
      a.dropHeight = drop < kTypes[t].height ? drop : kTypes[t].height;
    } else {
      a.dropHeight = kDefaultDrop;
      // Without a "ledge" note the animation starts on the ledge and must end 18 below it, give or
      // take 1; an end at -17.5 passes, one at -20 is an error.
      if (std::fabs(atEnd[2] + kDefaultDrop) > kDropTolerance) {
        s_mantle.anims = nullptr;
        Com_Error(ERR_DROP, "Mantle anim [%s] has Z translation %f, should be %f\n",
                  kTypes[t].overAnim, static_cast<double>(atEnd[2]),
                  static_cast<double>(-kDefaultDrop));
        return;
      }
    }
  }
  // Set last, so a failed build leaves mantling switched off.
  s_mantle.ready = true;
}

void BG_ShutdownMantleAnims() {
  std::lock_guard<std::mutex> hold(s_mantle.lock);
  s_mantle.ready = false;
  s_mantle.anims = nullptr;
}

bool BG_MantleAnimsReady() { return s_mantle.ready; }

int BG_GetMantleType(float startZ, float ledgeZ) {
  const float rise = ledgeZ - startZ;
  int best = 0;
  for (int t = 1; t < MANTLE_TYPE_COUNT; ++t) {
    // The nearest height wins and a tie keeps the earlier, taller row: a rise of 54 lies 3 from
    // both 57 and 51 and gives type 0. Rises outside the table get the first or last row.
    if (std::fabs(kTypes[t].height - rise) < std::fabs(kTypes[best].height - rise)) best = t;
  }
  return best;
}

float BG_GetMantleTypeHeight(int type) { return kTypes[ClampType(type)].height; }

bool BG_MantleAllowsWeapon(const PlayerState* ps) {
  if (!(ps->moveFlags & PMF_MANTLE)) return true;
  // Only the 27 and 21 types lie below the limit and leave the weapon usable.
  return BG_GetMantleTypeHeight(ps->mantleState.mantleType) < kWeaponHeightLimit;
}

// The request waits in the flags until a mantle starts and clears them.
void BG_RequestMantle(PlayerState* ps) { ps->mantleState.mantleFlags |= MANTLE_REQUESTED; }

int32_t BG_GetMantleDuration(const PlayerState* ps) {
  if (!(ps->moveFlags & PMF_MANTLE)) return 0;
  const MantleTiming m = TimingOf(ps->mantleState.mantleType, ps->mantleState.mantleFlags);
  return m.upPart + m.overPart;
}

float BG_GetMantleRate(const PlayerState* ps) {
  if (!(ps->moveFlags & PMF_MANTLE)) return 1.0f;
  // A speed value of 0 plays at normal rate and 15 at 1.5 times. BG_DecodeMantleState repeats this
  // formula, so the two have to change together.
  return 1.0f + static_cast<float>(ps->mantleState.mantleSpeedValue) / 15.0f * 0.5f;
}

int32_t BG_GetMantleElapsed(const PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  // -1 stands for no mantle, because 0 is a valid elapsed time. At a rate of 1.5, 400 ms of
  // command time count as 600.
  if (!(ps->moveFlags & PMF_MANTLE)) return -1;
  return static_cast<int32_t>(
      static_cast<float>(pm->cmd.serverTime - ps->mantleState.mantleStartTime) *
      BG_GetMantleRate(ps));
}

int BG_GetMantleAnim(const PlayerState* ps) {
  const int type = ClampType(ps->mantleState.mantleType);
  return (ps->mantleState.mantleFlags & MANTLE_OVER) ? MANTLE_ANIM_OVER_FIRST + type
                                                     : MANTLE_ANIM_UP_FIRST + type;
}

bool BG_DecodeMantleState(const int32_t* words, MantleDecoded* out) {
  // Words that hold no started mantle leave the output untouched.
  if (!(words[0] & MANTLE_STATE_STARTED)) return false;
  out->stateWord = words[0];
  out->rate = 1.0f + static_cast<float>(words[1]) / 15.0f * 0.5f;
  for (int i = 0; i < 4; ++i) out->offsets[i] = static_cast<float>(words[2 + i]) * MANTLE_OFFSET_UNIT;
  out->endAnimKind = words[6];
  return true;
}

namespace {

int FindLedge(const PlayerState* ps, uint8_t module, uint32_t traceMask, bool checkPlayer, bool checkReach,
              float jumpReach, MantleLedge* ledge) {
  // The ledge is reset before the first refusal, so callers get defined values even when nothing
  // is found.
  std::memset(ledge, 0, sizeof(*ledge));
  ledge->ledgeEntity = CM_ENTITY_NONE;
  ledge->standEntity = CM_ENTITY_NONE;
  if (ps->moveFlags & PMF_NO_MANTLE) return MANTLE_LEDGE_NONE;
  if (checkPlayer && !PlayerMayMantle(ps)) return MANTLE_LEDGE_NONE;
  if (!PM_TraceMantleWall(ps, module, 0.0f, ledge)) return MANTLE_LEDGE_NONE;
  if (checkReach && !PM_MantleReachable(ps, ledge)) return MANTLE_LEDGE_NONE;
  // The heights are tried from the top down; a lower one is used only when the box found no way in
  // or no ground from above.
  for (const float h : {60.0f, 40.0f, 20.0f}) {
    if (PM_TraceLedgeTop(ps, module, traceMask, h, false, ledge)) return MANTLE_LEDGE_NOW;
  }
  if (jumpReach > 0.0f) {
    // The jump tries work on a copy, so when all fail the caller keeps the wall found from the
    // ground.
    MantleLedge high = *ledge;
    // A script's drop can be huge, where adding 20 no longer moves the height: the tries are
    // bounded, reaching over 1000 units of drop.
    int tries = 0;
    // A reach of 36 gives a single try at 36, and a reach of 120 gives tries at 80, 100 and 120.
    for (float h = jumpReach < 80.0f ? jumpReach : 80.0f; h <= jumpReach && tries < kMantleMaxDropTries;
         h += 20.0f, tries++) {
      // The order matters: the top is searched from the ground start point, and a successful wall
      // trace then replaces that point with the raised one. A failed wall trace leaves it alone
      // for the next try.
      if (PM_TraceLedgeTop(ps, module, traceMask, h + 60.0f, true, &high) &&
          PM_TraceMantleWall(ps, module, h, &high)) {
        *ledge = high;
        return MANTLE_LEDGE_BY_JUMP;
      }
    }
  }
  return MANTLE_LEDGE_NONE;
}

}  // namespace

int PM_FindLedge(const PlayerState* ps, uint8_t module, uint32_t traceMask, bool checkPlayer,
                 float jumpReach, MantleLedge* ledge) {
  // One switch turns on both the player checks and the reach check.
  return FindLedge(ps, module, traceMask, checkPlayer, checkPlayer, jumpReach, ledge);
}

int BG_CheckMantle(const PlayerState* ps, uint8_t module, bool stateChecks, uint32_t traceMask, float maxDrop,
                   MantleLedge* ledge) {
  // The reach check is off here whatever the state checks are, so a wall counts without regard to
  // the player's speed.
  return FindLedge(ps, module, traceMask, stateChecks, false, maxDrop, ledge);
}

// Starts a mantle on a ledge within reach now. A ledge that needs a jump first is only marked in
// the flags, and only when the wall is close and neither a ladder nor a jump restriction is in
// force.
void PM_CheckMantle(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t stepStartMoveFlags,
                    const int32_t* sprintStateCopy) {
  PlayerState* ps = pm->ps;
  if (!s_mantle.ready) return;
  MantleLedge ledge;
  const float reach = BG_GetJumpHeight(ps) - 3.0f;
  const int found = PM_FindLedge(ps, pm->gameModule, pm->tracemask, true, reach, &ledge);
  if (found == MANTLE_LEDGE_NOW) {
    PM_StartMantle(pm, pml, stepStartMoveFlags, sprintStateCopy, &ledge);
  } else if (found == MANTLE_LEDGE_BY_JUMP && ledge.wallDistance <= MANTLE_WALL_REACH &&
             !(ps->moveFlags & (PMF_LADDER | PMF_JUMP_RECOVERY | PMF_NO_JUMP))) {
    ps->mantleState.mantleFlags |= MANTLE_JUMP_REACHABLE;
  }
}

// The position is computed afresh from the elapsed time and the stored start origin, not added up
// step by step, so the length of the steps does not change the path.
void PM_MantleMove(PlayerMoveState* pm, PlayerState* ps, PlayerMoveLocals* pml) {
  PlayerMantleState* mantle = &ps->mantleState;
  const MantleTiming m = TimingOf(mantle->mantleType, mantle->mantleFlags);
  int32_t total = m.upPart + m.overPart;
  const MantleTypeAnims& a = s_mantle.types[ClampType(mantle->mantleType)];
  // An over drop ends at the "falling" note; the rest of the animation is not used for the
  // movement.
  if ((mantle->mantleFlags & MANTLE_OVER_DROP) && a.overFalling >= 0.0f) {
    total = NoteTime(m, a, false, a.overFalling);
  }
  const int32_t elapsed = static_cast<int32_t>(
      static_cast<float>(pm->cmd.serverTime - mantle->mantleStartTime) * BG_GetMantleRate(ps));
  const int32_t t = elapsed < total ? elapsed : total;

  // The contact of the animation playing at t.
  const bool inUp = !m.overFromLedge && (!m.overAnim || t <= m.upPart);
  const int32_t contact = NoteTime(m, a, inUp, inUp ? a.upContact : a.overContact);
  // The crouch comes at the contact note, or at the end when there is none. Clearing the flag
  // makes it a single event.
  if ((mantle->mantleFlags & MANTLE_CROUCH_AT_CONTACT) && ((contact >= 0 && t >= contact) || t == total)) {
    mantle->mantleFlags &= ~MANTLE_CROUCH_AT_CONTACT;
    PM_AddEvent(EV_STANCE_FORCE_CROUCH, 0, ps);
  }

  float now[3], before[3] = {0.0f, 0.0f, 0.0f};
  BG_MantleRootOffset(mantle, t, now);
  // In the first moments there is no earlier sample, so the motion is measured from the start. A
  // move of 5 units in 50 ms gives a speed of 100, which the player still has when the mantle
  // ends.
  if (t >= pml->msec) BG_MantleRootOffset(mantle, t - pml->msec, before);
  for (int i = 0; i < 3; ++i) {
    ps->origin[i] = mantle->mantleStartOrigin[i] + now[i];
    ps->velocity[i] = (now[i] - before[i]) / (static_cast<float>(pml->msec) * 0.001f);
  }

  if (!(mantle->mantleFlags & (MANTLE_OVER_DROP | MANTLE_LANDED))) {
    const int32_t land = m.overAnim ? NoteTime(m, a, false, a.overLand)
                                    : NoteTime(m, a, true, a.upLand);
    // An animation without a "land" note counts as landed at its end.
    if (t >= (land >= 0 ? land : total)) mantle->mantleFlags |= MANTLE_LANDED;
  }
  BG_AnimSetLegsMoveType(ps, ANIM_MT_MANTLE, static_cast<uint32_t>(t));
  PM_ChooseMantleEndAnim(pm, t, total);
  // The time was cut to the total above, so equality is certain to be met however long the last
  // step was.
  if (t == total) PM_EndMantle(pm, pml);
}

// Breaks off a mantle halfway with the player state alone. Origin and velocity stay as the last
// step left them, and a second call does nothing because PMF_MANTLE is gone.
void PM_CancelMantle(PlayerState* ps) {
  if (!(ps->moveFlags & PMF_MANTLE)) return;
  PlayerMantleState* mantle = &ps->mantleState;
  ps->eFlags &= ~EF_MANTLE;
  ps->moveFlags &= ~PMF_MANTLE;
  if (mantle->mantleFlags & MANTLE_STAND_AT_END) PM_AddEvent(EV_STANCE_FORCE_STAND, 0, ps);
  mantle->mantleFlags |= MANTLE_ENDED;
  BG_AnimSetLegsMoveType(ps, EndAnimType(mantle->mantleEndAnimKind), 0);
}
