#pragma once
// The leaderboard module: one current leaderboard for the whole UI, its paging state and the
// one read result the leaderboard screen pages through.

#include <cstdint>

struct Material;

constexpr int LB_PAGE_ROWS_MAX = 100;     // rows one read holds
constexpr int LB_COLUMN_COUNT_MAX = 16;   // columns a definition shows
constexpr int LB_CELL_TEXT_SIZE = 163;    // a cell's text, 162 characters
constexpr int LB_DEF_NAME_SIZE = 64;
constexpr int LB_TRACK_COUNT = 8;
constexpr uint32_t LB_FILTER_UNSET = 6;   // the last read's filter kind before any read

// The filter-kind and filter-parameter settings a read compares with the last one's.
constexpr uint32_t LB_DVAR_FILTER = 0x98266FCA;
constexpr uint32_t LB_DVAR_GROUP = 0x1E512795;

struct LeaderboardDef {
  char name[LB_DEF_NAME_SIZE];
  uint32_t id, customId;  // the two leaderboard ids
  uint32_t trackMask;     // bit i: the time filter of index i is supported
  int32_t columnCount;
};

// A page row: the player's id and the texts (or icons) of its cells.
struct LeaderBoardRow {
  uint64_t playerId;
  char cells[LB_COLUMN_COUNT_MAX][LB_CELL_TEXT_SIZE];
  const Material* icons[LB_COLUMN_COUNT_MAX];
};

struct LbReadResult {
  LeaderBoardRow rows[LB_PAGE_ROWS_MAX];
  uint32_t rowCount, totalCount;
  const LeaderboardDef* def;  // null: no current leaderboard
  LeaderboardDef working;     // the opened copy, its ids raised by the time filter
  uint32_t offset;            // rank position of rows[0]
  uint32_t currentIndex;      // the highlighted row, an absolute rank position
  uint8_t refreshRequested, updating;
  uint32_t filter;            // filter kind of the last read
  LeaderBoardRow ownRow;      // the local player's own row
  bool ownRowValid;
};

// Not built yet: the leaderboards the match will write, precached from the three texts the
// server names them in.
void LB_LoadPrecacheTable(const char* first, const char* second, const char* third);
// Not built yet: the module's one state record, as the last read left it.
LbReadResult* LB_GetReadResult();
// Not built yet: makes the named definition current (none when no definition has that name)
// and applies the time filter of that name to the working copy's ids.
void LB_Open(const char* name, const char* filterName);
// Not built yet: back to no leaderboard, a refresh requested, the filter settings to "none"/0.
void LB_Clear();
// Not built yet: lets the module start a read when the paging state calls for one (there is no
// online service to read from); returns the state record.
LbReadResult* LB_ReadRefresh(int localClient, int position);
// Not built yet: the current read's row count (0 while updating).
int LB_GetRowCount(int localClient);
// Not built yet: the text of a cell at an absolute row position and a visible column; an icon
// cell hands its material back through icon. "" outside the current page and its columns.
const char* LB_GetCellText(int localClient, int row, int column, const Material** icon);
// Not built yet: the local player's own value for a column; "" when not known.
const char* LB_GetPlayerCellText(int localClient, int column, const Material** icon);

// Tests: the definitions LB_Open finds (kept by the caller), and the record back to the start.
void LB_SetDefinitionsForTest(const LeaderboardDef* defs, int count);
void LB_ResetForTest();
