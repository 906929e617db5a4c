// Glass fracture: cracks grow from a point across a shape in a half-edge workspace, bending and
// branching at random; each region they close off becomes a piece, what is left one more shape.
// Every loop is bounded by the workspace's limits, whatever the outline.

#include <cmath>
#include <cstring>

#include "cgame/glass/cg_glass_local.h"

namespace {

constexpr uint8_t GLASS_EDGE_UNUSED = 255;
constexpr float kPi = 3.14159265358979f;
constexpr float kSnap = 4.0f;

float Dot2(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1]; }
float Cross2(const float* a, const float* b) { return a[0] * b[1] - a[1] * b[0]; }

void Rotate2(const float* v, float c, float s, float* out) {
  const float x = v[0] * c - v[1] * s, y = v[0] * s + v[1] * c;
  out[0] = x, out[1] = y;
}

// Clockwise angle from a to b in [0, 2pi).
float ClockwiseAngle(const float* a, const float* b) {
  float angle = std::atan2(-Cross2(a, b), Dot2(a, b));
  if (angle < 0.0f) angle += 2.0f * kPi;
  return angle;
}

uint8_t AddPoint(GlassFractureWork* w, int32_t x, int32_t y) {
  if (w->pointCount >= static_cast<uint32_t>(GLASS_MAX_POINTS)) return GLASS_NO_VERTEX;
  if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return GLASS_NO_VERTEX;
  GlassPoint& p = w->points[w->pointCount];
  p.raw = Glass_RawWord(x, y);
  p.xy[0] = x / 32.0f;
  p.xy[1] = y / 32.0f;
  return static_cast<uint8_t>(w->pointCount++);
}

void SetEdgeGeometry(GlassFractureWork* w, GlassHalfEdge* e) {
  const float* a = w->points[e->from].xy;
  const float* b = w->points[e->to].xy;
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  e->length = std::sqrt(dx * dx + dy * dy);
  const float inv = e->length > 0.0f ? 1.0f / e->length : 0.0f;
  e->dir[0] = dx * inv;
  e->dir[1] = dy * inv;
}

GlassHalfEdge* NewEdge(GlassFractureWork* w, uint8_t from, uint8_t to, uint8_t region, uint8_t free) {
  GlassHalfEdge* e;
  if (w->freeEdges) {
    e = w->freeEdges;
    w->freeEdges = e->next;
  } else if (w->edgeCount < static_cast<uint32_t>(GLASS_MAX_HALF_EDGES)) {
    e = &w->edges[w->edgeCount++];
  } else {
    return nullptr;
  }
  e->from = from, e->to = to, e->region = region, e->free = free;
  e->twin = nullptr;
  e->next = nullptr;
  SetEdgeGeometry(w, e);
  return e;
}

void FreeEdge(GlassFractureWork* w, GlassHalfEdge* e) {
  e->region = GLASS_EDGE_UNUSED;
  e->twin = nullptr;
  e->next = w->freeEdges;
  w->freeEdges = e;
}

bool EdgeInUse(const GlassHalfEdge& e) { return e.region != GLASS_EDGE_UNUSED; }

void WidenRegion(GlassFractureWork* w, uint8_t region, uint8_t point) {
  if (region >= w->regionCount) return;
  GlassRegion& r = w->regions[region];
  for (int i = 0; i < 2; i++) {
    r.mins[i] = std::fmin(r.mins[i], w->points[point].xy[i]);
    r.maxs[i] = std::fmax(r.maxs[i], w->points[point].xy[i]);
  }
}

int AddRegion(GlassFractureWork* w, GlassHalfEdge* first) {
  if (w->regionCount >= static_cast<uint32_t>(GLASS_MAX_REGIONS)) return -1;
  GlassRegion& r = w->regions[w->regionCount];
  r.first = first;
  r.mins[0] = r.mins[1] = 1e30f;
  r.maxs[0] = r.maxs[1] = -1e30f;
  return static_cast<int>(w->regionCount++);
}

void RecomputeBoxes(GlassFractureWork* w) {
  for (uint32_t r = 0; r < w->regionCount; r++) {
    w->regions[r].mins[0] = w->regions[r].mins[1] = 1e30f;
    w->regions[r].maxs[0] = w->regions[r].maxs[1] = -1e30f;
  }
  for (uint32_t i = 0; i < w->edgeCount; i++) {
    if (EdgeInUse(w->edges[i])) WidenRegion(w, w->edges[i].region, w->edges[i].from);
  }
}

