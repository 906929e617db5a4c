/*
 * Presents the occupied slots of the private party as a gapless list and keeps a cursor record per
 * controller over it. Positions in the list shift when members come or go, so the record holds
 * slots and player ids, and each call translates them again from the live party.
 * PartyManagement_UpdateCursor ties them together: it looks up the stored player, lets
 * CommunityList_Scroll place the cursor and notes the slot found. Reports go to the stored player.
 */
#include "online/community/party_management.h"

#include "online/community/community_list.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_tracker.h"

namespace {

struct PartyManagementGlobals {
  PartyManagementCursor cursors[PARTY_MANAGEMENT_CONTROLLERS];
};
// The slots must start at -1, because a zeroed record would point at slot 0, which is a real slot.
PartyManagementGlobals s_pm = [] {
  PartyManagementGlobals g{};
  for (PartyManagementCursor& c : g.cursors) c.selectedSlot = c.cursorSlot = -1;
  return g;
}();

PartyManagementCursor* Cursor(int controller) {
  return controller >= 0 && controller < PARTY_MANAGEMENT_CONTROLLERS ? &s_pm.cursors[controller] : nullptr;
}

PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }

uint64_t IdAt(int slot) {
  const PartyLobbyMember* m = Party_GetMember(Private(), slot);
  return m ? m->playerId : 0;
}

// The slot of the n-th member with a player id, -1 past the list.
int SlotOfNth(int n) {
  if (n < 0) return -1;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    // The id test comes first, so n drops only at occupied slots. With players in slots 0, 2 and
    // 5, n = 1 passes slot 0 and returns 2.
    if (IdAt(slot) != 0 && n-- == 0) return slot;
  }
  return -1;
}

int PositionOfId(uint64_t playerId) {
  // Id 0 marks an empty slot and must not match one.
  if (playerId == 0) return -1;
  int position = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    const uint64_t id = IdAt(slot);
    if (id == 0) continue;
    if (id == playerId) return position;
    position++;
  }
  return -1;
}

}  // namespace

void PartyManagement_Reset() {
  for (PartyManagementCursor& c : s_pm.cursors) c = {-1, -1, 0, 0, 0};
}

int PartyManagement_GetCount(int) {
  int count = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) count += IdAt(slot) != 0 ? 1 : 0;
  return count;
}

void PartyManagement_UpdateCursor(int controller, int visibleRows, int* cursor, int* top) {
  PartyManagementCursor* c = Cursor(controller);
  if (!c) return;
  c->memberCount = PartyManagement_GetCount(controller);
  const int stored = PositionOfId(c->storedId);
  const int position = CommunityList_Scroll(c->memberCount, stored, visibleRows, cursor, top);
  // Set before the early return, so that a negative position also clears the slot to -1.
  c->cursorSlot = SlotOfNth(position);
  if (position < 0) return;
  // A stored player who is no longer listed is replaced by the one under the cursor, and the next
  // update follows that player.
  if (stored < 0) c->storedId = c->secondStoredId = IdAt(c->cursorSlot);
}

void PartyManagement_Select(int controller, int n) {
  PartyManagementCursor* c = Cursor(controller);
  const int slot = SlotOfNth(n);
  if (c && slot >= 0) c->selectedSlot = slot;
}

uint64_t PartyManagement_GetSelectedXuid(int controller) {
  const PartyManagementCursor* c = Cursor(controller);
  // The slot is resolved at the time of the call: if another player has taken it since the
  // selection, that player's id is returned.
  return c ? IdAt(c->selectedSlot) : 0;
}

void PartyManagement_StoreSelected(int controller) {
  PartyManagementCursor* c = Cursor(controller);
  const uint64_t id = PartyManagement_GetSelectedXuid(controller);
  // An emptied slot gives id 0, which has no position, so the earlier stored player is kept.
  if (c && PositionOfId(id) >= 0) c->storedId = c->secondStoredId = id;
}

uint64_t PartyManagement_GetStoredXuid(int controller) {
  const PartyManagementCursor* c = Cursor(controller);
  return c ? c->storedId : 0;
}

uint64_t PartyManagement_GetCursorXuid(int controller) {
  const PartyManagementCursor* c = Cursor(controller);
  return c ? IdAt(c->cursorSlot) : 0;
}

const PartyManagementCursor* PartyManagement_GetCursor(int controller) { return Cursor(controller); }

const PartyLobbyMember* PartyManagement_GetMember(int, int index) {
  const PartyLobbyMember* m = Party_GetMemberAtPosition(Private(), index);
  if (!m) return nullptr;
  const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  if (!Party_IsRunning(Private()) && Party_IsActive(lobby)) {
    const int slot = Party_FindMemberByXuid(lobby, m->playerId);
    // A player the lobby does not know falls through to the private party's own record.
    if (slot >= 0) return Party_GetMember(lobby, slot);
  }
  return m;
}

void PartyManagement_Report(int controller, int kind) {
  const uint64_t stored = PartyManagement_GetStoredXuid(controller);
  // The stored id outlives the player's stay in the party, so membership is checked again here.
  if (Live_CanUseOnlineServices(controller) && PositionOfId(stored) >= 0) Tracker_RecordEvent(controller, kind, stored);
}
