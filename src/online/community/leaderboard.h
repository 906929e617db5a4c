#pragma once
// The leaderboard module: one current leaderboard for the whole UI, its paging state and the
// one read result the leaderboard screen pages through.

#include <cstddef>
#include <cstdint>

#include "online/services/qv_leaderboard.h"

struct Material;

constexpr int LB_PAGE_ROWS_MAX = 100;     // rows one read holds
constexpr int LB_TRACK_COUNT = 8;
constexpr uint32_t LB_FILTER_UNSET = 6;   // the last read's filter kind before any read

// The filter-kind and filter-parameter settings a read compares with the last one's.
constexpr uint32_t LB_DVAR_FILTER = 0x98266FCA;
constexpr uint32_t LB_DVAR_GROUP = 0x1E512795;
constexpr uint32_t LB_DVAR_INTERVAL = 0xB70C729D;       // automatic refresh, seconds; 0 off
constexpr uint32_t LB_DVAR_ROWS_PER_PAGE = 0x26FD09EF;
constexpr uint32_t LB_DVAR_READ_DELAY = 0xB84E389D;     // ms, taken by the next refresh
constexpr int LB_CUSTOM_NAME_MAX = 210;
constexpr int LB_CUSTOM_NAME_SIZE = 64;

// One column of a definition, as the asset database loads it.
struct LbColumnDef {
  const char* name;
  int32_t id;  // value slot 0..9, a custom column id below 220, or an LbSpecialColumnId
  int32_t reserved;
  uint8_t hidden;
  uint32_t statsSource;
  const char* statPath;  // empty: the column is not written
  int32_t type;          // LbColumnType
  int32_t precision;     // decimal places of the stored integer
  int32_t writeVariant;
  int32_t operandA, operandB;  // column ids of a ratio's numerator and denominator
};
static_assert(sizeof(LbColumnDef) == 56 && offsetof(LbColumnDef, hidden) == 16 &&
              offsetof(LbColumnDef, statPath) == 24 && offsetof(LbColumnDef, operandB) == 48);

struct LeaderboardDef {
  const char* name;
  int32_t id, customId;  // track-0 ids at the service
  int32_t columnCount;
  int32_t xpColumnId, prestigeColumnId;  // -1: none
  LbColumnDef* columns;
  int32_t updateType;  // LbUpdateType
  uint32_t trackMask;  // bit t: track t exists
};
static_assert(sizeof(LeaderboardDef) == 48 && offsetof(LeaderboardDef, columns) == 32 &&
              offsetof(LeaderboardDef, trackMask) == 44);

struct VirtualLbColumnDef {
  const char* name;
  int32_t id, operandA, operandB;
};
static_assert(sizeof(VirtualLbColumnDef) == 24);

struct VirtualLeaderboardDef {
  const char* name;
  const char* baseName;  // the LeaderboardDef it extends
  int32_t id, customId;
  VirtualLbColumnDef* columns;
  int32_t columnCount;
};
static_assert(sizeof(VirtualLeaderboardDef) == 40 && offsetof(VirtualLeaderboardDef, columns) == 24 &&
              offsetof(VirtualLeaderboardDef, columnCount) == 32);

enum LbColumnType : int32_t {
  LBCOL_TYPE_NUMBER = 0,
  LBCOL_TYPE_TIME = 1,
  LBCOL_TYPE_LEVELXP = 2,
  LBCOL_TYPE_PRESTIGE = 3,
  LBCOL_TYPE_BIGNUMBER = 4,
  LBCOL_TYPE_PERCENT = 5,
  LBCOL_TYPE_TIME_FULL = 6,
  LBCOL_TYPE_COUNT = 7,
  LBCOL_TYPE_DIVISION = 8,
};

enum LbSpecialColumnId : int32_t {
  LB_COLUMN_RATIO_PERCENT_CUSTOM = 65524,
  LB_COLUMN_RATIO_CUSTOM = 65525,
  LB_COLUMN_RATIO_MILLI_CUSTOM = 65526,
  LB_COLUMN_SOCIAL_FRIEND = 65527,
  LB_COLUMN_SOCIAL_ALWAYS = 65528,
  LB_COLUMN_LINKED_PLAYER = 65529,
  LB_COLUMN_RATIO = 65530,
  LB_COLUMN_RATIO_MILLI = 65531,
  LB_COLUMN_COUNT_UP = 65532,
  LB_COLUMN_NAME = 65533,
  LB_COLUMN_RATING = 65534,
  LB_COLUMN_RANK = 65535,
};

