/*
 * Keeps the client's copy of the map's scriptable instances and plays their parts' state events:
 * effects, sounds, model swaps, launched pieces, and timed changes of lights, the sun and the
 * instance's pose. CG_InitScriptables copies the map data, CG_ResetScriptables then numbers the
 * snapshot slots and puts the instances in state 0, and CG_UpdateScriptables runs once per frame
 * after both. An update compares replicated parts with the snapshot block, wakes instances that
 * differ, and walks a linked list of active ones, dropping those that report no more work. A
 * part's state byte holds the current state in its high four bits and the state whose enter events
 * have run in its low four; a difference between them is what triggers the events. Damage and
 * shared state changes come back through g_scriptableClientCallbacks, and what is seen or heard
 * goes out through a replaceable table of functions.
 */
#include "cgame/entities/cg_scriptable.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>

#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "cgame/dynent/cg_dynent.h"
#include "collision/cm_load.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "core/platform/com_error.h"
#include "game/g_snapshot_parts.h"
#include "render/frontend/r_sun_override.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int kFirstAgentEntity = 18;
constexpr int kFirstAgentCorpseEntity = 50;
// Indexes are kept in 16 bits with SCRIPTABLE_NONE as the end marker, so a count up to that value
// leaves the highest index one below the marker.
constexpr int kMaxInstances = SCRIPTABLE_NONE;
constexpr int kLightLinkSize = 68;
// The largest raw value, 32767, comes to 5000 units.
constexpr float kMoveUnits = 6.5534f;     // i16 offsets per unit
// The largest raw value, 32767, comes to 1080 degrees, so an event can ask for up to three whole
// turns in either direction.
constexpr float kRotateUnits = 30.339815f;  // i16 angles per degree
// Scales an unsigned 16-bit value to 0 to 100: 65535 / 655.35 = 100.
constexpr float kFraction = 655.35f;
constexpr int kWorldEntity = 2046;
constexpr uint8_t kEnterOnServerOnly = 0x1;
constexpr uint8_t kInstanceNoShadow = 0x2;
constexpr uint8_t kRunUntilTimer = 0x1;  // move and rotate flag: the duration ends at timer B
constexpr uint8_t kLightRunUntilTimer = 0x2;
// The same bit as kMoveOwnAxes: which of the two it means depends on whether the event is a rotate
// or a move.
constexpr uint8_t kRotateFullTurns = 0x4;
constexpr uint8_t kMoveOwnAxes = 0x4;
constexpr uint8_t kSunColor = 0x1, kSunIntensity = 0x2, kSunDirection = 0x4, kSunRunUntilTimer = 0x8;
// 65535 comes to about 360 degrees and 16384 to about 90.
constexpr float kSunAngleUnits = 182.04167f;  // u16 per degree

// One set of state for the whole client, whichever local client number the functions are given.
// The blocks array owns the memory that the instances' partStates, eventData, instanceData and
// lightLinks point into, so the two must be replaced together. The active list runs from head to
// tail through nextActive. The block pointer is borrowed from the caller and set again by each
// CG_UpdateScriptables.
struct CgScriptables {
  std::unique_ptr<ScriptableInstance[]> instances;
  std::unique_ptr<uint8_t[]> blocks;
  std::unique_ptr<int[]> firstSlot;
  int count;
  int reserved;
  uint16_t head;
  uint16_t tail;
  int32_t time;
  int32_t snapTime;
  int32_t restartTime;
  const ScriptablePartNetState* block;
};
CgScriptables s_cg;

void NoFx(int, const void*, const float*, int, int, int) {}
void NoSound(int, const void*, const float*, int) {}
void NoSoundName(int, const char*, const float*, int) {}
void NoLight(int, uint32_t, float) {}
void NoLightPose(int, uint32_t, const float*, const float (*)[3]) {}
void NoLaunch(int, const void*, const float*, const float*, float) {}
const CgScriptablePresentation kNoPresentation = {NoFx, NoSound, NoSoundName, NoLight, NoLightPose, NoLaunch};
const CgScriptablePresentation* s_present = &kNoPresentation;

// Brings an angle into -180 up to, but not including, 180. For 190, fmod(370, 360) is 10 and the
// result -170; for -190, fmod gives -10, which becomes 350 and then 170.
float WrapAngle(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a - 180.0f;
}

int16_t EventI16(const ScriptableEventDef* e, int at) { return static_cast<int16_t>(BG_EventU16(e, at)); }

// The offset is 4 more than the index into data, so 16 reads data[12] to data[15]. The copy
// through memcpy keeps the read valid whatever the alignment.
float EventF32(const ScriptableEventDef* e, int at) {
  float f;
  std::memcpy(&f, e->data + at - 4, sizeof(f));
  return f;
}

// The 32 bytes of a running light, move or rotate: start time, duration, start and end values.
struct CgTween {
  // On the clock of s_cg.time. A light uses the first element of from and to as its value; a move
  // or rotate uses all three.
  int32_t start;
  int32_t duration;
  float from[3];
  float to[3];
};
// The tween lives in raw bytes of the instance's event data at an offset the event names. A larger
// struct could run into what another event keeps behind it.
static_assert(sizeof(CgTween) == 32);

// The definition is shared between instances, so an event holds no running values itself: its byte
// at the given position is the offset of its tween in this instance's eventData. Move and rotate
// keep that offset in byte 25, a light in byte 13.
CgTween* TweenOf(ScriptableInstance* inst, const ScriptableEventDef* ev, int at) {
  return reinterpret_cast<CgTween*>(inst->eventData + BG_EventU8(ev, at));
}

const ScriptableStateDef& CurrentState(const ScriptableInstance* inst, int part) {
  return inst->def->parts[part].states[BG_ScriptablePartState(inst->partStates[part])];
}

// The side is the local client number plus one, so contexts built here address local client 0.
// They carry no damage, which LaunchPiece takes as an explosion.
ScriptableEventContext Context(ScriptableInstance* inst, int index, int part) {
  return {1, &g_scriptableClientCallbacks, inst, nullptr, index, part, inst->entityNumber};
}

// Two clients with the same snapshot time and instance index draw the same values. The events of a
// state share one running seed, so adding, removing or reordering a draw changes the values drawn
// after it.
uint32_t SeedOf(int index) {
  uint32_t seed = static_cast<uint32_t>(s_cg.snapTime + index);
  BG_AdvanceSeed(&seed);
  return seed;
}

