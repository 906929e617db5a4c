// The Clan rows of clan wars: war standing, the node bonuses and the game-type modifiers they
// give in a playlist, level unlocks, the player cards of the leader and the highlighted members,
// and the same views of the clan being viewed. They read the clan records and the two clan
// tables and change nothing but the player-card download queue.

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "database/db_stringtable.h"
#include "online/community/clan.h"
#include "online/community/playercard.h"
#include "online/party/playlist.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/player_data_sections.h"
#include "ui/lui/lui_clan.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/menus/ui_playlist_tree.h"

namespace {

constexpr const char* CLAN_UNLOCK_TABLE = "mp/unlocktable.csv";
// One mark for each game type number 0..255. GetModifierForPlaylist indexes its marks directly by
// that number, so a wider numbering would need a larger array.
constexpr int CLAN_GAMETYPE_MARKS = 256;
// One place for the leader, followed by one for each highlighted member.
constexpr int CLAN_CARD_IDS = 1 + CLAN_HIGHLIGHTS;

int NumberArgs(lua_State* L, int count) { return LUI_ClanNumberArgs(L, count); }
int ControllerArg(lua_State* L) { return NumberArgs(L, 1); }
const ClanRecord* Record(lua_State* L) { return Clan_GetRecord(ControllerArg(L)); }

// The asset is looked up again on each call and no pointer is kept, so a reloaded table is picked
// up. Callers pass the result on without a null test, so the table has to be available when a row
// needs it.
const StringTable* Table(const char* name) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(name, &table);
  return table;
}

// The node rows the code reads: 0..19, fewer when the table is shorter.
int NodeRows(const StringTable* table) {
  const int rows = StringTable_GetRowCount(table);
  // A table of 25 rows is read as 20, one of 12 as 12, so no loop runs past either the table or
  // the known nodes.
  return rows < CLAN_NODE_COUNT ? rows : CLAN_NODE_COUNT;
}

// Tables.

void ClanWarInfo_PushTable(lua_State* L, const ClanRecord* r) {
  lua_createtable(L, 0, 6);
  LUI_SetFieldInt("cwRank", r->warPosition, L);
  LUI_SetFieldInt("cwPoints", static_cast<int>(r->clanPoints), L);
  LUI_SetFieldInt("cwNodesHeld", r->heldNodeCount, L);
  LUI_SetFieldInt("cwDivision", r->division, L);
  LUI_SetFieldInt("cwWins", static_cast<int>(r->warWins), L);
  LUI_SetFieldBool("cwActive", Clan_IsWarActive(r), L);
}

void ClanIntel_PushTable(lua_State* L, const ClanRecord* r) {
  const StringTable* levels = Table(CLAN_LEVEL_TABLE);
  char level[16];
  // The lookup below compares text in column 0, so the level has to be written as the table spells
  // it: level 7 is sought as "7", while the highest level is sought as "MAX" and not by its
  // number.
  if (Clan_IsMaxLevel(r)) {
    snprintf(level, sizeof(level), "MAX");
  } else {
    snprintf(level, sizeof(level), "%d", Clan_GetLevel(r));
  }
  const int levelRow = StringTable_LookupRowNumInRange(levels, 0, level, 0, StringTable_GetRowCount(levels));
  lua_createtable(L, 0, 4);
  // A level without a row gives a negative row number, which must not be used to read a column, so
  // the unlock text is then empty.
  LUI_SetFieldString("lastUnlock", levelRow < 0 ? "" : StringTable_GetColumnValueForRow(levels, levelRow, 2), L);
  LUI_SetFieldInt("activeTarget", r->activeTarget, L);
  LUI_SetFieldInt("cwRank", r->warPosition, L);
  // Leaves the key and the inner table on the stack above the outer one. The last LUI_SetTable
  // stores them, so everything pushed in between must be gone again by then.
  LUI_PushKeyAndEmptyTable("modifierList", L);
  const StringTable* nodes = Table(CLAN_NODE_TABLE);
  // Counts only the nodes that are kept, so the Lua list starts at 1 and has no gaps: if only rows
  // 0 and 2 give a bonus, they become entries 1 and 2.
  int next = 1;
  for (int row = 0; row < NodeRows(nodes); row++) {
    // The cell is text. An empty or non-numeric one converts to 0 and so counts as no variant. The
    // bonus is looked up by game type name and this flag together.
    const bool variant = atoi(StringTable_GetColumnValueForRow(nodes, row, 3)) >= 1;
    const int value = Clan_GetNodeBonus(r, StringTable_GetColumnValueForRow(nodes, row, 1), variant);
    // Must skip before the entry is pushed, or a key and a table would be left on the stack.
    if (value <= 0) continue;
    LUI_PushIndexAndNewTable(next++, 0, 2, L);
    LUI_SetFieldString("bonusName", StringTable_GetColumnValueForRow(nodes, row, 2), L);
    LUI_SetFieldInt("modValue", value, L);
    LUI_SetTable(L);
  }
  LUI_SetTable(L);
}