// Region b's edges join region a; the last region moves into b's number.
void MergeRegions(GlassFractureWork* w, uint8_t a, uint8_t b) {
  if (a == b) return;
  if (a > b) {
    const uint8_t t = a;
    a = b, b = t;
  }
  const uint8_t last = static_cast<uint8_t>(w->regionCount - 1);
  for (uint32_t i = 0; i < w->edgeCount; i++) {
    GlassHalfEdge& e = w->edges[i];
    if (!EdgeInUse(e)) continue;
    if (e.region == b) e.region = a;
    else if (e.region == last) e.region = b;
  }
  if (b != last) w->regions[b] = w->regions[last];
  w->regionCount--;
  RecomputeBoxes(w);
}

// The incoming half-edge at p whose wedge (clockwise from its successor to its own reverse)
// holds direction u; null at a point without edges.
GlassHalfEdge* FindWedge(GlassFractureWork* w, uint8_t p, const float* u, bool strict = false) {
  GlassHalfEdge* any = nullptr;
  for (uint32_t i = 0; i < w->edgeCount; i++) {
    GlassHalfEdge* a = &w->edges[i];
    if (!EdgeInUse(*a) || a->to != p || !a->next) continue;
    if (!strict) any = a;
    const float back[2] = {-a->dir[0], -a->dir[1]};
    float span = ClockwiseAngle(a->next->dir, back);
    if (span <= 0.0f) span = 2.0f * kPi;
    if (ClockwiseAngle(a->next->dir, u) < span) return a;
  }
  return any;
}

// The wedge angle at p of incoming edge a.
float WedgeAngle(const GlassHalfEdge* a) {
  const float back[2] = {-a->dir[0], -a->dir[1]};
  const float span = ClockwiseAngle(a->next->dir, back);
  return span <= 0.0f ? 2.0f * kPi : span;
}

// A twin pair p -> q spliced into the loops at both ends; the forward half-edge, or null when
// the pool is full.
GlassHalfEdge* InsertSegment(GlassFractureWork* w, uint8_t p, uint8_t q, uint8_t region) {
  GlassHalfEdge* h = NewEdge(w, p, q, region, 1);
  if (!h) return nullptr;
  GlassHalfEdge* t = NewEdge(w, q, p, region, 1);
  if (!t) {
    FreeEdge(w, h);
    return nullptr;
  }
  h->twin = t, t->twin = h;
  GlassHalfEdge* atP = FindWedge(w, p, h->dir);
  GlassHalfEdge* atQ = FindWedge(w, q, t->dir);
  if (atP == t) atP = nullptr;
  if (atQ == h) atQ = nullptr;
  if (atP) {
    t->next = atP->next;
    atP->next = h;
  } else {
    t->next = h;
  }
  if (atQ) {
    h->next = atQ->next;
    atQ->next = t;
  } else {
    h->next = t;
  }
  WidenRegion(w, region, p);
  WidenRegion(w, region, q);
  return h;
}

// Edge e split at new point m (and its twin with it).
bool SplitEdge(GlassFractureWork* w, GlassHalfEdge* e, uint8_t m) {
  GlassHalfEdge* twin = e->twin;
  GlassHalfEdge* second = NewEdge(w, m, e->to, e->region, e->free);
  if (!second) return false;
  GlassHalfEdge* twinSecond = nullptr;
  if (twin) {
    twinSecond = NewEdge(w, m, twin->to, twin->region, twin->free);
    if (!twinSecond) {
      FreeEdge(w, second);
      return false;
    }
  }
  second->next = e->next;
  e->next = second;
  e->to = m;
  SetEdgeGeometry(w, e);
  if (twin) {
    twinSecond->next = twin->next;
    twin->next = twinSecond;
    twin->to = m;
    SetEdgeGeometry(w, twin);
    // e: a -> m, second: m -> b; twin: b -> m, twinSecond: m -> a.
    e->twin = twinSecond, twinSecond->twin = e;
    second->twin = twin, twin->twin = second;
  }
  return true;
}

// Whether walking from a reaches b.
bool SameCycle(const GlassHalfEdge* a, const GlassHalfEdge* b) {
  const GlassHalfEdge* e = a;
  for (int guard = 0; guard < GLASS_MAX_HALF_EDGES && e; guard++) {
    if (e == b) return true;
    e = e->next;
    if (e == a) return false;
  }
  return false;
}

