// The leaderboard screens' one read state: the open leaderboard, the page position, the
// settings a read compares with the last one's, and the custom column names a read asks for.

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "online/community/leaderboard.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_user.h"

namespace {

// The core's setting: linked players' names are shown.
constexpr uint32_t kDvarShowLinkedNames = 0x8A5F4350;

constexpr const char* kFilterNames[] = {"none", "friends", "clan", "lobby_members", "group", "facebook_friends", nullptr};

struct LbReadGlobals {
  LbReadResult result;
  LeaderboardDef opened;  // the opened track's copy
  int32_t lastReadBoardId;
  char customNames[LB_CUSTOM_NAME_MAX][LB_CUSTOM_NAME_SIZE];
  const char* customNameList[LB_CUSTOM_NAME_MAX];
  OnlineTaskSet tasks;
  char cellText[LB_CELL_TEXT_SIZE];
};

LbReadGlobals s_lbRead;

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
}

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

uint64_t LocalPlayerId() {
  uint64_t id = 0;
  return zqUser_GetId(0, &id) ? id : 0;
}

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
    case LB_COLUMN_LINKED_PLAYER:
      if (Dvar_FindByHash(kDvarShowLinkedNames) && !Dvar_GetBoolByHash(kDvarShowLinkedNames)) return "";
      return Localized("MENU_SP_SPEC_OPS_GUEST_CAP");
    case LB_COLUMN_NAME:
      Com_CleanPlayerName(row.entityName, text, LB_CELL_TEXT_SIZE);
      return text;
    case LB_COLUMN_RANK:
      snprintf(text, LB_CELL_TEXT_SIZE, "%i", static_cast<int>(row.rank));
      return text;
    default: return LB_FormatCell(column, &row, icon);
  }
}

const LbColumnDef* ColumnOfIndex(int columnIndex) {
  const LbReadResult& r = s_lbRead.result;
  if (!r.def || columnIndex < 0 || columnIndex >= r.def->columnCount) return nullptr;
  return r.filter == LB_FILTER_FACEBOOK_FRIENDS ? LB_GetVisibleColumnSocial(r.def, columnIndex)
                                                : LB_GetVisibleColumn(r.def, columnIndex);
}

}  // namespace

uint64_t LB_GetLinkedPlayerId(const LbRow* row) {
  return static_cast<uint64_t>(static_cast<uint32_t>(row->columns[7])) << 32 | static_cast<uint32_t>(row->columns[8]);
}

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
  for (uint32_t k = 0; me && k < r.rowCount && k < LB_PAGE_ROWS_MAX; k++) {
    if (r.rows[k].entityId != me) continue;
    r.ownRow = r.rows[k];
    r.ownRowBoardId = static_cast<uint32_t>(r.def->id);
    break;
  }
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
  if (!s_lbRead.tasks.setNumber) TaskManager_ConstructTaskSet(&s_lbRead.tasks, "LB_Init");
  Dvar_RegisterInt(LB_DVAR_INTERVAL, "lb_interval", 0, 0, 1800, 4);
  Dvar_RegisterEnum(LB_DVAR_FILTER, "lb_filter", kFilterNames, 0, 0);
  Dvar_RegisterInt(LB_DVAR_GROUP, "lb_group", 0, 0, 0x7fffffff, 0);
  Dvar_RegisterInt(LB_DVAR_ROWS_PER_PAGE, "lb_maxrows", 32, 1, LB_PAGE_ROWS_MAX, 4);
  Dvar_RegisterInt(LB_DVAR_READ_DELAY, "lb_readDelay", 1, 0, 10000, 4);
  LB_InitWrites();
  ResetRecord();
}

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

void LB_Clear() {
  LbReadResult& r = s_lbRead.result;
  r.refreshRequested = 1;
  r.def = nullptr;
  r.rowCount = r.totalCount = 0;
  r.offset = r.currentIndex = 0;
  r.lastReadTime = 0;
  r.filter = LB_FILTER_UNSET;
  LB_ClearPrecache();
  if (Dvar* filter = Dvar_FindByHash(LB_DVAR_FILTER)) Dvar_SetFromString(filter, "none");
  if (Dvar* group = Dvar_FindByHash(LB_DVAR_GROUP)) Dvar_SetInt(group, 0);
}

void LB_RequestRefresh() {
  if (Dvar* delay = Dvar_FindByHash(LB_DVAR_READ_DELAY)) Dvar_SetInt(delay, 500);
  s_lbRead.result.refreshRequested = 1;
}

uint32_t LB_GetPlayerCount(int localClient) {
  const LbReadResult* r = LB_ReadRefresh(localClient, static_cast<int>(s_lbRead.result.offset));
  if (r->updating) return 0;
  return r->filter >= LB_FILTER_FRIENDS && r->filter <= LB_FILTER_FACEBOOK_FRIENDS ? r->rowCount : r->totalCount;
}

void LB_SetCurrentIndex(int, int index) { s_lbRead.result.currentIndex = index < 0 ? 0u : static_cast<uint32_t>(index); }

void LB_UpdateScroll(int visibleRows, int* current, int* top) {
  LbReadResult& r = s_lbRead.result;
  if (r.updating) return;
  const int index = r.currentIndex > INT32_MAX ? INT32_MAX : static_cast<int>(r.currentIndex);
  *current = index;
  if (r.centerOnPlayer) {
    const int centred = index - visibleRows / 2 + 1;
    *top = centred > 0 ? centred : 0;
    r.centerOnPlayer = 0;
  } else if (*top > index) {
    *top = index;
  } else if (*top <= index - visibleRows) {
    *top = index - visibleRows + 1;
  }
}

int LB_BuildCustomColumnNames(const LeaderboardDef* def, const char* const** names) {
  *names = s_lbRead.customNameList;
  if (!def || def->updateType != LB_UPDATE_CUSTOM) return 0;
  bool used[LB_CUSTOM_COLUMN_ID_LIMIT] = {};
  for (int i = 0; def->columns && i < def->columnCount; i++) {
    const int32_t id = def->columns[i].id;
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

void LB_ResetForTest() {
  ResetRecord();
  LB_ResetPrecacheForTest();
  LB_ResetWritesForTest();
}
