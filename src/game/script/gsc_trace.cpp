/*
 * Reads a script's trace arguments, runs the server's point, box or sight trace and pushes the
 * answer for the script. The file-local helpers take the segment from arguments 0 and 1, resolve
 * the optional ignore entity and turn a result's fraction back into a point. Detailed answers go
 * through Scr_PushTraceResultArray, and a caller may add further keys only straight after it,
 * while the array is the last thing pushed. The one state kept between calls is the cached
 * hit-location key.
 */
#include "game/script/gsc_trace.h"

#include <algorithm>
#include <cmath>

#include "collision/cm_trace.h"
#include "core/config/game_messages.h"
#include "game/g_bullet.h"
#include "game/g_combat.h"
#include "game/g_entity.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_riotshield.h"
#include "game/g_scr_fields.h"
#include "game/g_trace.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

// Indexed by a script boolean: for this pair and the next, true adds 0x2004000 to the false mask.
constexpr uint32_t GSC_DETAIL_MASK[2] = {0x80A831u, 0x280E831u};
constexpr uint32_t GSC_CLEAR_MASK[2] = {0x801803u, 0x2805803u};
// The reverse of the pairs above: here true is the narrower mask, without 0x2000000.
constexpr uint32_t GSC_ENTITY_BOX_MASK[2] = {0x2820011u, 0x820011u};
constexpr uint32_t GSC_POSITION_MASK = 0x820011u;
constexpr uint32_t GSC_PLAYER_BOX_MASK = 0x810011u;
constexpr uint32_t GSC_SURFACE_STAIRS = 1u << 9;
constexpr uint32_t GSC_SURFACE_BIT3 = 1u << 3;
constexpr Bounds GSC_POINT_BOX = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
// A midpoint and half sizes: 35 up with a half height of 35 spans 0 to 70 above the origin, and 15
// to each side.
constexpr Bounds GSC_PLAYER_BOX = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};

// Array keys hold no reference of their own: the canonical strings live as long as the game,
// and "hitLoc", which is not one, keeps one reference for the run.
void GScr_AddKeyed(uint32_t key) { Scr_AppendToArrayWithKey(key); }
uint32_t GScr_HitLocKey() {
  static uint32_t key;
  if (!key) key = SL_GetString("hitLoc", 0);
  return key;
}

// An optional argument as a boolean: absent or undefined is the default.
bool GScr_GetOptionalBool(uint32_t index, bool fallback) {
  // The count is tested first, so the type of an argument that was not passed is never asked for.
  if (index >= Scr_GetNumParam() || Scr_GetType(index) == VAR_UNDEFINED) return fallback;
  return Scr_GetInt(index) != 0;
}

// An optional ignore entity: an entity object, else none.
int GScr_GetIgnoreArg(uint32_t index) {
  // Undefined, a number or any other non-object means no ignore entity; this function raises no
  // script error for it.
  if (index >= Scr_GetNumParam() || Scr_GetType(index) != VAR_POINTER) return ENTITYNUM_NONE;
  GameEntity* ent = Scr_GetEntityArgOrNull(index);
  return ent ? ent->s.number : ENTITYNUM_NONE;
}

// The fraction is the part of the segment covered: from x 0 to x 200 with fraction 0.25 the point
// is x 50, and a miss, fraction 1, gives the end.
void GScr_ReachedPoint(const TraceResult* tr, const float* start, const float* end, float* out) {
  for (int i = 0; i < 3; i++) out[i] = start[i] + (end[i] - start[i]) * tr->fraction;
}

void GScr_GetStartEnd(float* start, float* end) {
  Scr_GetVector(0, start);
  Scr_GetVector(1, end);
}

// The box traces that answer a point: zero box or the standing player's.
void GScr_TraceBoxPosition(const Bounds* box, uint32_t mask) {
  float start[3], end[3], reached[3];
  GScr_GetStartEnd(start, end);
  TraceResult tr;
  G_TraceBox(&tr, start, end, box, static_cast<uint16_t>(GScr_GetIgnoreArg(2)), mask);
  GScr_ReachedPoint(&tr, start, end, reached);
  Scr_AddVector(reached);
}

