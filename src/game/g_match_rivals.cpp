/*
 * Turns the recorded lives of a match into two results for a player, the opponent killed most and
 * the nemesis, and writes them back into the same match data. MatchData_WriteRivals walks the
 * registered session members, maps each one to a match data index and calls the two writers with
 * it. A writer binds the buffer afresh, copies the lives into a local list, scores the candidates
 * by scanning that list, and stores the winner with its counts or the none value. Nothing is
 * cached between calls, so the match data buffer is the shared state.
 */
#include "game/g_match_rivals.h"

#include "core/config/dvar.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "core/text/ddl_state.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/script/gsc_match_data.h"
#include "online/platform/live_loading.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "playerdata/ddl_files.h"
#include "playerdata/match_data.h"

namespace {

constexpr const char* MATCHRIVALS_DEF = "mp/matchdata.ddl";

struct Life {
  uint16_t player;
  int8_t killer;
};

struct Lives {
  Life life[MATCHRIVALS_MAX_LIVES];
  int count;
};

// Fails when the definition does not load, the record has no data or the buffer cannot be opened.
// The context must not be used after a false result.
bool Bind(DDLContext* context) {
  const MatchDataRecordView record = GScr_MatchDataRecord();
  const DDLDef* def = DDL_LoadRequiredFile(MATCHRIVALS_DEF);
  return def && record.data && DDL_OpenOrCreateBuffer(record.data, record.size, def, context);
}

bool Member(const DDLState* from, DDLState* to, const char* name) {
  return !DDL_StateIsLeaf(from) && DDL_MoveToName(from, to, name);
}

// Leaves *out untouched on failure, so callers give it a value before the call.
bool ReadUInt(const DDLState* parent, const DDLContext* context, const char* name, uint32_t* out) {
  DDLState member;
  if (!Member(parent, &member, name)) return false;
  *out = DDL_GetUInt(&member, context);
  return true;
}

// A member that cannot be reached is skipped silently, which lets the writers go on without checks
// of their own.
void WriteUInt(const DDLState* parent, DDLContext* context, const char* name, uint32_t value) {
  DDLState member;
  if (Member(parent, &member, name)) DDL_SetUInt(&member, context, value);
}

uint32_t LifeCount(const DDLContext* context) {
  DDLState root;
  DDL_StateInit(&root, context->def);
  uint32_t count = 0;
  return ReadUInt(&root, context, "lifeCount", &count) ? count : 0;
}

// The lives below the life count (and the examined limit); an unreadable life ends the list.
void ReadLives(const DDLContext* context, Lives* out) {
  // Set before the early returns: the caller's struct starts uninitialised, and a failed read must
  // leave an empty list.
  out->count = 0;
  const uint32_t count = MatchData_GetLifeCount();
  DDLState root, lives;
  DDL_StateInit(&root, context->def);
  if (!Member(&root, &lives, "lives")) return;
  for (uint32_t l = 0; l < count && l < static_cast<uint32_t>(MATCHRIVALS_MAX_LIVES); l++) {
    DDLState life;
    uint32_t player = 0, killer = 0;
    if (!DDL_MoveToIndex(&lives, &life, static_cast<int>(l)) || !ReadUInt(&life, context, "player", &player) ||
        !ReadUInt(&life, context, "killer", &killer))
      return;
    // The killer is narrowed to a signed byte, so a stored 255 becomes -1. That matches no player
    // index, and the life then adds to nobody's kills.
    out->life[out->count++] = {static_cast<uint16_t>(player), static_cast<int8_t>(killer & 0xFF)};
  }
}

bool PlayerEntityInUse(int n) {
  const GameLevel* level = G_GetLevel();
  if (!level || !level->gentities || n < 0 || n >= level->maxclients) return false;
  const GameEntity& ent = level->gentities[n];
  return ent.inUse && ent.client;
}

// Tests the range 0 to 29 before the index lookup, so an index outside it fails here and the
// writers return without writing.
bool PlayerRecord(DDLContext* context, int player, DDLState* out) {
  DDLState root, players;
  DDL_StateInit(&root, context->def);
  return player >= 0 && player < MATCHRIVALS_MAX_PLAYERS && Member(&root, &players, "players") &&
         DDL_MoveToIndex(&players, out, player);
}

// A player's record in the match data with the match's lives and its active player count.
struct PlayerLives {
  DDLContext context;
  DDLState record;
  Lives lives;
  int active;
};

// Lives and active count are filled in just on success; after false, the struct holds nothing
// usable.
bool OpenPlayer(int player, PlayerLives* out) {
  if (!Bind(&out->context) || !PlayerRecord(&out->context, player, &out->record)) return false;
  ReadLives(&out->context, &out->lives);
  out->active = MatchData_CountActivePlayers();
  return true;
}

}  // namespace

