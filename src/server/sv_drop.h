#pragma once
// Leaving a slot: drops, the game-side release of a slot, the party's bookkeeping, the
// timeouts of every tick and the end of a match.

struct ServerClient;

// Not built yet: drops a client (a zombie until the zombie time passes; a migrated slot is
// freed at once); with tell the client learns the reason.
void SV_DropClient(ServerClient* client, const char* reason, bool tell);
// Not built yet: releases the slot's game-side state (script object, userinfo).
void SV_FreeClient(ServerClient* client, const char* reason);
// Not built yet: the timeouts and queued kicks checked every tick.
void SV_CheckTimeouts();
// Not built yet: removes the slot's player from the party or the session.
void SV_ClientLeaveParty(int clientNum, const char* reason, bool tell, bool closeConnection);
// Not built yet: computes the end-of-match reason and asks for the kill.
void SV_EndMatchAndKill();
