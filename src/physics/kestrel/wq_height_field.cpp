/*
 * Presents a grid of height samples as a triangle mesh, computing triangles on demand instead of
 * storing them. Triangle t lies in cell t / 2, cells are counted row by row, and the diagonal
 * changes direction from one cell to the next. A cell takes its hole flag and material from the
 * sample at its first corner. wqHeightField_Init must succeed before triangles are asked for, and
 * the triangle getters do not check their index. Ray casts bring the ray into the field's space,
 * clip it to the grid and walk it cell by cell.
 */
#include "physics/kestrel/wq_height_field.h"

#include <cmath>
#include <new>
#include <utility>

#include "physics/kestrel/wq_hooks.h"

// A ray walk goes on this far (in fraction) past the best hit before it stops.
constexpr float WQ_HEIGHT_WALK_MARGIN = 0.01f;

// With zero rows and columns, RayCast and CollectTriangles return at once, so an object that was
// never initialised collides with nothing.
wqHeightField::wqHeightField()
    : wqMesh(WQ_MESH_HEIGHT_FIELD),
      rowCount(0),
      columnCount(0),
      spacing(0.0f),
      heightOffset(0.0f),
      heightScale(0.0f),
      samples(nullptr) {}

wqHeightField* wqHeightField_Construct(void* memory) { return new (memory) wqHeightField(); }

// The first failed test decides the message, and a refused description leaves the field untouched.
bool wqHeightField_Init(wqHeightField* hf, const wqHeightFieldDesc& desc) {
  const char* refusal = nullptr;
  if (desc.rowCount < 2 || desc.columnCount < 2) {
    // Later code divides by columnCount - 1, and fewer than two rows or columns would leave no
    // cell.
    refusal = "needs two rows and two columns";
  } else if (int64_t(desc.rowCount) * desc.columnCount > INT32_MAX) {
    // The product is formed in 64 bits so that the test itself cannot overflow. The limit also
    // keeps the triangle count below within 32 unsigned bits.
    refusal = "has more samples than 32-bit indices reach";
  } else if (!(desc.spacing > 0.0f) || !wqIsFinite(desc.spacing)) {
    // Written as a negated comparison so that NaN is refused as well.
    refusal = "needs a positive spacing";
  } else if (!wqIsFinite(desc.heightOffset) || !wqIsFinite(desc.heightScale)) {
    refusal = "needs a finite height offset and scale";
  } else if (!desc.samples) {
    refusal = "has no samples";
  }
  if (refusal) {
    wqPrintf("height field of %d x %d samples refused: it %s\n", desc.rowCount, desc.columnCount,
             refusal);
    return false;
  }
  hf->rowCount = desc.rowCount;
  hf->columnCount = desc.columnCount;
  hf->spacing = desc.spacing;
  // Only the pointer is kept, so the sample array must outlive the field.
  hf->samples = desc.samples;
  hf->heightOffset = desc.heightOffset;
  hf->heightScale = desc.heightScale;
  // Two triangles for each cell: 4 rows and 5 columns have 3 x 4 = 12 cells, and 6 x 4 = 24
  // triangles.
  hf->triangleCount = uint32_t(2 * desc.rowCount - 2) * uint32_t(desc.columnCount - 1);
  return true;
}

// Grid geometry.

static const wqHeightSample& wqHeightField_Sample(const wqHeightField* hf, int32_t i, int32_t j) {
  // Row-major and without a range check: with 5 columns, sample (1, 2) is at 7.
  return hf->samples[size_t(i) * size_t(hf->columnCount) + size_t(j)];
}

// P(i, j); the height of the nearest sample inside the grid for points beyond it.
static wqVector wqHeightField_Point(const wqHeightField* hf, int32_t i, int32_t j) {
  // Only the lookup is limited to the grid; x and y keep the requested i and j. A neighbour point
  // past the border therefore lies one cell outside, level with the border.
  int32_t ci = i < 0 ? 0 : (i > hf->rowCount - 1 ? hf->rowCount - 1 : i);
  int32_t cj = j < 0 ? 0 : (j > hf->columnCount - 1 ? hf->columnCount - 1 : j);
  float h = float(wqHeightField_Sample(hf, ci, cj).height) * hf->heightScale + hf->heightOffset;
  return wqVec(float(i) * hf->spacing, float(j) * hf->spacing, h);
}

static uint32_t wqHeightField_PointId(const wqHeightField* hf, int32_t i, int32_t j) {
  // The shift by one keeps ids from going negative for points one row or column before the grid:
  // (-1, -1) gives 0, and with 5 columns (1, 2) gives 13.
  return uint32_t((i + 1) * hf->columnCount + j + 1);
}

// The cell of triangle t and whether its diagonal runs P00-P11 (i + j even).
struct wqHeightCell {
  int32_t i, j;
  bool even;
  bool second;  // t is 2c + 1
};

