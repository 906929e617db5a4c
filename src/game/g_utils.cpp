/*
 * Answers team questions, posts entity events, draws random numbers and turns entity-local points
 * into world space. The random functions share one generator, so a draw by one caller shifts the
 * results of later callers; repeating a sequence needs the same seed or saved state and the same
 * order of calls. The box centre and box point helpers both go through G_EntityLocalToWorld, while
 * the model box does its own rotation.
 */
#include "game/g_utils.h"
#include <cmath>
#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "core/math/math_angles.h"

#include "ai/ai_sentient.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "core/math/math_quat.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

struct GameRandom {
  uint32_t state;
};
GameRandom s_random;

uint32_t G_RandomDraw() {
  s_random.state = s_random.state * 214013u + 2531011u;
  // The low 17 bits are dropped, leaving 0 to 32767. From state 0 the next state is 2531011 and
  // the draw is 19.
  return s_random.state >> 17;
}

}  // namespace

int G_TeamFromString(uint32_t stringId) {
  // Strings are compared by their ids, so no text is read here.
  if (stringId == scr_const.free) return TEAM_FREE;
  if (stringId == scr_const.axis) return TEAM_AXIS;
  if (stringId == scr_const.allies) return TEAM_ALLIES;
  if (stringId == scr_const.spectator) return TEAM_SPECTATOR;
  if (stringId == 0 || stringId == scr_const.noString || stringId == scr_const.only_sky) return TEAM_FREE;
  Scr_Error();
  return TEAM_FREE;
}

uint32_t Scr_GetMeansOfDeathArg(uint32_t index) {
  const uint32_t name = Scr_GetConstString(index);
  // The position in g_modNames is itself the means of death number.
  for (uint32_t m = 0; m < MOD_NUM; m++) {
    if (*g_modNames[m] == name) return m;
  }
  Scr_Error();
  return MOD_UNKNOWN;
}

bool G_OnSameTeam(const GameEntity* a, const GameEntity* b) {
  if (!a->client || !b->client) return false;
  const int team = G_GetSessionTeam(a->client);
  // Two players on team 0 are not teammates. Agents without a client never match here, even when
  // G_GetEntityTeam gives them equal teams.
  return team != 0 && team == G_GetSessionTeam(b->client);
}

// An agent's team lives in its sentient.
int G_GetEntityTeam(const GameEntity* ent) {
  if (ent->client) return G_GetSessionTeam(ent->client);
  return ent->agent && ent->sentient ? static_cast<int>(ent->sentient->team) : TEAM_FREE;
}

uint32_t G_EnemyTeamMask(int team) {
  // In free for all every bit is set, so the player's own team counts as hostile too.
  if (G_GetLevel()->freeForAll == 1) return 0xFFFFFFFFu;
  switch (team) {
    case TEAM_FREE: return 0xFFFFFFFFu;
    // Axis yields 4, the bit of allies; allies yield 2. Spectators fall to the default and have no
    // enemies.
    case TEAM_AXIS: return 1u << TEAM_ALLIES;
    case TEAM_ALLIES: return 1u << TEAM_AXIS;
    default: return 0;
  }
}

void G_AddEvent(GameEntity* ent, uint32_t event, uint32_t parm) {
  if (ent->client) {
    // Clients queue the event in their player state, other entities, including agents without a
    // client, in their entity state. Both times are stamped below even for event 0.
    PM_AddEvent(event, parm, &ent->client->ps);
  } else if (event) {
    BG_AddEntityStateEvent(event, parm, &ent->s);
  }
  ent->eventTime = G_GetLevel()->time;
  ent->lastEventTime = G_GetLevel()->time;
}

void G_AddSoundAliasEvent(GameEntity* ent, uint32_t aliasIndex) {
  if (aliasIndex) G_AddEvent(ent, EV_SOUND_ALIAS, aliasIndex);
}

void G_SeedRandom(uint32_t seed) {
  s_random.state = seed;
  // Four draws are thrown away so that the first one used is further from the seed.
  for (int i = 0; i < 4; i++) G_RandomDraw();
}

uint32_t G_RandomNext() {
  G_RandomDraw();
  // Returns the full 32-bit state, not the 15-bit draw the other functions scale.
  return s_random.state;
}

