#pragma once
// The party-management list: the private party's member slots that hold a player, in slot
// order, with a selected slot and a stored player (the target of reports).

#include <cstdint>

struct PartyLobbyMember;

// The number of slots holding a player id.
int PartyMgmt_GetListCount(int controller);
// Selects the position-th listed slot (a position outside the list keeps the selection).
void PartyMgmt_Select(int controller, int position);
uint64_t PartyMgmt_GetSelectedId(int controller);
// Stores the selected slot's player while it is still listed.
void PartyMgmt_StoreSelected(int controller);
uint64_t PartyMgmt_GetStoredId(int controller);
// Counts the list, then the scroll rule following the stored player.
void PartyMgmt_UpdateCursor(int controller, int visibleRows, int* cursor, int* top);
// The member record shown at a list position (the lobby's record of the same player when the
// private party is not in use); null outside the list.
const PartyLobbyMember* PartyMgmt_GetMemberRecord(int controller, int position);
// Reports the stored player when online services are usable and it is in the party.
void PartyMgmt_Report(int controller, int reason);
