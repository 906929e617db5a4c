#pragma once
// The player animation types that a weapon's player animation type indexes: the names of
// "mp/playeranimtypes.txt", in file order.

constexpr int PLAYER_ANIM_TYPE_MAX = 64;
constexpr unsigned PLAYER_ANIM_TYPE_FILE_SIZE = 0x18000;
constexpr const char* PLAYER_ANIM_TYPE_FILE = "mp/playeranimtypes.txt";

// The names go to hunk memory; a missing file or a 65th name is a drop error.
void BG_LoadPlayerAnimTypes();
// Hands each type name with its index to the animation scripts.
void BG_RegisterPlayerAnimTypes();
int BG_GetPlayerAnimTypeCount();
// Null past the count.
const char* BG_GetPlayerAnimTypeName(int index);
