#pragma once
// The listen server of this process as the network tests start it: the engine's settings and
// server commands, then a running game with every record empty, no client and no migration.

#include <cstdint>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "script/scr_variable_local.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_configstring.h"
#include "server/sv_init.h"
#include "server/sv_migration.h"
#include "support/script_strings_reset.h"

inline void TestServer_InitSettings() {
  Dvar_Init();
  Com_InitDvars();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  SV_Init();
}

inline void TestServer_Start(int32_t time) {
  TestResetScriptStrings();
  Scr_ResetObjectsForTest();
  memset(&g_svs, 0, sizeof(g_svs));
  memset(&g_sv, 0, sizeof(g_sv));
  SV_InitClientSlots();
  SV_InitConfigstrings();
  SV_SetMigrationForTest(false, 0);
  g_sv.state = SS_GAME;
  g_sv.runFlag = 1;
  g_svs.time = time;
  g_sv.targetTime = time;
  g_sv.checksumFeed = 0x5EED1234;
}
