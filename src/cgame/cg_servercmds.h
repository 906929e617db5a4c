#pragma once
// The reliable server commands as the client game runs them.

// Runs every command after the last one run up to and including the sequence.
void CG_RunServerCommands(int localClient, int sequence);
