// Registration of shell shocks (a configstring slot and its parameter record, read from the
// shock file or the default one) and overlay materials; both only while the level starts.
#include "game/script/gsc_precache_shock.h"

#include "bgame/bg_shellshock.h"
#include "core/platform/com_error.h"
#include "game/g_configstring.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "script/scr_vm.h"

namespace {

const char* GScr_NameArg() {
  const char* name = Scr_GetString(0);
  return name ? name : "";
}

bool GScr_LevelInitialising() {
  if (G_GetLevel()->initializing) return true;
  Scr_Error();
  return false;
}

}  // namespace

void GScr_PrecacheShellShock() {
  const char* name = GScr_NameArg();
  if (!GScr_LevelInitialising()) return;
  const int slot = G_ShellShockIndex(name);
  // The file, else the default shock; neither is a broken content set.
  if (!BG_LoadShellshockFile(name)) {
    Com_Error(ERR_DROP, "\x1f" "couldn't find shell shock '%s' -- see console\n", name);
  }
  BG_SetShellshockParmsFromSettings(BG_GetShellshockParms(slot));
}

void GScr_PrecacheOverlayMaterial() {
  const char* name = GScr_NameArg();
  if (GScr_LevelInitialising()) G_ScreenMaterialIndex(name);
}
