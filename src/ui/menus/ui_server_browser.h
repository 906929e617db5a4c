#pragma once
// The old menus' server list as the Lua server browser reaches it: its menu script commands and
// the local server start. Its list feeder (2) holds no rows.

#include "ui/menus/ui_feeders.h"

constexpr int UI_SERVER_TEXT_SIZE = 64;

// Not built yet: runs one menu script command ("UpdateFilter", "RefreshServers",
// "JoinServer"); the item is the menu item the command runs for (may be empty).
void UI_RunMenuScript(int localClient, const char* script, const char* item);
// Not built yet: starts a local server on the map chosen in the menus (the "ui_mapname"
// setting): "wait ; wait ; map %s\n"; nothing when none is chosen.
void UI_StartServer(int localClient);

// Tests: what was asked of the list.
struct UIServerListForTest {
  int joins = 0, refreshes = 0, filterUpdates = 0;
};
UIServerListForTest* UI_GetServerListForTest();
