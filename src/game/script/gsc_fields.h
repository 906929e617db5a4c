#pragma once
// The game's field tables as the script virtual machine reaches them.

#include <cstdint>

// Pushes the value of a game field of a record of a script class (nothing for an empty value).
void Scr_GetEntityClassField(uint32_t classNum, uint32_t entnum, int field);
// Writes the value at the top of the parameter stack into a game field; whether the game took it.
int Scr_SetGameObjectField(uint32_t classNum, uint32_t entnum, int field);
