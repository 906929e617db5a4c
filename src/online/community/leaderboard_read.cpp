// The leaderboard screens' one read state: the open leaderboard, the page position, the
// settings a read compares with the last one's, and the custom column names a read asks for.

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "core/platform/sys_time.h"
#include "online/community/clan.h"
#include "online/community/friends_list.h"
#include "online/community/leaderboard.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_leaderboard.h"
#include "online/services/qv_small_services.h"

namespace {

// The core's setting: linked players' names are shown.
constexpr uint32_t kDvarShowLinkedNames = 0x8A5F4350;

// A name's position here is the filter's number: LB_ReadRefresh casts the setting's integer
// straight into r.filter and StartRead compares that with the LB_FILTER_ constants, so both orders
// must agree. The closing null ends the list.
constexpr const char* kFilterNames[] = {"none", "friends", "clan", "lobby_members", "group", "facebook_friends", nullptr};

// One static instance serves every local client and controller. Running tasks write straight into
// its arrays (result.rows, linkedNames), so these must not move or be cleared while a read is
// under way.
struct LbReadGlobals {
  LbReadResult result;
  LeaderboardDef opened;  // the opened track's copy
  // The board id of the last attempted read, -1 for none. A difference from r.def->id makes
  // LB_ReadRefresh treat the board as changed.
  int32_t lastReadBoardId;
  // Storage for the name texts; customNameList holds pointers into it. Both are overwritten by the
  // next LB_BuildCustomColumnNames call.
  char customNames[LB_CUSTOM_NAME_MAX][LB_CUSTOM_NAME_SIZE];
  const char* customNameList[LB_CUSTOM_NAME_MAX];
  OnlineTaskSet tasks;
  // One buffer for all cells: a returned text that lies here holds only until the next cell is
  // formatted, so a caller that needs two at once must copy the first.
  char cellText[LB_CELL_TEXT_SIZE];
  uint64_t readIds[LB_READ_IDS_MAX];
  qvUserIdName linkedNames[LB_PAGE_ROWS_MAX];
  uint32_t linkedNameCount;
  uint64_t linkedIds[LB_PAGE_ROWS_MAX];
  LbUiHooks ui;
};

LbReadGlobals s_lbRead;

// The unset filter and the board id -1 match no real setting, so the first poll after a reset
// counts as changed and looks for the player's own row.
void ResetRecord() {
  LbReadResult& r = s_lbRead.result;
  for (LbRow& row : r.rows) row = LbRow{};
  r.ownRow = LbRow{};
  r.rowCount = r.totalCount = r.ownRowBoardId = 0;
  r.def = nullptr;
  r.offset = r.currentIndex = 0;
  r.updating = r.centerOnPlayer = 0;
  r.lastReadTime = r.nextReadTime = 0;
  r.groupId = 0;
  r.filter = LB_FILTER_UNSET;
  r.refreshRequested = 1;
  s_lbRead.lastReadBoardId = -1;
  s_lbRead.linkedNameCount = 0;
}

// Runs during static initialization, after s_lbRead because that is defined earlier in this file,
// so the record already holds its unset values before LB_Init is called.
const bool s_reset = (ResetRecord(), true);

// How many custom columns a custom leaderboard has at the service, by its custom id.
int CustomColumnSpan(int32_t customId) {
  for (int32_t id : {13500, 13600, 13700, 13800, 13900, 14000, 14100, 14200, 14300})
    if (customId == id) return 99;
  for (int32_t id : {13000, 13100, 13200})
    if (customId == id) return 30;
  return 10;
}

const char* Localized(const char* key) {
  const char* text = Loc_Translate(key);
  return text ? text : key;
}

// 0 stands for no known player. Callers test for it, as empty rows also carry entity id 0 and
// would otherwise match.
uint64_t LocalPlayerId() {
  uint64_t id = 0;
  return zqUser_GetId(0, &id) ? id : 0;
}

// A missing material or the default one gives null, so a cell gets no icon instead of a
// placeholder picture.
const Material* SocialIcon() {
  if (!DB_XAssetExists(ASSET_TYPE_MATERIAL, "facebook") || DB_IsXAssetDefault(ASSET_TYPE_MATERIAL, "facebook"))
    return nullptr;
  return static_cast<const Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, "facebook", 0));
}

