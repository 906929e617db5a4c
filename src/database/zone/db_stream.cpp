/*
 * Loads a zone's decompressed payload into its memory blocks and turns the stored pointer forms
 * into addresses. DB_LoadZonePayload drives it: it reads the block sizes, allocates the blocks,
 * resets the stream, then loads the script strings, the renderer state and the assets in payload
 * order. The other functions share s_stream, which describes one zone at a time, so they need
 * DB_InitStreams to have run for that zone. Strings and alias slots must be loaded before anything
 * that names them.
 */
#include "database/zone/db_stream.h"

#include <algorithm>
#include <cstring>

#include "core/memory/vmem.h"
#include "database/load/db_records.h"
#include "script/scr_stringlist.h"

// Memory groups of the blocks, and the order the groups are allocated in.
static constexpr int DB_ZONE_GROUP_COUNT = 5;
// Blocks 3 and 4 share group 0, blocks 2 and 5 share group 3, and the others have a group each.
static constexpr int s_blockGroup[ZONE_BLOCK_COUNT] = {4, 1, 3, 0, 0, 3, 2};
// Block 0's group comes last, so it lies on top of its stack and can be freed alone once the zone
// is loaded.
static constexpr int s_groupOrder[DB_ZONE_GROUP_COUNT] = {1, 0, 3, 2, 4};
static constexpr uint32_t DB_VMEM_KIND_GENERAL = 1;
static constexpr uint32_t DB_VMEM_KIND_SMALL = 5;
static constexpr int DB_SCRIPT_GROUP = 2;
static constexpr int DB_TEMP_GROUP = 4;
// Sizes the virtual-memory stacks could never hold are refused before any allocation.
static constexpr uint64_t DB_MAX_GROUP_SIZE = VMEM_LAYOUT.generalCapacity / 2;
static constexpr uint64_t DB_MAX_SCRIPT_GROUP_SIZE = VMEM_LAYOUT.smallCapacity;
static constexpr uint32_t DB_SCRIPT_STRING_USER = 4;
static constexpr uint32_t DB_SCRIPT_STRING_USER_TRANSIENT = 64;

// The two fields speak of different blocks: pos is where the pushed block stood at the push, block
// is the one to return to.
struct ZoneStreamEntry {
  uint8_t* pos;
  uint32_t block;
};

// Alias slots are taken in block 3, whose position only moves forward: their offsets are
// ascending, so a lookup is a binary search.
static struct ZoneStreamGlobals {
  ZoneMemoryBlock* blocks;
  // The live position of the current block; that block's entry in saved is out of date until the
  // stream switches away.
  uint8_t* pos;
  uint32_t block;
  uint8_t* saved[ZONE_BLOCK_COUNT];
  ZoneStreamEntry stack[ZONE_STREAM_STACK_DEPTH];
  int depth;
  // Points at the list inside zone memory, whose entries have been replaced by global string ids.
  uint64_t* scriptStrings;
  int scriptStringCount;
  uint32_t aliasOffsets[ZONE_MAX_ALIAS_SLOTS];
  const void* aliasKinds[ZONE_MAX_ALIAS_SLOTS];
  int aliasCount;
  uint8_t* loadTimeNext;
  uint8_t* groupBase[DB_ZONE_GROUP_COUNT];
  uint64_t groupSize[DB_ZONE_GROUP_COUNT];
} s_stream;

static uint8_t* DB_BlockEnd(uint32_t block) { return s_stream.blocks[block].data + s_stream.blocks[block].size; }

// The alignment must be a power of two: 5000 rounded to 4096 gives 8192, and 4096 stays 4096.
static uint64_t DB_RoundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// Bytes left between the position and the end of the current block.
static uint64_t DB_StreamRoom() { return static_cast<uint64_t>(DB_BlockEnd(s_stream.block) - s_stream.pos); }

static void DB_AdvanceStream(uint64_t size) {
  if (size > DB_StreamRoom()) DB_ZoneReadFailure();
  s_stream.pos += size;
}

