#pragma once
// The script virtual machine's memory.

// Not built yet: creates the two user hunks of the script virtual machine.
void Scr_InitMemory();
