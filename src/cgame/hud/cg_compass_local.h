#pragma once
// What the compass modules share among themselves.

#include <cstdint>

#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_team_colors.h"

struct CgCompassLevel;
struct Material;
struct UIRectDef;

// The HUD's compass range has no hash of its own elsewhere; the shared show-enemies rule is the
// server's published all-teams flag.
inline constexpr uint32_t CG_COMPASS_RANGE_HASH = 0x7C5B1C43;
inline constexpr uint32_t CG_COMPASS_SHOW_ENEMIES_HASH = 0x25DB28BE;


// The viewer as the compass sees it this frame.
struct CgClientGameGlobalsView {
  int clientNum;  // the predicted player's
  int team;       // 2 in the caster view
  bool caster;
  bool killcam;
  int32_t now;
  int32_t frameTime;
  const float* viewOrigin;
  const float* playerOrigin;
  uint32_t perks[4];
  bool valid;  // the viewer's own client record is valid
};
CgClientGameGlobalsView CG_CompassViewer(int localClient);
bool CG_CompassShowEnemies();

enum CgCompassMaterialId {
  CG_COMPASS_MAT_ARROW,
  CG_COMPASS_MAT_VISION_CONE,
  CG_COMPASS_MAT_ENEMY,
  CG_COMPASS_MAT_ENEMY_FACING,
  CG_COMPASS_MAT_JUGG_FRIEND,
  CG_COMPASS_MAT_JUGG_ENEMY,
  CG_COMPASS_MAT_MINION_FRIEND,
  CG_COMPASS_MAT_MINION_ENEMY,
  CG_COMPASS_MAT_HIGHLIGHT,
  CG_COMPASS_MAT_MISSILE_TARGET_FRIENDLY,
  CG_COMPASS_MAT_MISSILE_TARGET_HOSTILE,
  CG_COMPASS_MAT_SENTRY_FRIENDLY,
  CG_COMPASS_MAT_SENTRY_FRIENDLY_FIRING,
  CG_COMPASS_MAT_SENTRY_ENEMY,
  CG_COMPASS_MAT_SENTRY_ENEMY_FIRING,
  CG_COMPASS_MAT_BUDDY_FRIENDLY,
  CG_COMPASS_MAT_BUDDY_FRIENDLY_FIRING,
  CG_COMPASS_MAT_BUDDY_ENEMY,
  CG_COMPASS_MAT_BUDDY_ENEMY_FIRING,
  CG_COMPASS_MAT_RADAR_WAVE,
  CG_COMPASS_MAT_SCRAMBLER,
  CG_COMPASS_MAT_RADAR_LINE,
  CG_COMPASS_MAT_LOCATION_ARROW,
  CG_COMPASS_MAT_COUNT
};
// Registered on first use; a missing one is the default material.
const Material* CG_CompassMaterial(int id);

// The HUD fade of a panel shown at lastShownTime with the fade time in ms: 1 without a fade
// time, 0 once faded or never shown.
float CG_GetHudFadeAlpha(int localClient, int32_t fadeMs, int32_t lastShownTime);

// Either hand's weapon is firing (states 6 and 7) with a weapon that is not of class 6.
bool CG_CompassPlayerFiring(int localClient);
bool CG_CompassArrowBlinkOff(int32_t time);
// An icon of size w x h centred at an offset from the drawn rectangle's centre.
void CG_CompassDrawIcon(int localClient, const float* drawn, const UIRectDef* rect, const float* centre, float w,
                        float h, float angle, bool rotated, const float* color, const Material* material,
                        const float (*warp)[2]);
// The facing angle of an icon of the given yaw for a kind.
float CG_CompassIconAngle(int localClient, int kind, float yaw);
// The compass's world-to-rectangle scale (the rectangle's height over the compass range; 0 for
// the full map), taken once by a routine for all its items.
float CG_CompassWorldScale(int localClient, int kind, const float* rect);
// CG_WorldPosToCompass with that scale given.
bool CG_CompassPlace(int kind, const float* rect, const float* upAxis, const float* viewOrigin, const float* worldPos,
                     float scale, float* outUnclamped, float* outClamped);

// A map without a usable size draws nothing and places nothing.
bool CG_CompassMapSizeValid(const CgCompassLevel& level);
// A time seen within the last 500 ms; a time in the future is reset to 0 (never seen) first.
inline bool CG_CompassIsCurrent(int32_t* time, int32_t now) {
  if (*time > now) *time = 0;
  return *time != 0 && now - *time <= CG_COMPASS_CURRENT_MS;
}
