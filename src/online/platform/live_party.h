#pragma once
// The online party as the map load and the content checksum ask for it.

// False in system link; else what the party module answers (the lobby party in a party, the
// party in use, or a join under way). False until it installs its answer.
bool Live_IsInOnlineParty();
void Live_SetOnlinePartyCheck(bool (*inOnlineParty)());
