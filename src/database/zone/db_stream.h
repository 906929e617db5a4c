#pragma once
// The zone stream: the decompressed payload loaded in place into seven memory blocks, one
// position per block, a stack of blocks, and the stored pointer forms turned into addresses.
// Every primitive checks what the file gives it against the block it lands in; a check that
// fails is the zone's read failure (DB_ZoneReadFailure), never a write outside zone memory.
// Database thread only.

#include <cstddef>
#include <cstdint>

#include "database/db_assettypes.h"
#include "database/db_zonelist.h"
#include "database/zone/db_inflate.h"
#include "database/zone/db_zone.h"

// The blocks (ZoneStreamBlock).
constexpr uint32_t ZONE_BLOCK_TEMP = 0;      // asset headers while they load; rewound when left
constexpr uint32_t ZONE_BLOCK_AUX1 = 1;
constexpr uint32_t ZONE_BLOCK_RUNTIME = 2;   // not in the file: loads into it are zero-filled
constexpr uint32_t ZONE_BLOCK_DATA = 3;      // script-string list, asset list, alias slots, sub-records
constexpr uint32_t ZONE_BLOCK_AUX4 = 4;
constexpr uint32_t ZONE_BLOCK_LOADTIME = 5;  // bump-allocated during the load, never streamed
constexpr uint32_t ZONE_BLOCK_SCRIPT = 6;    // compiled-script buffers
constexpr int ZONE_BLOCK_COUNT = 7;
static_assert(ZONE_BLOCK_COUNT == DB_ZONE_MEMORY_BLOCKS);

// Stored pointer forms: 0, these two markers, or a stream offset (block in bits 32-35, offset
// + 1 in the low 32 bits).
constexpr uint64_t ZONE_PTR_INLINE = 0xFDFDFDFFFFFFFFFFull;
constexpr uint64_t ZONE_PTR_INLINE_ALIAS = 0xFDFDFDFFFFFFFFFEull;  // asset references only

constexpr int ZONE_STREAM_STACK_DEPTH = 64;
// Alias slots one zone may reserve (one per asset stored inline with an alias).
constexpr int ZONE_MAX_ALIAS_SLOTS = 65536;
// Group allocations are rounded to this.
constexpr uint64_t ZONE_BLOCK_GRANULE = 4096;

// The first 72 payload bytes.
struct ZoneMemoryRecord {
  uint64_t unused[2];
  uint64_t blockSize[ZONE_BLOCK_COUNT];
};
static_assert(sizeof(ZoneMemoryRecord) == 72);

// Read right after the zone-memory record, into a record outside zone memory.
struct AssetListHeader {
  int32_t scriptStringCount;
  uint32_t unused4;
  uint64_t scriptStrings;  // pointer: one 8-byte entry per string
  int32_t assetCount;
  uint32_t unused20;
  uint64_t assets;         // pointer: XAsset records, 16 bytes each
  uint64_t zoneState;      // pointer to an 8-byte pointer to the renderer-state record
};
static_assert(sizeof(AssetListHeader) == 40);
static_assert(offsetof(AssetListHeader, assetCount) == 16);
static_assert(offsetof(AssetListHeader, assets) == 24);
static_assert(offsetof(AssetListHeader, zoneState) == 32);

// The stored asset record.
static_assert(sizeof(XAsset) == 16);

// Stream offsets: false when the value names no block (7 or more).
bool DB_DecodeBlockOffset(uint64_t value, uint32_t* block, uint32_t* offset);
constexpr uint64_t DB_EncodeBlockOffset(uint32_t block, uint32_t offset) {
  return (uint64_t{block} << 32) | (uint64_t{offset} + 1);
}

// Keeps the blocks; every block's saved position is its base; block 0 current; stack empty.
void DB_InitStreams(ZoneMemoryBlock* blocks);
void DB_PushStreamPos(uint32_t block);
void DB_PopStreamPos();
uint8_t* DB_GetStreamPos();
uint32_t DB_GetStreamBlock();
uint8_t* DB_GetStreamBlockBase(uint32_t block);
int DB_GetStreamDepth();
// Rounds the position up to 4 and returns it.
uint8_t* DB_AlignStreamPos();
// Rounds the position up to alignment (a power of two up to 128) and returns it.
uint8_t* DB_AlignStreamPosTo(uint32_t alignment);
// An 8-byte alias slot in block 3 (zeroed until the asset is registered). kind names what the
// slot holds (an asset type's header, a temporary record); a stream offset may only name a slot
// of the kind it expects.
XAssetHeader* DB_AllocStreamPos(const void* kind);

// With present and size > 0: zero-fill (block 2) or read size bytes into destination, which
// must lie at the position of the current block; the position advances by size.
void DB_LoadXFileData(bool present, void* destination, uint64_t size);
// The zero-terminated text at the position; the field becomes its address.
void DB_LoadInlineString(char** field);
// An inline text made a script string (user 64 in a transient zone, else 4), sign-extended.
void DB_LoadScriptStringInline(uint64_t* field);
// A zone-local script-string index made the global id.
void DB_ConvertZoneScriptString(uint32_t* field);

// Resolutions of a stored stream offset. size: bytes the target must hold inside its block.
void DB_ConvertOffsetToPointer(void* field, uint64_t size);
// A string named by offset: the target must end with a zero inside its block.
void DB_ConvertOffsetToString(char** field);
// An asset reference named by offset: the field takes the header held in an alias slot of that
// kind made earlier in this zone.
void DB_ConvertOffsetToAlias(XAssetHeader* field, const void* kind);

// The zone's script strings (after the asset list's string list is loaded).
int DB_GetZoneScriptStringCount();
uint32_t DB_GetZoneScriptString(int index);

// The payload after the container header: zone-memory record, zone memory, the script-string
// list and every asset of the asset list, each registered with DB_AddXAsset.
void DB_LoadZonePayload(ZoneMemory* memory);
// Block 0 goes back once the zone is loaded.
void DB_ReleaseZoneTempBlock(ZoneMemory* memory);
// Every block of a zone whose load failed goes back.
void DB_ReleaseLoadingZoneMemory(ZoneMemory* memory);
// Allocation from block 5 while the zone loads (the texture streamer's).
void* DB_AllocLoadTimeMemory(uint64_t size, uint64_t alignment);