// 0x300000011 gives block 3, offset 16. The stored offset is one too high so that block 0, offset
// 0 differs from null. Both inline markers decode to block 15 and return false. Low bits of zero
// wrap to offset 0xFFFFFFFF, which is left to the caller's range test.
bool DB_DecodeBlockOffset(uint64_t value, uint32_t* block, uint32_t* offset) {
  *block = static_cast<uint32_t>(value >> 32) & 15;
  *offset = static_cast<uint32_t>(value) - 1;
  return *block < static_cast<uint32_t>(ZONE_BLOCK_COUNT);
}

// The group bases and sizes are left alone, since DB_AllocZoneMemory has filled them just before.
void DB_InitStreams(ZoneMemoryBlock* blocks) {
  s_stream.blocks = blocks;
  for (int i = 0; i < ZONE_BLOCK_COUNT; i++) s_stream.saved[i] = blocks[i].data;
  s_stream.block = ZONE_BLOCK_TEMP;
  s_stream.pos = blocks[ZONE_BLOCK_TEMP].data;
  s_stream.depth = 0;
  s_stream.scriptStrings = nullptr;
  s_stream.scriptStringCount = 0;
  s_stream.aliasCount = 0;
  s_stream.loadTimeNext = blocks[ZONE_BLOCK_LOADTIME].data;
  DB_ResetRecordLoader();
}

static void DB_SwitchStreamBlock(uint32_t block) {
  s_stream.saved[s_stream.block] = s_stream.pos;
  s_stream.block = block;
  s_stream.pos = s_stream.saved[block];
}

void DB_PushStreamPos(uint32_t block) {
  if (block >= static_cast<uint32_t>(ZONE_BLOCK_COUNT) || s_stream.depth >= ZONE_STREAM_STACK_DEPTH) DB_ZoneReadFailure();
  ZoneStreamEntry* entry = &s_stream.stack[s_stream.depth++];
  entry->block = s_stream.block;
  // The old block is recorded before the switch and the position after it. Pushing the block that
  // is already current switches nothing but still takes an entry.
  if (block != s_stream.block) DB_SwitchStreamBlock(block);
  entry->pos = s_stream.pos;
}

void DB_PopStreamPos() {
  if (s_stream.depth <= 0) DB_ZoneReadFailure();
  const ZoneStreamEntry* entry = &s_stream.stack[--s_stream.depth];
  // Block 0 is reused stack-wise: what was read into it since the push is given back.
  if (s_stream.block == ZONE_BLOCK_TEMP) s_stream.pos = entry->pos;
  // This follows the rewind because the switch saves the current position: if block 0 stood at 100
  // when pushed and 140 now, 100 is what gets saved. Other blocks keep what was read into them.
  if (entry->block != s_stream.block) DB_SwitchStreamBlock(entry->block);
}

uint8_t* DB_GetStreamPos() { return s_stream.pos; }
uint32_t DB_GetStreamBlock() { return s_stream.block; }
uint8_t* DB_GetStreamBlockBase(uint32_t block) { return s_stream.blocks[block].data; }
int DB_GetStreamDepth() { return s_stream.depth; }

uint8_t* DB_AlignStreamPosTo(uint32_t alignment) {
  const uint8_t* base = s_stream.blocks[s_stream.block].data;
  const uint64_t at = static_cast<uint64_t>(s_stream.pos - base);
  // Alignment is of the address; block bases are 4096-aligned, so the offset will do.
  const uint64_t aligned = DB_RoundUp(at, alignment);
  // Landing exactly on the block's end is allowed; it only leaves no room for a read.
  if (aligned > s_stream.blocks[s_stream.block].size) DB_ZoneReadFailure();
  s_stream.pos = s_stream.blocks[s_stream.block].data + aligned;
  return s_stream.pos;
}

uint8_t* DB_AlignStreamPos() { return DB_AlignStreamPosTo(4); }

