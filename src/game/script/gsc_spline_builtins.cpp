// The spline functions: they check the path, segment and t arguments and read the loaded
// map's spline paths.

#include "game/script/gsc_spline_builtins.h"

#include <cstdint>

#include "collision/cm_spline.h"
#include "script/scr_vm.h"

namespace {

// The path number (kept to its low 16 bits) of argument 0; 0 (after the script error) for
// none of the map's paths. Path 0 names none either: paths count from 1.
int PathArg(uint32_t argc) {
  // The count must match exactly, so a call with extra arguments is refused just like one with too
  // few.
  if (Scr_GetNumParam() != argc) {
    Scr_Error();
    return 0;
  }
  // The cast leaves no negative values: -1 becomes 65535 and is then tested against the path count
  // like any large number.
  const int path = static_cast<uint16_t>(Scr_GetInt(0));
  if (path < 1 || path > Spline_GetPathCount()) {
    Scr_Error();
    return 0;
  }
  return path;
}

// Path and segment of arguments 0 and 1; false after the script error.
bool SegmentArgs(uint32_t argc, int* path, int* segment) {
  *path = PathArg(argc);
  // PathArg has already raised the error, so only the failure is passed on and argument 1 stays
  // unread.
  if (!*path) return false;
  *segment = static_cast<uint16_t>(Scr_GetInt(1));
  // Segments count from 0: on a path with 4 segments, 3 passes and 4 is refused.
  if (*segment >= Spline_GetSegmentCount(*path)) {
    Scr_Error();
    return false;
  }
  return true;
}

// Fixes the argument count at three and reads t only once path and segment are known to exist.
bool SegmentAndTArgs(int* path, int* segment, float* t) {
  if (!SegmentArgs(3, path, segment)) return false;
  *t = Scr_GetFloat(2);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too;
  // exactly 0 and exactly 1 pass.
  if (!(*t >= 0.0f && *t <= 1.0f)) {
    Scr_Error();
    return false;
  }
  return true;
}

// Scr_AddVector takes three floats, so a pair such as (3, 5) reaches the script as (3, 5, 0).
void AddPair(const float* pair) {
  const float v[3] = {pair[0], pair[1], 0.0f};
  Scr_AddVector(v);
}

}  // namespace

void GScr_GetSplinePathCount() { Scr_AddInt(Spline_GetPathCount()); }

void GScr_GetSplineSegmentCount() {
  // A refused path comes back as 0, which fails the condition, so nothing is pushed after the
  // error.
  if (const int path = PathArg(1)) Scr_AddInt(Spline_GetSegmentCount(path));
}

void GScr_GetSplinePathValue() {
  if (const int path = PathArg(1)) Scr_AddFloat(Spline_GetPathValue(path));
}

void GScr_GetSplineSegmentInt() {
  int path, segment;
  if (SegmentArgs(2, &path, &segment)) Scr_AddInt(Spline_GetSegmentInt(path, segment));
}

void GScr_GetSplineSegmentName() {
  int path, segment;
  if (SegmentArgs(2, &path, &segment)) Scr_AddString(Spline_GetSegmentName(path, segment));
}

void GScr_GetSplineSegmentFloatA() {
  int path, segment;
  if (SegmentArgs(2, &path, &segment)) Scr_AddFloat(Spline_GetSegmentFloatA(path, segment));
}

void GScr_GetSplineSegmentVectorA() {
  int path, segment;
  float v[3];
  // The early return keeps the uninitialised v from being read or pushed when the arguments are
  // refused.
  if (!SegmentArgs(2, &path, &segment)) return;
  Spline_GetSegmentVectorA(path, segment, v);
  Scr_AddVector(v);
}

void GScr_GetSplineSegmentPair() {
  int path, segment;
  float pair[2];
  if (!SegmentArgs(2, &path, &segment)) return;
  Spline_GetPair(path, segment, pair);
  AddPair(pair);
}

void GScr_GetSplineSegmentVectorB() {
  int path, segment;
  float v[3];
  if (!SegmentArgs(2, &path, &segment)) return;
  Spline_GetSegmentVectorB(path, segment, v);
  Scr_AddVector(v);
}

void GScr_GetSplineSegmentFloatB() {
  int path, segment;
  if (SegmentArgs(2, &path, &segment)) Scr_AddFloat(Spline_GetSegmentFloatB(path, segment));
}

void GScr_GetSplinePosition() {
  int path, segment;
  float t, v[3];
  if (!SegmentAndTArgs(&path, &segment, &t)) return;
  Spline_GetPosition(path, segment, t, v);
  Scr_AddVector(v);
}

void GScr_GetSplineTangent() {
  int path, segment;
  float t, v[3];
  if (!SegmentAndTArgs(&path, &segment, &t)) return;
  Spline_GetTangent(path, segment, t, v);
  Scr_AddVector(v);
}

void GScr_LerpSplineSegmentPair() {
  int path, segment;
  float t, pair[2];
  if (!SegmentAndTArgs(&path, &segment, &t)) return;
  Spline_LerpPair(path, segment, t, pair);
  AddPair(pair);
}
