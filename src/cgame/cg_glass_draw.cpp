// What the renderer asks of the glass: per-frame visibility cleared and decided per visible
// cell, a shape's material, the shapes near a light and a shape's triangles.

#include <cmath>
#include <cstring>

#include "cgame/cg_glass_local.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_workers.h"

namespace {

void Sub3(const float* a, const float* b, float* out) {
  out[0] = a[0] - b[0], out[1] = a[1] - b[1], out[2] = a[2] - b[2];
}
float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The visibility mode of one shape seen through a cell's planes: 0 hidden, bit 0 faces, bit 1
// rim.
uint8_t GlassCellMode(const GlassSystem* s, uint32_t slot, const float (*planes)[4], uint32_t planeCount,
                      const float* eye) {
  const GlassPose& pose = s->poses[slot];
  const float r = pose.radius, t = s->slotThickness[slot];
  // The pane is treated as a disc in a slab: r reaches its farthest point and t is the half
  // thickness, so f is the squared radius within the pane's plane.
  const float f = r * r - t * t;
  float d[3];
  Sub3(pose.origin, eye, d);
  const float d2 = Dot3(d, d);
  // Compares squares to avoid a root. The cut lies at about 377 times the disc's radius: with f =
  // 2500 (radius 50) the shape is hidden beyond roughly 18800 units.
  if (d2 * 7.046154e-06f > f) return 0;  // too small for its distance
  float axis[3][3];
  Glass_PoseAxis(&pose, axis);
  const float* n = axis[2];
  for (uint32_t p = 0; p < planeCount; p++) {
    const float sn = Dot3(planes[p], n);
    // The signed distance of the centre from the plane, moved outwards by what the slab's
    // thickness adds along the plane's normal.
    const float e = Dot3(planes[p], pose.origin) + planes[p][3] + std::fabs(sn) * t;
    // The disc reaches sqrt(f * (1 - sn * sn)) along the plane's normal. Multiplying e by its own
    // magnitude squares it but keeps the sign, so no root is needed. With f = 2500 and sn = 0.6
    // the reach is 40: e = -45 gives -2025 < -1600 and is hidden, e = -30 gives -900 and stays.
    if (e * std::fabs(e) < -f * (1.0f - sn * sn)) return 0;
  }
  uint8_t mode = 3;
  // An eye within or just outside the shape's radius skips the size tests and keeps both bits.
  if (d2 - f > 1.0f) {
    // The limit grows with the squared distance, as apparent size shrinks. For r = 50 at 1000
    // units k is about 1324, so the faces go once the eye is within about 26 units of the pane's
    // plane. Both bits may be cleared, which hides the shape.
    const float k = (d2 - f) * 0.0013272297f;
    const float nd = Dot3(n, d);
    if (r * std::fabs(nd) < k) mode &= ~1;             // seen nearly edge-on
    if ((d2 - nd * nd) * t * t < k * k) mode &= ~2;     // too thin to see
  }
  return mode;
}

void GlassCellGlassWorkerCmd(const void* record) {
  // The queued record arrives as untyped bytes and is copied into a proper command before its
  // fields are read.
  GfxCellGlassCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  Glass_CellGlassJob(&cmd);
}

}  // namespace

// Has to run before a frame's cell jobs, since they skip every slot whose mode is already set.
void Glass_ClearVisibility() {
  GlassSystem* s = Glass_GetSystem();
  if (!s || !s->loaded || !s->visibility) return;
  // Clears whole blocks of 16 bytes, for example 112 for a capacity of 100, so the array must be
  // allocated with that rounding.
  std::memset(s->visibility, 0, (s->capacity + 15) & ~15u);
}

void Glass_CellGlassJob(const GfxCellGlassCmd* job) {
  GlassSystem* s = static_cast<GlassSystem*>(const_cast<void*>(job->glassSystem));
  if (!s || !s->loaded || job->cell >= s->cellCount) return;
  const uint32_t* row = s->cellMasks + size_t{job->cell} * s->maskWords;
  for (uint32_t w = 0; w < s->maskWords; w++) {
    // Only shapes both listed for the cell and live are visited. The loop condition also keeps
    // __builtin_clz from a zero argument, for which its result is undefined.
    for (uint32_t bits = row[w] & s->liveMask[w]; bits;) {
      const uint32_t lead = static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(0x80000000u >> lead);
      // Slots count from the highest bit down: in word 1, the bit 0x20000000 has two zeros before
      // it and means slot 34.
      const uint32_t slot = w * 32 + lead;
      // The first cell that sees a shape decides its mode.
      if (slot >= s->capacity || s->visibility[slot]) continue;
      const uint8_t mode = GlassCellMode(s, slot, job->planes, job->planeCount, job->eye);
      if (mode) s->visibility[slot] = mode;
    }
  }
}

void Glass_BindRendererJobs() { R_SetWorkerCmdHandler(WRKCMD_CELL_GLASS, GlassCellGlassWorkerCmd); }

