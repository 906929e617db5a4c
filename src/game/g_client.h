#pragma once
// The game module as the server reaches it: clients connecting, entering, changing their
// userinfo, spawning, leaving and running their commands, the level frame, and the game's
// generator.

#include <cstdint>

#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_motion.h"
#include "game/g_frame.h"

constexpr int G_NAME_TABLE_ROW_SIZE = 112;
constexpr int G_USERINFO_SIZE = 1024;
constexpr int G_ENTITY_MARK_BYTES = MAX_GENTITIES / 8;
constexpr int G_INACTIVITY_WARNING_MSEC = 10000;
constexpr int G_COMMAND_TIME_SLACK = 1000;
constexpr int G_MAX_COMMAND_MSEC = 200;
constexpr int G_MOVE_SPEED = 190;
constexpr uint32_t G_PLAYER_CLIP_MASK = 0x2814011u;
constexpr uint32_t G_PLAYER_CONTENTS = 0x2000000u;
constexpr uint8_t G_PLAYER_HANDLER = 11;
constexpr uint8_t G_BLOCKER_HANDLER = 20;
constexpr int32_t G_CONNECTION_FREE = 0;
constexpr int32_t G_CONNECTION_CONNECTING = 1;
constexpr int32_t G_CONNECTION_CONNECTED = 2;
constexpr int32_t G_SESSION_PLAYING = 0;
constexpr int32_t G_SESSION_DEAD = 1;
constexpr int32_t G_SESSION_SPECTATOR = 2;
constexpr int32_t G_SESSION_INTERMISSION = 3;
constexpr uint32_t G_TEAM_SPECTATOR = 3;
constexpr uint32_t G_THIRD_PERSON_TOGGLE = 0x100000u;  // of the player state's status flags
constexpr float G_THIRD_PERSON_AIM_LENGTH = 8192.0f;
constexpr uint32_t G_STEERING_MISSILE = 0x2u;  // of the player state's status flags
constexpr int32_t G_SWAY_RAMP_LIMIT = 3000;
constexpr uint32_t G_BLOCKER_CONTENTS = 0x10000u;

// Setting hashes the clients read.
constexpr uint32_t G_DVAR_PASSWORD = 0xB552A254;
constexpr uint32_t G_DVAR_INACTIVITY = 0xFBEE35B1;
constexpr uint32_t G_DVAR_BLOCKER_DELAY = 0x8E1C8688;

// One row of the name table the server reads.
struct GameClientNameRow {
  uint8_t clientNum;
  char name[32];
  uint8_t rest[G_NAME_TABLE_ROW_SIZE - 33];
};
static_assert(sizeof(GameClientNameRow) == G_NAME_TABLE_ROW_SIZE);

// Null when accepted, else the refusal text.
const char* ClientConnect(int clientNum, uint16_t pers);
void ClientApplyUserinfo(int clientNum);
void ClientBeginPlay(int clientNum);
// A client restored from a migration enters the world again.
void ClientResumePlay(int clientNum);
void ClientLeave(int clientNum, const char* reason);
// Told of each client that leaves, before its slot is freed (the engine installs it; none:
// nothing). Server thread.
void G_SetClientLeaveHook(void (*hook)(int clientNum));
void ClientSpawn(GameEntity* ent, const float* origin, const float* angles);
void SetClientViewAngle(GameEntity* ent, const float* angles);
// A player or agent.
void G_TeleportPlayer(GameEntity* ent, const float* origin, bool toggleTeleport);
void G_TeleportPlayerWithAngles(GameEntity* ent, const float* origin, const float* angles);
void G_SetClientTeamInfo(int clientNum);
int G_GetLocalControllerForClient(int clientNum);
const GameClientNameRow* G_GetClientNameRow(int clientNum);
// One bit per entity number in each client; the test is true when the bit is clear.
void G_SetEntityMark(int clientNum, int entityNum);
void G_ClearEntityMark(int clientNum, int entityNum);
bool G_TestEntityMark(int clientNum, int entityNum);
// The given name of the userinfo and the stored spectator view that ClientBeginPlay uses.
const char* G_GetClientGivenName(int clientNum);
// The given name becomes the client's name (its client state's too) when they differ; false
// when they were the same.
bool G_TakeGivenName(int clientNum);
void G_SetClientSpectatorView(int clientNum, const float* origin, const float* angles);
void G_GetClientSpectatorView(int clientNum, float* origin, float* angles);
int G_GetClientSpawnCount(int clientNum);
// The userinfo flag (key 0x0A98E993 equal to 1) that lets a client see every kill streak.
bool G_GetClientUserinfoFlag(int clientNum);
void G_SetClientUserinfoFlag(int clientNum, bool on);
// The user information's two 64-bit ids as words 0..3 (high word first), and its match
// record flag.
uint32_t G_GetClientUserIdWord(int clientNum, int word);
bool G_GetClientMatchRecordFlag(int clientNum);
// Names in texts: "\x1f=<number>=^7" references become the client's name; 0 when the text has
// no "^7".
int G_ExpandClientNames(int clientNum, const char* in, char* out, int size);
void G_NameWithColourReset(const GameClientNameRow* row, char* out, int size);

