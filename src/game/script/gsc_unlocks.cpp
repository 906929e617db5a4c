/*
 * Answers script questions about items and records tracker values, using string tables as the link
 * between script names and stored data. Each entry point reads its arguments from the script
 * machine, finds a row in one of three tables and either pushes a result or passes a value on.
 * Item names come in two forms, so the helpers first turn a reference name into an id or an id
 * into a reference name, whichever the table is keyed by. Row -1 is the common mark for a table or
 * row that was not found.
 */
#include "game/script/gsc_unlocks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bgame/bg_match.h"
#include "core/config/dvar.h"
#include "core/text/ddl_buffer.h"
#include "database/db_stringtable.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtins.h"
#include "online/platform/live_tracker.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/player_data_sections.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_gamestate.h"

namespace {

constexpr const char* GSC_UNLOCK_TABLE = "mp/unlocktable.csv";
constexpr const char* GSC_STATS_TABLE = "mp/statstable.csv";
constexpr const char* GSC_TRACKER_TABLE = "mp/trackercolumns.csv";
constexpr int GSC_STATS_NAME_COLUMN = 4;
constexpr int GSC_STATS_ID_COLUMN = 49;
constexpr int GSC_STATS_REPLACEMENT_COLUMN = 50;
constexpr int GSC_STATS_SOURCE_COLUMN = 52;

const char* const GSC_ITEM_SOURCES[] = {"default", "loot", "mtx", "entitlement", "challenge", "supply_drop", "reward"};

// The x must be lower case: "0X1F" counts as a reference name. The second character is read just
// when the first is '0', so an empty name is not read past its end.
bool GScr_IsHexName(const char* name) { return name[0] == '0' && name[1] == 'x'; }

// A hexadecimal id; 0 for none or an empty text.
uint32_t GScr_ParseHexId(const char* text) {
  // Base 16 accepts the text with or without its prefix: "0x1f" and "1f" both give 31. Text that
  // starts with no hexadecimal digit gives 0, the same as none.
  return text && text[0] ? static_cast<uint32_t>(std::strtoul(text, nullptr, 16)) : 0;
}

const StringTable* GScr_FindTable(const char* name) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(name, &table);
  return table;
}

// The result column of the item table's row; the empty text without the table or the row.
const char* GScr_LookupStats(int searchColumn, const char* value, int resultColumn) {
  return StringTable_Lookup(GScr_FindTable(GSC_STATS_TABLE), searchColumn, value, resultColumn);
}

// The result is an index into GSC_ITEM_SOURCES, so the loop bound and that array must change
// together. An empty cell counts as "default" (0), "mtx" gives 2, and a null or unknown text gives
// -1.
int GScr_SourceCategory(const char* text) {
  if (!text) return -1;
  if (!text[0]) return 0;
  for (int i = 0; i < 7; i++) {
    if (!std::strcmp(text, GSC_ITEM_SOURCES[i])) return i;
  }
  // A second spelling that shares index 3 with "entitlement".
  return std::strcmp(text, "pruk_entitlement") == 0 ? 3 : -1;
}

int GScr_ItemSourceCategory(const char* item) {
  uint32_t id;
  if (GScr_IsHexName(item)) {
    id = GScr_ParseHexId(item);
  } else {
    // A reference name is resolved to its id and then, once, to the replacement id when the row
    // holds one. An item given by hexadecimal id skips this and is used as it stands.
    id = GScr_ParseHexId(GScr_LookupStats(GSC_STATS_NAME_COLUMN, item, GSC_STATS_ID_COLUMN));
    char text[16];
    // The id column is searched by text, so the number is written back in its "0x" form: 31
    // becomes "0x1f". The longest result is 10 characters, which fits the buffer.
    std::snprintf(text, sizeof(text), "0x%x", id);
    const uint32_t replacement =
        id ? GScr_ParseHexId(GScr_LookupStats(GSC_STATS_ID_COLUMN, text, GSC_STATS_REPLACEMENT_COLUMN)) : 0;
    if (replacement) id = replacement;
  }
  // Ids with bit 30 set, such as 0x40000005, are answered as "mtx" without needing a row in the
  // table.
  if (id & GSC_ITEM_STORE_BIT) return 2;
  char text[16];
  std::snprintf(text, sizeof(text), "0x%x", id);
  const StringTable* table = GScr_FindTable(GSC_STATS_TABLE);
  const int row = table ? StringTable_LookupRowNum(table, GSC_STATS_ID_COLUMN, text) : -1;
  return row < 0 ? -1 : GScr_SourceCategory(StringTable_GetColumnValueForRow(table, row, GSC_STATS_SOURCE_COLUMN));
}

}  // namespace

