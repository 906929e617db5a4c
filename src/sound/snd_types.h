#pragma once
// The stored records of sound alias lists, loaded sounds, submixes, curves, presets, contexts,
// driver globals and equipment sound tables, as zones load them in place. Plain bytes are named
// by their offset. Records lie at 4-byte boundaries of zone memory, so they are packed to 4.

#include <cstddef>
#include <cstdint>

struct SndContext;
struct SndCurve;
struct LpfCurve;
struct ReverbSendCurve;
struct DopplerPreset;
struct LoadedSound;

constexpr int EQUIP_SND_PAIRS_PER_RECORD = 14;

enum SndAliasSourceKind : uint8_t {
  SND_SOURCE_LOADED = 1,     // a loaded sound
  SND_SOURCE_STREAMED = 2,   // a file location
  SND_SOURCE_SOUND_FILE = 3  // a loaded sound and a file location
};

#pragma pack(push, 4)

// Names of the file when kind is 0; other kinds hold no names.
struct SndFileLocation {
  uint8_t bytes0[2];
  uint16_t kind;
  uint8_t bytes4[4];
  const char* names[2];
};

struct SndDataBlock {
  const uint8_t* data;
  uint8_t bytes8[20];
  uint32_t dataSize;
};

struct SoundFile {
  LoadedSound* loaded;
  SndFileLocation location;
  uint8_t bytes32[8];
};

struct LoadedSound {
  const char* name;
  SndFileLocation location;
  SndDataBlock data;
};

struct SndAliasSource {
  uint8_t kind;
  uint8_t bytes1[7];
  union {
    LoadedSound* loaded;   // SND_SOURCE_LOADED
    SndFileLocation file;  // SND_SOURCE_STREAMED, within a 32-byte block
    SoundFile soundFile;   // SND_SOURCE_SOUND_FILE
  };
};

struct SndAlias {
  const char* names[4];  // names[0]: the list the alias belongs to
  struct SndAliasSource* source;
  const char* name40;
  // What the alias selection reads and writes.
  uint32_t flags;
  uint32_t playCount;
  float weight;
  uint8_t probability;  // percent
  uint8_t sequenceMode;
  uint8_t sequenceIndex;
  uint8_t bytes63[65];
  SndContext* context;
  uint8_t bytes136[16];
  SndCurve* volumeCurve;
  uint8_t bytes160[8];
  LpfCurve* lpfCurve;
  ReverbSendCurve* reverbSendCurve;
  uint8_t* data184;  // a 328-byte record whose string at 8 is loaded
  uint8_t bytes192[40];
  DopplerPreset* dopplerPreset;
  uint8_t bytes240[8];
};

// A run of the list's aliases that the sound system may choose for a caller.
struct SndAliasVariantRange {
  uint8_t first;
  uint8_t count;
};

struct SndAliasList {
  const char* name;
  SndAlias* head;   // count aliases
  SndAliasVariantRange* variantRanges;  // variantRangeCount
  uint8_t count;
  uint8_t variantRangeCount;
  uint8_t bytes26[6];
};

struct SoundSubmix {
  const char* name;
  uint8_t* entries;  // entryCount x 24 bytes, each beginning with a string
  int32_t entryCount;
  uint8_t bytes20[4];
};

// The curves and presets hold one name and plain data.
struct SndCurve {
  uint8_t bytes0[8];
  const char* name;
  uint8_t bytes16[136];
};
struct LpfCurve : SndCurve {};
struct ReverbSendCurve : SndCurve {};

struct ReverbPreset {
  const char* name;
  uint8_t bytes8[64];
};

struct DopplerPreset {
  const char* name;
  uint8_t bytes8[24];
};

struct SndContext {
  const char* name;
  uint8_t bytes8[8];
};

struct SndDriverGlobals {
  const char* name;
  uint8_t bytes8[40];
  uint8_t* globals;  // 1456 bytes
};

struct SndAliasList;
struct EquipSndPair {
  SndAliasList* sounds[2];  // found by name
};

// The table's pointer arrays lie at multiples of 4: each element is a record of its own.
struct EquipSndName {
  const char* name;
};
struct EquipSndLevel2 {
  uint8_t* entries;  // countC x 12 bytes
};
struct EquipSndLevel1 {
  EquipSndLevel2* entries;  // countB
};
struct EquipSndPairs {
  EquipSndPair* pairs;  // countC
};
struct EquipSndPairTable {
  EquipSndPair pairs[EQUIP_SND_PAIRS_PER_RECORD];
};

