#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_user.h"

#include <cstdio>

// Not built yet: two records that tests fill; with neither in use there is no party, and every
// count is 0 ("no party, offline").
namespace {
constexpr int PARTY_INSTANCES = 2;
constexpr int PARTY_STAT_TEXT_SIZE = 32;
constexpr int PARTY_IN_PARTY_IDS = 18;

struct PartyStandIn {
  PartyRecordForTest records[PARTY_INSTANCES];
  PartyActionsForTest actions;
  uint64_t inPartyIds[PARTY_IN_PARTY_IDS];
  char statText[PARTY_STAT_TEXT_SIZE];
};
PartyStandIn s_party;

PartyRecordForTest* Rec(const PartyData* party) {
  for (PartyRecordForTest& r : s_party.records) {
    if (reinterpret_cast<const PartyData*>(&r) == party) return &r;
  }
  return nullptr;
}
bool IsPrivate(const PartyData* party) { return Rec(party) == &s_party.records[PARTY_PRIVATE_INSTANCE]; }

bool Present(const PartyData* party, const PartyMember& m) {
  return Party_IsMemberVisible(party, static_cast<int>(&m - Rec(party)->members));
}

bool InUse(const PartyData* party) {
  const PartyRecordForTest* r = Rec(party);
  return r && r->inParty;
}

// The slot of the position-th present member (of a team when team >= 0), -1 when none.
int SlotAt(const PartyData* party, int team, int position) {
  if (!InUse(party) || position < 0) return -1;
  const PartyRecordForTest* r = Rec(party);
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyMember& m = r->members[slot];
    if (!Present(party, m) || (team >= 0 && m.team != static_cast<uint32_t>(team))) continue;
    if (position-- == 0) return slot;
  }
  return -1;
}

bool Shown(const PartyData* party, const PartyMember* m) {
  const PartyRecordForTest* r = Rec(party);
  if (!m || r->signedOut) return false;
  return !r->hideStrangers || Live_IsLocalXuid(m->playerId) || Party_IsPlayerInParty(m->playerId);
}
}  // namespace

PartyData* Party_GetInstance(int instance) {
  if (instance < 0 || instance >= PARTY_INSTANCES) return nullptr;
  return reinterpret_cast<PartyData*>(&s_party.records[instance]);
}
bool Party_IsRunning(const PartyData* party) { return Rec(party) && Rec(party)->running; }
bool Party_IsInUse(const PartyData* party) { return InUse(party); }
bool Party_IsHosting(const PartyData* party) { return InUse(party) && Rec(party)->hosting; }
uint32_t Party_GetHostReadyTime(const PartyData* party) { return Rec(party) ? Rec(party)->hostReadyTime : 0; }
int Party_GetHostIndex(const PartyData* party) { return Rec(party) ? Rec(party)->hostSlot : 0; }
bool Party_IsHostSlot(const PartyData* party, int slot) { return InUse(party) && slot == Rec(party)->hostSlot; }

bool Party_IsPlayerInParty(uint64_t playerId) {
  if (playerId == 0) return false;
  for (uint64_t id : s_party.inPartyIds) {
    if (id == playerId) return true;
  }
  const PartyRecordForTest& priv = s_party.records[PARTY_PRIVATE_INSTANCE];
  if (!priv.inParty) return false;
  for (const PartyMember& m : priv.members) {
    if (m.playerId == playerId && PartyMember_IsSlotUsed(&m)) return true;
  }
  return false;
}
void Party_SetPlayerInPartyForTest(uint64_t playerId, bool inParty) {
  for (uint64_t& id : s_party.inPartyIds) {
    if (inParty ? id == 0 : id == playerId) {
      id = inParty ? playerId : 0;
      return;
    }
  }
}

