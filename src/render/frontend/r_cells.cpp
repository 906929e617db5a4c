/*
 * Works out which cells of the world a view can see and queues worker jobs for them. From the
 * eye's cell a flood walks through portals: each winding is clipped by the current planes, and
 * what is left gives the planes for the cell behind. Portals wait in a queue, so openings reached
 * by several ways can merge before they are walked. The same walk with a direction in place of an
 * eye fills the shadow table. Progress lives in s_flood and in the portals' own fields, so two
 * floods cannot overlap, and a view's frustum must be set up before its flood.
 */
#include "render/frontend/r_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "render/draw/r_zone_static.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_sun_override.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr uint32_t R_DVAR_HASH_FAR_PLANE = 0x0FD32BD1;
constexpr uint32_t R_DVAR_HASH_NO_CELLS = 0x849AE1AA;
constexpr uint32_t R_DVAR_HASH_ALL_CELLS = 0x667FF7E2;
constexpr uint32_t R_DVAR_HASH_EYE_CELL_ONLY = 0x078832AA;
constexpr uint32_t R_DVAR_HASH_PORTAL_LIMIT = 0x936F6FCE;
constexpr uint32_t R_DVAR_HASH_PRECISE_DEPTH = 0x7C303758;
constexpr uint32_t R_DVAR_HASH_UNCLIPPED_SHADOW_FLOOD = 0x76B79CA0;
constexpr uint32_t R_DVAR_HASH_SUN_CELLS_FROM_TABLE = 0x7B9B0FCF;
constexpr uint32_t GFX_FRUSTUM_KIND_PARTITION = 0x1040;

// The near plane lies this far behind the eye, so a portal the eye is just passing through is not
// clipped away by it.
constexpr float GFX_NEAR_PLANE_BEHIND_EYE = 0.1f;
constexpr float GFX_PORTAL_STAND_IN = 0.125f;  // an eye this close to a portal's plane may stand in it
constexpr int GFX_OPENING_ROOM = GFX_PORTAL_MAX_OPENING_PLANES;
static_assert(GFX_FRUSTUM_MAX_PLANES <= GFX_OPENING_ROOM, "a visit copies its set into one of this size");
constexpr int GFX_PATH_MAX = GFX_PORTAL_QUEUE_MAX;
// Must hold GFX_PORTAL_HULL_BUFFERS buffers of GFX_PORTAL_HULL_MAX_POINTS points, at two floats a
// point; both floods cut it up that way.
constexpr uint64_t GFX_HULL_BLOCK_BYTES = 0x20000;
// Set in a portal's sphereRef when the other 15 bits index the world's portal spheres: 0x8003 is
// sphere 3, while 0x0003 names none.
constexpr uint16_t GFX_PORTAL_SPHERE_BIT = 0x8000;

// A heap entry. The key is worked out once, when the portal is queued, and does not change while
// it waits.
struct QueuedPortal {
  GfxPortal* portal;
  float key;
};

// The state of the flood in progress, together with the per-view results that outlast it: the cell
// sets and frustums of this frame and of the previous one.
struct FloodState {
  GfxCellWorld* world;
  // One bit a cell, most significant bit first: cell 0 is the top bit of word 0. The shadow
  // table's rows and the receiving set use the same order, so they can be combined a word at a
  // time.
  uint32_t cellSets[GFX_MAX_FLOOD_VIEWS][GFX_CELL_SET_WORDS];
  // The set R_MarkCell writes to: a view's cell set during a view flood, or a row of the shadow
  // table while that is built.
  uint32_t* current;
  uint32_t prevCellSets[GFX_MAX_FLOOD_VIEWS][GFX_CELL_SET_WORDS];
  ViewFrustum frustums[GFX_MAX_FLOOD_VIEWS][GFX_FRUSTUM_SLOTS];
  ViewFrustum prevFrustums[GFX_MAX_FLOOD_VIEWS][GFX_FRUSTUM_SLOTS];
  const GfxSceneView* currentView;
  float nearPlane[4];
  float farPlane[4];
  // A binary heap with the smallest key at index 0; the children of entry i are 2i + 1 and 2i + 2.
  QueuedPortal queue[GFX_PORTAL_QUEUE_MAX];
  int queueCount;
  // A stack of unused hull buffers. They point into a scratch block that lasts for one flood, so
  // no portal may keep one after it.
  float (*freeHulls[GFX_PORTAL_HULL_BUFFERS])[2];
  int freeHullCount;
  // The plane sets of the openings. Queued jobs hold pointers into it, so a view flood may reuse
  // an entry only after R_FlushPlanePool has waited for them.
  float planePool[GFX_PORTAL_PLANE_POOL][4];
  int poolUsed;
  const void* glassSystem;
  // Read once per flood: the settings do not change while one runs.
  PortalOpeningSettings opening;
  float fovFactor;
};
FloodState s_flood;

float R_Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The signed distance of the eye from the plane. The eye is homogeneous: with eye[3] = 1 it is a
// point, with eye[3] = 0 a direction, and the plane's offset then drops out. That lets one culling
// test serve both floods.
float R_EyeDistance(const float* plane) {
  const float* eye = R_GetPortalViewParms()->eye;
  return R_Dot3(plane, eye) + plane[3] * eye[3];
}

// Cell 37 goes to word 37 >> 5 = 1, bit 0x80000000 >> 5 = 0x04000000.
void R_MarkCell(int cell) { s_flood.current[cell >> 5] |= 0x80000000u >> (cell & 31); }

// The words of a cell set as the map stores it (its shadow table rows, its receiving set).
uint32_t R_CellWords(const GfxCellWorld* w) { return (w->cellCount + 31) / 32; }

// Portals

// The clamped field-of-view factor of the frame; a flood without a scene (a tool's) keeps the
// plain sign test.
float R_PortalFovFactor() {
  const float f = R_GetFrameLodParms()->fovFactorClamped;
  return f > 0.0f ? f : 1.0f;
}

// Has to run before the first portal of a flood is tested: R_PortalIsCulled reads the factor, and
// the opening planes are built with the settings.
void R_BeginFloodSettings() {
  s_flood.opening = R_GetPortalOpeningSettings();
  s_flood.fovFactor = R_PortalFovFactor();
}

// True if the flood need not go through the portal. The tests run from cheap to dear: flags, the
// side the eye is on, the plane set, then the portal's own view distance. A portal that passes may
// still turn out empty when it is clipped.
bool R_PortalIsCulled(const GfxPortal* portal, const float (*planes)[4], int count) {
  if (portal->flags & (GFX_PORTAL_ON_PATH | GFX_PORTAL_DISABLED)) return true;
  const float sf = R_EyeDistance(portal->plane) * s_flood.fovFactor;
  // Portal normals point into the target cell, so an eye on the positive side is already beyond
  // the portal. An eye exactly on the plane passes; R_VisitCell handles that case.
  if (sf > 0.0f) return true;
  for (int i = 0; i < count; i++) {
    // The winding is rejected only if all its vertices are behind one and the same plane. One that
    // lies outside past a corner, with vertices behind different planes, passes here and is left
    // to the clipping.
    bool allBehind = true;
    for (int v = 0; v < portal->vertexCount && allBehind; v++) {
      allBehind = R_Dot3(planes[i], portal->vertices[v]) + planes[i][3] <= 0.0f;
    }
    if (allBehind) return true;
  }
  // A view distance of 0 means no limit.
  if (portal->viewDistance) {
    const GfxCellWorld* w = s_flood.world;
    const uint32_t sphere = portal->sphereRef & ~GFX_PORTAL_SPHERE_BIT;
    // With a sphere given, an eye outside it does not see through the portal, whatever its
    // distance from the portal's plane.
    if ((portal->sphereRef & GFX_PORTAL_SPHERE_BIT) && sphere < w->portalSphereCount) {
      const float* eye = R_GetPortalViewParms()->eye;
      const GfxPortalSphere& s = w->portalSpheres[sphere];
      const float d[3] = {eye[0] - s.centre[0], eye[1] - s.centre[1], eye[2] - s.centre[2]};
      if (R_Dot3(d, d) > s.radiusSq) return true;
    }
    // sf is zero or negative here. With a view distance of 1000 and a factor of 1, an eye 1200
    // behind the plane has sf = -1200 and the portal is culled; with a factor of 0.5, sf is -600
    // and it stays.
    if (-static_cast<float>(portal->viewDistance) > sf) return true;
  }
  return false;
}

