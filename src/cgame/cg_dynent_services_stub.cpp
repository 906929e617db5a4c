/*
 * Traces a line against a model's bounding box by narrowing the span of the line that lies inside
 * it, axis by axis.
 */
#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include <utility>
#include "cgame/cg_dynent_services.h"

// Not built yet: the renderer keeps no dynamic-entity records.
void R_ClearDynEntVisibility() {}
void R_LinkDynEnt(int, uint16_t, const float*, const float*) {}
void R_UnlinkDynEnt(int, uint16_t) {}

// Not built yet: the model's bounding box stands for its geometry.
bool XModel_TraceLine(const XModel* model, const float* start, const float* end, float* fraction, float* normal) {
  XModelBounds b;
  XModel_GetBounds(model, &b);
  float enter = 0.0f, leave = 1.0f;
  int axis = -1;
  float sign = 0.0f;
  for (int a = 0; a < 3; a++) {
    const float d = end[a] - start[a];
    // A line parallel to this pair of faces would divide by zero, so it either misses outright or
    // leaves the span unchanged.
    if (d == 0.0f) {
      if (std::fabs(start[a] - b.centre[a]) > b.halfSize[a]) return false;
      continue;
    }
    float t0 = (b.centre[a] - b.halfSize[a] - start[a]) / d, t1 = (b.centre[a] + b.halfSize[a] - start[a]) / d;
    // From -10 to 10 against a box from -2 to 2, the line enters at 0.4 with normal -1; reversed,
    // the swap makes it 1.
    float s = -1.0f;
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1.0f;
    }
    if (t0 > enter) {
      enter = t0;
      axis = a;
      sign = s;
    }
    leave = std::fmin(leave, t1);
    if (enter > leave) return false;
  }
  if (axis < 0) return false;  // starts inside
  *fraction = enter;
  normal[0] = normal[1] = normal[2] = 0.0f;
  normal[axis] = sign;
  return true;
}
