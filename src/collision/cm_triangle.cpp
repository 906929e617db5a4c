/*
 * Traces and tests points, spheres and upright capsules against the triangles of a collision tree.
 * A sweep starts at an AABB entry, walks down its nodes and passes each leaf's partition to the
 * ray or capsule triangle test, and for capsules that move sideways to the border test as well.
 * One result runs through all of these, and a contact may only lower its fraction or keep it, so
 * early hits cut later work short. Stationary tests walk the same nodes but look for overlap and
 * stop at the first one. Both kinds mark visited partitions in shared stamps, so every trace needs
 * its own check count.
 */
#include "collision/cm_triangle.h"

#include <cmath>

#include "collision/cm_local.h"

static float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void Sub(const float* a, const float* b, float* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

static void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Marks the world as the thing hit. Fraction, normal and walkable are left to the caller.
static void SetHit(TraceResult* result) {
  result->hitType = TRACE_HIT_ENTITY;
  result->hitId = CM_ENTITY_WORLD;
}

// Triangle indices count from the partition's vertex block, so they mean nothing without the
// partition. The pointers written to out lead into the tree's own vertices and last only as long
// as it does.
void CM_GetTriangleCorners(const CollisionTree* tree, const TrianglePartition* part,
                           uint32_t triangle, const float* out[3]) {
  const uint32_t block = uint32_t{part->vertexBlock} * CM_VERTEX_BLOCK_SIZE;
  for (int k = 0; k < 3; ++k) {
    out[k] = tree->vertices[block + tree->triangles[3 * triangle + k]];
  }
}

// Bits are packed from the low end of each byte: bit 14 is bit 6 of byte 1.
static uint8_t CM_EdgeBit(const CollisionTree* tree, uint32_t bit) {
  return (tree->edgeWalkableBits[bit >> 3] >> (bit & 7)) & 1;
}

// ---------------------------------------------------------------------------------------------
// Swept spheres against edges and corners.

enum CmEdgeAnswer { EDGE_HIT = 0, EDGE_MISS = 1, EDGE_NEAR_E = 2, EDGE_NEAR_E_MINUS_e = 3 };

// Sweeps the sphere centre C against the edge from E to E - e. Growing the edge by R turns this
// into a moving point against a cylinder. A hit writes fraction and normal but leaves walkable to
// the caller. The two NEAR answers mean the contact lies beyond that end of the edge, so the
// caller still has to test the corner there.
static int CM_TraceSphereEdge(const TraceWork* tw, const float* C, const float* E, const float* e,
                              TraceResult* result) {
  const float R = tw->radius + CM_SURFACE_CLIP_EPSILON;
  float w[3], m[3];
  Sub(C, E, w);
  Cross(e, tw->delta, m);
  const float mm = Dot(m, m);
  const float mw = Dot(m, w);
  const float q = R * R * mm - mw * mw;
  // Zero or less means the path never comes within R of the edge's line. A path parallel to the
  // edge makes m zero and ends here too, which keeps the divisions by mm below off zero.
  if (q <= 0.0f) {
    return EDGE_MISS;
  }
  const float ee = Dot(e, e);
  float we[3];
  Cross(w, e, we);
  const float wem = Dot(we, m);
  const float k = std::sqrt(ee * q) / mm;
  // The path is inside the cylinder from c - k to c + k: with c 0.5 and k 0.2 it enters at 0.3 and
  // leaves at 0.7. A negative exit puts the whole contact behind the start.
  const float c = wem / mm;
  if (c + k < 0.0f) {
    return EDGE_MISS;
  }
  const float t = c - k;
  if (t >= result->fraction) {
    return EDGE_MISS;
  }
  // C already starts within R of the edge's line. Here s runs from 0 at E to ee at E - e, and g
  // points from the closest spot on the edge to C. Motion that does not close in on the edge is
  // let go, so a shape resting against it can slide away.
  if (t < 0.0f) {
    const float s = -Dot(e, w);
    if (s <= 0.0f) {
      return EDGE_NEAR_E;
    }
    if (s >= ee) {
      return EDGE_NEAR_E_MINUS_e;
    }
    float g[3];
    for (int a = 0; a < 3; ++a) {
      g[a] = w[a] + (s / ee) * e[a];
    }
    if (Dot(g, tw->delta) >= 0.0f) {
      return EDGE_MISS;
    }
    float len = std::sqrt(Dot(g, g));
    if (len == 0.0f) {
      len = 1.0f;
    }
    result->fraction = 0.0f;
    for (int a = 0; a < 3; ++a) {
      result->normal[a] = g[a] / len;
    }
    // The same entry test with the bare radius. A start inside the epsilon shell only gives
    // fraction 0; startSolid needs real overlap. With radius 15, a centre 15.05 from the edge is
    // blocked but not solid.
    if ((tw->radius * tw->radius * mm - mw * mw) * ee > wem * wem) {
      result->startSolid = 1;
    }
    SetHit(result);
    return EDGE_HIT;
  }
  float wt[3];
  for (int a = 0; a < 3; ++a) {
    wt[a] = w[a] + t * tw->delta[a];
  }
  const float s = -Dot(e, wt);
  if (s <= 0.0f) {
    return EDGE_NEAR_E;
  }
  if (s >= ee) {
    return EDGE_NEAR_E_MINUS_e;
  }
  result->fraction = t;
  for (int a = 0; a < 3; ++a) {
    // At contact the centre is exactly R from the edge, so dividing by R gives unit length without
    // a square root.
    result->normal[a] = (wt[a] + (s / ee) * e[a]) / R;
  }
  SetHit(result);
  return EDGE_HIT;
}

// Sweeps the sphere against one corner, with walkable supplied by the caller since a corner has no
// bit of its own. Motion away from the corner or square to it never hits, even from inside, and
// that also rules out a zero delta before the division by dd.
static void CM_TraceSphereVertex(const TraceWork* tw, uint8_t walkable, const float* C,
                                 const float* V, TraceResult* result) {
  const float R = tw->radius + CM_SURFACE_CLIP_EPSILON;
  float w[3];
  Sub(C, V, w);
  const float b = Dot(w, tw->delta);
  if (b >= 0.0f) {
    return;
  }
  const float ww = Dot(w, w);
  const float c = ww - R * R;
  if (c <= 0.0f) {
    float len = std::sqrt(ww);
    if (len == 0.0f) {
      len = 1.0f;
    }
    for (int a = 0; a < 3; ++a) {
      result->normal[a] = w[a] / len;
    }
    result->walkable = walkable;
    result->fraction = 0.0f;
    if (tw->radius * tw->radius > ww) {
      result->startSolid = 1;
    }
    SetHit(result);
    return;
  }
  const float dd = tw->deltaLenSq;
  const float D = b * b - dd * c;
  // Grazing contacts are ignored.
  if (0.001f * b * b > D) {
    return;
  }
  const float t = (-std::sqrt(D) - b) / dd;
  if (t >= result->fraction) {
    return;
  }
  float n[3];
  for (int a = 0; a < 3; ++a) {
    n[a] = (w[a] + t * tw->delta[a]) / R;
  }
  // One Newton step towards unit length, enough because n is already close to it: a squared length
  // of 1.02 gives scale 0.99 and ends near 0.9997.
  const float scale = (3.0f - Dot(n, n)) * 0.5f;
  for (int a = 0; a < 3; ++a) {
    result->normal[a] = n[a] * scale;
  }
  result->fraction = t;
  result->walkable = walkable;
  SetHit(result);
}

// ---------------------------------------------------------------------------------------------
// Triangles.

void CM_TraceRayTriangle(const TraceWork* tw, const float* const* v, TraceResult* result) {
  float e01[3], e02[3], N[3];
  Sub(v[0], v[1], e01);
  Sub(v[0], v[2], e02);
  // N faces the side from which the triangle is solid. A ray moving along N or parallel to the
  // plane passes through, so triangles are one-sided here.
  Cross(e02, e01, N);
  const float nd = Dot(N, tw->delta);
  if (nd >= 0.0f) {
    return;
  }
  float w[3];
  Sub(v[0], tw->start, w);
  const float dist = Dot(w, N);
  // Both nd and dist are negative or zero here, so the comparison with the current fraction needs
  // no division. With nd -10 and dist -4 the plane is met at 0.4, and a fraction of 0.3 rejects it
  // because -3 is above -4.
  if (dist > 0.0f || nd * result->fraction >= dist) {
    return;
  }
  float c[3];
  Cross(tw->delta, w, c);
  const float u = Dot(c, e01);
  const float vv = Dot(c, e02);
  // Inside test on barycentric weights still scaled by nd, which puts off the division until the
  // hit is certain. Points on an edge count as inside.
  if (!(nd <= u && u <= 0.0f && vv >= 0.0f && u - vv >= nd)) {
    return;
  }
  float len = std::sqrt(Dot(N, N));
  if (len == 0.0f) {
    len = 1.0f;
  }
  result->fraction = dist / nd;
  for (int a = 0; a < 3; ++a) {
    result->normal[a] = N[a] / len;
  }
  result->walkable = 0;
  SetHit(result);
}

// Whether the projection of p on the triangle's plane lies inside it (edges included); N is
// the face normal (P0 - P2) x (P0 - P1).
static bool CM_ProjectionInside(const float* p, const float* const* v, const float* N) {
  // N runs against (P1 - P0) x (P2 - P0), so an inside point gives zero or negative products for
  // all three edges and a single positive one puts it outside.
  for (int k = 0; k < 3; ++k) {
    const float* a = v[k];
    const float* b = v[(k + 1) % 3];
    float ab[3], ap[3], c[3];
    Sub(b, a, ab);
    Sub(p, a, ap);
    Cross(ab, ap, c);
    if (Dot(c, N) > 0.0f) {
      return false;
    }
  }
  return true;
}

// The three edges of one triangle in test order. Edge k runs from E[k] to E[k] - e[k], and bit[k]
// is its walkable bit.
struct CmTriEdges {
  const float* E[3];
  float e[3][3];
  uint8_t bit[3];
};

// Edge tests in order; answers whether the test ended (a hit or the last edge's corner).
static bool CM_TraceTriangleEdges(const TraceWork* tw, const CmTriEdges* edges, const bool* test,
                                  const float* C, TraceResult* result, bool* anyTested) {
  const float* corner = nullptr;
  float cornerStore[3];
  // Stays 1 only while every edge that points at a corner is walkable, so one unwalkable edge
  // makes the corner unwalkable.
  uint8_t candidate = 1;
  *anyTested = false;
  for (int k = 0; k < 3; ++k) {
    if (!test[k]) {
      continue;
    }
    *anyTested = true;
    const int answer = CM_TraceSphereEdge(tw, C, edges->E[k], edges->e[k], result);
    if (answer == EDGE_HIT) {
      result->walkable = edges->bit[k];
      return true;
    }
    if (answer == EDGE_MISS) {
      continue;
    }
    // Only the latest corner is kept and its test waits, because a later edge may still be hit
    // directly and then wins over the corner.
    if (answer == EDGE_NEAR_E) {
      corner = edges->E[k];
    } else {
      Sub(edges->E[k], edges->e[k], cornerStore);
      corner = cornerStore;
    }
    candidate &= edges->bit[k];
    // No edge is left to win over the corner, so it is tested now. The answer is true even if the
    // sphere misses it.
    if (k == 2) {
      CM_TraceSphereVertex(tw, candidate, C, corner, result);
      return true;
    }
  }
  if (*anyTested && corner) {
    CM_TraceSphereVertex(tw, candidate, C, corner, result);
    return true;
  }
  return false;
}

void CM_TraceCapsuleTriangle(const TraceWork* tw, uint32_t t, const float* const* v,
                             TraceResult* result) {
  CmTriEdges edges;
  Sub(v[0], v[1], edges.e[0]);  // e01
  Sub(v[0], v[2], edges.e[1]);  // e02
  Sub(v[1], v[2], edges.e[2]);  // e12
  edges.E[0] = v[0];
  edges.E[1] = v[0];
  edges.E[2] = v[1];
  const CollisionTree* tree = tw->tree;
  // The bits are stored in the reverse of the test order: for triangle 4, edge 01 uses bit 14,
  // edge 02 bit 13 and edge 12 bit 12.
  edges.bit[0] = CM_EdgeBit(tree, 3 * t + 2);
  edges.bit[1] = CM_EdgeBit(tree, 3 * t + 1);
  edges.bit[2] = CM_EdgeBit(tree, 3 * t);
  const float* e01 = edges.e[0];
  const float* e02 = edges.e[1];

  float N[3];
  Cross(e02, e01, N);
  float len = std::sqrt(Dot(N, N));
  if (len == 0.0f) {
    len = 1.0f;
  }
  const float n[3] = {N[0] / len, N[1] / len, N[2] / len};
  const float nd = Dot(N, tw->delta);
  // Motion away from the face never hits. Motion exactly along it goes on only when the caller has
  // set optParallelTriangles in the result beforehand, so that field is an input here.
  if (nd > 0.0f || (nd == 0.0f && !result->optParallelTriangles)) {
    return;
  }
  const float h = tw->capsuleHalfAxis[2];
  const float r = tw->radius;
  // For a flat face only the end sphere facing it can touch first: the lower one for faces that
  // look up or sideways, the upper one for those that look down. With start z 50 and half axis 20,
  // a floor is tested from z 30.
  const float C[3] = {tw->start[0], tw->start[1], tw->start[2] + (n[2] >= 0.0f ? -h : h)};
  float nearPt[3], rel[3];
  for (int a = 0; a < 3; ++a) {
    nearPt[a] = C[a] - r * n[a];
  }
  Sub(nearPt, v[0], rel);
  const float dNear = Dot(rel, n);

  float f;
  float Q[3];
  bool startTouch = false;
  // The sphere's nearest point is already behind the plane. If the centre is a full radius or more
  // from it as well, the whole sphere is behind and the triangle is ignored; otherwise the sphere
  // cuts the plane at the start.
  if (dNear < 0.0f) {
    float cp[3];
    Sub(C, v[0], cp);
    const float dC = Dot(cp, n);
    if (dC * dC >= r * r) {
      return;
    }
    // No entry fraction exists for motion along the plane. The start either overlaps the face
    // itself, which is solid at once, or all three edges have to be swept.
    if (nd == 0.0f) {
      float proj[3];
      for (int a = 0; a < 3; ++a) {
        proj[a] = C[a] - dC * n[a];
      }
      if (CM_ProjectionInside(proj, v, N)) {
        result->startSolid = 1;
        result->walkable = 0;
        result->fraction = 0.0f;
        result->normal[0] = n[0];
        result->normal[1] = n[1];
        result->normal[2] = n[2];
        SetHit(result);
        return;
      }
      const bool all[3] = {true, true, true};
      bool anyTested;
      CM_TraceTriangleEdges(tw, &edges, all, C, result, &anyTested);
      return;
    }
    for (int a = 0; a < 3; ++a) {
      Q[a] = cp[a] - dC * n[a];
    }
    f = 0.0f;
    startTouch = true;
  } else {
    if (nd == 0.0f) {
      return;
    }
    // Distance to go over closing speed, stopping the epsilon short; len turns nd into the speed
    // along the unit normal. A gap of 10.125 closing by 20 over the move gives 0.5. A gap below
    // the epsilon gives a negative value, which is raised to 0 when the hit is stored.
    f = (dNear - CM_SURFACE_CLIP_EPSILON) * len / -nd;
    if (f >= result->fraction) {
      return;
    }
    for (int a = 0; a < 3; ++a) {
      Q[a] = rel[a];
    }
  }

  float c[3];
  Cross(tw->delta, Q, c);
  const float u = Dot(c, e01);
  const float vv = Dot(c, e02);
  // Each flag says that the contact point lies outside that edge. The signs are the reverse of
  // those in the ray test because Q runs from the corner to the sphere, not the other way.
  const bool test[3] = {u < 0.0f, vv > 0.0f, nd > vv - u};
  bool anyTested;
  // One tested edge is enough to rule out the face, since the contact point is then outside the
  // triangle, whether or not the edge or corner was hit.
  if (CM_TraceTriangleEdges(tw, &edges, test, C, result, &anyTested) || anyTested) {
    return;
  }
  result->fraction = std::max(f, 0.0f);
  result->normal[0] = n[0];
  result->normal[1] = n[1];
  result->normal[2] = n[2];
  result->walkable = 0;
  if (startTouch) {
    result->startSolid = 1;
  }
  SetHit(result);
}

// ---------------------------------------------------------------------------------------------
// Partition borders.

static void CM_BorderEnds(const TerrainBorder* b, float* v0, float* v1) {
  // A border is a line in plan view at distance dist along its normal, with positions along it
  // measured in direction (ny, -nx), and its height changes evenly from zBase. With normal (1, 0),
  // dist 100, start 5 and length 10 the ends are (100, -5) and (100, -15).
  const float nx = b->normal[0], ny = b->normal[1];
  v0[0] = nx * b->dist + ny * b->start;
  v0[1] = ny * b->dist - nx * b->start;
  v0[2] = b->zBase;
  const float end = b->start + b->length;
  v1[0] = nx * b->dist + ny * end;
  v1[1] = ny * b->dist - nx * end;
  v1[2] = b->zBase + b->zSlope * b->length;
}

// Sweeps one end sphere of the capsule against the border's sloping line, then against the end the
// edge test points to. The offset picks the sphere: the half axis for the upper one, its negative
// for the lower.
static void CM_TraceBorderEnd(const TraceWork* tw, const TerrainBorder* b, float offset,
                              TraceResult* result) {
  float v0[3], v1[3], e[3];
  CM_BorderEnds(b, v0, v1);
  Sub(v0, v1, e);
  const float C[3] = {tw->start[0], tw->start[1], tw->start[2] + offset};
  const int answer = CM_TraceSphereEdge(tw, C, v0, e, result);
  if (answer == EDGE_NEAR_E) {
    CM_TraceSphereVertex(tw, 0, C, v0, result);
  } else if (answer == EDGE_NEAR_E_MINUS_e) {
    CM_TraceSphereVertex(tw, 0, C, v1, result);
  }
}

static void CM_BorderWallHit(const TerrainBorder* b, float t, TraceResult* result) {
  result->fraction = t;
  result->walkable = 0;
  result->normal[0] = b->normal[0];
  result->normal[1] = b->normal[1];
  result->normal[2] = 0.0f;
  SetHit(result);
}

// Horizontal sweep of the capsule's circle against a border's end post; answers whether the
// test goes on to the vertical check with the contact fraction and centre height.
static bool CM_TraceBorderPost(const TraceWork* tw, const float* V, TraceResult* result,
                               float* tOut, float* zOut, bool* done) {
  const float R = tw->radius + CM_SURFACE_CLIP_EPSILON;
  const float h = tw->capsuleHalfAxis[2];
  const float w[2] = {tw->start[0] - V[0], tw->start[1] - V[1]};
  const float b = w[0] * tw->delta[0] + w[1] * tw->delta[1];
  *done = false;
  if (b >= 0.0f) {
    return false;
  }
  const float ww = w[0] * w[0] + w[1] * w[1];
  const float c = ww - R * R;
  if (c <= 0.0f) {
    // The circle already overlaps the post in plan view. It counts as a hit only if the border's
    // end height lies within the straight part of the capsule.
    if (std::fabs(V[2] - tw->start[2]) > h) {
      return false;
    }
    float len = std::sqrt(ww);
    if (len == 0.0f) {
      len = 1.0f;
    }
    result->normal[0] = w[0] / len;
    result->normal[1] = w[1] / len;
    result->normal[2] = 0.0f;
    result->fraction = 0.0f;
    result->walkable = 0;
    if (tw->radius * tw->radius > ww) {
      result->startSolid = 1;
    }
    SetHit(result);
    *done = true;
    return false;
  }
  const float L2 = tw->deltaLen2DSq;
  const float D = b * b - c * L2;
  if (D < 0.0f) {
    return false;
  }
  const float t = (-b - std::sqrt(D)) / L2;
  if (t >= result->fraction) {
    return false;
  }
  *tOut = t;
  *zOut = tw->start[2] + t * tw->delta[2];
  return true;
}

// Sweeps the capsule's straight side against a border. The contact is first found in plan view,
// against the line or the post at its nearer end, and the height there then decides between a wall
// hit, an end sphere test and a miss.
void CM_TraceBorder(const TraceWork* tw, const TerrainBorder* b, TraceResult* result) {
  const float nx = b->normal[0], ny = b->normal[1];
  const float d = nx * tw->delta[0] + ny * tw->delta[1];
  if (d >= 0.0f) {
    return;
  }
  const float R = tw->radius + CM_SURFACE_CLIP_EPSILON;
  const float h = tw->capsuleHalfAxis[2];
  const float dist0 = nx * tw->start[0] + ny * tw->start[1] - b->dist;
  float t = (R - dist0) / d;
  // A contact lying more than R of sideways travel behind the start is dropped. With a unit normal
  // this also keeps dist0 from going negative, which the square root further down relies on.
  if (t >= result->fraction || -R > t * tw->deltaLen2D) {
    return;
  }
  const float P[3] = {tw->start[0] + t * tw->delta[0], tw->start[1] + t * tw->delta[1],
                      tw->start[2] + t * tw->delta[2]};
  float a = ny * P[0] - nx * P[1] - b->start;
  float z;
  // The contact is past one end of the border, so the circle is swept against that end instead,
  // and the height is read there by clamping a.
  if (a < 0.0f || a > b->length) {
    float v0[3], v1[3];
    CM_BorderEnds(b, v0, v1);
    bool done;
    if (!CM_TraceBorderPost(tw, a < 0.0f ? v0 : v1, result, &t, &z, &done)) {
      return;
    }
    a = a < 0.0f ? 0.0f : b->length;
  } else if (t < 0.0f) {
    t = 0.0f;
    // Half the width of the border that the circle covers at the start. The heights at both ends
    // of that stretch, cut to the border's length, are compared with the straight part of the
    // capsule, and any overlap blocks the move at once.
    const float s = std::sqrt(R * R - dist0 * dist0);
    const float lo = std::max(a - s, 0.0f);
    const float hi = std::min(a + s, b->length);
    const float z1 = b->zBase + b->zSlope * lo;
    const float z2 = b->zBase + b->zSlope * hi;
    if (std::fabs(z1 - z2) * 0.5f + h > std::fabs((z1 + z2) * 0.5f - tw->start[2])) {
      CM_BorderWallHit(b, 0.0f, result);
      return;
    }
    z = P[2];
  } else {
    z = P[2];
  }
  const float top = b->zBase + b->zSlope * a;
  // Height of the border above the capsule's centre. With half axis 20 and radius 15, an x of 10
  // hits the straight side, 30 is left to the upper sphere and 40 is out of reach.
  const float x = top - z;
  if (x > h) {
    if (x >= h + tw->radius) {
      return;
    }
    CM_TraceBorderEnd(tw, b, h, result);
    return;
  }
  if (x < -h) {
    if (x <= -h - tw->radius) {
      return;
    }
    CM_TraceBorderEnd(tw, b, -h, result);
    return;
  }
  CM_BorderWallHit(b, t, result);
}

// ---------------------------------------------------------------------------------------------
// Trees and partitions.

// Once per trace per partition, through the calling thread's stamps.
static bool CM_FirstVisit(const TraceWork* tw, uint32_t p) {
  // Without a stamp for the partition it is simply tested every time it is met, which costs work
  // but loses no hit. Asking has a side effect: the first call marks the partition, so ask once
  // and then test it.
  if (!tw->stamps || p >= tw->stampCount) {
    return true;
  }
  if (tw->stamps[p] == tw->checkCount) {
    return false;
  }
  tw->stamps[p] = tw->checkCount;
  return true;
}

void CM_TracePartition(TraceWork* tw, uint32_t p, TraceResult* result) {
  if (!CM_FirstVisit(tw, p)) {
    return;
  }
  const CollisionTree* tree = tw->tree;
  const TrianglePartition* part = &tree->partitions[p];
  const float* v[3];
  if (tw->isPoint) {
    for (uint32_t i = 0; i < part->triangleCount; ++i) {
      CM_GetTriangleCorners(tree, part, part->firstTriangle + i, v);
      CM_TraceRayTriangle(tw, v, result);
    }
    return;
  }
  for (uint32_t i = 0; i < part->triangleCount; ++i) {
    CM_GetTriangleCorners(tree, part, part->firstTriangle + i, v);
    CM_TraceCapsuleTriangle(tw, part->firstTriangle + i, v, result);
  }
  // Borders stand only for the capsule's straight side against upright walls, so a sphere or a
  // purely vertical move has no use for them.
  if ((tw->delta[0] != 0.0f || tw->delta[1] != 0.0f) && tw->capsuleHalfAxis[2] != 0.0f) {
    for (uint32_t i = 0; i < part->borderCount; ++i) {
      CM_TraceBorder(tw, &part->borders[i], result);
    }
  }
}

// The node is grown by the shape and the move is taken as a midpoint with a half delta. With half
// 8, shape 16 and half delta 10 on an axis, the node is dropped once the centres are more than 34
// apart. Mere touching keeps it.
static bool CM_AabbCulled(const TraceWork* tw, const CollisionAabb* node) {
  float H[3], w[3];
  for (int a = 0; a < 3; ++a) {
    H[a] = node->half[a] + tw->walkHalf[a];
    w[a] = tw->midpoint[a] - node->centre[a];
    if (H[a] + tw->halfDeltaAbs[a] < std::fabs(w[a])) {
      return true;
    }
  }
  // Leaving out the cross axes can only keep more nodes, never lose one.
  if (tw->skipSeparatingAxis) {
    return false;
  }
  const float* d = tw->halfDelta;
  return std::fabs(d[1] * w[2] - d[2] * w[1]) > H[1] * std::fabs(d[2]) + H[2] * std::fabs(d[1]) ||
         std::fabs(d[2] * w[0] - d[0] * w[2]) > H[0] * std::fabs(d[2]) + H[2] * std::fabs(d[0]) ||
         std::fabs(d[0] * w[1] - d[1] * w[0]) > H[0] * std::fabs(d[1]) + H[1] * std::fabs(d[0]);
}

// Walks depth first without recursion. Each stack entry is a range of siblings still to visit, and
// next moves on before the children are pushed, so coming back resumes at the following sibling.
void CM_TraceAabbTree(TraceWork* tw, uint32_t root, TraceResult* result) {
  struct Range {
    uint32_t next;
    uint32_t end;
  };
  // The load proved no path longer than CM_MAX_TREE_DEPTH nodes.
  Range stack[CM_MAX_TREE_DEPTH + 1];
  int depth = 0;
  stack[0] = {root, root + 1};
  const CollisionAabb* aabbs = tw->tree->aabbs;
  while (depth >= 0) {
    Range* r = &stack[depth];
    if (r->next == r->end) {
      --depth;
      continue;
    }
    const CollisionAabb* node = &aabbs[r->next++];
    if (CM_AabbCulled(tw, node)) {
      continue;
    }
    if (node->childCount) {
      stack[++depth] = {node->firstChild, node->firstChild + node->childCount};
    } else {
      // In a node without children firstChild is a partition index, not a node index.
      CM_TracePartition(tw, node->firstChild, result);
    }
  }
}

// The entry's own material decides for its whole subtree, both whether it is traced and what a hit
// reports. Surface flags and contents change only when the fraction dropped, so a hit from an
// earlier entry keeps its own.
void CM_TraceAabbEntry(TraceWork* tw, uint32_t aabb, TraceResult* result) {
  const CollisionTree* tree = tw->tree;
  const CollisionMaterial* material = &tree->materials[tree->aabbs[aabb].materialIndex];
  if (!(material->contents & tw->contents)) {
    return;
  }
  const float before = result->fraction;
  CM_TraceAabbTree(tw, aabb, result);
  if (result->fraction < before) {
    result->surfaceFlags = material->surfaceFlags;
    result->contents = material->contents;
  }
}

// ---------------------------------------------------------------------------------------------
// Stationary tests.

static void CM_TestTriangle(const TraceWork* tw, const float* const* v, TraceResult* result) {
  // Overlap uses the bare radius without the clip epsilon and must be strict, so a shape that just
  // touches the triangle is not solid.
  const float h = tw->capsuleHalfAxis[2];
  const float r2 = tw->radius * tw->radius;
  bool touch;
  if (h == 0.0f) {
    touch = r2 > CM_PointTriangleDistSq(tw->start, v);
  } else {
    const float A[3] = {tw->start[0], tw->start[1], tw->start[2] - h};
    const float B[3] = {tw->start[0], tw->start[1], tw->start[2] + h};
    touch = CM_CapsuleTouchesTriangle(A, B, r2, v);
  }
  if (touch) {
    result->allSolid = 1;
    result->startSolid = 1;
    result->fraction = 0.0f;
    SetHit(result);
  }
}

// Stops at the first overlap by watching startSolid. The result must come in with that field
// clear, or no triangle is tested.
static void CM_TestAabbNode(TraceWork* tw, uint32_t index, TraceResult* result) {
  const CollisionTree* tree = tw->tree;
  const CollisionAabb* node = &tree->aabbs[index];
  if (CM_AabbCulled(tw, node)) {
    return;
  }
  if (node->childCount) {
    for (uint32_t k = 0; k < node->childCount && !result->startSolid; ++k) {
      CM_TestAabbNode(tw, node->firstChild + k, result);
    }
    return;
  }
  if (!CM_FirstVisit(tw, node->firstChild)) {
    return;
  }
  const TrianglePartition* part = &tree->partitions[node->firstChild];
  const float* v[3];
  for (uint32_t i = 0; i < part->triangleCount && !result->startSolid; ++i) {
    CM_GetTriangleCorners(tree, part, part->firstTriangle + i, v);
    CM_TestTriangle(tw, v, result);
  }
}

// Tries the leaf's entries in order and takes flags and contents from the first that overlaps, so
// the entry order decides which material is reported.
void CM_TestLeafTriangles(TraceWork* tw, const CollisionLeaf* leaf, TraceResult* result) {
  const CollisionTree* tree = tw->tree;
  for (uint32_t e = 0; e < leaf->aabbCount; ++e) {
    const uint32_t index = leaf->firstAabb + e;
    const CollisionMaterial* material = &tree->materials[tree->aabbs[index].materialIndex];
    if (!(material->contents & tw->contents)) {
      continue;
    }
    CM_TestAabbNode(tw, index, result);
    if (result->allSolid) {
      result->surfaceFlags = material->surfaceFlags;
      result->contents = material->contents;
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Geometry.

// Inside test of a point known to lie in (or near) the plane, edges included.
static bool CM_PointInTriangle(const float* p, const float* const* v) {
  float e01[3], e02[3], N[3];
  Sub(v[0], v[1], e01);
  Sub(v[0], v[2], e02);
  Cross(e02, e01, N);
  return CM_ProjectionInside(p, v, N);
}

// Returns the squared distance, so callers compare it with a squared radius and need no root.
float CM_PointTriangleDistSq(const float* p, const float* const* v) {
  // Closest point by the regions of the triangle: three corners, three edges, the face.
  float ab[3], ac[3], ap[3];
  Sub(v[1], v[0], ab);
  Sub(v[2], v[0], ac);
  Sub(p, v[0], ap);
  float closest[3];
  const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) {
    Sub(p, v[0], closest);
    return Dot(closest, closest);
  }
  float bp[3];
  Sub(p, v[1], bp);
  const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) {
    return Dot(bp, bp);
  }
  float q[3];
  // vc, vb and va are unnormalised weights of the corners opposite each edge; zero or less puts
  // the point on or beyond that edge. The position along it then comes from the two dot products:
  // d1 3 and d3 -1 give 0.75.
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
    const float t = d1 / (d1 - d3);
    for (int a = 0; a < 3; ++a) {
      q[a] = p[a] - (v[0][a] + t * ab[a]);
    }
    return Dot(q, q);
  }
  float cp[3];
  Sub(p, v[2], cp);
  const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) {
    return Dot(cp, cp);
  }
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
    const float t = d2 / (d2 - d6);
    for (int a = 0; a < 3; ++a) {
      q[a] = p[a] - (v[0][a] + t * ac[a]);
    }
    return Dot(q, q);
  }
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
    const float t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    for (int a = 0; a < 3; ++a) {
      q[a] = p[a] - (v[1][a] + t * (v[2][a] - v[1][a]));
    }
    return Dot(q, q);
  }
  const float sum = va + vb + vc;
  if (sum == 0.0f) {
    // Degenerate triangle: the nearest of its corners.
    return std::min(Dot(ap, ap), std::min(Dot(bp, bp), Dot(cp, cp)));
  }
  const float denom = 1.0f / sum;
  const float s = vb * denom, t = vc * denom;
  for (int a = 0; a < 3; ++a) {
    q[a] = p[a] - (v[0][a] + ab[a] * s + ac[a] * t);
  }
  return Dot(q, q);
}

