#pragma once
// What the client game does when the server changes a configstring: by index range it
// registers models, effects and materials, loads shell shocks, applies server-set settings,
// the server info, team scores, fog, vision slots and the time-scale ramp. At start-up the same
// readers run once over the current values.

#include <cstdint>

struct EffectDef;

constexpr int CG_CS_SERVER_INFO = 0;
constexpr int CG_CS_RENDER_VECTOR = 2;
constexpr int CG_CS_TEAM_SCORE_1 = 4, CG_CS_TEAM_SCORE_2 = 5;
constexpr int CG_CS_FOG = 6;
constexpr int CG_CS_GAME_STATE = 7;
constexpr int CG_CS_MAP_VALUES = 8;   // "%f %f %f", read by the client
constexpr int CG_CS_SESSION_ID = 9;   // the game session's id, 16 hex digits, low word first
constexpr int CG_CS_TIME_SCALE_RAMP = 10;
constexpr int CG_CS_SERVER_DVAR_NAMES = 11, CG_CS_SERVER_DVAR_VALUES = 139;
constexpr int CG_SERVER_DVAR_PAIRS = 128;
constexpr int CG_CS_VISION_SLOTS = 1231, CG_VISION_SLOTS = 6;
constexpr int CG_CS_LEVEL_MODELS = 1240, CG_LEVEL_MODEL_COUNT = 1024;
constexpr int CG_CS_VEHICLES = 2264, CG_VEHICLE_COUNT = 64;
constexpr int CG_CS_EFFECTS = 2904, CG_EFFECT_COUNT = 512;
constexpr int CG_CS_LEADERBOARDS = 4942, CG_LEADERBOARD_TEXTS = 3;
constexpr int CG_CS_SHELL_SHOCKS = 3416, CG_SHELL_SHOCK_COUNT = 16;
constexpr int CG_CS_MATERIALS_FIRST = 3482, CG_CS_MATERIALS_LAST = 3897;
constexpr int CG_CS_HEAD_ICONS = 3930, CG_CS_MINIMAP_ICONS = 4273, CG_ICON_COUNT = 15;
constexpr int CG_CS_MP_ANIMS = 4302, CG_MP_ANIM_COUNT = 127;  // the animations script models play
constexpr int CG_MATERIAL_NAME_MAX = 63;  // a name of 64 characters counts as missing
constexpr int CG_HOST_NAME_SIZE = 256;
constexpr int CG_GAME_TYPE_SIZE = 32;
constexpr int CG_MAP_PATH_SIZE = 64;

struct CgServerInfo {
  char hostName[CG_HOST_NAME_SIZE];
  bool flagA;
  bool flagB;
  char gameType[CG_GAME_TYPE_SIZE];
  int32_t maxClients;
  int32_t privateClients;
  char mapPath[CG_MAP_PATH_SIZE];
};

// The fog's own transition; a stored time of 0 is never.
struct CgFogState {
  bool active;
  int32_t startTime;
  int32_t endTime;
};

void CG_HandleConfigstringChange(int localClient);
void CG_ApplyServerDvars(int localClient);
void CG_ApplyServerDvar(int localClient, int pair);
void CG_ReadServerInfo(int localClient);
void CG_ParseFogConfigstring(int localClient);
void CG_ParseRenderVectorConfigstring(int localClient);
void CG_ParseTimeScaleRamp(int localClient);
void CG_ParseVisionSlotConfigstring(int localClient, int slot);
void CG_ApplyConfigstringMedia(int localClient);
void CG_ParseNorthYaw(int localClient);
void CG_ParseMinimapInfo(int localClient);
void CG_ParseMinimapMaterial(int localClient);
// Shell shock i from its configstring's name; the slot keeps its settings when no file loads.
void CG_LoadShellShock(int localClient, int shock);
// Every effect the configstrings name (indices 1..511) into the effect table.
void CG_RegisterConfigstringEffects(int localClient);

// The time-scale ramp "s d a b" seen at time: how far into it (ms, 0..d) the server already is.
int32_t CG_TimeScaleRampElapsed(int32_t start, int32_t duration, float from, float to, int32_t time);
// The fog's new transition after a record with transition ms arrives at time.
CgFogState CG_NextFogTransition(const CgFogState& old, int32_t time, int32_t transitionMs);

const CgServerInfo* CG_GetServerInfo(int localClient);
const CgFogState* CG_GetFogState(int localClient);
int32_t CG_GetGameStateValue(int localClient);
const EffectDef* CG_GetEffectDef(int localClient, int index);
// Start-up: this client hosts the server (its settings and session members are left alone).
void CG_SetHostingClient(int localClient, bool hosting);
bool CG_IsHostingClient(int localClient);
void CG_ResetConfigstringState(int localClient);
