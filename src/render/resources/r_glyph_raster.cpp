/*
 * Draws a loaded glyph outline into atlas bytes in one of two ways. For coverage, FreeType fills
 * the outline and hands finished spans to a callback that writes them. For the distance field, the
 * outline is broken into lines and curves, and each segment updates two per-pixel buffers: the
 * smallest distance to an edge and the number of edges to the right. Cubics become quadratics and
 * flat quadratics become lines on the way, and the two buffers are merged into bytes at the end.
 * The outline callbacks share a current point, so segments must arrive in contour order.
 */
#include "render/resources/r_glyph_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "render/resources/r_font.h"

namespace {

constexpr float SDF_SCALE = 8.0f;              // atlas steps per pixel of distance
constexpr float SDF_ROW_SHIFT = 0.01f;          // a vertex on a row counts for one side only
constexpr float SDF_CUBIC_TOLERANCE = 4.0f;     // pixels a cubic may leave its quadratic
constexpr float SDF_FLAT_TOLERANCE = 0.1f;
constexpr float SDF_SAME_POINT = 0.001f;
constexpr int SDF_GROUP = 8;                    // pixels a pass works on at a time

// Turns 26.6 fixed-point units with y up into buffer pixels with y down, and moves the glyph box
// in by the border. The half pixel puts pixel centres on whole numbers, so loops can use column
// and row as coordinates: with left = 2, an x of 640 becomes 10 - 2 + 16 - 0.5 = 23.5, the edge
// between columns 23 and 24.
SdfPoint R_SdfMap(const FT_Vector* v, const SdfSegmentContext* c) {
  return {static_cast<float>(v->x) / 64.0f - static_cast<float>(c->left) + R_SDF_SPREAD - 0.5f,
          static_cast<float>(c->top) - static_cast<float>(v->y) / 64.0f + R_SDF_SPREAD - 0.5f};
}

SdfPoint R_Sub(SdfPoint a, SdfPoint b) { return {a.x - b.x, a.y - b.y}; }
float R_Dot(SdfPoint a, SdfPoint b) { return a.x * b.x + a.y * b.y; }
float R_Det(SdfPoint a, SdfPoint b) { return a.x * b.y - a.y * b.x; }
float R_Length(SdfPoint a) { return sqrtf(R_Dot(a, a)); }

// The distance from point p to the segment p0-p1.
float R_DistanceToLine(SdfPoint p, SdfPoint p0, SdfPoint p1) {
  const SdfPoint d = R_Sub(p1, p0);
  const float len2 = R_Dot(d, d);
  // A segment of no length has no direction to project on, so t stays 0 and the result is the
  // distance to p0.
  float t = len2 > 0.0f ? R_Dot(R_Sub(p, p0), d) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return R_Length({p0.x + t * d.x - p.x, p0.y + t * d.y - p.y});
}

// The distance from the pixel to the curve at the closest-point approximation of Nehab and Hoppe.
float R_DistanceToQuadratic(SdfPoint p, SdfPoint p0, SdfPoint p1, SdfPoint p2) {
  // With the pixel moved to the origin, the rest needs only determinants of the control points,
  // and the distance is the length of q.
  const SdfPoint b0 = R_Sub(p0, p), b1 = R_Sub(p1, p), b2 = R_Sub(p2, p);
  const float a = R_Det(b0, b2), b = 2.0f * R_Det(b1, b0), d = 2.0f * R_Det(b2, b1);
  const float f = b * d - a * a;
  const SdfPoint d21 = R_Sub(b2, b1), d10 = R_Sub(b1, b0), d20 = R_Sub(b2, b0);
  SdfPoint g = {2.0f * (b * d21.x + d * d10.x + a * d20.x), 2.0f * (b * d21.y + d * d10.y + a * d20.y)};
  g = {g.y, -g.x};
  const float gg = R_Dot(g, g);
  // This is proportional to the signed area of the control triangle, so it is 0 when the three
  // points lie on one line.
  const float denominator = 2.0f * a + b + d;
  float t;
  if (gg > 0.0f && denominator != 0.0f) {
    const SdfPoint pp = {-f * g.x / gg, -f * g.y / gg};
    const SdfPoint d0p = R_Sub(b0, pp);
    const float ap = R_Det(d0p, d20), bp = 2.0f * R_Det(d10, d0p);
    t = std::clamp((ap + bp) / denominator, 0.0f, 1.0f);
  } else {
    // Degenerate: the nearer end.
    t = R_Dot(b0, b0) <= R_Dot(b2, b2) ? 0.0f : 1.0f;
  }
  // A tiny gg can overflow the divisions above, and std::clamp lets a NaN through, so t is checked
  // once more before use.
  if (!std::isfinite(t)) t = 0.0f;
  const float u = 1.0f - t;
  const SdfPoint q = {u * u * b0.x + 2.0f * t * u * b1.x + t * t * b2.x, u * u * b0.y + 2.0f * t * u * b1.y + t * t * b2.y};
  return R_Length(q);
}

struct SdfRange {
  int r0, r1;  // rows, end exclusive
  int g0, g1;  // groups of 8 columns, end exclusive
};

// Rows and column groups within the spread of a box.
SdfRange R_DistanceRange(float minX, float minY, float maxX, float maxY, const SdfSegmentContext* c) {
  SdfRange r;
  // At 16 pixels the atlas byte has reached its limit (128 - 8 * 16 = 0), so reaching farther
  // would change nothing. A box from x 20 to 30 in a buffer 60 wide gives groups 0 to 5, columns 0
  // to 47; g1 rounds up but cannot pass the stride.
  r.r0 = static_cast<int>(std::max(minY - R_SDF_SPREAD, 0.0f));
  r.r1 = static_cast<int>(std::min(maxY + R_SDF_SPREAD, static_cast<float>(c->h)));
  r.g0 = static_cast<int>(std::max(minX - R_SDF_SPREAD, 0.0f)) / SDF_GROUP;
  r.g1 = (static_cast<int>(std::min(maxX + R_SDF_SPREAD, static_cast<float>(c->w))) + SDF_GROUP - 1) / SDF_GROUP;
  return r;
}

// Rows a box spans and the columns left of it that count its crossings (never the border's
// first group, which lies left of every outline point).
SdfRange R_CrossingRange(float minY, float maxX, float maxY, const SdfSegmentContext* c) {
  SdfRange r;
  // The range may hold a row the segment does not cross; the test on t rejects it later. The extra
  // 1 on maxY keeps a row that an endpoint lies on exactly, because that endpoint is then moved
  // just past it.
  r.r0 = std::max(static_cast<int>(minY), 0);
  r.r1 = static_cast<int>(std::min(maxY + 1.0f, static_cast<float>(c->h)));
  r.g0 = 1;
  // Groups right of the box have no crossing to their right and are left out: maxX = 30.5 gives 31
  // / 8 + 1 = 4, so columns 8 to 31 are visited.
  r.g1 = std::min(static_cast<int>(std::min(maxX + 1.0f, static_cast<float>(c->w))) / SDF_GROUP + 1, c->stride / SDF_GROUP);
  return r;
}

// Adds one crossing to every pixel of the row from the group start up to column x.
void R_AddCrossings(SdfSegmentContext* c, int row, const SdfRange& range, const float* xs, int count) {
  float* line = c->crossings + static_cast<size_t>(row) * c->stride;
  for (int g = range.g0; g < range.g1; g++) {
    for (int k = 0; k < SDF_GROUP; k++) {
      const float column = static_cast<float>(g * SDF_GROUP + k);
      float n = 0.0f;
      // Counts the edges at or to the right of the pixel. Only whether the sum is odd matters in
      // the end, so the direction of the edge is not kept.
      for (int i = 0; i < count; i++) n += xs[i] >= column ? 1.0f : 0.0f;
      line[g * SDF_GROUP + k] += n;
    }
  }
}

// Endpoints exactly on the row move off it.
float R_OffRow(float y, float row) { return y == row ? y + SDF_ROW_SHIFT : y; }

}  // namespace

