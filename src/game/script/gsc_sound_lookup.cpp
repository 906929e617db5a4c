/*
 * Gives scripts their sound playback and a set of lookups: precaching, maps and game types,
 * challenges, global counters, loot notices, time and client connection state. One-shot sounds
 * turn an alias into an index and send it as an event, on the entity itself or on a spawned event
 * entity whose client mask can narrow the listeners. Queued sounds are instead added per listener
 * with a notify, a delay and a position. The argument helpers raise the script error themselves
 * and return null, 0, -1 or false, so callers simply stop.
 */
#include "game/script/gsc_sound_lookup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/ai_agent.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_entity_types.h"
#include "client/cl_controller.h"
#include "core/text/com_helpers.h"
#include "core/platform/sys_time.h"
#include "game/g_client.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_sound_queue.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_effects.h"
#include "game/script/gsc_entity_query.h"
#include "game/script/gsc_gametype.h"
#include "game/script/gsc_helpers.h"
#include "online/platform/live_counters.h"
#include "online/platform/live_loot.h"
#include "online/platform/live_session.h"
#include "playerdata/live_storage.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_spawn.h"
#include "server/sv_maplist.h"
#include "sound/snd_alias.h"
#include "sound/snd_types.h"

namespace {

constexpr const char* kChallengeTable = "mp/allChallengesTable.csv";
// This column holds the numeric id, and the value of tier n sits n columns further on: tier 1 in
// column 29, tier 14 in column 42.
constexpr int kChallengeIdColumn = 28;
constexpr int kChallengeTiers = 14;
// Both the size of the array in GScr_QueueTeamSound and the limit given to the call that fills it,
// so the two cannot drift apart.
constexpr int kMaxExcludedPlayers = 42;
constexpr const float kNoPosition[3] = {0.0f, 0.0f, 0.0f};

// The alias checks of the one-shot sound rows; 0 after the script error.
int CheckedSoundAlias(const char* name) {
  const SndAliasList* list = SND_FindAliasList(name);
  // Looping is judged by the first alias of the list only. The count test comes first so that head
  // is not read for an empty list.
  if (!list || (list->count && (list->head->flags & SND_ALIAS_LOOPING))) {
    Scr_Error();
    return 0;
  }
  const int index = G_SoundAliasIndex(name);
  if (!index) Scr_Error();
  return index;
}

// A queued alias: a name containing "null" queues silence; 0 after the script error.
bool QueuedSoundAlias(const char* name, uint16_t* index) {
  // The match is case-sensitive and finds the text anywhere, so "vo_null_1" is silence too. As
  // index 0 is then a valid result, success is told by the return value and not by the index.
  if (std::strstr(name, "null")) {
    *index = 0;
    return true;
  }
  const int found = G_SoundAliasIndex(name);
  if (!found) {
    Scr_Error();
    return false;
  }
  *index = static_cast<uint16_t>(found);
  return true;
}

// "allies" 2, "axis" 1, anything else the script error (-1).
int TeamArg(uint32_t index) {
  const char* team = Scr_GetString(index);
  if (!team) return -1;
  if (!std::strcmp(team, "allies")) return TEAM_ALLIES;
  if (!std::strcmp(team, "axis")) return TEAM_AXIS;
  Scr_Error();
  return -1;
}

// The count is tested first, so the type of an absent argument is never asked for. Scripts can
// pass undefined to skip one optional argument and still give a later one.
bool IsDefinedArg(uint32_t index) { return index < Scr_GetNumParam() && Scr_GetType(index) != VAR_UNDEFINED; }

// A player argument: an entity with a client, else the script error and null.
GameEntity* PlayerArg(uint32_t index) {
  GameEntity* ent = Scr_GetEntityArg(index);
  if (ent && !ent->client) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// The argument is a player id written in hexadecimal, so "ff" means 255. Only a wrong argument
// count is an error; a local server, unreadable text, id 0, a player outside the active session or
// a bot ends the call quietly.
void HordeLootNotify(char code) {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const char* text = Scr_GetString(0);
  if (!text || SV_IsLocalServerRunning()) return;
  unsigned long long id = 0;
  if (std::sscanf(text, "%llx", &id) != 1 || id == 0) return;
  const int member = Session_FindMemberByXuid(Live_GetActiveSession(), id);
  if (member < 0 || SV_BotIsBot(member)) return;
  Live_LootService_HordeNotify(id, code);
}

// The server client slot of a player self, or null after the script error.
const ServerClient* SelfServerClient(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  if (!ent->client) {
    Scr_Error();
    return nullptr;
  }
  // A player's entity number doubles as the client slot. The client test above must come first,
  // since other entities have numbers that are not slots.
  return &g_svs.clients[ent->s.number];
}

// A negative team means no restriction and accepts every entity.
bool OnTeam(const GameEntity* ent, int team) { return team < 0 || G_GetEntityTeam(ent) == team; }

bool IsExcluded(GameEntity* ent, GameEntity* const* excluded, int count) {
  for (int i = 0; i < count; i++) {
    if (excluded[i] == ent) return true;
  }
  return false;
}

}  // namespace

// The alias is checked before anything is spawned, so a refused one leaves no event entity behind.
// The event is returned so that callers can still restrict its listeners through clientMask.
GameEntity* G_PlaySoundEventAtEntity(GameEntity* ent, const char* alias) {
  if (!alias) return nullptr;
  const int index = CheckedSoundAlias(alias);
  if (!index) return nullptr;
  GameEntity* ev = G_SpawnEventEntityFor(ent->currentOrigin, EV_SOUND_ALIAS, ent);
  G_EventFlagByte(&ev->s) = 0;
  G_EventParm(&ev->s) = static_cast<uint32_t>(index);
  return ev;
}

void GScr_PlaySoundOnEntity(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const char* alias = Scr_GetString(0);
  if (!alias) return;
  const int index = CheckedSoundAlias(alias);
  // The event is added to the entity itself. No event entity is spawned, so there is no separate
  // clientMask to narrow.
  if (index) G_AddEvent(ent, EV_SOUND_ALIAS, static_cast<uint32_t>(index));
}

void GScr_PlaySoundAtPosition() {
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  float origin[3];
  Scr_GetVector(0, origin);
  const char* alias = Scr_GetString(1);
  if (!alias) return;
  const int index = CheckedSoundAlias(alias);
  if (!index) return;
  GameEntity* ev = G_SpawnEventEntityAt(origin, EV_SOUND_ALIAS);
  G_EventFlagByte(&ev->s) = 0;
  G_EventParm(&ev->s) = static_cast<uint32_t>(index);
}

void GScr_PlaySoundAtSelf(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  G_PlaySoundEventAtEntity(ent, Scr_GetString(0));
  if (Scr_GetNumParam() != 1) Scr_Error();
}

void GScr_PlaySoundToTeam(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  GameEntity* ev = G_PlaySoundEventAtEntity(ent, Scr_GetString(0));
  if (!ev) return;
  const int team = TeamArg(1);
  if (team < 0) return;
  GameEntity* excluded = nullptr;
  if (Scr_GetNumParam() > 2) {
    excluded = PlayerArg(2);
    if (!excluded) return;
  }
  // A set bit withholds the sound from that client. All bits start set and the loop clears those
  // of the team's players: with clients 0 and 3 on the team the mask becomes 0xFFFFFFF6. The
  // excluded player is skipped and so keeps the bit.
  ev->s.clientMask = 0xFFFFFFFFu;
  GameEntity* entities = G_GetEntities();
  const int maxClients = G_GetLevel()->maxclients;
  for (int i = 0; i < maxClients && i < MAX_GAME_CLIENTS; i++) {
    GameEntity* other = &entities[i];
    if (!other->inUse || !other->client || other == excluded) continue;
    if (G_GetSessionTeam(other->client) == team) ev->s.clientMask &= ~(1u << i);
  }
}

void GScr_PlaySoundToPlayer(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  GameEntity* ev = G_PlaySoundEventAtEntity(ent, Scr_GetString(0));
  if (!ev) return;
  GameEntity* player = PlayerArg(1);
  if (!player) return;
  // Only the bit of this player is clear; for player 3 the mask is 0xFFFFFFF7.
  ev->s.clientMask = ~(1u << player->s.number);
}

// Alias, notify and seconds come first, followed by an optional key, interrupt flag and position.
// An agent that is not active is ignored without an error, while an entity that is neither player
// nor agent is refused.
void GScr_QueueSound(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!ent->client && !ent->agent) {
    Scr_Error();
    return;
  }
  if (ent->agent && !ent->client && !Agent_IsActive(ent)) return;
  const char* alias = Scr_GetString(0);
  const uint32_t notify = Scr_GetConstString(1);
  const float seconds = Scr_GetFloat(2);
  if (!alias) return;
  uint16_t index = 0;
  if (!QueuedSoundAlias(alias, &index)) return;
  const uint32_t argc = Scr_GetNumParam();
  const uint32_t key = argc > 3 ? Scr_GetConstString(3) : 0;
  const bool interrupt = argc > 4 && Scr_GetInt(4) != 0;
  float position[3] = {kNoPosition[0], kNoPosition[1], kNoPosition[2]};
  if (argc > 5) Scr_GetVector(5, position);
  G_SoundQueueAdd(ent, notify, index, position, Scr_SecondsToMsRounded(seconds), key, interrupt);
}

