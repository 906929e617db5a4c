#pragma once
// The compass and the full map: the level's overhead map around the player (kind 0) or whole
// (kind 1), the records they are drawn from (compass actors, tracked missiles, planes and
// sentries, radar sweeps and waves), their owner-draw items, and the motion tracker that reads
// the same actors.

#include <cstdint>

struct ClientEntity;
struct Dvar;
struct FontHandle;
struct Material;
struct PlayerState;
struct UIRectDef;

constexpr int CG_COMPASS_KIND_COMPASS = 0;
constexpr int CG_COMPASS_KIND_FULLMAP = 1;

constexpr int CG_COMPASS_ACTOR_COUNT = 50;
constexpr int CG_COMPASS_DRAWN_ACTORS = 42;  // players and agents
constexpr int CG_COMPASS_PARTY_CLIENTS = 18;
constexpr int CG_COMPASS_MISSILE_COUNT = 8;
constexpr int CG_COMPASS_PLANE_COUNT = 8;
constexpr int CG_COMPASS_SENTRY_COUNT = 64;
constexpr int CG_COMPASS_WAVE_COUNT = 64;
constexpr int CG_COMPASS_WAVE_SOURCE_COUNT = 32;
constexpr int CG_COMPASS_SCRAMBLER_COUNT = 42;
constexpr int CG_COMPASS_OBJECTIVE_COUNT = 36;
constexpr uint16_t CG_COMPASS_NO_ENTITY = 2047;
// Older than this an actor or tracked thing is not current.
constexpr int32_t CG_COMPASS_CURRENT_MS = 500;
constexpr int CG_COMPASS_NAME_MAX = 63;
// A map size that comes out 0 (or is not set) is taken as this.
constexpr float CG_COMPASS_DEFAULT_MAP_SIZE = 1000.0f;

// Configstrings of the level's compass and of the icons the server names by index.
constexpr int CG_CS_COMPASS_NORTH = 1227;
constexpr int CG_CS_COMPASS_MAP = 1228;
constexpr int CG_CS_COMPASS_OVERLAY = 1229;
constexpr int CG_CS_LOCATION_MARKERS = 1237;
constexpr int CG_CS_OBJECTIVE_ICONS = 3482;
constexpr int CG_OBJECTIVE_ICON_COUNT = 416;  // index 0 is the default icon
constexpr int CG_CS_PLANE_ICONS = 4273;
constexpr int CG_PLANE_ICON_COUNT = 14;  // up to the name backgrounds at 4287

// Actor flags.
constexpr uint32_t CG_ACTOR_ENEMY = 0x1;
constexpr uint32_t CG_ACTOR_NOT_ALIVE = 0x2;
constexpr uint32_t CG_ACTOR_DRAWN_FIRING = 0x4;
constexpr uint32_t CG_ACTOR_RECENTLY_REVEALED = 0x8;
constexpr uint32_t CG_ACTOR_NO_FIRING_MARK = 0x80000000u;
// Bits of the kind flags word (the third copied word).
constexpr uint32_t CG_ACTOR_KIND_SHOWN_A = 1u << 2;
constexpr uint32_t CG_ACTOR_KIND_SHOWN_FACING = 1u << 3;
constexpr uint32_t CG_ACTOR_KIND_LONG_RANGE = 1u << 4;
constexpr uint32_t CG_ACTOR_KIND_JUGGERNAUT = 1u << 6;
constexpr uint32_t CG_ACTOR_KIND_MINION = 1u << 26;
// Bit of the second copied word: hidden from radar sweeps and waves.
constexpr uint32_t CG_ACTOR_RADAR_HIDDEN = 1u << 20;

struct CompassActor {
  int32_t updateTime;
  float position[3];
  float revealedPosition[3];
  float revealedYaw;
  float speed;
  float yaw;
  int32_t firingMark;
  int32_t fireTime;
  int32_t radarTime;
  int32_t talkingUntil;
  uint32_t flags;
  uint32_t words[4];  // the client record's perk words, in order
  uint8_t silenced;
  int32_t ownerClient;  // -1 for players
};

