#pragma once
// The match cards the server's card command fills.

// The card at a match slot (0..41) from a client's score information (players below 18) or an
// agent's name; the time is the client game's.
void PlayerCard_FillMatchCard(int controller, int clientNum, int slot);
