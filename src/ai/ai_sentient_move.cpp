// The sentient movement helpers: blockers, side steps, ground drops and the vehicle aim clamp.
#include "ai/ai_sentient_move.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_record.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "vehicles/veh_record.h"

namespace {

constexpr float SIDESTEP_SPREAD = 1.2f;
constexpr float SIDESTEP_MIN_STEP = 80.0f;
constexpr float SIDESTEP_PREDICT_S = 0.1f;
// Cosine of about 45.6 degrees: a mover within that angle of our direction counts as going the
// same way.
constexpr float SAME_WAY_COS = 0.7f;
constexpr float DROP_ABOVE = 18.0f;
constexpr float DROP_BELOW = 1024.0f;
constexpr float ALONG_REACH = 18.0f;
// Square of 80 units, compared with a squared height difference.
constexpr float POINTS_HEIGHT_SQ = 6400.0f;
// Square of 2 units.
constexpr float POINTS_NEAR_SQ = 4.0f;
constexpr uint16_t FIRST_MOVER_ENTITY = 116;
constexpr uint16_t LAST_MOVER_ENTITY = 2045;
constexpr float WALK_STEP = 18.0f;

// How far the box reaches along its own positive x axis, used as a radius: centre 0 and half 15
// give 15.
float Radius(const GameEntity* ent) { return ent->box.centre[0] + ent->box.half[0]; }

// The velocity of its agent, else of its vehicle, else of its client; zero otherwise.
void EntityVelocity(const GameEntity* ent, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  if (ent->agent) {
    Vec3_Copy(ent->agent->ps.velocity, out);
  } else if (ent->vehicle) {
    Veh_GetVelocity(ent->vehicle, out);
  } else if (ent->client) {
    Vec3_Copy(ent->client->ps.velocity, out);
  }
}

// Normalises the horizontal part and ignores z. A zero length gives a zero vector and false, which
// spares callers a division by zero.
bool Unit2(const float* v, float* out) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (len == 0.0f) {
    out[0] = out[1] = 0.0f;
    return false;
  }
  out[0] = v[0] / len;
  out[1] = v[1] / len;
  return true;
}

// The platform the sentient stands on: a mover it stands on, else the other entity-number field.
uint16_t PlatformEntity(const GameEntity* ent) {
  const PlayerState* ps = ent->agent ? &ent->agent->ps : ent->client ? &ent->client->ps : nullptr;
  if (!ps) return ENTITYNUM_NONE;
  const int ground = ps->groundEntityNum;
  if (ground >= FIRST_MOVER_ENTITY && ground <= LAST_MOVER_ENTITY) return static_cast<uint16_t>(ground);
  return static_cast<uint16_t>(ps->moverEntityNum);
}

void TraceDown(float* pos, const float* start, const float* end, const GameEntity* ignore) {
  static const Bounds kPoint = {};
  TraceResult tr;
  G_TraceBox(&tr, start, end, &kPoint, ignore ? static_cast<uint16_t>(ignore->s.number) : ENTITYNUM_NONE,
             SENTIENT_DROP_CONTENTS);
  // Starting inside something solid gives no usable surface, so pos keeps its old value.
  if (tr.startSolid || tr.allSolid) return;
  // The fraction tells how much of the way was free. From height 118 to -924, a fraction of 0.1
  // lands at 13.8; a trace that hits nothing moves pos all the way to the end.
  for (int i = 0; i < 3; i++) pos[i] = start[i] + (end[i] - start[i]) * tr.fraction;
}

}  // namespace

