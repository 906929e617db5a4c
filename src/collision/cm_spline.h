#pragma once
// The spline paths of the loaded map: numbered curves of cubic segments with a few values per
// segment, read-only map data. Paths are numbered from 1, segments from 0; the queries do not
// check their arguments (the builtins do). t runs from 0 at a segment's start to 1 at its end.
//
// Layout of the map's spline section (little-endian, 4-byte aligned):
//   u16 path count, u16 0, then one u32 offset per path (from the section's start) to
//   a path record: u16 segment count, u16 0, f32 path value, then its segment records of
//   136 bytes: u32 (unused), i32 integer, u32 name offset (a zero-terminated text in the
//   section), f32 float A, f32 vector A[3], f32 pair[2], f32 vector B[3], f32 float B,
//   f32 position polynomial a, b, c, d [4][3], f32 tangent polynomial e, f, g [3][3].

#include <cstddef>
#include <cstdint>

constexpr uint32_t SPLINE_SEGMENT_SIZE = 136;
constexpr uint32_t SPLINE_PATH_HEADER_SIZE = 8;
constexpr uint32_t SPLINE_HEADER_SIZE = 4;

struct SplineSegmentRecord {
  uint32_t unused;
  int32_t intValue;
  uint32_t nameOffset;
  float floatA;
  float vectorA[3];
  float pair[2];
  float vectorB[3];
  float floatB;
  float position[4][3];  // a t^3 + b t^2 + c t + d
  float tangent[3][3];   // e t^2 + f t + g
};
static_assert(sizeof(SplineSegmentRecord) == SPLINE_SEGMENT_SIZE);
static_assert(offsetof(SplineSegmentRecord, position) == 52 && offsetof(SplineSegmentRecord, tangent) == 100);

// Null when the section holds together, else why not: every count, offset and name lies inside.
const char* CM_CheckSplineData(const uint8_t* data, uint32_t size);

int Spline_GetPathCount();
int Spline_GetSegmentCount(int path);
float Spline_GetPathValue(int path);
void Spline_GetPosition(int path, int segment, float t, float* out);
void Spline_GetTangent(int path, int segment, float t, float* out);
// Towards the next segment's pair; the last segment of a path keeps its own.
void Spline_LerpPair(int path, int segment, float t, float* out);
void Spline_GetPair(int path, int segment, float* out);
int32_t Spline_GetSegmentInt(int path, int segment);
const char* Spline_GetSegmentName(int path, int segment);
float Spline_GetSegmentFloatA(int path, int segment);
float Spline_GetSegmentFloatB(int path, int segment);
void Spline_GetSegmentVectorA(int path, int segment, float* out);
void Spline_GetSegmentVectorB(int path, int segment, float* out);
