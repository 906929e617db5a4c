#pragma once
// The lobby loadout a controller's player broadcast, as the party's member description carries it.

struct PartyMemberExtra;

// The controller's loadout field by field into the member's block (the weapons, their nine
// attachment bytes, the four kits, the thirteen item bytes, the faction); false while none was
// broadcast or for a bad controller.
bool Lobby_GetLoadoutBlock(int controller, PartyMemberExtra* out);