struct CgCompassMissile {
  uint16_t entityNum;
  int32_t lastSeen;
  float position[3];
  float yaw;
  int32_t ownerClient;
};

struct CgCompassPlane {
  uint16_t entityNum;
  int32_t lastSeen;
  float position[3];
  float yaw;
  int32_t ownerClient;
  const Material* friendlyIcon;
  const Material* enemyIcon;
};

struct CgCompassSentry {
  uint16_t entityNum;
  int32_t lastSeen;
  int32_t firedTime;
  int32_t pingedTime;
  float position[3];
  float shownPosition[3];
  float yaw;
  float shownYaw;
  uint8_t friendly;
};

struct CgRadarWave {
  float origin[3];
  int32_t startTime;
  int32_t duration;
  float radius;
  uint8_t actorHit[CG_COMPASS_ACTOR_COUNT];
  uint8_t sentryHit[CG_COMPASS_SENTRY_COUNT];
};

struct CgRadarWaveSource {
  int16_t entityNum;
  int32_t nextWaveTime;
  int32_t wave;
  int32_t seen;
};

struct CgScramblerMarker {
  float position[3];
  uint8_t active;
};

// The level's compass frame, from configstrings 1227 to 1229.
struct CgCompassLevel {
  float northYaw;
  float north[2];
  const Material* map;
  const Material* overlay;
  float corner[2];     // upper left
  float farCorner[2];  // opposite
  float size[2];       // in the north frame; never 0
};

// The heading tape's shared marker transition.
struct CgTickerTransition {
  float lastPosition;
  float edge;
  int32_t startTime;
};

struct CgCompassGlobals {
  CgCompassLevel level;
  CompassActor actors[CG_COMPASS_ACTOR_COUNT];
  CgCompassMissile missiles[CG_COMPASS_MISSILE_COUNT];
  CgCompassPlane planes[CG_COMPASS_PLANE_COUNT];
  CgCompassSentry sentries[CG_COMPASS_SENTRY_COUNT];
  CgRadarWave waves[CG_COMPASS_WAVE_COUNT];
  CgRadarWaveSource sources[CG_COMPASS_WAVE_SOURCE_COUNT];
  CgScramblerMarker scramblers[CG_COMPASS_SCRAMBLER_COUNT];
  float ownSweep;
  float previousOwnSweep;  // where this frame's own sweep started
  float enemySweep;
  int32_t enemyAlertTime;
  CgTickerTransition ticker;
};

// The player state's radar, remote-view and location-selection values the compass reads.
struct CgCompassPlayerFields {
  uint32_t ownRadar;
  uint32_t enemyRadar;
  uint8_t ownFastSweep;
  uint8_t enemyFastSweep;
  uint32_t extraActor;     // bits 0-5 client, 6-14 and 15-23 position code, 24-31 yaw
  uint8_t enemyDirection;  // enemy icons show their facing
  int32_t remoteEntity;    // negative: none
  int32_t remoteHudMode;
  float remoteFade;  // the remote-view transition, 0 to 1
  uint8_t locationSelection;
  float cursor[2];
  float arrowAngle;
  uint8_t firePingSuppressed;
};

// The compass settings, registered by CG_RegisterCompassDvars.
struct CgCompassDvars {
  const Dvar* scale;
  const Dvar* rotate;
  const Dvar* clampIcons;
  const Dvar* fullMapInset;
  const Dvar* actorSize[2][2];   // [kind][w, h]
  const Dvar* playerSize[2][2];  // [kind][w, h]
  const Dvar* range;
  const Dvar* fadeTime;
  const Dvar* sweepMargin;
  const Dvar* sweepMapFraction;
  const Dvar* shotTime;
  const Dvar* radarHitTime;
  const Dvar* objectiveSize[2];
  const Dvar* objectiveFarDistance;
  const Dvar* objectiveFarAlpha;
  const Dvar* tickerFraction;
  const Dvar* tickerTransition;
  const Dvar* tickerTenths;
  const Dvar* sentryFiredWindow;
  const Dvar* sentryPingWindow;
  const Dvar* grid;
  const Dvar* gridMargin;
  const Dvar* showEnemies;
};
extern CgCompassDvars g_compassDvars;