XAssetHeader* DB_AllocStreamPos(const void* kind) {
  // The slot comes from block 3 whatever block the caller is in, and it outlives the pop because
  // only block 0 is rewound.
  DB_PushStreamPos(ZONE_BLOCK_DATA);
  uint8_t* slot = DB_AlignStreamPosTo(8);
  DB_AdvanceStream(8);
  if (s_stream.aliasCount >= ZONE_MAX_ALIAS_SLOTS) DB_ZoneReadFailure();
  s_stream.aliasKinds[s_stream.aliasCount] = kind;
  s_stream.aliasOffsets[s_stream.aliasCount++] = static_cast<uint32_t>(slot - s_stream.blocks[ZONE_BLOCK_DATA].data);
  memset(slot, 0, 8);
  DB_PopStreamPos();
  return reinterpret_cast<XAssetHeader*>(slot);
}

void DB_LoadXFileData(bool present, void* destination, uint64_t size) {
  // An absent or empty item returns before the destination is checked, so it may carry any
  // address.
  if (!present || size == 0) return;
  // Records are read where the stream stands; anything else would write outside the block.
  if (destination != s_stream.pos || size > DB_StreamRoom()) DB_ZoneReadFailure();
  // Block 2 takes no payload bytes, yet its position advances like the others, so later offsets
  // into it still hold.
  if (s_stream.block == ZONE_BLOCK_RUNTIME) {
    memset(destination, 0, size);
  } else {
    DB_LoadZoneBytes(destination, size);
  }
  s_stream.pos += size;
}

// The length is not stored, so the text is read byte by byte, with the block's end tested before
// each read. The position moves past the terminator: "abc" takes four bytes.
void DB_LoadInlineString(char** field) {
  char* text = reinterpret_cast<char*>(s_stream.pos);
  char* end = reinterpret_cast<char*>(DB_BlockEnd(s_stream.block));
  char* at = text;
  for (;;) {
    if (at == end) DB_ZoneReadFailure();
    DB_LoadZoneBytes(at, 1);
    if (*at++ == 0) break;
  }
  s_stream.pos = reinterpret_cast<uint8_t*>(at);
  *field = text;
}

static uint64_t DB_ScriptStringId(const char* text) {
  // Past the limit the string table would end the process.
  if (strlen(text) >= static_cast<size_t>(SL_MAX_SIZE)) DB_ZoneReadFailure();
  const uint32_t user = DB_IsCurrentZoneTransient() ? DB_SCRIPT_STRING_USER_TRANSIENT : DB_SCRIPT_STRING_USER;
  // The id passes through a signed 32-bit value, so 0x80000000 is stored as 0xFFFFFFFF80000000;
  // readers of the list take the low 32 bits back.
  const int32_t id = static_cast<int32_t>(SL_GetString(text, user));
  return static_cast<uint64_t>(static_cast<int64_t>(id));
}

void DB_LoadScriptStringInline(uint64_t* field) {
  char* text = nullptr;
  DB_LoadInlineString(&text);
  *field = DB_ScriptStringId(text);
}

// Replaces the index in place, so a field must be converted exactly once: a second pass would take
// the id for an index. With no strings in the zone, only index 0 is accepted, and it stays 0.
void DB_ConvertZoneScriptString(uint32_t* field) {
  const uint32_t index = *field;
  if (index < static_cast<uint32_t>(s_stream.scriptStringCount)) {
    *field = static_cast<uint32_t>(s_stream.scriptStrings[index]);
  } else if (index == 0 && s_stream.scriptStringCount == 0) {
    *field = 0;
  } else {
    DB_ZoneReadFailure();
  }
}

int DB_GetZoneScriptStringCount() { return s_stream.scriptStringCount; }

uint32_t DB_GetZoneScriptString(int index) {
  if (index < 0 || index >= s_stream.scriptStringCount) return 0;
  return static_cast<uint32_t>(s_stream.scriptStrings[index]);
}

