/*
 * Moves clients and agents back to where the server's history had them at an earlier time, and
 * puts them back afterwards. A rewind saves the present position of each entity it moves in the
 * caller's state, then relinks it at the old one so that world queries find it there. The restore
 * needs that same state. The time in force and the depth are shared by all rewinds, so nested ones
 * must be restored in reverse order, each with its own state.
 */
#include "game/g_lagcomp.h"

#include <cstring>

#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "server/sv_history.h"
#include "server/sv_init.h"

// One slot number indexes both the history arrays and the saved state, so the two sizes must
// agree.
static_assert(LAGCOMP_SLOTS == SV_HISTORY_ENTITIES);

namespace {

constexpr int32_t kConnected = 2;
constexpr int32_t kPlaying = 0;

struct LagCompGlobals {
  int32_t time;  // the rewind time in force, 0 none
  int depth;
};
LagCompGlobals s_lagComp;

void MoveSlot(LagCompState* state, GameEntity* ent, int slot, const float* origin, const float* angles) {
  std::memcpy(state->savedOrigin[slot], ent->currentOrigin, sizeof(state->savedOrigin[slot]));
  std::memcpy(state->savedAngles[slot], ent->currentAngles, sizeof(state->savedAngles[slot]));
  state->savedNumber[slot] = ent->s.number;
  state->savedUseCount[slot] = ent->useCount;
  std::memcpy(ent->currentOrigin, origin, sizeof(ent->currentOrigin));
  std::memcpy(ent->currentAngles, angles, sizeof(ent->currentAngles));
  SV_LinkEntity(ent);
  state->moved[slot] = 1;
}

void RestoreSlot(LagCompState* state, int slot) {
  if (!state->moved[slot]) return;
  // Cleared before the identity check, so restoring the same state twice leaves this slot alone
  // the second time.
  state->moved[slot] = 0;
  GameEntity* ent = &G_GetEntities()[slot];
  // Released (or released and handed out again) inside the window: not the entity moved.
  if (!ent->inUse || ent->s.number != state->savedNumber[slot] || ent->useCount != state->savedUseCount[slot]) return;
  std::memcpy(ent->currentOrigin, state->savedOrigin[slot], sizeof(ent->currentOrigin));
  std::memcpy(ent->currentAngles, state->savedAngles[slot], sizeof(ent->currentAngles));
  SV_LinkEntity(ent);
}

}  // namespace

void G_LagCompRewind(int32_t time, int shooterNum, LagCompState* state) {
  (void)shooterNum;  // the shooter is moved like everybody else
  std::memset(state, 0, sizeof(*state));
  const GameLevel* level = G_GetLevel();
  const int32_t longest = Dvar_GetIntByHash(SV_DVAR_ANTILAG_MAX);
  // With a limit of 400 ms at level time 10000, a request for 9000 becomes 9600.
  if (level->time - time > longest) time = level->time - longest;
  static float origins[SV_HISTORY_ENTITIES][3];
  static float angles[SV_HISTORY_ENTITIES][3];
  uint8_t valid[SV_HISTORY_ENTITIES] = {};
  // Without history the state stays all zero, so the later restore moves nothing and leaves time
  // and depth as they were.
  if (!SV_GetEntityPositionsAtTime(time, origins, angles, valid)) return;
  // A rewind to 9600 inside one to 9700 keeps 9700 here for its restore to put back.
  state->outerTime = s_lagComp.time;
  state->rewound = 1;
  s_lagComp.time = time;
  s_lagComp.depth++;
  SV_SetRewindTime(time);
  GameEntity* ents = G_GetEntities();
  for (int i = 0; i < level->maxclients && i < MAX_GAME_CLIENTS; i++) {
    GameEntity* ent = &ents[i];
    const GameClient* client = ent->client;
    if (!valid[i] || !ent->inUse || !client || client->connected != kConnected || client->sessionstate != kPlaying) {
      continue;
    }
    MoveSlot(state, ent, i, origins[i], angles[i]);
  }
  for (int j = 0; j < level->maxagents && j < MAX_GAME_AGENTS; j++) {
    const int slot = FIRST_AGENT_ENTITY + j;
    GameEntity* ent = &ents[slot];
    if (!valid[slot] || !level->agents || level->agents[j].state.agentNum != slot || !ent->inUse) continue;
    MoveSlot(state, ent, slot, origins[slot], angles[slot]);
  }
}

int G_LagCompRestore(LagCompState* state) {
  const GameLevel* level = G_GetLevel();
  // Covers the full slot range, not the level's counts, so a count that changed inside the window
  // cannot leave an entity behind.
  for (int i = 0; i < MAX_GAME_CLIENTS; i++) RestoreSlot(state, i);
  // A nested rewind (a callback that fired again) hands the outer one its time back.
  if (state->rewound) {
    state->rewound = 0;
    s_lagComp.depth--;
    s_lagComp.time = state->outerTime;
    SV_SetRewindTime(s_lagComp.time);
  }
  for (int j = 0; j < MAX_GAME_AGENTS; j++) RestoreSlot(state, FIRST_AGENT_ENTITY + j);
  return level->maxagents;
}

void G_LagCompRewindForEntity(int entityNum, LagCompState* state) {
  const GameLevel* level = G_GetLevel();
  int32_t time = level->time;
  // A client's last command carries the server time it was seeing; agents see the present.
  if (entityNum >= 0 && entityNum < MAX_GAME_CLIENTS && G_GetEntities()[entityNum].client) {
    time = G_GetEntities()[entityNum].client->lastServerTime;
  }
  G_LagCompRewind(time, entityNum, state);
}

int G_LagCompDepth() { return s_lagComp.depth; }
