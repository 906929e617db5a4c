// A helicopter following an entity: a route over the AI path nodes when it is far, flown through
// traced waypoints that keep it clear of the world, with shortcuts when the way ahead opens; and
// station keeping beside the entity with a small wander when it is close.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/ai_enthandle.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "ai/path/path_search.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "core/platform/sys_console.h"
#include "game/g_dynent.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "vehicles/server/veh_heli_local.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_record.h"

namespace {

// Flies a helicopter towards a followed entity and holds it beside that entity.
// VEH_HeliFollowEntity stores the offset and plans a route. VEH_HeliFlyRoute then picks a target
// for the step: the goal itself (navMode 1), the waypoints of the current route point (navMode 2),
// or, with neither, a station from VEH_HeliKeepStation, which plans a new route when the entity is
// far off. Both ways of flying end in VEH_HeliNavStep, which moves s->origin. They share one
// VehicleHeliState, where routeIndex stands one past the route point being flown to.
constexpr float DT = VEH_HELI_STEP;
constexpr uint32_t MASK_WORLD = 0xA31;
constexpr uint32_t MASK_FALLBACK = 0xA11;
constexpr uint32_t MASK_SIGHT = 0x2814A31;
constexpr uint32_t MASK_SIGHT_PAST = 0x814A31;
constexpr uint32_t MASK_PROP = 0x10;
constexpr uint32_t MASK_NODE = 0x2820011;
constexpr uint32_t HIT_DYNENT_BRUSH = 2;
constexpr uint32_t HIT_DYNENT_MODEL = 3;
constexpr uint16_t NODE_TYPE_LADDER_A = 20;
constexpr uint16_t NODE_TYPE_LADDER_B = 30;
constexpr float PROP_PUSH = 100000.0f;
constexpr uint32_t VEH_HELI_PATH_TEAM = 3;  // no side: no team's bad places or claims

// One report of a route point inside the world per level.
bool s_reportedSolidPoint;

uint16_t Self(const Vehicle* v) { return static_cast<uint16_t>(v->ent->s.number); }

// The trace box's half size: the entity's largest bound, at most 12.
float BoxR(const Vehicle* v) {
  // The traced box is centred on the origin, so the offset of the entity's own box counts too:
  // centre 4 and half 6 give 10, while centre 10 and half 30 are cut to 12.
  const Bounds& b = v->ent->box;
  float m = b.centre[0] + b.half[0];
  for (int i = 1; i < 3; i++) m = std::fmax(m, b.centre[i] + b.half[i]);
  return std::fmin(12.0f, m);
}

void Box(TraceResult* tr, const Vehicle* v, const float* a, const float* b, float half, uint32_t mask) {
  const Bounds box = {{0, 0, 0}, {half, half, half}};
  G_TraceBox(tr, a, b, &box, Self(v), mask);
}

void Point(TraceResult* tr, const Vehicle* v, const float* a, const float* b, uint32_t mask) {
  G_PointTrace(tr, a, b, Self(v), mask, 0);
}

void Reached(const float* a, const float* b, const TraceResult& tr, float* out) {
  for (int i = 0; i < 3; i++) out[i] = a[i] + (b[i] - a[i]) * tr.fraction;
}

// A trace that begins inside something counts as blocked, whatever its fraction.
bool Clear(const TraceResult& tr) { return tr.fraction >= 1.0f && !tr.startSolid; }

float Dist(const float* a, const float* b) { return std::sqrt(Vec3_DistanceSquared(a, b)); }
float Dist2(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The point 1000 units below p, raised 24.
void Ground(const Vehicle* v, const float* p, float* out) {
  // The trace stops at the first hit, so out is 24 above the ground; with nothing below it ends at
  // p[2] - 976.
  const float down[3] = {p[0], p[1], p[2] - 1000.0f};
  TraceResult tr;
  Point(&tr, v, p, down, MASK_WORLD);
  Reached(p, down, tr, out);
  out[2] += 24.0f;
}

bool AddRoutePoint(VehicleHeliState* s, const float* p) {
  // When the route is full VEH_HeliPlanRoute stops adding, so the helicopter's end is kept and the
  // goal's end is cut off.
  if (s->routeCount >= VEH_HELI_ROUTE_POINTS) return false;
  Vec3_Copy(p, s->route[s->routeCount++]);
  return true;
}

// The hover point above a route point: box R up to the follow height, else a point trace.
void HoverPoint(const Vehicle* v, const VehicleHeliState* s, const float* p, float r, float* out) {
  const float up = s->followOffset[2];
  const float from[3] = {p[0], p[1], p[2] + 5.0f};
  const float to[3] = {p[0], p[1], p[2] + up};
  TraceResult tr;
  Box(&tr, v, from, to, r, MASK_WORLD);
  if (!tr.startSolid) {
    Reached(from, to, tr, out);
    return;
  }
  // The trace goes r higher than the follow height because r is taken off again at its end. With r
  // 12 and height 100 it aims at p[2] + 112 and, unblocked, gives p[2] + 100; a ceiling at p[2] +
  // 50 gives p[2] + 38.
  const float high[3] = {p[0], p[1], p[2] + up + r};
  Point(&tr, v, from, high, MASK_FALLBACK);
  if (tr.fraction > 0.0f && !tr.startSolid) {
    float hit[3];
    Reached(from, high, tr, hit);
    float back[3];
    Vec3_Sub(from, hit, back);
    const float len = Vec3_Length(back);
    Vec3_Copy(hit, out);
    if (len > 0.0f) Vec3_MA(out, std::fmin(r, len) / len, back, out);
    return;
  }
  // Neither trace could leave the point. The same point can be tried on many steps, so the message
  // waits for VEH_HeliLevelStart before it is printed again.
  if (Trace_GetEntityHitId(&tr) == ENTITYNUM_WORLD && !s_reportedSolidPoint) {
    s_reportedSolidPoint = true;
    char text[128];
    std::snprintf(text, sizeof(text), "helicopter route point (%g %g %g) is inside the world\n", p[0], p[1], p[2]);
    Sys_Print(text);
  }
  Vec3_Set(out, p[0], p[1], p[2] + 60.0f);
}

void AddWaypoint(VehicleHeliState* s, const float* p) {
  if (s->waypointCount >= VEH_HELI_WAYPOINTS) return;
  // A waypoint as good as on the one before it adds nothing.
  const float* prev = s->waypointCount ? s->waypoints[s->waypointCount - 1] : nullptr;
  if (prev && Dist(prev, p) < 6.0f) return;
  Vec3_Copy(p, s->waypoints[s->waypointCount++]);
}

// The waypoints that lead to route point p.
void BuildWaypoints(const Vehicle* v, VehicleHeliState* s, const float* p, bool last) {
  // Tries the straight flight to the hover point, then a flight with both ends at one height above
  // their ground, then a detour 60 units up. At least one waypoint results, since AddWaypoint
  // takes the first point of an empty list; VEH_HeliFlyRoute needs that when it indexes
  // waypointCount - 1.
  const float r = BoxR(v);
  const float up = s->followOffset[2];
  s->waypointCount = 0;
  const float* o = s->origin;
  float q[3];
  {
    const float down[3] = {o[0], o[1], o[2] - 200.0f};
    TraceResult tr;
    Point(&tr, v, o, down, MASK_WORLD);
    Reached(o, down, tr, q);
  }
  float h[3];
  HoverPoint(v, s, p, r, h);
  TraceResult tr;
  Box(&tr, v, o, h, r, MASK_WORLD);
  if (Clear(tr)) {
    AddWaypoint(s, h);
    // VEH_HeliNavStep reads onLastLeg: when it is set and three or more route points are still to
    // come, braking for the waypoint isn't forced.
    s->onLastLeg = 1;
    return;
  }
  const bool level = std::fabs((o[2] - q[2]) - up) >= 6.0f || h[2] - p[2] < up;
  float a[3], h2[3];
  Vec3_Copy(o, a);
  Vec3_Copy(h, h2);
  if (level) {
    // The lower clearance is used at both ends. With 180 above the ground here and 120 above the
    // route point, m is 120, so a lies 60 below the helicopter and h2 equals h.
    const float m = std::fmin(o[2] - q[2], h[2] - p[2]);
    Vec3_Set(a, o[0], o[1], q[2] + m);
    Vec3_Set(h2, h[0], h[1], p[2] + m);
  }
  Box(&tr, v, a, h2, r, MASK_WORLD);
  if (!Clear(tr)) {
    if (o[2] - q[2] > 60.0f) {
      // The descent is measured from the route point if the helicopter is more than r above it and
      // the ground below is no higher; otherwise from that ground. Ground at 0 and a route point
      // at 40 give a descent to 100.
      const float floor = (o[2] - p[2] > r && q[2] <= p[2]) ? p[2] : q[2];
      const float descend[3] = {q[0], q[1], floor + 60.0f};
      if (floor + 60.0f < o[2] && Dist(descend, o) >= 6.0f) AddWaypoint(s, descend);
    }
    if (o[2] != h[2]) {
      const float* s0 = s->waypointCount ? s->waypoints[s->waypointCount - 1] : o;
      const float u[3] = {p[0], p[1], p[2] + 60.0f};
      float s0c[3];
      Vec3_Copy(s0, s0c);
      TraceResult t2;
      Point(&t2, v, s0c, u, MASK_WORLD);
      if (!Clear(t2)) {
        // A blocked line to u is split at a corner: climb first when the hover point is at or
        // above the helicopter, otherwise cross first and change height over the route point.
        const float climb[3] = {s0c[0], s0c[1], u[2]};
        const float flat[3] = {u[0], u[1], s0c[2]};
        AddWaypoint(s, o[2] <= h[2] ? climb : flat);
      }
      AddWaypoint(s, u);
    }
    if (s->waypointCount == 0 || last) AddWaypoint(s, h);
    s->onLastLeg = last ? 1 : 0;
    return;
  }
  if (level) {
    // Going down, the height is changed before the crossing; going up, the crossing is made low at
    // h2 and the climb to h comes last.
    if (h[2] <= o[2]) {
      if (Dist(a, o) >= 6.0f) AddWaypoint(s, a);
      AddWaypoint(s, h);
      s->onLastLeg = 1;
    } else {
      AddWaypoint(s, h2);
      const bool both = Dist(h, h2) >= 6.0f;
      if (both) AddWaypoint(s, h);
      s->onLastLeg = both ? 0 : 1;
    }
    return;
  }
  AddWaypoint(s, h);
  s->onLastLeg = 1;
}

bool FollowedAlive(const Vehicle* v, GameEntity** out) {
  // The pointer is handed out even when the answer is false, so callers must go by the result.
  GameEntity* e = EntHandle_GetEnt(&v->ownerHandle);
  *out = e;
  return e && e->inUse && e->health > 0;
}

// Where the followed entity stands: a player's predicted origin.
void TargetOrigin(const GameEntity* e, float* out) {
  if (const PlayerState* ps = G_GetClientOrAgentState(const_cast<GameEntity*>(e))) {
    Vec3_Copy(ps->origin, out);
  } else {
    Vec3_Copy(e->currentOrigin, out);
  }
}

}  // namespace

void VEH_HeliLevelStart() { s_reportedSolidPoint = false; }

// Bends the velocity towards a new target at once. Horizontally 40% of the old velocity stays and
// 60% of the speed is laid along the new direction; vertically the shares are 60 and 40. Flying at
// (100, 0, 0) towards a target along +y gives (40, 60, 0), a speed of about 72.
void VEH_HeliRedirect(VehicleHeliState* s, const float* p) {
  const float speed = Vec3_Length(s->velocity);
  float u[3];
  Vec3_Sub(p, s->origin, u);
  float len = Vec3_Length(u);
  if (!(len > 0.0f)) len = 1.0f;
  Vec3_Scale(u, 1.0f / len, u);
  for (int i = 0; i < 2; i++) s->velocity[i] = s->velocity[i] * 0.39999998f + u[i] * speed * 0.6f;
  s->velocity[2] = s->velocity[2] * 0.6f + u[2] * speed * 0.4f;
}

// Changes only the horizontal part of dv. Unless forced, it acts within 24 units of the target and
// at a horizontal speed of 20 or more.
void VEH_HeliNavBrake(VehicleHeliState* s, const float* d, float, float* dv, bool force) {
  const float dxy = VEH_HeliLength2(d);
  if (!s->stopAtGoal || dxy < 1.0f) return;
  const float h = VEH_HeliLength2(s->velocity);
  if (!force && (dxy > 24.0f || h < 20.0f)) return;
  const float n[2] = {s->velocity[0] + dv[0], s->velocity[1] + dv[1]};
  const float nl = VEH_HeliLength2(n);
  if (nl <= 0.0f) return;
  const float excess = std::fmax(h - 20.0f, 0.0f);
  // The deceleration that loses the speed above 20 over the distance left, v * v / (2 * d): at 220
  // with 100 to go, 200 * 200 / 200 = 200.
  const float need = excess * excess / (2.0f * dxy);
  // It steps in only when the loss needed this step exceeds the change dv already makes by 30% and
  // 1 unit. The new direction is then kept and only the length is set.
  if (need * DT > 1.3f * std::fabs(nl - h) + 1.0f) {
    for (int i = 0; i < 2; i++) dv[i] = n[i] * (h - need * DT) / nl - s->velocity[i];
  }
}

// Moves the helicopter one step towards p. Braking works on the raw change, the vertical damping
// then overrides dv[2], and the speed is capped after dv is added. The move isn't traced against
// the world, so p must come from the callers' own traces.
void VEH_HeliNavStep(Vehicle* v, VehicleHeliState* s, const float* p, bool hovering, float half) {
  float d[3];
  Vec3_Sub(p, s->origin, d);
  const float dist = Vec3_Length(d);
  if (dist == 0.0f) return;
  float dir[3];
  Vec3_Scale(d, 1.0f / dist, dir);
  const float target = hovering ? s->hoverSpeed : s->desiredSpeed;
  float dv[3];
  const float a = VEH_HeliVelocityChange(s, dir, hovering, DT, dv);
  float* vel = s->velocity;
  // Braking stays unforced in the middle of a route: on the last leg to a route point with three
  // or more points left after it.
  const bool force =
      (s->navMode == 2 && (!s->onLastLeg || s->routeCount - s->routeIndex < 3)) || s->navMode == 1 || hovering;
  VEH_HeliNavBrake(s, d, a, dv, force);
  if (std::fabs(dv[2]) >= 0.001f && std::fabs(vel[2]) >= 0.001f) {
    // Drifting away from the target's height within 12 units takes 30% off the vertical speed;
    // closing in with under 0.2 s to go takes 25%. With 5 to climb at 40 per second, 0.125 s
    // remain, so dv[2] becomes -10.
    if (d[2] * vel[2] <= 0.0f) {
      if (std::fabs(d[2]) < 12.0f) dv[2] = -0.3f * vel[2];
    } else if (d[2] / vel[2] < 0.2f) {
      dv[2] = -0.25f * vel[2];
    }
  }
  Vec3_Add(vel, dv, vel);
  for (int i = 0; i < 3; i++) s->smoothedAccel[i] += (dv[i] - s->smoothedAccel[i]) * 0.5f;
  const float smoothLen = Vec3_Length(s->smoothedAccel);
  if (smoothLen > a) Vec3_Scale(s->smoothedAccel, a / smoothLen, s->smoothedAccel);
  const float velLen = Vec3_Length(vel);
  if (velLen > target && velLen > 0.0f) Vec3_Scale(vel, target / velLen, vel);
  s->speed = Vec3_Length(vel);
  // Must be saved before the move: the prop trace below and the waypoint test in VEH_HeliFlyRoute
  // both read the last step from it.
  Vec3_Copy(s->origin, s->prevOrigin);
  Vec3_MA(s->origin, DT, vel, s->origin);
  // Props in the way are knocked along the flight.
  TraceResult tr;
  Box(&tr, v, s->prevOrigin, s->origin, half * 0.75f, MASK_PROP);
  if (tr.fraction < 1.0f && (tr.hitType == HIT_DYNENT_BRUSH || tr.hitType == HIT_DYNENT_MODEL)) {
    float along[3];
    Vec3_Sub(s->origin, s->prevOrigin, along);
    const float len = Vec3_Length(along);
    if (len > 0.0f) {
      Vec3_Scale(along, 1.0f / len, along);
      G_PushDynEnt(tr.hitId, tr.hitType == HIT_DYNENT_BRUSH, s->origin, along, PROP_PUSH);
    }
  }
  VEH_HeliUpdateAttitude(s, dir, dist);
}

// Searches a node path between the ground under the helicopter and the ground under goalPos, and
// stores it helicopter's end first. Without a node at either end or a path between them it returns
// false with an empty route. The callers set mode and navMode.
bool VEH_HeliPlanRoute(Vehicle* v, VehicleHeliState* s) {
  float a[3], b[3];
  Ground(v, s->origin, a);
  const float aboveGoal[3] = {s->goalPos[0], s->goalPos[1], s->goalPos[2] + 5.0f};
  Ground(v, aboveGoal, b);
  // Only nodes ahead of the flight qualify for the goal's end, when there are any.
  NodeVolume ahead = {};
  const float vxy = VEH_HeliLength2(s->velocity);
  if (vxy > 0.0f) {
    // The plane faces back along the flight, 12 units ahead: flying along +x at x = 100 gives
    // normal (-1, 0) and dist -112, which is the plane x = 112. With no horizontal speed there is
    // no direction, and the volume isn't used.
    ahead.normals[0][0] = -s->velocity[0] / vxy;
    ahead.normals[0][1] = -s->velocity[1] / vxy;
    ahead.dists[0] = ahead.normals[0][0] * s->origin[0] + ahead.normals[0][1] * s->origin[1] - 12.0f;
    ahead.count = 1;
  }
  PathNode* goalNode = vxy > 0.0f ? Path_FindNearestNode(b, MASK_NODE, &ahead) : nullptr;
  if (!goalNode) goalNode = Path_FindNearestNode(b, MASK_NODE, nullptr);
  if (!goalNode) goalNode = Path_FindNearestNodeLinear(b, 200.0f);
  PathNode* startNode = Path_FindNearestNode(a, MASK_NODE, nullptr);
  if (!startNode) startNode = Path_FindNearestNodeLinear(a, 200.0f);
  Path path;
  Path_Init(&path);
  path.team = VEH_HELI_PATH_TEAM;
  path.traceMask = MASK_NODE;
  path.lookaheadAmount = 0.0f;
  bool found = false;
  if (startNode && goalNode) {
    PathRequest request = {};
    request.path = &path;
    request.startPos = a;
    request.goalPos = b;
    request.startNode = startNode;
    request.goalNode = goalNode;
    request.allowLadders = 1;
    request.entNum = PATH_ENTITY_NONE;
    found = Path_FindPath(&request) != 0;
  }
  if (!found) {
    Path_Clear(&path);
    s->routeCount = 0;
    s->routeIndex = VEH_HELI_ROUTE_POINTS;
    return false;
  }
  float p0[3];
  // Remembers the point being flown to, one before routeIndex, so that the new route can be joined
  // there.
  const int keep = s->routeIndex > 0 ? std::min(s->routeIndex, VEH_HELI_ROUTE_POINTS) - 1 : 0;
  Vec3_Copy(s->route[keep], p0);
  s->routeCount = s->routeIndex = 0;
  // The points run from the goal (index 0) back to the helicopter's end.
  int ladder = 0;  // 1 up, -1 down: the next node shares the ladder's vertical
  const int count = std::min<int>(path.pointCount, PATH_MAX_POINTS);
  for (int i = count - 1; i >= 0; i--) {
    const PathNode* node = Path_NodeFromIndex(path.points[i].nodeNum);
    if (!node) continue;
    float p[3];
    Path_GetNodeOrigin(node, p);
    const bool onLadder = ladder != 0 && (node->type == NODE_TYPE_LADDER_A || node->type == NODE_TYPE_LADDER_B);
    if (onLadder && s->routeCount > 0) {
      float* older = s->route[s->routeCount - 1];
      // Up, the later point takes the earlier one's x and y; down, the earlier takes the later's.
      // The two then lie on one vertical, and the flight between them is a plain climb or descent.
      if (ladder > 0) {
        p[0] = older[0];
        p[1] = older[1];
      } else {
        older[0] = p[0];
        older[1] = p[1];
      }
    }
    const bool first = s->routeCount == 0;
    ladder = node->animscript == scr_const.ladder_up ? 1 : (node->animscript == scr_const.ladder_down ? -1 : 0);
    // Leading nodes within 8 units horizontally are passed over, as the helicopter is already
    // there. The ends of a ladder are kept, since one lends its x and y to the other.
    if (first && ladder == 0 && !onLadder && Dist2(p, s->origin) < 8.0f) continue;
    if (!AddRoutePoint(s, p)) break;
  }
  Path_Clear(&path);
  for (int i = 0; i + 1 < s->routeCount; i++) {
    // Exact comparison works for points copied from the same node. A match skips the points before
    // it, so a replanned route doesn't lead back; the final point isn't compared.
    if (s->route[i][0] == p0[0] && s->route[i][1] == p0[1] && s->route[i][2] == p0[2]) {
      s->routeIndex = i;
      break;
    }
  }
  return true;
}

// The offset holds the distance to the side, the distance behind along the entity's facing, and
// the height. goalPos leaves out the height, which VEH_HeliFlyRoute adds. An entity without health
// gets no route and goes to station keeping (mode 2).
void VEH_HeliFollowEntity(Vehicle* v, VehicleHeliState* s, GameEntity* target, const float* offset) {
  v->followMode = 1;
  Vec3_Copy(offset, s->followOffset);
  float f[3], base[3];
  Math_AngleVectors(target->currentAngles, f, nullptr, nullptr);
  TargetOrigin(target, base);
  Vec3_MA(base, -offset[1], f, s->goalPos);
  Vec3_Copy(v->origin, s->lastClearPos);
  EntHandle_SetEnt(&v->ownerHandle, target);
  s->navMode = 0;
  if (target->health < 1) {
    s->mode = 2;
    return;
  }
  s->stopAtGoal = 1;
  s->mode = 1;
  s->braking = 0;
  s->followDirect = 0;
  // Has to come before planning, because VEH_HeliPlanRoute searches from s->origin.
  Vec3_Copy(v->origin, s->origin);
  Vec3_Copy(v->origin, s->prevOrigin);
  VEH_HeliPlanRoute(v, s);
}

void VEH_HeliKeepStation(Vehicle* v, VehicleHeliState* s) {
  const float r = BoxR(v);
  GameEntity* e = nullptr;
  float base[3] = {}, rt[3] = {}, up[3] = {};
  // Stays -1 when nobody alive is followed, which selects holding in place further down.
  float dist = -1.0f;
  if (FollowedAlive(v, &e)) {
    float f[3];
    Math_AngleVectors(e->currentAngles, f, rt, up);
    TargetOrigin(e, base);
    Vec3_MA(base, -s->followOffset[1], f, base);
    dist = Dist(base, s->origin);
  }
  if (dist > 3.0f * s->hoverRadius) {
    Vec3_Copy(base, s->goalPos);
    if (VEH_HeliPlanRoute(v, s) && s->routeCount >= 1) {
      s->mode = 1;
      s->navMode = 0;
      return;
    }
  }
  float station[3];
  bool wander, stopCheck;
  // Once set, followDirect keeps later steps in this branch even if the entity comes back within
  // 500 units; VEH_HeliFollowEntity clears it.
  if (dist < 0.0f || dist > 500.0f || s->followDirect) {
    Vec3_Copy(s->origin, station);
    s->followDirect = 1;
    wander = true;
    stopCheck = false;
  } else {
    const float x = s->followOffset[0], height = s->followOffset[2];
    const float low[3] = {base[0], base[1], base[2] + 36.0f};
    const float high[3] = {base[0], base[1], base[2] + std::fmin(height, 60.0f)};
    TraceResult tr;
    float b[3];
    Box(&tr, v, low, high, r, MASK_WORLD);
    if (tr.startSolid) {
      Vec3_Copy(s->origin, b);
    } else {
      Reached(low, high, tr, b);
    }
    float sr[3], sl[3];
    for (int i = 0; i < 3; i++) {
      sr[i] = base[i] + rt[i] * x + up[i] * height;
      sl[i] = base[i] - rt[i] * x + up[i] * height;
    }
    float t[3];
    Box(&tr, v, b, sr, r, MASK_WORLD);
    Reached(b, sr, tr, t);
    // The left side is tried only when the right is blocked, and wins only by getting further: 0.4
    // on the right against 0.7 on the left takes the left.
    if (tr.fraction < 1.0f) {
      const float got = tr.fraction;
      Box(&tr, v, b, sl, r, MASK_WORLD);
      if (tr.fraction > got) Reached(b, sl, tr, t);
    }
    Box(&tr, v, s->origin, t, r, MASK_WORLD);
    // Fraction 0 with a normal means the box is up against a surface, so the station is set a
    // quarter of r off it: 3 units for r 12.
    if (tr.fraction == 0.0f && !tr.startSolid && Vec3_LengthSquared(tr.normal) > 0.0f) {
      Vec3_MA(s->origin, r * 0.25f, tr.normal, station);
      wander = false;
      stopCheck = true;
    } else if (tr.startSolid) {
      Vec3_Copy(s->lastClearPos, station);
      wander = false;
      stopCheck = true;
    } else {
      Vec3_Copy(s->origin, s->lastClearPos);
      float pr[3];
      Reached(s->origin, t, tr, pr);
      wander = true;
      stopCheck = false;
      // A reachable spot within 20 units of b is hardly to the side at all, so the helicopter
      // stays where it is.
      Vec3_Copy(Dist(b, pr) < 20.0f ? s->origin : pr, station);
    }
  }
  // The wander offset: redrawn every 2 s, at once when reached.
  float jittered[3];
  Vec3_Add(station, s->followJitter, jittered);
  if (Dist(jittered, s->origin) < 1.0f) s->followJitterTime = 2.0f;
  s->followJitterTime += DT;
  if (s->followJitterTime >= 2.0f) {
    s->followJitterTime = 0.0f;
    for (int i = 0; i < 2; i++) {
      const float j = G_RandomFloatRange(-3.0f, 3.0f);
      // Pushes the draw away from zero, to between 1 and 4 units on each horizontal axis: -2
      // becomes -3 and 0.5 becomes 1.5. A fresh offset is thus longer than the 1 unit that counts
      // as reached.
      s->followJitter[i] = j + (j < 0.0f ? -1.0f : 1.0f);
    }
    const float z = G_RandomFloatRange(-1.0f, 1.0f);
    s->followJitter[2] = z + (z < 0.0f ? -0.3f : 0.3f);
  }
  float q[3];
  Vec3_Copy(station, q);
  if (wander) {
    Vec3_Add(station, s->followJitter, jittered);
    TraceResult tr;
    Box(&tr, v, s->origin, jittered, r, MASK_WORLD);
    // A blocked wander target gets another draw on the next step; for now the helicopter goes as
    // far as the trace got.
    if (tr.fraction < 1.0f || tr.startSolid) s->followJitterTime += 2.0f;
    if (tr.fraction > 0.0f && !tr.startSolid) Reached(s->origin, jittered, tr, q);
  }
  if (stopCheck) {
    float to[3];
    Vec3_Sub(q, s->origin, to);
    // Speed that points away from the way out is dropped at once, since slowing down gradually
    // would carry the helicopter further in.
    if (Vec3_Dot(to, s->velocity) < 0.0f) {
      Vec3_Set(s->velocity, 0, 0, 0);
      s->speed = 0.0f;
    }
  }
  VEH_HeliNavStep(v, s, q, true, r);
}

void VEH_HeliFlyRoute(Vehicle* v, VehicleHeliState* s) {
  const float r = BoxR(v);
  float g[3];
  Vec3_Set(g, s->goalPos[0], s->goalPos[1], s->goalPos[2] + s->followOffset[2]);
  const float dist = Dist(g, s->origin);
  // A nearGoalDist of 0 turns the notify off. The vehicle may be gone after it or after
  // VEH_HeliCheckGoal, so v->ent is read again each time.
  if (s->nearGoalDist != 0.0f && dist < s->nearGoalDist) Scr_NotifyEntity(v->ent, scr_const.near_goal, 0);
  if (!v->ent) return;
  VEH_HeliCheckGoal(s, dist);
  if (!v->ent) return;
  if (s->mode == 2) {
    const float len = Vec3_Length(s->velocity);
    // Scales the speed down to the hover speed and keeps the direction: 600 against 150 gives k =
    // 0.25.
    const float k = len > 0.0f ? std::fmin(1.0f, s->hoverSpeed / len) : 1.0f;
    Vec3_Scale(s->velocity, k, s->velocity);
    s->speed *= k;
  } else {
    if (s->navMode == 2 && s->waypointIndex < s->waypointCount) {
      const float* w = s->waypoints[s->waypointIndex];
      float step[3], toW[3];
      Vec3_Sub(s->prevOrigin, s->origin, step);
      Vec3_Sub(s->origin, w, toW);
      const float dd = Vec3_LengthSquared(step);
      // How far ahead the waypoint lies, measured in lengths of the last step. After a step of 10
      // to x = 100, a waypoint at x = 106 gives 60 / 100 = 0.6: one more such step would pass it,
      // so it counts as reached.
      const float t = dd > 0.0f ? Vec3_Dot(step, toW) / dd : -1.0f;
      const bool ahead = dd > 0.0f && t >= 0.0f && t < 1.0f;
      const bool close = Dist2(s->origin, w) < 4.0f && std::fabs(s->origin[2] - w[2]) < 4.0f;
      if (ahead || close) {
        s->waypointIndex++;
        if (s->waypointIndex < s->waypointCount) {
          VEH_HeliRedirect(s, s->waypoints[s->waypointIndex]);
        } else {
          // With navMode back at 0 the code below chooses the next target within this same step.
          s->navMode = 0;
        }
      }
    }
    GameEntity* followed = EntHandle_GetEnt(&v->ownerHandle);
    if (s->navMode == 0 && dist < 400.0f) {
      const float sbox = 0.8f * r;
      TraceResult tr;
      Box(&tr, v, s->origin, g, sbox, MASK_SIGHT);
      const bool onFollowed = followed && Trace_GetEntityHitId(&tr) == followed->s.number;
      if (tr.fraction < 0.5f && onFollowed) {
        Box(&tr, v, s->origin, g, sbox, MASK_SIGHT_PAST);
      }
      const bool endsOnFollowed = followed && tr.fraction < 1.0f && Trace_GetEntityHitId(&tr) == followed->s.number;
      // A trace that ends on the followed entity is as good as a clear one, because nothing else
      // stands between.
      if (Clear(tr) || endsOnFollowed) {
        s->navMode = 1;
        Vec3_Copy(g, s->directTarget);
        VEH_HeliRedirect(s, g);
      }
    }
    if (s->navMode == 0 && s->routeIndex < s->routeCount) {
      s->navMode = 2;
      // routeIndex goes up only after the build, which needs the current index to tell whether
      // this is the last point. Setting recheckSteps to 0 lets the shortcut test run in this step.
      BuildWaypoints(v, s, s->route[s->routeIndex], s->routeIndex == s->routeCount - 1);
      s->routeIndex++;
      s->waypointIndex = 0;
      if (s->waypointCount > 0) VEH_HeliRedirect(s, s->waypoints[0]);
      s->recheckSteps = 0;
    }
  }
  // Shortcuts: every 10 steps, see whether the next route point is in reach.
  if (s->recheckSteps > 0) {
    s->recheckSteps--;
  } else if (s->navMode == 2 && s->routeIndex < s->routeCount && s->waypointCount > 0) {
    s->recheckSteps = 10;
    float h[3];
    HoverPoint(v, s, s->route[s->routeIndex], r, h);
    TraceResult tr;
    Box(&tr, v, s->origin, h, 0.8f * r, MASK_WORLD);
    if (Clear(tr)) {
      // The next route point replaces the waypoints left over, and routeIndex moves past it so
      // that it isn't flown to twice.
      Vec3_Copy(h, s->waypoints[0]);
      s->waypointCount = 1;
      s->routeIndex++;
      s->waypointIndex = 0;
      s->onLastLeg = 1;
      VEH_HeliRedirect(s, h);
    }
    if (tr.fraction > 0.0f && !tr.startSolid) Vec3_Copy(s->origin, s->lastClearPos);
    if (s->routeIndex < s->routeCount && s->waypointIndex < s->waypointCount) {
      float* l = s->waypoints[s->waypointCount - 1];
      const float* p = s->route[s->routeIndex];
      // Looks one route point further. If the level way to it from the last waypoint is blocked,
      // that waypoint is moved to 60 above the point's height when the box can get there, so the
      // height is changed before the crossing.
      const float level[3] = {p[0], p[1], l[2]};
      Point(&tr, v, l, level, MASK_WORLD);
      if (!Clear(tr)) {
        const float* from = s->waypointCount - s->waypointIndex >= 2 ? s->waypoints[s->waypointCount - 2] : s->origin;
        const float raised[3] = {l[0], l[1], p[2] + 60.0f};
        Box(&tr, v, from, raised, r, MASK_WORLD);
        if (Clear(tr)) {
          Vec3_Copy(raised, l);
          VEH_HeliRedirect(s, s->waypoints[s->waypointIndex]);
        }
      }
    }
  }
  // With no target left the helicopter hovers; VEH_HeliKeepStation may plan a new route for the
  // next step.
  if (s->navMode == 0 || s->mode == 2) {
    VEH_HeliKeepStation(v, s);
    return;
  }
  const float* target =
      s->navMode == 1 ? s->directTarget : s->waypoints[std::min(s->waypointIndex, s->waypointCount - 1)];
  VEH_HeliNavStep(v, s, target, false, r);
}