void R_GlyphSpanCallback(int y, int count, const FT_Span_* spans, void* user) {
  const auto* p = static_cast<const GlyphPlacement*>(user);
  // FreeType counts rows upwards from the baseline, the atlas downwards. With y = 5 and top = 12,
  // span row 11 lands in atlas row 5 and span row 0 in row 16.
  const int row = p->y + p->top - y - 1;
  if (row < 0 || row >= p->height) return;
  uint8_t* line = p->atlas + static_cast<size_t>(row) * p->pitch;
  for (int i = 0; i < count; i++) {
    const int x0 = p->x + (spans[i].x - p->left);
    for (int k = 0; k < spans[i].len; k++) {
      const int x = x0 + k;
      if (x >= 0 && x < p->width) line[x] = spans[i].coverage;
    }
  }
}

void R_RasteriseCoverage(FT_LibraryRec_* library, FT_GlyphSlotRec_* slot, GlyphPlacement* placement) {
  const FT_Glyph_Metrics& m = slot->metrics;
  // The callback reads left and top through params.user, so both must be set before the outline is
  // rendered.
  placement->left = static_cast<int>(m.horiBearingX >> 6);
  placement->top = static_cast<int>(m.horiBearingY >> 6);
  const int right = placement->left + static_cast<int>(m.width >> 6);
  const int bottom = placement->top - static_cast<int>(m.height >> 6);
  FT_Raster_Params params = {};
  // Direct mode sends spans to the callback and needs no target bitmap; the clip box, given in
  // whole pixels, takes effect only in that mode.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = R_GlyphSpanCallback;
  params.user = placement;
  params.clip_box = {placement->left, bottom, right, placement->top};
  FT_Outline_Render(library, &slot->outline, &params);
}

