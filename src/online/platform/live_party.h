#pragma once
// The online party as the map load asks for it.

// Not built yet: whether the player is in an online party.
bool Live_IsInOnlineParty();