// A client command the server does not know (g_cmds); false when the game does not either.
bool ClientConsoleCommand(int clientNum);
// Runs the client's newest user command.
void ClientRunUserCmd(int clientNum);
void ClientProcessUserCmd(GameEntity* ent, UserCmd* cmd);
// 1 to go on with the command, 0 when the client was dropped.
int G_CheckInactivity(GameClient* client);
// Records the server time of a command the client sent.
void G_SetClientCommandTime(int clientNum, int32_t time);
// The server rejected the weapon a command asked for.
void G_NotifyWeaponSwitchInvalid(int clientNum, WeaponValue weapon);
void G_ReportShot(int clientNum, uint32_t event);
// Every player event raised since the old sequence (at most the ring's four).
void G_HandlePlayerEvents(GameEntity* ent, uint32_t oldSequence);
// A notify of the entity when scripts run (its arguments are dropped otherwise), and one with
// a weapon's name.
void G_Notify(GameEntity* ent, const char* name, uint32_t args = 0);
void G_NotifyWeapon(GameEntity* ent, const char* name, WeaponValue weapon);
bool G_MoveTypeIsFree(int moveType);
// The camera behind the player in the third-person view: the kept view angles turn towards
// what the camera aims at, by at most 30 degrees.
void G_UpdateThirdPersonCamera(GameEntity* ent, const float* viewAngles);
// The weapon-motion record of a command from the client's 22 stored sway values, its damage
// kick and the level time; the values are, in order: angle offset (3), position offset (3),
// spring positions (3) and velocities (3), turn sway angles (2) and position (2), the last
// view angles (3), the update's pitch and yaw, and the stance sway scale.
void G_FillFireState(GameEntity* ent, int msec, WeaponMotionState* state);
// The angles a player or agent aims with: the damage kick (its time and pitch and roll parts) and
// the view motion on the view angles, in the frame of the entity it is linked to, and the kick
// again while aiming down iron sights. sway (WEAPON_SWAY_VALUES) carries the weapon motion.
void G_UpdateAimAngles(PlayerState* ps, float* sway, int32_t kickTime, const float* kickParts, int msec, float* view);
// Turns the missile the player steers (status flag 0x2) by the command's remote-control bytes.
void G_UpdateMissileSteering(GameEntity* ent, const UserCmd* cmd, int msec);
// A live grenade the player takes up to throw back; nothing unless its touch releases it.
void G_PickUpGrenade(GameEntity* ent, GameEntity* missile);
// The invisible box that keeps the spot a mantle climbs to free until it is over.
void G_SpawnMantleBlocker(GameEntity* ent, const PlayerMoveState* pm);
// Player-state words the game names: the missile the player steers and the last thrower of
// a grenade the player took up (2047 none), and the entity the player is linked to.
inline int16_t& G_SteeredMissile(PlayerState* ps) { return ps->psMember024; }
inline int16_t& G_LastGrenadeThrower(PlayerState* ps) { return ps->psMember025; }
inline int16_t G_LinkedEntity(const PlayerState* ps) { return ps->psMember028; }
// A spectator's own command and the end of a client's frame (g_spectator).
void G_SpectatorCommand(GameEntity* ent, const UserCmd* cmd);
void ClientFinishFrame(GameEntity* ent);
// The entity's state and trajectory from its client's player state.
void G_PlayerStateToEntity(GameEntity* ent);
// Not built yet: the client's talk mask and auto-mantle switch in its game record.
void G_SetClientTalkMask(int clientNum, uint32_t mask);
void G_SetClientAutoMantle(int clientNum, bool on);
// Not built yet: the game's own hooks for changed constant-string configstrings.
void G_AttachConstStringHooks();
// 0 to n - 1 from the game's generator (the level start seeds it).
int32_t G_RandomInt(int32_t n);