int R_SdfMoveTo(const FT_Vector* to, void* context) {
  auto* c = static_cast<SdfSegmentContext*>(context);
  const SdfPoint p = R_SdfMap(to, c);
  // A move draws nothing. FreeType closes each contour back to its start point, which is what
  // makes the count of crossings even outside the glyph.
  c->x = p.x;
  c->y = p.y;
  return 0;
}

int R_SdfLineTo(const FT_Vector* to, void* context) {
  auto* c = static_cast<SdfSegmentContext*>(context);
  const SdfPoint p = R_SdfMap(to, c);
  // The segment needs the old current point, so the context is updated only afterwards.
  R_SdfLineSegment({c->x, c->y}, p, c);
  c->x = p.x;
  c->y = p.y;
  return 0;
}

int R_SdfConicTo(const FT_Vector* control, const FT_Vector* to, void* context) {
  auto* c = static_cast<SdfSegmentContext*>(context);
  const SdfPoint p = R_SdfMap(to, c);
  R_SdfQuadraticSegment({c->x, c->y}, R_SdfMap(control, c), p, c);
  c->x = p.x;
  c->y = p.y;
  return 0;
}

namespace {

// How far a cubic strays from the quadratic that replaces it.
float R_CubicError(const SdfPoint* q) {
  // This is the cubic's third difference, which is 0 when the cubic is really a quadratic. Control
  // points (0,0), (0,8), (8,8), (8,0) give (-16, 0), an error of 8.
  const SdfPoint e = {q[3].x - 3.0f * q[2].x + 3.0f * q[1].x - q[0].x, q[3].y - 3.0f * q[2].y + 3.0f * q[1].y - q[0].y};
  return R_Length(e) * 0.5f;
}

// The control point is the mean of the two that the ends suggest, (3 * q1 - q0) / 2 and (3 * q2 -
// q3) / 2. The end points stay exact, so neighbouring pieces still meet and no row loses a
// crossing.
void R_CubicAsQuadratic(const SdfPoint* q, SdfSegmentContext* c) {
  const SdfPoint control = {(3.0f * q[1].x - q[0].x + 3.0f * q[2].x - q[3].x) * 0.25f,
                            (3.0f * q[1].y - q[0].y + 3.0f * q[2].y - q[3].y) * 0.25f};
  R_SdfQuadraticSegment(q[0], control, q[3], c);
}

}  // namespace

int R_SdfCubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* context) {
  auto* c = static_cast<SdfSegmentContext*>(context);
  const SdfPoint cubic[4] = {{c->x, c->y}, R_SdfMap(control1, c), R_SdfMap(control2, c), R_SdfMap(to, c)};
  // Each halving divides the error by 8, so a cubic with error 8 is split once and its halves have
  // error 1. The quarters are taken without another test, which limits a cubic to four quadratics.
  if (R_CubicError(cubic) <= SDF_CUBIC_TOLERANCE) {
    R_CubicAsQuadratic(cubic, c);
  } else {
    SdfPoint halves[7];
    R_SplitCubic(cubic, halves);
    for (int h = 0; h < 2; h++) {
      const SdfPoint* half = halves + 3 * h;
      if (R_CubicError(half) <= SDF_CUBIC_TOLERANCE) {
        R_CubicAsQuadratic(half, c);
        continue;
      }
      SdfPoint quarters[7];
      R_SplitCubic(half, quarters);
      R_CubicAsQuadratic(quarters, c);
      R_CubicAsQuadratic(quarters + 3, c);
    }
  }
  c->x = cubic[3].x;
  c->y = cubic[3].y;
  return 0;
}

