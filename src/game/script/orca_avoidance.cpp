/*
 * Picks a horizontal velocity near the preferred one that avoids nearby sentients, by optimal
 * reciprocal collision avoidance. Each neighbour becomes a half-plane of allowed velocities; a
 * square of side twice the maximum speed is clipped by them in turn, and the closest acceptable
 * point of what remains is chosen. The geometry is two-dimensional, and the height component of
 * the result is copied from the preferred velocity. Polygons must stay counter-clockwise
 * throughout, because the inside test depends on it. Nothing is kept between calls.
 */
#include "game/script/orca_avoidance.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/ai_sentient.h"
#include "game/g_entity.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "vehicles/veh_record.h"

namespace {

constexpr uint32_t ORCA_TEAM_MASK = 0x6;  // axis and allies
constexpr float ORCA_PLAYER_BOX_HALF = 15.0f;

float Dot2(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1]; }
float Length2(const float* v) { return std::sqrt(Dot2(v, v)); }
float Cross2(const float* a, const float* b) { return a[0] * b[1] - a[1] * b[0]; }

void Set(float* out, float x, float y) {
  out[0] = x;
  out[1] = y;
  out[2] = 0.0f;
}

// A zero vector is divided by 1 and stays zero.
void Normalize2(const float* v, float* out) {
  float len = Length2(v);
  if (len == 0.0f) len = 1.0f;
  Set(out, v[0] / len, v[1] / len);
}

float NeighbourRadius(const GameEntity* ent) {
  float x = 0.0f, y = 0.0f;
  if (ent->vehicle) {
    // Measures how far the box reaches from the entity's origin, so an off-centre box counts:
    // centre 10 and half size 60 give 70.
    x = ent->box.centre[0] + ent->box.half[0];
    y = ent->box.centre[1] + ent->box.half[1];
  } else if (ent->client) {
    x = y = ORCA_PLAYER_BOX_HALF;
  }
  return (x > y ? x : y) * ORCA_NEIGHBOUR_RADIUS_SCALE;
}

void NeighbourVelocity(const GameEntity* ent, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  if (ent->agent) {
    std::memcpy(out, ent->agent->ps.velocity, 3 * sizeof(float));
  } else if (ent->vehicle) {
    Veh_GetVelocity(ent->vehicle, out);
  } else if (ent->client) {
    std::memcpy(out, ent->client->ps.velocity, 3 * sizeof(float));
  }
}

// Takes sentients in list order until the array is full, so with a crowd it is not necessarily the
// nearest that are kept. The distance test is a box on all three axes, height included.
int GatherNeighbours(const OrcaAgentInfo* agent, OrcaNeighbour* out) {
  int count = 0;
  for (Sentient* s = Sentient_FirstInTeamMask(ORCA_TEAM_MASK); s && count < ORCA_MAX_NEIGHBOURS;
       s = Sentient_NextInTeamMask(s, ORCA_TEAM_MASK)) {
    if (!s->ent || s->ent == agent->self) continue;
    float origin[3];
    Sentient_GetOrigin(s, origin);
    bool near = true;
    for (int i = 0; i < 3; i++) near = near && std::fabs(origin[i] - agent->position[i]) < agent->neighbourHalfExtents[i];
    if (!near) continue;
    OrcaNeighbour& n = out[count++];
    n.ent = s->ent;
    n.radius = NeighbourRadius(s->ent);
    Set(n.position, origin[0], origin[1]);
    NeighbourVelocity(s->ent, n.velocity);
    // A neighbour that does not avoid others gets 0, which leaves the whole correction to this
    // agent.
    n.reciprocality = s->useorcaavoidance ? s->reciprocality : 0.0f;
  }
  return count;
}

void Lerp(const float* a, const float* b, float t, float* out) {
  Set(out, a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t);
}

float DistSq2(const float* a, const float* b) {
  const float d[2] = {a[0] - b[0], a[1] - b[1]};
  return d[0] * d[0] + d[1] * d[1];
}

}  // namespace

void Orca_ComputeVelocity(const OrcaAgentInfo* agent, float* velocity, OrcaCandidateTest test) {
  OrcaNeighbour neighbours[ORCA_MAX_NEIGHBOURS];
  const int n = GatherNeighbours(agent, neighbours);
  Orca_AvoidNeighbours(agent, neighbours, n, velocity, test);
}

