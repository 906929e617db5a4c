#pragma once
// The settings a shot reads, registered as the game and the server register them: damage,
// bullets, missiles, the team whiz-by, the 400 ms rewind limit and the position history.

#include "core/config/dvar.h"
#include "game/g_bullet.h"
#include "game/g_damage.h"
#include "game/g_missile.h"
#include "server/sv_init.h"

inline void GameTest_RegisterFireSettings() {
  G_RegisterDamageDvars();
  G_RegisterBulletDvars();
  G_RegisterMissileDvars();
  Dvar_RegisterInt(G_DVAR_TEAM_WHIZBY, "", 0, 0, 1, 0);
  Dvar_RegisterInt(SV_DVAR_ANTILAG_MAX, "sv_antilagMax", 400, 0, 400, 0);
  Dvar_RegisterInt(SV_DVAR_HISTORY_SOURCE, "sv_historySource", 1, 0, 1, 0);
  Dvar_RegisterBool(SV_DVAR_HISTORY_BONES, "sv_historyBones", false, 0);
}
