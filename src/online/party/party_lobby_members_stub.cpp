/*
 * Serves members' cards out of static records that tests fill, one for each party instance, and
 * answers the kick, migrate and back-out calls by noting an argument instead of touching the
 * party. A party pointer finds its record by comparison with what Party_GetInstance returns, so a
 * pointer that is neither instance has no record. Storing a record also resets the noted actions,
 * so a test stores its records first, makes its calls, then reads the actions.
 */
#include "online/party/party_data.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_user.h"

// Not built yet: the members' cards and loadouts beside the real records, and the member
// actions; tests fill them.
namespace {
constexpr int PARTY_INSTANCES = 2;

struct PartyStandIn {
  PartyRecordForTest records[PARTY_INSTANCES];
  PartyActionsForTest actions;
};
PartyStandIn s_party;

PartyRecordForTest* Rec(const PartyData* party) {
  for (int i = 0; i < PARTY_INSTANCES; ++i) {
    // The null test comes first so that a null party can't match an instance that is itself null.
    if (party && party == Party_GetInstance(i)) return &s_party.records[i];
  }
  return nullptr;
}
}  // namespace

// The player joins the private party (which comes into use) in a free slot, or leaves it.
void Party_SetPlayerInPartyForTest(uint64_t playerId, bool inParty) {
  PartyData* priv = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  // A leaving player counts as placed from the start, which keeps the seating branch below from
  // running; a joining one is placed at the first empty slot and takes no second.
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
    // Tested after this slot's change, so the last member's leaving takes the party out of use.
    anyUsed = anyUsed || Party_IsMemberSlotUsed(priv, slot);
  }
  priv->inUse = anyUsed ? 1 : 0;
}

const PartyLobbyMember* Party_GetMemberCard(const PartyData* party, int slot) {
  PartyRecordForTest* r = Rec(party);
  return r && slot >= 0 && slot < PARTY_MAX_MEMBERS ? &r->members[slot] : nullptr;
}

void Party_KickMember(PartyData*, int slot) { s_party.actions.kickedSlot = slot; }
void Party_MigrateHostTo(PartyData*, int slot, uint64_t) { s_party.actions.migratedSlot = slot; }
void Party_BackOutWithParty(int localClient) { s_party.actions.backedOutClient = localClient; }

void Party_SetRecordForTest(int instance, const PartyRecordForTest* record) {
  if (instance < 0 || instance >= PARTY_INSTANCES) return;
  // A null record puts the instance back to a default one.
  s_party.records[instance] = record ? *record : PartyRecordForTest{};
  s_party.actions = {};
}
PartyRecordForTest* Party_GetRecordForTest(int instance) {
  return instance >= 0 && instance < PARTY_INSTANCES ? &s_party.records[instance] : nullptr;
}
PartyRecordForTest* Party_GetStandInRecord(const PartyData* party) { return Rec(party); }
PartyActionsForTest* Party_GetActionsForTest() { return &s_party.actions; }
