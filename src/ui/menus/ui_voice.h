#pragma once
// What the menu system tells of the voice chat and the lobby: the talkers, the local player's
// microphone and the private-match status text.

constexpr int UI_NO_LISTED_CLIENT = 255;

// The client number (0-17) of the slot-th talking remote client, 255 when none.
int UI_GetListedClientNum(int localClient, int slot);
// The lobby status text of private matches ("" for none).
const char* UI_GetLobbyStatusText(int localClient);
// A remote client's game-session member talks; a local one's microphone is above the threshold.
bool UI_IsClientTalking(int clientNum);
// Voice enabled and the local player's microphone above its threshold.
bool UI_IsLocalPlayerTalking(int localClient);
