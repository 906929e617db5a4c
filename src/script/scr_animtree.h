#pragma once
// Options of the script virtual machine's animation-tree loader.

// Not built yet: stores the flag that the animation-tree loader reads.
void Scr_SetAnimTreeOption(bool enabled);
