#include "ai/bot/bot_names.h"

#include <cstdio>

#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_perceive.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "server/server.h"

namespace {

constexpr int32_t kFireRandomFullMs = 2000;
constexpr float kFireRandomFadeMs = 5000.0f;

struct BotNameState {
  bool built;
  int32_t firstRow;  // -1: no bot rows
  int32_t lastRow;
  uint8_t order[BOT_NAME_ORDER_SIZE];
  int32_t cursor;
};

BotNameState s_names;
char s_nameText[BOT_NAME_SIZE];

bool IsBotKey(const char* key) { return key[0] == 'b' && key[1] == 'o' && key[2] == 't'; }

// An inside-out shuffle of the bot rows' offsets, made while the table is read.
void BuildOrder(const StringTable* table) {
  s_names.firstRow = -1;
  s_names.lastRow = -1;
  s_names.cursor = 0;
  const int rows = StringTable_GetRowCount(table);
  for (int row = 0; row < rows; row++) {
    const char* key = StringTable_GetColumnValueForRow(table, row, 0);
    if (!key[0]) break;
    if (!IsBotKey(key)) {
      // The bot rows are one run: a row after it is not read as a name even when it is a bot row.
      if (s_names.firstRow != -1) break;
      continue;
    }
    if (s_names.firstRow == -1) s_names.firstRow = row;
    const int k = row - s_names.firstRow;
    // The order holds offsets up to 255: a bot row past it would overrun it.
    if (k >= BOT_NAME_ORDER_SIZE) break;
    s_names.lastRow = row;
    const int j = G_RandomIntRange(0, k + 1);
    s_names.order[k] = static_cast<uint8_t>(k);
    const uint8_t swap = s_names.order[j];
    s_names.order[j] = s_names.order[k];
    s_names.order[k] = swap;
  }
  s_names.built = true;
}

const char* ReadName(const StringTable* table) {
  const int count = s_names.lastRow - s_names.firstRow + 1;
  const int row = s_names.firstRow + s_names.order[s_names.cursor];
  s_names.cursor = (s_names.cursor + 1) % count;
  std::snprintf(s_nameText, sizeof(s_nameText), "%s", StringTable_GetColumnValueForRow(table, row, 1));
  return s_nameText;
}

void RollFireRandom(BotBrain* brain) {
  const int32_t now = G_GetLevel()->time;
  const int32_t t = brain->fireStartTime ? now - brain->fireStartTime : 0;
  float x = static_cast<float>(t - kFireRandomFullMs) / kFireRandomFadeMs;
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  brain->fireRandom = G_RandomFloat() * (1.0f - x);
}

void RefreshAerialSight(BotBrain* brain) {
  Sentient* self = brain->sentient;
  if (!self) return;
  Sentient* pool = Sentient_GetPool();
  for (int i = 0; i < AI_MAX_SENTIENTS; i++) {
    Sentient* s = &pool[i];
    if (!s->inUse || !s->ent || s == self || (s->team != 1 && s->team != 2)) continue;
    if (!Bot_IsLiveCombatant(s->ent) || s->team == self->team) continue;
    if (!Bot_IsAirborneVehicle(s)) continue;
    const float* eye = Brain_GetEyePosition(brain);
    const bool clear = Brain_SightTrace(brain, eye, s->ent->currentOrigin, s->ent->s.number, 0);
    uint32_t& flags = brain->botRecords[i].flags;
    flags = clear ? (flags | BOT_RECORD_AIRBORNE_VISIBLE) : (flags & ~BOT_RECORD_AIRBORNE_VISIBLE);
  }
}

}  // namespace

const char* SV_BotGetNameFrom(const StringTable* table) {
  if (!s_names.built) {
    // Without the table the fallback is given, and the order waits for a table to build from.
    if (!table) return BOT_FALLBACK_NAME;
    BuildOrder(table);
  }
  if (s_names.firstRow == -1 || !table) return BOT_FALLBACK_NAME;
  const int32_t start = s_names.cursor;
  for (;;) {
    const char* name = ReadName(table);
    if (s_names.cursor == start || !SV_BotNameInUse(nullptr, name)) return name;
  }
}

const char* SV_BotGetName() { return SV_BotGetNameFrom(StringTable_GetIfLoaded(BOT_NAMES_TABLE)); }

void SV_BotForgetNames() { s_names = BotNameState{}; }

bool SV_BotNameInUse(const BotBrain* brain, const char* name) {
  const int self = brain && brain->ent ? brain->ent->s.number : -1;
  for (int i = 0; i < g_svs.clientCount && i < SV_MAX_CLIENTS; i++) {
    if (i == self || g_svs.clients[i].state < CS_ACTIVE) continue;
    const GameClient* client = G_GetClient(i);
    if (!client || client->connected != 2 || client->sessionstate != 0 || client->ps.clientNum != i) continue;
    if (!I_stricmp(client->name, name)) return true;
  }
  return false;
}

void SV_BotSlowTick(BotBrain* brain) {
  // The zone flag (enemies estimated near) waits for the path zones, which are not built.
  RollFireRandom(brain);
  RefreshAerialSight(brain);
  GameClient* client = brain->ent ? brain->ent->client : nullptr;
  if (client && SV_BotNameInUse(brain, client->name)) Bot_SetName(brain, SV_BotGetName());
}