// Twice the signed area of a cycle in the raw frame, counter-clockwise positive.
float CycleArea(const GlassFractureWork* w, const GlassHalfEdge* first) {
  float area = 0.0f;
  const GlassHalfEdge* e = first;
  for (int guard = 0; guard < GLASS_MAX_HALF_EDGES && e; guard++) {
    area += Cross2(w->points[e->from].xy, w->points[e->to].xy);
    e = e->next;
    if (e == first) break;
  }
  return area;
}

// The signed crossing count of a point against a cycle (clockwise cycles count it positive).
int CycleCrossings(const GlassFractureWork* w, const GlassHalfEdge* first, const float* p) {
  int count = 0;
  const GlassHalfEdge* e = first;
  for (int guard = 0; guard < GLASS_MAX_HALF_EDGES && e; guard++) {
    const float* s = w->points[e->from].xy;
    const float* t = w->points[e->to].xy;
    const float d[2] = {t[0] - s[0], t[1] - s[1]}, o[2] = {p[0] - s[0], p[1] - s[1]};
    const float cross = Cross2(d, o);
    if (s[1] <= p[1] && p[1] < t[1] && cross > 0.0f) count--;
    else if (s[1] > p[1] && p[1] >= t[1] && cross < 0.0f) count++;
    e = e->next;
    if (e == first) break;
  }
  return count;
}

void MarkCycle(GlassFractureWork* w, GlassHalfEdge* first, uint8_t* mark, uint8_t value) {
  GlassHalfEdge* e = first;
  for (int guard = 0; guard < GLASS_MAX_HALF_EDGES && e; guard++) {
    mark[e - w->edges] = value;
    e = e->next;
    if (e == first) break;
  }
}

// Cuts the cycle from `closed` out as a piece, with every other cycle lying inside it; their
// half-edges go back to the pool and regions left without edges are removed.
void CutOut(GlassFractureWork* w, GlassHalfEdge* closed, GlassHalfEdge* other) {
  uint8_t mark[GLASS_MAX_HALF_EDGES];
  std::memset(mark, 0, sizeof(mark));
  MarkCycle(w, closed, mark, 1);
  MarkCycle(w, other, mark, 2);
  GlassHalfEdge* loops[GLASS_MAX_HALF_EDGES];
  uint32_t loopCount = 0;
  loops[loopCount++] = closed;
  for (uint32_t i = 0; i < w->edgeCount; i++) {
    GlassHalfEdge* e = &w->edges[i];
    if (!EdgeInUse(*e) || mark[i]) continue;
    // A cycle of its own: inside when the midpoint of one of its edges is.
    const float* a = w->points[e->from].xy;
    const float* b = w->points[e->to].xy;
    const float mid[2] = {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f};
    const bool inside = CycleCrossings(w, closed, mid) > 0;
    MarkCycle(w, e, mark, inside ? 1 : 3);
    if (inside) loops[loopCount++] = e;
  }
  Glass_BuildPiece(w, loops, loopCount);
  bool regionUsed[GLASS_MAX_REGIONS] = {};
  for (uint32_t i = 0; i < w->edgeCount; i++) {
    GlassHalfEdge* e = &w->edges[i];
    if (!EdgeInUse(*e)) continue;
    if (mark[i] == 1) {
      if (e->twin && mark[e->twin - w->edges] != 1) e->twin->twin = nullptr;
      FreeEdge(w, e);
    } else {
      regionUsed[e->region] = true;
    }
  }
  // Regions without edges go, the last taking the freed number.
  for (int r = static_cast<int>(w->regionCount) - 1; r >= 0; r--) {
    if (regionUsed[r]) continue;
    const uint8_t last = static_cast<uint8_t>(w->regionCount - 1);
    if (r != last) {
      for (uint32_t i = 0; i < w->edgeCount; i++) {
        if (EdgeInUse(w->edges[i]) && w->edges[i].region == last) w->edges[i].region = static_cast<uint8_t>(r);
      }
      w->regions[r] = w->regions[last];
      regionUsed[r] = regionUsed[last];
    }
    w->regionCount--;
  }
  // Every region's first half-edge must be one of its own that still stands.
  for (uint32_t r = 0; r < w->regionCount; r++) w->regions[r].first = nullptr;
  for (uint32_t i = 0; i < w->edgeCount; i++) {
    GlassHalfEdge* e = &w->edges[i];
    if (EdgeInUse(*e) && e->region < w->regionCount && !w->regions[e->region].first) w->regions[e->region].first = e;
  }
  if (w->regions[0].first == nullptr && w->regionCount > 0) {
    // Region 0 was the closed part; the other side keeps the shape.
  }
  RecomputeBoxes(w);
}

