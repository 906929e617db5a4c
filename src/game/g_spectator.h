#pragma once
// The end of a client's frame and everything spectators see: following another client's
// archived state, the killcam, the free camera, intermission, and the player state that goes
// into the snapshot.

#include <cstdint>

#include "bgame/bg_pmove.h"
#include "game/g_records.h"

constexpr uint32_t G_SPECTATE_NO_FREE_LOOK = 0x10;  // of the spectate permissions
constexpr uint32_t G_STATUS_STEERING = 0x2;
constexpr uint32_t G_STATUS_MIRROR = 0x1000;
constexpr uint32_t G_STATUS_SPECTATING = 0x4000;
constexpr uint32_t G_STATUS_IN_WORLD = 0x8000;
constexpr uint32_t G_STATUS_FOLLOW_LIVE = 0x10000;
constexpr uint32_t G_STATUS_FREE_LOOK = 0x20000;
constexpr uint32_t G_STATUS_FOLLOW_PENDING = 0x40000;
constexpr uint32_t G_STATUS_SPECTATOR_MODES = 0x70000;
constexpr int G_FOLLOW_CONFIRM_MSEC = 5000;
constexpr int G_KILLCAM_STEP_MSEC = 50;
constexpr int G_KILLCAM_MARGIN_MSEC = 1000;
constexpr uint16_t G_KILLCAM_ENTITY_MAX = 65534;  // read as an unsigned entity number; above: none
constexpr int G_PUSH_TIME = 300;
constexpr float G_SPECTATOR_SPEED = 400.0f;
constexpr uint32_t G_SPECTATOR_CLIP_MASK = 0x800A11u;
constexpr uint32_t G_SPECTATOR_CAMERA_MASK = 0x810011u;
constexpr uint32_t G_DVAR_PUSH_SPEED = 0x0A4DB26C;
constexpr uint32_t G_DVAR_DAMAGE_FEEDBACK_FLAG = 0xD3218DCC;
constexpr int G_DAMAGE_KICK_RESET_MSEC = 500;
constexpr int G_DAMAGE_COUNT_MAX = 127;
constexpr int G_TRACKED_SLOTS = 18;
constexpr uint32_t G_STATUS_TRACKED_FLAG = 0x80000;

// The three follow slots of a client.
constexpr int G_FOLLOWED = 0;
constexpr int G_PENDING = 1;
constexpr int G_LAST_FOLLOWED = 2;

void ClientFinishFrame(GameEntity* ent);
void G_SpectatorCommand(GameEntity* ent, const UserCmd* cmd);
void G_UpdateSpectatorView(GameEntity* ent);
void G_IntermissionFrame(GameEntity* ent);
void G_FollowCycle(GameEntity* ent, int dir);
bool G_CanFollow(GameEntity* ent, int clientNum);
void G_CheckPendingFollow(GameEntity* ent);
void G_CopyFollowedState(const PlayerState* copy, GameClient* client, GameEntity* ent);
void G_StopFollowing(GameEntity* ent, GameClient* client, bool reset);
void G_SetSpectatorFree(GameEntity* ent, bool reset);
void G_ResetSpectatorState(GameEntity* ent, const float* origin, const float* angles);
// Copies the entity's model, attachments and tags into the client's character record; true
// when anything changed.
bool G_SyncCharacterInfo(GameEntity* ent);
// The client record's body, attachment and tag indices from the entity's models.
void G_SetClientStateModels(const GameEntity* ent, struct ClientState* cs);
// Turns the damage of this frame into the view kick, the blend and the damage bytes.
void G_DamageFeedback(GameEntity* ent);
// The tracked-entity word: the next client or agent after the last one tracked that the player
// may see, as its offset from the eye, its yaw and its number; 0 with none.
uint32_t G_FindTrackedEntity(GameEntity* ent, const float* eye);
void G_UpdatePlayerContents(GameEntity* ent);
void G_PushApartPlayers(GameEntity* ent);
// The snapshot's copy of a client's player state; 0 (and all zero) while it is not in the world.
int G_GetPlayerStateForSnapshot(int clientNum, PlayerState* out);
// Whether the team of a client may be followed under these permissions.
bool G_TeamMayBeFollowed(uint32_t permissions, uint32_t team);
// Whether the spectate permissions let the client look around freely.
bool G_FreeLookAllowed(const GameClient* client);