void GScr_IsItemUnlocked(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // Agents are answered before the client test, so an agent without a client gets 1 and not the
  // script error.
  if (ent->agent) {
    Scr_AddInt(1);
    return;
  }
  if (!ent->client) {
    Scr_Error();
    return;
  }
  // In a private match everything is unlocked unless the script asks for the tables anyway.
  const bool checkAnyway = Scr_GetNumParam() > 1 && Scr_GetType(1) != VAR_UNDEFINED && Scr_GetInt(1) != 0;
  // The private-match setting (the one that lets bots into a match).
  if (Dvar_GetBoolByHash(BG_DVAR_BOTS_OVERRIDE) && !checkAnyway) {
    Scr_AddInt(1);
    return;
  }
  // From here on the player's stored data are needed, so the client must be fully connected. The
  // private-match answer above does not depend on this.
  if (ent->client->connected != G_CONNECTION_CONNECTED) {
    Scr_Error();
    return;
  }
  DDLContext common, ranked;
  const int clientNum = ent->s.clientNum;
  if (!SV_GetClientPlayerDataContext(clientNum, PLAYERDATA_SECTION_COMMON, &common) ||
      !SV_GetClientPlayerDataContext(clientNum, PLAYERDATA_SECTION_RANKED, &ranked)) {
    Scr_Error();
    return;
  }
  const char* item = Scr_GetString(0);
  const char* name = GScr_IsHexName(item) ? GScr_LookupStats(GSC_STATS_ID_COLUMN, item,
                                                                     GSC_STATS_NAME_COLUMN)
                                          : item;
  const StringTable* table = GScr_FindTable(GSC_UNLOCK_TABLE);
  // The unlock table is keyed by reference name in column 0, which is why a hexadecimal id was
  // translated through the item table first.
  const int row = table && name ? StringTable_LookupRowNum(table, 0, name) : -1;
  if (row < 0) {
    // 2 tells the script that the item has no row, as distinct from 0 for locked and 1 for
    // unlocked.
    Scr_AddInt(2);
    return;
  }
  int reason = 0;
  const int state = LiveStorage_GetItemLockState(clientNum, &common, &ranked, table, row, &reason);
  Scr_AddInt(state == 0 ? 1 : 0);
}

void GScr_GetItemSource() {
  const int category = GScr_ItemSourceCategory(Scr_GetString(0));
  // The category must be tested before it is used as an index, since -1 stands for an item with no
  // known source.
  Scr_AddString(category >= 0 ? GSC_ITEM_SOURCES[category] : "invalid");
}

void GScr_RecordTrackerValue(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent || Scr_GetNumParam() != 2) return;
  const char* name = Scr_GetString(0);
  const int32_t value = Scr_GetInt(1);
  const StringTable* table = GScr_FindTable(GSC_TRACKER_TABLE);
  const int row = table ? StringTable_LookupRowNum(table, 1, name) : -1;
  if (row < 0) return;
  const char* text = StringTable_GetColumnValueForRow(table, row, 0);
  char* end = nullptr;
  const long column = std::strtol(text, &end, 10);
  // No digits leave end at text, which keeps a non-numeric cell from being taken as column 0. The
  // range is tested while the value is still a long, before the cast to int.
  if (end == text || column < 0 || column >= TRACKER_MAX_COLUMNS) return;
  const int clientNum = ent->s.clientNum;
  // The number indexes the server's client array below, so it must lie within the current client
  // count.
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return;
  Tracker_Record(static_cast<int>(column), g_svs.clients[clientNum].playerId, value);
}
