#pragma once
// Feeders: the data sources behind the old menus' list boxes. A list box names its feeder by a
// number (the item's special value, compared as a float); these functions dispatch the row
// count, the cells, the colours and what a selection or an activation does.

#include <cstdint>

struct Material;
struct itemDef;

constexpr float UI_FEEDER_SERVERS = 2.0f;
constexpr float UI_FEEDER_MAPS = 3.0f;
constexpr float UI_FEEDER_INGAME_PLAYERS = 6.0f;
constexpr float UI_FEEDER_LOBBY_MEMBERS = 17.0f;
constexpr float UI_FEEDER_SEARCHING = 18.0f;
constexpr float UI_FEEDER_MUTE_LIST = 19.0f;
constexpr float UI_FEEDER_PARTY_MEMBERS = 23.0f;
constexpr float UI_FEEDER_PLAYLISTS = 24.0f;
constexpr float UI_FEEDER_PLAYLIST_COUNT = 25.0f;
constexpr float UI_FEEDER_LEADERBOARD = 26.0f;
constexpr float UI_FEEDER_MY_TEAM = 27.0f;
constexpr float UI_FEEDER_ENEMY_TEAM = 28.0f;
constexpr float UI_FEEDER_FRIENDS = 29.0f;
constexpr float UI_FEEDER_RECENT_PLAYERS = 31.0f;
constexpr float UI_FEEDER_SOCIAL_FRIENDS = 33.0f;
constexpr float UI_FEEDER_CLAN_MEMBERS = 34.0f;
constexpr float UI_FEEDER_LEADERBOARD_PLACEHOLDER = 35.0f;

// The in-game player lists rebuild at most this often.
constexpr int UI_PLAYER_LIST_REFRESH_MS = 3000;

// Selection variables of the map list: the selected arena (sorted index) and its copy.
constexpr uint32_t UI_DVAR_MAP_SELECTION = 0x8775B545;
constexpr uint32_t UI_DVAR_MAP_INDEX = 0x7608DFAE;
constexpr uint32_t UI_DVAR_GAMETYPE_INDEX = 0xEFA046D9;

int UI_FeederCount(int localClient, float feeder);
// The text of a cell ("" when none); an image cell stores its material in handle instead
// (handle may be null). item may be null (the Lua lobby library).
const char* UI_FeederItemText(int localClient, const itemDef* item, float feeder, int row, int column,
                              const Material** handle = nullptr);
const Material* UI_FeederItemImage(int localClient, float feeder, int row);
void UI_FeederItemColor(int localClient, const itemDef* item, float feeder, int row, int column, float* color,
                        bool selected);
void UI_FeederRowBackground(int localClient, const itemDef* item, float feeder, int row, float* color);
void UI_FeederSelection(int localClient, float feeder, int row);
bool UI_FeederItemEnabled(int localClient, float feeder, int row);
// Nonzero when the feeder took the activation, so that the item's own script does not run.
int UI_FeederItemActivate(int localClient, float feeder, int row);
// Keeps the cursor inside the current rows and on the feeder's selection; called before painting
// and after keys, since a list's count can change between the two.
void UI_FeederClampCursor(int localClient, itemDef* item);
// "count", "selection", "start" and "enabled" of a list box item; false for other names.
bool UI_FeederProperty(int localClient, const itemDef* item, const char* name, float* value);
// The selected row's pulse: red, green and blue times 1 + 0.3 sin(real time / 80), alpha 1.
void UI_PulseColor(float* color);

// Marks the arenas listed for the selected game type; the number listed.
int UI_MarkMapsForGameType();
// The sorted arena index of a listed row, -1 when none.
int UI_MapRowToArena(int row);

// Tests: a feeder number outside the engine's table whose rows a test scripts, and the last row
// it was told was selected.
constexpr float UI_FEEDER_FIXTURE_FOR_TEST = 99.0f;
constexpr int UI_FIXTURE_MAX_ROWS = 128;
constexpr int UI_FIXTURE_COLUMNS = 8;
constexpr int UI_FIXTURE_TEXT_SIZE = 64;
struct UIFeederFixtureForTest {
  int count = 0;
  char cells[UI_FIXTURE_MAX_ROWS][UI_FIXTURE_COLUMNS][UI_FIXTURE_TEXT_SIZE] = {};
  int selectedRow = -1;
  int activations = 0;
  bool consumeActivation = false;
};
UIFeederFixtureForTest* UI_GetFeederFixtureForTest();