// Whether the eye, projected onto the portal plane's two dominant axes, lies in the winding.
bool R_EyeInPortalWinding(const GfxPortal* portal) {
  const float* n = portal->plane;
  const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  // The axis of the normal's largest component is dropped, as the winding keeps the most area when
  // seen along it. Along another axis it could collapse to a line, and all the cross products
  // would be zero.
  int a = 0, b = 1;  // drop z
  if (!(az >= ax && az >= ay)) {
    if (ay >= ax) {
      a = 2, b = 0;  // drop y
    } else {
      a = 1, b = 2;  // drop x
    }
  }
  const float* eye = R_GetPortalViewParms()->eye;
  bool anyNeg = false, anyPos = false;
  for (int i = 0; i < portal->vertexCount; i++) {
    const float* p = portal->vertices[i];
    const float* q = portal->vertices[i + 1 == portal->vertexCount ? 0 : i + 1];
    // Twice the signed area of the triangle edge p-q and eye. Zero, an eye on the edge's line,
    // sets neither flag, so the border counts as inside.
    const float cross = (q[a] - p[a]) * (eye[b] - p[b]) - (q[b] - p[b]) * (eye[a] - p[a]);
    anyNeg |= cross < 0.0f;
    anyPos |= cross > 0.0f;
  }
  // Inside a convex winding the eye is on one side of every edge, whichever way it winds.
  return !(anyNeg && anyPos);
}

// Gathers the clipped openings of a queued portal as 2D points in its own frame. A portal reached
// by several ways before it is popped collects the points of all of them, and the flood then walks
// the hull around them once.
void R_AddPortalHullPoint(GfxPortal* portal, const float* point) {
  // A null hullPoints means the portal has no buffer yet; it takes one with its first point and
  // returns it in R_FreePortalHull.
  if (!portal->hullPoints) {
    if (s_flood.freeHullCount == 0) Com_Error(ERR_DROP, "more than %i queued portals", GFX_PORTAL_QUEUE_MAX);
    portal->hullPoints = s_flood.freeHulls[--s_flood.freeHullCount];
    portal->hullPointCount = 0;
  }
  // A full buffer is reduced to its convex hull to make room, since inner points add nothing to
  // the opening. If every point is on the hull there is no room to gain, and that is an error.
  if (portal->hullPointCount == GFX_PORTAL_HULL_MAX_POINTS) {
    float hull[GFX_PORTAL_HULL_MAX_POINTS][2];
    const int count = R_ConvexHull2D(portal->hullPoints, GFX_PORTAL_HULL_MAX_POINTS, hull);
    if (count == GFX_PORTAL_HULL_MAX_POINTS) {
      Com_Error(ERR_DROP, "More than %i points on a clipped portal's convex hull\n", GFX_PORTAL_HULL_MAX_POINTS);
    }
    std::memcpy(portal->hullPoints, hull, count * sizeof(hull[0]));
    portal->hullPointCount = static_cast<uint8_t>(count);
  }
  float* slot = portal->hullPoints[portal->hullPointCount++];
  // The coordinate along the normal is not stored: the points lie on the portal's plane, so
  // R_HullTo3D can restore it from the plane's offset.
  slot[0] = R_Dot3(point, portal->axisU);
  slot[1] = R_Dot3(point, portal->axisV);
}

// The winding clipped by the entering plane, the far plane and the plane set; the points left.
int R_ClipPortal(const GfxPortal* portal, const float* enteringPlane, const float (*planes)[4], int count,
                 float (*bufA)[3], float (*bufB)[3], const float (**out)[3]) {
  // The two buffers belong to the caller and take turns. The first cut reads the portal's vertices
  // and writes bufA, the next reads bufA and writes bufB, and so on. If nothing was cut, the
  // result is the portal's own vertex array, so callers must not write to it. It is set only when
  // points are left.
  int n = std::min<int>(portal->vertexCount, GFX_PORTAL_CLIP_MAX_POINTS);
  const float(*points)[3] = portal->vertices;
  float(*spare)[3] = bufA;
  auto clip = [&](const float* plane) {
    const float(*r)[3] = R_ClipPolygonToPlane(points, &n, plane, spare);
    // The spare buffer changes only when the clip wrote to it; otherwise the next clip would write
    // over the points it is reading.
    if (r == spare) spare = spare == bufA ? bufB : bufA;
    points = r;
    return n > 0;
  };
  // Null in the first cell of a directional flood, which was entered through no portal.
  if (enteringPlane && !clip(enteringPlane)) return 0;
  const float* farPlane = R_GetPortalViewParms()->farPlane;
  if (farPlane && !clip(farPlane)) return 0;
  for (int i = 0; i < count; i++) {
    if (!clip(planes[i])) return 0;
  }
  *out = points;
  return n;
}

// False if the clipping left nothing. In that case no hull buffer is taken, and the caller must
// not queue the portal on account of this visit.
bool R_AddClippedPortalPoints(GfxPortal* portal, const float* enteringPlane, const float (*planes)[4], int count) {
  float bufA[GFX_PORTAL_CLIP_MAX_POINTS][3], bufB[GFX_PORTAL_CLIP_MAX_POINTS][3];
  const float(*points)[3] = nullptr;
  const int n = R_ClipPortal(portal, enteringPlane, planes, count, bufA, bufB, &points);
  for (int i = 0; i < n; i++) R_AddPortalHullPoint(portal, points[i]);
  return n > 0;
}

// Puts the portal into the heap by its key. It must not be in there already: R_QueueReachedPortal
// checks the flag set here.
void R_QueuePortal(GfxPortal* portal) {
  if (s_flood.queueCount == GFX_PORTAL_QUEUE_MAX) Com_Error(ERR_DROP, "More than %i queued portals", GFX_PORTAL_QUEUE_MAX);
  // A directional flood has no near plane; a plane of zeros is passed in its place.
  static const float zeroPlane[4] = {0, 0, 0, 0};
  const float* nearPlane = R_GetPortalViewParms()->nearPlane;
  const float key = R_PortalQueueKey(portal->vertices, portal->vertexCount, nearPlane ? nearPlane : zeroPlane);
  portal->flags |= GFX_PORTAL_QUEUED;
  int i = s_flood.queueCount++;
  // Larger parents move down until the new entry's place is found: an entry added at 5 is compared
  // with 2, then with 0. Equal keys do not move.
  while (i > 0) {
    const int parent = (i - 1) / 2;
    if (!(s_flood.queue[parent].key > key)) break;
    s_flood.queue[i] = s_flood.queue[parent];
    i = parent;
  }
  s_flood.queue[i] = {portal, key};
}

