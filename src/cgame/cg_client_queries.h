#pragma once
// Small queries about the local player and the level that the client game's other parts, the
// menus and the sound code ask.

#include <cstdint>

constexpr uint32_t CG_DVAR_MAPNAME = 0x86B15458;

struct Bounds;

int CG_LocalClientNumber(int localClientNum);
// The client game's time once connected (state 5 and on), else 0.
int32_t CG_GetTime(int localClientNum);
int CG_FindLocalClientForClientNum(int clientNum);
// By the player-outline mode: 0 never, 1 unless on the followed player's team, 2 always.
bool CG_ShouldOutlinePlayer(int localClientNum, int clientNum);
// 0 when the name is the running map's, ignoring case.
int CG_IsCurrentMapName(const char* name);
bool CG_IsSoundAudible();
void CG_GetCharacterBox(int entityNum, Bounds* box);
// The local player's team, from his character record (0 before he has one).
int CG_GetLocalPlayerTeam(int localClientNum);
// Clamps one of the client's view angles (0 pitch, 1 yaw, 2 roll) into the range.
void CG_ClampClientViewValue(int localClientNum, int index, float minimum, float maximum);
// A packed tag reference: bits 0-10 entity + 1, bits 11-18 the tag, bit 20 "a plain bone". On a
// player or agent the tag names a bone of its model; otherwise, or when the model lacks it, the
// tag byte itself.
uint8_t CG_ResolvePackedTag(int localClientNum, uint32_t packed);
