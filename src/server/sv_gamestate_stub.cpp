#include "server/sv_gamestate.h"

#include <cstring>

#include "playerdata/player_data.h"
#include "server/server.h"
#include "server/sv_client_state.h"
#include "server/sv_drop.h"

// Not built yet: the slot is primed and the game-state message number taken, but no message is
// written; a client without all its stats is dropped.
void SV_SendClientGameState(ServerClient* client) {
  const uint32_t expected = PlayerData_GetStatPacketMask() & SV_ALL_STAT_PACKETS;
  if (client->clientKind == SV_CLIENT_KIND_BOT) {
    memset(client->stats, 0, sizeof(client->stats));
    client->statPacketsReceived = expected;
  }
  if (expected & ~client->statPacketsReceived) {
    SV_DropClient(client, "EXE_NEEDSTATS", true);
    return;
  }
  client->pureState = SV_PURE_UNCHECKED;
  if (client->state < CS_PRIMED) client->state = CS_PRIMED;
  client->gamestateMessageNum = static_cast<int32_t>(client->netchan.outgoingSequence);
}

// Not built yet: every content list is taken as consistent.
void SV_CheckPureList(ServerClient* client) {
  if (client->pureState != SV_PURE_INCONSISTENT) client->pureState = SV_PURE_CONSISTENT;
}
void SV_CheckFastFileChecksums(ServerClient* client) {
  if (client->pureState != SV_PURE_INCONSISTENT) client->pureState = SV_PURE_CONSISTENT;
}
// Not built yet: there is no player-data definition to open a cursor with.
int SV_GetClientPlayerDataState(int, int, void*) { return 0; }