// After a crack's segment h joined its ends: merge two regions, or split one and cut a part out.
void CloseCrack(GlassFractureWork* w, GlassHalfEdge* h, uint8_t regionAtEnd) {
  GlassHalfEdge* t = h->twin;
  if (SameCycle(h, t)) {
    if (regionAtEnd != h->region) MergeRegions(w, h->region, regionAtEnd);
    return;
  }
  if (w->regionCount >= static_cast<uint32_t>(GLASS_MAX_REGIONS)) return;  // a 33rd region: stays a slit
  // The loop that continues from the crack's half-edge is the closed-off part when the crack
  // runs in region 0 or when it runs clockwise; otherwise the other side is.
  const bool first = h->region == 0 || CycleArea(w, h) < 0.0f;
  GlassHalfEdge* closed = first ? h : t;
  GlassHalfEdge* kept = first ? t : h;
  w->regions[h->region].first = kept;
  CutOut(w, closed, kept);
}

// The random bend of a direction by an angle whose cosine lies in [lo, hi].
void Bend(const float* dir, float lo, float hi, float* out) {
  const float sign = Glass_Random() < 0.5f ? -1.0f : 1.0f;
  const float r = Glass_Random();
  const float c = hi - r * r * (hi - lo);
  const float s = sign * std::sqrt(std::fmax(0.0f, 1.0f - c * c));
  Rotate2(dir, c, s, out);
}

bool PushCrack(GlassFractureWork* w, uint8_t start, const float* dir, float step, float bendLimit,
               const float* jittered) {
  if (w->crackCount >= static_cast<uint32_t>(GLASS_MAX_CRACKS)) return false;
  GlassCrack& c = w->cracks[w->crackCount++];
  c.edge = nullptr;
  c.start = start;
  c.dir[0] = dir[0], c.dir[1] = dir[1];
  c.jittered[0] = jittered[0], c.jittered[1] = jittered[1];
  c.step = step;
  c.bendLimit = bendLimit;
  return true;
}

struct GlassHit {
  GlassHalfEdge* edge;
  float distance;  // along the ray
  float pseudo;
};

// Casts from p along d up to reach; the nearest usable crossing, ties within 0.02 to the
// smaller pseudo-angle.
bool CastRay(GlassFractureWork* w, uint8_t from, const float* d, float reach, GlassHit* hit) {
  const float* p = w->points[from].xy;
  bool found = false;
  for (uint32_t i = 0; i < w->edgeCount; i++) {
    GlassHalfEdge* e = &w->edges[i];
    if (!EdgeInUse(*e) || e->from == from || e->to == from) continue;
    if (e->twin && e->twin < e) continue;  // one side of a pair is enough
    const float* a = w->points[e->from].xy;
    const float denom = Cross2(d, e->dir);
    if (std::fabs(denom) <= 0.01f) continue;  // near-parallel
    const float ap[2] = {a[0] - p[0], a[1] - p[1]};
    const float s = Cross2(ap, e->dir) / denom;  // along the ray
    const float u = Cross2(ap, d) / denom;       // along the edge
    if (s <= 0.0f || s > reach || u < 0.0f || u > e->length) continue;
    const float dot = Dot2(d, e->dir);
    const float pseudo = (dot - 1.0f) * (denom < 0.0f ? -1.0f : 1.0f);
    if (!found || s < hit->distance - 0.02f || (s < hit->distance + 0.02f && pseudo < hit->pseudo)) {
      *hit = {e, s, pseudo};
      found = true;
    }
  }
  return found;
}