// Splits the offset to a candidate into a distance along dir and one to the side, and keeps the
// candidate with the smallest distance along. Null when dir has no horizontal part or nothing
// stands in the corridor.
GameEntity* Sentient_FindBlockingEntity(Sentient* sentient, const float* dir, float maxDist, const GameEntity* ignore,
                                        bool skipSameWayMovers) {
  const GameEntity* me = sentient->ent;
  if (!me) return nullptr;
  float d[2];
  if (!Unit2(dir, d)) return nullptr;
  const GameEntity* enemy = EntHandle_GetEnt(&sentient->enemy);
  float best = FLT_MAX;
  GameEntity* result = nullptr;
  GameEntity* ents = G_GetEntities();
  for (int i = 0; i < SENTIENT_BLOCKER_SCAN_ENTITIES; i++) {
    GameEntity* e = &ents[i];
    // The current enemy is not an obstacle, because reaching it may be the point of the move; dead
    // entities do not block either.
    if (!e->inUse || e->s.eType == ET_INVISIBLE || e == me || e->health < 1 || e == ignore || e == enemy) continue;
    if (std::fabs(e->currentOrigin[2] - me->currentOrigin[2]) > SENTIENT_BLOCKER_HEIGHT) continue;
    const float rel[2] = {e->currentOrigin[0] - me->currentOrigin[0], e->currentOrigin[1] - me->currentOrigin[1]};
    const float along = rel[0] * d[0] + rel[1] * d[1];
    // Entities slightly behind are still accepted, since their boxes can overlap ours. Having a
    // smaller value, they win over one ahead.
    if (along < -SENTIENT_BLOCKER_BEHIND || along > maxDist || along > best) continue;
    if (skipSameWayMovers) {
      float v[3];
      EntityVelocity(e, v);
      const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1]);
      // Walking our way at all: it clears the path as fast as we fill it.
      if (speed > 0.0f && (v[0] * d[0] + v[1] * d[1]) / speed > SAME_WAY_COS) continue;
    }
    // As d has unit length, this cross product is the sideways distance in units. For d (1, 0) and
    // an offset of (100, 20), along is 100 and side is 20.
    const float side = rel[1] * d[0] - rel[0] * d[1];
    if (std::fabs(side) <= Radius(me) + Radius(e) + SENTIENT_BLOCKER_MARGIN) {
      result = e;
      best = along;
    }
  }
  return result;
}

// Aims past the obstacle on one side, then on the other, and takes the first direction that can be
// walked. dir is both input and output, and it stays unchanged when the result is false.
bool Sentient_ChooseSidestep(Sentient* sentient, const GameEntity* obstacle, float* dir) {
  const GameEntity* me = sentient->ent;
  if (!me || !obstacle) return false;
  const float r = Radius(me) + Radius(obstacle);
  float v[3];
  EntityVelocity(obstacle, v);
  // Looks a tenth of a second ahead, so an obstacle moving at 200 is judged 20 units further on.
  // This only picks the side; the points to pass are set around its current origin.
  const float predicted[2] = {obstacle->currentOrigin[0] + v[0] * SIDESTEP_PREDICT_S,
                              obstacle->currentOrigin[1] + v[1] * SIDESTEP_PREDICT_S};
  float d[2], t[2];
  Unit2(dir, d);
  const float toPredicted[2] = {predicted[0] - me->currentOrigin[0], predicted[1] - me->currentOrigin[1]};
  Unit2(toPredicted, t);
  const float spread = SIDESTEP_SPREAD * r;
  float o[2];
  // A negative cross product puts the obstacle to the right of our way, so the left is tried
  // first. With d (1, 0) and the obstacle at (50, -10), the offset points to +y; for a combined
  // radius of 30 it is 36 long.
  if (d[0] * t[1] - d[1] * t[0] < 0.0f) {
    o[0] = -d[1] * spread;
    o[1] = d[0] * spread;
  } else {
    o[0] = d[1] * spread;
    o[1] = -d[0] * spread;
  }
  float myVel[3];
  EntityVelocity(me, myVel);
  // Tests half a second of movement but at least 80 units: a speed of 400 gives 200, while a speed
  // of 100 gives 80.
  const float step = std::max(SIDESTEP_MIN_STEP, 0.5f * Vec3_Length(myVel));
  const BotBrain* brain = sentient->brain;
  const uint32_t mask = brain && brain->pathContents ? brain->pathContents : SENTIENT_DEFAULT_CLIP_MASK;
  const uint16_t self = static_cast<uint16_t>(me->s.number);
  const uint16_t platform = PlatformEntity(me);
  for (const float sign : {1.0f, -1.0f}) {
    const float to[2] = {obstacle->currentOrigin[0] + sign * o[0] - me->currentOrigin[0],
                         obstacle->currentOrigin[1] + sign * o[1] - me->currentOrigin[1]};
    float u[2];
    // Happens when the point to pass is exactly where we stand, which leaves no direction to test.
    if (!Unit2(to, u)) continue;
    // Only the horizontal part is replaced; the height component of the caller's direction is
    // kept.
    const float tryDir[3] = {u[0], u[1], dir[2]};
    if (Sentient_TraceMove(me->currentOrigin, tryDir, step, self, mask, platform)) {
      dir[0] = u[0];
      dir[1] = u[1];
      return true;
    }
  }
  return false;
}

