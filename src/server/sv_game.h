#pragma once
// What the server offers the game module: queries on the model instances of entities with a
// per-tick skeleton scratch buffer, entity shape tests, brush models, the world bounds, the
// time configstring, client slots for the game and the party, and bots. Server thread, or the
// main thread while the server thread is held.

#include <cstdint>

#include "anim/dobj.h"
#include "bgame/bg_pmove.h"
#include "collision/sv_world.h"

struct GameEntity;
struct PlayerState;
struct XModel;

constexpr uint32_t SV_SKELETON_BUFFER_SIZE = 0x40000;
// An allocation whose end would pass this starts a new skeleton frame.
constexpr uint32_t SV_SKELETON_FRAME_LIMIT = 0x3FFF0;
constexpr float SV_WORLD_HALF_SIZE = 32768.0f;
constexpr float SV_WORLD_MARGIN = 100.0f;
constexpr int SV_TIME_CONFIGSTRING = 7;
constexpr int SV_WORLD_ORIGIN_CONFIGSTRING = 8;
constexpr int SV_TIME_CONFIGSTRING_SLACK = 500;
constexpr uint32_t SV_ALL_TALK_MASK = 0x3FFFF;
constexpr int SV_LOBBY_RECORD_SIZE = 38;
constexpr int SV_LOBBY_RECORDS = 18;

// An upright query: a position, a radius and a half-height.
struct SvTouchQuery {
  float origin[3];
  float radius;
  float halfHeight;
};

// Model instances.
bool SV_EntityHasDObj(const GameEntity* ent);
int SV_GetEntityBoneIndex(const GameEntity* ent, uint32_t tagName);
int SV_EntityModelQuery(const GameEntity* ent, int value);
void SV_GetEntityModelBounds(const GameEntity* ent, float* out);  // {0, 0, r, r, r}
const DObjSkelMat* SV_GetEntitySkelMatrices(const GameEntity* ent);
// The frame's weights pass of the entity's tree (time in ms).
void SV_EntityAnimQuery(const GameEntity* ent, int time);
// The frame's time pass from the frame's start; with notify it stops just past the next
// notetrack and returns 1 (called again it goes on), else it completes the frame and returns 0.
int SV_EntityAnimQuery2(const GameEntity* ent, int time, int notify);
int SV_DObjIsBoneCalculated(DObj* obj, int bone);
int SV_DObjSkelQuery(DObj* obj, void* out);
const XModel* SV_FindModelAsset(const char* name);
// The skeleton scratch buffer: a new frame at every client packet and every tick.
void SV_ResetSkeletonCache();
void* SV_AllocSkeleton(uint32_t size);
uint32_t SV_GetSkeletonFrameStamp();

// Shapes and the world.
bool SV_BoundsTouchEntity(const SvTouchQuery* query, const GameEntity* ent);
bool SV_PointTouchEntity(const float* point, const GameEntity* ent);
bool SV_SetBrushModel(GameEntity* ent);
bool SV_SetClipModel(GameEntity* ent);
void SV_SetMapCenter(const float* origin);
void SV_GetWorldBounds(float* mins, float* maxs);
void SV_ClampToWorldBounds(float* point);
void SV_SetGameEndTime(int time);
bool SV_EntityIsLinkedSolid(const GameEntity* ent);

// Client slots for the game.
void SV_LocateGameData(GameEntity* gentities, int numEntities, void* clients, int clientSize);
PlayerState* SV_GetClientPlayerState(int clientNum);
void SV_GetLastUsercmd(int clientNum, UserCmd* out);
int SV_GetClientPing(int clientNum);
const char* SV_GetClientIdText(int entityNum);
bool SV_IsLocalClient(int clientNum);
uint8_t SV_GetClientSessionFlag(int clientNum);
int SV_CountActiveClients();
void SV_GetUserinfo(int clientNum, char* buffer, int size);
void SV_SetUserinfo(int clientNum, const char* text);

// The party and the session.
uint32_t SV_GetClientTalkMask(int clientNum);
int SV_GetPartyTeam(int clientNum);
int SV_GetPartyTeamById(int clientNum);
bool SV_HasPartyTeam(int clientNum);
// A team-based online lobby gives the client its team: scripts may not change it.
bool SV_IsClientTeamFixedByLobby(int clientNum);
void SV_SetPartyMemberTeam(int clientNum, int team);
bool SV_IsGroupMateActive(int clientNum);
bool SV_GetLocalLobbyRecord(int index, uint8_t* outFlag, uint8_t* outRecord);
void SV_SetLocalLobbyRecord(int index, uint8_t flag, const uint8_t* record);
void SV_ClearClientMarks(int clientNum, int keep);
void SV_MarkClientScriptObjects();
void SV_RenewClientScriptObjects();

// Bots.
bool SV_BotReady(int clientNum);
bool SV_BotBegin(int clientNum);

// Other helpers.
const char* SV_CmdArgv(int n);
void SV_DrainLoopbackPackets();
int SV_NoStreamSlot();