void GScr_QueueTeamSound() {
  const char* notifyText = Scr_GetString(2);
  // Unlike the alias test, this needs the whole text to be "null". It ends the call before any
  // alias is looked up.
  if (!notifyText || !std::strcmp(notifyText, "null")) return;
  const char* alliesAlias = Scr_GetString(0);
  const char* axisAlias = Scr_GetString(1);
  if (!alliesAlias || !axisAlias) return;
  uint16_t allies = 0;
  uint16_t axis = 0;
  // Both aliases must resolve even when the team argument will select only one side.
  if (!QueuedSoundAlias(alliesAlias, &allies) || !QueuedSoundAlias(axisAlias, &axis)) return;
  const uint32_t notify = Scr_GetConstString(2);
  const int32_t ms = Scr_SecondsToMsRounded(Scr_GetFloat(3));
  // Stays -1, meaning both teams, unless the argument is defined; a defined but unknown team stops
  // the call.
  int team = -1;
  if (IsDefinedArg(4)) {
    team = TeamArg(4);
    if (team < 0) return;
  }
  const uint32_t key = IsDefinedArg(5) ? Scr_GetConstString(5) : 0;
  GameEntity* excluded[kMaxExcludedPlayers];
  int excludedCount = 0;
  if (IsDefinedArg(6)) {
    Scr_GetEntityListArg(6, kMaxExcludedPlayers, excluded, &excludedCount);
    if (Scr_GetType(6) != VAR_POINTER) {
      Scr_Error();
      return;
    }
  }
  float position[3] = {kNoPosition[0], kNoPosition[1], kNoPosition[2]};
  if (IsDefinedArg(7)) Scr_GetVector(7, position);
  GameEntity* entities = G_GetEntities();
  for (int i = 0; i < g_svs.clientCount && i < MAX_GAME_CLIENTS; i++) {
    GameEntity* ent = &entities[i];
    if (g_svs.clients[i].state < CS_ACTIVE || !ent->inUse || !ent->client) continue;
    const int entTeam = G_GetSessionTeam(ent->client);
    if (entTeam == TEAM_SPECTATOR || !OnTeam(ent, team) || IsExcluded(ent, excluded, excludedCount)) continue;
    // Only axis gets the axis alias. Every other listener that is not a spectator, including one
    // with no side, gets the allies alias.
    G_SoundQueueAdd(ent, notify, entTeam == TEAM_AXIS ? axis : allies, position, ms, key, false);
  }
  // Agents are searched above the player slots, so nobody is queued twice. They have no connection
  // state to test; being linked, sent to clients and active takes its place.
  for (int i = MAX_GAME_CLIENTS; i < G_SOUND_QUEUE_ENTITIES; i++) {
    GameEntity* ent = &entities[i];
    if (!ent->agent || !ent->linked || (ent->svFlags & G_SVFLAG_NOT_SENT) || !Agent_IsActive(ent)) continue;
    const int entTeam = G_GetEntityTeam(ent);
    if (entTeam == TEAM_SPECTATOR || !OnTeam(ent, team) || IsExcluded(ent, excluded, excludedCount)) continue;
    G_SoundQueueAdd(ent, notify, entTeam == TEAM_AXIS ? axis : allies, position, ms, key, false);
  }
}