// With 5 columns, t = 13 gives c = 6, so i = 1, j = 2; i + j is odd and t is the second triangle.
// Its corners are then (2, 2), (2, 3) and (1, 3).
static wqHeightCell wqHeightField_CellOf(const wqHeightField* hf, uint32_t t) {
  uint32_t c = t / 2u;
  uint32_t perRow = uint32_t(hf->columnCount - 1);
  int32_t i = int32_t(c / perRow), j = int32_t(c % perRow);
  return {i, j, ((i + j) & 1) == 0, (t & 1u) != 0};
}

// The grid points (row, column offsets from the cell's first corner) of a triangle and of its
// neighbours across AB, BC, CA.
struct wqHeightCorners {
  int8_t vertex[3][2];
  int8_t neighbour[3][2];
};

// Indexed by [even][second]. All four triangles wind counterclockwise seen from +z, so their
// normals agree. Because the diagonals alternate, the neighbour across a cell side comes from a
// cell of the other parity; for the first even triangle, edge P00-P10 borders cell (i, j - 1),
// whose far corner is (1, -1).
static const wqHeightCorners s_corners[2][2] = {
    // odd cells: diagonal P10-P01
    {{{{0, 0}, {1, 0}, {0, 1}}, {{0, -1}, {1, 1}, {-1, 0}}},
     {{{1, 0}, {1, 1}, {0, 1}}, {{2, 1}, {1, 2}, {0, 0}}}},
    // even cells: diagonal P00-P11
    {{{{0, 0}, {1, 0}, {1, 1}}, {{1, -1}, {2, 0}, {0, 1}}},
     {{{0, 0}, {1, 1}, {0, 1}}, {{1, 0}, {0, 2}, {-1, 1}}}},
};

static const wqHeightCorners& wqHeightCell_Corners(const wqHeightCell& cell) {
  return s_corners[cell.even ? 1 : 0][cell.second ? 1 : 0];
}

bool wqHeightField::IsTriangleSolid(uint32_t t) const {
  wqHeightCell cell = wqHeightField_CellOf(this, t);
  return !(wqHeightField_Sample(this, cell.i, cell.j).flags & WQ_HEIGHT_SAMPLE_HOLE);
}

uint16_t wqHeightField::GetTriangleMaterial(uint32_t t) const {
  wqHeightCell cell = wqHeightField_CellOf(this, t);
  return wqHeightField_Sample(this, cell.i, cell.j).material;
}

void wqHeightField::GetTriangle(wqTriangle* out, uint32_t t) const {
  wqHeightCell cell = wqHeightField_CellOf(this, t);
  const wqHeightCorners& k = wqHeightCell_Corners(cell);
  for (int32_t v = 0; v < 3; v++) {
    out->vertices[v] = wqHeightField_Point(this, cell.i + k.vertex[v][0], cell.j + k.vertex[v][1]);
  }
  out->material = wqHeightField_Sample(this, cell.i, cell.j).material;
  out->extra = 0xFFFF;
}

void wqHeightField::GetTriangleTransformed(wqTriangle* out, uint32_t t, const wqTransform& xf) const {
  GetTriangle(out, t);
  for (wqVector& v : out->vertices) v = wqTransform_Apply(xf, v);
}

void wqHeightField::GetTriangleWithNeighbours(wqTriangle* out, uint32_t t) const {
  wqHeightCell cell = wqHeightField_CellOf(this, t);
  const wqHeightCorners& k = wqHeightCell_Corners(cell);
  for (int32_t v = 0; v < 3; v++) {
    int32_t i = cell.i + k.vertex[v][0], j = cell.j + k.vertex[v][1];
    out->vertices[v] = wqHeightField_Point(this, i, j);
    out->ids[v] = wqHeightField_PointId(this, i, j);
    int32_t ni = cell.i + k.neighbour[v][0], nj = cell.j + k.neighbour[v][1];
    out->neighbours[v] = wqHeightField_Point(this, ni, nj);
    out->ids[3 + v] = wqHeightField_PointId(this, ni, nj);
    // Set for border edges too, where the neighbour is a point outside the grid at the nearest
    // sample's height. Hole flags are not looked at either.
    out->neighbourFlags[v] = 1;
  }
  out->triangleIndex = int32_t(t);
  out->material = wqHeightField_Sample(this, cell.i, cell.j).material;
}

// Transforms every sample, including those around holes, so the cost grows with the whole grid.
// The box starts inverted so that the first point sets both corners.
wqAABB* wqHeightField::ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const {
  out->min = wqVec(WQ_FLT_MAX, WQ_FLT_MAX, WQ_FLT_MAX);
  out->max = wqVec(-WQ_FLT_MAX, -WQ_FLT_MAX, -WQ_FLT_MAX);
  for (int32_t i = 0; i < rowCount; i++) {
    for (int32_t j = 0; j < columnCount; j++) {
      wqVector p = wqTransformMatrix_Apply(xf, wqHeightField_Point(this, i, j));
      out->min = wqVec_Min(out->min, p);
      out->max = wqVec_Max(out->max, p);
    }
  }
  return out;
}

