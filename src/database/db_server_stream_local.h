#pragma once
// What the server's streaming modules share: the per-client records and their tests.

#include <cstdint>

#include "database/db_server_stream.h"

StreamClientSlots* SV_StreamRecord(int client);  // null out of range
bool SV_StreamIsBot(int client);
void SV_StreamInitRecord(StreamClientSlots* record);
void SV_StreamInitGlobalLists();
// Inactive records, bots and everything while character streaming is off.
bool SV_StreamIsExempt(int client);
bool SV_StreamAllAcknowledged(const StreamSlotList* list, int category, const uint32_t* keys, int count);
// Also kept in the server's slot, whose sync reply sends it.
void SV_StreamSetPendingMask(int client, uint32_t mask);
// Clears the holder's bit in the mask of every client whose costume it now holds acknowledged.
void SV_StreamClearPendingHeldBy(int holder);
