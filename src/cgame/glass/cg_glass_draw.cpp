// What the renderer asks of the glass: per-frame visibility cleared and decided per visible
// cell, a shape's material, the shapes near a light and a shape's triangles.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cgame/glass/cg_glass_local.h"
#include "core/math/math_half.h"
#include "core/math/math_normal.h"
#include "database/db_stream.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_glass_mesh.h"
#include "render/frontend/r_warnings.h"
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
  // The shape is treated as a disc of radius sqrt(f) and half-thickness t inside its bounding
  // sphere of radius r. f comes from r * r - t * t, since the sphere touches the slab's outer rim.
  const GlassPose& pose = s->poses[slot];
  const float r = pose.radius, t = s->slotThickness[slot];
  const float f = r * r - t * t;
  float d[3];
  Sub3(pose.origin, eye, d);
  const float d2 = Dot3(d, d);
  // Compares squares to save a root: the cut falls at about 377 disc radii. With f = 100 the shape
  // vanishes beyond a distance of roughly 3767.
  if (d2 * 7.046154e-06f > f) return 0;  // too small for its distance
  float axis[3][3];
  Glass_PoseAxis(&pose, axis);
  const float* n = axis[2];
  for (uint32_t p = 0; p < planeCount; p++) {
    // sn is the cosine between the plane's normal and the pane's, so the disc reaches sqrt(f * (1
    // - sn * sn)) along the plane normal and the slab adds |sn| * t. This needs unit plane normals
    // that point into the visible side.
    const float sn = Dot3(planes[p], n);
    const float e = Dot3(planes[p], pose.origin) + planes[p][3] + std::fabs(sn) * t;
    // Multiplying e by its own magnitude squares it but keeps the sign, so only a centre behind
    // the plane can be rejected. With f = 100 and sn = 0, e = -11 gives -121 < -100 and hides the
    // shape, while e = -9 gives -81 and keeps it.
    if (e * std::fabs(e) < -f * (1.0f - sn * sn)) return 0;
  }
  uint8_t mode = 3;
  // Close up, both parts stay on and the size tests below are skipped. Farther out either test may
  // clear its bit, and when both do the result is 0, the same as hidden.
  if (d2 - f > 1.0f) {
    // k grows with the squared distance, so the same pane must turn more toward the eye to keep
    // its faces. With f = 100 and d2 = 10100, k is about 13.3, and for r near 10 the faces go once
    // |nd| drops below about 1.33.
    const float k = (d2 - f) * 0.0013272297f;
    const float nd = Dot3(n, d);
    if (r * std::fabs(nd) < k) mode &= ~1;             // seen nearly edge-on
    if ((d2 - nd * nd) * t * t < k * k) mode &= ~2;     // too thin to see
  }
  return mode;
}

// Copies the raw record into a typed local, so the job never depends on the record's alignment.
void GlassCellGlassWorkerCmd(const void* record) {
  GfxCellGlassCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  Glass_CellGlassJob(&cmd);
}

}  // namespace

// Must run before a frame's cell jobs: they only ever fill entries that are 0, so a mode left from
// the previous frame would stick.
void Glass_ClearVisibility() {
  GlassSystem* s = Glass_GetSystem();
  if (!s || !s->loaded || !s->visibility) return;
  // The clear rounds up to a multiple of 16 bytes, so 100 slots clear 112. The visibility array
  // has to be allocated with that padding.
  std::memset(s->visibility, 0, (s->capacity + 15) & ~15u);
}