// The place a stream offset names, with room for size bytes. Block 0 is refused: it is given
// back when the zone is loaded, so nothing may keep an address in it.
static uint8_t* DB_OffsetTarget(uint64_t value, uint64_t size) {
  uint32_t block = 0;
  uint32_t offset = 0;
  if (!DB_DecodeBlockOffset(value, &block, &offset) || block == ZONE_BLOCK_TEMP) DB_ZoneReadFailure();
  const uint64_t blockSize = s_stream.blocks[block].size;
  // The offset is tested first so that the subtraction cannot wrap. In a block of 100 bytes,
  // offset 96 leaves 4, so a size of 8 fails.
  if (offset > blockSize || size > blockSize - offset) DB_ZoneReadFailure();
  return s_stream.blocks[block].data + offset;
}

// The field holds the offset on entry and the address on return. It is copied as bytes because it
// need not be 8-byte aligned.
void DB_ConvertOffsetToPointer(void* field, uint64_t size) {
  uint64_t value;
  memcpy(&value, field, 8);
  uint8_t* target = DB_OffsetTarget(value, size);
  memcpy(field, &target, 8);
}

void DB_ConvertOffsetToString(char** field) {
  uint64_t value;
  memcpy(&value, field, 8);
  uint8_t* text = DB_OffsetTarget(value, 1);
  uint32_t block = 0;
  uint32_t offset = 0;
  // Decoded again only to bound the search for the terminator; DB_OffsetTarget has already refused
  // a bad value.
  DB_DecodeBlockOffset(value, &block, &offset);
  if (!memchr(text, 0, s_stream.blocks[block].size - offset)) DB_ZoneReadFailure();
  *field = reinterpret_cast<char*>(text);
}

void DB_ConvertOffsetToAlias(XAssetHeader* field, const void* kind) {
  uint64_t value;
  memcpy(&value, field, 8);
  uint32_t block = 0;
  uint32_t offset = 0;
  if (!DB_DecodeBlockOffset(value, &block, &offset) || block != ZONE_BLOCK_DATA) DB_ZoneReadFailure();
  const uint32_t* first = s_stream.aliasOffsets;
  const uint32_t* last = first + s_stream.aliasCount;
  // With slots at 0, 16 and 48, offset 20 finds 48 and is refused by the equality test below: an
  // offset must name a slot's first byte.
  const uint32_t* found = std::lower_bound(first, last, offset);
  // A slot of another kind holds a header the field's reader would take for something else.
  if (found == last || *found != offset || s_stream.aliasKinds[found - first] != kind) DB_ZoneReadFailure();
  // The field gets the header the slot holds at this moment, not the slot's address, so a slot
  // still unfilled would yield zero.
  memcpy(field, s_stream.blocks[ZONE_BLOCK_DATA].data + offset, 8);
}

// Keeps its own cursor, apart from the stream position of block 5. With the cursor at 100, a
// request for 200 bytes aligned to 64 starts at 128 and leaves the cursor at 328.
void* DB_AllocLoadTimeMemory(uint64_t size, uint64_t alignment) {
  const ZoneMemoryBlock* block = &s_stream.blocks[ZONE_BLOCK_LOADTIME];
  const uint64_t at = DB_RoundUp(static_cast<uint64_t>(s_stream.loadTimeNext - block->data), alignment);
  if (at > block->size || size > block->size - at) DB_ZoneReadFailure();
  s_stream.loadTimeNext = block->data + at + size;
  return block->data + at;
}

// Zone memory

