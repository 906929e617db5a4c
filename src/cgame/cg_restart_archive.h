#pragma once
// The client game's state across a renderer restart: one memory file written before the
// renderer goes and read back once the client game runs again.

struct MemFile;

// Writes when the memory file is writing, else reads: the HUD, the aim-assist override, the
// effects, the breakable glass, the vehicle effect records and the client vehicle slots, in that
// order.
void CG_ArchiveStateForRestart(int localClient, MemFile* file);
