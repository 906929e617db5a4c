#pragma once
// The friends screen's party-management list: the private party's members that have a player
// id, in slot order, with a cursor per controller that follows a stored player.

#include <cstdint>

struct PartyLobbyMember;

constexpr int PARTY_MANAGEMENT_CONTROLLERS = 4;

struct PartyManagementCursor {
  int selectedSlot;         // -1 none
  int cursorSlot;           // -1 none
  uint64_t storedId;        // the player the cursor follows and reports name
  uint64_t secondStoredId;  // the last selection stored
  int memberCount;          // members with a player id at the last cursor update
};

// Every cursor cleared (the online platform's start).
void PartyManagement_Reset();
// Counts the list; the stored player's position becomes the cursor, else the cursor is clamped
// to the list and the player there is stored; the top row keeps the cursor among the visible
// rows.
void PartyManagement_UpdateCursor(int controller, int visibleRows, int* cursor, int* top);
// The n-th member with a player id becomes the selected one (outside the list: unchanged).
void PartyManagement_Select(int controller, int n);
// The selected player is stored, also as the second id, while still among the members.
void PartyManagement_StoreSelected(int controller);
uint64_t PartyManagement_GetCursorXuid(int controller);
// The private party's member at a display index; while the party is not running and the lobby
// is active, the lobby's record of the same player. Null outside the list.
const PartyLobbyMember* PartyManagement_GetMember(int controller, int index);
// The tracker records the event for the stored player, when the controller can use the online
// services and that player is a member.
void PartyManagement_Report(int controller, int kind);

// The members with a player id, the selected and the stored player (0 none).
int PartyManagement_GetCount(int controller);
uint64_t PartyManagement_GetSelectedXuid(int controller);
uint64_t PartyManagement_GetStoredXuid(int controller);
const PartyManagementCursor* PartyManagement_GetCursor(int controller);