// Takes out the portal with the smallest key. The queue must not be empty. The hull stays with the
// portal, and the caller frees it.
GfxPortal* R_PopPortal() {
  GfxPortal* top = s_flood.queue[0].portal;
  // With the flag gone, a way found later can queue the portal again, with a fresh hull.
  top->flags &= ~GFX_PORTAL_QUEUED;
  // The last entry fills the hole at the root: the smaller child moves up into the hole until
  // last's key is no larger than that child's.
  const QueuedPortal last = s_flood.queue[--s_flood.queueCount];
  int i = 0;
  for (;;) {
    int child = 2 * i + 1;
    if (child >= s_flood.queueCount) break;
    if (child + 1 < s_flood.queueCount && s_flood.queue[child].key > s_flood.queue[child + 1].key) child++;
    if (s_flood.queue[child].key >= last.key) break;
    s_flood.queue[i] = s_flood.queue[child];
    i = child;
  }
  // If the popped entry was the only one, there is nothing to put back.
  if (s_flood.queueCount > 0) s_flood.queue[i] = last;
  return top;
}

// Gives the buffer back and clears the pointer. Portals belong to the world and outlive the
// flood's scratch block, so a pointer left here would lead into released memory in the next flood.
void R_FreePortalHull(GfxPortal* portal) {
  if (!portal->hullPoints) return;
  s_flood.freeHulls[s_flood.freeHullCount++] = portal->hullPoints;
  portal->hullPoints = nullptr;
  portal->hullPointCount = 0;
}

// A point (x, y) of the portal's frame stands for -d n + x U + y V.
void R_HullTo3D(const GfxPortal* portal, const float (*hull2d)[2], int k, float (*hull)[3]) {
  // This relies on a unit normal and on unit axes at right angles. For the plane z = 64 facing up,
  // n is (0, 0, 1) with offset -64, and with U = x and V = y the point (3, 5) becomes (3, 5, 64).
  const float* n = portal->plane;
  for (int i = 0; i < k; i++) {
    for (int j = 0; j < 3; j++) {
      hull[i][j] = -n[3] * n[j] + hull2d[i][0] * portal->axisU[j] + hull2d[i][1] * portal->axisV[j];
    }
  }
}

// True if the cell's box lies wholly behind one of the planes. A box outside only past a corner
// counts as in front, so the test may keep too much but does not drop a box that reaches inside.
bool R_BoxBehindAnyPlane(const GfxCell& cell, const float (*planes)[4], int count) {
  for (int i = 0; i < count; i++) {
    const float* p = planes[i];
    // How far the box extends along the plane's normal. For the plane {1, 0, 0, -10}, a centre at
    // x = 4 and a half size of 5 give 4 - 10 + 5 = -1: behind.
    const float reach = std::fabs(p[0]) * cell.halfSize[0] + std::fabs(p[1]) * cell.halfSize[1] +
                        std::fabs(p[2]) * cell.halfSize[2];
    if (R_Dot3(p, cell.centre) + p[3] + reach <= 0.0f) return true;
  }
  return false;
}

// The quick flood

void R_QuickFloodFrom(int cell, const float* enteringPlane, const float (*planes)[4], int count,
                      const float (*extra)[4], int extraCount, uint32_t* local) {
  // Walks on from the cell with the plane set unchanged; only the last portal's opening, in extra,
  // narrows the choice of the next portal. Each step marks a cell not yet in local, so the
  // recursion ends even when portals form loops.
  const GfxCell& c = s_flood.world->cells[cell];
  for (int p = 0; p < c.portalCount; p++) {
    GfxPortal* portal = &c.portals[p];
    const int target = portal->targetCell;
    if (target >= static_cast<int>(s_flood.world->cellCount)) continue;
    // A cell is entered through the first portal that passes the tests; other ways into it are not
    // followed.
    if (local[target >> 5] & (0x80000000u >> (target & 31))) continue;
    if (R_PortalIsCulled(portal, planes, count)) continue;
    bool behindExtra = false;
    for (int e = 0; e < extraCount && !behindExtra; e++) {
      behindExtra = true;
      for (int v = 0; v < portal->vertexCount && behindExtra; v++) {
        behindExtra = R_Dot3(extra[e], portal->vertices[v]) + extra[e][3] <= 0.0f;
      }
    }
    // The opening only rejects portals wholly behind one of its planes. Unlike the precise flood,
    // this one does not clip with it.
    if (behindExtra) continue;
    float bufA[GFX_PORTAL_CLIP_MAX_POINTS][3], bufB[GFX_PORTAL_CLIP_MAX_POINTS][3];
    const float(*left)[3] = nullptr;
    // Only whether something is left matters here. The opening below is built from the whole
    // winding and so is wider than the clipped part.
    if (!R_ClipPortal(portal, enteringPlane, planes, count, bufA, bufB, &left)) continue;
    float opening[GFX_PORTAL_MAX_OPENING_PLANES][4];
    bool large = false;
    const int k = std::min<int>(portal->vertexCount, GFX_PORTAL_CLIP_MAX_POINTS);
    const int n = R_PortalOpeningPlanesWith(s_flood.opening, opening, k, portal->vertices, &large);
    // Without an opening plane there is nothing to test the next portals against, so the cell is
    // not entered.
    if (n < 1) continue;
    local[target >> 5] |= 0x80000000u >> (target & 31);
    R_QuickFloodFrom(target, enteringPlane, planes, count, opening, n, local);
  }
}

void R_FloodCellsQuick(int cell, const float* enteringPlane, const float (*planes)[4], int count, int frustumCount) {
  // The walk uses a set of its own instead of the view's. A cell the view has marked already, seen
  // through another opening, must still get its jobs for these planes.
  uint32_t local[GFX_CELL_SET_WORDS] = {};
  R_QuickFloodFrom(cell, enteringPlane, planes, count, nullptr, 0, local);
  // The set bits in increasing cell order, a word at a time: most of the set is empty.
  const int words = static_cast<int>((s_flood.world->cellCount + 31) / 32);
  for (int w = 0; w < words; w++) {
    // __builtin_clz is undefined for 0, which the loop's condition rules out. In word 1, bits of
    // 0x04000000 give 5 leading zeros, hence cell 32 + 5 = 37.
    for (uint32_t bits = local[w]; bits; bits &= ~(0x80000000u >> __builtin_clz(bits))) {
      const int c = w * 32 + __builtin_clz(bits);
      R_QueueCellJobs(0, c, planes, count, frustumCount);
      R_MarkCell(c);
    }
  }
}

// The portal flood

// Marks the portals on the way to the cell (a chain cut at its first marked portal); their count.
int R_MarkPortalPath(GfxPortal* entering, GfxPortal** path) {
  int count = 0;
  // R_PortalIsCulled rejects marked portals, which keeps a path from going through the same portal
  // twice. A nested visit stops at the portals its caller marked, so each visit records, and later
  // clears, just the ones it marked itself.
  for (GfxPortal* p = entering; p && count < GFX_PATH_MAX && !(p->flags & GFX_PORTAL_ON_PATH); p = p->parent) {
    p->flags |= GFX_PORTAL_ON_PATH;
    path[count++] = p;
  }
  return count;
}

// A portal reached from entering: queued the first time; reached again, it keeps the smaller
// depth and, from another parent, no parent.
void R_QueueReachedPortal(GfxPortal* portal, GfxPortal* entering, int depth) {
  // A queued portal has just received more hull points; the waiting entry serves for both ways.
  // The smaller depth makes a precise visit more likely, as R_PortalFlood compares it with its
  // setting.
  if (portal->flags & GFX_PORTAL_QUEUED) {
    portal->depth = static_cast<uint8_t>(std::min<int>(portal->depth, depth));
    // Two different ways lead here now, and one parent chain cannot describe both. Marking either
    // would wrongly shut its portals for the other.
    if (portal->parent != entering) portal->parent = nullptr;
  } else {
    // The depth is stored in a byte, so it stops at 255.
    portal->depth = static_cast<uint8_t>(std::min(depth, 255));
    portal->parent = entering;
    R_QueuePortal(portal);
  }
}

