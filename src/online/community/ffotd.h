#pragma once
// The downloaded fast file of the day.

#include <cstdint>

constexpr uint32_t FFOTD_VERSION_NOT_APPLICABLE = 255;
constexpr uint32_t FFOTD_VERSION_NONE_LOADED = 254;

// Not built yet: the size of the downloaded fast file of the day (0 when none).
uint32_t ContentOfTheDay_GetFastFileSize();
// Not built yet: the fast file of the day's checksum chained on seed (seed when there is none).
uint32_t FFOTD_GetChecksum(uint32_t seed);
// Not built yet: the version byte: 255 when it does not apply (system link, no online game);
// online 254, as none is loaded; offline 255.
uint32_t FFOTD_GetVersionOnline();
uint32_t FFOTD_GetVersion();
// Not built yet: restarts the download state of the content of the day (a changed playlist file).
void FFOTD_ResetDownload();
