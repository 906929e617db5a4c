#pragma once
// Anim trees of the script virtual machine.

#include <cstdint>

struct XAnimSet;

// Not built yet: stores the flag that the animation-tree loader reads.
void Scr_SetAnimTreeOption(bool enabled);
// Not built yet: the built animation set of the game's tree set at that index (none yet).
const XAnimSet* Scr_GetGameAnimTree(uint32_t treeIndex);