static float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Squared distance between two segments, either of which may have shrunk to a point; those cases
// are split off first so that no division by a zero length happens.
float CM_SegmentSegmentDistSq(const float* p0, const float* p1, const float* q0, const float* q1) {
  float d1[3], d2[3], r[3];
  Sub(p1, p0, d1);
  Sub(q1, q0, d2);
  Sub(p0, q0, r);
  const float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  float s, t;
  if (a <= 1e-12f && e <= 1e-12f) {
    return Dot(r, r);
  }
  if (a <= 1e-12f) {
    s = 0.0f;
    t = Clamp01(f / e);
  } else {
    const float c = Dot(d1, r);
    if (e <= 1e-12f) {
      t = 0.0f;
      s = Clamp01(-c / a);
    } else {
      const float b = Dot(d1, d2);
      const float denom = a * e - b * b;
      // Closest point on the first line, held to its segment. Parallel lines have no single
      // answer, so the first end is taken and t follows from it.
      s = denom != 0.0f ? Clamp01((b * f - c * e) / denom) : 0.0f;
      t = (b * s + f) / e;
      // When t leaves its segment it is clamped, and s has to be worked out again for that end. A
      // t of 1.3 becomes 1, with s then the closest spot to q1.
      if (t < 0.0f) {
        t = 0.0f;
        s = Clamp01(-c / a);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = Clamp01((b - c) / a);
      }
    }
  }
  float diff[3];
  for (int k = 0; k < 3; ++k) {
    diff[k] = (p0[k] + d1[k] * s) - (q0[k] + d2[k] * t);
  }
  return Dot(diff, diff);
}

