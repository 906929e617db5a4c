#include "ui/menus/ui_server_browser.h"

#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "server/sv_maplist.h"
#include "ui/menus/ui_menu_def.h"

namespace {
UIServerListForTest s_servers;

bool IsServerFeeder(float feeder) { return feeder == UI_FEEDER_SERVERS; }
}  // namespace

// Not built yet: no server list is ever fetched; the commands are counted for tests.
void UI_RunMenuScript(int, const char* script, const char*) {
  if (!script) return;
  if (strcmp(script, "UpdateFilter") == 0) s_servers.filterUpdates++;
  if (strcmp(script, "RefreshServers") == 0) s_servers.refreshes++;
  if (strcmp(script, "JoinServer") == 0 && s_servers.selectedRow >= 0) s_servers.joins++;
}

int UI_FeederCount(int, float feeder) { return IsServerFeeder(feeder) ? s_servers.count : 0; }

const char* UI_FeederItemText(int, const void*, float feeder, int row, int column) {
  if (!IsServerFeeder(feeder) || row < 0 || row >= s_servers.count || row >= UI_MAX_SERVERS || column < 0 ||
      column >= UI_SERVER_COLUMNS) {
    return nullptr;
  }
  return s_servers.cells[row][column];
}

void UI_FeederSelection(int, float feeder, int row) {
  if (IsServerFeeder(feeder)) s_servers.selectedRow = row >= 0 && row < s_servers.count ? row : -1;
}

const Material* UI_FeederItemImage(int, float, int) { return nullptr; }

void UI_FeederItemColor(int, const itemDef* item, float, int, int, float* color, bool) {
  memcpy(color, item->window.foreColor, sizeof(item->window.foreColor));
}

void UI_FeederRowBackground(int, const itemDef* item, float, int, float* color) {
  memcpy(color, item->window.backColor, sizeof(item->window.backColor));
}

bool UI_FeederItemEnabled(int, float, int) { return true; }
int UI_FeederItemActivate(int, float, int) { return 0; }

void UI_FeederClampCursor(int localClient, itemDef* item) {
  const int rows = UI_FeederCount(localClient, item->special);
  int& cursor = item->cursorPos[localClient];
  if (cursor >= rows) cursor = rows - 1;
  if (cursor < 0) cursor = 0;
}

void UI_StartServer(int localClient) {
  const char* map = Dvar_FindByHash(MAPLIST_DVAR_UI_MAPNAME) ? Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME) : "";
  if (!map || !map[0]) return;
  char text[UI_SERVER_TEXT_SIZE + 32];
  snprintf(text, sizeof(text), "wait ; wait ; map %.63s\n", map);
  CmdBuf_AddText(localClient, text);
}

UIServerListForTest* UI_GetServerListForTest() { return &s_servers; }