// Hands back start and end beside the result, because the callers need both to work out the
// reached position.
void GScr_TracePlayerBox(TraceResult* tr, float* start, float* end) {
  GScr_GetStartEnd(start, end);
  G_TraceBox(tr, start, end, &GSC_PLAYER_BOX, static_cast<uint16_t>(GScr_GetIgnoreArg(2)), GSC_PLAYER_BOX_MASK);
}

// Visibility of self from the point in argument 0, with argument 1 as an optional entity to
// ignore. A self that does not resolve counts as 0, which both callers still push.
float GScr_VisibilityFromPoint(uint32_t entref, uint32_t mask) {
  GameEntity* self = Scr_GetEntitySelf(entref);
  if (!self) return 0.0f;
  float point[3];
  Scr_GetVector(0, point);
  GameEntity* ignore = Scr_GetNumParam() > 1 ? Scr_GetEntityArgOrNull(1) : nullptr;
  // No range check and no cone.
  return G_GetDamageVisibility(self, self->currentOrigin, ignore, point, -1.0f, -1.0f, nullptr, 0.0f, false, mask, 0);
}

}  // namespace

// Each value is pushed first and the key call after it stores that value in the array, so a push
// and its key must stay adjacent.
void Scr_PushTraceResultArray(const TraceResult* trace, const float* start, const float* end) {
  Scr_MakeArray();
  Scr_AddFloat(trace->fraction);
  GScr_AddKeyed(scr_const.fraction);
  float position[3];
  GScr_ReachedPoint(trace, start, end, position);
  Scr_AddVector(position);
  GScr_AddKeyed(scr_const.position);
  const uint16_t hit = Trace_GetEntityHitId(trace);
  // Only ids below ENTITYNUM_WORLD index the entity array; the world and anything above it are
  // passed on as null.
  Scr_PushEntityOrUndefined(hit < ENTITYNUM_WORLD ? &G_GetEntities()[hit] : nullptr);
  GScr_AddKeyed(scr_const.entity);
  const uint16_t glass = Trace_GetGlassHitId(trace);
  // The glass id is one-based with 0 for no glass, so id 5 reaches the script as 4.
  if (glass) {
    Scr_AddInt(glass - 1);
  } else {
    Scr_AddUndefined();
  }
  GScr_AddKeyed(scr_const.glass);
  if (trace->fraction < 1.0f) {
    // A part index outside the table is named as HITLOC_NONE, which keeps the name lookup in
    // range.
    Scr_AddConstString(G_HitLocationName(trace->partIndex < HITLOC_NUM ? trace->partIndex : static_cast<uint32_t>(HITLOC_NONE)));
    GScr_AddKeyed(GScr_HitLocKey());
    Scr_AddVector(trace->normal);
    GScr_AddKeyed(scr_const.normal);
    // The surface type is the six bits from bit 20 up: flags 0x700000 give 7. Types 1 to 52 have
    // names; 0 and 53 to 63 answer "default".
    const int type = static_cast<int>((trace->surfaceFlags >> 20) & 63);
    Scr_AddString(type >= 1 && type <= 52 ? Com_GetSurfaceTypeName(type) : "default");
    GScr_AddKeyed(scr_const.surfacetype);
    return;
  }
  float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // A segment of no length keeps a zero vector here, since dividing by its length would give NaN.
  if (length > 0.0f) {
    for (float& d : dir) d /= length;
  }
  Scr_AddVector(dir);
  GScr_AddKeyed(scr_const.normal);
  Scr_AddString("none");
  GScr_AddKeyed(scr_const.surfacetype);
}

