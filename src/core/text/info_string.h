#pragma once
// Info strings: backslash-separated key/value pairs. Keys are names or "0x" hashes of names;
// the setters always write "0x%08X" keys.

#include <cstdint>

constexpr int MAX_INFO_STRING = 1024;
constexpr int BIG_INFO_STRING = 16384;
constexpr int INFO_VALUE_BUFFER_SIZE = 8192;

// Never null; stays valid until the thread's second following call.
const char* Info_ValueForKey(const char* info, uint32_t keyHash);
// info is a MAX_INFO_STRING (or BIG_INFO_STRING) buffer.
void Info_SetValueForKey(char* info, uint32_t keyHash, const char* value);
void Info_SetValueForKey_Big(char* info, uint32_t keyHash, const char* value);
void Info_RemoveKey(char* info, const char* key);
void Info_RemoveKey_Big(char* info, const char* key);
// key and value must each hold as many bytes as the info string.
void Info_NextPair(const char** cursor, char* key, char* value);
void Info_CopyKeys(char* destination, const char* source, const uint32_t* keyHashes, int count);
bool Info_IsValidValue(const char* text);
uint32_t Info_HashKeyName(const char* name);