void Orca_AvoidNeighbours(const OrcaAgentInfo* agent, const OrcaNeighbour* neighbours, int count, float* velocity,
                          OrcaCandidateTest test) {
  OrcaHalfPlane planes[ORCA_MAX_NEIGHBOURS];
  const int n = count < ORCA_MAX_NEIGHBOURS ? count : ORCA_MAX_NEIGHBOURS;
  for (int i = 0; i < n; i++) planes[i] = Orca_ComputePlane(agent, &neighbours[i]);
  const float m = agent->maxSpeed;
  // The corners run counter-clockwise. The square reaches beyond the speed circle at its corners,
  // so the speed limit itself is applied later, when edge candidates are made.
  float polygon[ORCA_MAX_POLYGON_VERTS][3] = {{m, m, 0.0f}, {-m, m, 0.0f}, {-m, -m, 0.0f}, {m, -m, 0.0f}};
  int vertices = 4;
  for (int i = 0; i < n; i++) {
    // With a unit normal, no velocity of length m or less can lie beyond such a plane, so clipping
    // by it would leave nothing usable.
    if (planes[i].offset >= m) continue;
    // A full polygon could not take the vertex a clip may add: the remaining planes go unheard.
    if (vertices >= ORCA_MAX_POLYGON_VERTS) break;
    // No allowed velocity is left, so the agent stops horizontally.
    if (!Orca_ClipPolygon(polygon, ORCA_MAX_POLYGON_VERTS, &vertices, &planes[i])) {
      velocity[0] = velocity[1] = 0.0f;
      velocity[2] = agent->preferredVelocity[2];
      return;
    }
  }
  Orca_ChooseVelocity(agent, polygon, vertices, velocity, test);
  velocity[2] = agent->preferredVelocity[2];
}

// Builds the velocity obstacle, a cone from the origin cut off by a disc, and finds the smallest
// change that takes the relative velocity to its border. Dividing by the time horizon scales
// positions to velocities: radii 20 and 20, distance 200 and horizon 2 give a disc of radius 20 at
// 100.
OrcaHalfPlane Orca_ComputePlane(const OrcaAgentInfo* agent, const OrcaNeighbour* neighbour) {
  const float tau = agent->timeHorizon;
  const float r = (agent->radius + neighbour->radius) / tau;
  const float rel[3] = {neighbour->position[0] - agent->position[0], neighbour->position[1] - agent->position[1], 0.0f};
  float c[3];
  Set(c, rel[0] / tau, rel[1] / tau);
  float vrel[3];
  Set(vrel, agent->currentVelocity[0] - neighbour->velocity[0], agent->currentVelocity[1] - neighbour->velocity[1]);
  OrcaHalfPlane plane = {};
  const float cLen = Length2(c);
  // The two already overlap, so there is no cone to build. The plane then admits only velocities
  // that lead away from the neighbour.
  if (cLen <= r) {
    const float away[3] = {-rel[0], -rel[1], 0.0f};
    Normalize2(away, plane.normal);
    plane.offset = 0.0f;
    return plane;
  }
  float t[2][3];
  float half[3];
  Set(half, c[0] * 0.5f, c[1] * 0.5f);
  // A circle whose diameter runs from the origin to c meets the disc where the tangents from the
  // origin touch it. With c at (100, 0) and r 20 these points are (96, -19.6) and (96, 19.6).
  Orca_CircleIntersect(c, r, half, cLen * 0.5f, t[0], t[1]);
  const int tangents = t[0][0] == t[1][0] && t[0][1] == t[1][1] ? 1 : 2;
  float best = FLT_MAX;
  float u[3] = {}, nT[3] = {};
  for (int i = 0; i < tangents; i++) {
    const float side = i == 0 ? -1.0f : 1.0f;
    float tLen = Length2(t[i]);
    if (tLen == 0.0f) tLen = 1.0f;
    float l[3];
    Set(l, t[i][0] / tLen, t[i][1] / tLen);
    const float k = Dot2(l, vrel);
    float ui[3], ni[3];
    // Short of the tangent point, the nearest border is the disc's arc; from there on it is the
    // straight leg of the cone.
    if (tLen > k) {
      float w[3];
      Set(w, vrel[0] - c[0], vrel[1] - c[1]);
      Normalize2(w, ni);
      Set(ui, c[0] + r * ni[0] - vrel[0], c[1] + r * ni[1] - vrel[1]);
    } else {
      Set(ui, l[0] * k - vrel[0], l[1] * k - vrel[1]);
      Normalize2(ui, ni);
      // Outside the cone, ui points towards it, so the normal is reversed to keep pointing out.
      // The sign of side mirrors the test for the right leg, which comes first.
      if (side * Cross2(l, vrel) > 0.0f) Set(ni, -ni[0], -ni[1]);
    }
    const float lenSq = Dot2(ui, ui);
    if (lenSq < best) {
      best = lenSq;
      std::memcpy(u, ui, sizeof(u));
      std::memcpy(nT, ni, sizeof(nT));
    }
  }
  // The neighbour's share of the evasion is subtracted. With reciprocality 0.5, velocity (50, 0),
  // u (0, 10) and normal (0, 1), the plane passes through (50, 5) and its offset is 5.
  const float share = 1.0f - neighbour->reciprocality;
  float point[3];
  Set(point, agent->currentVelocity[0] + share * u[0], agent->currentVelocity[1] + share * u[1]);
  Normalize2(nT, plane.normal);
  plane.offset = Dot2(plane.normal, point);
  return plane;
}