static void DB_AllocZoneMemory(ZoneMemory* memory, const ZoneMemoryRecord* record) {
  uint64_t groupSize[DB_ZONE_GROUP_COUNT] = {};
  for (int i = 0; i < ZONE_BLOCK_COUNT; i++) {
    // Bounded before rounding and summing, since a stored size near 2^64 would wrap to a small
    // one.
    if (record->blockSize[i] > DB_MAX_GROUP_SIZE) DB_ZoneReadFailure();
    groupSize[s_blockGroup[i]] += DB_RoundUp(record->blockSize[i], ZONE_BLOCK_GRANULE);
  }
  uint64_t general = 0;
  for (int g = 0; g < DB_ZONE_GROUP_COUNT; g++) {
    // The script group comes from the small kind of memory and is held to its own limit.
    if (g != DB_SCRIPT_GROUP) general += groupSize[g];
  }
  if (general > DB_MAX_GROUP_SIZE || groupSize[DB_SCRIPT_GROUP] > DB_MAX_SCRIPT_GROUP_SIZE) DB_ZoneReadFailure();
  // A zone loaded again in its older copy's hole may have grown since.
  VMem_FitLoadingScope(general, groupSize[DB_SCRIPT_GROUP], ZONE_BLOCK_GRANULE);
  for (int g : s_groupOrder) {
    s_stream.groupBase[g] = nullptr;
    s_stream.groupSize[g] = 0;
    // An empty group keeps a null base, which DB_FreeZoneGroup takes as nothing to free.
    if (!groupSize[g]) continue;
    const uint32_t kind = g == DB_SCRIPT_GROUP ? DB_VMEM_KIND_SMALL : DB_VMEM_KIND_GENERAL;
    uint8_t* at = static_cast<uint8_t*>(VMem_AllocByKind(groupSize[g], ZONE_BLOCK_GRANULE, false, kind));
    s_stream.groupBase[g] = at;
    s_stream.groupSize[g] = groupSize[g];
    for (int i = 0; i < ZONE_BLOCK_COUNT; i++) {
      if (s_blockGroup[i] != g || !record->blockSize[i]) continue;
      // Blocks of a group lie back to back on granule bounds, but keep their unrounded size for
      // the stream's checks. If block 3 has 5000 bytes and block 4 has 100, block 4 starts 8192
      // bytes into the group.
      memory->blocks[i] = {at, record->blockSize[i]};
      at += DB_RoundUp(record->blockSize[i], ZONE_BLOCK_GRANULE);
    }
  }
}

// Frees from the top of the stack, so groups must go in the reverse of their allocation order.
// Clearing the base makes a second call for the same group do nothing.
static void DB_FreeZoneGroup(int group) {
  if (!s_stream.groupBase[group]) return;
  const uint32_t kind = group == DB_SCRIPT_GROUP ? DB_VMEM_KIND_SMALL : DB_VMEM_KIND_GENERAL;
  VMem_FreeTop(s_stream.groupBase[group], s_stream.groupSize[group], ZONE_BLOCK_GRANULE, false, kind);
  s_stream.groupBase[group] = nullptr;
}

void DB_ReleaseZoneTempBlock(ZoneMemory* memory) {
  DB_FreeZoneGroup(DB_TEMP_GROUP);
  memory->blocks[ZONE_BLOCK_TEMP] = {};
}

void DB_ReleaseLoadingZoneMemory(ZoneMemory* memory) {
  // Walks the allocation order backwards, starting with block 0's group, which is skipped if it
  // has already gone back.
  for (int i = DB_ZONE_GROUP_COUNT - 1; i >= 0; i--) DB_FreeZoneGroup(s_groupOrder[i]);
  *memory = ZoneMemory{};
  s_stream.blocks = nullptr;
}

void DB_ReleaseZoneMemory(ZoneRecord* zone) {
  // The pages go back with the zone's virtual-memory scope.
  zone->memory = ZoneMemory{};
}

// The asset list

