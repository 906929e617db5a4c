#pragma once
// The level: its start and end, the game's settings, the score and round limits, the sorted
// client list and the accessors through which the server reads clients and player states.

#include <cstdint>

#include "game/g_records.h"

struct GameLevelTime {
  int32_t time;          // ms
  int32_t previousTime;  // ms: the time of the level frame before
};

constexpr int GAME_SCRATCH_SIZE = 153280;
constexpr int GAME_MIGRATION_CONFIGSTRING = 10;
constexpr int GAME_MODEL_CONFIGSTRINGS = 1240;
constexpr int GAME_SHOCK_CONFIGSTRINGS = 3416;
constexpr int GAME_MAX_MODELS = 2176;  // 1240 .. 3415
constexpr int GAME_MAX_SHOCKS = 16;
constexpr int GAME_LIMIT_NAME_SIZE = 128;
constexpr int GAME_DESTRUCTIBLE_BLOCK_SIZE = 500;

// Setting hashes.
constexpr uint32_t G_DVAR_GAMENAME = 0x86F3B41A;
constexpr uint32_t G_DVAR_BUILD_DATE = 0x0D3AA5B1;
constexpr uint32_t G_DVAR_GAMETYPE = 0x8B8C71AD;
constexpr uint32_t G_DVAR_MAX_CLIENTS_BOUND = 0x819A59B6;
constexpr uint32_t G_DVAR_MAX_CLIENTS = 0x1EB0FF97;
constexpr uint32_t G_DVAR_ONE_SHOT = 0x9529DFB2;
constexpr uint32_t G_DVAR_MAPNAME = 0x86B15458;

GameLevel* G_GetLevel();
GameEntity* G_GetEntities();
GameLevelTime* G_LevelTime();

void G_RegisterDvars();
void G_RegisterFogDvars();
// The score and round limit of a game type ("scr_%s_scorelimit", "scr_%s_roundlimit").
void G_RegisterScoreAndRoundLimits(const char* gametype);
uint32_t G_LimitNameHash(const char* name);

void G_InitLevel(int levelTime, uint32_t seed, bool restart, bool registerDvars, bool loadArchive);
// On by default: a fresh level loads the game type's scripts. Hosts that load scripts of their
// own, or run a level without any (the tests' worlds), turn it off.
void G_SetGameTypeScriptLoading(bool on);
void G_ShutdownLevel(bool freeAll);
void G_FreeLevelResources();
bool G_LevelIsRunning();

// The game's answer to a changed configstring of its model and shell-shock ranges.
void G_ConfigstringChanged(int index, const char* text);
// The level's constant configstrings through the same callback, once they are loaded: the shell
// shocks that the constant strings name fill their slots.
void G_RegisterConstantConfigstrings();
// The archive's script checksums against the loaded ones; a level-1 error when they differ.
void G_CheckArchiveScriptChecksums(const uint32_t* stored, const uint32_t* loaded);

void G_SortClients();
void G_SetClientsConnecting();
void G_ClearEntityReferencesTo(int entityNum);
void G_ReleaseAllEntities();
void G_ReleaseFlaggedEntities();
void G_AfterHostMigration();

GameClient* G_GetClient(int clientNum);
ClientState* G_GetClientState(int clientNum);
int G_GetClientArchiveTime(int clientNum);
void G_SetClientArchiveTime(int clientNum, int time);
int G_GetClientScore(int clientNum);
int G_GetClientSecondCounter(int clientNum);
int G_GetSessionTeam(const GameClient* client);
bool G_GetKeepScriptData();
void G_SetKeepScriptData(bool keep);

// The game's own generator (the level start seeds it).
uint32_t G_RandomNext();