int32_t G_RandomInt() { return static_cast<int32_t>(G_RandomDraw()); }
// Scales the draw to 0 up to n - 1 for a positive n: with n = 10, draw 32767 gives 327670 >> 15 =
// 9.
int32_t G_RandomInt(int32_t n) { return static_cast<int32_t>((static_cast<int64_t>(G_RandomDraw()) * n) >> 15); }
float G_RandomFloat() { return static_cast<float>(G_RandomDraw()) * (1.0f / 32768.0f); }
float G_RandomFloatSigned() { return 2.0f * static_cast<float>(G_RandomDraw()) * (1.0f / 32768.0f) - 1.0f; }

float G_RandomFloatRange(float min, float max) {
  return static_cast<float>(G_RandomDraw()) * (max - min) * (1.0f / 32768.0f) + min;
}

int32_t G_RandomIntRange(int32_t min, int32_t max) {
  // In 64 bits: the result lies between min and max, the steps to it may not fit 32.
  const int64_t r = static_cast<int64_t>(G_RandomDraw());
  // With min below max, max is never returned: for 5 and 8, draw 32767 gives 5 + (98301 >> 15) =
  // 7.
  return static_cast<int32_t>(min + ((r * (static_cast<int64_t>(max) - min)) >> 15));
}

uint32_t* G_GetRandomState() { return &s_random.state; }

void G_EntityLocalToWorld(const GameEntity* ent, const float* local, float* out) {
  Mat33 axis;
  Math_AnglesToAxis(ent->currentAngles, axis);
  for (int i = 0; i < 3; i++) {
    // The rows of axis are the entity's own axes in world space, so each local coordinate is a
    // distance along one of them.
    out[i] = ent->currentOrigin[i] + axis[0][i] * local[0] + axis[1][i] * local[1] + axis[2][i] * local[2];
  }
}

void G_GetEntityBoxCentre(const GameEntity* ent, float* out) { G_EntityLocalToWorld(ent, ent->box.centre, out); }

bool G_GetEntityModelBox(const GameEntity* ent, Bounds* out) {
  const DObj* obj = Com_GetServerDObjForEntity(ent);
  if (!obj) return false;
  XModelBounds model;
  DObj_GetBounds(obj, &model);
  Mat33 axis;
  Math_AnglesToAxis(ent->currentAngles, axis);
  for (int i = 0; i < 3; i++) {
    out->centre[i] = ent->currentOrigin[i];
    out->half[i] = 0.0f;
    for (int j = 0; j < 3; j++) {
      out->centre[i] += model.centre[j] * axis[j][i];
      // Absolute values make the result an upright box that encloses the turned one: halves 10,
      // 20, 5 at yaw 90 become 20, 10, 5.
      out->half[i] += model.halfSize[j] * std::fabs(axis[j][i]);
    }
  }
  return true;
}

void G_GetEntityBoxPoint(const GameEntity* ent, float fx, float fy, float fz, float* out) {
  const float f[3] = {fx, fy, fz};
  float local[3];
  // Factors run from -1 to 1 across the box: 0, 0, 1 is the middle of its top face, 0, 0, 0 its
  // centre.
  for (int i = 0; i < 3; i++) local[i] = ent->box.centre[i] + f[i] * ent->box.half[i];
  G_EntityLocalToWorld(ent, local, out);
}

// The number must be a valid index into the entity array.
GameEntity* G_GetEntityByNumber(int number) { return &G_GetEntities()[number]; }

PlayerState* G_GetClientOrAgentState(const GameEntity* ent) {
  // The client's state wins if an entity has both; G_GetShooterState prefers the agent's.
  if (ent->client) return &ent->client->ps;
  return ent->agent ? &ent->agent->ps : nullptr;
}

bool G_HasClientOrAgent(const GameEntity* ent) { return ent->client || ent->agent; }

void G_SetStringFieldFromText(uint32_t* field, const char* text) {
  // The field owns one reference to its string, and 0 means it holds none.
  if (*field) SL_RemoveRefToString(*field);
  *field = SL_GetString(text, 0);
}

PlayerWeaponRecord* G_FindWeaponSlot(PlayerState* ps, WeaponValue weapon) {
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    // The two arrays run in parallel, so the index of the weapon is the index of its record.
    if (ps->weapons[i] == weapon) return &ps->weaponRecords[i];
  }
  return nullptr;
}