// Waits for every job that may still read the plane pool, then restarts it.
void R_FlushPlanePool() {
  R_WarnRateLimited(R_WARN_PORTAL_PLANE_BUFFER_FULL);
  // A command whose record points at pool planes has to be in this list, the ones R_QueueCellJobs
  // adds among them. If one were missing, its jobs could read planes that a later opening has
  // overwritten.
  static const int readers[] = {WRKCMD_CELL_DYN_BRUSH, WRKCMD_CELL_DYN_MODEL, WRKCMD_UMBRA_STATIC, WRKCMD_CELL_STATIC,
                                WRKCMD_CELL_SCENE_ENT, WRKCMD_DPVS_ENT_0,     WRKCMD_DPVS_ENT_0 + 1,
                                WRKCMD_DPVS_ENT_0 + 2, WRKCMD_DPVS_ENT_0 + 3, WRKCMD_DPVS_ENT_0 + 4,
                                WRKCMD_DPVS_ENT_0 + 5, WRKCMD_CELL_GLASS};
  for (int type : readers) R_FinishWorkerCmdType(type);
  s_flood.poolUsed = 0;
}

// Room for n planes that queued jobs will read: they stay untouched until the next flush.
float (*R_ReservePoolPlanes(int n))[4] {
  // A request that does not fit in the rest of the pool starts again at its beginning, after the
  // wait. Pointers from earlier calls are then stale, so a caller that goes on working keeps its
  // own copy.
  if (s_flood.poolUsed + n > GFX_PORTAL_PLANE_POOL) R_FlushPlanePool();
  float(*planes)[4] = &s_flood.planePool[s_flood.poolUsed];
  s_flood.poolUsed += n;
  return planes;
}

// planes stay as the cell's jobs were given them. The cell's own tests read a copy of them, grown
// by the entering plane at each portal the eye stands in; the cell behind such a portal gets a
// copy of its own from the pool, so that no set handed to jobs is ever written again.
void R_VisitCell(int cell, GfxPortal* entering, const float* enteringPlane, const float (*planes)[4], int room,
                 int count, int frustumCount, int depth, int precise) {
  // The jobs are queued for each visit, even if the cell is marked already, because each visit may
  // see it through a different opening.
  R_QueueCellJobs(0, cell, planes, count, frustumCount);
  R_MarkCell(cell);
  GfxPortal* path[GFX_PATH_MAX];
  const int pathCount = R_MarkPortalPath(entering, path);
  if (!precise) {
    R_FloodCellsQuick(cell, enteringPlane, planes, count, frustumCount);
  } else {
    // The copy lives on the stack because a nested visit may flush the pool and reuse the entries
    // that planes points to.
    float set[GFX_OPENING_ROOM][4];
    std::memcpy(set, planes, count * sizeof(set[0]));
    const GfxCell& c = s_flood.world->cells[cell];
    for (int i = 0; i < c.portalCount; i++) {
      GfxPortal* portal = &c.portals[i];
      if (portal->targetCell >= s_flood.world->cellCount) continue;
      if (R_PortalIsCulled(portal, set, count)) continue;
      const float s = R_EyeDistance(portal->plane);
      // The distance is between -0.125 and 0 here, as R_PortalIsCulled has rejected the positive
      // side. Planes through the eye and the winding's edges would be nearly or fully degenerate
      // this close, so the cell behind is visited at once with the present planes and not by way
      // of the queue.
      if (s > -GFX_PORTAL_STAND_IN) {
        if (!R_EyeInPortalWinding(portal)) continue;
        // The nested visit then marks this portal alone. Those before it are still marked by this
        // call, which clears them at its end.
        portal->parent = nullptr;
        // When the set is full the entering plane is left out. The set is then wider than it could
        // be, which costs work but hides nothing.
        if (count < room) std::memcpy(set[count++], enteringPlane, 4 * sizeof(float));
        float(*copy)[4] = R_ReservePoolPlanes(count);
        std::memcpy(copy, set, count * sizeof(set[0]));
        R_VisitCell(portal->targetCell, portal, portal->plane, copy, room, count, frustumCount, portal->depth + 1,
                    precise);
        continue;
      }
      // Nothing left after clipping means the portal cannot be seen from here; it gets no hull and
      // is not queued.
      if (!R_AddClippedPortalPoints(portal, enteringPlane, set, count)) continue;
      R_QueueReachedPortal(portal, entering, depth);
    }
  }
  // The marks last for this visit only: the same portals may lie on another path that is walked
  // later.
  for (int i = 0; i < pathCount; i++) path[i]->flags &= ~GFX_PORTAL_ON_PATH;
}

// The view flood. It visits the eye's cell with the frustum's planes, then takes portals from the
// queue by key, turns each hull into opening planes and visits the cell behind. Those visits may
// queue more portals, and the flood ends when none are left or the limit is reached.
void R_PortalFlood(int cell, const float* nearPlane, float (*planes)[4], int count) {
  ScratchBuffer scratch;
  auto* block = static_cast<float(*)[GFX_PORTAL_HULL_MAX_POINTS][2]>(
      Scratch_GetBuffer(Scratch_Begin(&scratch, GFX_HULL_BLOCK_BYTES)));
  for (int i = 0; i < GFX_PORTAL_HULL_BUFFERS; i++) s_flood.freeHulls[i] = block[i];
  s_flood.freeHullCount = GFX_PORTAL_HULL_BUFFERS;
  s_flood.queueCount = 0;
  s_flood.poolUsed = 0;
  R_BeginFloodSettings();
  // The first cell is entered through no portal, so the near plane serves as its entering plane.
  // Its planes are all frustum planes, which is why count is passed twice; the later visits pass a
  // frustum count of 0.
  R_VisitCell(cell, nullptr, nearPlane, planes, GFX_FRUSTUM_MAX_PLANES, count, count, 0, 1);

  const int limit = Dvar_GetIntByHash(R_DVAR_HASH_PORTAL_LIMIT);
  const int preciseDepth = Dvar_GetIntByHash(R_DVAR_HASH_PRECISE_DEPTH);
  int taken = 0;
  while (s_flood.queueCount > 0) {
    GfxPortal* portal = R_PopPortal();
    float hull2d[GFX_PORTAL_HULL_MAX_POINTS][2];
    const int k = R_ConvexHull2D(portal->hullPoints, portal->hullPointCount, hull2d);
    // hull2d holds what is needed from here on. Freeing the buffer before the visit lets that
    // visit use it, even for this same portal.
    R_FreePortalHull(portal);
    if (k == 0) continue;
    // Reaching the limit ends the flood before this portal is entered: a limit of 5 lets four
    // through. Zero or less never matches, so it sets no limit. The portals still waiting are
    // popped one by one, as their queued flags and hull pointers would otherwise carry over into
    // the next flood.
    if (++taken == limit) {
      while (s_flood.queueCount > 0) R_FreePortalHull(R_PopPortal());
      break;
    }
    float hull[GFX_PORTAL_HULL_MAX_POINTS][3];
    R_HullTo3D(portal, hull2d, k, hull);
    // The number of planes is known only after they are built, so room for the largest opening is
    // made first and just the planes built are then taken.
    if (s_flood.poolUsed + GFX_OPENING_ROOM > GFX_PORTAL_PLANE_POOL) R_FlushPlanePool();
    float(*opening)[4] = &s_flood.planePool[s_flood.poolUsed];
    bool large = false;
    const int planeCount = R_PortalOpeningPlanesWith(s_flood.opening, opening, k, hull, &large);
    s_flood.poolUsed += planeCount;
    // With a setting of 2, portals of depth 0 and 1 get a precise visit, and deeper ones only if
    // their opening counts as large. The others go through the quick flood, which does not narrow
    // the planes any further.
    const int precise = portal->depth < preciseDepth ? 1 : (large ? 1 : 0);
    R_VisitCell(portal->targetCell, portal, portal->plane, opening, GFX_OPENING_ROOM, planeCount, 0,
                portal->depth + 1, precise);
  }
  Scratch_End(&scratch);
}

