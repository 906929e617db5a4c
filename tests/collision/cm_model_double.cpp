/*
 * Answers model contents and trace calls from lists of boxes. XModel_GetContents and XModel_Trace
 * first look the model pointer up in one shared list; a match is served from the double's boxes,
 * and another pointer goes on to the real model's data or to XModel_TraceModelSpace. A pointer
 * from CmMakeModelDouble is the address of a ModelDouble in disguise, so it must not be read as an
 * XModel.
 */
#include "cm_model_double.h"

#include <algorithm>
#include <deque>

#include "anim/xmodel_collision_local.h"
#include "anim/xmodel_types.h"
#include "collision/cm_trace.h"

namespace {

struct ModelDouble {
  std::vector<CmModelSurface> surfaces;
  int traces = 0;
};

// A deque, because push_back leaves existing elements in place: the addresses handed out as models
// must stay valid.
std::deque<ModelDouble> s_doubles;

ModelDouble* FindDouble(const XModel* model) {
  for (ModelDouble& d : s_doubles) {
    if (reinterpret_cast<const XModel*>(&d) == model) return &d;
  }
  return nullptr;
}

}  // namespace

bool CmSegmentEntersBox(const CmModelSurface& box, const float* start, const float* end,
                        float* fraction, int* axis, float* sign) {
  float enter = -1.0f, leave = 1.0f;
  for (int a = 0; a < 3; ++a) {
    const float d = end[a] - start[a];
    if (d == 0.0f) {
      if (start[a] < box.mins[a] || start[a] > box.maxs[a]) return false;
      continue;
    }
    float t0 = (box.mins[a] - start[a]) / d, t1 = (box.maxs[a] - start[a]) / d;
    const float faceSign = d > 0.0f ? -1.0f : 1.0f;
    if (t0 > t1) std::swap(t0, t1);
    // The last slab entered gives the face. A box from x 10 to 20 and a segment from x 0 to 40
    // give t0 0.25, t1 0.5 and sign -1.
    if (t0 > enter) {
      enter = t0;
      *axis = a;
      *sign = faceSign;
    }
    leave = std::min(leave, t1);
  }
  // Enter is negative for a start inside the box, and keeps its initial -1 when the segment has no
  // length.
  if (enter < 0.0f || enter > leave) return false;
  *fraction = enter;
  return true;
}

const XModel* CmMakeModelDouble(const std::vector<CmModelSurface>& surfaces) {
  s_doubles.push_back({surfaces, 0});
  return reinterpret_cast<const XModel*>(&s_doubles.back());
}

int CmModelDoubleTraceCount(const XModel* model) {
  const ModelDouble* d = FindDouble(model);
  return d ? d->traces : 0;
}

uint32_t XModel_GetContents(const XModel* model) {
  const ModelDouble* d = FindDouble(model);
  if (!d) return model->contents;
  uint32_t contents = 0;
  {
    for (const CmModelSurface& s : d->surfaces) contents |= s.contents;
  }
  return contents;
}

int XModel_Trace(const XModel* model, TraceResult* result, const float* start, const float* end,
                          uint32_t contents) {
  ModelDouble* d = FindDouble(model);
  if (!d) return XModel_TraceModelSpace(model, result, start, end, contents);
  d->traces++;
  int hit = -1;
  for (size_t i = 0; i < d->surfaces.size(); ++i) {
    const CmModelSurface& s = d->surfaces[i];
    float fraction = 0.0f, sign = 0.0f;
    int axis = 0;
    if (!(s.contents & contents) || !CmSegmentEntersBox(s, start, end, &fraction, &axis, &sign)) continue;
    // On equal fractions the earlier surface stays, and the fraction passed in by the caller
    // already limits the hit.
    if (fraction >= result->fraction) continue;
    result->fraction = fraction;
    result->normal[0] = result->normal[1] = result->normal[2] = 0.0f;
    result->normal[axis] = sign;
    result->contents = s.contents;
    hit = static_cast<int>(i);
  }
  return hit;
}
