/*
 * Records a kick in the client's slot for later handling, or removes the party member directly
 * when the slot is free and has no packet time.
 */
#include "server/sv_client_kick.h"

#include "online/party/party_lobby.h"
#include "server/server.h"

void SV_RequestKick(int clientNum, int kind, const char* reason) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return;
  ServerClient* client = &g_svs.clients[clientNum];
  if (client->state == CS_FREE && client->lastPacketTime == 0) {
    if (PartyData* party = Party_GetLobbyParty()) Party_RemoveMember(party, clientNum, kind != 3, reason);
    return;
  }
  client->kickKind = static_cast<uint32_t>(kind);
}