// floor(x / spacing) limited to [lo, hi]; NaN gives lo.
static int32_t wqHeightField_Index(float x, float spacing, int32_t lo, int32_t hi) {
  float k = std::floor(x / spacing);
  // Both limits are tested before the cast, since converting a float beyond the int32_t range is
  // undefined.
  if (!(k >= float(lo))) return lo;
  if (k > float(hi)) return hi;
  return int32_t(k);
}

// Selects by x and y only: triangles far above or below the box are appended too. Indices come out
// in ascending order.
void wqHeightField::CollectTriangles(wqTriangleIndexList* out, const wqAABB& box) const {
  if (rowCount < 2 || columnCount < 2) return;
  // Cells outside the grid are skipped: the ranges start and end inside it.
  float lastRow = float(rowCount - 2), lastColumn = float(columnCount - 2);
  float i0 = std::floor(box.min.x / spacing), i1 = std::floor(box.max.x / spacing);
  float j0 = std::floor(box.min.y / spacing), j1 = std::floor(box.max.y / spacing);
  // Has to come before the limiting below, which would turn a box beside the grid into border
  // cells. With 5 rows and spacing 2, a box starting at x = 11 has i0 = 5, past the last row 3,
  // and would otherwise collect row 3. NaN fails the test as well.
  if (!(i1 >= 0.0f && j1 >= 0.0f && i0 <= lastRow && j0 <= lastColumn)) return;
  int32_t iLo = wqHeightField_Index(box.min.x, spacing, 0, rowCount - 2);
  int32_t iHi = wqHeightField_Index(box.max.x, spacing, 0, rowCount - 2);
  int32_t jLo = wqHeightField_Index(box.min.y, spacing, 0, columnCount - 2);
  int32_t jHi = wqHeightField_Index(box.max.y, spacing, 0, columnCount - 2);
  for (int32_t i = iLo; i <= iHi; i++) {
    for (int32_t j = jLo; j <= jHi; j++) {
      if (wqHeightField_Sample(this, i, j).flags & WQ_HEIGHT_SAMPLE_HOLE) continue;
      uint32_t c = uint32_t(i) * uint32_t(columnCount - 1) + uint32_t(j);
      wqTriangleIndexList_Append(out, 2u * c);
      wqTriangleIndexList_Append(out, 2u * c + 1u);
    }
  }
}

// Works in the field's own space and writes out only on a hit. Hole flags are not checked here;
// RayCast does that before calling.
bool wqHeightField_RayCastCell(const wqHeightField* hf, wqRayCastResult* out,
                               const wqRayCastInput& local, int32_t i, int32_t j) {
  if (i < 0 || j < 0 || i >= hf->rowCount - 1 || j >= hf->columnCount - 1) return false;
  uint32_t c = uint32_t(i) * uint32_t(hf->columnCount - 1) + uint32_t(j);
  float f = local.maxFraction.x;
  bool hit = false;
  for (uint32_t k = 0; k < 2; k++) {
    wqTriangle triangle;
    hf->GetTriangle(&triangle, 2u * c + k);
    wqRayCastResult r;
    if (!wqTriangle_RayIntersect(&triangle, &r, local.start, local.end, f)) continue;
    out->normal = r.normal;
    out->fraction = r.fraction;
    out->triangleIndex = int32_t(2u * c + k);
    out->material = wqHeightField_Sample(hf, i, j).material;
    // The second triangle is tested only up to the first one's hit, so it can take over the result
    // without being farther away.
    f = r.fraction.x;
    hit = true;
  }
  return hit;
}

// The part [t0, t1] of the segment s + t d whose shadow lies over the grid (one cell of room
// around it); false when none does. The walk then visits only cells near the grid, however far
// away the ray starts.
static bool wqHeightField_ClipToGrid(const wqHeightField* hf, const wqVector& s, const wqVector& d,
                                     float* t0, float* t1) {
  // With 4 rows and spacing 2 the samples span x from 0 to 6 and the window runs from -2 to 8. A
  // ray from x = -12 with d.x = 20 enters it at t = 0.5 and leaves at t = 1.
  float lo[2] = {-hf->spacing, -hf->spacing};
  float hi[2] = {float(hf->rowCount) * hf->spacing, float(hf->columnCount) * hf->spacing};
  float start[2] = {s.x, s.y}, dir[2] = {d.x, d.y};
  *t0 = 0.0f;
  *t1 = 1.0f;
  for (int32_t k = 0; k < 2; k++) {
    // A ray that does not move along this axis cannot be divided by its travel: it is either
    // inside the window all the way or never.
    if (dir[k] == 0.0f) {
      if (!(start[k] >= lo[k] && start[k] <= hi[k])) return false;
      continue;
    }
    float a = (lo[k] - start[k]) / dir[k], b = (hi[k] - start[k]) / dir[k];
    if (a > b) std::swap(a, b);
    if (a > *t0) *t0 = a;
    if (b < *t1) *t1 = b;
  }
  return *t0 <= *t1;
}