// Called for its side effect: looking up the index registers the alias, and the result is dropped.
void GScr_PrecacheSound() {
  const char* alias = Scr_GetString(0);
  if (alias) G_SoundAliasIndex(alias);
}

void GScr_PrecacheMinimapIcon() {
  const char* icon = Scr_GetString(0);
  if (icon) G_MinimapIconIndex(icon);
}

void GScr_PrecacheMpAnim() {
  if (!G_GetLevel()->initializing) {
    Scr_Error();
    return;
  }
  const char* anim = Scr_GetString(0);
  if (anim) G_MpAnimIndex(anim);
}

// Without an argument nothing is pushed and no error is raised, whereas GScr_GetMapInfo treats
// that as an error.
void GScr_MapExists() {
  if (Scr_GetNumParam() < 1) return;
  const char* name = Scr_GetString(0);
  Scr_AddInt(name && SV_MapExists(name) ? 1 : 0);
}

void GScr_GameTypeExists() {
  if (Scr_GetNumParam() < 1) return;
  const char* name = Scr_GetString(0);
  Scr_AddInt(name && GScr_FindGameType(name) ? 1 : 0);
}

void GScr_GetMapInfo() {
  if (Scr_GetNumParam() < 1) {
    Scr_Error();
    return;
  }
  const char* field = Scr_GetString(0);
  const char* info = field ? MapList_GetActiveMapInfo(field) : nullptr;
  Scr_AddString(info ? info : "");
}