static void DB_LoadScriptStringList(AssetListHeader* list) {
  if (!list->scriptStrings) return;
  if (list->scriptStringCount < 0) DB_ZoneReadFailure();
  uint8_t* at = DB_AlignStreamPosTo(8);
  // The stored value only told that a list is present; from here on the field holds the list's
  // address.
  list->scriptStrings = reinterpret_cast<uint64_t>(at);
  const uint64_t count = static_cast<uint64_t>(list->scriptStringCount);
  if (count > DB_StreamRoom() / 8) DB_ZoneReadFailure();
  // All entries come first in the payload, and the inline texts follow in entry order, so this
  // read must finish before the loop starts.
  DB_LoadXFileData(true, at, count * 8);
  uint64_t* entries = reinterpret_cast<uint64_t*>(at);
  for (uint64_t i = 0; i < count; i++) {
    if (entries[i] == 0) continue;
    if (entries[i] == ZONE_PTR_INLINE) {
      DB_LoadScriptStringInline(&entries[i]);
    } else {
      char* text = nullptr;
      memcpy(&text, &entries[i], 8);
      DB_ConvertOffsetToString(&text);
      entries[i] = DB_ScriptStringId(text);
    }
  }
  // Published only after every entry is converted, so that lookups by index find ids and not
  // stored pointers.
  s_stream.scriptStrings = entries;
  s_stream.scriptStringCount = list->scriptStringCount;
}

static void DB_LoadZoneState(AssetListHeader* list) {
  if (!list->zoneState) return;
  uint8_t* at = DB_AlignStreamPos();
  list->zoneState = reinterpret_cast<uint64_t>(at);
  DB_LoadRecord(&g_zoneRendererStateRefRecord, at, true);
}

// Types with no stored header record: their entries are left as stored.
static bool DB_IsSkippedAssetType(int32_t type) {
  // The range is tested first because the type comes from the file and is cast to unsigned for the
  // loader.
  return type < 0 || type >= static_cast<int32_t>(ASSET_TYPE_COUNT) || type == 33 || (type >= 44 && type <= 47);
}

static void DB_LoadAssetRecords(AssetListHeader* list) {
  if (!list->assets) return;
  if (list->assetCount < 0) DB_ZoneReadFailure();
  uint8_t* at = DB_AlignStreamPos();
  list->assets = reinterpret_cast<uint64_t>(at);
  const uint64_t count = static_cast<uint64_t>(list->assetCount);
  if (count > DB_StreamRoom() / sizeof(XAsset)) DB_ZoneReadFailure();
  // The whole table is read before any asset, since the data of the assets follows it in the
  // payload.
  DB_LoadXFileData(true, at, count * sizeof(XAsset));
  // The records lie at a multiple of 4, not always of 8: they are read as bytes.
  for (uint64_t i = 0; i < count; i++) {
    uint8_t* record = at + i * sizeof(XAsset);
    int32_t type;
    memcpy(&type, record + offsetof(XAsset, type), 4);
    if (DB_IsSkippedAssetType(type)) continue;
    DB_LoadXAssetRef(static_cast<uint32_t>(type), record + offsetof(XAsset, header));
  }
}

static AssetListHeader s_assetList;

void DB_LoadZonePayload(ZoneMemory* memory) {
  ZoneMemoryRecord record;
  // The sizes go to a local record because no zone memory exists until they are known.
  DB_LoadZoneBytes(&record, sizeof(record));
  *memory = ZoneMemory{};
  DB_AllocZoneMemory(memory, &record);
  DB_InitStreams(memory->blocks);

  DB_LoadZoneBytes(&s_assetList, sizeof(s_assetList));
  DB_PushStreamPos(ZONE_BLOCK_DATA);
  DB_LoadScriptStringList(&s_assetList);
  DB_LoadZoneState(&s_assetList);
  DB_PopStreamPos();

  // Block 3 carries on where the strings and renderer state ended, as the pop before did not
  // rewind it.
  DB_PushStreamPos(ZONE_BLOCK_DATA);
  DB_LoadAssetRecords(&s_assetList);
  DB_PopStreamPos();
  // Each push made while loading must have been popped; a leftover entry means the nesting went
  // wrong, and the zone is refused.
  if (s_stream.depth != 0) DB_ZoneReadFailure();
}
