#pragma once
// The playing state of an instance's animation tree in the game-state archive, and the one
// animation a script-made entity plays, from which its tree is rebuilt.

#include <cstdint>

struct DObj;
struct MemFile;

constexpr uint16_t XANIM_SAVE_END = 65535;
// Per node after its indices and notify name: the times, cycle counts, goal and weights.
constexpr int XANIM_SAVE_STATE_BYTES = 32;

void XAnim_SaveTreeState(const DObj* dobj, MemFile* memFile);
void XAnim_LoadTreeState(DObj* dobj, MemFile* memFile);
void DObj_SaveSingleAnimTree(const DObj* dobj, MemFile* memFile);
void DObj_LoadSingleAnimTree(DObj* dobj, MemFile* memFile);
