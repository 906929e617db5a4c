#include "database/db_server_stream.h"

#include "net/msg.h"

// Not built yet: nothing streams, so every slot is ready and every entry is in use with
// nothing streamed; requests are read as nothing.
bool SV_StreamBotReady(int) { return true; }
void SV_StreamRegisterDvars() {}
void SV_StreamTick() {}
bool SV_StreamIsEnabled() { return true; }
void SV_StreamResetClient(int, bool) {}
// Not built yet: no block (its presence bit clear), as the client reads it.
void SV_StreamWriteSyncBlock(NetMsg* msg, int, bool) { MSG_WriteBit0(msg); }
// Not built yet: a request is consumed whole, unread.
void SV_StreamReadSyncRequest(int, NetMsg* msg) { msg->readcount = msg->cursize; }
bool SV_StreamEntryInUse(int) { return true; }
void SV_StreamReadClientRequest(int, NetMsg* msg) { msg->readcount = msg->cursize; }
