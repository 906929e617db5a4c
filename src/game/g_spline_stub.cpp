// Not built yet: the map loader hands no spline paths over, so a level has none unless they
// are set; the queries read what was set, in the curves' own order of terms.
#include "game/g_spline.h"

namespace {
const SplinePathData* s_paths;

const SplineSegment& Spline_Segment(int path, int segment) { return s_paths->paths[path - 1].segments[segment]; }
}  // namespace

void Spline_SetPaths(const SplinePathData* data) { s_paths = data; }

int Spline_GetPathCount() { return s_paths ? s_paths->pathCount : 0; }
int Spline_GetSegmentCount(int path) { return s_paths->paths[path - 1].segmentCount; }
float Spline_GetPathValue(int path) { return s_paths->paths[path - 1].value; }

void Spline_GetPosition(int path, int segment, float t, float* out) {
  const SplinePolynomial& p = *Spline_Segment(path, segment).position;
  const float t2 = t * t, t3 = t2 * t;
  for (int i = 0; i < 3; i++) out[i] = p.d[i] + p.c[i] * t + p.b[i] * t2 + p.a[i] * t3;
}

void Spline_GetTangent(int path, int segment, float t, float* out) {
  const SplineTangentPolynomial& p = *Spline_Segment(path, segment).tangent;
  const float t2 = t * t;
  for (int i = 0; i < 3; i++) out[i] = p.g[i] + p.f[i] * t + p.e[i] * t2;
}

// The last segment has no successor to lerp towards: it keeps its own pair.
void Spline_LerpPair(int path, int segment, float t, float* out) {
  const SplineSegment& s = Spline_Segment(path, segment);
  const bool last = segment + 1 >= Spline_GetSegmentCount(path);
  const SplineSegment& n = last ? s : Spline_Segment(path, segment + 1);
  for (int i = 0; i < 2; i++) out[i] = s.pair[i] + (n.pair[i] - s.pair[i]) * t;
}

void Spline_GetPair(int path, int segment, float* out) {
  out[0] = Spline_Segment(path, segment).pair[0];
  out[1] = Spline_Segment(path, segment).pair[1];
}
int Spline_GetSegmentInt(int path, int segment) { return Spline_Segment(path, segment).intValue; }
const char* Spline_GetSegmentName(int path, int segment) {
  const char* name = Spline_Segment(path, segment).name;
  return name ? name : "";
}
float Spline_GetSegmentFloatA(int path, int segment) { return Spline_Segment(path, segment).floatA; }
float Spline_GetSegmentFloatB(int path, int segment) { return Spline_Segment(path, segment).floatB; }
void Spline_GetSegmentVectorA(int path, int segment, float* out) {
  for (int i = 0; i < 3; i++) out[i] = Spline_Segment(path, segment).vectorA[i];
}
void Spline_GetSegmentVectorB(int path, int segment, float* out) {
  for (int i = 0; i < 3; i++) out[i] = Spline_Segment(path, segment).vectorB[i];
}