// Walks the shapes that are both live and listed in the cell's mask row, testing each against the
// planes the job carries. The results stay in s->visibility, where Glass_LightJob picks them up.
void Glass_CellGlassJob(const GfxCellGlassCmd* job) {
  GlassSystem* s = static_cast<GlassSystem*>(const_cast<void*>(job->glassSystem));
  if (!s || !s->loaded || job->cell >= s->cellCount) return;
  const uint32_t* row = s->cellMasks + size_t{job->cell} * s->maskWords;
  for (uint32_t w = 0; w < s->maskWords; w++) {
    // The loop condition also keeps zero away from __builtin_clz, whose result is undefined for
    // it.
    for (uint32_t bits = row[w] & s->liveMask[w]; bits;) {
      // Slots are numbered from the top bit down: in word 1, bits of 0x40000000 give lead 1 and so
      // slot 33. Mask words must be written in the same order.
      const uint32_t lead = static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(0x80000000u >> lead);
      const uint32_t slot = w * 32 + lead;
      // The first cell that sees a shape decides its mode.
      if (slot >= s->capacity || s->visibility[slot]) continue;
      const uint8_t mode = GlassCellMode(s, slot, job->planes, job->planeCount, job->eye);
      // A hidden result is not stored, which leaves the shape open for another cell whose planes
      // do let it through.
      if (mode) s->visibility[slot] = mode;
    }
  }
}



// Answers with the intact material even for a cracked shape, unlike DrawShape, which may pick the
// cracked one. Null means that there is no glass system or that the slot is not live.
const Material* Glass_GetShapeMaterial(uint32_t slot) {
  const GlassSystem* s = Glass_GetSystem();
  if (!s || !Glass_IsLive(s, slot)) return nullptr;
  return s->defs[s->shapes[slot].defIndex].intactMaterial;
}

// Returns false only when more than max shapes qualify; the first max slots are then still in the
// list. Without loaded glass it succeeds with a count of 0.
bool Glass_FindShapesInSphere(const float* centre, float radius, uint16_t* slots, uint32_t max, uint32_t* count) {
  *count = 0;
  const GlassSystem* s = Glass_GetSystem();
  if (!s || !s->loaded) return true;
  uint16_t live[GLASS_MAX_SHAPES];
  const uint32_t n = Glass_CollectLive(s, live);
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t slot = live[i];
    // Pieces that have broken loose are left out, so only glass still in place is reported.
    if (s->shapes[slot].flags & (GLASS_SHAPE_PHYSICS | GLASS_SHAPE_FALLING)) continue;
    const GlassPose& pose = s->poses[slot];
    float d[3];
    Sub3(pose.origin, centre, d);
    const float reach = radius + pose.radius;
    // A coarse test of sphere against bounding sphere; the slab test below removes panes that
    // merely have a large radius. The outline itself is not tested, so a shape can be reported
    // although the sphere passes just beside its edge.
    if (Dot3(d, d) > reach * reach) continue;
    float axis[3][3];
    Glass_PoseAxis(&pose, axis);
    // With radius 50, thickness 0.25 and a pane of radius 100, a centre 60 straight off the pane
    // passes the first test (60 < 150) but fails here (60 > 50.25).
    if (std::fabs(Dot3(d, axis[2])) > radius + s->slotThickness[slot]) continue;
    if (*count >= max) return false;
    slots[(*count)++] = static_cast<uint16_t>(slot);
  }
  return true;
}

