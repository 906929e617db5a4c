#pragma once
// Script notifies that the game sends to players.

#include <cstdint>

// Sends the player's game entity the script notify (no parameters) when it is in use.
void Scr_PlayerCommandNotify(int clientNum, uint32_t notifyString);
