/*
 * Answers queries on the loaded map's spline paths straight from the bytes of its spline section,
 * with nothing cached between calls. A query finds the section, follows the offset table to the
 * path's record and copies out one segment, from which it evaluates a polynomial or picks a value.
 * The queries do no bounds checks, so they rely on data that CM_CheckSplineData has accepted and
 * on path and segment numbers in range.
 */
#include "collision/cm_spline.h"

#include <cstdio>
#include <cstring>

#include "collision/cm_load.h"

namespace {

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Without a map, or with a section too short for its header, this gives null and size 0, which
// Spline_GetPathCount turns into 0 paths.
const uint8_t* Section(uint32_t* size) {
  const CollisionMap* map = CM_GetCollisionMap();
  if (!map || !map->splineData || map->splineDataSize < SPLINE_HEADER_SIZE) {
    *size = 0;
    return nullptr;
  }
  *size = map->splineDataSize;
  return map->splineData;
}

// Path numbers start at 1: path 3 reads its offset at byte 4 + 4 * 2 = 12. A section must be
// present, since the null from Section is not tested here.
const uint8_t* PathRecord(int path) {
  uint32_t size = 0;
  const uint8_t* data = Section(&size);
  return data + ReadU32(data + SPLINE_HEADER_SIZE + 4u * static_cast<uint32_t>(path - 1));
}

// Copied out rather than cast in place. With a path record at 100, segment 2 starts at 100 + 8 + 2
// * 136 = 380.
SplineSegmentRecord Segment(int path, int segment) {
  SplineSegmentRecord r;
  std::memcpy(&r, PathRecord(path) + SPLINE_PATH_HEADER_SIZE + SPLINE_SEGMENT_SIZE * static_cast<uint32_t>(segment),
              sizeof(r));
  return r;
}

}  // namespace

// An empty section passes as a map without splines. Texts with numbers share one static buffer, so
// the next failing call may overwrite them.
const char* CM_CheckSplineData(const uint8_t* data, uint32_t size) {
  static char why[128];
  if (size == 0) return nullptr;
  if (!data || size < SPLINE_HEADER_SIZE) return "a section shorter than its header";
  const uint32_t paths = ReadU16(data);
  if (SPLINE_HEADER_SIZE + 4ull * paths > size) {
    std::snprintf(why, sizeof(why), "%u path offsets past the %u bytes", paths, size);
    return why;
  }
  for (uint32_t p = 0; p < paths; p++) {
    const uint32_t at = ReadU32(data + SPLINE_HEADER_SIZE + 4 * p);
    // Summed in 64 bits: an offset of 0xFFFFFFFC plus 8 would wrap to 4 in 32 bits and pass.
    if ((at & 3) || static_cast<uint64_t>(at) + SPLINE_PATH_HEADER_SIZE > size) {
      std::snprintf(why, sizeof(why), "path %u at offset %u past the %u bytes", p + 1, at, size);
      return why;
    }
    const uint32_t segments = ReadU16(data + at);
    if (static_cast<uint64_t>(at) + SPLINE_PATH_HEADER_SIZE + static_cast<uint64_t>(segments) * SPLINE_SEGMENT_SIZE >
        size) {
      std::snprintf(why, sizeof(why), "path %u: %u segments past the %u bytes", p + 1, segments, size);
      return why;
    }
    for (uint32_t s = 0; s < segments; s++) {
      const uint32_t name = ReadU32(data + at + SPLINE_PATH_HEADER_SIZE + s * SPLINE_SEGMENT_SIZE + 8);
      // The range test comes first so that size - name cannot wrap. The zero byte must lie inside
      // the section because Spline_GetSegmentName hands out a bare pointer.
      if (name >= size || !std::memchr(data + name, 0, size - name)) {
        std::snprintf(why, sizeof(why), "path %u segment %u: name at %u is no text within the %u bytes", p + 1, s,
                      name, size);
        return why;
      }
    }
  }
  return nullptr;
}

int Spline_GetPathCount() {
  uint32_t size = 0;
  const uint8_t* data = Section(&size);
  return data ? ReadU16(data) : 0;
}

int Spline_GetSegmentCount(int path) { return ReadU16(PathRecord(path)); }

float Spline_GetPathValue(int path) {
  float v;
  std::memcpy(&v, PathRecord(path) + 4, sizeof(v));
  return v;
}

// Coefficients are stored from the highest power down. At t = 0.5 the result is d + 0.5c + 0.25b +
// 0.125a.
void Spline_GetPosition(int path, int segment, float t, float* out) {
  const SplineSegmentRecord r = Segment(path, segment);
  const float t2 = t * t;
  const float t3 = t2 * t;
  for (int i = 0; i < 3; i++) {
    out[i] = r.position[3][i] + r.position[2][i] * t + r.position[1][i] * t2 + r.position[0][i] * t3;
  }
}

// Uses the stored tangent coefficients, and the result is not brought to unit length.
void Spline_GetTangent(int path, int segment, float t, float* out) {
  const SplineSegmentRecord r = Segment(path, segment);
  const float t2 = t * t;
  for (int i = 0; i < 3; i++) out[i] = r.tangent[2][i] + r.tangent[1][i] * t + r.tangent[0][i] * t2;
}

void Spline_LerpPair(int path, int segment, float t, float* out) {
  const SplineSegmentRecord r = Segment(path, segment);
  // The last segment has no next record: its own pair stands for it.
  const bool last = segment + 1 >= Spline_GetSegmentCount(path);
  // In a path of 4 segments, segment 3 takes itself as next, so the difference is 0 and its pair
  // holds for every t.
  const SplineSegmentRecord next = last ? r : Segment(path, segment + 1);
  for (int i = 0; i < 2; i++) out[i] = r.pair[i] + (next.pair[i] - r.pair[i]) * t;
}

void Spline_GetPair(int path, int segment, float* out) {
  const SplineSegmentRecord r = Segment(path, segment);
  out[0] = r.pair[0];
  out[1] = r.pair[1];
}

int32_t Spline_GetSegmentInt(int path, int segment) { return Segment(path, segment).intValue; }

// The text is not copied: the pointer leads into the map's section and lasts no longer than that
// data.
const char* Spline_GetSegmentName(int path, int segment) {
  uint32_t size = 0;
  const uint8_t* data = Section(&size);
  return reinterpret_cast<const char*>(data + Segment(path, segment).nameOffset);
}

float Spline_GetSegmentFloatA(int path, int segment) { return Segment(path, segment).floatA; }

float Spline_GetSegmentFloatB(int path, int segment) { return Segment(path, segment).floatB; }

void Spline_GetSegmentVectorA(int path, int segment, float* out) {
  std::memcpy(out, Segment(path, segment).vectorA, 3 * sizeof(float));
}

void Spline_GetSegmentVectorB(int path, int segment, float* out) {
  std::memcpy(out, Segment(path, segment).vectorB, 3 * sizeof(float));
}