// Appends to the caller's arrays at the counts passed in, so several shapes can be gathered by
// repeated calls. Positions lie on the pane's middle plane, without thickness. False means that
// nothing was added, though array space past the old counts and the normal may have been written.
bool Glass_GetShapeTriangles(uint32_t slot, const float* direction, float (*positions)[3], uint32_t maxPositions,
                             uint32_t* positionCount, uint16_t* indices, uint32_t maxIndices, uint32_t* indexCount,
                             float* normal) {
  const GlassSystem* s = Glass_GetSystem();
  if (!s || !Glass_IsLive(s, slot)) return false;
  const uint32_t firstPosition = *positionCount, firstIndex = *indexCount;
  GlassShapeView* view = new GlassShapeView;
  Glass_ReadShape(s, slot, view);
  const GlassPose& pose = s->poses[slot];
  float axis[3][3];
  Glass_PoseAxis(&pose, axis);
  std::memcpy(normal, axis[2], sizeof(float) * 3);
  // Section A and B vertices: the outline, then the inner loops'.
  uint32_t planar = view->outlineCount;
  for (uint32_t l = 0; l < view->loopCount; l++) planar += view->loops[l].count;
  // The second bound exists because indices are 16 bits wide: every position must be reachable by
  // a number below 0x10000.
  bool ok = firstPosition + planar <= maxPositions && firstPosition + planar <= 0x10000;
  for (uint32_t v = 0; ok && v < planar; v++) {
    Glass_RawToWorld(&pose, axis, Glass_RawX(view->vertices[v]), Glass_RawY(view->vertices[v]), positions[firstPosition + v]);
  }
  // When the pane's normal points against direction, b and c are swapped in each triangle, which
  // reverses the winding. A direction lying in the pane keeps the stored order.
  const bool flip = Dot3(direction, axis[2]) < 0.0f;
  auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
    // A corner outside the planar vertices drops just that triangle, while a full index array
    // below fails the whole call.
    if (!ok || a >= planar || b >= planar || c >= planar) return;
    if (*indexCount + 3 > maxIndices) {
      ok = false;
      return;
    }
    indices[(*indexCount)++] = static_cast<uint16_t>(firstPosition + a);
    indices[(*indexCount)++] = static_cast<uint16_t>(firstPosition + (flip ? c : b));
    indices[(*indexCount)++] = static_cast<uint16_t>(firstPosition + (flip ? b : c));
  };
  // Without stored fans the outline is fanned from vertex 0: five vertices give 0-1-2, 0-2-3 and
  // 0-3-4. That covers the shape correctly only if vertex 0 sees the whole outline, as in a convex
  // one.
  if (view->fanBytes == 0) {
    for (uint32_t i = 2; i < view->outlineCount; i++) triangle(0, i - 1, i);
  }
  // Each fan is a centre, then a run of rim vertices closed by GLASS_NO_VERTEX; a terminator where
  // a centre is due ends the list. Bytes 0 1 2 3 end 4 5 6 end end give 0-1-2, 0-2-3 and 4-5-6.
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
  // The triangle lambda advances indexCount as it goes, so a failure has to roll it back;
  // positionCount moves only here.
  if (ok) *positionCount = firstPosition + planar;
  else *positionCount = firstPosition, *indexCount = firstIndex;
  return ok;
}

static_assert(GLASS_MAX_SHAPES == GFX_GLASS_SLOTS, "the renderer keeps a draw record per glass slot");

// The output is zeroed first, so a false return leaves no stale pane in it. The thickness handed
// out is measured from the middle plane to one face, as AddRim and AddFaces use it.
bool Glass_GetMarkPane(uint16_t slot, GlassMarkPane* out) {
  *out = {};
  const GlassSystem* s = Glass_GetSystem();
  if (!s || !s->loaded || !Glass_IsLive(s, slot)) return false;
  const GfxGlassDrawInfo info = R_GetGlassDrawInfo(slot);
  out->drawn = info.drawn;
  out->drawByte = info.stencil;
  out->owner = info.lightProbe;
  const GlassPose& pose = s->poses[slot];
  float axis[3][3];
  Glass_PoseAxis(&pose, axis);
  std::memcpy(out->origin, pose.origin, sizeof(out->origin));
  std::memcpy(out->normal, axis[2], sizeof(out->normal));
  out->thickness = s->slotThickness[slot];
  return true;
}

// ---- the glass mesh ----

