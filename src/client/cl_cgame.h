#pragma once
// The client's services to the client game: configstring changes and texts, snapshots copied
// into the client game's record, stored user commands, the client game's time kept in step
// with the snapshots, the client game's start and shutdown, and the values the client game
// hands the command builder.

#include <cstdint>

#include "bgame/bg_agent_state.h"
#include "bgame/bg_client_state.h"
#include "bgame/bg_state.h"
#include "net/msg_delta.h"
#include "net/omnvar.h"

struct UserCmd;

constexpr int CG_MAX_SNAPSHOT_ENTITIES = 1024;
constexpr int CG_MAX_SNAPSHOT_CLIENTS = 18;
constexpr int CG_MAX_SNAPSHOT_AGENTS = 24;
constexpr int CG_SIDE_BLOCK_SIZE = 500;
constexpr int CL_GAMESTATE_SIZE = 4977 * 4 + 4 + 0x20000;  // offsets, dataCount, text
static_assert(CL_GAMESTATE_SIZE == 150984, "the game state copied by a rebuild");

// The client game's snapshot record.
struct ClientGameSnapshot {
  PlayerState ps;
  ClientScoreBlock scores;
  OmnvarSlot omnvars[OMNVAR_MAX_COUNT];
  uint32_t snapFlags;
  int32_t ping;
  int32_t serverTime;
  int32_t numEntities;
  int32_t numClients;
  EntityState entities[CG_MAX_SNAPSHOT_ENTITIES];
  ClientState clients[CG_MAX_SNAPSHOT_CLIENTS];
  int32_t numAgents;
  AgentState agents[CG_MAX_SNAPSHOT_AGENTS];
  uint8_t sideBlock[CG_SIDE_BLOCK_SIZE];
  int32_t serverCommandSequence;
};

constexpr int CL_SNAPSHOT_INTERVAL_RING = 16;

// The client's view of the server's clock.
struct ClientGameTime {
  int32_t serverTime;
  int32_t oldServerTime;
  int32_t serverTimeDelta;
  uint8_t extrapolatedSnapshot;
  uint8_t cgameStarted;
  uint8_t cgameRunning;
  // The snapshot intervals the delta's correction averages.
  int32_t previousSnapshotServerTime;
  int32_t snapshotIntervals[CL_SNAPSHOT_INTERVAL_RING];
  int32_t snapshotIntervalCount;
  int32_t snapshotIntervalSum;
  int32_t snapshotIntervalSamples;  // the averaging setting the ring was built for
};

extern ClientGameTime g_clCGameTime[];

// Game state and snapshots.
void CL_ConfigstringModified(int localClient);
const char* CL_ConfigstringText(int index);
const char* CL_ConfigstringRawText(int index);
bool CL_GetSnapshot(int localClient, int snapshotNumber, ClientGameSnapshot* out);
void CL_GetCurrentSnapshotNumber(int localClient, int* number, int* serverTime);
// The newest snapshot number and the client's time when it arrived.
void CL_GetLatestSnapshotNumber(int localClient, int* number, int* arrivalTime);
bool CL_GetUserCmd(int localClient, int cmdNumber, UserCmd* out);
int CL_LatestUserCmdNumber(int localClient);
void CL_SetCGameTime(int localClient);
void CL_EnterActiveState(int localClient);
void CL_RestartActiveState(int localClient);
// The ring of reliable server commands: the newest sequence, and the text held for a sequence.
int CL_ServerCommandSequence(int localClient);
const char* CL_ServerCommandText(int localClient, int sequence);
// Whether a received command came with the spawn toggle of the game state the client holds.
bool CL_ServerCommandInGameState(int localClient, int sequence);

// Client game life cycle.
void CL_StartClientGame(int localClient);
bool CL_IsCGameRunning(int localClient);
void CL_ShutdownClientGame(int localClient);
void CL_RestartClientGameState(int localClient);

// Values the client game sets for the command builder.
void CL_SetExtraButtons(int localClient, uint32_t bits);
void CL_SetMouseSensitivityScale(int localClient, float scale);
void CL_SetAngleOffset(int localClient, const float* offset);
void CL_SetPredictedPlayerValues(int localClient, const PlayerState* ps);
void CL_SetWeapons(int localClient, WeaponValue weapon, WeaponValue offhand, int selectFlag);
// Forgets the weapon switch the next command would carry.
void CL_ResetWeaponSwitchInput(int localClient);
void CL_SetViewAngles(int localClient, const float* angles);
void CL_SetAdsToggle(int localClient, uint8_t toggle);
void CL_ClearPendingUserCmds(int localClient);

// Other services.
int CL_GetScreenDimensions(int* width, int* height, float* aspect);
void CL_GetViewOrigin(int localClient, float* out);
// The forward axis of the client game's view of this frame.
void CL_GetViewForward(int localClient, float* out);
// Keeps the scene's view origin and forward axis for the client, sets the material time to the scene's (the
// client game's) and hands the scene to the renderer's next view at scale 1.
void CL_RenderScene(int localClient, const struct GfxSceneDef* scene, int sceneFlags);
void CL_SetWaitingScreenFlag(int localClient, int value);
bool CL_GetWaitingScreenFlag(int localClient);
// Not built yet: the byte the client's map start sets while its loading screen shows.
bool CL_IsLoadingScreenFlagSet();
// Whether a local map start or a reconnect is on its way: set with it, cleared when the
// client game starts.
bool CL_IsMapLoadPending();
// Not built yet: marks the frame for the renderer's workers and runs their commands.
void CL_BeginWorkerFrame(int flag);
// Not built yet: starts the sound voices queued during the frame.
void CL_StartQueuedSounds();
void CL_GetViewVector(int localClient, float* out);
void CL_SetViewOriginAndVector(int localClient, const float* origin, const float* vector);
void CL_GetColorForChar(char c, float* rgba);
bool CL_EnsureSkeleton(struct DObj* obj, int bone);
struct SndAlias* CL_PickSoundAliasByName(const char* list, uint32_t index);
void CL_ReloadRendererMedia();
