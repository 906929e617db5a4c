#include "core/config/dvar.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"

// What kind of game runs: online, system link (LAN) or split screen, each a setting.
namespace {
// Set before its registrant ran (a setter called early), a setting is registered here with
// the registrant's default and no flags (the registrant adds its own), so that it stays a
// boolean.
void SetBool(uint32_t hash, const char* name, bool value) {
  Dvar* dvar = Dvar_FindByHash(hash);
  if (!dvar) dvar = Dvar_RegisterBool(hash, name, false, 0);
  Dvar_SetBool(dvar, value);
}
}  // namespace

bool Live_IsOnlineGame() { return Dvar_GetBoolByHash(LIVE_DVAR_ONLINE_GAME); }
void Live_SetOnlineGame(bool online) { SetBool(LIVE_DVAR_ONLINE_GAME, "live_onlineGame", online); }
bool Live_IsSystemLink() { return Dvar_GetBoolByHash(LIVE_DVAR_SYSTEM_LINK); }
void Live_SetSystemLink(bool on) { SetBool(LIVE_DVAR_SYSTEM_LINK, "systemlink", on); }
bool Live_IsSplitscreen() { return Dvar_GetBoolByHash(LIVE_DVAR_SPLITSCREEN); }
void Live_SetSplitscreen(bool on) { SetBool(LIVE_DVAR_SPLITSCREEN, "splitscreen", on); }