// The flood along a directional light: cells only, no jobs, no frustum.
void R_DirectionalVisitCell(int cell, GfxPortal* entering, const float* enteringPlane, const float (*planes)[4],
                            int count, int depth) {
  // No portal is visited from within the loop here, so the planes stay valid throughout and need
  // no copy; a direction has no near-eye case either.
  R_MarkCell(cell);
  GfxPortal* path[GFX_PATH_MAX];
  const int pathCount = R_MarkPortalPath(entering, path);
  const GfxCell& c = s_flood.world->cells[cell];
  for (int i = 0; i < c.portalCount; i++) {
    GfxPortal* portal = &c.portals[i];
    if (portal->targetCell >= s_flood.world->cellCount || R_PortalIsCulled(portal, planes, count)) continue;
    if (!R_AddClippedPortalPoints(portal, enteringPlane, planes, count)) continue;
    R_QueueReachedPortal(portal, entering, depth);
  }
  for (int i = 0; i < pathCount; i++) path[i]->flags &= ~GFX_PORTAL_ON_PATH;
}

void R_DirectionalFlood(int cell) {
  ScratchBuffer scratch;
  auto* block = static_cast<float(*)[GFX_PORTAL_HULL_MAX_POINTS][2]>(
      Scratch_GetBuffer(Scratch_Begin(&scratch, GFX_HULL_BLOCK_BYTES)));
  for (int i = 0; i < GFX_PORTAL_HULL_BUFFERS; i++) s_flood.freeHulls[i] = block[i];
  s_flood.freeHullCount = GFX_PORTAL_HULL_BUFFERS;
  s_flood.queueCount = 0;
  R_BeginFloodSettings();
  // The start cell has neither an entering plane nor a plane set, so its portals are tested by
  // their flags, side and view distance alone.
  R_DirectionalVisitCell(cell, nullptr, nullptr, nullptr, 0, 0);
  while (s_flood.queueCount > 0) {
    GfxPortal* portal = R_PopPortal();
    float hull2d[GFX_PORTAL_HULL_MAX_POINTS][2];
    const int k = R_ConvexHull2D(portal->hullPoints, portal->hullPointCount, hull2d);
    R_FreePortalHull(portal);
    // A path through more portals than the world has cells goes round a loop: along a
    // direction the openings need not shrink, so such a path would never end.
    if (k == 0 || static_cast<uint32_t>(portal->depth) >= s_flood.world->cellCount) continue;
    float hull[GFX_PORTAL_HULL_MAX_POINTS][3];
    R_HullTo3D(portal, hull2d, k, hull);
    // Each portal's planes are used at once, so they always start the pool.
    const int n = R_PortalOpeningPlanesDirectional(s_flood.planePool, k, hull);
    // The visit finishes with the planes before the next portal is popped, and no job has been
    // given them.
    R_DirectionalVisitCell(portal->targetCell, portal, portal->plane, s_flood.planePool, n, portal->depth + 1);
  }
  Scratch_End(&scratch);
}

// Used when the portals are not to decide: all cells are marked and get the view's frustum, and
// the jobs do the rest of the culling.
void R_QueueEveryCell(const ViewFrustum* frustum) {
  const int count = static_cast<int>(frustum->planeCount);
  for (int c = 0; c < static_cast<int>(s_flood.world->cellCount); c++) {
    R_QueueCellJobs(0, c, frustum->planes, count, count);
    R_MarkCell(c);
  }
}

}  // namespace

namespace {

// The normal need not have unit length: (0, 0, 2) passes. Zero, infinite and NaN normals are
// refused, and so are those whose squared length overflows.
bool R_PlaneIsUsable(const float* normal, float dist) {
  const float lenSq = R_Dot3(normal, normal);
  return std::isfinite(lenSq) && lenSq > 0.0f && std::isfinite(dist);
}

// What a and b stand for depends on the message: a tree position, a cell and portal, or a value
// and its limit.
void R_RefuseCellWorld(const GfxCellWorld* w, const char* what, int a, int b) {
  Com_Error(ERR_DROP, "map %s: %s (%i, %i)", w->name ? w->name : "?", what, a, b);
}

// Reads the subtree at pos as the packed form lays it out (a node, its front subtree, then its
// back subtree) and returns where it ends; each entry is read once.
uint32_t R_CheckLookupSubtree(const GfxCellWorld* w, uint32_t pos, int depth) {
  // A value up to cellCount is a leaf; a larger one names a plane, and the entry after it holds
  // the distance to the back subtree. With two cells, {3, 3, 1, 2} is plane 0 with its front leaf
  // at 2 and its back leaf at 0 + 3. The checks rely on R_RefuseCellWorld not returning.
  if (pos >= w->lookupTreeSize) R_RefuseCellWorld(w, "cell lookup link past the tree", int(pos), 0);
  const uint32_t v = w->lookupTree[pos];
  if (v <= w->cellCount) return pos + 1;  // a leaf
  const uint32_t plane = v - (w->cellCount + 1);
  if (plane >= w->lookupPlaneCount) R_RefuseCellWorld(w, "cell lookup node names no plane", int(pos), int(plane));
  // Limits the recursion here.
  if (depth >= GFX_CELL_TREE_MAX_DEPTH) R_RefuseCellWorld(w, "cell lookup tree too deep", int(pos), depth);
  if (pos + 1 >= w->lookupTreeSize) R_RefuseCellWorld(w, "cell lookup node cut short", int(pos), 0);
  const uint32_t back = w->lookupTree[pos + 1];
  // The front subtree has to end exactly where the back link points. That rules out overlaps, gaps
  // and links that lead backwards.
  if (R_CheckLookupSubtree(w, pos + 2, depth + 1) != pos + back) {
    R_RefuseCellWorld(w, "cell lookup back link does not follow the front subtree", int(pos), int(back));
  }
  return R_CheckLookupSubtree(w, pos + back, depth + 1);
}

void R_CheckLookupTree(const GfxCellWorld* w) {
  if (!w->lookupTree || w->lookupTreeSize == 0) R_RefuseCellWorld(w, "no cell lookup tree", 0, 0);
  R_CheckLookupSubtree(w, 0, 0);
  // All planes are checked, whether or not a node of the tree names them.
  for (uint32_t i = 0; i < w->lookupPlaneCount; i++) {
    if (!R_PlaneIsUsable(w->lookupPlanes[i].normal, w->lookupPlanes[i].dist)) {
      R_RefuseCellWorld(w, "cell lookup plane is not a plane", int(i), 0);
    }
  }
}

void R_CheckPortals(const GfxCellWorld* w) {
  for (uint32_t c = 0; c < w->cellCount; c++) {
    const GfxCell& cell = w->cells[c];
    for (int p = 0; p < cell.portalCount; p++) {
      const GfxPortal& portal = cell.portals[p];
      if (portal.targetCell >= w->cellCount) R_RefuseCellWorld(w, "portal leads past the cells", int(c), p);
      // A winding needs three points to enclose an area, and its points have to fit into a hull
      // buffer.
      if (portal.vertexCount < 3 || portal.vertexCount > GFX_PORTAL_HULL_MAX_POINTS || !portal.vertices) {
        R_RefuseCellWorld(w, "portal winding count", int(c), p);
      }
      if (!R_PlaneIsUsable(portal.plane, portal.plane[3])) R_RefuseCellWorld(w, "portal plane is not a plane", int(c), p);
      // (U, V, n) must be right-handed, or the opening planes face out and cull everything.
      float uv[3];
      Vec3_Cross(portal.axisU, portal.axisV, uv);
      // Written as a negated comparison so that NaN is refused too, along with axes that are
      // parallel or zero.
      if (!(R_Dot3(uv, portal.plane) > 0.0f)) R_RefuseCellWorld(w, "portal frame is left-handed", int(c), p);
      // Without the sphere bit the lower bits are not used as an index, so they are not checked.
      if ((portal.sphereRef & GFX_PORTAL_SPHERE_BIT) &&
          (portal.sphereRef & ~GFX_PORTAL_SPHERE_BIT) >= w->portalSphereCount) {
        R_RefuseCellWorld(w, "portal sphere past the table", int(c), p);
      }
    }
  }
}

}  // namespace

