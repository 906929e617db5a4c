#include "game/g_client.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "server/sv_game.h"

constexpr uint32_t G_DVAR_PASSWORD = 0xB552A254;
constexpr uint32_t G_INFO_PASSWORD = 0x100A5EE4;

// Not built yet: only the password is checked (local clients need none).
const char* ClientConnect(int clientNum, uint16_t) {
  if (SV_IsLocalClient(clientNum)) return nullptr;
  const char* password = Dvar_GetStringByHash(G_DVAR_PASSWORD);
  if (!password[0] || !I_stricmp(password, "none")) return nullptr;
  char userinfo[1024];
  SV_GetUserinfo(clientNum, userinfo, sizeof(userinfo));
  return strcmp(Info_ValueForKey(userinfo, G_INFO_PASSWORD), password) ? "GAME_INVALIDPASSWORD" : nullptr;
}

// Not built yet: the game keeps nothing of the userinfo.
void ClientApplyUserinfo(int) {}
// Not built yet: nothing is spawned.
void ClientBeginPlay(int) {}
void ClientResumePlay(int) {}
// Not built yet: the game knows no client command.
bool ClientConsoleCommand(int) { return false; }

// Not built yet: nothing moves; the command time follows the command as a move would leave it.
void ClientRunUserCmd(int clientNum) {
  PlayerState* ps = SV_GetClientPlayerState(clientNum);
  if (!ps) return;
  UserCmd cmd;
  SV_GetLastUsercmd(clientNum, &cmd);
  ps->commandTime = cmd.serverTime;
}

void G_SetClientCommandTime(int, int32_t) {}
void G_NotifyWeaponSwitchInvalid(int, WeaponValue) {}
void G_SetClientTalkMask(int, uint32_t) {}
void G_SetClientAutoMantle(int, bool) {}
// Not built yet: the game has no weapons to register.
void G_RegisterWeapons() {}
void G_AttachConstStringHooks() {}
