#pragma once
// Leaving a slot: drops, the game-side release of a slot, kicks queued by other layers, the
// party's bookkeeping, the timeouts of every tick and the end of a match.

struct NetAdr;
struct ServerClient;

// Why a remote machine is sent a bare "disconnect", or a slot is dropped, on standard error
// for whoever runs the server: the client (or -1 for none), its name, address, qport and the
// reason. A stray packet repeated from one address and qport within a second is reported once.
void SV_ReportDisconnect(const ServerClient* client, const NetAdr& adr, int qport, const char* reason);

// A zombie until the zombie time passes (a migrated slot is freed at once); every primed
// client is told who left; with tell the leaving client learns the reason.
void SV_DropClient(ServerClient* client, const char* reason, bool tell);
// "disconnect <reason>" to a client that was not active, the 'r' command to one that was.
void SV_SendDisconnect(ServerClient* client, int oldState, const char* reason, const char* name);
// Releases the slot's game-side state (stream set, game client, script object, userinfo).
void SV_FreeClient(ServerClient* client, const char* reason);
void SV_DropClientOrLeaveParty(int clientNum, const char* reason, bool tell);
// Drops a used slot only when it has been silent for the kick wait.
void SV_DropClientIfSilent(int clientNum, const char* reason, bool tell);
// True when the client was removed or its removal handed to a host migration; the host's
// own client cannot be kicked outside an online game.
bool SV_KickClient(ServerClient* client, char* outName, int nameSize, char* outId, const char* reason);
// The reason the last host kick handed to the host migration it queued.
const char* SV_GetMigrationKickReason();
// Carries out a kick queued by SV_RequestKick; false when none is queued.
bool SV_ProcessKick(ServerClient* client);
// Removes the slot's player from the party or the session.
void SV_ClientLeaveParty(int clientNum, const char* reason, bool tell, bool closeConnection);
// Every tick: queued kicks, zombies, silent clients and session members without a client.
void SV_CheckTimeouts();
// "roundsdone", "EXE_MIGRATIONLIMIT", "hostquit" or "EXE_MATCHENDED".
const char* SV_ComputeEndReason();
void SV_EndMatchAndKill();
// Shutdown: every connected slot is freed, the game told.
void SV_DisconnectAllClients();