// Takes over a world after checking it; null clears the world. The pointer is stored last, so the
// floods do not see a world before its checks are done.
void R_SetCellWorld(GfxCellWorld* world) {
  if (world) {
    // The cell sets have a fixed size, and R_FloodCellsUnclipped keeps a stack of GFX_MAX_CELLS
    // entries; a larger world would write past both.
    if (world->cellCount > GFX_MAX_CELLS) R_RefuseCellWorld(world, "too many cells", int(world->cellCount), GFX_MAX_CELLS);
    R_CheckLookupTree(world);
    R_CheckPortals(world);
  }
  s_flood.world = world;
}

const GfxCellWorld* R_GetCellWorld() { return s_flood.world; }

void R_SetCellGlassSystem(const void* glassSystem) { s_flood.glassSystem = glassSystem; }

// Slot 0 is the view's own frustum; the slots from 1 on are filled by R_SetPartitionFrustum. The
// pointer leads into the live state, which the next set-up overwrites.
ViewFrustum* R_GetViewFrustum(int viewIndex, int slot) { return &s_flood.frustums[viewIndex][slot]; }

// Sets the eye and the near and far planes that portals are tested with. The plane pointers lead
// into s_flood, so a call for another view replaces the planes of the one before.
void R_SetPortalViewParms(const GfxSceneViewParms* view, float farDistance) {
  PortalViewParms* v = R_GetPortalViewParms();
  const float* o = view->parms.origin;
  const float* f = view->parms.axis[0];
  std::memcpy(v->eye, o, 3 * sizeof(float));
  v->eye[3] = 1.0f;
  v->directional = false;
  s_flood.nearPlane[0] = f[0];
  s_flood.nearPlane[1] = f[1];
  s_flood.nearPlane[2] = f[2];
  // The plane keeps what lies ahead of it. Looking along +x from x = 10, the offset is 0.1 - 10 =
  // -9.9, so the plane crosses x = 9.9.
  s_flood.nearPlane[3] = GFX_NEAR_PLANE_BEHIND_EYE - R_Dot3(f, o);
  v->nearPlane = s_flood.nearPlane;
  const float setting = Dvar_GetFloatByHash(R_DVAR_HASH_FAR_PLANE);
  // A setting other than 0 overrides the distance passed in. A negative one thereby turns the far
  // plane off, as does a distance of 0 or less without a setting.
  const float d = setting != 0.0f ? setting : farDistance;
  if (d > 0.0f) {
    s_flood.farPlane[0] = -f[0];
    s_flood.farPlane[1] = -f[1];
    s_flood.farPlane[2] = -f[2];
    // The plane faces back towards the eye: looking along +x from x = 10 with d = 1000, it keeps
    // points up to x = 1010.
    s_flood.farPlane[3] = d + R_Dot3(f, o);
    v->farPlane = s_flood.farPlane;
  } else {
    v->farPlane = nullptr;
  }
}

// Builds the view's frustum in a fixed order: four side planes, the near plane and, if there is
// one, the far plane at the end. R_CopyViewSidePlanes takes the first four, and
// R_ViewCellVisibility drops the last one to leave out the far plane, so the order must stay.
void R_SetupViewFrustum(const GfxSceneViewParms* view, int viewIndex, float farDistance) {
  ViewFrustum* fr = &s_flood.frustums[viewIndex][0];
  fr->kind = 0;
  PortalViewParms* v = R_GetPortalViewParms();
  // The view's matrix takes positions less the origin; the kept one takes world positions.
  const GfxMatrix& vp = view->parms.viewProjectionMatrix;
  std::memcpy(v->viewProj, vp.m, sizeof(v->viewProj));
  const float* o = view->parms.origin;
  // Moves the origin into the matrix: (x - o) times the old matrix equals x times the new one, and
  // only the translation row differs between the two.
  for (int j = 0; j < 4; j++) v->viewProj[3][j] = -o[0] * vp.m[0][j] - o[1] * vp.m[1][j] - o[2] * vp.m[2][j] + vp.m[3][j];
  std::memcpy(v->invViewProj, view->inverseViewProjectionWithOrigin.m, sizeof(v->invViewProj));
  // The clip-space bounds w - x >= 0, w + x >= 0, w - y >= 0 and w + y >= 0. Each row picks the
  // matrix columns that add up to a world-space plane with its inside on the positive side.
  static const float coefficients[4][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}};
  for (int p = 0; p < 4; p++) {
    float plane[4];
    for (int row = 0; row < 4; row++) {
      plane[row] = 0.0f;
      for (int j = 0; j < 4; j++) plane[row] += v->viewProj[row][j] * coefficients[p][j];
    }
    // A unit normal makes the plane's value a distance in world units.
    const float len = std::sqrt(R_Dot3(plane, plane));
    for (int k = 0; k < 4; k++) fr->planes[p][k] = plane[k] / len;
  }
  // Has to come before the near and far planes are copied below, as it computes them for this
  // view.
  R_SetPortalViewParms(view, farDistance);
  fr->planeCount = 4;
  std::memcpy(fr->planes[fr->planeCount++], v->nearPlane, 4 * sizeof(float));
  if (v->farPlane) std::memcpy(fr->planes[fr->planeCount++], v->farPlane, 4 * sizeof(float));
}

void R_CopyViewSidePlanes(int viewIndex, float (*out)[4]) {
  std::memcpy(out, s_flood.frustums[viewIndex][0].planes, 4 * sizeof(out[0]));
}

// The cell at a point, or -1 if there is no world or the point is in no cell. With two cells and
// the tree {3, 3, 1, 2}, a point in front of plane 0 reads entry 2, value 1, cell 0; one behind it
// reads entry 3, value 2, cell 1. A leaf value of 0 gives -1.
int R_CellForPoint(const float* point) {
  const GfxCellWorld* w = s_flood.world;
  if (!w || !w->lookupTree) return -1;
  const uint32_t leafLimit = w->cellCount + 1;
  uint32_t pos = 0;
  // Links only go forward, so the walk ends within the tree.
  while (pos < w->lookupTreeSize) {
    const uint32_t v = w->lookupTree[pos];
    if (v < leafLimit) return static_cast<int>(v) - 1;
    const uint32_t planeIndex = v - leafLimit;
    if (planeIndex >= w->lookupPlaneCount || pos + 1 >= w->lookupTreeSize) return -1;
    const GfxCellLookupPlane& plane = w->lookupPlanes[planeIndex];
    // Lookup planes store their distance, which is subtracted; portal and frustum planes store an
    // offset that is added.
    const float d = R_Dot3(plane.normal, point) - plane.dist;
    // A point exactly on the plane goes to the back side.
    const uint32_t next = d > 0.0f ? pos + 2 : pos + w->lookupTree[pos + 1];
    if (next <= pos) return -1;
    pos = next;
  }
  return -1;
}