// A page row's text by column id: the name, the rank, the social icons and the linked player
// come from the row; every other column goes by its type.
const char* RowCell(const LbRow& row, const LbColumnDef* column, const Material** icon) {
  char* text = s_lbRead.cellText;
  switch (column->id) {
    case LB_COLUMN_SOCIAL_ALWAYS:
      *icon = SocialIcon();
      return "";
    case LB_COLUMN_SOCIAL_FRIEND: {
      const uint64_t linked = LB_GetLinkedPlayerId(&row);
      const uint64_t me = LocalPlayerId();
      if (linked && linked == me) *icon = SocialIcon();
      return "";
    }
    case LB_COLUMN_LINKED_PLAYER: {
      // Names are hidden only when the setting exists and is off; without the setting they are
      // shown.
      if (Dvar_FindByHash(kDvarShowLinkedNames) && !Dvar_GetBoolByHash(kDvarShowLinkedNames)) return "";
      const uint64_t linked = LB_GetLinkedPlayerId(&row);
      const char* name = linked ? LB_GetLinkedName(linked) : nullptr;
      // The guest label covers both a row with no linked player and one whose name has not been
      // read or came back empty.
      return name ? name : Localized("MENU_SP_SPEC_OPS_GUEST_CAP");
    }
    case LB_COLUMN_NAME:
      Com_CleanPlayerName(row.entityName, text, LB_CELL_TEXT_SIZE);
      return text;
    case LB_COLUMN_RANK:
      snprintf(text, LB_CELL_TEXT_SIZE, "%i", static_cast<int>(row.rank));
      return text;
    default: return LB_FormatCell(column, &row, icon);
  }
}

// A null result is fine for the cell functions: they return the empty text for a null column. The
// index counts visible columns, which the facebook filter picks by its own rule.
const LbColumnDef* ColumnOfIndex(int columnIndex) {
  const LbReadResult& r = s_lbRead.result;
  if (!r.def || columnIndex < 0 || columnIndex >= r.def->columnCount) return nullptr;
  return r.filter == LB_FILTER_FACEBOOK_FRIENDS ? LB_GetVisibleColumnSocial(r.def, columnIndex)
                                                : LB_GetVisibleColumn(r.def, columnIndex);
}

}  // namespace

// Value 7 holds the upper 32 bits and value 8 the lower ones. Each goes through uint32_t first,
// since a negative value would otherwise be sign-extended: values 1 and -1 give 0x1FFFFFFFF, while
// a directly widened -1 would set the upper half to ones too.
uint64_t LB_GetLinkedPlayerId(const LbRow* row) {
  return static_cast<uint64_t>(static_cast<uint32_t>(row->columns[7])) << 32 | static_cast<uint32_t>(row->columns[8]);
}

// Drawing a cell is also what drives reading: the call to LB_ReadRefresh may move the page or
// start a read. The row is an absolute zero-based position on the board, not an index into the
// page; with offset 225, row 240 is r.rows[15].
const char* LB_GetCellText(int localClient, int row, const LbColumnDef* column, const Material** icon) {
  *icon = nullptr;
  const LbReadResult* r = LB_ReadRefresh(localClient, row);
  if (r->updating || !r->def || !column || row < 0 || static_cast<uint32_t>(row) < r->offset) return "";
  // A row past the page (a read held back by the delay) shows the empty text.
  const uint32_t k = static_cast<uint32_t>(row) - r->offset;
  if (k >= r->rowCount || k >= LB_PAGE_ROWS_MAX) return "";
  return RowCell(r->rows[k], column, icon);
}

const char* LB_GetPlayerCellText(int, const LbColumnDef* column, const Material** icon) {
  *icon = nullptr;
  LbReadResult& r = s_lbRead.result;
  if (r.updating || !r.def || !column) return "";
  const uint64_t me = LocalPlayerId();
  // The player's row is copied out of the page whenever it is there, so it can still be shown
  // after the page has scrolled away from it.
  for (uint32_t k = 0; me && k < r.rowCount && k < LB_PAGE_ROWS_MAX; k++) {
    if (r.rows[k].entityId != me) continue;
    r.ownRow = r.rows[k];
    r.ownRowBoardId = static_cast<uint32_t>(r.def->id);
    break;
  }
  // The kept copy counts only for the open board and the present player. Otherwise the name column
  // says unranked and the other columns stay empty.
  if (r.ownRowBoardId != static_cast<uint32_t>(r.def->id) || r.ownRow.entityId != me)
    return column->id == LB_COLUMN_NAME ? Localized("MENU_UNRANKED_CAPS") : "";
  return RowCell(r.ownRow, column, icon);
}

const char* LB_GetValue(int localClient, int row, int columnIndex, const Material** icon) {
  *icon = nullptr;
  return LB_GetCellText(localClient, row, ColumnOfIndex(columnIndex), icon);
}

const char* LB_GetPlayerValue(int localClient, int columnIndex, const Material** icon) {
  *icon = nullptr;
  return LB_GetPlayerCellText(localClient, ColumnOfIndex(columnIndex), icon);
}