// Track t of a definition is leaderboard id + 100·t; prestige tracks are never read or written.
enum LbTrackType : int32_t {
  TRK_ALLTIME = 0,
  TRK_WEEKLY = 1,
  TRK_MONTHLY = 2,
  TRK_PRESTIGE_ALLTIME = 3,
  TRK_PRESTIGE_WEEKLY = 4,
  TRK_PRESTIGE_MONTHLY = 5,
  TRK_DAILY = 6,
  TRK_PRESTIGE_DAILY = 7,
};

// The values of the filter setting, in order; LB_FILTER_UNSET before any read.
enum LbFilter : uint32_t {
  LB_FILTER_NONE = 0,
  LB_FILTER_FRIENDS = 1,
  LB_FILTER_CLAN = 2,
  LB_FILTER_LOBBY_MEMBERS = 3,
  LB_FILTER_GROUP = 4,
  LB_FILTER_FACEBOOK_FRIENDS = 5,
};

// How the service folds a written column into the stored row; write variant v is sent as 3 - v.
enum LbWriteType : uint8_t {
  LB_WRITE_REPLACE = 0,
  LB_WRITE_ADD = 1,
  LB_WRITE_MAX = 2,
  LB_WRITE_MIN = 3,
};
constexpr LbWriteType LB_WriteTypeOfVariant(int variant) { return static_cast<LbWriteType>(LB_WRITE_MIN - variant); }

enum LbUpdateType : int32_t {
  LB_UPDATE_SERVICE = 0,
  LB_UPDATE_HIGHER_RATING = 1,
  LB_UPDATE_COMBINE = 2,
  LB_UPDATE_CUSTOM = 3,
};

constexpr int LB_VALUE_COUNT = 10;           // integer columns of a row
constexpr int LB_CUSTOM_COLUMN_ID_LIMIT = 220;
constexpr int LB_VIRTUAL_COLUMN_MAX = 14;    // columns of the built virtual definition
constexpr int LB_TEXT_SIZE = 163;            // the formatters' shared text
constexpr int LB_CELL_TEXT_SIZE = 163;       // a cell's text, 162 characters
using LbRow = LeaderBoardRow<LB_VALUE_COUNT>;

// The track's name as scripts give it, and whether it is a prestige track (never read or written).
const char* LB_GetTrackName(int track);
bool LB_IsPrestigeTrack(int track);

// The definition of that name: the LeaderboardDef asset, else the VirtualLeaderboardDef built
// into one (valid until the next build); null when neither exists.
const LeaderboardDef* LB_FindDef(const char* name);
const LeaderboardDef* LB_BuildVirtualDef(const VirtualLeaderboardDef* vdef);
const LbColumnDef* LB_FindColumnById(const LeaderboardDef* def, int id);
// The index-th shown column (hidden ones count for the rank, prestige and division types); null
// past the end. The social form never gives null: one past the end is the always-shown social
// icon, further ones the friend-dependent one.
const LbColumnDef* LB_GetVisibleColumn(const LeaderboardDef* def, int index);
const LbColumnDef* LB_GetVisibleColumnSocial(const LeaderboardDef* def, int index);
int32_t LB_GetColumnValue(const LeaderboardDef* def, const LbRow* row, const LbColumnDef* column);
// The display text of a cell of the open definition; an icon cell gives "" and the icon.
const char* LB_FormatCell(const LbColumnDef* column, const LbRow* row, const Material** icon);
const char* LB_FormatNumber(const LbColumnDef* column, int32_t value);
const char* LB_FormatPercent(const LbColumnDef* column, int32_t value);
const char* LB_FormatDuration(const LbColumnDef* column, int32_t value);
const char* LB_FormatDurationSeconds(const LbColumnDef* column, int32_t value);
const char* LB_FormatRankText(const LbColumnDef* column, int32_t prestige, int32_t experience);
void LB_GetRankIcon(int32_t experience, int32_t prestige, const Material** icon);
void LB_GetDivisionIcon(int32_t value, int64_t rank, const Material** icon);

// Player progression sits above this module: it hands in its rank text, rank icon and division
// icon lookups at start-up. Without them the texts are empty and there is no icon.
struct LbProgressionHooks {
  const char* (*rankText)(int xp, int prestige);
  const Material* (*rankIcon)(int xp, int prestige);
  const Material* (*divisionIcon)(int value, int64_t rank);
};
void LB_SetProgressionHooks(const LbProgressionHooks& hooks);

