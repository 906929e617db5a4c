#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_user.h"

#include <cstdio>

#include "core/platform/sys_time.h"

// Not built yet: two records that tests fill; with neither in use there is no party, and every
// count is 0 ("no party, offline").
namespace {
constexpr int PARTY_INSTANCES = 2;

struct PartyStandIn {
  PartyRecordForTest records[PARTY_INSTANCES];
  PartyActionsForTest actions;
  bool lobbyHostingForTest;
};
PartyStandIn s_party;

PartyRecordForTest* Rec(const PartyData* party) {
  for (PartyRecordForTest& r : s_party.records) {
    if (reinterpret_cast<const PartyData*>(&r) == party) return &r;
  }
  return nullptr;
}

bool InUse(const PartyData* party) {
  const PartyRecordForTest* r = Rec(party);
  return r && r->inParty;
}
}  // namespace

PartyData* Party_GetInstance(int instance) {
  if (instance < 0 || instance >= PARTY_INSTANCES) return nullptr;
  return reinterpret_cast<PartyData*>(&s_party.records[instance]);
}
bool Party_IsRunning(const PartyData* party) { return Rec(party) && Rec(party)->running; }
bool Party_IsInUse(const PartyData* party) { return InUse(party); }
bool Party_IsHosting(const PartyData* party) {
  if (party == Party_GetInstance(PARTY_LOBBY_INSTANCE) && s_party.lobbyHostingForTest) return true;
  return InUse(party) && Rec(party)->hosting;
}
void Party_SetLobbyHostingForTest(bool hosting) { s_party.lobbyHostingForTest = hosting; }
uint32_t Party_GetHostReadyTime(const PartyData* party) { return Rec(party) ? Rec(party)->hostReadyTime : 0; }
int Party_GetHostIndex(const PartyData* party) { return Rec(party) ? Rec(party)->hostSlot : 0; }

// The player joins the private party (which comes into use) in a free slot, or leaves it.
void Party_SetPlayerInPartyForTest(uint64_t playerId, bool inParty) {
  PartyRecordForTest& priv = s_party.records[PARTY_PRIVATE_INSTANCE];
  bool placed = !inParty, anyUsed = false;
  for (PartyLobbyMember& m : priv.members) {
    if (!inParty && m.playerId == playerId) m = PartyLobbyMember{};
    if (!placed && m.status == 0) {
      m = PartyLobbyMember{};
      m.status = PARTY_STATUS_PRESENT;
      m.playerId = playerId;
      placed = true;
    }
    anyUsed = anyUsed || PartyMember_IsSlotUsed(&m);
  }
  priv.inParty = anyUsed;
}

const PartyLobbyMember* Party_GetMember(const PartyData* party, int slot) {
  if (!InUse(party) || slot < 0 || slot >= PARTY_MAX_MEMBERS) return nullptr;
  return &Rec(party)->members[slot];
}

uint32_t Party_GetFlags(const PartyData* party) { return Rec(party) ? Rec(party)->flags : 0; }
void Party_SetLobbyState(PartyData* party, uint32_t state) {
  if (PartyRecordForTest* r = Rec(party)) r->flags = (r->flags & ~PARTY_STATE_MASK) | (state & PARTY_STATE_MASK);
}
int32_t Party_GetMatchStartTime(const PartyData* party) { return Rec(party) ? Rec(party)->matchStartTime : 0; }
bool Party_AreClientsUpToDate(const PartyData* party) { return InUse(party) && Rec(party)->clientsUpToDate; }
bool Party_IsMigrating(const PartyData* party) { return InUse(party) && Rec(party)->migrating; }
bool Party_IsMatchStartAllowed(const PartyData* party) { return InUse(party) && Rec(party)->matchStartAllowed; }

int32_t Party_GetIntermissionEndTime(const PartyData* party) { return Rec(party) ? Rec(party)->intermissionEndTime : 0; }
bool PartyMigration_JustStarted(const PartyData* party, int* seconds) {
  if (!InUse(party) || !Rec(party)->migrating) return false;
  const int32_t age = static_cast<int32_t>(Sys_GetTimeMs()) - Rec(party)->migrationStartTime;
  *seconds = age / 1000;
  return age >= 0 && age <= 1000;
}
bool PartyMigration_IsMakeHostPending(const PartyData* party) { return InUse(party) && Rec(party)->makeHostPending; }

void Party_SetUsingTRZRules(PartyData* party, bool on) {
  if (PartyRecordForTest* r = Rec(party)) r->trzRules = on;
}
bool Party_IsUsingTRZRules(const PartyData* party) { return Rec(party) && Rec(party)->trzRules; }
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
void Party_BackOutWithParty(int localClient) { s_party.actions.backedOutClient = localClient; }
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
