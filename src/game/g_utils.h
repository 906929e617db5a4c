#pragma once
// Small services of the game logic: teams, entity events, the game's random generator,
// geometry on entities and lookups.

#include <cstdint>

#include "game/g_model.h"
#include "game/g_records.h"

constexpr int TEAM_FREE = 0;
constexpr int TEAM_AXIS = 1;
constexpr int TEAM_ALLIES = 2;
constexpr int TEAM_SPECTATOR = 3;

// A script error for a text that names no team (the empty string and "only_sky" are free).
int G_TeamFromString(uint32_t stringId);
// The means of death named by script argument i; a script error for any other text.
uint32_t Scr_GetMeansOfDeathArg(uint32_t index);
bool G_OnSameTeam(const GameEntity* a, const GameEntity* b);
int G_GetEntityTeam(const GameEntity* ent);
// The bits (1 << team) of the teams hostile to the team.
uint32_t G_EnemyTeamMask(int team);

void G_AddEvent(GameEntity* ent, uint32_t event, uint32_t parm);
void G_AddSoundAliasEvent(GameEntity* ent, uint32_t aliasIndex);

// s = s * 214013 + 2531011 before every draw; a draw is the top 15 bits.
void G_SeedRandom(uint32_t seed);
int32_t G_RandomInt();
float G_RandomFloat();
float G_RandomFloatSigned();
float G_RandomFloatRange(float min, float max);
int32_t G_RandomIntRange(int32_t min, int32_t max);
uint32_t* G_GetRandomState();

void G_EntityLocalToWorld(const GameEntity* ent, const float* local, float* out);
void G_GetEntityBoxCentre(const GameEntity* ent, float* out);
// The world box of the entity's model bounds turned by its angles; false without a model instance.
bool G_GetEntityModelBox(const GameEntity* ent, Bounds* out);
void G_GetEntityBoxPoint(const GameEntity* ent, float fx, float fy, float fz, float* out);
GameEntity* G_GetEntityByNumber(int number);
PlayerState* G_GetClientOrAgentState(const GameEntity* ent);
bool G_HasClientOrAgent(const GameEntity* ent);
void G_SetStringFieldFromText(uint32_t* field, const char* text);
PlayerWeaponRecord* G_FindWeaponSlot(PlayerState* ps, WeaponValue weapon);
