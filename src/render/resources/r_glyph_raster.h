#pragma once
// Turns a loaded glyph outline into atlas pixels: anti-aliased coverage from FreeType's own
// rasteriser for small text, a signed distance field with a 16-pixel spread for large and
// glowing text.

#include <cstdint>

struct FT_GlyphSlotRec_;
struct FT_LibraryRec_;
struct FT_Span_;
struct FT_Vector_;

constexpr int R_SDF_SPREAD = 16;  // pixels of border around a distance-field glyph
constexpr float R_SDF_FAR = 2048.0f;

// Where the glyph's first pixel goes and the atlas rows it lands in; left and top are the glyph
// box's, filled by the rasteriser.
struct GlyphPlacement {
  uint8_t* atlas;
  int x, y;
  int pitch;
  int left, top;
  int width, height;  // of the atlas, rows and columns outside are never written
};

struct SdfPoint {
  float x, y;
};

// What the outline callbacks of the distance field work on.
struct SdfSegmentContext {
  float x, y;  // the current point
  int w, h;
  int right, left, top, bottom;  // the glyph box
  int stride;                    // floats a row, a multiple of 8
  float* distance;               // nearest distance to an edge, per pixel
  float* crossings;              // edges crossed to the right of a pixel, per pixel
};

// Coverage spans of FreeType's direct rendering into the atlas.
void R_GlyphSpanCallback(int y, int count, const FT_Span_* spans, void* placement);
void R_RasteriseCoverage(FT_LibraryRec_* library, FT_GlyphSlotRec_* slot, GlyphPlacement* placement);
// A distance field of the glyph box grown by the spread on each side; false when the work
// buffers cannot be had.
bool R_RasteriseDistanceField(FT_GlyphSlotRec_* slot, GlyphPlacement* placement);

// The outline callbacks (always 0).
int R_SdfMoveTo(const FT_Vector_* to, void* context);
int R_SdfLineTo(const FT_Vector_* to, void* context);
int R_SdfConicTo(const FT_Vector_* control, const FT_Vector_* to, void* context);
int R_SdfCubicTo(const FT_Vector_* control1, const FT_Vector_* control2, const FT_Vector_* to, void* context);

// Segment workers over a context's buffers, in pixel space.
void R_SdfLineSegment(SdfPoint p0, SdfPoint p1, SdfSegmentContext* context);
void R_SdfQuadraticSegment(SdfPoint p0, SdfPoint p1, SdfPoint p2, SdfSegmentContext* context);
bool R_QuadraticIsFlat(SdfPoint p0, SdfPoint p1, SdfPoint p2);
// De Casteljau at t = 0.5: out[0..3] the first half, out[3..6] the second.
void R_SplitCubic(const SdfPoint* cubic, SdfPoint* out);
// Where the quadratic crosses row y (roots 0 <= t < 1): how many, their x in xs[0..1].
int R_SdfQuadraticCrossings(SdfPoint p0, SdfPoint p1, SdfPoint p2, float y, float* xs);
// The context's buffers as atlas bytes: 128 on the outline, rising by 8 a pixel inside.
void R_SdfToAtlas(const SdfSegmentContext* context, GlyphPlacement* placement);
