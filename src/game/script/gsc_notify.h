#pragma once
// Script notifies that the game sends to players.

#include <cstdint>

// Not built yet: sends the player's game entity the script notify (no parameters) when in use.
void Scr_PlayerCommandNotify(int clientNum, uint32_t notifyString);
