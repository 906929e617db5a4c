#include "ui/menus/ui_server_browser.h"

#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "server/sv_maplist.h"

namespace {
UIServerListForTest s_servers;
}  // namespace

// Not built yet: no server list is ever fetched; the commands are counted for tests. A join
// needs a selected server, and the list holds none.
void UI_RunMenuScript(int localClient, const char* script, const char*) {
  if (!script) return;
  if (strcmp(script, "UpdateFilter") == 0) s_servers.filterUpdates++;
  if (strcmp(script, "RefreshServers") == 0) s_servers.refreshes++;
  if (strcmp(script, "JoinServer") == 0 && UI_FeederCount(localClient, UI_FEEDER_SERVERS) > 0) s_servers.joins++;
}

void UI_StartServer(int localClient) {
  const char* map = Dvar_FindByHash(MAPLIST_DVAR_UI_MAPNAME) ? Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME) : "";
  if (!map || !map[0]) return;
  char text[UI_SERVER_TEXT_SIZE + 32];
  snprintf(text, sizeof(text), "wait ; wait ; map %.63s\n", map);
  CmdBuf_AddText(localClient, text);
}

UIServerListForTest* UI_GetServerListForTest() { return &s_servers; }