namespace {

// Holds the mesh of one shape at a time, with indices counted from its own vertex 0. Once full is
// set it stays set until DrawShape starts the next shape, so an overflow anywhere is still seen at
// the end.
struct GlassMeshScratch {
  GfxGlassVertex vertices[GFX_GLASS_VERT_LIMIT];
  uint32_t vertexCount;
  uint16_t indices[GFX_GLASS_INDEX_LIMIT];
  uint32_t indexCount;
  bool full;
};

// Shared by the two draw jobs: Glass_LightJob fills and sorts it, Glass_VertsJob draws and empties
// it. The first must have finished before the second reads it.
GlassDrawList s_glassDrawList;
// The "glass verts" job's scratch: one such job runs at a time.
GlassMeshScratch s_vertsMesh;
GlassShapeView s_vertsView;

// u goes into the low half and v into the high half: (1.0, 0.5) packs to 0x38003C00 with IEEE
// halves.
uint32_t PackTexCoord(float u, float v) {
  return uint32_t{Math_FloatToHalf(u)} | (uint32_t{Math_FloatToHalf(v)} << 16);
}

// On overflow it returns index 0 so callers need no check of their own; the triangles built with
// it are never drawn, because DrawShape discards a mesh marked full.
uint16_t AddVertex(GlassMeshScratch* m, const float* xyz, float handedness, float param, uint32_t tex, uint32_t normal,
                   uint32_t tangent) {
  if (m->vertexCount >= GFX_GLASS_VERT_LIMIT) {
    m->full = true;
    return 0;
  }
  GfxGlassVertex& v = m->vertices[m->vertexCount];
  std::memcpy(v.xyz, xyz, sizeof(v.xyz));
  v.handedness = handedness;
  v.param = param;
  v.texCoord = tex;
  v.normal = normal;
  v.tangent = tangent;
  return static_cast<uint16_t>(m->vertexCount++);
}

void AddTriangle(GlassMeshScratch* m, uint16_t a, uint16_t b, uint16_t c) {
  if (m->indexCount + 3 > GFX_GLASS_INDEX_LIMIT) {
    m->full = true;
    return;
  }
  m->indices[m->indexCount++] = a, m->indices[m->indexCount++] = b, m->indices[m->indexCount++] = c;
}

// Everything needed to place one shape's corners, built by DrawShape and valid only during that
// call because it borrows the view, pose and eye. m and tex0 map raw outline units, 32 to a world
// unit, to texture coordinates; t is the distance from the middle plane to a face.
struct GlassShapeFrame {
  const GlassSystem* s;
  uint32_t slot;
  const GlassShapeView* view;
  const GlassPose* pose;
  float axis[3][3];
  float m[4];
  float tex0[2];
  float param;
  float t;
  const float* eye;
};

// Gives the point on the middle plane; callers shift it by t along the normal. Raw coordinates are
// small integers, so the trip through float and back to int32_t loses nothing.
void Corner(const GlassShapeFrame& f, uint32_t vertex, float* world, float* tex) {
  const uint32_t word = f.view->vertices[vertex];
  const float x = Glass_RawX(word), y = Glass_RawY(word);
  Glass_RawToWorld(f.pose, f.axis, static_cast<int32_t>(x), static_cast<int32_t>(y), world);
  tex[0] = f.m[0] * x + f.m[1] * y + f.tex0[0];
  tex[1] = f.m[2] * x + f.m[3] * y + f.tex0[1];
}

// Walls of a closed ring of vertex numbers: every edge not in the frame whose outer side faces
// the viewer, corners shared by consecutive walls and their normals smoothed over both.
void AddRim(GlassMeshScratch* m, const GlassShapeFrame& f, const uint32_t* ring, uint32_t n, uint32_t frameMask) {
  const float* normal = f.axis[2];
  const uint32_t packedNormal = Vec3_PackNormal(normal);
  // The back and front vertices at the end of the last wall emitted, and the ring position they
  // belong to. A skipped edge leaves the old position, which no longer matches, so the next wall
  // makes fresh corners.
  int32_t backOf = -1, frontOf = -1;
  uint32_t sharedCorner = 0xffffffffu;
  for (uint32_t i = 0; i < n; i++) {
    // The mask has 32 bits, so edges numbered 32 and up always count as outside the frame and may
    // get a wall.
    if (i < 32 && (frameMask & Glass_Bit(i))) continue;
    const uint32_t a = ring[i], b = ring[(i + 1) % n];
    float pa[3], pb[3], ta[2], tb[2];
    Corner(f, a, pa, ta);
    Corner(f, b, pb, tb);
    float edge[3], outward[3], mid[3];
    Sub3(pb, pa, edge);
    // Normal cross edge: normal (0,0,1) with edge (1,0,0) gives (0,1,0), the left of the edge. A
    // ring must therefore run with the glass on its right, and holes run opposite to the outline.
    outward[0] = normal[1] * edge[2] - normal[2] * edge[1];
    outward[1] = normal[2] * edge[0] - normal[0] * edge[2];
    outward[2] = normal[0] * edge[1] - normal[1] * edge[0];
    for (int k = 0; k < 3; k++) mid[k] = f.eye[k] - (pa[k] + pb[k]) * 0.5f;
    // A zero-length edge gives a zero outward vector and is dropped here as well.
    if (Dot3(outward, mid) <= 0.0f) continue;
    uint16_t corner[2][2];  // [end][back, front]
    for (int end = 0; end < 2; end++) {
      const uint32_t index = end ? (i + 1) % n : i;
      // Three walls in a row thus need 8 vertices and 18 indices, not 12 vertices. The last wall
      // does not reuse the first wall's corners when the ring closes.
      if (end == 0 && sharedCorner == index && backOf >= 0) {
        corner[0][0] = static_cast<uint16_t>(backOf), corner[0][1] = static_cast<uint16_t>(frontOf);
        continue;
      }
      float prev[3], next[3], tp[2], tn[2], p[3], tc[2];
      Corner(f, ring[(index + n - 1) % n], prev, tp);
      Corner(f, ring[(index + 1) % n], next, tn);
      Corner(f, ring[index], p, tc);
      // Uses the chord between both neighbours, so the corner's normal is a blend of the two walls
      // that meet there. In a ring of two points both neighbours are the same, the chord is zero,
      // and the length check avoids dividing by it.
      float d[3], wall[3];
      Sub3(next, prev, d);
      wall[0] = normal[1] * d[2] - normal[2] * d[1];
      wall[1] = normal[2] * d[0] - normal[0] * d[2];
      wall[2] = normal[0] * d[1] - normal[1] * d[0];
      const float len = std::sqrt(Dot3(wall, wall));
      if (len > 0.0f) wall[0] /= len, wall[1] /= len, wall[2] /= len;
      const uint32_t packedWall = Vec3_PackNormal(wall);
      const uint32_t tex = PackTexCoord(tc[0], tc[1]);
      float back[3], front[3];
      for (int k = 0; k < 3; k++) back[k] = p[k] - normal[k] * f.t, front[k] = p[k] + normal[k] * f.t;
      // On the rim the wall direction takes the normal's place and the pane's own normal serves as
      // the tangent.
      corner[end][0] = AddVertex(m, back, 1.0f, f.param, tex, packedWall, packedNormal);
      corner[end][1] = AddVertex(m, front, 1.0f, f.param, tex, packedWall, packedNormal);
    }
    AddTriangle(m, corner[0][1], corner[0][0], corner[1][1]);
    AddTriangle(m, corner[1][1], corner[0][0], corner[1][0]);
    backOf = corner[1][0], frontOf = corner[1][1];
    sharedCorner = (i + 1) % n;
  }
}

// The face toward the viewer, when the viewer stands outside the pane's slab.
void AddFaces(GlassMeshScratch* m, const GlassShapeFrame& f) {
  const float* n = f.axis[2];
  float toEye[3];
  Sub3(f.eye, f.pose->origin, toEye);
  const float along = Dot3(toEye, n);
  if (std::fabs(along) <= f.t) return;
  const float side = along > 0.0f ? 1.0f : -1.0f;
  const float faceNormal[3] = {n[0] * side, n[1] * side, n[2] * side};
  float tangent[3];
  // The world direction in which the first texture coordinate grows, taken from the first row of
  // the texture matrix.
  for (int k = 0; k < 3; k++) tangent[k] = f.axis[0][k] * f.m[0] + f.axis[1][k] * f.m[1];
  const float tl = std::sqrt(Dot3(tangent, tangent));
  if (tl > 0.0f) tangent[0] /= tl, tangent[1] /= tl, tangent[2] /= tl;
  // A negative determinant means a mirrored texture mapping; viewing from behind mirrors once
  // more, so the two signs multiply.
  const float det = f.m[0] * f.m[3] - f.m[1] * f.m[2];
  const float handedness = (det < 0.0f ? -1.0f : 1.0f) * side;
  const uint32_t packedNormal = Vec3_PackNormal(faceNormal), packedTangent = Vec3_PackNormal(tangent);
  const GlassShapeView* v = f.view;
  uint32_t planar = v->outlineCount;
  for (uint32_t l = 0; l < v->loopCount; l++) planar += v->loops[l].count;
  // Rim vertices may already be in the mesh, so face vertices are numbered from here.
  const uint32_t first = m->vertexCount;
  for (uint32_t i = 0; i < planar; i++) {
    float p[3], tc[2];
    Corner(f, i, p, tc);
    for (int k = 0; k < 3; k++) p[k] += faceNormal[k] * f.t;
    AddVertex(m, p, handedness, f.param, PackTexCoord(tc[0], tc[1]), packedNormal, packedTangent);
  }
  auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
    if (a >= planar || b >= planar || c >= planar) return;
    const uint16_t ia = static_cast<uint16_t>(first + a), ib = static_cast<uint16_t>(first + b),
                   ic = static_cast<uint16_t>(first + c);
    // Seen from behind, the same corners run the other way round; swapping two keeps the winding
    // toward the viewer.
    if (side > 0.0f) AddTriangle(m, ia, ib, ic);
    else AddTriangle(m, ia, ic, ib);
  };
  if (v->fanBytes == 0) {
    for (uint32_t i = 2; i < v->outlineCount; i++) tri(0, i - 1, i);
  }
  // Reads the same fan format as Glass_GetShapeTriangles.
  for (uint32_t at = 0; at < v->fanBytes && v->fans[at] != GLASS_NO_VERTEX;) {
    const uint8_t centre = v->fans[at++];
    if (at >= v->fanBytes) break;
    uint8_t prev = v->fans[at++];
    while (at < v->fanBytes && v->fans[at] != GLASS_NO_VERTEX) {
      tri(centre, prev, v->fans[at]);
      prev = v->fans[at++];
    }
    at++;
  }
}