// The middle point out[3] belongs to both halves. The output must not overlap the input, since
// q[3] is read after out[3] is written.
void R_SplitCubic(const SdfPoint* q, SdfPoint* out) {
  const SdfPoint a = {(q[0].x + q[1].x) * 0.5f, (q[0].y + q[1].y) * 0.5f};
  const SdfPoint b = {(q[1].x + q[2].x) * 0.5f, (q[1].y + q[2].y) * 0.5f};
  const SdfPoint cc = {(q[2].x + q[3].x) * 0.5f, (q[2].y + q[3].y) * 0.5f};
  const SdfPoint ab = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
  const SdfPoint bc = {(b.x + cc.x) * 0.5f, (b.y + cc.y) * 0.5f};
  const SdfPoint mid = {(ab.x + bc.x) * 0.5f, (ab.y + bc.y) * 0.5f};
  out[0] = q[0];
  out[1] = a;
  out[2] = ab;
  out[3] = mid;
  out[4] = bc;
  out[5] = cc;
  out[6] = q[3];
}

bool R_QuadraticIsFlat(SdfPoint p0, SdfPoint p1, SdfPoint p2) {
  // When the ends meet there is no chord to measure from, so the control point's distance to p0
  // decides. Otherwise the curve leaves the chord by at most half the control point's distance.
  if (R_Length(R_Sub(p2, p0)) <= SDF_SAME_POINT) return R_Length(R_Sub(p1, p0)) <= SDF_FLAT_TOLERANCE;
  return R_DistanceToLine(p1, p0, p2) <= SDF_FLAT_TOLERANCE;
}

void R_SdfLineSegment(SdfPoint p0, SdfPoint p1, SdfSegmentContext* c) {
  const SdfRange d = R_DistanceRange(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x),
                                     std::max(p0.y, p1.y), c);
  for (int r = d.r0; r < d.r1; r++) {
    float* line = c->distance + static_cast<size_t>(r) * c->stride;
    for (int col = d.g0 * SDF_GROUP; col < d.g1 * SDF_GROUP; col++) {
      line[col] = std::min(line[col], R_DistanceToLine({static_cast<float>(col), static_cast<float>(r)}, p0, p1));
    }
  }
  const SdfRange x = R_CrossingRange(std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y), c);
  for (int r = x.r0; r < x.r1; r++) {
    const float row = static_cast<float>(r);
    // Both segments that share a vertex move it the same way, so a contour passing through it is
    // counted once: on row 10, the edge from 8 to 10 becomes 8 to 10.01 and crosses, while 10.01
    // to 12 does not.
    const float y0 = R_OffRow(p0.y, row), y1 = R_OffRow(p1.y, row);
    // A horizontal edge never crosses a row, even when it lies on it, and would divide by 0 below.
    if (y0 == y1) continue;
    const float t = (y0 - row) / (y0 - y1);
    if (!(t >= 0.0f && t < 1.0f)) continue;
    const float cross = p0.x + t * (p1.x - p0.x);
    R_AddCrossings(c, r, x, &cross, 1);
  }
}

int R_SdfQuadraticCrossings(SdfPoint p0, SdfPoint p1, SdfPoint p2, float row, float* xs) {
  p0.y = R_OffRow(p0.y, row);
  p2.y = R_OffRow(p2.y, row);
  // Solves a * t^2 + b * t + cc = 0 for the height above the row. Heights 8, 14, 8 and row 10 give
  // a = -12, b = 12, cc = -2, so the roots are about 0.79 and 0.21 and both count.
  const float a = p0.y - 2.0f * p1.y + p2.y;
  const float b = 2.0f * (p1.y - p0.y);
  const float cc = p0.y - row;
  const float disc = b * b - 4.0f * a * cc;
  float roots[2];
  int rootCount = 0;
  // Without a usable quadratic the chord stands in for the curve. Ends on opposite sides of the
  // row then still give one crossing, and ends on the same side give a t outside the range, so the
  // parity holds.
  if (a == 0.0f || disc < 0.0f) {
    if (p0.y == p2.y) return 0;
    roots[rootCount++] = (p0.y - row) / (p0.y - p2.y);
  } else {
    const float s = sqrtf(disc);
    roots[rootCount++] = (-b - s) / (2.0f * a);
    roots[rootCount++] = (-b + s) / (2.0f * a);
  }
  int count = 0;
  for (int i = 0; i < rootCount; i++) {
    const float t = roots[i];
    if (!(t >= 0.0f && t < 1.0f)) continue;
    const float u = 1.0f - t;
    xs[count++] = u * u * p0.x + 2.0f * t * u * p1.x + t * t * p2.x;
  }
  return count;
}

