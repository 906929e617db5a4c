#pragma once
// Script strings: interned texts named by 32-bit ids with reference counts and user bits.

#include <cstdint>

// Not built yet: interns the text, adds one reference and the user bits, returns its id.
uint32_t SL_GetString(const char* text, uint32_t userMask);
// Not built yet: the interned text of an id (null for id 0).
const char* SL_ConvertToString(uint32_t id);
// Not built yet: drops one reference of the id, freeing the string at zero.
void SL_RemoveRefToString(uint32_t id);
// Not built yet: sets the user bit; adds one reference when the bit was not set (always for 0).
void SL_AddUser(uint32_t id, uint32_t user);
// Not built yet: every string holding the first user bit holds the second instead.
void SL_TransferUser(uint32_t fromUser, uint32_t toUser);
// Not built yet: clears the transient user bit 64 on every string, dropping one reference each.
void SL_ShutdownUser(uint32_t user);
// Not built yet: the reference count and the user mask of a string (its entry's first word).
uint32_t SL_GetRefCount(uint32_t id);
uint32_t SL_GetUserMask(uint32_t id);
