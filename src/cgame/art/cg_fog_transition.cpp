// The fog the view shows: fog slot 0 as the renderer's fog records, blended into the frame's fog
// once a frame.

#include <cstring>

#include "cgame/art/cg_art_fog.h"
#include "cgame/art/cg_art_volumes.h"
#include "cgame/art/cg_light_set_fog.h"
#include "cgame/cg_frame_systems.h"
#include "render/frontend/r_colors.h"
#include "render/frontend/r_fog.h"
#include "render/frontend/r_scene.h"

namespace {

// Blue in the lowest byte, then green, red and alpha (opaque).
uint32_t CG_PackFogColor(float r, float g, float b) {
  const float rgba[4] = {r, g, b, 1.0f};
  uint8_t bytes[4];
  ColorToBytesCopy(rgba, bytes);
  return uint32_t{bytes[2]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[0]} << 16 | uint32_t{bytes[3]} << 24;
}

// A half distance of 0 or less (a record never filled) is no fog.
float CG_FogDensity(float halfDistance) { return halfDistance > 0.0f ? CG_LN2 / halfDistance : 0.0f; }

GfxFog CG_FogRecordOf(const VisionSetFog& v) {
  GfxFog f = {};
  f.startdist = v.startdist;
  f.maxopacity = v.maxopacity;
  f.sunfogenabled = v.sunfogenabled ? 1 : 0;
  f.sunbeginfadeangle = v.sunbeginfadeangle;
  f.sunendfadeangle = v.sunendfadeangle;
  f.normalfogscale = v.normalfogscale;
  memcpy(f.sunDir, v.sundir, sizeof(f.sunDir));
  f.HDRColorIntensity = v.HDRColorIntensity;
  f.HDRSunColorIntensity = v.HDRSunColorIntensity;
  f.skyFogIntensity = v.skyFogIntensity;
  f.skyFogMinAngle = v.skyFogMinAngle;
  f.skyFogMaxAngle = v.skyFogMaxAngle;
  f.heightFogBaseHeight = v.heightFogBaseHeight;
  f.atmosFogEnabled = v.atmosFogEnabled ? 1 : 0;
  f.atmosFogHazeStrength = v.atmosFogHazeStrength;
  f.atmosFogHazeSpread = v.atmosFogHazeSpread;
  f.atmosFogInScatterStrength = v.atmosFogInScatterStrength;
  f.atmosFogExtinctionStrength = v.atmosFogExtinctionStrength;
  f.atmosFogStartDistance = v.atmosFogStartDistance;
  f.atmosFogDistanceScale = v.atmosFogDistanceScale;
  f.atmosFogSkyDistance = v.atmosFogSkyDistance;
  f.atmosFogSkyFalloffStartAngle = v.atmosFogSkyFalloffStartAngle;
  f.atmosFogSkyFalloffAngleRange = v.atmosFogSkyFalloffAngleRange;
  memcpy(f.atmosFogSunDirection, v.atmosFogSunDirection, sizeof(f.atmosFogSunDirection));
  f.atmosFogHeightFogBaseHeight = v.atmosFogHeightFogBaseHeight;
  f.color = CG_PackFogColor(v.red, v.green, v.blue);
  f.density = CG_FogDensity(v.halfwaydist);
  f.sunFogColor = CG_PackFogColor(v.sunRed, v.sunGreen, v.sunBlue);
  f.heightFogDensity = CG_FogDensity(v.heightFogHalfPlaneDistance);
  f.atmosDensity = CG_FogDensity(v.atmosFogHalfPlaneDistance);
  f.atmosHeightFogDensity = CG_FogDensity(v.atmosFogHeightFogHalfPlaneDistance);
  f.atmosColor[0] = CG_PackFogColor(v.atmosFogSunFogColor[0], v.atmosFogSunFogColor[1], v.atmosFogSunFogColor[2]);
  f.atmosColor[1] = CG_PackFogColor(v.atmosFogHazeColor[0], v.atmosFogHazeColor[1], v.atmosFogHazeColor[2]);
  return f;
}

}  // namespace

void CG_UpdateFogTransition(int localClientNum, int32_t time) {
  GfxFog* start = R_GetClientFogRecord(localClientNum, GFX_FOG_TRANSITION_START);
  GfxFog* target = R_GetClientFogRecord(localClientNum, GFX_FOG_TRANSITION_TARGET);
  const CgFogSlots* slots = CG_GetFogSlots(localClientNum);
  if (!start || !target || !slots) return;
  const CgFogSlot& s = slots->slots[0];
  if (s.fogA == CG_VISION_SET_FOG_NONE || !s.name[0]) {
    // No fog taken yet on this map: none, not the last map's.
    *start = *target = {};
    start->normalfogscale = target->normalfogscale = 1.0f;
  } else if (s.blending) {
    // Two volumes' fogs, mixed by the view's place between them.
    *start = *target = CG_FogRecordOf(s.current);
  } else {
    // The slot's own timed change, on the renderer's clock: as far through it as the client
    // game's clock is.
    *start = CG_FogRecordOf(s.from);
    *target = CG_FogRecordOf(s.target);
    const int32_t now = static_cast<int32_t>(R_GetFrameSceneTimeMs());
    target->startTime = now - (time - s.startTime);
    target->endTime = target->startTime + (s.duration > 0 ? s.duration : 0);
  }
  R_UpdateFogTransition(localClientNum, false, false);
}