void R_SdfQuadraticSegment(SdfPoint p0, SdfPoint p1, SdfPoint p2, SdfSegmentContext* c) {
  if (R_QuadraticIsFlat(p0, p1, p2)) {
    R_SdfLineSegment(p0, p2, c);
    return;
  }
  // The curve stays inside the triangle of its control points, so their box is a sufficient bound.
  const float minX = std::min({p0.x, p1.x, p2.x}), maxX = std::max({p0.x, p1.x, p2.x});
  const float minY = std::min({p0.y, p1.y, p2.y}), maxY = std::max({p0.y, p1.y, p2.y});
  const SdfRange d = R_DistanceRange(minX, minY, maxX, maxY, c);
  for (int r = d.r0; r < d.r1; r++) {
    float* line = c->distance + static_cast<size_t>(r) * c->stride;
    for (int col = d.g0 * SDF_GROUP; col < d.g1 * SDF_GROUP; col++) {
      line[col] = std::min(line[col], R_DistanceToQuadratic({static_cast<float>(col), static_cast<float>(r)}, p0, p1, p2));
    }
  }
  const SdfRange x = R_CrossingRange(minY, maxX, maxY, c);
  for (int r = x.r0; r < x.r1; r++) {
    float xs[2];
    const int n = R_SdfQuadraticCrossings(p0, p1, p2, static_cast<float>(r), xs);
    if (n) R_AddCrossings(c, r, x, xs, n);
  }
}

void R_SdfToAtlas(const SdfSegmentContext* c, GlyphPlacement* placement) {
  for (int r = 0; r < c->h; r++) {
    const int row = placement->y + r;
    if (row < 0 || row >= placement->height) continue;
    for (int col = 0; col < c->w; col++) {
      const int x = placement->x + col;
      if (x < 0 || x >= placement->width) continue;
      const size_t i = static_cast<size_t>(r) * c->stride + col;
      const float d = c->distance[i];
      // An odd number of edges to the right means the pixel is inside. A pixel 3 away from the
      // outline becomes 128 - 24 = 104 outside and 152 inside.
      const bool inside = static_cast<int>(c->crossings[i]) & 1;
      const float value = std::clamp(inside ? 128.0f + SDF_SCALE * d : 128.0f - SDF_SCALE * d, 0.0f, 255.0f);
      placement->atlas[static_cast<size_t>(row) * placement->pitch + x] = static_cast<uint8_t>(value);
    }
  }
}

bool R_RasteriseDistanceField(FT_GlyphSlotRec_* slot, GlyphPlacement* placement) {
  const FT_Glyph_Metrics& m = slot->metrics;
  SdfSegmentContext c = {};
  // The metrics are 26.6 fixed point, and the shift drops the fraction.
  c.left = static_cast<int>(m.horiBearingX >> 6);
  c.top = static_cast<int>(m.horiBearingY >> 6);
  c.right = c.left + static_cast<int>(m.width >> 6);
  c.bottom = c.top - static_cast<int>(m.height >> 6);
  c.w = static_cast<int>(m.width >> 6) + 2 * R_SDF_SPREAD;
  c.h = static_cast<int>(m.height >> 6) + 2 * R_SDF_SPREAD;
  // Rows are padded to whole groups so the segment loops can finish a group past column w: a glyph
  // 20 wide gives w = 52 and stride 56.
  c.stride = (c.w + SDF_GROUP - 1) & ~(SDF_GROUP - 1);
  const size_t count = static_cast<size_t>(c.stride) * c.h;
  c.distance = static_cast<float*>(R_FontAlloc(count * sizeof(float), 32));
  c.crossings = static_cast<float*>(R_FontAlloc(count * sizeof(float), 32));
  const bool ok = c.distance && c.crossings;
  if (ok) {
    // Segments only ever lower a distance, so the start value must be far beyond the spread. An
    // empty outline leaves it everywhere and yields a block of zeros.
    std::fill(c.distance, c.distance + count, R_SDF_FAR);
    std::fill(c.crossings, c.crossings + count, 0.0f);
    FT_Outline_Funcs funcs = {};
    funcs.move_to = R_SdfMoveTo;
    funcs.line_to = R_SdfLineTo;
    funcs.conic_to = R_SdfConicTo;
    funcs.cubic_to = R_SdfCubicTo;
    FT_Outline_Decompose(&slot->outline, &funcs, &c);
    // These describe the glyph box without its border, while the atlas position in the placement
    // is that of the border's first pixel.
    placement->left = c.left;
    placement->top = c.top;
    R_SdfToAtlas(&c, placement);
  }
  R_FontFree(c.distance);
  R_FontFree(c.crossings);
  return ok;
}