// The records carry the plane pointer and not the planes, so the caller has to keep them unchanged
// until the jobs are done. The counts are narrowed to smaller integers in the records.
void R_QueueCellJobs(int viewType, int cell, const float (*planes)[4], int count, int frustumCount) {
  const GfxCellWorld* w = s_flood.world;
  const GfxCellStaticCmd stat = {planes, w->cellStatic ? w->cellStatic[cell] : nullptr, static_cast<uint8_t>(count),
                                 static_cast<uint8_t>(frustumCount), static_cast<uint16_t>(viewType)};
  R_AddWorkerCmd(WRKCMD_CELL_STATIC, &stat);
  const GfxCellEntCmd ent = {planes, static_cast<uint32_t>(cell), static_cast<uint8_t>(count),
                             static_cast<uint8_t>(frustumCount), static_cast<uint16_t>(viewType)};
  R_AddWorkerCmd(WRKCMD_CELL_DYN_MODEL, &ent);
  R_AddWorkerCmd(WRKCMD_CELL_SCENE_ENT, &ent);
  R_AddWorkerCmd(WRKCMD_CELL_DYN_BRUSH, &ent);
  // Glass is handled for view type 0 alone, which the camera's flood passes; the sun's partitions
  // pass 1 and up.
  if (viewType == 0) {
    const float* eye = R_GetPortalViewParms()->eye;
    const GfxCellGlassCmd glass = {planes,
                                   static_cast<uint16_t>(count),
                                   static_cast<uint16_t>(cell),
                                   {eye[0], eye[1], eye[2]},
                                   s_flood.glassSystem};
    R_AddWorkerCmd(WRKCMD_CELL_GLASS, &glass);
  }
}

// Fills the view's cell set and queues the jobs of its cells. The frustum and the portal view must
// already be set up for this view, as the flood starts from both.
void R_SetupCellVisibility(const float* origin, int viewIndex) {
  uint32_t* set = s_flood.cellSets[viewIndex];
  // Cleared before the early return, so that without a world the view sees no cells instead of
  // those of an earlier frame.
  std::memset(set, 0, sizeof(s_flood.cellSets[0]));
  s_flood.current = set;
  if (!s_flood.world || Dvar_GetBoolByHash(R_DVAR_HASH_NO_CELLS)) return;
  ViewFrustum* frustum = &s_flood.frustums[viewIndex][0];
  const int cell = R_CellForPoint(origin);
  // An origin outside all cells gives the flood no place to start. Every cell is then taken, so
  // nothing goes missing.
  if (cell < 0 || Dvar_GetBoolByHash(R_DVAR_HASH_ALL_CELLS)) {
    R_QueueEveryCell(frustum);
    return;
  }
  const int count = static_cast<int>(frustum->planeCount);
  if (Dvar_GetBoolByHash(R_DVAR_HASH_EYE_CELL_ONLY)) {
    // This drops the portal view's far plane only; the frustum planes handed to the jobs stay as
    // they are.
    R_GetPortalViewParms()->farPlane = nullptr;
    R_QueueCellJobs(0, cell, frustum->planes, count, count);
    R_MarkCell(cell);
    return;
  }
  R_PortalFlood(cell, R_GetPortalViewParms()->nearPlane, frustum->planes, count);
}

const uint32_t* R_GetViewCellSet(int viewIndex) { return s_flood.cellSets[viewIndex]; }

// The cell is not checked against the cell count; a caller with the -1 of R_CellForPoint has to
// test for it first.
bool R_CellVisibleInView(int cell, int viewIndex) {
  return s_flood.cellSets[viewIndex][cell >> 5] & (0x80000000u >> (cell & 31));
}

bool R_CellVisiblePreviousFrame(int cell, int viewIndex) {
  return s_flood.prevCellSets[viewIndex][cell >> 5] & (0x80000000u >> (cell & 31));
}

// Has to run before the next frame's set-up clears and refills the sets, or the previous frame's
// result is lost.
void R_SavePreviousCellVisibility() { std::memcpy(s_flood.prevCellSets, s_flood.cellSets, sizeof(s_flood.cellSets)); }
void R_SavePreviousViewFrustums() { std::memcpy(s_flood.prevFrustums, s_flood.frustums, sizeof(s_flood.frustums)); }
const ViewFrustum* R_GetPreviousViewFrustum(int viewIndex, int slot) { return &s_flood.prevFrustums[viewIndex][slot]; }

void R_SetPartitionFrustum(const GfxFrustumSource* source, const float (*planes)[4], int planesToCopy, int planeCount,
                           int partition, int viewIndex) {
  // Partition 0 goes to slot 1, because slot 0 holds the view's own frustum.
  ViewFrustum* fr = &s_flood.frustums[viewIndex][partition + 1];
  fr->kind = GFX_FRUSTUM_KIND_PARTITION;
  // Both counts are held to the room in the frustum. Planes past the copied ones keep what the
  // slot held before.
  const int copy = std::min(planesToCopy, GFX_FRUSTUM_MAX_PLANES);
  std::memcpy(fr->planes, planes, copy * sizeof(fr->planes[0]));
  fr->planeCount = static_cast<uint32_t>(std::min(planeCount, GFX_FRUSTUM_MAX_PLANES));
  std::memcpy(fr->values, source->values, sizeof(fr->values));
  fr->sourceWord = source->word;
}

// Runs a view's whole visibility step. The order counts: glass visibility is reset before the
// flood queues the jobs that decide it, and the glass draw jobs are queued after the flood.
void R_ViewCellVisibility(const GfxSceneView* view, int viewIndex, const void* wrapperArg) {
  // The occlusion wrapper and the light-grid patches hook in here once built.
  (void)wrapperArg;
  s_flood.currentView = view;
  // The glass's draw modes are decided afresh by this frame's "cell glass" jobs.
  if (viewIndex == 0) g_rClientGame.glassClearVisibility();
  // The culling view's eye, which the frustum set-up left in the portal view.
  const float* eye = R_GetPortalViewParms()->eye;
  const float origin[3] = {eye[0], eye[1], eye[2]};
  // The eye's zone of static models, against the camera's planes without the far one.
  const ViewFrustum& camera = s_flood.frustums[viewIndex][0];
  if (R_GetPortalViewParms()->farPlane && camera.planeCount > 0) {
    // With a far plane set, it is the last one of the camera's frustum, so one less than the count
    // leaves it out: five of six planes.
    R_CullZoneStaticModels(origin, camera.planes, static_cast<int>(camera.planeCount) - 1);
  }
  R_SetupCellVisibility(origin, viewIndex);
  if (viewIndex == 0) g_rClientGame.glassQueueDrawJobs(origin);
}

// Mode 1 always answers yes and mode 2 no. In other modes the view needs a sun, and one of the
// cells it sees must be in the receiving set. This reads the view's cell set, so the view's flood
// has to come first.
bool R_ViewSeesShadowCells(const GfxSceneView* view) {
  if (view->sunShadowMode == 1) return true;
  if (view->sunShadowMode == 2 || R_GetSunLightIndex(view) == 0 || !s_flood.world) return false;
  const uint32_t* seen = s_flood.cellSets[view->viewIndex];
  const uint32_t* receiving = s_flood.world->shadowReceivingCells;
  if (!receiving) return false;
  for (uint32_t w = 0; w < R_CellWords(s_flood.world); w++) {
    if (seen[w] & receiving[w]) return true;
  }
  return false;
}

