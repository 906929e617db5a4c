#include "server/sv_drop.h"

#include <cstdio>

#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "script/scr_variable.h"
#include "server/server.h"
#include "server/sv_client_kick.h"
#include "server/sv_client_state.h"
#include "server/sv_commands.h"
#include "server/sv_main.h"

// Not built yet: the slot becomes a zombie (a migrated one free) and the client is told; no
// announcement, no game, platform or party bookkeeping.
void SV_DropClient(ServerClient* client, const char* reason, bool tell) {
  if (client->state == CS_ZOMBIE) return;
  client->pendingDropReason = nullptr;
  const int32_t oldState = client->state;
  SV_FreeClient(client, reason);
  if (oldState == CS_MIGRATED) {
    client->state = CS_FREE;
    tell = false;
  } else {
    client->state = CS_ZOMBIE;
  }
  if (!tell) return;
  if (oldState != CS_ACTIVE) {
    char text[1100];
    snprintf(text, sizeof(text), "disconnect %s", reason);
    NET_OutOfBandPrint(NETSRC_SERVER, client->netchan.remoteAddress, text);
  } else {
    SV_SendServerCommand(client, 1, "%c \"%s\"", 'r', reason);
  }
}

// Not built yet: only the script object and the userinfo are released.
void SV_FreeClient(ServerClient* client, const char*) {
  client->priorState = 0;
  if (client->scriptId) Scr_RemoveRefToObject(client->scriptId);
  client->scriptId = 0;
  client->userinfo[0] = 0;
}

// Not built yet: nobody times out and no kick is carried out.
void SV_CheckTimeouts() {}
// Not built yet: there is no party or session to leave.
void SV_ClientLeaveParty(int, const char*, bool, bool) {}
// Not built yet: the match ends with the plain reason.
void SV_EndMatchAndKill() { SV_RequestKill("EXE_MATCHENDED"); }
// Not built yet: the slot is dropped with the reason, the client told.
void SV_DropClientNum(int clientNum, const char* reason) {
  if (clientNum >= 0 && clientNum < g_svs.clientCount) SV_DropClient(&g_svs.clients[clientNum], reason, true);
}
void SV_KickClientNum(int clientNum, int) {
  if (clientNum >= 0 && clientNum < g_svs.clientCount && g_svs.clients[clientNum].state >= CS_CONNECTED) {
    SV_DropClient(&g_svs.clients[clientNum], "EXE_PLAYERKICKED", true);
  }
}
