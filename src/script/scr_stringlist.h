#pragma once
// Script strings: interned texts named by 32-bit ids with reference counts. An id is the unit
// index of the string's block in the script memory tree (always below 0x40000; 0 is none), so
// equal texts share an id and comparing strings is comparing ids.
//
// Besides plain references a string carries an 8-bit owner mask; each owner bit holds one
// reference and an owner can drop all of its strings in one sweep. The table is guarded by
// critical section CRITSECT_SCRIPT_STRING; reference counts and owner bits change atomically
// outside it, so taking or dropping a reference of a known id never locks.

#include <cstdint>

#include "script/scr_memtree.h"

constexpr int SL_HASH_SIZE = 65536;                     // entry 0 heads the free list
constexpr uint32_t SL_MAX_STRING_COUNT = SL_HASH_SIZE;  // as the overflow names it; 65535 fit
constexpr int SL_MAX_REFERENCES = 0xFFFF;
constexpr int SL_MAX_LOWERCASE_SIZE = 8192;             // text and terminator
constexpr int SL_MAX_FILENAME_LENGTH = 1023;

// Owner bits.
constexpr uint32_t SL_USER_GAME = 0x01;
constexpr uint32_t SL_USER_SCRIPT = 0x02;
constexpr uint32_t SL_USER_ZONE = 0x04;
constexpr uint32_t SL_USER_ZONE_RELEASE = 0x08;
constexpr uint32_t SL_USER_MEMFILE = 0x10;
constexpr uint32_t SL_USER_FIXED = 0x20;
constexpr uint32_t SL_USER_ZONE_FORCED = 0x40;

// The header of a string's block; the text and its terminator follow at offset 8.
struct ScriptString {
  uint32_t head;  // u16 reference count, u8 owner mask, u8 size (text + terminator) modulo 256
  uint32_t hash;
};
static_assert(sizeof(ScriptString) == 8, "the text of id n is at base + 16 * n + 8");

// The largest size (text and terminator) a string can have in one memory-tree block.
constexpr int SL_MAX_SIZE = MT_MAX_SIZE - 1 - static_cast<int>(sizeof(ScriptString));

// Builds the table on first use; strings made before start-up are kept.
void SL_Init();
void SL_Shutdown();

// Find or create, with one reference: owner mask 0 adds a reference on every call; a nonzero
// mask adds one only when none of its bits was set on the string yet. Size counts the
// terminator, which must be the last byte.
uint32_t SL_GetStringOfSize(const char* text, uint32_t userMask, int size, int type);
uint32_t SL_GetStringOfType(const char* text, uint32_t userMask, int type);
uint32_t SL_GetString(const char* text, uint32_t userMask);
uint32_t SL_GetStringForGame(const char* text);
uint32_t SL_GetStringForFixed(const char* text);
// The string of the first text followed by the second (owner 0, one new reference), as
// SL_GetStringOfSize of the joined text gives it; the lengths are the two texts'
// (SL_GetStringLen).
uint32_t SL_GetJoinedString(uint32_t first, int firstLength, uint32_t second, int secondLength, int type);
// Lower-cased copies: a size above SL_MAX_LOWERCASE_SIZE is a level-1 error.
uint32_t SL_GetLowercaseStringOfLen(const char* text, uint32_t userMask, int size, int type);
uint32_t SL_GetLowercaseString(const char* text, uint32_t userMask, int type);
uint32_t SL_GetStringForFloat(float value);
uint32_t SL_GetStringForInt(int value);
uint32_t SL_GetStringForVector(const float* value);
// Lower case, forward slashes, no leading or doubled separators, no control characters.
uint32_t Scr_CreateCanonicalFilename(const char* name);

// Lookups never create a string nor add a reference (0 when absent).
uint32_t SL_FindStringOfSize(const char* text, int size);
uint32_t SL_FindString(const char* text);
uint32_t SL_FindLowercaseString(const char* text);

const char* SL_ConvertToString(uint32_t id);
const char* SL_DebugConvertToString(uint32_t id);
uint32_t SL_GetIdFromText(const char* text);
bool SL_IsInMemoryTree(const void* pointer);
int SL_GetStringLen(uint32_t id);
uint32_t SL_GetStringHash(uint32_t id);

// References. A count that would pass SL_MAX_REFERENCES is fatal. Dropping the last one frees
// the string; the OfSize form is for strings whose size the caller knows (binary records).
void SL_AddRefToString(uint32_t id);
void SL_RemoveRefToString(uint32_t id);
void SL_RemoveRefToStringOfSize(uint32_t id, int size);
void SL_AddUser(uint32_t id, uint32_t userMask);
// Frees a string whose count has reached 0 (unless another thread took a reference since).
void SL_FreeString(uint32_t id, ScriptString* entry);

// A 32-bit slot holding a string id and its reference.
void Scr_SetString(uint32_t* slot, uint32_t id);
void Scr_SetStringFromText(uint32_t* slot, const char* text);

// Owner sweeps over every string.
void SL_ReleaseUser(uint32_t userMask);
void SL_ReleaseGameStrings();
void SL_ReleaseFixedStrings();
void SL_TransferUser(uint32_t fromMask, uint32_t toMask);
// Frees at once the strings that only the mask owns, whatever their count.
void SL_ForceReleaseUser(uint32_t userMask);

// For balance checks.
int SL_GetRefCount(uint32_t id);
uint32_t SL_GetUserMask(uint32_t id);
uint32_t SL_GetStringCount();
