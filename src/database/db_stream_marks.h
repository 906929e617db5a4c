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

// Bit L x 12000 + i: level L of image i is settled.
using StreamImageMarks = uint32_t[DB_STREAM_IMAGE_WORDS];
// Per level, bit m: material m has nothing to stream at that level.
using StreamMaterialMarks = uint32_t[DB_STREAM_LEVELS][DB_STREAM_MATERIAL_WORDS];
// Bit m: a run of material m was built non-empty (the streaming code's work set).
using StreamMaterialWork = uint32_t[DB_STREAM_MATERIAL_WORDS];
// Bit m: model m is in use.
using StreamModelMarks = uint32_t[DB_STREAM_MODEL_WORDS];
// Bit m: material m keeps its image order in an incremental update.
using StreamStaticMaterials = uint32_t[DB_STREAM_MATERIAL_WORDS];

// The marks, and the baseline the incremental update starts from.
struct StreamMarks {
  StreamImageMarks images;
  StreamMaterialMarks materials;
  StreamMaterialWork work;
  StreamModelMarks models;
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

// The stream requests: for every material with work and each level it has not finished, the
// images of the level's run as part numbers (image + level x 12000), each once. Returns the
// count; at most capacity are written.
int DB_CollectStreamRequests(uint32_t* parts, int capacity);

// The arrays and infos the streaming code reads (and works through).
StreamMarks* DB_GetStreamMarks();
const StreamMarks* DB_GetStreamBaseline();
const uint32_t* DB_GetStreamStaticMaterials();
const StreamMaterialInfo* DB_GetStreamMaterialInfo(uint32_t material);
const float* DB_GetStreamWorldDistances(int table);
const float* DB_GetStreamFxMapDistances(int table);
bool DB_TestStreamBit(const uint32_t* bits, uint32_t index);
