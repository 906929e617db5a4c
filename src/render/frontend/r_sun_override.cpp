/*
 * Holds the sun overrides in one shared state and applies them to a view's sun light. The setters
 * only store values and flags; R_SetupSunLight later reads them through the getters, changes the
 * copied light in place and leaves the resulting direction in s_frameSun. A moving direction is
 * worked out afresh from the time passed in, so nothing has to be advanced between calls. An
 * override stays in force until it is cleared.
 */
#include "render/frontend/r_sun_override.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bgame/bg_trajectory.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_scene.h"
#include "render/resources/r_post_passes.h"

namespace {

// All zero means no override. Clearing one drops its flag but leaves its old value behind, so a
// value counts only while its flag is set.
GfxSunOverride s_sun;
GfxFrameSun s_frameSun;

void R_Copy3(const float* from, float* to) { std::memcpy(to, from, 3 * sizeof(float)); }

// A zero vector is left as it is, which avoids a division by zero.
void R_Normalize3(float* v) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f) {
    for (int k = 0; k < 3; k++) v[k] /= len;
  }
}

}  // namespace

void R_SetSunColorOverride(const float* color) {
  R_Copy3(color, s_sun.color);
  s_sun.colorOn = 1;
}
void R_ClearSunColorOverride() { s_sun.colorOn = 0; }

void R_SetSunIntensityOverride(float intensity) {
  s_sun.intensity = intensity;
  s_sun.intensityOn = 1;
}
void R_ClearSunIntensityOverride() { s_sun.intensityOn = 0; }

// A fixed direction lives in startDir; the end vector and times keep old values, ignored while
// directionMoving is 0.
void R_SetSunDirectionOverride(const float* dir, int casterMaskOff) {
  R_Copy3(dir, s_sun.startDir);
  s_sun.directionOn = 1;
  s_sun.directionMoving = 0;
  s_sun.casterMaskOff = casterMaskOff != 0;
}

// Leaves casterMaskOff alone, so a request made by an earlier R_SetSunDirectionOverride carries on
// through the move.
void R_LerpSunDirectionOverride(const float* from, const float* to, int32_t startTime, int32_t endTime,
                                int32_t accelTime, int32_t decelTime) {
  R_Copy3(from, s_sun.startDir);
  R_Copy3(to, s_sun.endDir);
  s_sun.startTime = startTime;
  s_sun.endTime = endTime;
  s_sun.accelTime = accelTime;
  s_sun.decelTime = decelTime;
  s_sun.directionOn = 1;
  s_sun.directionMoving = 1;
}

void R_ClearSunDirectionOverride() {
  s_sun.directionOn = 0;
  s_sun.directionMoving = 0;
  s_sun.casterMaskOff = 0;
}

void R_ClearSunOverrides() { s_sun = {}; }

int R_GetSunColorOverride(float* color) {
  if (!s_sun.colorOn) return 0;
  R_Copy3(s_sun.color, color);
  return 1;
}

int R_GetSunIntensityOverride(float* intensity) {
  if (!s_sun.intensityOn) return 0;
  *intensity = s_sun.intensity;
  return 1;
}

// A fixed direction comes back with the length it was set with, while a moving one is normalised.
int R_GetSunDirectionOverride(int32_t timeMs, float* dir) {
  if (!s_sun.directionOn) return 0;
  if (s_sun.directionMoving) {
    R_LerpSunDirection(&s_sun, timeMs, dir);
  } else {
    R_Copy3(s_sun.startDir, dir);
  }
  return 1;
}

bool R_SunCasterMaskOff() { return s_sun.directionOn && s_sun.casterMaskOff; }

