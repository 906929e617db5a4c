#pragma once
// The offline stats files: place 0 a file of the local folder, place 1 the platform's remote
// storage (without a platform client, a second folder beside the first). Each write leaves a
// backup copy under the name with ".bak", which a failed read falls back on.

#include <cstdint>

constexpr int QZSTEAM_STATS_READ = 0;
constexpr int QZSTEAM_STATS_MISSING = 1;
constexpr int QZSTEAM_STATS_BAD_SIZE = 2;
constexpr int QZSTEAM_STATS_FILE_MAX = 37892;
constexpr int QZSTEAM_STATS_PLACES = 2;

// 0 read, 1 missing or unreadable, 2 a size above the buffer, above QZSTEAM_STATS_FILE_MAX or
// not a multiple of 4. The buffer is zeroed first. The retry flag retries a file that exists
// but could not be read.
int QZSteam_ReadStatsFileSlot(int place, const char* name, uint8_t* buffer, int size, bool retry);
bool QZSteam_WriteStatsFileSlot(int place, const char* name, const uint8_t* data, int size);
