/*
 * Answers -1, for no member, whatever the party and address.
 */
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_session.h"

int Party_FindMemberByAddress(PartyData*, const NetAdr&) {
  return -1;
}