// Builds the mesh in scratch first and reserves renderer memory only once the shape is known to be
// drawable, then copies it over and adds one surface. Any earlier return leaves the frame's
// buffers as they were.
void DrawShape(const GlassVertsJob* job, const GlassDrawEntry& entry, GlassMeshScratch* m, GlassShapeView* view) {
  const GlassSystem* s = job->system;
  const uint32_t slot = entry.slot;
  // The entry was listed by an earlier job, so the slot is checked again before its data is read.
  if (!Glass_IsLive(s, slot)) return;
  const GlassShape& shape = s->shapes[slot];
  const GlassDef& def = s->defs[shape.defIndex];
  Glass_ReadShape(s, slot, view);
  GlassShapeFrame f{};
  f.s = s, f.slot = slot, f.view = view, f.pose = &s->poses[slot];
  Glass_PoseAxis(f.pose, f.axis);
  const bool cracked = (shape.flags & GLASS_SHAPE_CRACKED) != 0;
  if (cracked && def.intactMaterial != def.crackedMaterial) {
    // The 32 turns raw units into world units: a scale of 64 gives k = 1/2048, so the texture
    // repeats every 2048 raw units, or 64 world units.
    const float k = 1.0f / (32.0f * job->crackedTexScale);
    f.m[0] = k, f.m[1] = 0, f.m[2] = 0, f.m[3] = k;
  } else {
    std::memcpy(f.m, def.texMatrix, sizeof(f.m));
  }
  f.tex0[0] = shape.texOrigin[0], f.tex0[1] = shape.texOrigin[1];
  f.param = def.vertexParam;
  f.t = s->slotThickness[slot];
  f.eye = job->viewOrigin;
  m->vertexCount = m->indexCount = 0;
  m->full = false;
  if (entry.visibility & 2) {
    uint32_t ring[GLASS_MAX_VERTICES * 2];
    for (uint32_t i = 0; i < view->outlineCount && i < GLASS_MAX_VERTICES * 2; i++) ring[i] = i;
    AddRim(m, f, ring, view->outlineCount < GLASS_MAX_VERTICES * 2 ? view->outlineCount : GLASS_MAX_VERTICES * 2,
           shape.frameMask);
    for (uint32_t l = 0; l < view->loopCount; l++) {
      const GlassLoopView& loop = view->loops[l];
      uint32_t n = 0;
      // An anchored loop hangs on another vertex, which must open the ring for its first and last
      // walls to meet the glass there.
      if (loop.anchor != GLASS_NO_VERTEX) ring[n++] = loop.anchor;
      for (uint32_t k = 0; k < loop.count && n < GLASS_MAX_VERTICES * 2; k++) ring[n++] = loop.firstVertex + k;
      AddRim(m, f, ring, n, 0);
    }
  }
  if (entry.visibility & 1) AddFaces(m, f);
  // A mesh that overflowed is dropped whole, since its indices may point at the wrong vertex.
  if (m->full || m->indexCount == 0) return;
  // Keeps the index count even: three triangles make 9 indices and become 10. The single extra
  // index is too few to form another triangle.
  if (m->indexCount & 1) {
    const uint16_t last = m->indices[m->indexCount - 1];
    m->indices[m->indexCount++] = last;
  }
  const uint16_t cache = s->lightCache[shape.lightPane];
  const Material* material = cracked && !job->forbidCracked ? def.crackedMaterial : def.intactMaterial;
  // A definition missing either material draws nothing; neither does an unlit shape.
  if (cache == 0 || !def.intactMaterial || !def.crackedMaterial) return;
  uint16_t firstVertex;
  uint16_t* indices;
  if (!R_ReserveGlassVertices(m->vertexCount, &firstVertex)) return;
  if (!R_ReserveGlassIndices(m->indexCount, &indices)) {
    // Gives back the vertices just reserved, so a failed index reservation does not use up room
    // for later shapes.
    R_ReturnGlassVertices(m->vertexCount);
    return;
  }
  uint8_t* vertex = R_GetGlassVertex(firstVertex);
  for (uint32_t i = 0; i < m->vertexCount; i++, vertex = R_NextGlassVertex(vertex)) {
    std::memcpy(vertex, &m->vertices[i], sizeof(GfxGlassVertex));
  }
  // The glass stream draws from vertex 0 of the frame's buffer.
  for (uint32_t i = 0; i < m->indexCount; i++) indices[i] = static_cast<uint16_t>(m->indices[i] + firstVertex);
  float d[3];
  Sub3(f.pose->origin, job->viewOrigin, d);
  const float distance = std::sqrt(Dot3(d, d));
  // The image streaming's closest distance of each glass definition.
  const float closest = (distance - f.pose->radius) * job->distanceScale;
  if (job->closestDistances && shape.defIndex < s->defCount) {
    job->closestDistances[shape.defIndex] = std::fmin(job->closestDistances[shape.defIndex], closest);
  } else {
    DB_StreamReportGlass(shape.defIndex, closest);
  }
  GlassSurfaceDesc surface{};
  surface.material = material;
  surface.stateValue = (shape.flags & (GLASS_SHAPE_PHYSICS | GLASS_SHAPE_FALLING)) ? 0 : 1;  // static pieces
  surface.stencil = def.drawByte;
  surface.hasLightingRecord = 1;
  surface.secondList = def.drawByte != 0;
  surface.lightProbe = cache;
  // Carries the address of the reserved indices, not a position in a buffer.
  surface.firstIndex = reinterpret_cast<uintptr_t>(indices);
  surface.indexCount = m->indexCount;
  surface.lightingSlot = slot;
  // Clamped before the cast because a float beyond the 16-bit range has no defined conversion;
  // 70000 becomes 65535.
  surface.order = static_cast<uint16_t>(std::fmin(distance, 65535.0f));
  R_AddGlassSurface(&surface);
}