LbReadResult* LB_GetReadResult() { return &s_lbRead.result; }
OnlineTaskSet* LB_GetTaskSet() { return &s_lbRead.tasks; }

void LB_Init() {
  // A set that already has a number is kept, so a second LB_Init does not construct it over tasks
  // that may be in use.
  if (!s_lbRead.tasks.setNumber) TaskManager_ConstructTaskSet(&s_lbRead.tasks, "LB_Init");
  // Seconds between automatic reads, 0 for none; LB_ReadRefresh multiplies it by 1000. The read
  // delay below is in milliseconds.
  Dvar_RegisterInt(LB_DVAR_INTERVAL, "lb_interval", 0, 0, 1800, 4);
  Dvar_RegisterEnum(LB_DVAR_FILTER, "lb_filter", kFilterNames, 0, 0);
  Dvar_RegisterInt(LB_DVAR_GROUP, "lb_group", 0, 0, 0x7fffffff, 0);
  Dvar_RegisterInt(LB_DVAR_ROWS_PER_PAGE, "lb_maxrows", 32, 1, LB_PAGE_ROWS_MAX, 4);
  Dvar_RegisterInt(LB_DVAR_READ_DELAY, "lb_readDelay", 1, 0, 10000, 4);
  LB_InitWrites();
  ResetRecord();
}

// Without a track name, or with one that matches no track, the shared definition itself is opened.
// A matching track opens a copy, so that shifting the ids leaves the shared definition unchanged.
// Track 2 of a board with id 50 reads board 250, the same id + 100 * t rule as in
// LB_PrecachePlayerRows. A prestige track, or one outside trackMask, keeps the base id.
void LB_Open(const char* name, const char* trackName) {
  LbReadResult& r = s_lbRead.result;
  r.def = LB_FindDef(name);
  if (!r.def || !trackName) return;
  for (int t = 0; t < LB_TRACK_COUNT; t++) {
    if (I_stricmp(trackName, LB_GetTrackName(t)) != 0) continue;
    s_lbRead.opened = *r.def;
    r.def = &s_lbRead.opened;
    if ((s_lbRead.opened.trackMask & (1u << t)) && !LB_IsPrestigeTrack(t)) {
      s_lbRead.opened.id += t * 100;
      s_lbRead.opened.customId += t * 100;
    }
    break;
  }
}

void LB_OpenByName(const char* name) {
  s_lbRead.result.def = LB_FindDef(name);
  s_lbRead.result.refreshRequested = 1;
}

// Tasks under way are not cancelled here. An answer that arrives while no board is open finds
// r.def null in LB_OnReadComplete and ends as failed, with its rows uncounted.
void LB_Clear() {
  LbReadResult& r = s_lbRead.result;
  r.refreshRequested = 1;
  r.def = nullptr;
  r.rowCount = r.totalCount = 0;
  r.offset = r.currentIndex = 0;
  r.lastReadTime = 0;
  r.filter = LB_FILTER_UNSET;
  LB_ClearPrecache();
  // The settings are put back as well, because LB_ReadRefresh takes filter and group from them and
  // would otherwise bring the old choice back with the next board.
  if (Dvar* filter = Dvar_FindByHash(LB_DVAR_FILTER)) Dvar_SetFromString(filter, "none");
  if (Dvar* group = Dvar_FindByHash(LB_DVAR_GROUP)) Dvar_SetInt(group, 0);
}

// The next LB_ReadRefresh turns the 500 into a point in time half a second ahead. Repeated
// requests push that point back, so a burst of them ends in one read. The flag stays set until an
// answer completes.
void LB_RequestRefresh() {
  if (Dvar* delay = Dvar_FindByHash(LB_DVAR_READ_DELAY)) Dvar_SetInt(delay, 500);
  s_lbRead.result.refreshRequested = 1;
}

uint32_t LB_GetPlayerCount(int localClient) {
  // The page's own offset is passed as the position, so asking for the count never moves the page.
  const LbReadResult* r = LB_ReadRefresh(localClient, static_cast<int>(s_lbRead.result.offset));
  if (r->updating) return 0;
  // A read by player list returns only the players asked for, so its row count is the size of the
  // list; an unfiltered board is as long as the total the service reports.
  return r->filter >= LB_FILTER_FRIENDS && r->filter <= LB_FILTER_FACEBOOK_FRIENDS ? r->rowCount : r->totalCount;
}

void LB_SetCurrentIndex(int, int index) { s_lbRead.result.currentIndex = index < 0 ? 0u : static_cast<uint32_t>(index); }

