#pragma once
// The loaded map's spline paths: numbered curves of cubic segments (paths from 1, segments from
// 0). The queries do not check their numbers; their callers do.

#include <cstdint>

struct SplinePolynomial {
  float a[3], b[3], c[3], d[3];  // position(t) = a t^3 + b t^2 + c t + d
};
struct SplineTangentPolynomial {
  float e[3], f[3], g[3];  // tangent(t) = e t^2 + f t + g
};

struct SplineSegment {
  uint32_t unused;
  int32_t intValue;
  const char* name;
  float floatA;
  float vectorA[3];
  float pair[2];
  float vectorB[3];
  float floatB;
  const SplinePolynomial* position;
  const SplineTangentPolynomial* tangent;
};

struct SplinePath {
  uint16_t segmentCount;
  float value;
  const SplineSegment* segments;
};

struct SplinePathData {
  uint16_t pathCount;
  const SplinePath* paths;
};

// The map's paths (null: none).
void Spline_SetPaths(const SplinePathData* data);

int Spline_GetPathCount();
int Spline_GetSegmentCount(int path);
float Spline_GetPathValue(int path);
void Spline_GetPosition(int path, int segment, float t, float* out);
void Spline_GetTangent(int path, int segment, float t, float* out);
void Spline_LerpPair(int path, int segment, float t, float* out);
void Spline_GetPair(int path, int segment, float* out);
int Spline_GetSegmentInt(int path, int segment);
const char* Spline_GetSegmentName(int path, int segment);
float Spline_GetSegmentFloatA(int path, int segment);
float Spline_GetSegmentFloatB(int path, int segment);
void Spline_GetSegmentVectorA(int path, int segment, float* out);
void Spline_GetSegmentVectorB(int path, int segment, float* out);