// Player cards.

void CardIds(const ClanRecord* r, uint64_t* ids) {
  ids[0] = Clan_GetLeaderId(r);
  for (int i = 0; i < CLAN_HIGHLIGHTS; i++) ids[1 + i] = Clan_GetHighlightId(r, i);
}

void RequestCards(int controller, const ClanRecord* r) {
  uint64_t ids[CLAN_CARD_IDS];
  CardIds(r, ids);
  PlayerCard_RequestIds(controller, ids, CLAN_CARD_IDS);
}

// True as soon as one of the cards is pending. The ids are read from the record anew on each call,
// so a changed record changes the question. False says only that nothing is queued, which is also
// the answer when nothing was requested.
bool CardsQueued(int controller, const ClanRecord* r) {
  uint64_t ids[CLAN_CARD_IDS];
  CardIds(r, ids);
  for (uint64_t id : ids) {
    // An id of 0 stands for a place without a player and is passed over, so it cannot keep the
    // answer true.
    if (id != 0 && PlayerCard_IsPending(controller, id)) return true;
  }
  return false;
}

// The limit itself is already out of range: a value equal to PLAYERCARD_EMBLEM_LIMIT becomes 0,
// one below it is kept.
int Emblem(uint16_t value) { return value >= PLAYERCARD_EMBLEM_LIMIT ? 0 : value; }

// Pushes a table in every case, so the calling row can return 1 without a test. When the leader
// has no profile, the table holds only hasPlatformInfo as false and the other fields read as nil,
// so scripts must look at that flag first.
void PushLeaderCard(lua_State* L, int controller, const ClanRecord* r) {
  lua_createtable(L, 0, 7);
  ClanMemberProfile leader;
  if (!Clan_GetLeaderProfile(r, &leader)) {
    LUI_SetFieldBool("hasPlatformInfo", false, L);
    return;
  }
  const PlayerCard card = PlayerCard_Get(controller, leader.playerId, leader.name);
  char name[PLAYER_CARD_NAME_SIZE], tag[PLAYER_CARD_TAG_SIZE];
  Clan_CopyText(card.name, sizeof(card.name), name, sizeof(name));
  // The card carries two tags, and a nonzero clanTagType selects the member clan tag over the
  // ordinary one. Each branch passes the size of its own source field to the copy.
  if (card.clanTagType != 0) {
    Clan_CopyText(card.memberClanTag, sizeof(card.memberClanTag), tag, sizeof(tag));
  } else {
    Clan_CopyText(card.clanTag, sizeof(card.clanTag), tag, sizeof(tag));
  }
  LUI_SetFieldBool("hasPlatformInfo", true, L);
  LUI_SetFieldString("gamertag", name, L);
  LUI_SetFieldInt("rank", static_cast<int>(card.rank), L);
  LUI_SetFieldInt("prestige", card.prestige, L);
  LUI_SetFieldInt("patchEmblem", Emblem(card.emblemPatch[0]), L);
  LUI_SetFieldInt("background", Emblem(card.emblemBackground[0]), L);
  LUI_SetFieldString("clantag", tag, L);
}

// Follows the same rule as the leader's table: a highlight without a profile yields only the false
// flag. The script's number reaches Clan_GetHighlightProfile unchecked, so that call decides which
// numbers have a member.
void PushHighlightCard(lua_State* L, int controller, const ClanRecord* r, int which) {
  lua_createtable(L, 0, 5);
  ClanMemberProfile member;
  if (!Clan_GetHighlightProfile(r, which, &member)) {
    LUI_SetFieldBool("hasPlatformInfo", false, L);
    return;
  }
  const PlayerCard card = PlayerCard_Get(controller, member.playerId, member.name);
  char name[PLAYER_CARD_NAME_SIZE];
  Clan_CopyText(card.name, sizeof(card.name), name, sizeof(name));
  LUI_SetFieldBool("hasPlatformInfo", true, L);
  LUI_SetFieldString("gamertag", name, L);
  LUI_SetFieldInt("gender", static_cast<int>(card.gender), L);
  LUI_SetFieldInt("shirt", static_cast<int>(card.shirt), L);
  LUI_SetFieldInt("head", static_cast<int>(card.head), L);
}