// While a read is under way both outputs keep the caller's values, so the list does not jump.
void LB_UpdateScroll(int visibleRows, int* current, int* top) {
  LbReadResult& r = s_lbRead.result;
  if (r.updating) return;
  const int index = r.currentIndex > INT32_MAX ? INT32_MAX : static_cast<int>(r.currentIndex);
  *current = index;
  if (r.centerOnPlayer) {
    // With 10 visible rows and index 50 the top row becomes 50 - 5 + 1 = 46. Centring is done once
    // per changed read; afterwards the top moves only as far as needed to keep the index visible:
    // top 40 becomes 41, which shows rows 41 to 50.
    const int centred = index - visibleRows / 2 + 1;
    *top = centred > 0 ? centred : 0;
    r.centerOnPlayer = 0;
  } else if (*top > index) {
    *top = index;
  } else if (*top <= index - visibleRows) {
    *top = index - visibleRows + 1;
  }
}

// Returns the number of names and points the caller at the shared list; 0 for a board that is not
// custom, which asks for no extra columns.
int LB_BuildCustomColumnNames(const LeaderboardDef* def, const char* const** names) {
  *names = s_lbRead.customNameList;
  if (!def || def->updateType != LB_UPDATE_CUSTOM) return 0;
  bool used[LB_CUSTOM_COLUMN_ID_LIMIT] = {};
  for (int i = 0; def->columns && i < def->columnCount; i++) {
    const int32_t id = def->columns[i].id;
    // Ids outside the array are skipped. RepackCustom applies the same range test, and the two
    // must stay alike for the values to line up with the columns.
    if (id >= 0 && id < LB_CUSTOM_COLUMN_ID_LIMIT) used[id] = true;
  }
  const int n = CustomColumnSpan(def->customId);
  int count = 0;
  const auto add = [&](int k) {
    char* name = s_lbRead.customNames[count];
    snprintf(name, LB_CUSTOM_NAME_SIZE, "col_%d_cust__lb_%d", k, def->customId);
    s_lbRead.customNameList[count++] = name;
  };
  // The service's unused columns first, as many as the leaderboard has beyond its ten slots.
  for (int k = 0; k < n && count < LB_CUSTOM_NAME_MAX; k++) {
    if (used[k]) continue;
    // With a span of 30 and columns 1 and 3 used, this adds 0, 2 and 4 to 21 and stops at 20
    // names. For custom id 13000 the name of column 4 is "col_4_cust__lb_13000".
    add(k);
    if (count == n - 10) break;
  }
  if (count != n - 10 && n - 11 >= 1) {
    for (int k = n - 11; k >= 1 && count < LB_CUSTOM_NAME_MAX; k--) {
      if (!used[k]) continue;
      add(k);
      if (count == def->columnCount - 10) break;
    }
  }
  return count;
}