int Party_CountTeamMembers(const PartyData* party, int team) {
  int count = 0;
  while (team >= 0 && SlotAt(party, team, count) >= 0) count++;
  return count;
}
const PartyMember* Party_GetMemberAtPosition(const PartyData* party, int position) {
  const int slot = SlotAt(party, -1, position);
  return slot >= 0 ? &Rec(party)->members[slot] : nullptr;
}
const PartyMember* Party_GetMember(const PartyData* party, int slot) {
  if (!InUse(party) || slot < 0 || slot >= PARTY_MAX_MEMBERS) return nullptr;
  return &Rec(party)->members[slot];
}
const PartyMember* Party_GetTeamMember(const PartyData* party, int, int team, int position) {
  const int slot = team >= 0 ? SlotAt(party, team, position) : -1;
  return slot >= 0 ? &Rec(party)->members[slot] : nullptr;
}
bool Party_CanShowMember(const PartyData* party, int, int position) {
  return Shown(party, Party_GetMemberAtPosition(party, position));
}
bool Party_CanShowTeamMember(const PartyData* party, int controller, int team, int position) {
  return Shown(party, Party_GetTeamMember(party, controller, team, position));
}
int Party_GetLocalPlayerTeam(const PartyData* party, int controller) {
  const int slot = Party_FindMemberByXuid(party, Live_GetXuid(controller));
  return slot >= 0 ? static_cast<int>(Rec(party)->members[slot].team) : 0;
}
bool Party_ShowPrivatePartyHostIcon(const PartyData* party, int position) {
  const PartyMember* m = Party_GetMemberAtPosition(party, position);
  const PartyData* priv = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  if (!m || !InUse(priv) || Party_CountPresentMembers(priv) < 2) return false;
  const PartyMember* host = Party_GetMember(priv, Rec(priv)->hostSlot);
  return host && host->playerId != 0 && host->playerId == m->playerId;
}
bool Party_ShowTeamMemberPrivatePartyHostIcon(const PartyData* party, int team, int position) {
  const int slot = SlotAt(party, team, position);
  if (slot < 0) return false;
  const PartyData* priv = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  if (!InUse(priv) || Party_CountPresentMembers(priv) < 2) return false;
  const PartyMember* host = Party_GetMember(priv, Rec(priv)->hostSlot);
  return host && host->playerId != 0 && host->playerId == Rec(party)->members[slot].playerId;
}

const char* PartyMember_GetStatText(const PartyMember* m, int stat) {
  char* t = s_party.statText;
  const PartyMemberStats& s = m->stats;
  switch (stat) {
    case 0: snprintf(t, PARTY_STAT_TEXT_SIZE, "%i", s.kills); break;
    case 1: snprintf(t, PARTY_STAT_TEXT_SIZE, "|"); break;
    case 2: snprintf(t, PARTY_STAT_TEXT_SIZE, "%i", s.deaths); break;
    case 5: snprintf(t, PARTY_STAT_TEXT_SIZE, "%0.3f", s.ratio1000 / 1000.0); break;
    case 8: snprintf(t, PARTY_STAT_TEXT_SIZE, "%0.3f", s.accuracy1000 / 1000.0); break;
    case 6: snprintf(t, PARTY_STAT_TEXT_SIZE, "%i", s.wins); break;
    case 7: snprintf(t, PARTY_STAT_TEXT_SIZE, "%i", s.losses); break;
    case 9: {
      const uint32_t v = s.secondsPlayed;
      snprintf(t, PARTY_STAT_TEXT_SIZE, "%id %02dh %02dm %02ds", static_cast<int>(v / 86400),
               static_cast<int>(v / 3600 % 24), static_cast<int>(v / 60 % 60), static_cast<int>(v % 60));
      break;
    }
    default: t[0] = '\0'; break;  // 3: the stats table is not read by the stand-in
  }
  return t;
}
const char* Party_GetDefaultStatText(int, int stat) {
  switch (stat) {
    case 0: case 2: case 6: case 7: case 9: return "0";
    case 1: return "|";
    case 5: case 8: return "0.00";
    default: return "";
  }
}
const char* Party_GetMemberStatText(const PartyData* party, int controller, int position, int stat) {
  if (!Party_CanShowMember(party, controller, position)) return stat == 1 ? "|" : "0";
  return PartyMember_GetStatText(Party_GetMemberAtPosition(party, position), stat);
}
const char* Party_GetTeamMemberStatText(const PartyData* party, int controller, int team, int position, int stat) {
  const PartyMember* m = Party_GetTeamMember(party, controller, team, position);
  return m ? PartyMember_GetStatText(m, stat) : "";
}
const uint8_t* Party_GetMemberKills(const PartyData* party, int controller, int position) {
  return Party_CanShowMember(party, controller, position) ? Party_GetMemberAtPosition(party, position)->kills : nullptr;
}
const uint8_t* Party_GetMemberDeaths(const PartyData* party, int controller, int position) {
  return Party_CanShowMember(party, controller, position) ? Party_GetMemberAtPosition(party, position)->deaths : nullptr;
}
const uint8_t* Party_GetTeamMemberKills(const PartyData* party, int controller, int team, int position) {
  const PartyMember* m = Party_GetTeamMember(party, controller, team, position);
  return m ? m->kills : nullptr;
}
const uint8_t* Party_GetTeamMemberDeaths(const PartyData* party, int controller, int team, int position) {
  const PartyMember* m = Party_GetTeamMember(party, controller, team, position);
  return m ? m->deaths : nullptr;
}