// The fraction of a tween now; with the run-until flag it ends at the part's timer B.
float Fraction(const ScriptableEventContext* ctx, int32_t start, int32_t d, bool untilTimer) {
  if (untilTimer) {
    const int32_t b = BG_ScriptableGetTimer(ctx->instance, ctx->instance->def->parts[ctx->partIndex].timerSlotB);
    // A timer B at or before the start gives 0, not 1: the tween waits at its start value and
    // still counts as running.
    if (b <= start) return 0.0f;
    d = b - start;
  }
  // No duration means finished at once, and it also keeps the division below from dividing by
  // zero.
  if (d < 1) return 1.0f;
  const float f = static_cast<float>(s_cg.time - start) / static_cast<float>(d);
  // With start 1000, duration 500 and time 1250 the fraction is 0.5. The clamp covers a clock that
  // was set back before the start as well as one past the end.
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

float TweenFraction(const ScriptableEventContext* ctx, const CgTween* t, bool untilTimer) {
  return Fraction(ctx, t->start, t->duration, untilTimer);
}

int32_t DrawDuration(const ScriptableEventDef* ev, int at, uint32_t* seed) {
  const int lo = BG_EventU16(ev, at);
  const int hi = BG_EventU16(ev, at + 2);
  // The bound passed is one past the longest duration. A second word below the first is taken as
  // equal to it, so 200 and 0 pass the bounds 200 and 201.
  return BG_SeededRandomInt(lo, (hi > lo ? hi : lo) + 1, seed);
}

// The 52 bytes of a running sun change: start time and duration, the sun's colour, intensity,
// pitch and yaw at the start, and the drawn end intensity, pitch and yaw (the end colour is the
// event's own).
struct CgSunTween {
  int32_t start;
  int32_t duration;
  float fromColor[3];
  float fromIntensity;
  float fromAngles[2];
  float toIntensity;
  float toAngles[2];
};
// The fields take 44 bytes, which leaves a little room; past 52 the struct would outgrow the space
// the event data keeps for it.
static_assert(sizeof(CgSunTween) <= 52);

CgSunTween* SunTweenOf(ScriptableInstance* inst, const ScriptableEventDef* ev) {
  return reinterpret_cast<CgSunTween*>(inst->eventData + BG_EventU8(ev, 12));
}

void SunColorOf(const ScriptableEventDef* ev, float* color) {
  for (int k = 0; k < 3; k++) color[k] = BG_EventU8(ev, 8 + k) / 255.0f;
}

// Unlike WrapAngle this gives 0 to 360, so -90 becomes 270.
float WrapAngle360(float a) {
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

// The targets drawn; the start is the renderer's sun where it has one of its own (an override),
// else the target.
void CG_ScriptableStartSun(ScriptableInstance* inst, const ScriptableEventDef* ev, uint32_t* seed) {
  CgSunTween* t = SunTweenOf(inst, ev);
  t->start = s_cg.time;
  t->toIntensity = BG_SeededRandomFloat(EventF32(ev, 16), EventF32(ev, 20), seed);
  // Pitch is drawn between the words at 24 and 26, yaw between those at 28 and 30. The order
  // intensity, pitch, yaw, duration is part of the result, because the draws share the seed.
  for (int k = 0; k < 2; k++) {
    const int drawn = BG_SeededRandomInt(BG_EventU16(ev, 24 + 4 * k), BG_EventU16(ev, 26 + 4 * k) + 1, seed);
    t->toAngles[k] = WrapAngle360(static_cast<float>(drawn) / kSunAngleUnits);
  }
  t->duration = DrawDuration(ev, 32, seed);
  if (!R_GetSunColorOverride(t->fromColor)) SunColorOf(ev, t->fromColor);
  // Without an override to start from, start and end are equal, so the value stands at its target
  // from the first update and does not blend.
  if (!R_GetSunIntensityOverride(&t->fromIntensity)) t->fromIntensity = t->toIntensity;
  float dir[3];
  // The override is a direction vector, while the tween works on angles, so it is turned back into
  // pitch and yaw.
  if (R_GetSunDirectionOverride(s_cg.time, dir)) {
    float angles[3];
    Math_VectorToAngles(dir, angles);
    t->fromAngles[0] = angles[0];
    t->fromAngles[1] = angles[1];
  } else {
    t->fromAngles[0] = t->toAngles[0];
    t->fromAngles[1] = t->toAngles[1];
  }
}

// The parts of the sun the event's flags name go to the renderer's overrides; the angles move
// the shortest way.
bool CG_ScriptableUpdateSun(const ScriptableEventContext* ctx, const ScriptableEventDef* ev) {
  const CgSunTween* t = SunTweenOf(ctx->instance, ev);
  const uint8_t flags = BG_EventU8(ev, 13);
  // The fraction is taken once, so colour, intensity and direction move in step and end in the
  // same update.
  const float f = Fraction(ctx, t->start, t->duration, flags & kSunRunUntilTimer);
  if (flags & kSunColor) {
    float to[3], color[3];
    SunColorOf(ev, to);
    for (int k = 0; k < 3; k++) color[k] = t->fromColor[k] + (to[k] - t->fromColor[k]) * f;
    R_SetSunColorOverride(color);
  }
  if (flags & kSunIntensity) R_SetSunIntensityOverride(t->fromIntensity + (t->toIntensity - t->fromIntensity) * f);
  if (flags & kSunDirection) {
    float angles[3] = {0, 0, 0};
    // From 350 to 10 the raw difference is -340, which wraps to 20, so the sun passes 360 halfway
    // and does not swing back through 180.
    for (int k = 0; k < 2; k++) angles[k] = t->fromAngles[k] + WrapAngle(t->toAngles[k] - t->fromAngles[k]) * f;
    float axis[3][3];
    Math_AnglesToAxis(angles, axis);
    // The first axis is the forward vector of the angles; the roll stays 0.
    R_SetSunDirectionOverride(axis[0], 0);
  }
  // The update that reports false has already written the end values, because the fraction was
  // then 1.
  return f < 1.0f;
}

void StartMove(ScriptableInstance* inst, const ScriptableEventDef* ev, uint32_t* seed) {
  CgTween* t = TweenOf(inst, ev, 25);
  t->start = s_cg.time;
  // The start is where the instance stands now, even partway through an earlier move, so a new
  // move begins without a jump.
  std::memcpy(t->from, inst->origin, sizeof(t->from));
  float offset[3];
  for (int k = 0; k < 3; k++) {
    // Bytes 8 to 13 hold the three lower limits and 14 to 19 the three upper ones, so each axis
    // has its own draw.
    offset[k] = BG_SeededRandomFloat(EventI16(ev, 8 + 2 * k), EventI16(ev, 14 + 2 * k), seed) / kMoveUnits;
  }
  // Own-axes moves count from the current origin, so repeating one carries the instance further
  // each time. Pitch and roll are ignored: at yaw 90 an offset of (10, 0, 0) adds 10 to y, and (0,
  // 10, 0) takes 10 from x.
  if (BG_EventU8(ev, 26) & kMoveOwnAxes) {
    // Forward, left and up of the instance's yaw.
    const float yaw = inst->angles[1] * 3.14159265f / 180.0f;
    const float c = std::cos(yaw), s = std::sin(yaw);
    t->to[0] = inst->origin[0] + c * offset[0] - s * offset[1];
    t->to[1] = inst->origin[1] + s * offset[0] + c * offset[1];
    t->to[2] = inst->origin[2] + offset[2];
  } else {
    // Counted from the placed origin, so that repeating the move ends within the same limits and
    // does not drift.
    for (int k = 0; k < 3; k++) t->to[k] = inst->baseOrigin[k] + offset[k];
  }
  t->duration = DrawDuration(ev, 20, seed);
}

void StartRotate(ScriptableInstance* inst, const ScriptableEventDef* ev, uint32_t* seed) {
  CgTween* t = TweenOf(inst, ev, 25);
  t->start = s_cg.time;
  const bool full = BG_EventU8(ev, 26) & kRotateFullTurns;
  for (int k = 0; k < 3; k++) {
    t->from[k] = WrapAngle(inst->angles[k]);
    const float target =
        inst->baseAngles[k] + BG_SeededRandomFloat(EventI16(ev, 8 + 2 * k), EventI16(ev, 14 + 2 * k), seed) / kRotateUnits;
    // A full-turn target stays unwrapped, because wrapping would lose the turns: from 0 to 720 is
    // two turns, while the wrapped target would be 0 and nothing would move. ApplyTween reads the
    // same flag to take the difference the matching way.
    t->to[k] = full ? target : WrapAngle(target);
  }
  t->duration = DrawDuration(ev, 20, seed);
}

void CG_ScriptableStartLight(ScriptableInstance* inst, const ScriptableEventDef* ev, uint32_t* seed) {
  CgTween* t = TweenOf(inst, ev, 13);
  t->start = s_cg.time;
  // The old target becomes the new start, so this line must come before the next one overwrites
  // it. After a reset the event data is zero, and the first light event therefore starts from 0.
  t->from[0] = t->to[0];
  t->to[0] = BG_SeededRandomFloat(EventF32(ev, 16), EventF32(ev, 20), seed);
  t->to[1] = static_cast<float>(BG_SeededRandomInt(BG_EventU16(ev, 24), BG_EventU16(ev, 26) + 1, seed)) / kFraction;
  t->duration = DrawDuration(ev, 28, seed);
}

// The event names an offset into the instance's own data, so instances of one definition can drive
// different lights. Zero means no light, and is also the answer when the four bytes would run past
// the data.
uint32_t LightNumber(const ScriptableInstance* inst, const ScriptableEventDef* ev) {
  const int at = BG_EventU8(ev, 12);
  if (!inst->instanceData || at + 4 > inst->def->instanceDataSize) return 0;
  uint32_t n;
  std::memcpy(&n, inst->instanceData + at, 4);
  return n;
}

bool CG_ScriptableUpdateLight(const ScriptableEventContext* ctx, const ScriptableEventDef* ev) {
  ScriptableInstance* inst = ctx->instance;
  const CgTween* t = TweenOf(inst, ev, 13);
  const float f = TweenFraction(ctx, t, BG_EventU8(ev, 14) & kLightRunUntilTimer);
  const uint32_t light = LightNumber(inst, ev);
  // Without a light there is nothing to set, but the fraction is still returned, so the event
  // lasts as long as it would with one.
  if (light) s_present->setLight(ctx->side - 1, light, t->from[0] + (t->to[0] - t->from[0]) * f);
  return f < 1.0f;
}

// Without a model instance to carry tags, every effect starts at the instance origin (bone 255).
void CG_ScriptablePlayFx(int localClient, const ScriptableInstance* inst, const void* effect, int index, int part) {
  s_present->playFx(localClient, effect, inst->origin, index, part, 255);
}

// The light of a move or rotate: the link that instance data names (its number + 1), or all.
void MoveLinkedLights(const ScriptableEventContext* ctx, const ScriptableEventDef* ev) {
  const ScriptableInstance* inst = ctx->instance;
  // This flag bit asks for all of the instance's linked lights; the byte at 24 is then not read.
  if (BG_EventU8(ev, 26) & 0x2) {
    for (int l = 0; l < inst->lightLinkCount; l++) CG_ScriptableMoveLight(ctx->side - 1, inst, l);
    return;
  }
  const int at = BG_EventU8(ev, 24);
  if (!inst->instanceData || at >= inst->def->instanceDataSize) return;
  // The stored byte is the link number plus one: 3 selects link 2, and 0 gives -1, which moves
  // nothing.
  const int link = inst->instanceData[at] - 1;
  if (link >= 0 && link < inst->lightLinkCount) CG_ScriptableMoveLight(ctx->side - 1, inst, link);
}

// A client-only instance stands as its dynamic entity, which takes the instance's pose.
void MoveDynEnt(const ScriptableEventContext* ctx) {
  const ScriptableInstance* inst = ctx->instance;
  // Numbers from SCRIPTABLE_FIRST_DYNAMIC_ENTITY on stand for dynamic entities, and subtracting it
  // gives the dynamic entity's own number. For lower numbers nothing is passed on here.
  if (inst->entityNumber < SCRIPTABLE_FIRST_DYNAMIC_ENTITY) return;
  DynEnt_SetPose(ctx->side - 1, static_cast<uint16_t>(inst->entityNumber - SCRIPTABLE_FIRST_DYNAMIC_ENTITY), inst->origin,
                 inst->angles);
}

// Applies a tween at the fraction; true while it has further to go.
bool ApplyTween(const ScriptableEventContext* ctx, const ScriptableEventDef* ev) {
  ScriptableInstance* inst = ctx->instance;
  switch (ev->kind) {
    case SCRIPTABLE_EVENT_MOVE: {
      const CgTween* t = TweenOf(inst, ev, 25);
      const float f = TweenFraction(ctx, t, BG_EventU8(ev, 26) & kRunUntilTimer);
      // The pose is written before the two calls below, because both read it from the instance; in
      // the other order the dynamic entity and the lights would trail by one update.
      for (int k = 0; k < 3; k++) inst->origin[k] = t->from[k] + (t->to[k] - t->from[k]) * f;
      MoveDynEnt(ctx);
      MoveLinkedLights(ctx, ev);
      return f < 1.0f;
    }
    case SCRIPTABLE_EVENT_ROTATE: {
      const CgTween* t = TweenOf(inst, ev, 25);
      const float f = TweenFraction(ctx, t, BG_EventU8(ev, 26) & kRunUntilTimer);
      const bool full = BG_EventU8(ev, 26) & kRotateFullTurns;
      for (int k = 0; k < 3; k++) {
        // Without full turns the short way is taken: from 170 to -170 the difference -340 wraps to
        // 20, and the angle passes 180 instead of turning back through 0. With full turns the
        // plain difference keeps whole turns.
        const float diff = full ? t->to[k] - t->from[k] : WrapAngle(t->to[k] - t->from[k]);
        inst->angles[k] = WrapAngle(t->from[k] + diff * f);
      }
      MoveDynEnt(ctx);
      MoveLinkedLights(ctx, ev);
      return f < 1.0f;
    }
    case SCRIPTABLE_EVENT_LIGHT:
      return CG_ScriptableUpdateLight(ctx, ev);
    case SCRIPTABLE_EVENT_SUN:
      return CG_ScriptableUpdateSun(ctx, ev);
    default:
      return false;
  }
}

// Kinds that leave a lasting value behind. A silent run must still start them, or a late joiner
// would see the object at its old place or the light at its old value.
bool IsTween(uint32_t kind) {
  return kind == SCRIPTABLE_EVENT_LIGHT || kind == SCRIPTABLE_EVENT_SUN || kind == SCRIPTABLE_EVENT_MOVE ||
         kind == SCRIPTABLE_EVENT_ROTATE;
}

bool IsExplosive(uint32_t mod) {
  // The range test depends on the order of the MOD values: what lies between MOD_GRENADE and
  // MOD_PROJECTILE_SPLASH counts as an explosion.
  return (mod >= MOD_GRENADE && mod <= MOD_PROJECTILE_SPLASH) || mod == MOD_EXPLOSIVE;
}

// Without a model instance the tag's pose is the instance's.
void LaunchPiece(const ScriptableEventContext* ctx, const ScriptableEventDef* ev) {
  const ScriptableInstance* inst = ctx->instance;
  float axis[3][3];
  Math_AnglesToAxis(inst->angles, axis);
  float direction[3];
  CG_ScriptableLaunchDirection(ctx, ev, inst->origin, axis, direction);
  // A launch with no damage behind it, such as debris or a timed change, counts as explosive.
  const bool explosive = !ctx->damage || IsExplosive(ctx->damage->meansOfDeath);
  // The two cases read different words of the event. A raw 65535 gives 75 for an explosion and 100
  // otherwise.
  const float force = explosive ? BG_EventU16(ev, 20) / kFraction * 0.75f : BG_EventU16(ev, 22) / kFraction;
  s_present->launch(ctx->side - 1, BG_EventPtr(ev, 8), inst->origin, direction, force);
  DynEnt_SpawnScriptablePhysics(ctx->side - 1, static_cast<const XModel*>(BG_EventPtr(ev, 8)), inst->origin, axis,
                                direction, force, explosive);
}

// The debris of an explosion: client-only parts whose last state launches a piece go there.
void LaunchDebris(const ScriptableEventContext* ctx) {
  ScriptableInstance* inst = ctx->instance;
  const ScriptableDef* def = inst->def;
  // Parts from serverPartCount on belong to the client alone, so their state can be changed here
  // without disagreeing with the snapshot.
  for (int p = def->serverPartCount; p < def->partCount; p++) {
    const ScriptablePartDef& part = def->parts[p];
    // The exploding part is already changing state, and a part with a single state has no end
    // state to go to.
    if (p == ctx->partIndex || part.stateCount < 2) continue;
    const int last = part.stateCount - 1;
    // A part already in its last state has launched its piece; sending it there again would be a
    // second launch.
    if (BG_ScriptablePartState(inst->partStates[p]) == last) continue;
    const ScriptableStateDef& end = part.states[last];
    bool launches = false;
    // One launch event in the last state is enough. Parts without one are left as they are.
    for (int e = 0; e < end.eventCount; e++) launches |= end.events[e].kind == SCRIPTABLE_EVENT_PHYSICS_LAUNCH;
    if (!launches) continue;
    const ScriptableEventContext debris = Context(inst, ctx->instanceIndex, p);
    BG_ScriptableSetPartState(&debris, last, 0);
  }
}

// Runs the current state's events; whether one asked for per-frame updates.
bool CG_ScriptableRunEvents(const ScriptableEventContext* ctx, bool silent) {
  ScriptableInstance* inst = ctx->instance;
  const ScriptablePartDef& part = inst->def->parts[ctx->partIndex];
  const ScriptableStateDef& state = CurrentState(inst, ctx->partIndex);
  // Seeded once for the whole run, so the events draw one after another from the same sequence.
  uint32_t seed = SeedOf(ctx->instanceIndex);
  bool keep = false;
  for (int e = 0; e < state.eventCount; e++) {
    const ScriptableEventDef* ev = &state.events[e];
    const bool clientTimers = !(part.flags & SCRIPTABLE_PART_SERVER_TIMERS);
    // A silent run catches up with a state entered earlier: effects, sounds and launches belong to
    // that past moment and are skipped. The model event is skipped too; CG_SyncScriptablePart
    // calls CG_ScriptablePartModelChanged afterwards for that.
    if (silent && !IsTween(ev->kind) && !(ev->kind == SCRIPTABLE_EVENT_TIMED_STATE_CHANGE && clientTimers)) {
      continue;
    }
    switch (ev->kind) {
      case SCRIPTABLE_EVENT_MODEL:
        inst->model = static_cast<XModel*>(const_cast<void*>(BG_EventPtr(ev, 8)));
        inst->flags |= SCRIPTABLE_INST_MODEL_CHANGED;
        break;
      case SCRIPTABLE_EVENT_EFFECT:
        CG_ScriptablePlayFx(ctx->side - 1, inst, BG_EventPtr(ev, 8), ctx->instanceIndex, ctx->partIndex);
        // A nonzero interval makes the effect repeat. The timer slot named by byte 22 holds the
        // time of the next play, and CG_ScriptableUpdateEvents looks at it each update.
        if (BG_EventU16(ev, 20)) {
          BG_ScriptableSetTimer(inst, BG_EventU8(ev, 22), s_cg.time + BG_EventU16(ev, 20));
          keep = true;
        }
        break;
      case SCRIPTABLE_EVENT_SOUND:
        s_present->playSound(ctx->side - 1, BG_EventPtr(ev, 8), inst->origin, inst->entityNumber);
        // A nonzero byte 16 marks a sound that must be asked for again in each update, so the
        // instance has to stay active.
        keep |= BG_EventU8(ev, 16) != 0;
        break;
      case SCRIPTABLE_EVENT_EXPLOSION:
        LaunchDebris(ctx);
        break;
      case SCRIPTABLE_EVENT_PHYSICS_LAUNCH:
        LaunchPiece(ctx, ev);
        break;
      case SCRIPTABLE_EVENT_DAMAGE_OVER_TIME:
        // With server timers the client starts no clock of its own and the part's changes come
        // with the snapshot. The timed state change below follows the same rule.
        if (!clientTimers) break;
        BG_ScriptableStartDamageTimer(ctx, ev, s_cg.time);
        keep = true;
        break;
      case SCRIPTABLE_EVENT_LIGHT:
      case SCRIPTABLE_EVENT_SUN:
      case SCRIPTABLE_EVENT_MOVE:
      case SCRIPTABLE_EVENT_ROTATE: {
        if (ev->kind == SCRIPTABLE_EVENT_MOVE) StartMove(inst, ev, &seed);
        if (ev->kind == SCRIPTABLE_EVENT_ROTATE) StartRotate(inst, ev, &seed);
        if (ev->kind == SCRIPTABLE_EVENT_LIGHT) CG_ScriptableStartLight(inst, ev, &seed);
        if (ev->kind == SCRIPTABLE_EVENT_SUN) CG_ScriptableStartSun(inst, ev, &seed);
        // The tween is started before it is applied, which shows its first value in this same
        // update. One without a duration lands on its target here and asks for no further updates.
        keep |= ApplyTween(ctx, ev);
        break;
      }
      case SCRIPTABLE_EVENT_TIMED_STATE_CHANGE:
        if (!clientTimers) break;
        BG_ScriptableStartStateTimer(ctx, ev, s_cg.time, &seed);
        keep = true;
        break;
      default:
        break;  // stop effect, animation, rumble: not drawn yet
    }
  }
  return keep;
}

// The per-frame work of the current state's events; whether it goes on. A state change ends it.
bool CG_ScriptableUpdateEvents(const ScriptableEventContext* ctx) {
  // Called every frame for each part of an active instance, also in the frame in which
  // CG_ScriptableRunEvents started the events.
  ScriptableInstance* inst = ctx->instance;
  const ScriptablePartDef& part = inst->def->parts[ctx->partIndex];
  const ScriptableStateDef& state = CurrentState(inst, ctx->partIndex);
  const bool clientTimers = !(part.flags & SCRIPTABLE_PART_SERVER_TIMERS);
  bool keep = false;
  for (int e = 0; e < state.eventCount; e++) {
    const ScriptableEventDef* ev = &state.events[e];
    int32_t next = 0;
    switch (ev->kind) {
      case SCRIPTABLE_EVENT_EFFECT: {
        const int interval = BG_EventU16(ev, 20);
        if (!interval) break;
        const int at = BG_EventU8(ev, 22);
        const int32_t remaining = BG_ScriptableGetTimer(inst, at) - s_cg.time;
        if (remaining > 0) {
          // With an interval of 500, a timer at 9000 and a clock now at 2000, 7000 would remain,
          // so the timer is pulled in to 2500 and the effect is not silent for long.
          if (remaining > interval) BG_ScriptableSetTimer(inst, at, s_cg.time + interval);  // time went back
        } else {
          CG_ScriptablePlayFx(ctx->side - 1, inst, BG_EventPtr(ev, 8), ctx->instanceIndex, ctx->partIndex);
          // The next play counts from now, not from the missed time, so a long frame gives one
          // play and not a burst.
          BG_ScriptableSetTimer(inst, at, s_cg.time + interval);
        }
        keep = true;
        break;
      }
      case SCRIPTABLE_EVENT_SOUND:
        if (!BG_EventU8(ev, 16)) break;
        s_present->playSound(ctx->side - 1, BG_EventPtr(ev, 8), inst->origin, inst->entityNumber);
        keep = true;
        break;
      case SCRIPTABLE_EVENT_DAMAGE_OVER_TIME:
        if (!clientTimers) break;
        // True means the part changed state, so the events still to come in this loop belong to a
        // state that is over. Returning true keeps the instance active for the new state's events.
        if (BG_ScriptableRunDamageTimer(ctx, ev, s_cg.time, &next)) return true;
        keep = true;
        break;
      case SCRIPTABLE_EVENT_LIGHT:
      case SCRIPTABLE_EVENT_SUN:
      case SCRIPTABLE_EVENT_MOVE:
      case SCRIPTABLE_EVENT_ROTATE:
        keep |= ApplyTween(ctx, ev);
        break;
      case SCRIPTABLE_EVENT_TIMED_STATE_CHANGE:
        if (!clientTimers) break;
        // As with the damage timer: after the change, the state and event held here are out of
        // date, so the loop must not go on.
        if (BG_ScriptableRunStateTimer(ctx, ev, s_cg.time, &next)) return true;
        keep = true;
        break;
      default:
        break;
    }
  }
  return keep;
}

// Copies the high four bits over the low four: 0x21, state 2 with state 1 last handled, becomes
// 0x22. CG_UpdateScriptableParts then sees nothing left to do for the part.
void MarkHandled(ScriptablePartState& ps) { ps.state = static_cast<uint8_t>((ps.state & 0xF0) | (ps.state >> 4)); }

// Part 0 decides which model the instance shows; the other parts can merely hide or show pieces of
// it, which needs a model to be there.
void CG_ScriptablePartModelChanged(ScriptableInstance* inst, int part) {
  if (part == 0) {
    if (BG_ScriptableChooseModel(inst)) inst->flags |= SCRIPTABLE_INST_MODEL_CHANGED;
  } else if (inst->model) {
    BG_ScriptableUpdateHiddenParts(inst, part);
  }
}

// A networked part takes the snapshot's state: with the recent-change bit its enter events play
// in the parts update; without it (a client that joins later) it jumps there silently.
void CG_SyncScriptablePart(ScriptableInstance* inst, int index, int p) {
  const ScriptablePartDef& part = inst->def->parts[p];
  // Parts the client runs itself, and parts outside the replicated range, have no slot in the
  // block and keep their own state.
  if (!(part.flags & SCRIPTABLE_PART_NETWORKED) || p >= inst->def->replicatedPartCount || !s_cg.block) return;
  const int slot = s_cg.firstSlot[index] + p;
  if (slot < 0 || slot >= static_cast<int>(s_cg.block->count) || slot >= G_SCRIPTABLE_MAX_NET_PARTS) return;
  // Eight parts share a 32-bit word at four bits each, the low three being the state. Slot 10 is
  // word 1, shifted by 8.
  const uint32_t v = (s_cg.block->words[slot / 8] >> (4 * (slot % 8))) & 0xF;
  const int state = static_cast<int>(v & 7);
  ScriptablePartState& ps = inst->partStates[p];
  const bool netState = part.flags & SCRIPTABLE_PART_NET_STATE;
  // A part with SCRIPTABLE_PART_NET_STATE may have moved on locally, so it is compared with the
  // last state the network gave. Comparing the local state would pull it back in every update.
  const int current = netState ? (ps.networkedState & 0xF) : BG_ScriptablePartState(ps);
  // A state number the definition does not have is ignored, which also protects the states array
  // below.
  if (state >= part.stateCount || state == current) return;
  const ScriptableEventContext ctx = Context(inst, index, p);
  if (netState) {
    const ScriptableStateDef& st = CurrentState(inst, p);
    // The timers belong to the state being left, so they are cleared before the state byte
    // changes; CurrentState would afterwards return the new one.
    for (int e = 0; e < st.eventCount; e++) {
      if (st.events[e].kind == SCRIPTABLE_EVENT_TIMED_STATE_CHANGE) BG_ScriptableClearStateTimers(&ctx, &st.events[e]);
    }
    ps.networkedState = static_cast<uint8_t>(state);
  }
  // The low four bits stay as they were: going from 1 to 2 turns 0x11 into 0x21, and that
  // difference makes CG_UpdateScriptableParts play the enter events.
  ps.state = static_cast<uint8_t>((state << 4) | (ps.state & 0xF));
  ps.health = part.states[state].health;
  // A snapshot taken at the restart time counts as a fresh change even without the bit, so the
  // events play in full there.
  if (!(v & G_SCRIPTABLE_NET_CHANGED) && s_cg.snapTime != s_cg.restartTime) {
    MarkHandled(ps);
    // The result can be ignored, because CG_UpdateScriptableParts runs the per-frame events of
    // every part later in the same call and learns there whether to go on.
    CG_ScriptableRunEvents(&ctx, true);
    CG_ScriptablePartModelChanged(inst, p);
  }
}

// Whether the instance still needs updates.
bool CG_UpdateScriptableParts(ScriptableInstance* inst, int index) {
  const ScriptableDef* def = inst->def;
  bool keep = false;
  // Set by CG_ResetScriptableInstance: the events of the state each part starts in run once,
  // although no state change led there.
  if (inst->flags & SCRIPTABLE_INST_FIRST_UPDATE) {
    for (int p = 0; p < def->partCount; p++) {
      const ScriptableEventContext ctx = Context(inst, index, p);
      keep |= CG_ScriptableRunEvents(&ctx, false);
    }
    inst->flags &= static_cast<uint8_t>(~SCRIPTABLE_INST_FIRST_UPDATE);
  }
  if (def->serverPartCount) {
    for (int p = 0; p < def->partCount; p++) {
      CG_SyncScriptablePart(inst, index, p);
      ScriptablePartState& ps = inst->partStates[p];
      // Equal halves mean that the current state's enter events have already run, whether here, in
      // the callback or silently.
      if ((ps.state >> 4) == (ps.state & 0xF)) continue;
      const ScriptableEventContext ctx = Context(inst, index, p);
      keep |= CG_ScriptableRunEvents(&ctx, false);
      MarkHandled(ps);
      CG_ScriptablePartModelChanged(inst, p);
    }
  }
  for (int p = 0; p < def->partCount; p++) {
    const ScriptableEventContext ctx = Context(inst, index, p);
    // The combined assignment still calls the update when keep is already true. A short-circuiting
    // test would leave the remaining parts without their frame.
    keep |= CG_ScriptableUpdateEvents(&ctx);
  }
  return keep;
}

// No model instances are drawn yet: a changed model goes only to a client-only instance's dynamic
// entity.
bool CG_UpdateScriptableInstance(int localClient, int index, int, ScriptableInstance* inst) {
  if ((inst->flags & SCRIPTABLE_INST_MODEL_CHANGED) && inst->entityNumber >= SCRIPTABLE_FIRST_DYNAMIC_ENTITY) {
    DynEnt_SetModel(localClient, static_cast<uint16_t>(inst->entityNumber - SCRIPTABLE_FIRST_DYNAMIC_ENTITY), inst->model);
  }
  // Cleared before the parts run, because their events may set it again; clearing it afterwards
  // would lose that change.
  inst->flags &= static_cast<uint8_t>(~SCRIPTABLE_INST_MODEL_CHANGED);
  return CG_UpdateScriptableParts(inst, index);
}

// Tells whether a sleeping instance must be woken. It looks only, with the same slot numbers and
// the same choice of compared state as CG_SyncScriptablePart, and the two must stay in step.
bool NeedsSync(const ScriptableInstance* inst, int index) {
  if (!s_cg.block || !inst->def) return false;
  for (int p = 0; p < inst->def->replicatedPartCount; p++) {
    const int slot = s_cg.firstSlot[index] + p;
    // Slot numbers rise with the part, so once one lies past the block the later ones do too.
    if (slot >= static_cast<int>(s_cg.block->count) || slot >= G_SCRIPTABLE_MAX_NET_PARTS) return false;
    const ScriptablePartState& ps = inst->partStates[p];
    const int current = (inst->def->parts[p].flags & SCRIPTABLE_PART_NET_STATE) ? (ps.networkedState & 0xF)
                                                                               : BG_ScriptablePartState(ps);
    if (static_cast<int>((s_cg.block->words[slot / 8] >> (4 * (slot % 8))) & 7) != current) return true;
  }
  return false;
}

// Agents come first in the reserved range and their corpses follow: entity 20 is index 2, and
// entity 53 is index 3 + SCRIPTABLE_RESERVED_AGENTS. Other numbers give -1.
int ReservedIndexOfNumber(int n) {
  if (n >= kFirstAgentEntity && n < kFirstAgentEntity + SCRIPTABLE_RESERVED_AGENTS) return n - kFirstAgentEntity;
  if (n >= kFirstAgentCorpseEntity && n < kFirstAgentCorpseEntity + SCRIPTABLE_RESERVED_CORPSES) {
    return n - kFirstAgentCorpseEntity + SCRIPTABLE_RESERVED_AGENTS;
  }
  return -1;
}

}  // namespace

// Places a light from the instance's current origin and angles, so the instance must have been
// moved first. The link number is not checked here; callers keep it below lightLinkCount.
void CG_ScriptableMoveLight(int localClient, const ScriptableInstance* inst, int link) {
  // A link: light number, offset, axes (3 x 3), base colour and intensity.
  const uint8_t* record = inst->lightLinks + link * kLightLinkSize;
  uint32_t light;
  float offset[3], relative[3][3];
  std::memcpy(&light, record, 4);
  std::memcpy(offset, record + 4, sizeof(offset));
  std::memcpy(relative, record + 16, sizeof(relative));
  float axis[3][3];
  Math_AnglesToAxis(inst->angles, axis);
  float origin[3], lightAxis[3][3];
  for (int k = 0; k < 3; k++) {
    // The offset is stored in the instance's own axes, so it is turned with the instance before
    // the origin is added.
    origin[k] = inst->origin[k] + offset[0] * axis[0][k] + offset[1] * axis[1][k] + offset[2] * axis[2][k];
    for (int j = 0; j < 3; j++) {
      // Each of the light's axes is likewise given in the instance's axes and is turned into world
      // space.
      lightAxis[j][k] = relative[j][0] * axis[0][k] + relative[j][1] * axis[1][k] + relative[j][2] * axis[2][k];
    }
  }
  s_present->setLightPose(localClient, light, origin, lightAxis);
}

void CG_ScriptableLaunchDirection(const ScriptableEventContext* ctx, const ScriptableEventDef* ev,
                                  const float* tagOrigin, const float (*tagAxis)[3], float* out) {
  // A direction named by the event comes first, in the tag's axes. Failing that the piece follows
  // the line of the hit, and without damage it flies away from the instance's origin.
  const float x = BG_EventU8(ev, 16), y = BG_EventU8(ev, 17), z = BG_EventU8(ev, 18);
  if (x != 0.0f || y != 0.0f || z != 0.0f) {
    for (int k = 0; k < 3; k++) out[k] = x * tagAxis[0][k] + y * tagAxis[1][k] + z * tagAxis[2][k];
  } else if (ctx->damage) {
    for (int k = 0; k < 3; k++) out[k] = ctx->damage->hit[k] - ctx->damage->start[k];
  } else {
    for (int k = 0; k < 3; k++) out[k] = tagOrigin[k] - ctx->instance->origin[k];
  }
  const float lengthSq = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
  // A vector shorter than one unit gives no usable direction and could divide by zero, so the
  // tag's forward axis is used. LaunchPiece passes the instance origin as the tag, so a launch
  // with neither a named direction nor damage ends up here.
  if (lengthSq < 1.0f) {
    for (int k = 0; k < 3; k++) out[k] = tagAxis[0][k];
    return;
  }
  const float length = std::sqrt(lengthSq);
  for (int k = 0; k < 3; k++) out[k] /= length;
}

// The pointer is kept, not the contents, so the table must live as long as it is set. Null goes
// back to the empty functions.
void CG_SetScriptablePresentation(const CgScriptablePresentation* presentation) {
  s_present = presentation ? presentation : &kNoPresentation;
}

void CG_ShutdownScriptables() {
  // The sun the instances' events set goes with them: the next map starts from its own.
  R_ClearSunOverrides();
  s_cg.instances.reset();
  s_cg.blocks.reset();
  s_cg.firstSlot.reset();
  s_cg.count = 0;
  s_cg.reserved = 0;
  // SCRIPTABLE_NONE in both marks an empty list; 0 would name the first instance.
  s_cg.head = s_cg.tail = SCRIPTABLE_NONE;
  // The block belongs to the caller, so it is forgotten here and not freed.
  s_cg.block = nullptr;
}

void CG_InitScriptables(const ScriptableMapData* map) {
  CG_ShutdownScriptables();
  // With no usable map data, or more instances than an index can name, the client is left with
  // none: the shutdown above has already set the count to 0.
  if (!map || !map->instanceCount || !map->instances || map->instanceCount > kMaxInstances) return;
  const int count = static_cast<int>(map->instanceCount);
  // The blocks are laid out from the definitions, whatever total the map claims.
  size_t total = 0;
  // The sizes here must match what the second loop hands out. Definitions that later fail the
  // validity check are counted as well, so the total can be too large but not too small.
  for (int i = 0; i < count; i++) {
    const ScriptableInstance& src = map->instances[i];
    if (!src.def) continue;
    total += src.def->partCount * sizeof(ScriptablePartState) + src.def->eventDataSize + src.def->instanceDataSize +
             size_t{src.lightLinkCount} * kLightLinkSize;
  }
  s_cg.instances.reset(new ScriptableInstance[count]);
  // The bytes start at zero, so an instance whose map record lacks its data or light links reads
  // zeros. At least one byte is allocated even when nothing is needed.
  s_cg.blocks.reset(new uint8_t[total ? total : 1]());
  // The values are not set here; CG_ResetScriptables must fill them before the first update reads
  // them.
  s_cg.firstSlot.reset(new int[count]);
  uint8_t* at = s_cg.blocks.get();
  for (int i = 0; i < count; i++) {
    const ScriptableInstance& src = map->instances[i];
    ScriptableInstance& dst = s_cg.instances[i];
    // The plain copy also takes over the map's pointers, so they are cleared at once and then
    // aimed at the client's own block. The map data itself stays unchanged.
    dst = src;
    dst.partStates = nullptr;
    dst.eventData = dst.instanceData = dst.lightLinks = nullptr;
    dst.nextActive = SCRIPTABLE_NONE;
    if (!src.def || !BG_ScriptableDefIsValid(src.def)) {
      // The entry stays in the array without a definition, because entities name instances by
      // index and the later ones must not shift. Code that works on the parts tests def first.
      dst.def = nullptr;
      continue;
    }
    dst.partStates = reinterpret_cast<ScriptablePartState*>(at);
    at += src.def->partCount * sizeof(ScriptablePartState);
    dst.eventData = at;
    at += src.def->eventDataSize;
    dst.instanceData = at;
    if (src.instanceData) std::memcpy(at, src.instanceData, src.def->instanceDataSize);
    at += src.def->instanceDataSize;
    dst.lightLinks = at;
    if (src.lightLinks) std::memcpy(at, src.lightLinks, size_t{src.lightLinkCount} * kLightLinkSize);
    at += size_t{src.lightLinkCount} * kLightLinkSize;
  }
  s_cg.count = count;
  // Never more than the instances that exist, so an index below the reserved count is within the
  // array.
  s_cg.reserved = static_cast<int>(map->reservedCount < map->instanceCount ? map->reservedCount : map->instanceCount);
  s_cg.head = s_cg.tail = SCRIPTABLE_NONE;
}

int CG_GetScriptableCount(int) { return s_cg.count; }

ScriptableInstance* CG_GetScriptableInstance(int, int index) {
  return index >= 0 && index < s_cg.count ? &s_cg.instances[index] : nullptr;
}

// An index without an instance casts a shadow; the flag alone turns it off.
bool Scriptable_CastsShadow(int localClient, int index) {
  const ScriptableInstance* inst = CG_GetScriptableInstance(localClient, index);
  return !(inst && (inst->flags & kInstanceNoShadow));
}

// Puts one instance back into its starting state. It must not be linked in the active list at that
// moment, because its nextActive is overwritten; CG_ResetScriptables empties the list first.
void CG_ResetScriptableInstance(int localClient, int index) {
  ScriptableInstance* inst = CG_GetScriptableInstance(localClient, index);
  if (!inst || !inst->def) return;
  const ScriptableDef* def = inst->def;
  inst->model = def->model;
  std::memset(inst->hiddenParts, 0, sizeof(inst->hiddenParts));
  // This stops running tweens and clears their values, so the next light event begins from 0.
  if (inst->eventData) std::memset(inst->eventData, 0, def->eventDataSize);
  inst->flags |= SCRIPTABLE_INST_FIRST_UPDATE | SCRIPTABLE_INST_RESET;
  if (inst->model) inst->flags |= SCRIPTABLE_INST_MODEL_CHANGED;
  inst->nextActive = SCRIPTABLE_NONE;
  // Reserved instances belong to agents and corpses that come and go, so they stay unbound until
  // CG_LinkReservedScriptable names an entity.
  if (index < s_cg.reserved) inst->entityNumber = SCRIPTABLE_NO_ENTITY;
  for (int p = 0; p < def->partCount; p++) {
    // State 0 with both halves of the byte equal: the enter events come from the first-update flag
    // alone and do not run twice.
    inst->partStates[p] = {def->parts[p].states[0].health, 0, 0};
  }
  // A definition without server parts needs nothing from the network and starts at once. Others
  // are woken when an entity number is set or the snapshot differs.
  if (!def->serverPartCount) CG_ScriptableAddToActiveList(localClient, index);
}

void CG_ResetScriptables(int localClient) {
  int slots = 0;
  for (int i = 0; i < s_cg.count; i++) {
    // A running sum of the replicated parts: instances with 2, 0 and 3 of them start at slots 0, 2
    // and 2. The block is read by these numbers, so the order and the counts must agree with those
    // it was written with.
    s_cg.firstSlot[i] = slots;
    if (s_cg.instances[i].def) slots += s_cg.instances[i].def->replicatedPartCount;
    // Zero means not bound, and CG_UpdateScriptables does not sync such an instance. Entity and
    // dynamic entity numbers must therefore be set after this reset.
    s_cg.instances[i].entityNumber = 0;
  }
  // Emptied before the loop, because resetting a client-only instance adds it to the list again.
  s_cg.head = s_cg.tail = SCRIPTABLE_NONE;
  for (int i = 0; i < s_cg.count; i++) CG_ResetScriptableInstance(localClient, i);
}

bool CG_GetScriptableIndex(int, const EntityState* es, int* index) {
  *index = SCRIPTABLE_NONE;
  const int reserved = ReservedIndexOfNumber(es->number);
  if (reserved >= 0) {
    // A reserved number counts only while it is linked, so an agent without a scriptable is not
    // taken for one.
    if (reserved >= s_cg.reserved || s_cg.instances[reserved].entityNumber != es->number) return false;
    *index = reserved;
    return true;
  }
  if (es->eType != ET_SCRIPTMOVER) return false;
  // The entity state carries the index plus one: 5 means instance 4, and 0 means that the script
  // mover is no scriptable.
  const uint32_t plusOne = es->typeData[SCRIPTABLE_TD_INDEX];
  if (plusOne == 0 || plusOne > static_cast<uint32_t>(s_cg.count)) return false;
  *index = static_cast<int>(plusOne - 1);
  return true;
}

bool CG_IsScriptableEntity(int localClient, const EntityState* es) {
  int index;
  return CG_GetScriptableIndex(localClient, es, &index);
}

void CG_LinkReservedScriptable(int, int entityNumber, ScriptableDef* def) {
  const int index = ReservedIndexOfNumber(entityNumber);
  // A number outside the two ranges, or past what the map reserved, is an error here, while
  // CG_UnlinkReservedScriptable quietly ignores it.
  if (index < 0 || index >= s_cg.reserved) {
    Com_Error(ERR_DROP, "Trying to link a reserved scriptable that has not been allocated");
  }
  s_cg.instances[index].def = def;
  s_cg.instances[index].entityNumber = static_cast<uint16_t>(entityNumber);
}

void CG_UnlinkReservedScriptable(int, int entityNumber) {
  const int index = ReservedIndexOfNumber(entityNumber);
  if (index >= 0 && index < s_cg.reserved) s_cg.instances[index].entityNumber = SCRIPTABLE_NO_ENTITY;
}

void CG_SetScriptableEntityNumber(int localClient, int index, int entityNumber) {
  ScriptableInstance* inst = CG_GetScriptableInstance(localClient, index);
  if (!inst) return;
  inst->entityNumber = static_cast<uint16_t>(entityNumber);
  // Being bound to an entity wakes the instance, so that its first update runs.
  if (inst->def) CG_ScriptableAddToActiveList(localClient, index);
}

void CG_BindScriptableDynEnt(int dynEnt, int index) {
  ScriptableInstance* inst = CG_GetScriptableInstance(0, index);
  // The counterpart of the subtraction in MoveDynEnt and CG_UpdateScriptableInstance.
  if (inst) inst->entityNumber = static_cast<uint16_t>(SCRIPTABLE_FIRST_DYNAMIC_ENTITY + dynEnt);
}

// The last instance in the list has no successor, so its nextActive looks like that of an inactive
// one; it is recognised by the tail index.
bool CG_ScriptableIsActive(int, int index) {
  return index == s_cg.tail || (index >= 0 && index < s_cg.count && s_cg.instances[index].nextActive != SCRIPTABLE_NONE);
}

// Puts the instance at the head unless it is already in the list; a second insertion would
// overwrite its link and break the chain.
void CG_ScriptableAddToActiveList(int localClient, int index) {
  if (index < 0 || index >= s_cg.count || CG_ScriptableIsActive(localClient, index)) return;
  s_cg.instances[index].nextActive = s_cg.head;
  s_cg.head = static_cast<uint16_t>(index);
  // The first instance added to an empty list is its tail as well, and it stays the tail as others
  // are put before it.
  if (s_cg.tail == SCRIPTABLE_NONE) s_cg.tail = static_cast<uint16_t>(index);
}

void CG_UpdateScriptables(int localClient, const ScriptablePartNetState* block, int32_t time, int32_t snapTime,
                          int32_t restartTime) {
  s_cg.block = block;
  s_cg.time = time;
  s_cg.snapTime = snapTime;
  s_cg.restartTime = restartTime;
  for (int i = 0; i < s_cg.count; i++) {
    const ScriptableInstance& inst = s_cg.instances[i];
    // Unbound instances are passed over. An instance already in the list may be found again here,
    // which does no harm because adding it twice has no effect.
    if (inst.def && inst.entityNumber != 0 && NeedsSync(&inst, i)) CG_ScriptableAddToActiveList(localClient, i);
  }
  uint16_t prev = SCRIPTABLE_NONE;
  for (uint16_t i = s_cg.head; i != SCRIPTABLE_NONE;) {
    ScriptableInstance* inst = &s_cg.instances[i];
    // Read before the instance is removed, since removal clears its nextActive.
    const uint16_t next = i == s_cg.tail ? SCRIPTABLE_NONE : inst->nextActive;
    const bool keep = inst->def && CG_UpdateScriptableInstance(localClient, i, inst->entityNumber, inst);
    // The previous index moves on only past instances that stay. In 7, 4, 2, when 4 ends, 7 is
    // linked to 2; if 2 then ends too, 7 becomes the tail.
    if (keep) {
      prev = i;
    } else {
      if (prev == SCRIPTABLE_NONE) {
        s_cg.head = next;
      } else {
        s_cg.instances[prev].nextActive = next;
      }
      if (s_cg.tail == i) s_cg.tail = prev;
      inst->nextActive = SCRIPTABLE_NONE;
    }
    i = next;
  }
}

void CG_ScriptableCbEnterState(const ScriptableEventContext* ctx) {
  ScriptableInstance* inst = ctx->instance;
  const uint8_t flags = inst->def->parts[ctx->partIndex].flags;
  bool keep = false;
  // A part flagged for the server alone plays its enter events here only when it also carries
  // SCRIPTABLE_PART_NET_STATE.
  if (!(flags & kEnterOnServerOnly) || (flags & SCRIPTABLE_PART_NET_STATE)) keep = CG_ScriptableRunEvents(ctx, false);
  // Marked even when no events ran, so that CG_UpdateScriptableParts does not run them a second
  // time for this change.
  MarkHandled(inst->partStates[ctx->partIndex]);
  // The events may need further frames, and a client-only instance may be asleep, so it is put on
  // the list.
  if (keep && inst->entityNumber >= SCRIPTABLE_FIRST_DYNAMIC_ENTITY) CG_ScriptableAddToActiveList(0, ctx->instanceIndex);
}

void CG_ScriptableCbUpdateParts(const ScriptableEventContext* ctx) {
  BG_ScriptableUpdateHiddenParts(ctx->instance, ctx->partIndex);
}

static void CG_ScriptableCbExitState(const ScriptableEventContext*) {}

const ScriptableCallbacks g_scriptableClientCallbacks = {CG_ScriptableCbExitState, CG_ScriptableCbEnterState,
                                                         CG_ScriptableCbUpdateParts, nullptr, nullptr};

void CG_ScriptableNotetrack(int localClient, int entityNumber, const char* noteName) {
  if (!noteName) return;
  ScriptableInstance* inst = nullptr;
  // Takes the first instance bound to the entity; an entity bound to none makes the note do
  // nothing.
  for (int i = 0; i < s_cg.count && !inst; i++) {
    if (s_cg.instances[i].def && s_cg.instances[i].entityNumber == entityNumber) inst = &s_cg.instances[i];
  }
  if (!inst) return;
  // The sound's name is the rest of the note itself: "#snd_door" plays "door" and needs no entry
  // in the definition.
  if (std::strncmp(noteName, "#snd_", 5) == 0) {
    s_present->playSoundName(localClient, noteName + 5, inst->origin, entityNumber);
    return;
  }
  if (strcasecmp(noteName, "end") == 0) return;
  // Looks the name up without adding it. Zero means that the string is unknown, so no entry of the
  // definition could match it.
  const uint32_t name = SL_FindString(noteName);
  if (!name) return;
  const ScriptableDef* def = inst->def;
  for (int n = 0; n < def->notetrackCount; n++) {
    const ScriptableNotetrackDef& note = def->notetracks[n];
    // Compared as string numbers, not as text. The loop does not stop at a match, so several
    // entries with one name all play.
    if (note.name != name) continue;
    if (note.kind == 0) {
      CG_ScriptablePlayFx(localClient, inst, note.asset, static_cast<int>(inst - s_cg.instances.get()), 0);
    } else if (note.kind == 1) {
      // The number of a dynamic entity is not one of a network entity, so its sound is given the
      // world entity's number.
      s_present->playSound(localClient, note.asset, inst->origin,
                           entityNumber >= SCRIPTABLE_FIRST_DYNAMIC_ENTITY ? kWorldEntity : entityNumber);
    } else {
      Com_Error(ERR_DROP, "\x1fUnknown scriptable notetrack type '%d'", static_cast<int>(note.kind));
    }
  }
}

bool CG_ScriptableHasModel(int localClient, int index) {
  const ScriptableInstance* inst = CG_GetScriptableInstance(localClient, index);
  return inst && inst->model;
}

void CG_GetScriptableCollision(int localClient, int index, uint16_t* brush, XModel** model) {
  *brush = 0;
  *model = nullptr;
  const ScriptableInstance* inst = CG_GetScriptableInstance(localClient, index);
  if (!inst || !inst->def) return;
  // The instance counts as intact while it shows its definition's model; after a swap the damaged
  // brush applies. The brush is preferred, and the model is handed out when there is no valid one,
  // so at most one of the two results is set.
  const uint16_t b = inst->model == inst->def->model ? inst->intactBrush : inst->damagedBrush;
  if (b && CM_IsValidInlineModel(b)) {
    *brush = b;
  } else {
    *model = inst->model;
  }
}

bool CG_GetScriptableBounds(int localClient, int index, float* centre, float* halfSize) {
  uint16_t brush;
  XModel* model;
  CG_GetScriptableCollision(localClient, index, &brush, &model);
  const ScriptableInstance* inst = CG_GetScriptableInstance(localClient, index);
  if (!inst) return false;
  if (brush) {
    Bounds b;
    CM_GetInlineModelBounds(brush, &b);
    for (int k = 0; k < 3; k++) {
      // The brush bounds are moved to the instance's origin but not turned with its angles.
      centre[k] = inst->origin[k] + b.centre[k];
      halfSize[k] = b.half[k];
    }
    return true;
  }
  const float r = model ? model->radius : 0.0f;
  for (int k = 0; k < 3; k++) {
    centre[k] = inst->origin[k] + (model ? model->bounds.centre[k] : 0.0f);
    // The model's radius is used on each axis, so the box is a cube. With neither brush nor model
    // it has size 0 at the origin and the result is false.
    halfSize[k] = r;
  }
  return model != nullptr;
}

bool CG_GetScriptableLinkedPose(int localClient, int index, float* origin, float* angles) {
  const ScriptableInstance* inst = CG_GetScriptableInstance(localClient, index);
  // Applies when the definition has this flag and its first part carries
  // SCRIPTABLE_PART_NET_STATE. Otherwise the output arrays are left as they were.
  if (!inst || !inst->def || !(inst->def->flags & 0x2) || !inst->def->partCount ||
      !(inst->def->parts[0].flags & SCRIPTABLE_PART_NET_STATE)) {
    return false;
  }
  std::memcpy(origin, inst->origin, sizeof(inst->origin));
  std::memcpy(angles, inst->angles, sizeof(inst->angles));
  return true;
}

void CG_SetScriptablePoseFromEntity(int localClient, const EntityState* es, const float* origin, const float* angles) {
  int index;
  // An entity that is no scriptable, or a reserved number not linked at the moment, changes
  // nothing.
  if (!CG_GetScriptableIndex(localClient, es, &index)) return;
  ScriptableInstance* inst = &s_cg.instances[index];
  std::memcpy(inst->origin, origin, sizeof(inst->origin));
  std::memcpy(inst->angles, angles, sizeof(inst->angles));
}

// The client's hits damage only the parts it simulates (the shared code skips networked ones).
static void CG_ApplyDamage(int localClient, int entityNumber, int index, int inflictor, int attacker,
                           const float* start, const float* hit, uint32_t hitPart, uint32_t meansOfDeath,
                           WeaponValue weapon, bool alternate, int amount) {
  ScriptableInstance* inst = CG_GetScriptableInstance(localClient, index);
  if (!inst || !inst->def) return;
  ScriptableDamageInfo info{};
  // The shared code counts sides from 1 for the first local client; the callbacks subtract the one
  // again.
  info.side = static_cast<uint32_t>(localClient + 1);
  info.callbacks = &g_scriptableClientCallbacks;
  info.instance = inst;
  info.entityNumber = static_cast<int16_t>(entityNumber);
  info.instanceIndex = static_cast<uint32_t>(index);
  info.inflictorNumber = static_cast<int16_t>(inflictor);
  info.inflictorInstance = SCRIPTABLE_NONE;
  info.attackerNumber = static_cast<int16_t>(attacker);
  for (int k = 0; k < 3; k++) {
    info.start[k] = start[k];
    info.hit[k] = hit[k];
  }
  info.hitPart = hitPart;
  info.meansOfDeath = meansOfDeath;
  info.damage = amount;
  info.weapon = weapon;
  info.alternate = alternate;
  // A client-only instance is woken by a hit whatever the result; others only when the damage call
  // reports true.
  if (BG_ScriptableApplyDamage(&info) || inst->entityNumber >= SCRIPTABLE_FIRST_DYNAMIC_ENTITY) {
    CG_ScriptableAddToActiveList(localClient, index);
  }
}

void CG_DamageScriptable(int localClient, int entityNumber, int index, int inflictor, const float* point,
                         const float* direction, uint32_t meansOfDeath, WeaponValue weapon, bool alternate,
                         uint32_t hitPart) {
  float start[3];
  // Placed so that hit minus start gives the direction back, which is what
  // CG_ScriptableLaunchDirection uses for the flight of a piece.
  for (int k = 0; k < 3; k++) start[k] = point[k] - direction[k];
  CG_ApplyDamage(localClient, entityNumber, index, inflictor, inflictor, start, point, hitPart, meansOfDeath, weapon,
                 alternate, BG_ScriptableWeaponDamage(weapon, alternate, meansOfDeath));
}

void CG_DamageScriptableDynEnt(int dynEnt, int index, int attacker, const float* point, const float* direction,
                               uint32_t meansOfDeath, int amount) {
  float start[3];
  for (int k = 0; k < 3; k++) start[k] = point[k] - direction[k];
  // The amount comes from the caller and not from a weapon, so the weapon is 0.
  CG_ApplyDamage(0, SCRIPTABLE_FIRST_DYNAMIC_ENTITY + dynEnt, index, attacker, attacker, start, point, 0,
                 meansOfDeath, 0, false, amount);
}

// ---- radius damage seen by the client game ----

static ScriptableInstance* CG_RadiusGetInstance(int side, int entityNumber, int* index) {
  // Starts after the reserved instances, as CG_RadiusQueryBox does, so numbers from that query are
  // looked up among the same instances. On failure the index is left unset.
  for (int i = s_cg.reserved; i < s_cg.count; i++) {
    if (s_cg.instances[i].def && s_cg.instances[i].entityNumber == entityNumber) {
      *index = i;
      return CG_GetScriptableInstance(side - 1, i);
    }
  }
  return nullptr;
}

static void CG_RadiusApplyDamage(int side, int entityNumber, int index, int inflictor, int attacker,
                                 const float* start, const float* hit, uint32_t meansOfDeath, WeaponValue weapon,
                                 bool alternate, int amount) {
  CG_ApplyDamage(side - 1, entityNumber, index, inflictor, attacker, start, hit, 0, meansOfDeath, weapon, alternate,
                 amount);
}

// The placed instances bound to an entity (never the agents' reserved ones) whose origin cube
// of the model's radius overlaps the box.
static int CG_RadiusQueryBox(int, const float* centre, const float* half, int* out, int capacity) {
  int count = 0;
  for (int i = s_cg.reserved; i < s_cg.count && count < capacity; i++) {
    const ScriptableInstance& inst = s_cg.instances[i];
    if (!inst.def || inst.entityNumber == 0 || inst.entityNumber == SCRIPTABLE_NO_ENTITY) continue;
    // Reports entity numbers, not indexes; CG_RadiusGetInstance turns them back into instances.
    // Once the output array is full the remaining instances are left out.
    if (BG_ScriptableOverlapsBox(&inst, centre, half)) out[count++] = inst.entityNumber;
  }
  return count;
}

// A box without size, which makes the sight trace a plain line.
static const Bounds kPoint = {};

static bool CG_RadiusSightCheck(const float* start, const float* end, uint32_t mask) {
  // A result of 0 means that nothing blocked the line, so the target is in sight.
  return CM_SightTrace(0, start, end, &kPoint, 0, mask, nullptr) == 0;
}

static const ScriptableRadiusCallbacks kClientRadius = {CG_RadiusGetInstance, CG_RadiusApplyDamage,
                                                        CG_RadiusQueryBox, BG_ScriptableTraceWorld, CG_RadiusSightCheck};

void CG_ScriptableRadiusDamage(int localClient, int inflictor, int attacker, WeaponValue weapon, bool alternate,
                               const float* origin, float radius, float innerDamage, float outerDamage) {
  BG_ScriptableRadiusDamage(localClient + 1, &kClientRadius, inflictor, attacker, weapon, alternate, origin, radius,
                            innerDamage, outerDamage);
}
