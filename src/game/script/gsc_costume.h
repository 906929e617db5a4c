#pragma once
// Costumes from script: an array whose integer keys 0..3 hold the four category ids.

#include <cstdint>

// Zeroes the costume, then takes keys 0..3 of the array at argument 0 (keys 4 and above are
// ignored); a key that is no int, or a value that is no int, is a script error.
void Scr_GetCostumeArg(uint32_t* costume);
// The item id's costume id: bit 30 cleared, (id & 0x1fff) | ((id >> 13) & 127) << 16.
uint32_t GScr_CostumeIdFromItemId(uint32_t itemId);

void GScr_SetCostumeModels(uint32_t entref, uint32_t methodIndex);
void GScr_GetDefaultCostume();
void GScr_GetValidCostume();
void GScr_GetCostumeFromTable();
void GScr_GetControllerIndex(uint32_t entref, uint32_t methodIndex);
// RequestCostumeModels (costume, team, weapon name, environment name): true when the resolved
// models are all resident for the player's client.
void GScr_RequestCostumeModels(uint32_t entref, uint32_t methodIndex);