// Runs one crack until it meets an edge, is abandoned or the pools run out.
void RunCrack(GlassFractureWork* w, GlassCrack crack) {
  uint8_t current = crack.start;
  float dir[2] = {crack.jittered[0], crack.jittered[1]};
  float before[2] = {crack.dir[0], crack.dir[1]};
  float step = crack.step;
  float bendLimit = crack.bendLimit;
  uint32_t sinceBranch = 0;
  uint32_t redirects = 0;
  uint8_t region = 0;
  if (GlassHalfEdge* wedge = FindWedge(w, current, dir, true)) {
    region = wedge->region;
  } else if (FindWedge(w, current, dir)) {
    // Its start lies on glass that was cut away, or it points out of the glass.
    return;
  }
  for (int segment = 0; segment < GLASS_MAX_HALF_EDGES; segment++) {
    // A direction lost to a degenerate outline (zero-length edges) grows nothing.
    if (!(std::fabs(dir[0]) + std::fabs(dir[1]) > 0.5f) || !std::isfinite(step)) return;
    GlassHit hit{};
    if (CastRay(w, current, dir, step + kSnap, &hit)) {
      GlassHalfEdge* e = hit.edge;
      const float* p = w->points[current].xy;
      const float cross[2] = {p[0] + dir[0] * hit.distance, p[1] + dir[1] * hit.distance};
      const float* a = w->points[e->from].xy;
      const float* b = w->points[e->to].xy;
      const float da = std::hypot(cross[0] - a[0], cross[1] - a[1]);
      const float db = std::hypot(cross[0] - b[0], cross[1] - b[1]);
      uint8_t target = GLASS_NO_VERTEX;
      const uint8_t nearEnd = da <= db ? e->from : e->to;
      if (std::fmin(da, db) < kSnap) {
        const float* q = w->points[nearEnd].xy;
        float toEnd[2] = {q[0] - p[0], q[1] - p[1]};
        const float len = std::hypot(toEnd[0], toEnd[1]);
        if (len > 0.0f && (toEnd[0] * before[0] + toEnd[1] * before[1]) / len >= bendLimit) target = nearEnd;
      }
      if (target == GLASS_NO_VERTEX) {
        const int32_t x = Glass_ToRaw(cross[0]), y = Glass_ToRaw(cross[1]);
        if (x < -32767 || x > 32767 || y < -32767 || y > 32767) return;
        target = AddPoint(w, x, y);
        if (target == GLASS_NO_VERTEX) return;
        if (!SplitEdge(w, e, target)) return;
      } else if (target == current) {
        return;
      }
      const uint8_t endRegion = e->region;
      GlassHalfEdge* h = InsertSegment(w, current, target, region);
      if (!h) return;
      CloseCrack(w, h, endRegion);
      return;
    }
    // Nothing met: near an end of an edge inside the snap window, cast straight at it.
    const float* p = w->points[current].xy;
    float best = 1e30f;
    uint8_t aim = GLASS_NO_VERTEX;
    for (uint32_t i = 0; i < w->pointCount; i++) {
      if (i == current) continue;
      const float* q = w->points[i].xy;
      const float o[2] = {q[0] - p[0], q[1] - p[1]};
      const float along = Dot2(o, dir);
      if (along <= 0.0f || along > step + kSnap) continue;
      const float lateral = std::fabs(Cross2(dir, o));
      if (lateral < kSnap && along < best) {
        bool hasEdge = false;
        for (uint32_t k = 0; k < w->edgeCount && !hasEdge; k++) {
          hasEdge = EdgeInUse(w->edges[k]) && (w->edges[k].from == i || w->edges[k].to == i);
        }
        if (hasEdge) best = along, aim = static_cast<uint8_t>(i);
      }
    }
    if (aim != GLASS_NO_VERTEX && redirects <= w->pointCount) {
      const float* q = w->points[aim].xy;
      const float len = std::hypot(q[0] - p[0], q[1] - p[1]);
      const float toward[2] = {len > 0.0f ? (q[0] - p[0]) / len : 0.0f, len > 0.0f ? (q[1] - p[1]) / len : 0.0f};
      if (len > 0.0f && Dot2(toward, before) >= bendLimit) {
        redirects++;
        dir[0] = toward[0], dir[1] = toward[1];
        step = len + 0.01f - kSnap;
        if (step < 0.0f) step = 0.0f;
        continue;
      }
    }
    if (redirects > w->pointCount) return;
    const int32_t x = Glass_ToRaw(p[0] + dir[0] * step), y = Glass_ToRaw(p[1] + dir[1] * step);
    if (x < -32767 || x > 32767 || y < -32767 || y > 32767) return;
    const uint8_t next = AddPoint(w, x, y);
    if (next == GLASS_NO_VERTEX) return;
    if (!InsertSegment(w, current, next, region)) return;
    current = next;
    before[0] = dir[0], before[1] = dir[1];
    sinceBranch++;
    const uint32_t roll = Glass_Random16() >> 12;
    if (w->crackCount < static_cast<uint32_t>(GLASS_MAX_CRACKS) && (sinceBranch >= 4 || roll < (1u << sinceBranch))) {
      float side[2], other[2];
      const float s0 = 1.53125f + 0.4375f * Glass_Random();
      const float c0 = 0.9659258f - std::pow(Glass_Random(), 2.0f) * 0.25881904f;
      Rotate2(dir, c0, std::sqrt(1.0f - c0 * c0), side);
      PushCrack(w, current, side, step * s0, 0.9659258f, side);
      const float c1 = 0.9659258f - std::pow(Glass_Random(), 2.0f) * 0.25881904f;
      Rotate2(dir, c1, -std::sqrt(1.0f - c1 * c1), other);
      dir[0] = other[0], dir[1] = other[1];
      step *= 1.53125f + 0.4375f * Glass_Random();
      bendLimit = 0.9659258f;
      sinceBranch = 0;
    } else {
      float bent[2];
      Bend(dir, 0.70710677f, 0.9659258f, bent);
      dir[0] = bent[0], dir[1] = bent[1];
      bendLimit = 0.70710677f;
      step *= 1.53125f + 0.4375f * Glass_Random();
    }
  }
}