namespace {

int32_t NowMs() { return static_cast<int32_t>(Sys_GetTimeMs()); }

// A setting that is not registered reads as 0, which means no delay, no automatic read and the
// first filter.
int DvarInt(uint32_t hash) { return Dvar_FindByHash(hash) ? Dvar_GetIntByHash(hash) : 0; }

void SetDvarInt(uint32_t hash, int value) {
  if (Dvar* d = Dvar_FindByHash(hash)) Dvar_SetInt(d, value);
}

uint32_t RowsPerPage() {
  const int rows = DvarInt(LB_DVAR_ROWS_PER_PAGE);
  // The limit is applied again although the setting has its own range: an unregistered one gives 0
  // and becomes 1, and the upper bound keeps an answer inside result.rows.
  return rows < 1 ? 1u : rows > LB_PAGE_ROWS_MAX ? static_cast<uint32_t>(LB_PAGE_ROWS_MAX) : static_cast<uint32_t>(rows);
}

void SendEvent(int localClient, const char* name) {
  if (s_lbRead.ui.sendEvent) s_lbRead.ui.sendEvent(localClient, name);
}

bool PopupOpen(int localClient) {
  return s_lbRead.ui.isPopupOpen && s_lbRead.ui.isPopupOpen(localClient, LB_READING_POPUP);
}

// Without hooks PopupOpen is false and nothing happens, so reads also work with no menu attached.
void LeavePopup(int localClient) {
  if (s_lbRead.ui.leavePopup && PopupOpen(localClient)) s_lbRead.ui.leavePopup(localClient, LB_READING_POPUP);
}

// Every row the answer fills reads this many values; the rest of a row stays as reset.
void ResetPage() {
  for (LbRow& row : s_lbRead.result.rows) {
    row = LbRow{};
    row.columnCount = LB_VALUE_COUNT;
  }
}

// The slot a read answer writes its rows into, or null (all 32 busy: the read does not start
// and the next poll that still wants one tries again).
OnlineTask* AllocRead(int controller, uint32_t type) {
  OnlineTask* task = TaskManager_AllocTask(&s_lbRead.tasks, static_cast<uint8_t>(controller), type);
  if (task) TaskManager_SetUserData(task, reinterpret_cast<uintptr_t>(&s_lbRead.result));
  return task;
}

// On failure the slot has been released here, so a caller must not touch the task after a false
// result.
bool HoldRead(OnlineTask* task, qvRemoteTask* remote) {
  if (remote) remote->setTimeout(static_cast<float>(LB_READ_TIMEOUT_SECONDS));
  if (zqTask_Hold(task, remote)) return true;
  TaskManager_ReleaseTask(task);
  return false;
}

int ColumnNames(const char* const** names) { return LB_BuildCustomColumnNames(s_lbRead.result.def, names); }

bool ReadByPlayers(int controller, uint32_t type, const uint64_t* ids, uint32_t count) {
  qvService4* service = zqLobbyService_GetLeaderboardQueryService(controller);
  if (!service || count == 0) return false;
  OnlineTask* task = AllocRead(controller, type);
  if (!task) return false;
  // The rows are cleared before the call is started, because the answer is written into them while
  // the task runs; clearing later could wipe received data.
  ResetPage();
  const char* const* names = nullptr;
  const int nameCount = ColumnNames(&names);
  qvReference<qvRemoteTask> remote;
  service->task13(remote, static_cast<uint32_t>(s_lbRead.result.def->id), ids, count, names,
                  static_cast<uint32_t>(nameCount), s_lbRead.result.rows);
  return HoldRead(task, remote.get());
}

bool ReadByRank(int controller) {
  qvService4* service = zqLobbyService_GetLeaderboardQueryService(controller);
  if (!service) return false;
  OnlineTask* task = AllocRead(controller, LB_TASK_READ_RANKS);
  if (!task) return false;
  ResetPage();
  const char* const* names = nullptr;
  const int nameCount = ColumnNames(&names);
  qvReference<qvRemoteTask> remote;
  // The offset counts from 0 and ranks from 1, so offset 0 asks from rank 1. The 1ull makes the
  // sum 64-bit, so it cannot wrap at the top of the 32-bit range.
  service->task4(remote, static_cast<uint32_t>(s_lbRead.result.def->id), s_lbRead.result.offset + 1ull, RowsPerPage(),
                 names, static_cast<uint32_t>(nameCount), s_lbRead.result.rows);
  if (!HoldRead(task, remote.get())) return false;
  // The next poll moves nextReadTime a second ahead. That spaces out page reads while scrolling,
  // and LB_OnReadComplete also holds this answer back until then.
  SetDvarInt(LB_DVAR_READ_DELAY, 1000);
  return true;
}

bool ReadGroup(int controller) {
  OnlineTask* task = AllocRead(controller, LB_TASK_READ_RANKS);
  if (!task) return false;
  ResetPage();
  const LbReadResult& r = s_lbRead.result;
  // The call takes the same one-based start as a read by rank, and the task has the same type, so
  // TakePage limits both by RowsPerPage.
  if (OnlineTask_StartLeaderboardCall10(task, r.groupId, static_cast<uint32_t>(r.def->id),
                                        static_cast<int32_t>(r.offset + 1), s_lbRead.result.rows, RowsPerPage())) {
    if (task->remoteTask) task->remoteTask->setTimeout(static_cast<float>(LB_READ_TIMEOUT_SECONDS));
    return true;
  }
  TaskManager_ReleaseTask(task);
  return false;
}

// The ids of a read by player list: the local player first, then the filter's players.
uint32_t CollectIds(int controller, uint32_t filter) {
  uint64_t* ids = s_lbRead.readIds;
  uint32_t n = 0;
  // Zero ids, repeated ids and ids past the array are dropped, so the sources below need not check
  // for them. Which players are kept when there are too many depends on the order they are added
  // in.
  const auto add = [&](uint64_t id) {
    if (id == 0 || n >= LB_READ_IDS_MAX) return;
    for (uint32_t i = 0; i < n; i++)
      if (ids[i] == id) return;
    ids[n++] = id;
  };
  const uint64_t me = LocalPlayerId();
  switch (filter) {
    case LB_FILTER_FRIENDS:
      add(me);
      for (int i = 0; i < FriendsList_GetCount(controller); i++) {
        const FriendEntry* f = FriendsList_GetEntry(controller, i);
        if (f && f->state != FRIEND_STATE_PENDING && f->state != FRIEND_STATE_NOT_CONFIRMED) add(f->playerId);
      }
      break;
    case LB_FILTER_CLAN: {
      const ClanRecord* clan = Clan_GetRecord(controller);
      // Without a clan the list stays empty, ReadByPlayers refuses a count of 0, and no read is
      // started.
      if (!clan || clan->clanId == 0) break;
      const uint32_t count = clan->profileCount < CLAN_MAX_MEMBERS ? clan->profileCount : CLAN_MAX_MEMBERS;
      for (uint32_t i = 0; i < count; i++) add(clan->profiles[i].playerId);
      break;
    }
    case LB_FILTER_LOBBY_MEMBERS: {
      const PartyData* party = Party_GetActive();
      for (int slot = 0; party && slot < PARTY_MAX_MEMBERS; slot++) {
        const PartyLobbyMember* m = Party_GetMember(party, slot);
        if (m && m->status >= 2) add(m->playerId);
      }
      // With no party, or none of its members taken, the list is the local player alone.
      if (n == 0) add(me);
      break;
    }
    default: add(me); break;
  }
  return n;
}

bool StartRead(int controller, bool changed) {
  const uint32_t filter = s_lbRead.result.filter;
  // An unfiltered board that has just changed is first asked for the player's own row only. Its
  // rank tells LB_OnReadComplete where the page should lie; later reads go by rank.
  if (filter == LB_FILTER_NONE && changed) {
    const uint64_t me = LocalPlayerId();
    return me && ReadByPlayers(controller, LB_TASK_READ_OWN_ROW, &me, 1);
  }
  if (filter == LB_FILTER_NONE) return ReadByRank(controller);
  if (filter == LB_FILTER_GROUP) return ReadGroup(controller);
  const bool started = ReadByPlayers(controller, LB_TASK_READ_PLAYERS, s_lbRead.readIds, CollectIds(controller, filter));
  if (started && filter == LB_FILTER_FACEBOOK_FRIENDS) SetDvarInt(LB_DVAR_READ_DELAY, 1000);
  return started;
}

// The service sends a custom definition's values in ascending column-id order: back into the
// order of the definition's columns.
void RepackCustom(LbRow& row) {
  // A column's place in the answer is the number of smaller ids in the definition. For columns 5,
  // 2, 9 the service sends the values of 2, 5, 9; the positions are 1, 0, 2, which restores 5, 2,
  // 9. The result is built in a second array, as writing in place would overwrite values still to
  // be moved.
  const LeaderboardDef* def = s_lbRead.result.def;
  int32_t ids[LB_VALUE_COUNT];
  int m = 0;
  for (int i = 0; def->columns && i < def->columnCount && m < LB_VALUE_COUNT; i++)
    if (def->columns[i].id >= 0 && def->columns[i].id < LB_CUSTOM_COLUMN_ID_LIMIT) ids[m++] = def->columns[i].id;
  int32_t packed[LB_VALUE_COUNT] = {};
  for (int k = 0; k < m; k++) {
    int position = 0;
    for (int j = 0; j < m; j++)
      if (ids[j] < ids[k]) position++;
    packed[k] = row.columns[position];
  }
  memcpy(row.columns, packed, sizeof(int32_t) * static_cast<size_t>(m));
}

int OwnRowIndex() {
  const uint64_t me = LocalPlayerId();
  const LbReadResult& r = s_lbRead.result;
  for (uint32_t k = 0; me && k < r.rowCount; k++)
    if (r.rows[k].entityId == me) return static_cast<int>(k);
  return -1;
}

void TakePage(OnlineTask* task) {
  LbReadResult& r = s_lbRead.result;
  const qvRemoteTask* remote = task->remoteTask;
  // An answer may report more results than were asked for; the cap keeps every later loop over
  // rowCount inside the rows array.
  const uint32_t asked = task->taskType == LB_TASK_READ_RANKS ? RowsPerPage() : LB_PAGE_ROWS_MAX;
  r.rowCount = remote ? remote->getNumResults() : 0;
  if (r.rowCount > asked) r.rowCount = asked;
  r.totalCount = remote ? remote->getTotalNumResults() : 0;
  // A board never has fewer rows than a page shows.
  if (r.totalCount < r.rowCount) r.totalCount = r.rowCount;
  if (r.def->updateType == LB_UPDATE_CUSTOM)
    for (uint32_t k = 0; k < r.rowCount; k++) RepackCustom(r.rows[k]);
}

void SortPlayerRows() {
  LbReadResult& r = s_lbRead.result;
  // Rank 0 means unranked and is treated as the largest key, so those rows go behind all ranked
  // ones. Only strictly smaller keys move forward, so equal ranks keep their order.
  const auto key = [](const LbRow& row) { return row.rank == 0 ? UINT64_MAX : row.rank; };
  for (uint32_t i = 1; i < r.rowCount; i++) {
    for (uint32_t j = i; j > 0 && key(r.rows[j]) < key(r.rows[j - 1]); j--) {
      LbRow held = r.rows[j];
      r.rows[j] = r.rows[j - 1];
      r.rows[j - 1] = held;
    }
  }
  // Rows the service did not fill still have entity id 0. The list is cut at the first such row.
  uint32_t kept = 0;
  while (kept < r.rowCount && r.rows[kept].entityId != 0) kept++;
  r.rowCount = kept;
}

}  // namespace

