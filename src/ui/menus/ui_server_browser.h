#pragma once
// The old menus' server list as the Lua server browser reaches it: the list feeder, its menu
// script commands and the local server start.

struct Material;
struct itemDef;

constexpr float UI_FEEDER_SERVERS = 2.0f;
constexpr int UI_SERVER_COLUMNS = 8;
constexpr int UI_SERVER_TEXT_SIZE = 64;
constexpr int UI_MAX_SERVERS = 128;

// Not built yet: runs one menu script command ("UpdateFilter", "RefreshServers",
// "JoinServer"); the item is the menu item the command runs for (may be empty).
void UI_RunMenuScript(int localClient, const char* script, const char* item);
// Not built yet: a feeder's row count, the text of a cell (null outside the list) and the
// selection of a row.
int UI_FeederCount(int localClient, float feeder);
const char* UI_FeederItemText(int localClient, const void* menu, float feeder, int row, int column);
void UI_FeederSelection(int localClient, float feeder, int row);
// Not built yet: a row's image (none), a cell's colour and a row's background (the item's own
// colours), whether a row can be activated (always) and whether the feeder took the activation
// (never); the clamp keeps the item's cursor inside the feeder's rows.
const Material* UI_FeederItemImage(int localClient, float feeder, int row);
void UI_FeederItemColor(int localClient, const itemDef* item, float feeder, int row, int column, float* color,
                        bool selected);
void UI_FeederRowBackground(int localClient, const itemDef* item, float feeder, int row, float* color);
bool UI_FeederItemEnabled(int localClient, float feeder, int row);
int UI_FeederItemActivate(int localClient, float feeder, int row);
void UI_FeederClampCursor(int localClient, itemDef* item);
// Not built yet: starts a local server on the map chosen in the menus (the "ui_mapname"
// setting): "wait ; wait ; map %s\n"; nothing when none is chosen.
void UI_StartServer(int localClient);

// Tests: the servers the list holds and what was asked of the list.
struct UIServerListForTest {
  int count = 0;
  char cells[UI_MAX_SERVERS][UI_SERVER_COLUMNS][UI_SERVER_TEXT_SIZE] = {};
  int selectedRow = -1;
  int joins = 0, refreshes = 0, filterUpdates = 0;
};
UIServerListForTest* UI_GetServerListForTest();