// Packs a challenge and its tier into one number, base id times 100 plus tier: a cell of "123"
// with tier 4 gives 12304. A name missing from the table or an empty cell gives -1.
void GScr_GetChallengeId() {
  const char* name = Scr_GetString(0);
  const int32_t tier = Scr_GetInt(1);
  const char* cell = name ? StringTable_LookupByName(kChallengeTable, 0, name, kChallengeIdColumn) : nullptr;
  if (!cell || !cell[0]) {
    Scr_AddInt(-1);
    return;
  }
  // Wrapping arithmetic: a table or script value out of range gives some id, never overflow.
  const uint32_t id = static_cast<uint32_t>(std::atoi(cell)) * 100u + static_cast<uint32_t>(tier);
  Scr_AddInt(static_cast<int32_t>(id));
}

// Undoes the packing of GScr_GetChallengeId: 12304 splits into base 123 and tier 4, which is read
// from column 32. An id such as 12300 has tier 0 and gives 0, and a negative id leaves a tier
// below 1 and does the same.
void GScr_GetChallengeTableValue() {
  const int32_t id = Scr_GetInt(0);
  const int32_t base = id / 100;
  const int32_t tier = id - base * 100;
  if (tier < 1 || tier > kChallengeTiers) {
    Scr_AddInt(0);
    return;
  }
  char key[16];
  std::snprintf(key, sizeof(key), "%d", base);
  const char* cell = StringTable_LookupByName(kChallengeTable, kChallengeIdColumn, key, kChallengeIdColumn + tier);
  // Tier cells are hexadecimal, so "1F" gives 31; the id column is read as decimal.
  Scr_AddInt(cell && cell[0] ? static_cast<int32_t>(std::strtoul(cell, nullptr, 16)) : 0);
}

void GScr_IncrementGlobalCounter() {
  const char* name = Scr_GetString(0);
  const int32_t amount = Scr_GetInt(1);
  // This must precede the cast to unsigned, which would turn -1 into 18446744073709551615.
  if (amount < 1) return;
  const uint32_t id = LiveCounter_LookupId(name);
  if (id != LIVE_COUNTER_NO_ID) LiveCounter_Increment(id, static_cast<uint64_t>(amount));
}

void GScr_GetGlobalCounter() {
  const uint32_t id = LiveCounter_LookupId(Scr_GetString(0));
  // Found by the row holding the id, never by taking the id for a row position.
  const uint64_t value = id != LIVE_COUNTER_NO_ID ? LiveCounter_GetValueForId(id) : LIVE_COUNTER_UNREAD;
  if (value == LIVE_COUNTER_UNREAD) {
    Scr_AddString("");
    return;
  }
  // The counter is passed as decimal text because 64 bits do not fit a script integer. The largest
  // value has 20 digits, which fits with its terminator. An unread counter gives an empty string,
  // distinct from "0".
  char text[24];
  std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
  Scr_AddString(text);
}

void GScr_HordeLootStart() { Live_LootService_HordeStart(CL_GetFirstActiveControllerIndex()); }
// The code is the character '4', not the number 4.
void GScr_HordeLootNotify4() { HordeLootNotify('4'); }
void GScr_HordeLootNotify5() { HordeLootNotify('5'); }
void GScr_HordeLootNotify6() { HordeLootNotify('6'); }

void GScr_GetBuildName() { Scr_AddString("Q7 MP"); }
void GScr_GetBuildNumber() { Scr_AddInt(Com_GetBuildNumber()); }

void GScr_GetServerTimeSeconds() {
  // The local clock serves until the server time is known, so the value can jump when that time
  // arrives.
  const uint32_t seconds = LiveStorage_IsServerTimeKnown() ? LiveStorage_GetServerTime() : Sys_SecondsSince2010();
  Scr_AddInt(static_cast<int32_t>(seconds));
}

// Pushes nothing unless the client is fully active, so scripts get no value from a client that is
// still connecting.
void GScr_GetClientOutgoingSequence(uint32_t entref, uint32_t) {
  const ServerClient* client = SelfServerClient(entref);
  if (client && client->state == CS_ACTIVE) Scr_AddInt(static_cast<int32_t>(client->netchan.outgoingSequence));
}

void GScr_GetClientAcknowledgedSequence(uint32_t entref, uint32_t) {
  const ServerClient* client = SelfServerClient(entref);
  if (client && client->state == CS_ACTIVE) Scr_AddInt(client->messageAcknowledge);
}

// Unlike the two sequence methods, this answers in any connection state.
void GScr_GetClientConnectFlag(uint32_t entref, uint32_t) {
  const ServerClient* client = SelfServerClient(entref);
  if (client) Scr_AddBool(client->sessionFlag != 0);
}

void GScr_ReturnWorldEntityNumber() { Scr_AddInt(ENTITYNUM_WORLD); }
