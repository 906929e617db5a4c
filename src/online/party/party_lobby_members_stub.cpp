#include "online/party/party_data.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_user.h"

// Not built yet: the members as the lobby readers see them, and the member actions, beside the
// real records; tests fill them. With neither record in use there are no members.
namespace {
constexpr int PARTY_INSTANCES = 2;

struct PartyStandIn {
  PartyRecordForTest records[PARTY_INSTANCES];
  PartyActionsForTest actions;
};
PartyStandIn s_party;

PartyRecordForTest* Rec(const PartyData* party) {
  for (int i = 0; i < PARTY_INSTANCES; ++i) {
    if (party && party == Party_GetInstance(i)) return &s_party.records[i];
  }
  return nullptr;
}
}  // namespace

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
  Party_GetInstance(PARTY_PRIVATE_INSTANCE)->inUse = anyUsed ? 1 : 0;
}

const PartyLobbyMember* Party_GetMember(const PartyData* party, int slot) {
  if (!Party_IsInUse(party) || slot < 0 || slot >= PARTY_MAX_MEMBERS) return nullptr;
  return &Rec(party)->members[slot];
}

bool Party_AreClientsUpToDate(const PartyData* party) { return Party_IsInUse(party) && Rec(party)->clientsUpToDate; }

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