// Arguments 4 and 6 add mask bits and 7 to 10 take them away; 8 to 10 default to true, so leaving
// out everything after the ignore entity keeps the base mask. With arguments 2 and 9 false,
// 0x80A831 becomes 0x80A811.
void GScr_TraceLineDetail() {
  float start[3], end[3];
  GScr_GetStartEnd(start, end);
  uint32_t mask = GSC_DETAIL_MASK[Scr_GetInt(2) != 0];
  const int ignore = GScr_GetIgnoreArg(3);
  if (GScr_GetOptionalBool(4, false)) mask |= 0x400u;
  const void* filter = GScr_GetOptionalBool(5, false) ? g_rifleHitLocPriority : nullptr;
  if (GScr_GetOptionalBool(6, false)) mask |= 0x200u;
  if (GScr_GetOptionalBool(7, false)) mask &= ~0x2080u;
  if (!GScr_GetOptionalBool(8, true)) mask &= ~0x10u;
  if (!GScr_GetOptionalBool(9, true)) mask &= ~0x20u;
  if (!GScr_GetOptionalBool(10, true)) mask &= ~0x4008000u;
  TraceResult tr;
  if (GScr_GetOptionalBool(11, false)) {
    G_PointTraceSkipOption(&tr, start, end, ignore, mask, filter, 0);
  } else {
    G_PointTrace(&tr, start, end, ignore, mask, filter);
  }
  Scr_PushTraceResultArray(&tr, start, end);
}

// A sight trace that returns 0 met nothing, so 0 is the true answer.
void GScr_TraceLinePassed() {
  float start[3], end[3];
  GScr_GetStartEnd(start, end);
  const uint32_t mask = GSC_DETAIL_MASK[Scr_GetInt(2) != 0];
  int32_t hint = 0;
  Scr_AddBool(G_SightTrace(&hint, start, end, GScr_GetIgnoreArg(3), ENTITYNUM_NONE, mask) == 0);
}

void GScr_TraceLineClear() {
  float start[3], end[3];
  GScr_GetStartEnd(start, end);
  uint32_t mask = GSC_CLEAR_MASK[Scr_GetInt(2) != 0];
  // Only an explicit false drops bit 0x2, turning 0x801803 into 0x801801; an undefined argument
  // keeps it.
  if (Scr_GetNumParam() > 5 && !GScr_GetOptionalBool(5, true)) mask &= ~0x2u;
  int32_t hint = 0;
  Scr_AddBool(G_SightTrace(&hint, start, end, GScr_GetIgnoreArg(3), GScr_GetIgnoreArg(4), mask) == 0);
}

void GScr_TracePosition() { GScr_TraceBoxPosition(&GSC_POINT_BOX, GSC_POSITION_MASK); }
void GScr_TracePlayerBoxPosition() { GScr_TraceBoxPosition(&GSC_PLAYER_BOX, GSC_PLAYER_BOX_MASK); }

void GScr_TracePlayerBoxDetail() {
  float start[3], end[3];
  TraceResult tr;
  GScr_TracePlayerBox(&tr, start, end);
  Scr_PushTraceResultArray(&tr, start, end);
}

void GScr_TracePlayerBoxSurface() {
  float start[3], end[3];
  TraceResult tr;
  GScr_TracePlayerBox(&tr, start, end);
  Scr_PushTraceResultArray(&tr, start, end);
  // The key is present for a miss too, with the value 0.
  Scr_AddInt(tr.fraction < 1.0f && (tr.surfaceFlags & GSC_SURFACE_BIT3) ? 1 : 0);
  GScr_AddKeyed(scr_const.valid);
}