// One axis of the walk: the step, the fraction of the next cell boundary and the fraction per
// cell.
struct wqHeightWalkAxis {
  int32_t step;
  float next;
  float delta;
};

static wqHeightWalkAxis wqHeightWalk_Axis(int32_t cell, int32_t endCell, float start, float travel,
                                          float entry, float spacing) {
  // start is the clipped entry point and entry its fraction, so next stays a fraction of the whole
  // segment and can be compared with maxFraction. Cell 1, spacing 2, start 3, travel 10 and entry
  // 0 give next = 0.1 and delta = 0.2.
  float span = std::fabs(travel);
  if (endCell > cell) return {1, entry + (float(cell + 1) * spacing - start) / span, spacing / span};
  if (endCell < cell) return {-1, entry + (start - float(cell) * spacing) / span, spacing / span};
  // An axis that stays in its cell never has the nearer boundary. A vertical ray gets this on both
  // axes, visits one cell and stops.
  return {0, WQ_FLT_MAX, 0.0f};
}

bool wqHeightField::RayCast(wqRayCastResult* out, const wqRayCastInput& input,
                            const wqTransform& xf) const {
  if (rowCount < 2 || columnCount < 2) return false;
  wqRayCastInput local = input;
  // The transform is rigid, so fractions along the local segment equal those along the input; only
  // the normal has to be rotated back.
  local.start = wqTransform_ApplyInverse(xf, input.start);
  local.end = wqTransform_ApplyInverse(xf, input.end);
  const wqVector& s = local.start;
  const wqVector& e = local.end;
  // The clip would not stop NaN, because its comparisons would all be false and the full range
  // would remain.
  if (!wqVec_IsFinite3(s) || !wqVec_IsFinite3(e)) return false;
  wqVector d = wqVec_Xyz(e - s);
  float t0, t1;
  if (!wqHeightField_ClipToGrid(this, s, d, &t0, &t1)) return false;
  wqVector first = s + d * t0, last = s + d * t1;
  // The range includes one cell outside the grid on each side, matching the room left by the clip.
  // Such cells are walked through but not tested.
  int32_t i = wqHeightField_Index(first.x, spacing, -1, rowCount);
  int32_t j = wqHeightField_Index(first.y, spacing, -1, columnCount);
  int32_t iEnd = wqHeightField_Index(last.x, spacing, -1, rowCount);
  int32_t jEnd = wqHeightField_Index(last.y, spacing, -1, columnCount);
  wqHeightWalkAxis x = wqHeightWalk_Axis(i, iEnd, first.x, d.x, t0, spacing);
  wqHeightWalkAxis y = wqHeightWalk_Axis(j, jEnd, first.y, d.y, t0, spacing);

  bool hit = false;
  for (;;) {
    bool inside = i >= 0 && i < rowCount - 1 && j >= 0 && j < columnCount - 1;
    if (inside && !(wqHeightField_Sample(this, i, j).flags & WQ_HEIGHT_SAMPLE_HOLE)) {
      wqRayCastResult r;
      if (wqHeightField_RayCastCell(this, &r, local, i, j)) {
        out->normal = wqQuat_Rotate(xf.rotation, r.normal);
        out->fraction = r.fraction;
        out->triangleIndex = r.triangleIndex;
        out->material = r.material;
        // Later cells are then tested only up to this hit, and the walk's stopping limit moves in
        // with it.
        local.maxFraction = r.fraction;
        hit = true;
      }
    }
    float f = local.maxFraction.x + WQ_HEIGHT_WALK_MARGIN;
    // A hit does not end the walk at once: after one at 0.40 it goes on until both next boundaries
    // lie beyond 0.41, so a nearer hit in a cell just past a boundary is still found.
    if (x.next > f && y.next > f) break;
    // A tie steps in x first. From (0.5, 0.5) along (2, 2) with spacing 1 both boundaries are at
    // 0.25, and the walk visits (0, 0), (1, 0), (1, 1).
    if (y.next < x.next) {
      if (j == jEnd) break;
      y.next += y.delta;
      j += y.step;
    } else {
      // Each step brings i or j one closer to its end cell and neither passes it, which bounds the
      // loop whatever the rounding in next.
      if (i == iEnd) break;
      x.next += x.delta;
      i += x.step;
    }
  }
  return hit;
}