struct EquipSndTable {
  const char* name;
  uint32_t countA;
  uint32_t countB;
  uint32_t countC;
  uint8_t bytes20[4];
  EquipSndName* namesA;          // countA
  uint8_t* recordsB;             // countB x 16 bytes, each beginning with a string
  EquipSndLevel1* tables40[2];   // countA each
  EquipSndPairs* pairsA;         // countA
  EquipSndPairs* pairsB;         // countB
  EquipSndPair* pairs;           // countC pairs
  EquipSndPairTable* pairTables;  // countA
};

#pragma pack(pop)

static_assert(sizeof(SndFileLocation) == 24 && offsetof(SndFileLocation, kind) == 2 && offsetof(SndFileLocation, names) == 8);
static_assert(sizeof(SndDataBlock) == 32 && offsetof(SndDataBlock, dataSize) == 28);
static_assert(sizeof(SoundFile) == 40 && offsetof(SoundFile, location) == 8);
static_assert(sizeof(LoadedSound) == 64 && offsetof(LoadedSound, location) == 8 && offsetof(LoadedSound, data) == 32);
static_assert(sizeof(SndAliasSource) == 48 && offsetof(SndAliasSource, loaded) == 8);
static_assert(sizeof(SndAlias) == 248 && offsetof(SndAlias, source) == 32 && offsetof(SndAlias, name40) == 40 &&
              offsetof(SndAlias, flags) == 48 && offsetof(SndAlias, weight) == 56 &&
              offsetof(SndAlias, probability) == 60 && offsetof(SndAlias, sequenceIndex) == 62 &&
              offsetof(SndAlias, context) == 128 && offsetof(SndAlias, volumeCurve) == 152 &&
              offsetof(SndAlias, lpfCurve) == 168 && offsetof(SndAlias, reverbSendCurve) == 176 &&
              offsetof(SndAlias, data184) == 184 && offsetof(SndAlias, dopplerPreset) == 232);
static_assert(sizeof(SndAliasList) == 32 && offsetof(SndAliasList, count) == 24 &&
              offsetof(SndAliasList, variantRangeCount) == 25 && sizeof(SndAliasVariantRange) == 2);
static_assert(sizeof(SoundSubmix) == 24 && offsetof(SoundSubmix, entryCount) == 16);
static_assert(sizeof(SndCurve) == 152 && offsetof(SndCurve, name) == 8 && sizeof(LpfCurve) == 152);
static_assert(sizeof(ReverbPreset) == 72 && sizeof(DopplerPreset) == 32 && sizeof(SndContext) == 16);
static_assert(sizeof(SndDriverGlobals) == 56 && offsetof(SndDriverGlobals, globals) == 48);
static_assert(sizeof(EquipSndPair) == 16 && sizeof(EquipSndPairTable) == 224);
static_assert(sizeof(EquipSndTable) == 88 && offsetof(EquipSndTable, countA) == 8 && offsetof(EquipSndTable, namesA) == 24 &&
              offsetof(EquipSndTable, tables40) == 40 && offsetof(EquipSndTable, pairsA) == 56 &&
              offsetof(EquipSndTable, pairs) == 72 && offsetof(EquipSndTable, pairTables) == 80);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(SndDataBlock, data) == 0);
static_assert(offsetof(LoadedSound, name) == 0);
static_assert(offsetof(SoundFile, loaded) == 0);
static_assert(offsetof(SndAliasSource, kind) == 0);
static_assert(offsetof(SndAlias, names) == 0);
static_assert(offsetof(SndAliasList, name) == 0 && offsetof(SndAliasList, head) == 8 &&
              offsetof(SndAliasList, variantRanges) == 16);
static_assert(offsetof(SoundSubmix, name) == 0 && offsetof(SoundSubmix, entries) == 8);
static_assert(offsetof(SndDriverGlobals, name) == 0);
static_assert(offsetof(EquipSndTable, name) == 0 && offsetof(EquipSndTable, countB) == 12 &&
              offsetof(EquipSndTable, countC) == 16 && offsetof(EquipSndTable, recordsB) == 32 &&
              offsetof(EquipSndTable, pairsB) == 64);
static_assert(offsetof(EquipSndPair, sounds) == 0);
static_assert(offsetof(EquipSndLevel2, entries) == 0);
static_assert(offsetof(EquipSndLevel1, entries) == 0);
static_assert(offsetof(EquipSndPairs, pairs) == 0);
static_assert(offsetof(EquipSndPairTable, pairs) == 0);
