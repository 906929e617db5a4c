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
// forward along b - a; returns |b - a|.
float CG_AxisFromPoints(const float* a, const float* b, float (*axis)[3]);
// forward between the directions to a and b from the origin; returns |a - origin|.
float CG_AxisBetweenDirections(const float* a, const float* b, const float* origin, float (*axis)[3]);