// Writes both points in every case. p1 lies to the left of the direction from c1 to c2, an order
// that Orca_ComputePlane relies on to tell the legs apart.
void Orca_CircleIntersect(const float* c1, float r1, const float* c2, float r2, float* p1, float* p2) {
  const float e[2] = {c2[0] - c1[0], c2[1] - c1[1]};
  const float d = std::sqrt(e[0] * e[0] + e[1] * e[1]);
  if (d == 0.0f) {
    Set(p1, c1[0], c1[1]);
    Set(p2, c1[0], c1[1]);
    return;
  }
  const float a = (r1 * r1 - r2 * r2 + d * d) / (2.0f * d);
  const float q[2] = {c1[0] + a / d * e[0], c1[1] + a / d * e[1]};
  // One circle lies inside the other; both outputs get the same point, which the caller counts as
  // a single tangent.
  if (std::fabs(r1 - r2) > d) {
    Set(p1, q[0], q[1]);
    Set(p2, q[0], q[1]);
    return;
  }
  // Negative for circles too far apart; clamping it avoids the root of a negative number and makes
  // the points coincide.
  const float hh = r1 * r1 - a * a;
  const float h = std::sqrt(hh > 0.0f ? hh : 0.0f) / d;
  Set(p1, q[0] - e[1] * h, q[1] + e[0] * h);
  Set(p2, q[0] + e[1] * h, q[1] - e[0] * h);
}

bool Orca_SegmentPlaneIntersect(const float* a, const float* b, const OrcaHalfPlane* plane, float* out) {
  const float va = Dot2(plane->normal, a) - plane->offset;
  const float vb = Dot2(plane->normal, b) - plane->offset;
  // Needs the ends strictly on opposite sides, which also keeps the divisor below from being zero.
  // Distances 3 and -1 put the crossing at 0.75 of the way.
  if (va * vb >= 0.0f) return false;
  Lerp(a, b, va / (va - vb), out);
  return true;
}

// Walks the edges and emits the crossing, then the end point if it is on the allowed side, which
// preserves the winding. The result is built in scratch, so when space runs out or nothing
// remains, the polygon and its count are unchanged.
bool Orca_ClipPolygon(float (*polygon)[3], int capacity, int* count, const OrcaHalfPlane* plane) {
  float scratch[ORCA_MAX_POLYGON_VERTS][3];
  const int limit = capacity < ORCA_MAX_POLYGON_VERTS ? capacity : ORCA_MAX_POLYGON_VERTS;
  int out = 0;
  for (int i = 0; i < *count; i++) {
    const float* a = polygon[i];
    const float* b = polygon[(i + 1) % *count];
    float cross[3];
    if (Orca_SegmentPlaneIntersect(a, b, plane, cross)) {
      if (out >= limit) return true;
      std::memcpy(scratch[out++], cross, sizeof(cross));
    }
    if (Dot2(plane->normal, b) > plane->offset) {
      if (out >= limit) return true;
      std::memcpy(scratch[out++], b, sizeof(scratch[0]));
    }
  }
  if (out == 0) return false;
  std::memcpy(polygon, scratch, sizeof(scratch[0]) * static_cast<size_t>(out));
  *count = out;
  return true;
}