void LB_SetUiHooks(const LbUiHooks& hooks) { s_lbRead.ui = hooks; }

const char* LB_GetLinkedName(uint64_t playerId) {
  for (uint32_t i = 0; i < s_lbRead.linkedNameCount; i++) {
    const qvUserIdName& n = s_lbRead.linkedNames[i];
    if (n.userId == playerId && n.name[0]) return n.name;
  }
  return nullptr;
}

// Polled by the screens, this decides whether a read is due and starts at most one. It returns the
// shared record at once; the answer arrives later through LB_OnReadComplete, and callers look at
// updating before using the rows.
LbReadResult* LB_ReadRefresh(int localClient, int position) {
  LbReadResult& r = s_lbRead.result;
  const int32_t now = NowMs();
  // The setting is a one-time order: it is turned into a time and set back to 0. This comes before
  // the updating check, so a delay ordered during a read takes effect too and also holds that
  // read's answer back.
  if (const int delay = DvarInt(LB_DVAR_READ_DELAY); delay > 0) {
    r.nextReadTime = now + delay;
    SetDvarInt(LB_DVAR_READ_DELAY, 0);
  }
  if (r.updating || !r.def) return &r;
  const uint32_t filterSetting = static_cast<uint32_t>(DvarInt(LB_DVAR_FILTER));
  const uint32_t groupSetting = static_cast<uint32_t>(DvarInt(LB_DVAR_GROUP));
  const bool changed = filterSetting != r.filter || groupSetting != r.groupId || s_lbRead.lastReadBoardId != r.def->id;
  const int interval = DvarInt(LB_DVAR_INTERVAL);
  const bool autoDue = interval != 0 && now - r.lastReadTime >= interval * 1000;
  bool pageMoved = false;
  const uint32_t offsetBefore = r.offset;
  if (!changed) {
    if (r.filter != LB_FILTER_NONE) {
      r.offset = 0;
    } else if (r.rowCount != 0) {
      // A position outside the loaded rows moves the page around it: with 32 rows per page,
      // position 240 gives 240 - 16 + 1 = 225, so rows 225 to 256 are asked for. Near the top the
      // offset stops at 0.
      const int64_t index = position < 0 ? 0 : position;
      if (index < r.offset || index >= static_cast<int64_t>(r.offset) + r.rowCount) {
        const int64_t centred = index - static_cast<int64_t>(RowsPerPage() / 2) + 1;
        r.offset = centred > 0 ? static_cast<uint32_t>(centred) : 0u;
        pageMoved = true;
      }
    }
  }
  if (!r.refreshRequested && !changed && !pageMoved && !autoDue) return &r;
  if (r.nextReadTime <= now) {
    r.rowCount = r.totalCount = 0;
    s_lbRead.lastReadBoardId = r.def->id;
    r.filter = filterSetting;
    r.groupId = groupSetting;
    const int controller = 0;
    if (!Live_IsLobbyConnected(controller) || !StartRead(controller, changed)) {
      LeavePopup(localClient);
      return &r;
    }
    r.updating = 1;
    r.lastReadTime = now;
    r.centerOnPlayer = changed;
  } else {
    // The read was held back, so the offset returns to that of the rows still loaded; otherwise
    // they would show under wrong positions. The next poll finds the same move again.
    if (pageMoved) r.offset = offsetBefore;
    SendEvent(localClient, "leaderboard_read_delayfail");
  }
  // The popup is opened once, not on each poll, and also while a read waits for its delay.
  if (!PopupOpen(localClient)) {
    SendEvent(localClient, "leaderboard_clear");
    if (s_lbRead.ui.openPopup) s_lbRead.ui.openPopup(localClient, LB_READING_POPUP);
  }
  return &r;
}