struct LbReadResult {
  LbRow rows[LB_PAGE_ROWS_MAX];
  uint32_t rowCount, totalCount;
  LbRow ownRow;
  uint32_t ownRowBoardId;
  const LeaderboardDef* def;  // null: no current leaderboard
  uint32_t offset;            // rank position of rows[0]
  uint32_t currentIndex;      // the highlighted row, an absolute rank position
  uint8_t refreshRequested, updating;
  uint8_t centerOnPlayer;     // the next result and scroll centre on the local player
  int32_t lastReadTime;       // ms when the last read started
  uint32_t filter;            // filter kind of the last read
  int32_t nextReadTime;       // ms before which no read starts or finishes
  uint32_t groupId;           // group of the last read
};

// The leaderboards a match writes (the precache list), for the primary controller only: the key
// names a row of "mp/leaderboardprecache.csv" (columns 2 on), or below 1 is itself a list of
// names separated by blanks; the extra names follow. Names no definition answers are left out;
// the list holds the found ones last first, and a non-empty list asks for the own rows.
constexpr int LB_PRECACHE_MAX = 16;
void LB_LoadPrecacheTable(int controller, const char* key, const char* extraName1, const char* extraName2);
// Column 0 of the table's last row whose column 1 is the name; 0 when none.
int32_t LB_GetIdByName(const char* name);
int LB_GetPrecacheCount();
const LeaderboardDef* LB_GetPrecachedDef(int index);
void LB_ClearPrecache();

// The player's own rows on the precached leaderboards of update types 1 and 2 (one per
// leaderboard and track), read in batches of 5 as task type 3 while the lobby is up. A row the
// service does not have keeps rating and values 0; a failed read leaves its rows reset.
constexpr int LB_OWN_ROWS_MAX = 30;
constexpr int LB_BATCH_ROWS = 5;
constexpr int LB_OWN_ROW_BATCHES = LB_OWN_ROWS_MAX / LB_BATCH_ROWS;
constexpr uint32_t LB_TASK_OWN_ROWS = 3;
void LB_PrecachePlayerRows(int controller);
bool LB_IsOwnRowPrecachePending();
struct OnlineTask;
// A batch read's poll: the task's result; a finished one is released.
int LB_OnPlayerRowsRead(OnlineTask* task);
// The cached own row of that leaderboard id (track included), null when none was read.
const LbRow* LB_FindCachedRow(uint32_t leaderboardId);

// Writes. The end of a match writes the player's stats to the precached leaderboards (only
// online, with the writes setting on, in a game session); a match whose omnvar
// "allow_write_leaderboards" is false turns the exclusion list ("addlbexclude <id>", 0 or no
// id empties it) on for the rest of the process.
constexpr uint32_t LB_DVAR_WRITES_ENABLED = 0x8E6D084F;
constexpr uint32_t LB_TASK_WRITE = 4;
constexpr uint32_t LB_TASK_LINKED_NAMES = 5;
constexpr uint32_t LB_TASK_OTHER_WRITE_FIRST = 7;
constexpr uint32_t LB_TASK_OTHER_WRITE_LAST = 15;
constexpr uint32_t LB_WRITE_BUFFER_ROWS = 100;  // rows of one write; further ones go unwritten
constexpr int LB_EXCLUDE_MAX = 32;
constexpr int LB_WRITE_VARIANTS = 4;
void LB_InitWrites();
bool LB_WriteStats(int controller);
bool LB_WriteAll(int controller);
// The row of a write variant from the stats (values unset 0x7fffffff): the number of columns
// filled.
int LB_FillRowFromStats(int controller, const LeaderboardDef* def, LbRow* row, int variant, uint64_t playerId);
// Whether a cached own row of the row's leaderboard exists with a rating below the row's.
bool LB_IsBetterRating(const LbRow* row);
// The variants' rows folded into the cached row of the track (smaller, larger, sum, new):
// false, nothing to write, without a cached row or a rating.
bool LB_CombineWithCachedRow(int controller, uint64_t playerId, const LeaderboardDef* def, LbRow* row, int track);
bool LB_IsWriteAllowed(int controller);
// Rows of another module, as a task of type 7 to 15: true when one of that type is already
// under way for the controller, or when this one is.
bool LB_WriteRowsForController(int controller, uint32_t leaderboardId, uint32_t taskType, LbRow* const* rows,
                               uint32_t count, uint8_t writeType);