// Tests the axis A to B with squared radius r2 in order of cost: where the axis pierces the face,
// where each end projects onto it, and last the distance from the axis to the three edges.
bool CM_CapsuleTouchesTriangle(const float* A, const float* B, float r2, const float* const* v) {
  float e01[3], e02[3], N[3];
  Sub(v[0], v[1], e01);
  Sub(v[0], v[2], e02);
  Cross(e02, e01, N);
  float ra[3], rb[3];
  Sub(A, v[0], ra);
  Sub(B, v[0], rb);
  const float dA = Dot(ra, N);
  const float dB = Dot(rb, N);
  const float NN = Dot(N, N);
  const bool crosses = dA * dB < 0.0f;
  if (crosses) {
    // dA and dB have opposite signs here, so the divisor cannot be zero: 6 and -2 meet the plane
    // at 0.75.
    const float t = dA / (dA - dB);
    float x[3];
    for (int a = 0; a < 3; ++a) {
      x[a] = A[a] + t * (B[a] - A[a]);
    }
    if (CM_PointInTriangle(x, v)) {
      return true;
    }
  }
  // dA and dB still carry the length of N, so the radius side is scaled by NN. With N of length 4
  // and dA 8 the end is 2 away, and for radius 3 the test reads 64 < 144.
  const bool nearA = dA * dA < NN * r2;
  const bool nearB = dB * dB < NN * r2;
  if (nearA && NN != 0.0f) {
    float x[3];
    for (int a = 0; a < 3; ++a) {
      x[a] = A[a] - (dA / NN) * N[a];
    }
    if (CM_PointInTriangle(x, v)) {
      return true;
    }
  }
  if (nearB && NN != 0.0f) {
    float x[3];
    for (int a = 0; a < 3; ++a) {
      x[a] = B[a] - (dB / NN) * N[a];
    }
    if (CM_PointInTriangle(x, v)) {
      return true;
    }
  }
  // If the axis stays on one side of the plane, its nearest point to the plane is an end. With
  // both ends out of reach no edge can be near enough either.
  if (!nearA && !nearB && !crosses) {
    return false;
  }
  return CM_SegmentSegmentDistSq(A, B, v[0], v[1]) < r2 ||
         CM_SegmentSegmentDistSq(A, B, v[0], v[2]) < r2 ||
         CM_SegmentSegmentDistSq(A, B, v[1], v[2]) < r2;
}