// Own clan.

int GetClanPoints(lua_State* L) { return LUI_ReturnInt(L, static_cast<int>(Record(L)->clanPoints)); }
int GetHeldNodeCount(lua_State* L) { return LUI_ReturnInt(L, Record(L)->heldNodeCount); }
int GetWarPosition(lua_State* L) { return LUI_ReturnInt(L, Record(L)->warPosition); }
int GetClanDivision(lua_State* L) { return LUI_ReturnInt(L, Record(L)->division); }
int GetActiveTarget(lua_State* L) { return LUI_ReturnInt(L, Record(L)->activeTarget); }
int GetBonusCount(lua_State* L) { return LUI_ReturnInt(L, Clan_GetBonusCount(Record(L))); }
// Value and type are separate rows that take the same index, so a script must pass one index to
// both to get a matching pair.
int GetBonusValueByIndex(lua_State* L) {
  const int c = NumberArgs(L, 2);
  return LUI_ReturnInt(L, Clan_GetBonusValue(Clan_GetRecord(c), LUI_ToIntArg(L, 2)));
}
int GetBonusTypeByIndex(lua_State* L) {
  const int c = NumberArgs(L, 2);
  return LUI_ReturnString(L, Clan_GetBonusName(Clan_GetRecord(c), LUI_ToIntArg(L, 2)));
}
int GetClanWarInfo(lua_State* L) {
  ClanWarInfo_PushTable(L, Record(L));
  return 1;
}
int GetIntelData(lua_State* L) {
  ClanIntel_PushTable(L, Record(L));
  return 1;
}

int GetModifierForPlaylist(lua_State* L) {
  const int c = NumberArgs(L, 3);
  const int category = LUI_ToIntArg(L, 2);
  const int entry = LUI_ToIntArg(L, 3);
  // Pushed before the first exit, so the script gets a table in every case. A category, which has
  // no playlist of its own, gives an empty one.
  lua_createtable(L, 0, 0);
  if (UI_IsPlaylistEntryCategory(category, entry)) return 1;
  const int playlist = Playlist_GetItemPlaylistId(category, entry);
  const int count = UI_GetPlaylistGameTypeCount(c, category, entry);
  bool listed[CLAN_GAMETYPE_MARKS] = {};
  int next = 1;
  for (int i = 0; i < count; i++) {
    const PlaylistGameTypeSlot* slot = Playlist_GetEntryGameType(playlist, i);
    // The count and the slots come from different lookups, so a missing slot ends the loop early
    // instead of being dereferenced.
    if (!slot) break;
    const int g = slot->gameType;
    const int value = Clan_GetPlaylistModifier(c, Playlist_GetGameTypeName(g), Playlist_GetGameTypeVariantFlag(g) != 0);
    // Lists each game type once, and only with a modifier of at least 1. Slots with game types 4,
    // 7 and 4 and modifiers 10, 0 and 10 give a single entry, type 4 with 10, at index 1.
    if (value < 1 || listed[g]) continue;
    listed[g] = true;
    LUI_PushIndexAndNewTable(next++, 0, 2, L);
    LUI_SetFieldString("gametypeAbbrv", Playlist_GetGameTypeAbbreviation(g), L);
    LUI_SetFieldInt("modValue", value, L);
    LUI_SetTable(L);
  }
  return 1;
}