// Even a finished answer waits for nextReadTime. Until then the task counts as in progress and
// updating stays set.
int LB_OnReadComplete(OnlineTask* task) {
  LbReadResult& r = s_lbRead.result;
  if (NowMs() < r.nextReadTime) return ONLINE_TASK_IN_PROGRESS;
  const int result = zqTask_GetResult(task);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  // Both flags are cleared before the follow-up reads below, which may set updating again.
  r.refreshRequested = r.updating = 0;
  const int controller = task->controller;
  if (result != ONLINE_TASK_SUCCEEDED || !r.def) {
    r.rowCount = r.totalCount = 0;
    TaskManager_ReleaseTask(task);
    return ONLINE_TASK_FAILED;
  }
  // Type and controller are copied and the page is taken before the release, since the slot may be
  // reused afterwards, for instance by the follow-up read started here.
  const uint32_t type = task->taskType;
  TakePage(task);
  TaskManager_ReleaseTask(task);
  if (r.filter >= LB_FILTER_FRIENDS && r.filter <= LB_FILTER_FACEBOOK_FRIENDS) {
    SortPlayerRows();
    if (r.centerOnPlayer) {
      const int own = OwnRowIndex();
      r.currentIndex = own < 0 ? 0u : static_cast<uint32_t>(own);
    }
  } else if (r.centerOnPlayer) {
    if (r.rowCount > 0) {
      // This is normally the answer to the own-row read: rank 250 gives offset 249 and, with the
      // player in row 0, current index 249. The next poll for a position outside that one row
      // loads a full page.
      r.offset = r.rows[0].rank > 0 ? static_cast<uint32_t>(r.rows[0].rank - 1) : 0u;
      const int own = OwnRowIndex();
      r.currentIndex = r.offset + (own < 0 ? 0u : static_cast<uint32_t>(own));
    } else {
      // Not ranked on this board: the page from rank 1.
      r.offset = r.currentIndex = 0;
      // Only the own-row read is followed by a read by rank. An empty answer to a read by rank
      // ends here, so an empty board does not start reads without end.
      if (type != LB_TASK_READ_RANKS) r.updating = ReadByRank(controller) ? 1 : 0;
    }
  }
  LB_RequestLinkedNames(controller);
  return ONLINE_TASK_SUCCEEDED;
}

