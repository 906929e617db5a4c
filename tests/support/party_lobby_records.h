#pragma once
// Fills the real party records (0 the lobby, 1 the private party) as a lobby reader test needs
// them: in use, hosting, running, the lobby state, migration and the members, written in the
// readers' terms, with the answers of the stand-ins beside them (the lobby's server, joins and
// session, the restart's state).

#include <cstdint>
#include <cstddef>
#include <cstring>

#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_restart.h"

struct PartyTestRecord {
  PartyLobbyMember members[PARTY_MAX_MEMBERS] = {};
  // The lobby's server, joins and session (the matchmaking stand-in's, read for the lobby), the
  // record's state, its start flags and whether the host is a member (the restart stand-in's,
  // read for the private party).
  bool serverAssigned = false, acquiredServer = false, recentJoiner = false;
  bool sessionSetUp = false, sessionBusy = false;
  int dataCentre = 0;
  int partyState = 0;
  bool startFlags[2] = {};
  bool hostInParty = false;
  bool votePassed = false;
  uint32_t localVote = 0;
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

template <size_t N>
inline void PartyTest_CutText(char (&to)[N], const char* from) {
  const size_t n = strnlen(from, N - 1);
  memcpy(to, from, n);
  to[n] = '\0';
}

// A member in the readers' terms into a slot of the record; tags and names past the record's
// fields are cut.
inline void PartyTest_PutMember(PartyData* party, int slot, const PartyLobbyMember& v) {
  PartyMember& m = party->members[slot];
  Party_ClearMemberSlot(&m);
  PartyMemberInfo& info = m.info;
  m.status = v.status;
  PartyTest_CutText(info.name, v.name);
  m.xuid = v.playerId;
  m.team = v.team;
  info.rank = v.rank;
  info.prestige = v.prestige;
  info.rankB = v.alienRank;
  info.prestigeB = v.alienPrestige;
  info.clanLevel = static_cast<uint32_t>(v.clanLevel);
  info.clanTagMode = v.clanTagType;
  PartyTest_CutText(info.clanTag, v.clanTag);
  info.byteC = v.customRankIcon;
  m.score = v.stats.kills;
  m.score2 = v.stats.deaths;
  info.stats[0] = v.stats.statId;
  info.stats[1] = static_cast<uint32_t>(v.stats.ratio1000);
  info.stats[2] = static_cast<uint32_t>(v.stats.wins);
  info.stats[3] = static_cast<uint32_t>(v.stats.losses);
  info.stats[4] = static_cast<uint32_t>(v.stats.accuracy1000);
  info.stats[5] = v.stats.secondsPlayed;
  memcpy(info.blobA, v.kills, sizeof(info.blobA));
  memcpy(info.blobB, v.deaths, sizeof(info.blobB));
  memcpy(info.costume, v.costume, sizeof(info.costume));
  info.trzSpectator = v.trzSpectator;
  info.hasHeadset = v.headset;
  info.cardId = static_cast<uint64_t>(v.background) << 32 | v.patch;
  info.hasExtra = v.loadoutPresent;
  info.extra.a[0] = static_cast<uint16_t>(v.primaryWeapon);
  info.extra.a[1] = static_cast<uint16_t>(v.secondaryWeapon);
}

// Null empties the record (fresh, not in use).
inline void PartyTest_SetRecord(int instance, const PartyTestRecord* record) {
  PartyData* party = Party_GetInstance(instance);
  if (!party) return;
  if (instance == PARTY_LOBBY_INSTANCE) {
    Party_InitLobbyInstance();
  } else {
    Party_InitPartyInstance();
  }
  if (instance == PARTY_LOBBY_INSTANCE) {
    PartyMatchmakingStandIn& mm = *Party_GetMatchmakingStandIn();
    mm = {};
    if (record) {
      mm.serverAssigned = record->serverAssigned;
      mm.acquiredServer = record->acquiredServer;
      mm.recentJoiner = record->recentJoiner;
      mm.sessionSetUp = record->sessionSetUp;
      mm.sessionBusy = record->sessionBusy;
      mm.dataCentre = record->dataCentre;
    }
  } else {
    PartyRestartStandIn& rs = *Party_GetRestartStandIn();
    rs = {};
    if (record) {
      rs.partyState = record->partyState;
      rs.startFlags[0] = record->startFlags[0];
      rs.startFlags[1] = record->startFlags[1];
      rs.hostInParty = record->hostInParty;
    }
  }
  if (!record) return;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; ++slot) PartyTest_PutMember(party, slot, record->members[slot]);
  party->votePassed = record->votePassed;
  party->localVote = record->localVote;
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

// A member as the test changes it in place: the record's fields under the readers' names (the
// loadout's flag and weapons are the optional block's). Assigning a whole member writes them all.
struct PartyTestStatsRef {
  uint16_t& kills;
  uint32_t &deaths, &statId, &ratio1000, &wins, &losses, &accuracy1000, &secondsPlayed;
  PartyTestStatsRef& operator=(const PartyMemberStats& s) {
    kills = s.kills;
    deaths = s.deaths;
    statId = s.statId;
    ratio1000 = static_cast<uint32_t>(s.ratio1000);
    wins = static_cast<uint32_t>(s.wins);
    losses = static_cast<uint32_t>(s.losses);
    accuracy1000 = static_cast<uint32_t>(s.accuracy1000);
    secondsPlayed = s.secondsPlayed;
    return *this;
  }
};
struct PartyTestMemberRef {
  PartyData* party;
  int slot;
  uint8_t& status;
  char (&name)[PARTY_NAME_SIZE];
  uint64_t& playerId;
  uint32_t &team, &rank, &prestige, &alienRank, &alienPrestige, &clanLevel;
  uint8_t& clanTagType;
  char (&clanTag)[PARTY_TAG_SIZE];
  uint8_t& customRankIcon;
  PartyTestStatsRef stats;
  uint8_t (&kills)[PARTY_KD_GAMES];
  uint8_t (&deaths)[PARTY_KD_GAMES];
  uint32_t (&costume)[PARTY_COSTUME_CATEGORIES];
  uint32_t& trzSpectator;
  uint8_t& headset;
  uint64_t& cardId;
  uint8_t& loadoutPresent;
  uint16_t &primaryWeapon, &secondaryWeapon;
  PartyTestMemberRef& operator=(const PartyLobbyMember& v) {
    PartyTest_PutMember(party, slot, v);
    return *this;
  }
};
inline PartyTestMemberRef PartyTest_MemberRef(int instance, int slot) {
  PartyData* p = Party_GetInstance(instance);
  PartyMember& m = p->members[slot];
  PartyMemberInfo& i = m.info;
  return {p, slot, m.status, i.name, m.xuid, m.team, i.rank, i.prestige, i.rankB, i.prestigeB, i.clanLevel,
          i.clanTagMode, i.clanTag, i.byteC,
          {m.score, m.score2, i.stats[0], i.stats[1], i.stats[2], i.stats[3], i.stats[4], i.stats[5]}, i.blobA, i.blobB,
          i.costume, i.trzSpectator, i.hasHeadset, i.cardId, i.hasExtra, i.extra.a[0],
          i.extra.a[1]};
}
struct PartyTestMembers {
  int instance;
  PartyTestMemberRef operator[](int slot) const { return PartyTest_MemberRef(instance, slot); }
};

// A record as the test changes it in place: the real record's fields and the stand-ins' answers
// beside them, under the names a filled record uses.
struct PartyTestFields {
  uint32_t &inParty, &hosting, &running;
  int8_t &hostSlot, &nominee;
  uint32_t &hostReadyTime, &matchStartTime, &flags, &intermissionEndTime, &migrationStartTime, &trzRules;
  uint8_t &matchStartAllowed, &migrating;
  uint32_t (&localTrzSpectator)[PARTY_TRZ_CONTROLLERS];
  PartyTestMembers members;
  uint8_t& votePassed;
  uint32_t& localVote;
  bool &serverAssigned, &acquiredServer, &recentJoiner, &sessionSetUp, &sessionBusy;
  int& dataCentre;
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
  PartyMatchmakingStandIn* mm = Party_GetMatchmakingStandIn();
  PartyRestartStandIn* rs = Party_GetRestartStandIn();
  return {{p->inUse, p->hosting, p->running, p->hostSlot, p->migration.nominee, p->hostReadyTime, p->countdownEndTime, p->lobbyState,
           p->intermissionEndTime, p->migration.startTime, p->trzRules, p->matchStartAllowed, p->migration.migrating,
           p->localTrzSpectator, {instance}, p->votePassed, p->localVote, mm->serverAssigned, mm->acquiredServer,
           mm->recentJoiner, mm->sessionSetUp, mm->sessionBusy, mm->dataCentre, rs->partyState, rs->startFlags,
           rs->hostInParty}};
}

// The player joins the private party (which comes into use) in a free slot, or leaves it.
inline void PartyTest_SetPlayerInParty(uint64_t playerId, bool inParty) {
  PartyData* priv = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  bool placed = !inParty, anyUsed = false;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; ++slot) {
    PartyMember& m = priv->members[slot];
    if (!inParty && m.xuid == playerId) Party_ClearMemberSlot(&m);
    if (!placed && m.status == PARTYSTATUS_EMPTY) {
      Party_ClearMemberSlot(&m);
      m.status = PARTYSTATUS_PRESENT;
      m.xuid = playerId;
      placed = true;
    }
    anyUsed = anyUsed || Party_IsMemberSlotUsed(priv, slot);
  }
  priv->inUse = anyUsed ? 1 : 0;
}
