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
struct SndSoundFile;

constexpr int EQUIP_SND_PAIRS_PER_RECORD = 14;

enum SndSoundFileKind : uint8_t {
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

// The format of a sound's data (codec 1: interleaved signed 16-bit PCM, 6: FLAC).
struct SndSoundFormat {
  uint16_t sampleRate;
  uint32_t dataSize;
  uint32_t totalFrames;
  uint8_t channels;
  uint8_t bitsPerSample;
  uint16_t blockSize;
  uint8_t codec;
};

constexpr uint8_t SND_CODEC_PCM = 1;
constexpr uint8_t SND_CODEC_FLAC = 6;

struct SndDataBlock {
  const uint8_t* data;
  SndSoundFormat format;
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

struct SndSoundFile {
  uint8_t kind;
  uint8_t present;  // 0: a loaded sound that is missing
  uint8_t bytes2[6];
  union {
    LoadedSound* loaded;   // SND_SOURCE_LOADED
    SndFileLocation file;  // SND_SOURCE_STREAMED, within a 32-byte block
    SoundFile soundFile;   // SND_SOURCE_SOUND_FILE
  };
};

// Alias flags.
constexpr uint32_t SND_ALIAS_LOOPING = 0x1;
constexpr uint32_t SND_ALIAS_SPEAKER_MAP_LFE = 0x4;
constexpr uint32_t SND_ALIAS_FULL_DRY_LEVEL = 0x8;
constexpr uint32_t SND_ALIAS_REVERB_WET_OVERRIDE = 0x10;
constexpr uint32_t SND_ALIAS_RANDOM_START = 0x20;
constexpr uint32_t SND_ALIAS_DISTANCE_GATE = 0x40;
constexpr uint32_t SND_ALIAS_2D = 0x80;
constexpr uint32_t SND_ALIAS_PAUSABLE = 0x100;
constexpr uint32_t SND_ALIAS_OWN_VOLUME = 0x400;
constexpr uint32_t SND_ALIAS_OWN_PITCH = 0x800;
constexpr uint32_t SND_ALIAS_CONTEXTUAL = 0x1000;  // the range comes from the sound system's variant
constexpr uint32_t SND_ALIAS_PAN_AS_MONO = 0x2000;
constexpr uint32_t SND_ALIAS_SIMPLE_PAN = 0x4000;
constexpr uint32_t SND_ALIAS_STEREO_PAIR_PAN = 0x8000;
constexpr uint32_t SND_ALIAS_LOAD_TYPE_SHIFT = 16;
constexpr uint32_t SND_ALIAS_LOAD_TYPE_MASK = 0x30000;

// An instance limit of this many voices is no limit.
constexpr int16_t SND_POLY_UNLIMITED = 174;

struct SndAlias {
  const char* name;  // the list the alias belongs to
  const char* subtitle;
  const char* secondaryaliasname;
  const char* chainaliasname;
  SndSoundFile* soundFile;
  const char* squelchname;
  int16_t poly;
  int16_t globalPoly;
  uint8_t polyMode;  // 0 replace the oldest, 1 refuse, 2 replace the farthest
  uint8_t globalPolyMode;
  uint8_t dsp_bus;
  uint8_t priority;
  uint8_t bytes56[4];
  int32_t polyGroup;
  uint32_t globalPolyKey;
  float vol_min;
  float vol_max;
  int16_t vol_mod;
  uint8_t bytes78[2];
  float pitch_min;
  float pitch_max;
  float dist_min;
  float dist_max;
  float velocity_min;
  uint32_t flags;
  uint8_t masterpriority;
  uint8_t bytes105[3];
  float masterpercent;
  float slavepercent;
  uint8_t playbackPercentage;  // the chance, in percent, that a pick plays at all
  uint8_t bytes117[3];
  float probability;  // the weight among the range's aliases
  uint32_t playCount;  // written by picking
  SndContext* context;
  uint8_t sequence;  // how the list is picked from
  uint8_t sequenceIndex;
  uint8_t bytes138[2];
  float lfePercentage;
  float centerPercentage;
  int32_t startdelay;
  SndCurve* volumeFalloffCurve;
  uint64_t slotBlock;
  LpfCurve* lpfCurve;
  ReverbSendCurve* reverbSendCurve;
  uint8_t* speakermap;  // a 328-byte record whose string at 8 is loaded
  float reverbwetmixoverride;
  uint8_t bytes196[4];
  float smartpanDistance2d;
  float smartpanDistance3d;
  float smartpanAttenuation3d;
  float speakerMapFloor;
  int16_t stereo3dAngle;
  uint8_t bytes218[2];
  float stereo3dStart;
  float stereo3dEnd;
  uint8_t dopplerEnabled;
  uint8_t bytes229[3];
  DopplerPreset* dopplerPreset;
  float duckThreshold;
  int32_t loopHoldMs;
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

constexpr uint16_t SND_SUBMIX_ALL_GROUPS = 0xFFFE;
struct SoundSubmixEntry {
  const char* name;
  uint16_t group;  // volume-mod group, or SND_SUBMIX_ALL_GROUPS
  uint8_t bytes10[2];
  float value;
  int32_t attackMs;
  int32_t releaseMs;
};

struct SoundSubmix {
  const char* name;
  uint8_t* entries;  // entryCount SoundSubmixEntry records
  int32_t entryCount;
  uint8_t bytes20[4];
};

// The curves and presets hold one name and plain data.
constexpr int SND_CURVE_MAX_KNOTS = 16;

struct SndCurve {
  uint8_t flags;  // the low-pass and reverb-send curves apply only at 0
  uint8_t bytes1[7];
  const char* name;
  uint16_t knotCount;
  uint8_t bytes18[2];
  float knots[SND_CURVE_MAX_KNOTS][2];  // (x, y)
  uint8_t bytes148[4];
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

// The header's plain data: the gains group (master gain, two mixer values, speaker gain A),
// the second group (speaker gains B and C, two more) and one word.
struct SndDriverGlobals {
  const char* name;
  float gains[4];
  float gains2[4];
  uint32_t value;
  uint8_t bytes44[4];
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
static_assert(sizeof(SndSoundFormat) == 20 && offsetof(SndSoundFormat, dataSize) == 4 &&
              offsetof(SndSoundFormat, channels) == 12 && offsetof(SndSoundFormat, codec) == 16);
static_assert(sizeof(SndDataBlock) == 32 && offsetof(SndDataBlock, format) == 8 && offsetof(SndDataBlock, dataSize) == 28);
static_assert(sizeof(SoundFile) == 40 && offsetof(SoundFile, location) == 8);
static_assert(sizeof(LoadedSound) == 64 && offsetof(LoadedSound, location) == 8 && offsetof(LoadedSound, data) == 32);
static_assert(sizeof(SndSoundFile) == 48 && offsetof(SndSoundFile, present) == 1 && offsetof(SndSoundFile, loaded) == 8);
static_assert(sizeof(SndAlias) == 248 && offsetof(SndAlias, soundFile) == 32 && offsetof(SndAlias, squelchname) == 40 &&
              offsetof(SndAlias, poly) == 48 && offsetof(SndAlias, globalPoly) == 50 && offsetof(SndAlias, polyMode) == 52 &&
              offsetof(SndAlias, globalPolyMode) == 53 && offsetof(SndAlias, dsp_bus) == 54 &&
              offsetof(SndAlias, priority) == 55 && offsetof(SndAlias, polyGroup) == 60 &&
              offsetof(SndAlias, globalPolyKey) == 64 && offsetof(SndAlias, vol_min) == 68 &&
              offsetof(SndAlias, vol_mod) == 76 && offsetof(SndAlias, pitch_min) == 80 &&
              offsetof(SndAlias, dist_min) == 88 && offsetof(SndAlias, dist_max) == 92 &&
              offsetof(SndAlias, velocity_min) == 96 && offsetof(SndAlias, flags) == 100 &&
              offsetof(SndAlias, masterpriority) == 104 && offsetof(SndAlias, masterpercent) == 108 &&
              offsetof(SndAlias, slavepercent) == 112 && offsetof(SndAlias, playbackPercentage) == 116 &&
              offsetof(SndAlias, probability) == 120 && offsetof(SndAlias, playCount) == 124 &&
              offsetof(SndAlias, context) == 128 && offsetof(SndAlias, sequence) == 136 &&
              offsetof(SndAlias, sequenceIndex) == 137 && offsetof(SndAlias, lfePercentage) == 140 &&
              offsetof(SndAlias, centerPercentage) == 144 && offsetof(SndAlias, startdelay) == 148 &&
              offsetof(SndAlias, volumeFalloffCurve) == 152 && offsetof(SndAlias, slotBlock) == 160 &&
              offsetof(SndAlias, lpfCurve) == 168 && offsetof(SndAlias, reverbSendCurve) == 176 &&
              offsetof(SndAlias, speakermap) == 184 && offsetof(SndAlias, reverbwetmixoverride) == 192 &&
              offsetof(SndAlias, smartpanDistance2d) == 200 && offsetof(SndAlias, speakerMapFloor) == 212 &&
              offsetof(SndAlias, stereo3dAngle) == 216 && offsetof(SndAlias, stereo3dStart) == 220 &&
              offsetof(SndAlias, dopplerEnabled) == 228 && offsetof(SndAlias, dopplerPreset) == 232 &&
              offsetof(SndAlias, duckThreshold) == 240 && offsetof(SndAlias, loopHoldMs) == 244);
static_assert(sizeof(SndAliasList) == 32 && offsetof(SndAliasList, count) == 24 &&
              offsetof(SndAliasList, variantRangeCount) == 25 && sizeof(SndAliasVariantRange) == 2);
static_assert(sizeof(SoundSubmix) == 24 && offsetof(SoundSubmix, entryCount) == 16);
static_assert(sizeof(SoundSubmixEntry) == 24 && offsetof(SoundSubmixEntry, value) == 12 &&
              offsetof(SoundSubmixEntry, releaseMs) == 20);
static_assert(sizeof(SndCurve) == 152 && offsetof(SndCurve, name) == 8 && sizeof(LpfCurve) == 152);
static_assert(offsetof(SndCurve, knotCount) == 16 && offsetof(SndCurve, knots) == 20);
static_assert(sizeof(ReverbPreset) == 72 && sizeof(DopplerPreset) == 32 && sizeof(SndContext) == 16);
static_assert(sizeof(SndDriverGlobals) == 56 && offsetof(SndDriverGlobals, globals) == 48);
static_assert(offsetof(SndDriverGlobals, gains) == 8 && offsetof(SndDriverGlobals, gains2) == 24 &&
              offsetof(SndDriverGlobals, value) == 40);
static_assert(sizeof(EquipSndPair) == 16 && sizeof(EquipSndPairTable) == 224);
static_assert(sizeof(EquipSndTable) == 88 && offsetof(EquipSndTable, countA) == 8 && offsetof(EquipSndTable, namesA) == 24 &&
              offsetof(EquipSndTable, tables40) == 40 && offsetof(EquipSndTable, pairsA) == 56 &&
              offsetof(EquipSndTable, pairs) == 72 && offsetof(EquipSndTable, pairTables) == 80);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(SndDataBlock, data) == 0);
static_assert(offsetof(LoadedSound, name) == 0);
static_assert(offsetof(SoundFile, loaded) == 0);
static_assert(offsetof(SndSoundFile, kind) == 0);
static_assert(offsetof(SndAlias, name) == 0 && offsetof(SndAlias, chainaliasname) == 24);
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