// Distance from p to edge e as the nearest-edge search measures it, and the projection.
float EdgeDistance(const GlassFractureWork* w, const GlassHalfEdge* e, const float* p, float* along) {
  const float* a = w->points[e->from].xy;
  const float o[2] = {p[0] - a[0], p[1] - a[1]};
  *along = Dot2(o, e->dir);
  const float line = std::fabs(Cross2(e->dir, o));
  const float toA = std::hypot(o[0], o[1]);
  const float* b = w->points[e->to].xy;
  const float toB = std::hypot(p[0] - b[0], p[1] - b[1]);
  if (*along < 0.0f || *along > e->length) return std::fmin(toA, toB);
  if (line >= 1.0f && (*along < 4.0f || *along > e->length - 4.0f)) return std::fmin(toA, toB);
  return line;
}

// The crack generation from point `point`; false when no crack could start.
bool GenerateCracks(GlassFractureWork* w, uint8_t point) {
  const float* p = w->points[point].xy;
  GlassHalfEdge* nearest = nullptr;
  float nearestDistance = 1e30f, nearestAlong = 0.0f;
  for (uint32_t i = 0; i < w->edgeCount; i++) {
    GlassHalfEdge* e = &w->edges[i];
    if (!EdgeInUse(*e) || e->length <= 0.0f) continue;
    float along;
    const float d = EdgeDistance(w, e, p, &along);
    if (d < nearestDistance) nearestDistance = d, nearest = e, nearestAlong = along;
  }
  if (!nearest) return false;
  uint32_t n;
  float stepAngle;
  float reference[2];
  uint8_t start = point;
  if (nearestDistance > 1.0f) {
    n = static_cast<uint32_t>(3.0f * Glass_Random()) + 3;
    stepAngle = 2.0f * kPi / static_cast<float>(n);
    const float* a = w->points[nearest->from].xy;
    const float along = std::fmin(std::fmax(nearestAlong, 0.0f), nearest->length);
    const float q[2] = {a[0] + nearest->dir[0] * along, a[1] + nearest->dir[1] * along};
    const float len = std::hypot(q[0] - p[0], q[1] - p[1]);
    reference[0] = (q[0] - p[0]) / len, reference[1] = (q[1] - p[1]) / len;
  } else {
    const float* a = w->points[nearest->from].xy;
    float w2 = 0.0f;
    GlassHalfEdge* wedge = nullptr;
    if (nearestAlong < 1.0f || nearestAlong > nearest->length - 1.0f) {
      start = nearestAlong < 1.0f ? nearest->from : nearest->to;
      // The smallest wedge at that corner.
      w2 = 2.0f * kPi;
      for (uint32_t i = 0; i < w->edgeCount; i++) {
        GlassHalfEdge* e = &w->edges[i];
        if (!EdgeInUse(*e) || e->to != start || !e->next) continue;
        const float angle = WedgeAngle(e);
        if (!wedge || angle < w2) wedge = e, w2 = angle;
      }
      if (!wedge) return false;
      reference[0] = -wedge->dir[0], reference[1] = -wedge->dir[1];
    } else {
      const float along = nearestAlong;
      const int32_t x = Glass_ToRaw(a[0] + nearest->dir[0] * along), y = Glass_ToRaw(a[1] + nearest->dir[1] * along);
      start = AddPoint(w, x, y);
      if (start == GLASS_NO_VERTEX || !SplitEdge(w, nearest, start)) return false;
      w2 = kPi;
      reference[0] = -nearest->dir[0], reference[1] = -nearest->dir[1];
    }
    n = static_cast<uint32_t>((3.0f * Glass_Random() + 3.0f) * w2 / (2.0f * kPi));
    if (n == 0) {
      if (w2 <= 1.0461504f) return false;
      n = 1;
    }
    stepAngle = w2 / static_cast<float>(n + 1);
  }
  if (!(std::fabs(reference[0]) + std::fabs(reference[1]) > 0.5f)) return false;
  // Cracks turn from the reference direction into the glass: counter-clockwise.
  const float limit = std::cos(stepAngle) * 0.25f + 0.75f;
  for (uint32_t k = 1; k <= n; k++) {
    float dir[2];
    Rotate2(reference, std::cos(k * stepAngle), std::sin(k * stepAngle), dir);
    float jittered[2];
    Bend(dir, limit * 0.5f + 0.5f, 1.0f, jittered);
    PushCrack(w, start, dir, (0.875f + 0.25f * Glass_Random()) * 4.0f, limit, jittered);
  }
  // Cracks pushed while running are run before older ones; the bound stops a stack that never
  // empties.
  for (int guard = 0; w->crackCount > 0 && guard < GLASS_MAX_HALF_EDGES; guard++) {
    const GlassCrack crack = w->cracks[--w->crackCount];
    RunCrack(w, crack);
  }
  return true;
}

