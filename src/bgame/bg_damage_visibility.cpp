/*
 * Traces a line from the point to each sample of the target and returns the share that arrive.
 * Samples outside the cone are not traced but still count in the divisor, so a narrow cone lowers
 * the result.
 */
#include "bgame/bg_damage_visibility.h"

#include <algorithm>
#include <cmath>

#include "bgame/bg_callbacks.h"
#include "core/math/math_vector.h"

namespace {

int Samples(const float* sample, const Bounds* box, bool player, float height, int count, float (*out)[3]) {
  // At least 1 keeps the caller's final division defined, and the maximum keeps writes inside its
  // array.
  count = std::clamp(count, 1, BG_DAMAGE_VISIBILITY_MAX_SAMPLES);
  if (!box || player) {
    for (int i = 0; i < count; i++) {
      // A lone sample sits at half height, which also avoids dividing by zero; three samples over
      // a height of 72 sit at 0, 36 and 72.
      const float f = count == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(count - 1);
      Vec3_Copy(sample, out[i]);
      out[i][2] += height * f;
    }
    return count;
  }
  Vec3_Copy(box->centre, out[0]);
  for (int i = 1; i < count; i++) {
    // The corners of the upper face, then the lower, drawn in a little so that a box resting
    // on the floor is not hidden by it.
    for (int k = 0; k < 3; k++) {
      // Bit k of i - 1 selects the low side on axis k: sample 2 is low in x only, and samples 5 to
      // 7 are low in z.
      const float sign = ((i - 1) >> k) & 1 ? -1.0f : 1.0f;
      out[i][k] = box->centre[k] + sign * box->half[k] * 0.9f;
    }
  }
  return count;
}

}  // namespace

float BG_GetDamageVisibility(uint16_t entityNum, const float* sample, const Bounds* box, uint16_t ignoreNum,
                             const float* point, bool rangeCheck, float range, float coneCos, const float* coneDir,
                             bool player, float, float height, uint32_t contents, int count, int module, uint32_t) {
  const float* centre = box && !player ? box->centre : sample;
  if (rangeCheck && Vec3_DistanceSquared(point, centre) >= range * range) return 0.0f;
  float points[BG_DAMAGE_VISIBILITY_MAX_SAMPLES][3];
  const int n = Samples(sample, box, player, height, count, points);
  int seen = 0;
  for (int i = 0; i < n; i++) {
    float d[3];
    Vec3_Sub(points[i], point, d);
    if (coneDir && coneCos > -1.0f) {
      const float len = Vec3_Length(d);
      // Scaling the cosine by the length saves a division but needs coneDir to be a unit vector. A
      // sample exactly at the point passes.
      if (len > 0.0f && Vec3_Dot(d, coneDir) < coneCos * len) continue;
    }
    TraceResult tr;
    const Bounds line = {};
    BG_TraceForModule(static_cast<uint8_t>(module), &tr, point, points[i], &line, ignoreNum, contents, 0);
    // Samples can lie inside the target, so a trace stopped by the target itself also counts as
    // seen.
    if (tr.fraction >= 1.0f || Trace_GetEntityHitId(&tr) == entityNum) seen++;
  }
  return static_cast<float>(seen) / static_cast<float>(n);
}
