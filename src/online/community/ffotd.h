#pragma once
// The downloaded fast file of the day.

#include <cstdint>

// Not built yet: the size of the downloaded fast file of the day (0 when none).
uint32_t ContentOfTheDay_GetFastFileSize();
// Not built yet: the fast file of the day's checksum chained on seed (seed when there is none).
uint32_t FFOTD_GetChecksum(uint32_t seed);