void CG_RegisterCompassDvars();
CgCompassGlobals* CG_GetCompassGlobals(int localClient);
// The material of an objective icon index, the default "objective" outside 1 to 415.
const Material* CG_GetObjectiveMaterial(int localClient, int iconIndex, int variant);
// Not built yet where the player state carries them (cg_compass_fields_stub.cpp).
CgCompassPlayerFields* CG_GetCompassPlayerFields(int localClient);

// ---- Geometry ----
void CG_CompassCalcDimensions(int kind, const UIRectDef* rect, const float* origin, float* x, float* y, float* w,
                              float* h);
bool CG_WorldPosToCompass(int localClient, int kind, const float* rect, const float* upAxis, const float* viewOrigin,
                          const float* worldPos, float* outUnclamped, float* outClamped);
void CG_GetCompassUpAxis(int localClient, float* out);
float CG_GetCompassRange(int localClient);
void CG_GetCompassIconSize(int kind, float* w, float* h);
float CG_GetCompassFadeAlpha(int localClient, int32_t lastShownTime, int kind);
float CG_GetCompassAlpha(int localClient, int32_t lastShownTime, int kind);
float CG_GetMenuCompassAlpha(int localClient);
// corners: TL, TR, BR, BL in the rectangle's space.
void CG_WarpCompassPoint(float* x, float* y, const float* rect, const float (*warp)[2]);
bool CG_CompassRotates();
float CG_CompassViewYaw(int localClient);
// wrap into [0, 360)
float CG_CompassWrap360(float degrees);

// ---- Owner draws of the frame, map and arrow ----
void CG_DrawCompassMap(int localClient, int kind, const float* origin, const UIRectDef* rect, const float* color,
                       const float (*warp)[2]);
void CG_DrawCompassBack(int localClient, int kind, const float* origin, const UIRectDef* rect, const float* color,
                        const Material* material);
void CG_DrawCompassOverlay(int localClient, const UIRectDef* rect, const float* color, const Material* material);
void CG_DrawCompassBorder(int localClient, const float* origin, const UIRectDef* rect, const float* color,
                          const Material* material);
void CG_DrawCompassPlayer(int localClient, int kind, const float* origin, const UIRectDef* rect, const float* color,
                          const float (*warp)[2]);

// ---- Tracking and radar ----
void CG_ParseCompassNorth(int localClient);
void CG_ParseCompassMap(int localClient);
void CG_ParseCompassOverlayMaterial(int localClient);
void CG_UpdateRadarSweep(int localClient);
void CG_UpdateCompassActors(int localClient);
void CG_UpdateRadarWaves(int localClient);
void CG_CompassActorFired(int localClient, const ClientEntity* cent, const float* position, int32_t duration,
                          bool silenced);
CompassActor* CG_GetCompassActor(int localClient, int entityNum);
void CG_SetScramblerMarker(int localClient, int clientNum, const float* position);
void CG_RadarWaveSource(int localClient, const ClientEntity* cent, const float* position);
int CG_SpawnRadarWave(int localClient, const float* position, int32_t duration, float radius);
void CG_TrackCompassMissile(int localClient, const ClientEntity* cent);
void CG_TrackCompassPlane(int localClient, const ClientEntity* cent, int friendlyIconIndex, int enemyIconIndex);
void CG_TrackCompassSentry(int localClient, const ClientEntity* cent);
bool CG_EntityShownOnCompass(const ClientEntity* cent);
// The per-entity feed of a frame: missiles and entities shown on the compass, sentries.
void CG_FeedCompassEntity(int localClient, const ClientEntity* cent);
// The own sweep line at phase p as the offset a . q of its points.
float CG_RadarSweepOffset(int localClient, float phase);
bool CG_CrossesRadarSweep(int localClient, const float* position, float oldPhase, float newPhase);
bool CG_RevealCompassActor(int localClient, CompassActor* actor, int32_t now);

