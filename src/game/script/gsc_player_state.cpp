/*
 * Script builtins that read and change player, team and level state: ping, alive counts,
 * visibility, health fractions, scores, name changes and the end of a level. Each takes its
 * arguments from the script VM, raises the script error for ones it rejects, and pushes its result
 * back or writes straight into the entity, the GameLevel or the server's client list. The helpers
 * at the top turn string arguments into numbers. Map restart and level exit share one pending-exit
 * record, so whichever is asked for first blocks the other.
 */
#include "game/script/gsc_player_state.h"

#include <cmath>

#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "core/config/cmd_buffer.h"
#include "game/g_utils.h"
#include "net/net_adr.h"
#include "server/server.h"
#include "server/sv_match_end.h"
#include "server/sv_migration.h"
#include "server/sv_spawn.h"

namespace {

constexpr int kPlayerSlots = 18;
// Upper bound on how many sortedClients entries the ping search reads, whatever the connected
// count says.
constexpr int kSortedClientsLooked = 64;
constexpr int32_t kHiddenFlag = 0x20;
constexpr int32_t kNoVisibilityChange = 0x20000000;

// The kinds must be nonzero, since a nonzero exitPending is what marks an exit as pending.
constexpr uint32_t kExitRestart = 1;
constexpr uint32_t kExitLevel = 3;

// Team 2 for "allies", 1 for "axis"; another string is the error and counts as axis.
int GScr_TeamArg(uint32_t index) {
  const uint32_t name = Scr_GetConstString(index);
  if (name == scr_const.allies) return TEAM_ALLIES;
  if (name != scr_const.axis) Scr_Error();
  return TEAM_AXIS;
}

// Index 0 when given, else 1 (fallback), for the two-string choices; -1 after the error.
int GScr_ChoiceArg(uint32_t index, uint32_t first, uint32_t second) {
  // The order of the two names fixes the number that callers store: with axis_allies first and ffa
  // second, "ffa" yields 1 and becomes freeForAll = 1.
  const uint32_t name = Scr_GetConstString(index);
  if (name == first) return 0;
  if (name == second) return 1;
  Scr_Error();
  return -1;
}

// A level exit of that kind with the optional argument; false (after the error) when one is
// already pending.
bool GScr_SetPendingExit(uint32_t kind) {
  GameLevel* level = G_GetLevel();
  if (level->exitPending) {
    Scr_Error();
    return false;
  }
  // Written only once no exit is pending, so a refused second request leaves the first one's kind
  // and argument intact.
  level->exitPending = kind;
  level->exitArg = Scr_GetNumParam() ? Scr_GetInt(0) : 0;
  return true;
}

// On the main frame: the map again without reloading it (the sounds stop first).
void GScr_RunMapRestart(int) { SV_RequestFastRestart(); }

// The self of the visibility methods; null after the error.
GameEntity* GScr_GetVisibilitySelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (ent && (ent->s.eFlags & kNoVisibilityChange)) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// The max health of a player (its client's) or an agent; 0 for another entity.
int GScr_PlayerMaxHealth(const GameEntity* ent) { return ent->client ? ent->client->maxhealth : ent->maxHealth; }

}  // namespace

// With real players at pings 80 and 45, a bot shows 45; with no real player past connecting, it
// falls back to its own stored ping.
int G_GetClientPing(int clientNum) {
  const ServerClient* self = &g_svs.clients[clientNum];
  const auto real = [](const ServerClient* c) {
    return c->clientKind != SV_CLIENT_KIND_BOT && !NET_IsLocalAddress(c->netchan.remoteAddress);
  };
  if (real(self)) return self->ping;
  // A bot or a local player shows the best ping of the real players already in.
  const GameLevel* level = G_GetLevel();
  int best = -1;
  for (int i = 0; i < level->numConnectedClients && i < kSortedClientsLooked; i++) {
    const int n = level->sortedClients[i];
    // The number indexes both the server's client array and the level's, so it has to fit both
    // before either is read.
    if (n >= g_svs.clientCount || n >= MAX_GAME_CLIENTS) continue;
    const ServerClient* c = &g_svs.clients[n];
    if (!real(c) || level->clients[n].connected == G_CONNECTION_CONNECTING) continue;
    if (best < 0 || c->ping < best) best = c->ping;
  }
  return best >= 0 ? best : self->ping;
}

void GScr_GetPing(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 0) {
    Scr_Error();
    return;
  }
  // An entity number of 18 or above pushes no value at all.
  if (ent->s.number < kPlayerSlots) Scr_AddInt(static_cast<int16_t>(G_GetClientPing(ent->s.number)));
}

void GScr_GetActiveClientCount() {
  int count = 0;
  for (int i = 0; i < g_svs.clientCount && i < SV_MAX_CLIENTS; i++) count += g_svs.clients[i].state == CS_ACTIVE;
  Scr_AddInt(count);
}

void GScr_IsAlive() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  Scr_AddInt(ent && ent->health > 0 ? 1 : 0);
}

// The cast turns a negative number into a huge unsigned one, so a single comparison rejects both
// -1 and 18.
void GScr_IsClientNumber() { Scr_AddInt(static_cast<uint32_t>(Scr_GetInt(0)) < kPlayerSlots ? 1 : 0); }

void GScr_GetTeamPlayersAlive() {
  const int team = GScr_TeamArg(0);
  int count = 0;
  GameEntity* entities = G_GetEntities();
  for (int i = 0; i < g_svs.clientCount && i < SV_MAX_CLIENTS; i++) {
    const GameEntity* ent = &entities[i];
    // The client pointer is tested before the team is read through it, so entities without a
    // client are never counted.
    count += ent->inUse && ent->client && static_cast<int>(ent->client->cs.csMember06) == team && ent->health > 0;
  }
  Scr_AddInt(count);
}

