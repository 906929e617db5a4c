#pragma once
// The game's field tables as the script virtual machine reaches them.

#include <cstdint>

// Not built yet: pushes the value of a game field of a record of a script class.
void Scr_GetEntityClassField(uint32_t classNum, uint32_t entnum, int field);
// Not built yet: writes the value at the top of the parameter stack into a game field;
// whether the game took it.
int Scr_SetGameObjectField(uint32_t classNum, uint32_t entnum, int field);
