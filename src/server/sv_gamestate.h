#pragma once
// The game state, the content consistency checks and the clients' stats.

struct ServerClient;

// Not built yet: the "cp" command: compares the client's image-pack checksums.
void SV_CheckPureList(ServerClient* client);
// Not built yet: the "ffcs" command: compares the client's zone checksums.
void SV_CheckFastFileChecksums(ServerClient* client);
// Not built yet: a cursor over a section of the client's player data; its result byte.
int SV_GetClientPlayerDataState(int clientNum, int section, void* outCursor);