bool Orca_PointInPolygon(const float (*polygon)[3], int count, const float* point) {
  for (int i = 0; i < count; i++) {
    const float* a = polygon[i];
    const float* b = polygon[(i + 1) % count];
    const float edge[2] = {b[0] - a[0], b[1] - a[1]};
    const float to[2] = {point[0] - a[0], point[1] - a[1]};
    // Strictly negative means right of the edge, so points on the border count as inside.
    if (Cross2(edge, to) < 0.0f) return false;
  }
  return true;
}

int Orca_EdgeCandidates(const float* a, const float* b, const float* preferred, float maxSpeed,
                        float (*out)[3]) {
  const float e[2] = {b[0] - a[0], b[1] - a[1]};
  const float lenSq = e[0] * e[0] + e[1] * e[1];
  if (lenSq == 0.0f) {
    Set(out[0], a[0], a[1]);
    return 1;
  }
  int n = 0;
  const float mSq = maxSpeed * maxSpeed;
  if (Dot2(a, a) <= mSq) Set(out[n++], a[0], a[1]);
  if (Dot2(b, b) <= mSq) Set(out[n++], b[0], b[1]);
  const float to[2] = {preferred[0] - a[0], preferred[1] - a[1]};
  const float along = to[0] * e[0] + to[1] * e[1];
  // The foot of the perpendicular is used only strictly between the ends, which were tested above.
  if (along > 0.0f && along < lenSq) {
    float p[3];
    Lerp(a, b, along / lenSq, p);
    if (Dot2(p, p) <= mSq) Set(out[n++], p[0], p[1]);
  }
  // Three candidates mean that both ends are within the speed circle, so the edge cannot leave it
  // and crossings add nothing.
  if (n < 3) {
    // |a + t e|^2 = M^2: lenSq t^2 + 2 (a . e) t + |a|^2 - M^2 = 0.
    const float bq = Dot2(a, e);
    const float disc = bq * bq - lenSq * (Dot2(a, a) - mSq);
    if (disc >= 0.0f) {
      const float root = std::sqrt(disc);
      const float roots[2] = {(-bq + root) / lenSq, (-bq - root) / lenSq};
      for (int i = 0; i < (root > 0.0f ? 2 : 1) && n < ORCA_MAX_EDGE_CANDIDATES; i++) {
        if (roots[i] >= 0.0f && roots[i] <= 1.0f) Lerp(a, b, roots[i], out[n++]);
      }
    }
  }
  return n;
}

bool Orca_ChooseVelocity(const OrcaAgentInfo* agent, const float (*polygon)[3], int count, float* out,
                         OrcaCandidateTest test) {
  if (count == 0) return false;
  const float* p = agent->preferredVelocity;
  if (Orca_PointInPolygon(polygon, count, p)) {
    if (test(agent, p)) {
      out[0] = p[0];
      out[1] = p[1];
    }
    return true;
  }
  // Stays zero when no candidate passes the test.
  out[0] = out[1] = 0.0f;
  float best = FLT_MAX;
  for (int i = 0; i < count; i++) {
    float candidates[ORCA_MAX_EDGE_CANDIDATES][3];
    const int n = Orca_EdgeCandidates(polygon[i], polygon[(i + 1) % count], p, agent->maxSpeed, candidates);
    for (int k = 0; k < n; k++) {
      const float d = DistSq2(p, candidates[k]);
      // At equal distance the later candidate wins.
      if (d <= best && test(agent, candidates[k])) {
        best = d;
        out[0] = candidates[k][0];
        out[1] = candidates[k][1];
      }
    }
  }
  return true;
}

// Traces from the agent's position to two points, one radius to each side of where a second of
// travel at this velocity would bring it. Either line being blocked refuses the velocity.
bool Orca_VehicleCandidateClear(const OrcaAgentInfo* agent, const float* velocity) {
  float s[3];
  const float perp[3] = {velocity[1], -velocity[0], 0.0f};
  Normalize2(perp, s);
  const int skip = agent->self ? agent->self->s.number : ENTITYNUM_NONE;
  for (const float side : {1.0f, -1.0f}) {
    float end[3];
    for (int i = 0; i < 3; i++) end[i] = agent->position[i] + side * agent->radius * s[i] + velocity[i];
    int32_t hint = 0;
    if (G_SightTrace(&hint, agent->position, end, skip, ENTITYNUM_NONE, ORCA_CANDIDATE_CONTENTS) != 0) return false;
  }
  return true;
}
