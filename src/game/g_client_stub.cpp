#include "bgame/bg_player_entity.h"
#include "game/g_client.h"

// Not built yet: the game knows no client command.
bool ClientConsoleCommand(int) { return false; }
// Not built yet: the entity follows the player state and a playing client is networked.
void ClientFinishFrame(GameEntity* ent) {
  if (!ent->client) return;
  BG_PlayerStateToEntityState(&ent->client->ps, &ent->s, true);
  if (ent->client->sessionstate == G_SESSION_PLAYING) ent->svFlags &= static_cast<uint8_t>(~1u);
}
// Not built yet: the spectator does not move; its command time follows the command.
void G_SpectatorCommand(GameEntity* ent, const UserCmd* cmd) { ent->client->ps.commandTime = cmd->serverTime; }
void G_SetClientTalkMask(int, uint32_t) {}
void G_SetClientAutoMantle(int, bool) {}
// Not built yet: the game has no weapons to register.
void G_RegisterWeapons() {}
void G_AttachConstStringHooks() {}