bool Sentient_TraceMove(const float* origin, const float* dir, float dist, uint16_t ignoreEntity, uint32_t clipMask,
                        uint16_t groundEntity) {
  // The end keeps the start's height (raised by dir's z): the walk follows the ground from there.
  const float end[3] = {origin[0] + dir[0] * dist, origin[1] + dir[1] * dist, origin[2] + dir[2]};
  float reached[3];
  return Path_TraceWalk(origin, end, ignoreEntity, clipMask, reached, WALK_STEP, false, false, nullptr,
                        &g_pathShapeStand, groundEntity);
}

void Sentient_DropToGround(float* pos, const GameEntity* ignore) {
  // Starting 18 above lets a position that has sunk a little into the floor still find it.
  const float start[3] = {pos[0], pos[1], pos[2] + DROP_ABOVE};
  const float end[3] = {pos[0], pos[1], pos[2] - DROP_BELOW};
  TraceDown(pos, start, end, ignore);
}

// Traces from 18 units before pos to 18 units past it along dir and puts pos where the trace
// stops. The distances hold only for a dir of unit length.
void Sentient_TraceAlong(float* pos, const GameEntity* ignore, const float* dir) {
  float start[3], end[3];
  Vec3_MA(pos, -ALONG_REACH, dir, start);
  Vec3_MA(pos, ALONG_REACH, dir, end);
  TraceDown(pos, start, end, ignore);
}

bool Sentient_PointsNear(const float* a, const float* b) { return Sentient_PointsWithin(a, b, std::sqrt(POINTS_NEAR_SQ)); }

// Tests a flat cylinder, not a sphere: height may differ by up to 80 whatever the radius. Points
// 70 apart in height with equal x and y are within a radius of 2.
bool Sentient_PointsWithin(const float* a, const float* b, float radius) {
  const float dz = a[2] - b[2];
  if (dz * dz > POINTS_HEIGHT_SQ) return false;
  const float dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy <= radius * radius;
}

// The radius is always raised to its minimum, the height only when clampHeight is set.
void MoveGoal_Set(MoveGoal* goal, const float* origin, float radius, float height, bool clampHeight) {
  Vec3_Copy(origin, goal->origin);
  goal->radius = std::max(MOVE_GOAL_MIN_RADIUS, radius);
  MoveGoal_SetHeight(goal, height, clampHeight);
}

void MoveGoal_SetHeight(MoveGoal* goal, float height, bool clampHeight) {
  goal->height = clampHeight ? std::max(MOVE_GOAL_MIN_HEIGHT, height) : height;
}

// Moves the aim point toward the eye onto the surface of the vehicle's box. The aim point is taken
// as the origin of the box, and the line to the eye is tested against one face direction after
// another.
void Aim_ClampToVehicleBox(const GameEntity* vehicle, const float* eye, float* aimPoint) {
  float axis[3][3], right[3];
  Math_AngleVectors(vehicle->currentAngles, axis[0], right, axis[2]);
  // Turns right into left, so that the three axes match the forward, left and up order of the
  // box's sizes.
  Vec3_Scale(right, -1.0f, axis[1]);
  float w[3];
  Vec3_Sub(eye, aimPoint, w);
  const float d[3] = {Vec3_Dot(w, axis[0]), Vec3_Dot(w, axis[1]), Vec3_Dot(w, axis[2])};
  const float* h = vehicle->box.half;
  // The face where the ray from the aim point toward the eye leaves the box.
  float s = 0.0f;
  bool found = false;
  for (int a = 0; a < 3 && !found; a++) {
    // A line parallel to this pair of faces cannot leave through them, and the division below
    // would fail.
    if (d[a] == 0.0f) continue;
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    s = h[a] + vehicle->box.centre[a];
    // s is now the share of the way to the eye at which this face is reached: a reach of 100 and a
    // distance of 400 give 0.25.
    s /= std::fabs(d[a]);
    const float hb = h[b] + vehicle->box.centre[b], hc = h[c] + vehicle->box.centre[c];
    // The face counts only if the other two coordinates are still inside the box at that point;
    // otherwise the line left through another face earlier.
    found = std::fabs(d[b] * s) < hb && std::fabs(d[c] * s) < hc;
  }
  if (!found) return;
  // The distance from the eye to the face. With 400 to the aim point and s 0.25 it is 300, so the
  // aim point moves 100 toward the eye.
  const float l = Vec3_Length(d) * std::fabs(1.0f - s);
  float toAim[3];
  Vec3_Sub(aimPoint, eye, toAim);
  if (Math_NormalizeVec3(toAim) == 0.0f) return;
  Vec3_MA(eye, l, toAim, aimPoint);
}