const Material* Glass_GetShapeMaterial(uint32_t slot) {
  const GlassSystem* s = Glass_GetSystem();
  if (!s || !Glass_IsLive(s, slot)) return nullptr;
  return s->defs[s->shapes[slot].defIndex].intactMaterial;
}

// Returns false only when a further shape matches and the array is full; the first max slots are
// then still valid. With no glass loaded it succeeds with none found.
bool Glass_FindShapesInSphere(const float* centre, float radius, uint16_t* slots, uint32_t max, uint32_t* count) {
  *count = 0;
  const GlassSystem* s = Glass_GetSystem();
  if (!s || !s->loaded) return true;
  uint16_t live[GLASS_MAX_SHAPES];
  const uint32_t n = Glass_CollectLive(s, live);
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t slot = live[i];
    if (s->shapes[slot].flags & (GLASS_SHAPE_PHYSICS | GLASS_SHAPE_FALLING)) continue;
    const GlassPose& pose = s->poses[slot];
    float d[3];
    Sub3(pose.origin, centre, d);
    const float reach = radius + pose.radius;
    if (Dot3(d, d) > reach * reach) continue;
    float axis[3][3];
    Glass_PoseAxis(&pose, axis);
    // The sphere test above is coarse for a flat pane, so the distance from its plane is tested
    // too. A pane of radius 50 and thickness 1 lying 60 units straight ahead of a light of radius
    // 20 passes the first test (60 < 70) and fails here (60 > 21).
    if (std::fabs(Dot3(d, axis[2])) > radius + s->slotThickness[slot]) continue;
    if (*count >= max) return false;
    slots[(*count)++] = static_cast<uint16_t>(slot);
  }
  return true;
}

// Appends to the arrays: both counts come in as the fill so far and go out advanced. On failure
// they are put back, though entries beyond them may have been written.
bool Glass_GetShapeTriangles(uint32_t slot, const float* direction, float (*positions)[3], uint32_t maxPositions,
                             uint32_t* positionCount, uint16_t* indices, uint32_t maxIndices, uint32_t* indexCount,
                             float* normal) {
  const GlassSystem* s = Glass_GetSystem();
  if (!s || !Glass_IsLive(s, slot)) return false;
  const uint32_t firstPosition = *positionCount, firstIndex = *indexCount;
  // Freed at the single exit below, so a return added in between would leak it.
  GlassShapeView* view = new GlassShapeView;
  Glass_ReadShape(s, slot, view);
  const GlassPose& pose = s->poses[slot];
  float axis[3][3];
  Glass_PoseAxis(&pose, axis);
  std::memcpy(normal, axis[2], sizeof(float) * 3);
  // Section A and B vertices: the outline, then the inner loops'.
  uint32_t planar = view->outlineCount;
  for (uint32_t l = 0; l < view->loopCount; l++) planar += view->loops[l].count;
  // The second limit keeps every position reachable by a 16-bit index.
  bool ok = firstPosition + planar <= maxPositions && firstPosition + planar <= 0x10000;
  for (uint32_t v = 0; ok && v < planar; v++) {
    Glass_RawToWorld(&pose, axis, Glass_RawX(view->vertices[v]), Glass_RawY(view->vertices[v]), positions[firstPosition + v]);
  }
  const bool flip = Dot3(direction, axis[2]) < 0.0f;
  auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
    if (!ok || a >= planar || b >= planar || c >= planar) return;
    if (*indexCount + 3 > maxIndices) {
      ok = false;
      return;
    }
    indices[(*indexCount)++] = static_cast<uint16_t>(firstPosition + a);
    // Swapping the last two corners reverses the winding, so the triangles face the side that
    // direction asks for.
    indices[(*indexCount)++] = static_cast<uint16_t>(firstPosition + (flip ? c : b));
    indices[(*indexCount)++] = static_cast<uint16_t>(firstPosition + (flip ? b : c));
  };
  // Without stored fans the outline is fanned from its first vertex: four vertices give (0,1,2)
  // and (0,2,3).
  if (view->fanBytes == 0) {
    for (uint32_t i = 2; i < view->outlineCount; i++) triangle(0, i - 1, i);
  }
  // Each fan is a centre, its rim vertices and an end mark. The bytes 5, 6, 7, 8, end give (5,6,7)
  // and (5,7,8); an end mark where a centre is due closes the list.
  for (uint32_t at = 0; ok && at < view->fanBytes && view->fans[at] != GLASS_NO_VERTEX;) {
    const uint8_t centre = view->fans[at++];
    if (at >= view->fanBytes) break;
    uint8_t prev = view->fans[at++];
    while (at < view->fanBytes && view->fans[at] != GLASS_NO_VERTEX) {
      triangle(centre, prev, view->fans[at]);
      prev = view->fans[at++];
    }
    at++;
  }
  delete view;
  if (ok) *positionCount = firstPosition + planar;
  else *positionCount = firstPosition, *indexCount = firstIndex;
  return ok;
}