// Splices a loop of points, anchored at `anchor` (or closed on itself), into the workspace.
bool LoadLoop(GlassFractureWork* w, const uint8_t* points, uint32_t n, uint8_t anchor) {
  if (anchor == GLASS_NO_VERTEX) {
    if (n < 2) return true;
    const int region = AddRegion(w, nullptr);
    if (region < 0) return false;
    GlassHalfEdge* first = nullptr;
    GlassHalfEdge* prev = nullptr;
    for (uint32_t k = 0; k < n; k++) {
      GlassHalfEdge* e = NewEdge(w, points[k], points[(k + 1) % n], static_cast<uint8_t>(region), 1);
      if (!e) return false;
      if (prev) prev->next = e;
      else first = e;
      prev = e;
    }
    prev->next = first;
    w->regions[region].first = first;
    return true;
  }
  // anchor -> points... -> anchor, spliced into the wedge toward the first point.
  const float* a = w->points[anchor].xy;
  const float* q = w->points[points[0]].xy;
  float u[2] = {q[0] - a[0], q[1] - a[1]};
  const float len = std::hypot(u[0], u[1]);
  if (len <= 0.0f) return true;
  u[0] /= len, u[1] /= len;
  GlassHalfEdge* wedge = FindWedge(w, anchor, u);
  if (!wedge) return true;
  GlassHalfEdge* first = nullptr;
  GlassHalfEdge* prev = nullptr;
  for (uint32_t k = 0; k <= n; k++) {
    const uint8_t from = k == 0 ? anchor : points[k - 1];
    const uint8_t to = k == n ? anchor : points[k];
    GlassHalfEdge* e = NewEdge(w, from, to, wedge->region, 1);
    if (!e) return false;
    if (prev) prev->next = e;
    else first = e;
    prev = e;
  }
  prev->next = wedge->next;
  wedge->next = first;
  return true;
}

// A crack line of points: a slit from its start vertex (or a region of its own without one).
bool LoadCrackLine(GlassFractureWork* w, const uint8_t* points, uint32_t n, uint8_t start) {
  uint8_t chain[GLASS_MAX_VERTICES + 1];
  uint32_t count = 0;
  if (start != GLASS_NO_VERTEX) chain[count++] = start;
  for (uint32_t k = 0; k < n && count < GLASS_MAX_VERTICES; k++) chain[count++] = points[k];
  if (count < 2) return true;
  uint8_t region = 0;
  if (start == GLASS_NO_VERTEX) {
    const int r = AddRegion(w, nullptr);
    if (r < 0) return false;
    region = static_cast<uint8_t>(r);
  } else {
    const float* a = w->points[chain[0]].xy;
    const float* b = w->points[chain[1]].xy;
    float u[2] = {b[0] - a[0], b[1] - a[1]};
    const float len = std::hypot(u[0], u[1]);
    if (len > 0.0f) u[0] /= len, u[1] /= len;
    if (GlassHalfEdge* wedge = FindWedge(w, chain[0], u)) region = wedge->region;
  }
  for (uint32_t k = 0; k + 1 < count; k++) {
    GlassHalfEdge* h = InsertSegment(w, chain[k], chain[k + 1], region);
    if (!h) return false;
    if (start == GLASS_NO_VERTEX && !w->regions[region].first) w->regions[region].first = h;
  }
  return true;
}

}  // namespace