void GScr_ShowToAll(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetVisibilitySelf(entref);
  if (!ent) return;
  ent->s.eFlags &= ~kHiddenFlag;
  ent->s.clientMask = 0;
}

void GScr_HideFromAll(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetVisibilitySelf(entref);
  if (!ent) return;
  ent->s.eFlags |= kHiddenFlag;
  // A set bit hides the entity from the client of that number; all bits set covers every client.
  ent->s.clientMask = ~0u;
}

void GScr_ShowToPlayer(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetVisibilitySelf(entref);
  if (!ent) return;
  const GameEntity* player = Scr_GetEntityArg(0);
  if (!player || player->s.number >= kPlayerSlots) {
    Scr_Error();
    return;
  }
  ent->s.eFlags &= ~kHiddenFlag;
  // Clears one client's bit and keeps the rest: after hiding from all, showing to player 3 leaves
  // 0xFFFFFFF7. The check against 18 above also keeps the shift within the 32-bit mask.
  ent->s.clientMask &= ~(1u << player->s.number);
}

void GScr_GetNormalizedHealth(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!ent->client && !ent->agent) {
    // An entity that is neither player nor agent gives its raw health, not a fraction: 50 of 200
    // reads as 50.0.
    Scr_AddFloat(static_cast<float>(ent->health));
    return;
  }
  // A zero max health reads as no health rather than an infinite fraction.
  const int maxHealth = GScr_PlayerMaxHealth(ent);
  Scr_AddFloat(ent->health && maxHealth ? static_cast<float>(ent->health) / static_cast<float>(maxHealth) : 0.0f);
}

void GScr_SetNormalizedHealth(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const float given = Scr_GetFloat(0);
  if (!(given > 0.0f)) return;  // no health would be above 0 (and no number is none)
  const float f = std::fmin(given, 1.0f);
  int health;
  if (ent->client || ent->agent) {
    // Players and agents round to nearest, so 0.25 of 150 (37.5) becomes 38, while the branch
    // below truncates the same product to 37.
    health = static_cast<int>(std::floor(static_cast<float>(GScr_PlayerMaxHealth(ent)) * f + 0.5f));
  } else if (ent->maxHealth) {
    health = static_cast<int>(static_cast<float>(ent->maxHealth) * f);
  } else {
    // Without a max health the fraction itself is truncated, so only a value of 1 or more gives
    // health, namely 1.
    health = static_cast<int>(f);
  }
  // A result that comes out as 0 is dropped and the old health stays, so this method can't bring
  // an entity to zero health.
  if (health > 0) ent->health = health;
}

void GScr_SetGameTypeMode() {
  const int mode = GScr_ChoiceArg(0, scr_const.axis_allies, scr_const.ffa);
  if (mode >= 0) G_GetLevel()->freeForAll = static_cast<uint32_t>(mode);
}

void GScr_GetTeamScore() { Scr_AddInt(G_GetLevel()->teamScores[GScr_TeamArg(0)]); }

void GScr_SetTeamScore() {
  // Compares the names itself instead of using GScr_TeamArg, which would count an unknown name as
  // axis and overwrite that score.
  const uint32_t name = Scr_GetConstString(0);
  const int score = Scr_GetInt(1);
  if (name == scr_const.allies) {
    G_GetLevel()->teamScores[TEAM_ALLIES] = score;
  } else if (name == scr_const.axis) {
    G_GetLevel()->teamScores[TEAM_AXIS] = score;
  } else {
    Scr_Error();
  }
}

void GScr_SetTeamChangeMode() {
  const int mode = GScr_ChoiceArg(0, scr_const.auto_change, scr_const.manual_change);
  if (mode >= 0) G_GetLevel()->keepStoredNames = static_cast<uint32_t>(mode);
}

void GScr_ApplyPendingNames() {
  // Allowed only in the manual_change mode, which stores 1 here.
  if (!G_GetLevel()->keepStoredNames) {
    Scr_Error();
    return;
  }
  for (int n = 0; n < G_GetLevel()->maxclients; n++) {
    // The connection test comes first, so G_TakeGivenName isn't called for a client that is still
    // connecting; userinfo is applied again only where that call returns true.
    if (G_GetClient(n)->connected == G_CONNECTION_CONNECTED && G_TakeGivenName(n)) ClientApplyUserinfo(n);
  }
}

void GScr_MapRestart() {
  // The restart is queued rather than run here, so the calling script isn't inside it; a refused
  // request queues nothing.
  if (GScr_SetPendingExit(kExitRestart)) CmdBuf_AddCallback(0, GScr_RunMapRestart);
}

void GScr_ExitLevel() {
  if (!GScr_SetPendingExit(kExitLevel)) return;
  SV_MatchEnd();
  GameLevel* level = G_GetLevel();
  for (int i = 0; i < level->maxclients && i < kPlayerSlots; i++) {
    // Only fully connected clients go back to connecting; the other states are left as they are.
    if (level->clients[i].connected == G_CONNECTION_CONNECTED) level->clients[i].connected = G_CONNECTION_CONNECTING;
  }
  level->freeForAll = 0;
}

void GScr_CountTeamWin() {
  const uint32_t name = Scr_GetConstString(0);
  if (name == scr_const.axis) {
    SV_CountRoundWin(TEAM_AXIS);
  } else if (name == scr_const.allies) {
    SV_CountRoundWin(TEAM_ALLIES);
  } else if (name != scr_const.none) {
    // "none" is accepted and counts no win; any other unknown name is the error.
    Scr_Error();
  }
}