void GScr_TraceEntityBox(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetEntitySelf(entref);
  if (!self) return;
  float start[3], end[3];
  GScr_GetStartEnd(start, end);
  // A copy, so that the radius and height below never change the entity's own box.
  Bounds box = self->box;
  const uint32_t n = Scr_GetNumParam();
  const auto isNumber = [](uint32_t i) { return Scr_GetType(i) == VAR_FLOAT || Scr_GetType(i) == VAR_INTEGER; };
  // Both must be numbers or the entity's own box stays. Radius 20 and height 60 give a box 20 to
  // each side and 0 to 60 above the origin.
  if (n > 3 && isNumber(2) && isNumber(3)) {
    const float radius = Scr_GetFloat(2), height = Scr_GetFloat(3);
    box = {{0.0f, 0.0f, height * 0.5f}, {radius, radius, height * 0.5f}};
  }
  const uint32_t mask = GSC_ENTITY_BOX_MASK[GScr_GetOptionalBool(4, true)];
  TraceResult tr;
  G_TraceBox(&tr, start, end, &box, self->s.number, mask);
  if (!GScr_GetOptionalBool(5, false)) {
    float reached[3];
    GScr_ReachedPoint(&tr, start, end, reached);
    Scr_AddVector(reached);
    return;
  }
  Scr_PushTraceResultArray(&tr, start, end);
  // Added to the array just pushed, and only for a hit on stairs: otherwise the key is absent, not
  // false.
  if (tr.fraction < 1.0f && (tr.surfaceFlags & GSC_SURFACE_STAIRS)) {
    Scr_AddBool(1);
    GScr_AddKeyed(scr_const.stairs);
  }
}

// Unlike GScr_TraceEntityBox, this reads radius and height unconditionally and never uses self's
// own box.
void GScr_TraceEntityBoxClear(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetEntitySelf(entref);
  if (!self) return;
  float start[3], end[3];
  GScr_GetStartEnd(start, end);
  const float radius = Scr_GetFloat(2), height = Scr_GetFloat(3);
  const Bounds box = {{0.0f, 0.0f, height * 0.5f}, {radius, radius, height * 0.5f}};
  TraceResult tr;
  G_TraceBox(&tr, start, end, &box, self->s.number, GSC_ENTITY_BOX_MASK[GScr_GetOptionalBool(4, true)]);
  Scr_AddBool(tr.fraction == 1.0f);
}

void GScr_TraceGroundPosition() {
  float origin[3];
  Scr_GetVector(0, origin);
  const float radius = Scr_GetFloat(1);
  const float down = Scr_GetNumParam() > 2 ? Scr_GetFloat(2) : 1000.0f;
  // The default lift is at least 64: radius 16 starts 64 above the origin, radius 80 starts 80
  // above it.
  const float up = Scr_GetNumParam() > 3 ? Scr_GetFloat(3) : std::max(radius, 64.0f);
  // Raising the midpoint by the radius puts the bottom face on the traced point, so the answer is
  // where the box rests and not its centre.
  const Bounds box = {{0.0f, 0.0f, radius}, {radius, radius, radius}};
  const float start[3] = {origin[0], origin[1], origin[2] + up};
  const float end[3] = {origin[0], origin[1], origin[2] - down};
  TraceResult tr;
  G_TraceBox(&tr, start, end, &box, ENTITYNUM_NONE, GSC_POSITION_MASK);
  // A box that starts in solid has no usable path down, so the script gets its own origin back,
  // not the lifted start.
  if (tr.startSolid) {
    Scr_AddVector(origin);
    return;
  }
  float reached[3];
  GScr_ReachedPoint(&tr, start, end, reached);
  Scr_AddVector(reached);
}

void GScr_PointTouchesEntity() {
  float point[3];
  Scr_GetVector(0, point);
  GameEntity* ent = Scr_GetEntityArg(1);
  if (!ent) return;
  Scr_AddInt(SV_PointTouchEntity(point, ent) ? 1 : 0);
}

void GScr_GetVisibilityFromPoint(uint32_t entref, uint32_t) {
  Scr_AddFloat(GScr_VisibilityFromPoint(entref, 0x802011u));
}

// Argument 1 is still the ignore entity, so the mask choice is argument 2; true adds 0x2000.
void GScr_GetVisibilityFromPointEx(uint32_t entref, uint32_t) {
  Scr_AddFloat(GScr_VisibilityFromPoint(entref, GScr_GetOptionalBool(2, false) ? 0x2801u : 0x801u));
}