bool Glass_FractureShape(GlassFractureWork* w, GlassSystem* system, uint32_t slot, const float (*axis)[3],
                         uint32_t point, const float* direction) {
  w->pointCount = w->edgeCount = w->regionCount = w->crackCount = 0;
  w->freeEdges = nullptr;
  w->system = system;
  w->slot = slot;
  w->pose = system->poses[slot];
  w->shape = system->shapes[slot];
  w->def = w->shape.defIndex < system->defCount ? &system->defs[w->shape.defIndex] : nullptr;
  w->radius = w->pose.radius;
  std::memcpy(w->axis, axis, sizeof(w->axis));
  std::memcpy(w->direction, direction, sizeof(w->direction));
  w->side = direction[0] * axis[2][0] + direction[1] * axis[2][1] + direction[2] * axis[2][2] >= 0.0f ? 1.0f : -1.0f;

  GlassShapeView* view = new GlassShapeView;  // too large for a worker's stack beside the workspace
  Glass_ReadShape(system, slot, view);
  bool ok = view->outlineCount >= 3 && view->vertexCount < static_cast<uint32_t>(GLASS_MAX_POINTS);
  uint8_t number[768];
  for (uint32_t v = 0; ok && v < view->vertexCount; v++) {
    number[v] = AddPoint(w, Glass_RawX(view->vertices[v]), Glass_RawY(view->vertices[v]));
  }
  if (ok) {
    const int region = AddRegion(w, nullptr);
    GlassHalfEdge* prev = nullptr;
    for (uint32_t i = 0; ok && i < view->outlineCount; i++) {
      const uint8_t frame = (w->shape.frameMask & Glass_Bit(i)) && i < 32 ? 0 : 1;
      GlassHalfEdge* e = NewEdge(w, number[i], number[(i + 1) % view->outlineCount], static_cast<uint8_t>(region), frame);
      ok = e != nullptr;
      if (!ok) break;
      if (prev) prev->next = e;
      else w->regions[0].first = e;
      prev = e;
    }
    if (ok) prev->next = w->regions[0].first;
  }
  for (uint32_t l = 0; ok && l < view->loopCount; l++) {
    const GlassLoopView& loop = view->loops[l];
    uint8_t points[256];
    const uint32_t n = loop.count < 256 ? loop.count : 255;
    for (uint32_t k = 0; k < n; k++) points[k] = number[loop.firstVertex + k];
    ok = LoadLoop(w, points, n, loop.anchor == GLASS_NO_VERTEX ? GLASS_NO_VERTEX : number[loop.anchor]);
  }
  for (uint32_t c = 0; ok && c < view->crackCount; c++) {
    const GlassCrackView& line = view->cracks[c];
    uint8_t points[256];
    const uint32_t n = line.count < 256 ? line.count : 255;
    for (uint32_t k = 0; k < n; k++) points[k] = number[line.firstVertex + k];
    ok = LoadCrackLine(w, points, n, line.start == GLASS_NO_VERTEX ? GLASS_NO_VERTEX : number[line.start]);
  }
  delete view;
  if (!ok) return false;
  RecomputeBoxes(w);

  const uint8_t start = AddPoint(w, Glass_RawX(point), Glass_RawY(point));
  if (start == GLASS_NO_VERTEX || !GenerateCracks(w, start)) return false;

  // What is left: every remaining cycle, region 0's first.
  uint8_t mark[GLASS_MAX_HALF_EDGES];
  std::memset(mark, 0, sizeof(mark));
  GlassHalfEdge* loops[GLASS_MAX_HALF_EDGES];
  uint32_t loopCount = 0;
  if (w->regionCount > 0 && w->regions[0].first && EdgeInUse(*w->regions[0].first)) {
    loops[loopCount++] = w->regions[0].first;
    MarkCycle(w, w->regions[0].first, mark, 1);
  }
  for (uint32_t i = 0; i < w->edgeCount; i++) {
    if (!EdgeInUse(w->edges[i]) || mark[i]) continue;
    loops[loopCount++] = &w->edges[i];
    MarkCycle(w, &w->edges[i], mark, 1);
  }
  if (loopCount > 0) Glass_BuildPiece(w, loops, loopCount);
  Glass_FreeShape(system, slot);
  return true;
}