uint32_t MatchData_GetLifeCount() {
  DDLContext context;
  return Bind(&context) ? LifeCount(&context) : 0;
}

int MatchData_CountActivePlayers() {
  const GameLevel* level = G_GetLevel();
  int count = 0;
  for (int n = 0; level && n < level->maxclients; n++) count += PlayerEntityInUse(n) ? 1 : 0;
  return count;
}

void MatchData_WriteMostKilled(int player) {
  PlayerLives p;
  if (!OpenPlayer(player, &p)) return;
  const Lives& lives = p.lives;
  int best = -1;
  uint32_t bestKills = 0;
  for (int v = 0; v < p.active; v++) {
    if (v == player || !PlayerEntityInUse(v)) continue;
    uint32_t kills = 0;
    // The comparison yields 0 or 1, so a life adds one when v died in it and the player was the
    // killer.
    for (int l = 0; l < lives.count; l++) kills += lives.life[l].player == v && lives.life[l].killer == player;
    // Strictly greater, so a tie keeps the lower index and zero kills do not beat the start value.
    // Kills of 2, 3, 3 for candidates 0, 1, 2 choose 1.
    if (kills > bestKills) {
      best = v;
      bestKills = kills;
    }
  }
  // Without a victim just the player field is written, as 255; the kill count keeps what the
  // buffer held.
  if (best < 0) {
    WriteUInt(&p.record, &p.context, "mostKilledPlayer", MATCHRIVALS_NONE);
    return;
  }
  WriteUInt(&p.record, &p.context, "mostKilledPlayer", static_cast<uint32_t>(best));
  WriteUInt(&p.record, &p.context, "mostKilledPlayerKills", bestKills);
}

void MatchData_WriteNemesis(int player) {
  PlayerLives p;
  if (!OpenPlayer(player, &p)) return;
  const Lives& lives = p.lives;
  int best = -1;
  float bestScore = 0.0f;
  uint32_t bestDeaths = 0, bestKills = 0;
  for (int k = 0; k < p.active; k++) {
    uint32_t deaths = 0, kills = 0;
    for (int l = 0; l < lives.count; l++) {
      const Life& life = lives.life[l];
      if (life.player == player && life.killer == k) deaths++;
      if (life.player == k && life.killer == player) kills++;
    }
    // A death by k weighs more than a kill of k: the nemesis is who hurt the player most.
    const float score = 1.5f * static_cast<float>(deaths) + static_cast<float>(kills);
    // Two deaths and one kill score 4.0, one death and three kills score 4.5, so the second
    // opponent wins. The player's own index is shut out here, so suicides cannot make a player
    // their own nemesis.
    if (k != player && score > bestScore) {
      best = k;
      bestScore = score;
      bestDeaths = deaths;
      bestKills = kills;
    }
  }
  if (best < 0) {
    WriteUInt(&p.record, &p.context, "nemesis", MATCHRIVALS_NONE);
    return;
  }
  WriteUInt(&p.record, &p.context, "nemesis", static_cast<uint32_t>(best));
  WriteUInt(&p.record, &p.context, "nemesisDeaths", bestDeaths);
  WriteUInt(&p.record, &p.context, "nemesisKills", bestKills);
}

void MatchData_WriteRivals() {
  if (!Live_IsLobbyHostingPreMatch() || !Live_IsOnlineGame() || Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) return;
  DDLContext context;
  if (!Bind(&context)) return;
  const GameLevel* level = G_GetLevel();
  const SessionData* session = Session_GetGameSession();
  const int slots = level ? level->maxclients : 0;
  for (int slot = 0; session && slot < slots && slot < SESSION_MAX_MEMBERS; slot++) {
    const SessionMember& member = session->members[slot];
    if (!member.registered) continue;
    // The session slot is not used as the record index: the member's id is looked up, and a
    // negative answer skips a member without a record.
    const int index = LiveStorage_FindMatchDataPlayer(member.playerId);
    if (index < 0) continue;
    MatchData_WriteMostKilled(index);
    MatchData_WriteNemesis(index);
  }
}
