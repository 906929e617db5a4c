#pragma once
// The motion tracker: pings of compass actors drawn as short glowing arcs on the screen of the
// view model, one code-mesh batch of small quads in the plane of that screen.

#include <cstdint>

struct GfxCodeMesh;
struct Material;

constexpr int CG_MOTION_TRACKER_PINGS = 50;
constexpr int CG_MOTION_TRACKER_MAX_SEGMENTS = 32;
constexpr int CG_MOTION_TRACKER_FADE_MS = 500;
constexpr float CG_MOTION_TRACKER_UNITS = 1300.0f;  // world units across one screen unit
constexpr int CG_MOTION_TRACKER_STREAM = 0;  // with the effects' transparent code meshes

struct TrackerSweepState {
  uint32_t on;
  int32_t switchTime;
  uint8_t sweepPingPlayed;
  float aspect;  // screen width / height, 0 until drawn
};

struct MotionTrackerPing {
  float distance;
  float yaw;  // absolute, from the player to the target
  float arcStart;
  float arcEnd;
  uint32_t time;  // 0: none
};

struct CgMotionTracker {
  TrackerSweepState state;
  MotionTrackerPing pings[2][CG_MOTION_TRACKER_PINGS];  // newest, previous
  float sweepFraction;
  uint8_t mediaRegistered;
  uint8_t lightOn;  // the screen's light plays on the view model
};

// The screen frame: centre, size and the axis rows normal, left, up.
struct CgMotionTrackerScreen {
  float centre[3];
  float width, height;
  float axis[3][3];
};

CgMotionTracker* CG_GetMotionTracker(int localClient);
void CG_ResetTrackerSweep(int localClient);
// The first local client's, and its media registered again on next use.
void CG_ResetTrackerSweeps();
void CG_RegisterTrackerSettings();
enum { CG_TRACKER_CENTER_X, CG_TRACKER_CENTER_Y, CG_TRACKER_PING_FAR, CG_TRACKER_PING_NEAR, CG_TRACKER_PING_PER_BLIP };
float CG_TrackerSetting(int which);
struct SndAliasList;
SndAliasList* CG_TrackerSound(bool pong);
struct EffectDef;
// The screen's light effect, played on the view model while the tracker is on.
const EffectDef* CG_TrackerLight();
// Once a frame: the sweep on while the weapon carries a tracker, its advance, and the tracked
// entities it crosses.
void CG_UpdateTrackerSweep(int localClient);
void CG_SweepTrackedEntities(int localClient, float prev, float fraction);
void CG_UpdateTrackerBlip(int localClient, int entry, MotionTrackerPing* current, MotionTrackerPing* previous);
void CG_RegisterMotionTrackerMedia(int localClient);
// From the world positions of the screen's top-left, bottom-left and bottom-right bones.
void CG_MotionTrackerScreenFromCorners(const float* tl, const float* bl, const float* br, CgMotionTrackerScreen* out);
int CG_GetMotionTrackerScreen(int localClient, float* centre, float* width, float* height, float (*axis)[3]);
void CG_DrawMotionTracker3D(int localClient);
// The tracker on a given screen into a claimed mesh; false when the background found no room.
bool CG_DrawMotionTrackerOnScreen(int localClient, GfxCodeMesh* mesh, const CgMotionTrackerScreen& screen);
void CG_DrawMotionTrackerPing(int localClient, GfxCodeMesh* mesh, const MotionTrackerPing* ping, int maxSegments,
                              const float (*axis)[3], const float (*screenTransform)[3], float width, float height,
                              float alpha, const Material* material);
// Widens the newest pings' arcs to the bearing each target has now.
void CG_UpdateMotionTrackerPingArcs(int localClient);
int CG_CountMotionTrackerEnemies(int localClient, float aspect);
// A ping's alpha at age t ms with alpha a: 0 once faded.
float CG_MotionTrackerPingAlpha(int32_t age, float fadeSeconds, float a);
// The local point (x, y) of a ping segment at angle degrees and distance.
void CG_MotionTrackerPingPoint(float angleDegrees, float distance, float aspect, float* x, float* y);
// The sweep quad at a fraction: a half disc ahead of the player's place on the screen, whose
// radius is fraction x 7000 world units.
void CG_DrawTrackerSweep(GfxCodeMesh* mesh, float fraction, const float (*screenTransform)[3], float width,
                               float height, const float (*axis)[3], const float* centre, float alpha);
