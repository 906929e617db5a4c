#include "server/sv_client_state.h"

#include "server/server.h"

// Not built yet: without the handshake no bot can connect.
GameEntity* SV_AddBot(const char*) { return nullptr; }
// Not built yet: the slot is freed at once.
void SV_DropClientNum(int clientNum, const char*) {
  if (clientNum >= 0 && clientNum < SV_MAX_CLIENTS) g_svs.clients[clientNum].state = CS_FREE;
}
void SV_KickClientNum(int clientNum, int) { SV_DropClientNum(clientNum, ""); }
// Not built yet: the slot moves on without messages.
void SV_SendClientGameState(ServerClient* client) { client->state = CS_PRIMED; }
void SV_ClientEnterWorld(ServerClient* client, const UserCmd* cmd) {
  client->lastUsercmd = *cmd;
  client->state = CS_ACTIVE;
}