// Looks for the clan's active target among the game types of a playlist. A category, a clan
// without a target and an entry with a nonzero playlist flag are answered with false before any
// table is read.
int DoesPlaylistContainTarget(lua_State* L) {
  const int c = NumberArgs(L, 3);
  const int category = LUI_ToIntArg(L, 2);
  const int entry = LUI_ToIntArg(L, 3);
  const int target = Clan_GetRecord(c)->activeTarget;
  if (UI_IsPlaylistEntryCategory(category, entry) || target == 0 || UI_GetPlaylistFlag(c, category, entry) != 0) {
    return LUI_ReturnBool(L, false);
  }
  // The target byte comes from the service: one past the node rows names no game type.
  const StringTable* nodes = Table(CLAN_NODE_TABLE);
  if (target > NodeRows(nodes)) return LUI_ReturnBool(L, false);
  // Targets count from 1 and rows from 0, as 0 means no target. Target 1 reads row 0, and in a
  // table of 12 rows target 12 reads row 11 while 13 was already turned away above.
  const char* gameType = StringTable_GetColumnValueForRow(nodes, target - 1, 1);
  const bool variant = atoi(StringTable_GetColumnValueForRow(nodes, target - 1, 3)) > 0;
  const int playlist = Playlist_GetItemPlaylistId(category, entry);
  const int count = UI_GetPlaylistGameTypeCount(c, category, entry);
  for (int i = 0; i < count; i++) {
    const PlaylistGameTypeSlot* slot = Playlist_GetEntryGameType(playlist, i);
    if (!slot) break;
    // Name and variant must both agree, since the normal and the variant form of a game type share
    // a name. Both flags are reduced to true or false first, so differing nonzero numbers still
    // match.
    if (strcmp(Playlist_GetGameTypeName(slot->gameType), gameType) == 0 &&
        (Playlist_GetGameTypeVariantFlag(slot->gameType) != 0) == variant) {
      return LUI_ReturnBool(L, true);
    }
  }
  return LUI_ReturnBool(L, false);
}

// Checks its arguments by hand because the second is a string, which the shared number check would
// reject.
int CanUseEntitlement(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckStringArg(L, 2);
  const int c = LUI_ToIntArg(L, 1);
  const StringTable* table = Table(CLAN_UNLOCK_TABLE);
  const int row = StringTable_LookupRowNum(table, 0, LUI_ToStringArg(L, 2));
  // A name missing from the table counts as not usable and raises no error.
  if (row < 0) return LUI_ReturnBool(L, false);
  // Lock state 0 is the only one answered with true. The storage call wants a local client, so the
  // controller is converted first.
  return LUI_ReturnBool(L, LiveStorage_GetItemLockStateForClient(CL_GetLocalClientForController(c), table, row) == 0);
}

int GetHighlightName(lua_State* L) {
  const int c = NumberArgs(L, 2);
  return LUI_ReturnString(L, Clan_GetHighlightName(Clan_GetRecord(c), LUI_ToIntArg(L, 2)));
}
// Only queues the cards and returns at once. A script then asks IsDownloadingClanPlayercards until
// it is false before it reads the leader and highlight cards.
int DownloadClanPlayercardCache(lua_State* L) {
  const int c = ControllerArg(L);
  RequestCards(c, Clan_GetRecord(c));
  return 0;
}
int IsDownloadingClanPlayercards(lua_State* L) {
  const int c = ControllerArg(L);
  return LUI_ReturnBool(L, CardsQueued(c, Clan_GetRecord(c)));
}
int GetLeaderPlayercard(lua_State* L) {
  const int c = ControllerArg(L);
  PushLeaderCard(L, c, Clan_GetRecord(c));
  return 1;
}
int GetHighlightCacheInfo(lua_State* L) {
  const int c = NumberArgs(L, 2);
  PushHighlightCard(L, c, Clan_GetRecord(c), LUI_ToIntArg(L, 2));
  return 1;
}

// The viewed clan.

