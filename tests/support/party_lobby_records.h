#pragma once
// Fills the real party records (0 the lobby, 1 the private party) as a lobby reader test needs
// them: in use, hosting, running, the lobby state and migration; the members still go to the
// stand-in beside them.

#include <cstdint>

#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"

struct PartyTestRecord : PartyRecordForTest {
  bool inParty = false, hosting = false, running = false;
  bool migrating = false, trzRules = false;
  int hostSlot = 0;
  uint32_t hostReadyTime = 1;  // hosts are ready unless a test says otherwise
  int32_t matchStartTime = 0;  // the countdown's end
  uint32_t flags = 0;
  int32_t intermissionEndTime = 0;
  int32_t migrationStartTime = 0;
  bool makeHostPending = false;
  bool matchStartAllowed = false;
  uint32_t localTrzSpectator[PARTY_TRZ_CONTROLLERS] = {};
};

// Null empties the record (fresh, not in use).
inline void PartyTest_SetRecord(int instance, const PartyTestRecord* record) {
  PartyData* party = Party_GetInstance(instance);
  if (!party) return;
  if (instance == PARTY_LOBBY_INSTANCE) {
    Party_InitLobbyInstance();
  } else {
    Party_InitPartyInstance();
  }
  Party_SetRecordForTest(instance, record);
  if (!record) return;
  party->inUse = record->inParty;
  party->hosting = record->hosting;
  party->running = record->running;
  party->hostSlot = static_cast<int8_t>(record->hostSlot);
  party->hostReadyTime = record->hostReadyTime;
  party->countdownEndTime = static_cast<uint32_t>(record->matchStartTime);
  party->lobbyState = record->flags;
  party->intermissionEndTime = static_cast<uint32_t>(record->intermissionEndTime);
  party->matchStartAllowed = record->matchStartAllowed;
  party->trzRules = record->trzRules;
  for (int c = 0; c < PARTY_TRZ_CONTROLLERS; ++c) party->localTrzSpectator[c] = record->localTrzSpectator[c];
  party->migration.migrating = record->migrating;
  party->migration.startTime = static_cast<uint32_t>(record->migrationStartTime);
  if (record->makeHostPending) party->migration.nominee = static_cast<int8_t>(record->hostSlot);
}

// This machine hosts the lobby (in use and running), or no longer does (then not running, still
// in use if it was); the lobby in use or not.
inline void PartyTest_SetLobbyHosting(bool hosting) {
  PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  lobby->hosting = lobby->running = hosting;
  if (hosting) lobby->inUse = 1;
}
inline void PartyTest_SetLobbyInParty(bool inParty) { Party_GetInstance(PARTY_LOBBY_INSTANCE)->inUse = inParty; }

// A record as the test changes it in place: the real record's fields and the stand-in's
// members beside them, under the names a filled record uses.
struct PartyTestFields {
  uint32_t &inParty, &hosting, &running;
  int8_t &hostSlot, &nominee;
  uint32_t &hostReadyTime, &matchStartTime, &flags, &intermissionEndTime, &migrationStartTime, &trzRules;
  uint8_t &matchStartAllowed, &migrating;
  uint32_t (&localTrzSpectator)[PARTY_TRZ_CONTROLLERS];
  bool& clientsUpToDate;
  PartyLobbyMember (&members)[PARTY_MAX_MEMBERS];
  bool &serverAssigned, &acquiredServer, &recentJoiner, &teamsReady;
  bool &votePassed, &voteCast, &sessionSetUp, &sessionBusy;
  int& dataCentre;
  int (&voteEntries)[2];
  int& partyState;
  bool (&startFlags)[2];
  bool& hostInParty;
};
struct PartyTestHandle {
  PartyTestFields fields;
  PartyTestFields* operator->() { return &fields; }
};
inline PartyTestHandle PartyTest_GetRecord(int instance) {
  PartyData* p = Party_GetInstance(instance);
  PartyRecordForTest* r = Party_GetRecordForTest(instance);
  return {{p->inUse, p->hosting, p->running, p->hostSlot, p->migration.nominee, p->hostReadyTime, p->countdownEndTime, p->lobbyState,
           p->intermissionEndTime, p->migration.startTime, p->trzRules, p->matchStartAllowed, p->migration.migrating,
           p->localTrzSpectator, r->clientsUpToDate, r->members, r->serverAssigned, r->acquiredServer, r->recentJoiner,
           r->teamsReady, r->votePassed, r->voteCast, r->sessionSetUp, r->sessionBusy, r->dataCentre, r->voteEntries,
           r->partyState, r->startFlags, r->hostInParty}};
}
