#pragma once
// The server's per-client asset streaming.

struct NetMsg;

// Not built yet: whether the streamed assets of a bot slot are ready.
bool SV_StreamBotReady(int clientNum);
// Not built yet: registers the server's streaming settings.
void SV_StreamRegisterDvars();
// Not built yet: the per-tick step.
void SV_StreamTick();
// Not built yet: whether asset streaming runs.
bool SV_StreamIsEnabled();
// Not built yet: resets a client's set at connect (told whether the slot was migrated).
void SV_StreamResetClient(int clientNum, bool migrated);
// Not built yet: the sync block of "connectResponse".
void SV_StreamWriteSyncBlock(NetMsg* msg, int clientNum, bool migrated);
// Not built yet: reads a client's "syncData" request.
void SV_StreamReadSyncRequest(int clientNum, NetMsg* msg);
// Not built yet: whether the slot's streaming entry is in use.
bool SV_StreamEntryInUse(int clientNum);
// Not built yet: reads the binary client message 'a' (its first byte already read).
void SV_StreamReadClientRequest(int clientNum, NetMsg* msg);
