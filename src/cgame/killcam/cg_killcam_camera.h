#pragma once
// The killcam camera's smoothing: while a killcam runs the view eases toward where the killcam
// entity will be at the target time, a share of the remaining way each frame. And small
// geometry helpers of the killcam views.

#include <cstdint>

struct KillCamCamera {
  int32_t targetTime;  // ms: when the camera must arrive
  int16_t entityNum;   // 2047 none
  uint8_t referenceValid;
  float referencePoint[3];
  int32_t referenceUpdate;  // non-zero: the reference takes nextReference this frame
  float nextReference[3];
  float prevOrigin[3];
  float prevAngles[3];
  uint8_t viewChanged;
};

KillCamCamera* CG_GetKillCamCamera(int localClient);
void CG_UpdateKillCamCamera(int localClient);
// An axis looking from one point at another; returns their distance.
float CG_LookAtAxis(const float* from, const float* to, float (*axis)[3]);
// An axis from the view origin at the look-at point, turned towards the entity when both lie
// within 30 degrees and kept from pointing almost straight down; returns the look-at distance.
float CG_KillcamLookAxis(const float* lookAt, const float* entity, const float* origin, float (*axis)[3]);