void LB_RequestLinkedNames(int controller) {
  LbReadResult& r = s_lbRead.result;
  if (r.rowCount == 0 || r.updating || !r.def || !LB_FindColumnById(r.def, LB_COLUMN_LINKED_PLAYER)) return;
  uint32_t n = 0;
  // Rows without a linked player are left out, so the ids are packed and no longer match row
  // numbers; LB_GetLinkedName therefore searches by id.
  for (uint32_t k = 0; k < r.rowCount && k < LB_PAGE_ROWS_MAX; k++)
    if (const uint64_t id = LB_GetLinkedPlayerId(&r.rows[k])) s_lbRead.linkedIds[n++] = id;
  qvService12* service = zqLobbyService_GetService12(controller);
  if (n == 0 || !service) return;
  OnlineTask* task = TaskManager_AllocTask(&s_lbRead.tasks, static_cast<uint8_t>(controller), LB_TASK_LINKED_NAMES);
  if (!task) return;
  for (qvUserIdName& name : s_lbRead.linkedNames) name = qvUserIdName{};
  s_lbRead.linkedNameCount = 0;
  qvReference<qvRemoteTask> remote = service->task9(s_lbRead.linkedIds, n, s_lbRead.linkedNames);
  // The page stays hidden until the names arrive. If the task cannot be held, the rows are shown
  // with the guest label instead.
  if (HoldRead(task, remote.get())) r.updating = 1;
}

int LB_OnLinkedNames(OnlineTask* task) {
  const int result = zqTask_GetResult(task);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  const int controller = task->controller;
  // A failed name read counts as no names; the rows themselves stay valid and are shown.
  uint32_t count = result == ONLINE_TASK_SUCCEEDED && task->remoteTask ? task->remoteTask->getNumResults() : 0;
  s_lbRead.linkedNameCount = count < LB_PAGE_ROWS_MAX ? count : LB_PAGE_ROWS_MAX;
  // This must come before LB_NotifyRefresh, which does nothing while updating is set and would
  // leave the popup open.
  s_lbRead.result.updating = 0;
  TaskManager_ReleaseTask(task);
  LB_NotifyRefresh(controller);
  return result;
}

void LB_NotifyRefresh(int controller) {
  // When one read leads to another, the popup stays open until the last of them is done.
  if (s_lbRead.result.updating) return;
  LeavePopup(controller);
  SendEvent(controller, "leaderboard_refresh");
}

void LB_CancelTasks(int controller) {
  // Reads and writes share one task set, so this cancels both. LB_TASK_OTHER_WRITE_LAST is
  // included and must remain the highest type, or later ones would be missed.
  for (uint32_t type = 0; type <= LB_TASK_OTHER_WRITE_LAST; type++)
    TaskManager_CancelTasksOfTypeForController(&s_lbRead.tasks, type, static_cast<uint8_t>(controller));
}

void LB_ResetForTest() {
  ResetRecord();
  LB_ResetPrecacheForTest();
  LB_ResetWritesForTest();
}