// Moves along the straight line between the two vectors and normalises the point reached. With
// easing the speed rises to a top value, holds, then falls, and each phase starts where the one
// before it ended.
void R_LerpSunDirection(const GfxSunOverride* o, int32_t timeMs, float* dir) {
  const float* start = o->startDir;
  const float* end = o->endDir;
  const int32_t t0 = o->startTime, t1 = o->endTime, a = o->accelTime, e = o->decelTime;
  const float path[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  if (a <= 0 && e <= 0) {
    // A span of no length is already over.
    const float span = static_cast<float>(t1 - t0);
    // From 1000 to 3000 ms, time 1500 gives 0.25. With no span the result jumps from start to end
    // at t0.
    const float f = span > 0.0f ? std::clamp(static_cast<float>(timeMs - t0) / span, 0.0f, 1.0f)
                                : (timeMs >= t0 ? 1.0f : 0.0f);
    for (int k = 0; k < 3; k++) dir[k] = start[k] + path[k] * f;
    R_Normalize3(dir);
    return;
  }
  float length = std::sqrt(path[0] * path[0] + path[1] * path[1] + path[2] * path[2]);
  // Equal vectors give a zero path; a length of 1 keeps the velocity at zero instead of dividing
  // zero by zero.
  if (!(length > 0.0f)) length = 1.0f;
  const float T = static_cast<float>(t1 - t0) / 1000.0f, A = static_cast<float>(a) / 1000.0f,
              E = static_cast<float>(e) / 1000.0f;
  const float divisor = 2.0f * T - A - E;
  // Acceleration and deceleration longer than the span leave no speed that fits: end there.
  if (!(divisor > 0.0f)) {
    R_Copy3(end, dir);
    R_Normalize3(dir);
    return;
  }
  // Each easing phase covers half the distance of full speed, so length = speed * (T - A/2 - E/2).
  // For length 2, T 4, A 1 and E 1 the speed is 4/6: the phases cover 1/3, 4/3 and 1/3, which add
  // up to 2.
  const float speed = 2.0f * length / divisor;
  const float velocity[3] = {path[0] / length * speed, path[1] / length * speed, path[2] / length * speed};
  const int32_t time = std::max(t0, std::min(timeMs, t1));
  float base[3];
  R_Copy3(start, base);
  if (a > 0) {
    if (time < t0 + a) {
      BG_EvaluateTrajectoryPos(TR_ACCELERATE, t0, a, base, velocity, time, dir);
      R_Normalize3(dir);
      return;
    }
    // Past the speed-up, base becomes the point where it ended, and the later phases build on it.
    BG_EvaluateTrajectoryPos(TR_ACCELERATE, t0, a, start, velocity, t0 + a, base);
  }
  const int32_t linearStart = t0 + std::max(a, 0);
  // With a span of 0 to 4000 ms and 1000 ms of easing at both ends, this phase runs from 1000 up
  // to but not including 3000.
  if (t1 - time > e) {
    BG_EvaluateTrajectoryPos(TR_LINEAR, linearStart, t1 - linearStart - std::max(e, 0), base, velocity, time, dir);
    R_Normalize3(dir);
    return;
  }
  if (e <= 0) {
    R_Copy3(end, dir);
    R_Normalize3(dir);
    return;
  }
  float decelBase[3];
  BG_EvaluateTrajectoryPos(TR_LINEAR, linearStart, t1 - e - linearStart, base, velocity, t1 - e, decelBase);
  BG_EvaluateTrajectoryPos(TR_DECELERATE, t1 - e, e, decelBase, velocity, time, dir);
  R_Normalize3(dir);
}

uint8_t R_GetSunLightIndex(const GfxSceneView* view) { return view ? view->sunLightIndex : 0; }

bool R_SetupSunLight(GfxLight* primaryLights, uint32_t lightCount, uint32_t sunIndex, bool mapHasSunShadows,
                     int32_t timeMs) {
  // An index past the copied lights names no sun, as index 0 does.
  if (sunIndex == 0 || sunIndex >= lightCount || !primaryLights) {
    // Cleared so that the sun of an earlier call does not linger.
    s_frameSun = {};
    return false;
  }
  GfxLight& sun = primaryLights[sunIndex];
  // The light's own direction goes in first because the getter below leaves its output untouched
  // while the override is off.
  R_Copy3(sun.dir, s_frameSun.dir);
  const bool dropMasks = s_sun.directionOn && s_sun.casterMaskOff;
  s_frameSun.overrideWithShadows = mapHasSunShadows && dropMasks;
  s_frameSun.override = dropMasks;
  // The light moves with the frame's sun: the shadow choice takes the sun light whose
  // direction matches the frame's sun, and would otherwise drop the overridden sun's shadow.
  if (R_GetSunDirectionOverride(timeMs, s_frameSun.dir)) R_Copy3(s_frameSun.dir, sun.dir);
  R_GetSunColorOverride(sun.color);
  float intensity;
  if (R_GetSunIntensityOverride(&intensity)) {
    // Runs after the colour override so that it scales the colour in force. The largest component
    // becomes the intensity and the ratios stay: (0.5, 0.25, 0.125) at intensity 2 becomes (2, 1,
    // 0.5). Black has no ratios to keep and stays black.
    const float top = std::max({sun.color[0], sun.color[1], sun.color[2]});
    if (top > 0.0f) {
      for (float& c : sun.color) c = c / top * intensity;
    }
  }
  return true;
}

// Points at shared storage that the next R_SetupSunLight call overwrites.
const GfxFrameSun* R_GetFrameSun() { return &s_frameSun; }

void R_ClearSunVisibility() {
  GfxSunFlareState* flare = R_GetSunFlareState();
  flare->flareIntensity = flare->blindLevel = flare->glareLevel = 0.0f;
  flare->lastUpdateMs = 0;
  flare->visibility = 0.0f;
}