uint32_t Party_GetFlags(const PartyData* party) { return Rec(party) ? Rec(party)->flags : 0; }
void Party_SetLobbyState(PartyData* party, uint32_t state) {
  if (PartyRecordForTest* r = Rec(party)) r->flags = (r->flags & ~PARTY_STATE_MASK) | (state & PARTY_STATE_MASK);
}
int32_t Party_GetMatchStartTime(const PartyData* party) { return Rec(party) ? Rec(party)->matchStartTime : 0; }
bool Party_IsWaitingOnMembers(const PartyData* party) {
  if (!InUse(party)) return !IsPrivate(party);
  for (const PartyMember& m : Rec(party)->members) {
    if ((m.status == PARTY_STATUS_JOINING || m.status == PARTY_STATUS_IN_MATCH) && Present(party, m)) return true;
  }
  return false;
}
bool Party_AreClientsUpToDate(const PartyData* party) { return InUse(party) && Rec(party)->clientsUpToDate; }
int Party_CountMembersIfRunning(const PartyData* party) {
  if (!Party_IsActive(party)) return 0;
  int count = 0;
  for (const PartyMember& m : Rec(party)->members) count += PartyMember_IsSlotUsed(&m) ? 1 : 0;
  return count;
}
bool Party_IsMigrating(const PartyData* party) { return InUse(party) && Rec(party)->migrating; }
int Party_GetHostablePlayerCount() { return PARTY_MAX_MEMBERS; }

const char* Party_GetStatusText(const PartyData* party, int* seconds) {
  const PartyRecordForTest* r = Rec(party);
  *seconds = r ? r->statusSeconds : -1;
  return r && r->statusText ? r->statusText : "";
}
int Party_GetSearchState() {
  return Party_LobbyInPartyFlag() ? s_party.records[PARTY_LOBBY_INSTANCE].searchState : 0;
}
const char* Party_GetSearchStatusText() { return ""; }

void Party_SetUsingTRZRules(PartyData* party, bool on) {
  if (PartyRecordForTest* r = Rec(party)) r->trzRules = on;
}
bool Party_IsUsingTRZRules(const PartyData* party) { return Rec(party) && Rec(party)->trzRules; }
bool Party_IsMemberTRZSpectator(const PartyData* party, int position) {
  const PartyMember* m = Party_GetMemberAtPosition(party, position);
  return m && m->trzSpectator != 0;
}
bool Party_GetLocalTRZSpectator(const PartyData* party, int controller) {
  const PartyRecordForTest* r = Rec(party);
  return r && controller >= 0 && controller < PARTY_MAX_CONTROLLERS && r->localTrzSpectator[controller] != 0;
}
void Party_SetLocalTRZSpectator(PartyData* party, int controller, bool on) {
  PartyRecordForTest* r = Rec(party);
  if (r && controller >= 0 && controller < PARTY_MAX_CONTROLLERS) r->localTrzSpectator[controller] = on ? 1 : 0;
}

void Party_KickMember(PartyData*, int slot) { s_party.actions.kickedSlot = slot; }
void Party_MigrateHostTo(PartyData*, int slot, uint64_t) { s_party.actions.migratedSlot = slot; }
void Party_AddBot(PartyData*, int, int, int) {}
void Party_RemoveBot(PartyData*, int) {}
void Party_RemoveTeamBot(PartyData*, int, int) {}

void Party_SetRecordForTest(int instance, const PartyRecordForTest* record) {
  if (instance < 0 || instance >= PARTY_INSTANCES) return;
  s_party.records[instance] = record ? *record : PartyRecordForTest{};
  s_party.actions = {};
}
PartyRecordForTest* Party_GetRecordForTest(int instance) {
  return instance >= 0 && instance < PARTY_INSTANCES ? &s_party.records[instance] : nullptr;
}
PartyRecordForTest* Party_GetStandInRecord(const PartyData* party) { return Rec(party); }
PartyActionsForTest* Party_GetActionsForTest() { return &s_party.actions; }
