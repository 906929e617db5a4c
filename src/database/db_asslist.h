#pragma once
// Transient asset lists: the raw files "transient/%s.asslist" (and their "patch_" companions)
// that name a map's transient categories, their files and the models each file holds. They are
// outside input: a list is checked whole before anything of it is registered.
//
// Layout, little-endian: 1 byte (not read); u32 category count; per category: name
// (zero-terminated), u32 slot size, u32 file count, file count x u32 file sizes, then per file:
// name (zero-terminated), u8 model count, model count x u32 model name hashes (seed 7).

#include <cstdint>
#include <string>

constexpr int DB_TRANSIENT_LIST_MAX_SIZE = 0x30000;

// Checks a list's bytes; false with the reason when they do not hold a whole list.
bool DB_CheckTransientAssetList(const uint8_t* data, uint32_t size, std::string* why);

void DB_ApplyTransientAssetList(const char* rawFileName, int checkExisting);
void DB_LoadTransientAssetList(const char* zoneName, int checkExisting);
void DB_LoadTransientAssetLists();
void DB_ResetTransientAssetLists();
void DB_CheckTransientListZone(const char* zoneName);
bool DB_AreTransientAssetListsApplied();
