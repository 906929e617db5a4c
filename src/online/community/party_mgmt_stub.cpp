/*
 * Lists the occupied slots of the private party and keeps a selected slot, a stored player and a
 * top row for each controller. Slot decides what counts as occupied, and the count and both
 * translations between slot and position build on it, so they agree on the order. Moving the
 * cursor also moves the selection, while the stored player changes only when it is stored
 * explicitly or has left the list.
 */
#include "online/community/party_mgmt.h"

#include "online/community/community_list.h"
#include "online/community/friends_list.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_tracker.h"

namespace {

// Static storage zeroes storedId and top; selectedSlot needs its own initializer, as 0 is a valid
// slot.
struct PartyMgmtRecord {
  int selectedSlot = -1;
  uint64_t storedId;
  int top;
};
PartyMgmtRecord s_mgmt[FRIENDS_CONTROLLERS];

PartyMgmtRecord* Mgmt(int controller) {
  return controller >= 0 && controller < FRIENDS_CONTROLLERS ? &s_mgmt[controller] : nullptr;
}

PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }

const PartyLobbyMember* Slot(int slot) {
  const PartyLobbyMember* m = Party_GetMember(Private(), slot);
  // A missing record and one with player id 0 both count as an empty slot.
  return m && m->playerId != 0 ? m : nullptr;
}

// The slot of the position-th listed member, -1 past the list.
int SlotOfPosition(int position) {
  if (position < 0) return -1;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    // Only an occupied slot lowers position. With players in slots 1 and 4, position 1 skips slot
    // 0, counts slot 1 and returns 4.
    if (Slot(slot) && position-- == 0) return slot;
  }
  return -1;
}

int PositionOfId(uint64_t playerId) {
  if (playerId == 0) return -1;
  int position = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyLobbyMember* m = Slot(slot);
    if (!m) continue;
    if (m->playerId == playerId) return position;
    position++;
  }
  return -1;
}

}  // namespace

// Not built yet: the list reads the party stand-in's private party.
int PartyMgmt_GetListCount(int) {
  int count = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) count += Slot(slot) ? 1 : 0;
  return count;
}

void PartyMgmt_Select(int controller, int position) {
  PartyMgmtRecord* r = Mgmt(controller);
  const int slot = SlotOfPosition(position);
  if (r && slot >= 0) r->selectedSlot = slot;
}

uint64_t PartyMgmt_GetSelectedId(int controller) {
  const PartyMgmtRecord* r = Mgmt(controller);
  const PartyLobbyMember* m = r ? Slot(r->selectedSlot) : nullptr;
  return m ? m->playerId : 0;
}

void PartyMgmt_StoreSelected(int controller) {
  PartyMgmtRecord* r = Mgmt(controller);
  const uint64_t id = PartyMgmt_GetSelectedId(controller);
  // No membership test is needed, because a nonzero id was just read from an occupied slot.
  if (r && id != 0) r->storedId = id;
}

uint64_t PartyMgmt_GetStoredId(int controller) {
  const PartyMgmtRecord* r = Mgmt(controller);
  return r ? r->storedId : 0;
}

void PartyMgmt_UpdateCursor(int controller, int visibleRows, int* cursor, int* top) {
  PartyMgmtRecord* r = Mgmt(controller);
  if (!r) return;
  const int stored = PositionOfId(r->storedId);
  const int pos = CommunityList_Scroll(PartyMgmt_GetListCount(controller), stored, visibleRows, cursor, top);
  // With no position to show, the selection, the stored player and the top row stay as they were.
  if (pos < 0) return;
  // Must come before the stored player is replaced, since PartyMgmt_GetSelectedId reads this slot.
  r->selectedSlot = SlotOfPosition(pos);
  if (stored < 0) r->storedId = PartyMgmt_GetSelectedId(controller);
  r->top = *top;
}

const PartyLobbyMember* PartyMgmt_GetMemberRecord(int, int position) {
  const PartyLobbyMember* m = Slot(SlotOfPosition(position));
  if (!m) return nullptr;
  if (!Party_IsActive(Private())) {
    const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
    const int slot = Party_FindMemberByXuid(lobby, m->playerId);
    // If the lobby has no such player, the private party's record is returned below.
    if (slot >= 0) return Party_GetMember(lobby, slot);
  }
  return m;
}

void PartyMgmt_Report(int controller, int reason) {
  const uint64_t stored = PartyMgmt_GetStoredId(controller);
  // The stored player may have left since it was stored, and an id of 0 has no position, so
  // neither is reported.
  if (Live_CanUseOnlineServices(controller) && PartyMgmt_GetListCount(controller) > 0 && PositionOfId(stored) >= 0) {
    Tracker_RecordEvent(controller, reason, stored);
  }
}
