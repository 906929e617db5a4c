#pragma once
// The script string table inside the module (and its tests).

#include <cstdint>

#include "script/scr_stringlist.h"

// Link word of a hash entry: the next entry of its chain (or of the free list) in the low
// bits, and its state.
constexpr uint32_t SL_LINK_INDEX_MASK = 0x3FFFF;
constexpr uint32_t SL_STATE_HEAD = 0x80000;   // the bucket's own entry, first of its chain
constexpr uint32_t SL_STATE_MOVED = 0x40000;  // a chain member of another bucket
constexpr uint32_t SL_STATE_MASK = SL_STATE_HEAD | SL_STATE_MOVED;

// A chain entry names one string. A free entry keeps the next free entry in its link and the
// previous one in its id; entry 0 holds the first free entry in its link and the last in its id.
struct ScriptStringHashEntry {
  uint32_t link;
  uint32_t id;
};
static_assert(sizeof(ScriptStringHashEntry) == 8, "the table is 512 KiB");

// The entry of a text's chain: 1 to 65535.
uint32_t SL_GetBucket(uint32_t hash, int size);
void SL_FreeStringInternal(uint32_t id, ScriptString* entry, int size);

const ScriptStringHashEntry* SL_GetHashTableForTest();
// Empties the table and the memory tree.
void SL_ResetForTest();
