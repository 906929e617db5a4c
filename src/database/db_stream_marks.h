#pragma once
// Texture streaming marks: after every zone batch, which levels of which images are settled (not
// streamed, absent, or pinned because a world, effect or used-model material needs them), and,
// for every material, the one run of its images that still has each level to stream, with a
// priority. The streaming code turns the runs into reads.
//
// Bit arrays are u32 words in which bit i is 0x80000000 >> (i % 32) of word i / 32.

#include <cstdint>

#include "database/db_assettypes.h"

constexpr uint32_t DB_STREAM_IMAGE_COUNT = 12000;
constexpr uint32_t DB_STREAM_MATERIAL_COUNT = 10624;
constexpr uint32_t DB_STREAM_MODEL_COUNT = 4352;
constexpr int DB_STREAM_LEVELS = 4;
constexpr uint32_t DB_STREAM_MATERIAL_WORDS = 352;
constexpr uint32_t DB_STREAM_MODEL_WORDS = 136;
constexpr uint32_t DB_STREAM_IMAGE_WORDS = (DB_STREAM_LEVELS * DB_STREAM_IMAGE_COUNT + 31) / 32;
constexpr int DB_STREAM_WORK_LIST_SIZE = 12224;
constexpr int DB_STREAM_WORLD_DISTANCES = 2048;
constexpr int DB_STREAM_FX_MAP_DISTANCES = 256;
constexpr float DB_STREAM_PINNED_DISTANCE = 1000000.0f;
// Image list entries of every material's info together.
constexpr uint32_t DB_STREAM_IMAGE_LIST_POOL = 262144;

struct StreamMaterialInfo {
  uint16_t rangeCount[DB_STREAM_LEVELS];
  uint16_t imageCount;
  uint16_t rangeStart[DB_STREAM_LEVELS];
  // 2 x imageCount image indices: the first half ordered for levels 0 and 1, the second for 2, 3.
  uint16_t* images;
  float priority;
};

// Entries whose first u16 is a material index.
struct StreamModelInfo {
  uint32_t materialCount;
  const uint32_t* materials;
};

struct StreamMarks {
  uint32_t images[DB_STREAM_IMAGE_WORDS];                           // StreamImageMarks
  uint32_t materials[DB_STREAM_LEVELS][DB_STREAM_MATERIAL_WORDS];   // StreamMaterialMarks
  uint32_t work[DB_STREAM_MATERIAL_WORDS];                          // StreamMaterialWork
  uint32_t models[DB_STREAM_MODEL_WORDS];                           // StreamModelMarks
};

// After every batch of zone loads or unloads; transientOnly when only transient zones changed.
void DB_UpdateStreamingMarks(bool transientOnly);
// The streaming sets after a batch: the marks (the streaming code's own request marks and
// resident state come with it).
void DB_RebuildStreamingSets(bool transientOnly);
void DB_MarkPinnedMaterials(bool transient);
// Sort, priority and runs of one material; false when it has nothing to stream.
bool DB_SortMaterialImages(uint32_t material, bool reuse);
void DB_FindLevelRanges(uint32_t material);
void DB_BuildMaterialRanges(uint32_t material, bool reuse);
void DB_RebuildMaterialRanges(uint32_t material);

// The arrays and infos the streaming code reads (and works through).
StreamMarks* DB_GetStreamMarks();
const StreamMarks* DB_GetStreamBaseline();
const uint32_t* DB_GetStreamStaticMaterials();
const StreamMaterialInfo* DB_GetStreamMaterialInfo(uint32_t material);
const float* DB_GetStreamWorldDistances(int table);
const float* DB_GetStreamFxMapDistances(int table);
bool DB_TestStreamBit(const uint32_t* bits, uint32_t index);
