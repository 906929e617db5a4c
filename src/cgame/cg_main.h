#pragma once
// The client game's start and shutdown as the client drives them.

// Not built yet: starts the client game for the server's message and command sequences.
void CG_InitClientGame(int localClient, int serverMessageNum, int serverCommandSequence, int clientNum);
// Not built yet: shuts the client game down.
void CG_ShutdownClientGame(int localClient);
