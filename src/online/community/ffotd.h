#pragma once
// The downloaded fast file of the day.

#include <cstdint>

// Not built yet: the size of the downloaded fast file of the day (0 when none).
uint32_t ContentOfTheDay_GetFastFileSize();