// ---- Player icons ----
void CG_DrawCompassFriendlies(int localClient, int kind, const float* origin, const UIRectDef* rect,
                              const float* color, const float (*warp)[2]);
void CG_DrawCompassEnemies(int localClient, int kind, const float* origin, const UIRectDef* rect, const float* color,
                           const float (*warp)[2]);
void CG_SetCompassActorPosition(int localClient, CompassActor* actor, const float* position);
void CG_CompassWeaponFired(int localClient, const ClientEntity* cent, int32_t duration);
void CG_ResetCompass();
void CG_ClearCompassActors();

// ---- Objectives and heading tape ----
void CG_DrawCompassObjectives(int localClient, int kind, const float* origin, const UIRectDef* rect,
                              const Material* material, const float* color, const float (*warp)[2]);
void CG_DrawCompassTicker(int localClient, int kind, const float* origin, const UIRectDef* rect,
                          const Material* material, const float* color, const FontHandle* font, float textScale,
                          int textStyle, bool markers, const float (*warp)[2]);
void CG_CompassTickerMarkerSlide(int localClient, float* out, float offset, float halfRange, float divisor);
// The distance text: "%.1fm" below the tenths setting, else "%im" (truncated).
void CG_FormatCompassDistance(float metres, char* out, int size);
// The distance under a marker, centred on it, in the tape's font.
void CG_DrawCompassDistance(int localClient, float metres, float centreX, float markerY, float iconH,
                            const UIRectDef* rect, const float* color, const FontHandle* font, float textScale,
                            int style);

// ---- Radar items ----
void CG_DrawCompassPlanes(int localClient, int kind, const float* origin, const UIRectDef* rect, const float* color,
                          const float (*warp)[2]);
void CG_DrawCompassMissiles(int localClient, int kind, const float* origin, const UIRectDef* rect,
                            const float* color, const float (*warp)[2]);
void CG_DrawCompassRadarWaves(int localClient, int kind, const float* origin, const UIRectDef* rect,
                              const float* color);
void CG_DrawCompassSentries(int localClient, int kind, const float* origin, const UIRectDef* rect,
                            const float* color, const float (*warp)[2]);
void CG_DrawCompassScramblers(int localClient, int kind, const float* origin, const UIRectDef* rect,
                              const float* color);
void CG_DrawCompassRadarLine(int localClient, int kind, const float* drawn, const UIRectDef* rect,
                             const float* color, const float (*warp)[2]);

// ---- Grid readouts and location selector ----
// Grid coordinates of a world point.
void CG_CompassGridCoords(int localClient, const float* world, float* gx, float* gy);
// "%2i" of n mod 100, the remainder keeping n's sign.
void CG_FormatGridCell(int n, char* out, int size);
// The three texts of a readout: hundreds, the rest of the cell, the four decimals.
void CG_FormatGridReadout(float value, char (*out)[16]);
void CG_DrawCompassGridColumns(int localClient, const float* origin, const UIRectDef* rect, const FontHandle* font,
                               const float* color, int textStyle);
void CG_DrawCompassGridRows(int localClient, const float* origin, const UIRectDef* rect, const FontHandle* font,
                            const float* color, int textStyle);
void CG_DrawCompassGridX(int localClient, const float* origin, const UIRectDef* rect, const FontHandle* font,
                         const float* color, int textStyle);
void CG_DrawCompassGridY(int localClient, const float* origin, const UIRectDef* rect, const FontHandle* font,
                         const float* color, int textStyle);
void CG_DrawLocationSelector(int localClient, const float* origin, const UIRectDef* rect, const float* color);
bool CG_IsSelectingLocation(int localClient);
bool CG_LocationSelectionNeedsDirection(int localClient);
// The selector's two coordinate texts for a cursor position (six characters each).
void CG_FormatLocationCoords(float u, float v, char* su, char* sv);

// ---- Dispatch ----
// Draws a compass or map owner draw; false for an id it does not own.
bool CG_DrawCompassOwnerDraw(int localClient, int ownerDraw, const float* origin, const UIRectDef* rect,
                             const float* color, const Material* material, const FontHandle* font, float textScale,
                             int textStyle);