int IsRemoteViewEnabled(lua_State* L) {
  const Dvar* dvar = Dvar_FindByHash(CLAN_DVAR_REMOTE_VIEW);
  // The pointer is tested first, so the row answers false while the dvar is not registered.
  return LUI_ReturnBool(L, dvar && Dvar_GetInt(dvar) != 0);
}
int GetRemoteName(lua_State* L) {
  const ClanRecord* r = Clan_GetRemoteRecord();
  char name[CLAN_NAME_SIZE];
  // The record's name is raw, so it is cleaned into a local buffer before it goes to the script.
  Clan_CopyText(r->name, sizeof(r->name), name, sizeof(name));
  return LUI_ReturnString(L, name);
}
int GetRemoteClanInfo(lua_State* L) {
  // The viewed clan goes through the same table builders as the player's own, so the two sets of
  // fields stay alike. There is one viewed record, so no controller is needed.
  ClanInfo_PushTable(L, Clan_GetRemoteRecord());
  return 1;
}
int GetRemoteClanWarInfo(lua_State* L) {
  ClanWarInfo_PushTable(L, Clan_GetRemoteRecord());
  return 1;
}
int GetRemoteClanIntelData(lua_State* L) {
  ClanIntel_PushTable(L, Clan_GetRemoteRecord());
  return 1;
}
int GetRemoteClanBonusCount(lua_State* L) { return LUI_ReturnInt(L, Clan_GetBonusCount(Clan_GetRemoteRecord())); }
int GetRemoteClanBonusByIndex(lua_State* L) {
  // The single argument is the bonus index. NumberArgs returns the first number, which here is not
  // a controller.
  const int n = NumberArgs(L, 1);
  LUI_PushInt(L, Clan_GetBonusValue(Clan_GetRemoteRecord(), n));
  LUI_PushString(L, Clan_GetBonusName(Clan_GetRemoteRecord(), n));
  // Two results, the value first and then the name. Scripts receive them by position, so the order
  // of the pushes matters.
  return 2;
}
int DownloadRemoteClanPlayercardCache(lua_State* L) {
  // The controller decides who asks for the cards, while the players come from the viewed clan.
  RequestCards(ControllerArg(L), Clan_GetRemoteRecord());
  return 0;
}
int IsDownloadingRemoteClanPlayercards(lua_State* L) {
  return LUI_ReturnBool(L, CardsQueued(ControllerArg(L), Clan_GetRemoteRecord()));
}
int GetRemoteLeaderPlayercard(lua_State* L) {
  PushLeaderCard(L, ControllerArg(L), Clan_GetRemoteRecord());
  return 1;
}
int GetRemoteHighlightCacheInfo(lua_State* L) {
  const int c = NumberArgs(L, 2);
  PushHighlightCard(L, c, Clan_GetRemoteRecord(), LUI_ToIntArg(L, 2));
  return 1;
}

// Answers with the empty text and checks no arguments.
int EmptyText(lua_State* L) { return LUI_ReturnString(L, ""); }

// The second set of rows, with its own row of nulls at the end. New rows belong above it.
constexpr LUILibraryRow kClanWarRows[] = {
    {"GetClanPoints", GetClanPoints},
    {"GetHeldNodeCount", GetHeldNodeCount},
    {"GetWarPosition", GetWarPosition},
    {"GetClanDivision", GetClanDivision},
    {"GetActiveTarget", GetActiveTarget},
    {"GetBonusCount", GetBonusCount},
    {"GetBonusValueByIndex", GetBonusValueByIndex},
    {"GetBonusTypeByIndex", GetBonusTypeByIndex},
    {"GetClanWarInfo", GetClanWarInfo},
    {"GetIntelData", GetIntelData},
    {"GetModifierForPlaylist", GetModifierForPlaylist},
    {"DoesPlaylistContainTarget", DoesPlaylistContainTarget},
    {"CanUseEntitlement", CanUseEntitlement},
    {"GetCurrentClanWarName", EmptyText},
    {"GetHighlightName", GetHighlightName},
    {"DownloadClanPlayercardCache", DownloadClanPlayercardCache},
    {"IsDownloadingClanPlayercards", IsDownloadingClanPlayercards},
    {"GetLeaderPlayercard", GetLeaderPlayercard},
    {"GetHighlightCacheInfo", GetHighlightCacheInfo},
    {"ViewHighlightGamercard", LUI_Stub_NoResults},
    {"IsRemoteViewEnabled", IsRemoteViewEnabled},
    {"GetRemoteName", GetRemoteName},
    {"GetRemoteClanInfo", GetRemoteClanInfo},
    {"GetRemoteClanWarInfo", GetRemoteClanWarInfo},
    {"GetRemoteClanIntelData", GetRemoteClanIntelData},
    {"GetRemoteClanBonusCount", GetRemoteClanBonusCount},
    {"GetRemoteClanBonusByIndex", GetRemoteClanBonusByIndex},
    {"DownloadRemoteClanPlayercardCache", DownloadRemoteClanPlayercardCache},
    {"IsDownloadingRemoteClanPlayercards", IsDownloadingRemoteClanPlayercards},
    {"GetRemoteLeaderPlayercard", GetRemoteLeaderPlayercard},
    {"GetRemoteHighlightCacheInfo", GetRemoteHighlightCacheInfo},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetClanWarRows() { return kClanWarRows; }