void GlassLightWorkerCmd(const void* record) {
  GlassLightJob job;
  std::memcpy(&job, record, sizeof(job));
  Glass_LightJob(&job);
}

void GlassVertsWorkerCmd(const void* record) {
  GlassVertsJob job;
  std::memcpy(&job, record, sizeof(job));
  Glass_VertsJob(&job);
}

}  // namespace

// Collects the shapes that the cell jobs found visible, samples light for their panes and sorts
// them by distance. The cell jobs must be done by then. A pane whose lightCache stays 0 is later
// skipped by DrawShape.
void Glass_LightJob(const GlassLightJob* job) {
  GlassDrawList* list = job->list;
  // Reset before the early return, so the verts job finds an empty list and not the previous
  // frame's.
  list->count = 0;
  GlassSystem* s = Glass_GetSystem();
  if (!s || !s->loaded || !s->visibility) return;
  uint16_t live[GLASS_MAX_SHAPES];
  const uint32_t n = Glass_CollectLive(s, live);
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t slot = live[i];
    if (!s->visibility[slot]) continue;
    float d[3];
    Sub3(s->poses[slot].origin, job->viewOrigin, d);
    list->entries[list->count++] = {static_cast<uint16_t>(slot), s->visibility[slot], 0, Dot3(d, d)};
    if (list->count == GLASS_MAX_SHAPES) break;
    const uint16_t pane = s->shapes[slot].lightPane;
    if (pane < s->paneCount) {
      R_SampleGlassLight(s->panes[pane].origin, &s->lightCache[pane], list->lighting[pane % GLASS_MAX_SHAPES]);
    }
  }
  // Farthest first, which lets Glass_VertsJob shed distant shapes by skipping the front. The
  // stable sort keeps shapes at equal distance in the order they were collected.
  std::stable_sort(list->entries, list->entries + list->count,
                   [](const GlassDrawEntry& a, const GlassDrawEntry& b) { return a.distanceSq > b.distanceSq; });
}