// Queues only the static jobs, by box against exactly four planes, without portals and without
// marking cells. The planes must outlive the jobs.
void R_QueueCellStaticInPlanes(const float (*planes)[4], int viewType) {
  if (!s_flood.world) return;
  for (int c = 0; c < static_cast<int>(s_flood.world->cellCount); c++) {
    if (R_BoxBehindAnyPlane(s_flood.world->cells[c], planes, 4)) continue;
    const GfxCellStaticCmd cmd = {planes, s_flood.world->cellStatic ? s_flood.world->cellStatic[c] : nullptr, 4, 4,
                                  static_cast<uint16_t>(viewType)};
    R_AddWorkerCmd(WRKCMD_CELL_STATIC, &cmd);
  }
}

void R_QueueSunShadowCells(int partition, int viewIndex) {
  // partition is the frustum slot itself here, so partition 0 of R_SetPartitionFrustum is 1 in
  // this call. Slot 0, the view's own frustum, is refused.
  if (!s_flood.world || partition < 1 || partition >= GFX_FRUSTUM_SLOTS) return;
  const ViewFrustum* fr = &s_flood.frustums[viewIndex][partition];
  const int count = static_cast<int>(fr->planeCount);
  uint32_t cells[GFX_CELL_SET_WORDS];
  const int cellCount = static_cast<int>(s_flood.world->cellCount);
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_SUN_CELLS_FROM_TABLE) || !s_flood.world->cellShadowTable) {
    // Without the table all cells are candidates, and the box test below does the sorting out.
    // Bits past the cell count do no harm, as the loop stops there.
    std::memset(cells, 0xFF, sizeof(cells));
  } else {
    // The cells that can cast into what the view sees.
    std::memset(cells, 0, sizeof(cells));
    const uint32_t* seen = s_flood.cellSets[viewIndex];
    for (int c = 0; c < cellCount; c++) {
      if (!(seen[c >> 5] & (0x80000000u >> (c & 31)))) continue;
      const uint32_t words = R_CellWords(s_flood.world);
      // Row c holds the cells reached from c along the sun lights. If the view sees cells 2 and 5,
      // the candidates are the union of rows 2 and 5.
      const uint32_t* row = s_flood.world->cellShadowTable + c * words;
      for (uint32_t w = 0; w < words; w++) cells[w] |= row[w];
    }
  }
  for (int c = 0; c < cellCount; c++) {
    if (!(cells[c >> 5] & (0x80000000u >> (c & 31)))) continue;
    if (R_BoxBehindAnyPlane(s_flood.world->cells[c], fr->planes, count)) continue;
    R_QueueCellJobs(partition, c, fr->planes, count, count);
  }
}

// Marks all cells connected to this one by portals, whatever their geometry. It writes into
// s_flood.current, which the caller must have set, and it does not enter cells already marked
// there.
void R_FloodCellsUnclipped(int cell) {
  // Depth first with a stack of its own: a map's portal graph may be a long chain.
  int stack[GFX_MAX_CELLS];
  int depth = 0;
  const int cellCount = static_cast<int>(s_flood.world->cellCount);
  R_MarkCell(cell);
  stack[depth++] = cell;
  while (depth > 0) {
    const GfxCell& c = s_flood.world->cells[stack[--depth]];
    for (int p = 0; p < c.portalCount; p++) {
      const int target = c.portals[p].targetCell;
      if (target >= cellCount || (s_flood.current[target >> 5] & (0x80000000u >> (target & 31)))) continue;
      // Marking a cell when it is pushed, not when it is popped, puts it on the stack at most
      // once; that is why GFX_MAX_CELLS entries are enough.
      R_MarkCell(target);
      stack[depth++] = target;
    }
  }
}

// Fills one row per cell with the cells reached from it along the directions of the sun lights. A
// nonzero force rules out the unclipped flood, which otherwise needs both a prebuilt map and its
// setting.
void R_BuildCellShadowTable(int force) {
  GfxCellWorld* w = s_flood.world;
  if (!w || !w->cellShadowTable) return;
  const uint32_t words = R_CellWords(w);
  // The product is formed in size_t, so it does not wrap at 32 bits on a 64-bit build.
  std::memset(w->cellShadowTable, 0, size_t{w->cellCount} * words * sizeof(uint32_t));
  PortalViewParms* v = R_GetPortalViewParms();
  // The floods below replace the eye and planes of the portal view with a direction; the view's
  // own values are put back at the end.
  const PortalViewParms saved = *v;
  const bool unclipped = !force && w->prebuilt && Dvar_GetBoolByHash(R_DVAR_HASH_UNCLIPPED_SHADOW_FLOOD);
  for (uint32_t light = 0; light < w->sunLightCount; light++) {
    // With a fourth component of 0 this is a point infinitely far back along the light's
    // direction. R_PortalIsCulled then lets through the portals whose normal does not point
    // against that direction.
    for (int k = 0; k < 3; k++) v->eye[k] = -w->sunLightDirs[light][k];
    v->eye[3] = 0.0f;
    v->directional = true;
    v->nearPlane = nullptr;
    v->farPlane = nullptr;
    for (uint32_t r = 0; r < w->cellCount; r++) {
      // Marks go straight into the cell's row. It is not cleared between lights, so it ends up as
      // the union over all of them. R_SetupCellVisibility points current at a view's set again
      // before the next view flood.
      s_flood.current = w->cellShadowTable + r * words;
      if (unclipped) {
        R_FloodCellsUnclipped(static_cast<int>(r));
      } else {
        R_DirectionalFlood(static_cast<int>(r));
      }
    }
  }
  *v = saved;
}

void R_RebuildCellShadowTable() { R_BuildCellShadowTable(0); }

// Marks the cells where a static model is lit by one of the suns; R_ViewSeesShadowCells reads the
// result. It takes the lighting keys from the world's visibility block, so that has to be set
// first for a real answer.
void R_BuildShadowReceivingCells() {
  const GfxCellWorld* world = s_flood.world;
  if (!world || !world->shadowReceivingCells) return;
  std::memset(world->shadowReceivingCells, 0, R_CellWords(world) * sizeof(uint32_t));
  const uint32_t suns = world->sunLightCount;
  const GfxWorldVisData* vis = R_GetWorldVisData();
  // Without sun lights the set stays empty, as cleared above.
  if (!suns) return;
  // A map without its static models' lighting keys cannot tell which cells the sun reaches:
  // every cell may receive its shadow.
  if (!vis || !vis->staticModelLightingKeys) {
    for (uint32_t c = 0; c < world->cellCount; c++) world->shadowReceivingCells[c >> 5] |= 0x80000000u >> (c & 31);
    return;
  }
  if (!world->cellStatic) return;
  for (uint32_t c = 0; c < world->cellCount; c++) {
    const auto* root = static_cast<const GfxCellStaticNode*>(world->cellStatic[c]);
    // Roots the visibility block checked: inside its node array.
    if (!root || root < vis->nodes || root >= vis->nodes + vis->nodeCount) continue;
    for (uint32_t k = 0; k < root->staticModelCount; k++) {
      const uint32_t model = vis->staticModelIndices[root->staticModelStart + k];
      // The shift and the 18-bit mask take bits 6 to 23 of the key's second word: a word of 0x80
      // gives light set 2.
      const uint32_t lightSet = static_cast<uint32_t>(vis->staticModelLightingKeys[model][1] >> 6) & 0x3FFFF;
      // Sets 1 to suns stand for the sun lights; 0 and larger values do not. With two suns, a set
      // of 2 counts and 3 does not.
      if (lightSet >= 1 && lightSet <= suns) {
        world->shadowReceivingCells[c >> 5] |= 0x80000000u >> (c & 31);
        // One such model is enough to mark the cell.
        break;
      }
    }
  }
}