// Blocks for at most a second while end-of-match writes are under way.
void LB_WaitForWrites();
// The finished tasks of the types in the mask handled and released.
void LB_PumpTasks(uint32_t typeMask);
// The online frame's share: the tasks, then a pending own-row read.
void LB_Frame();
int LB_GetExclusionCountForTest();
void LB_ResetWritesForTest();
void LB_ResetPrecacheForTest();
// The module's one state record, as the last read left it.
LbReadResult* LB_GetReadResult();
// The task set "LB_Init", the five settings, and the record back to no leaderboard.
void LB_Init();
struct OnlineTaskSet;
OnlineTaskSet* LB_GetTaskSet();
// The write of caller rows (one service call, task type LB_TASK_WRITE_ROWS); true when it is
// under way. The rows are sent as they are when the call starts.
constexpr uint32_t LB_TASK_WRITE_ROWS = 6;
constexpr uint32_t LB_WRITE_ROWS_MAX = 32;  // more rows in one write are refused
bool LB_WriteRows(int controller, LbRow* const* rows, uint32_t count);
// Whether such a write is still under way; a finished one is released here.
bool LB_IsWritePending();
// Makes the named definition current (none when no definition has that name) and raises the
// copy's ids by the named track when the leaderboard has it and it is not a prestige track.
void LB_Open(const char* name, const char* trackName);
// The named definition as it is, with a refresh asked for.
void LB_OpenByName(const char* name);
// Back to no leaderboard, a refresh requested, the filter settings to "none"/0.
void LB_Clear();
// A refresh, after a read delay of 500 ms.
void LB_RequestRefresh();
// Rows to show: 0 while updating, the page's rows for filters 1 to 5, else the whole board's.
uint32_t LB_GetPlayerCount(int localClient);
void LB_SetCurrentIndex(int localClient, int index);
// The selected row and the list's top row for that many visible rows (centred on the player
// once after a read that asked for it).
void LB_UpdateScroll(int visibleRows, int* current, int* top);
// The custom column names a read of a custom definition sends; valid until the next call.
int LB_BuildCustomColumnNames(const LeaderboardDef* def, const char* const** names);
// The read machine the menus poll: starts the read the paging state, the settings or the
// refresh interval call for, at most one at a time and never before nextReadTime; returns the
// state record.
LbReadResult* LB_ReadRefresh(int localClient, int position);
// A read task's poll (task types 0 to 2): the page taken from a finished answer, the task
// released; the task's result.
constexpr uint32_t LB_TASK_READ_PLAYERS = 0;
constexpr uint32_t LB_TASK_READ_OWN_ROW = 1;
constexpr uint32_t LB_TASK_READ_RANKS = 2;
constexpr int LB_READ_IDS_MAX = 100;     // players one read by list asks for
constexpr int LB_READ_TIMEOUT_SECONDS = 20;
int LB_OnReadComplete(OnlineTask* task);
// The names of the page's linked players, when the definition shows them (task type 5).
void LB_RequestLinkedNames(int controller);
int LB_OnLinkedNames(OnlineTask* task);
// "leaderboard_refresh" and the reading popup left, once nothing is in flight.
void LB_NotifyRefresh(int controller);
void LB_CancelTasks(int controller);
// The linked-player name of that id in the last names answer; null when absent.
const char* LB_GetLinkedName(uint64_t playerId);

// The menus sit above this module: they hand in the events and popups a read shows. Without
// them a read runs unseen.
constexpr char LB_READING_POPUP[] = "popup_gettinglb";
struct LbUiHooks {
  void (*sendEvent)(int localClient, const char* name);
  void (*openPopup)(int localClient, const char* name);
  void (*leavePopup)(int localClient, const char* name);
  bool (*isPopupOpen)(int localClient, const char* name);
};
void LB_SetUiHooks(const LbUiHooks& hooks);
// A page row's cell: "" while updating, with no definition or column, and for rows outside
// the page; an icon cell gives "" and its material through icon.
const char* LB_GetCellText(int localClient, int row, const LbColumnDef* column, const Material** icon);
// The local player's cell, from the page when the player is on it, else from the row last
// seen on this leaderboard; unranked: the name column says so and the others are empty.
const char* LB_GetPlayerCellText(int localClient, const LbColumnDef* column, const Material** icon);
// The same by shown column index (the social columns past the end for "facebook_friends").
const char* LB_GetValue(int localClient, int row, int columnIndex, const Material** icon);
const char* LB_GetPlayerValue(int localClient, int columnIndex, const Material** icon);
// The linked player of a row: values 7 (high half) and 8 (low half).
uint64_t LB_GetLinkedPlayerId(const LbRow* row);

// Tests: the record back to the start.
void LB_ResetForTest();