// DrawShape's reservations all fall between the begin and end calls here, and an empty list opens
// no glass frame at all.
void Glass_VertsJob(const GlassVertsJob* job) {
  GlassDrawList* list = job->list;
  if (!job->system || list->count == 0) return;
  R_BeginGlassFrame();
  uint32_t first = 0;
  if (list->count > GFX_GLASS_SURF_LIMIT) {
    // Ten entries over the limit start the loop at entry 10, so the ten most distant shapes are
    // left out.
    first = list->count - GFX_GLASS_SURF_LIMIT;  // the farthest go
    R_WarnRateLimited(R_WARN_GLASS_SURF_LIMIT);
  }
  for (uint32_t i = first; i < list->count; i++) DrawShape(job, list->entries[i], &s_vertsMesh, &s_vertsView);
  R_EndGlassFrame();
  // Emptied after drawing, so running the job again without a new light job draws nothing.
  list->count = 0;
}

// The view origin is copied into both jobs, so the caller's array need not outlive this call. The
// list travels as a pointer, which is why it is static. Light is queued ahead of verts because the
// second consumes what the first produces.
void Glass_QueueDrawJobs(const float* viewOrigin) {
  GlassSystem* s = Glass_GetSystem();
  if (!s || !s->loaded || s->paneCount == 0) return;
  GlassLightJob light{};
  std::memcpy(light.viewOrigin, viewOrigin, sizeof(light.viewOrigin));
  light.list = &s_glassDrawList;
  R_AddWorkerCmd(WRKCMD_GLASS_LIGHT, &light);
  GlassVertsJob verts{};
  std::memcpy(verts.viewOrigin, viewOrigin, sizeof(verts.viewOrigin));
  verts.system = s;
  verts.crackedTexScale = Glass_DvarFloat(GLASS_DVAR_CRACKED_TEX_SCALE);
  verts.distanceScale = 1.0f;
  verts.list = &s_glassDrawList;
  // The queue copies the type's whole 104-byte record.
  uint8_t record[104] = {};
  // The buffer pads the job to the record size, so GlassVertsJob must not grow beyond 104 bytes.
  // GlassVertsWorkerCmd reads back just the struct's own bytes.
  std::memcpy(record, &verts, sizeof(verts));
  R_AddWorkerCmd(WRKCMD_GLASS_VERTS, record);
}

// Ties each command type to the wrapper that copies its record back into a job struct; the struct
// queued under a type must be the one its wrapper expects.
void Glass_BindRendererJobs() {
  R_SetWorkerCmdHandler(WRKCMD_CELL_GLASS, GlassCellGlassWorkerCmd);
  R_SetWorkerCmdHandler(WRKCMD_GLASS_LIGHT, GlassLightWorkerCmd);
  R_SetWorkerCmdHandler(WRKCMD_GLASS_VERTS, GlassVertsWorkerCmd);
}
