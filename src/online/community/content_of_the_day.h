#pragma once
// The content of the day: the image of the day the publisher offers, downloaded when its
// setting is on.

#include <cstdint>

// The image-of-the-day setting.
bool ContentOfTheDay_IsEnabled();
// Whether the image of the day has been downloaded.
bool ContentOfTheDay_IsImageReady();
// The downloaded image's size in bytes (0 without one).
uint32_t ContentOfTheDay_GetImageSize();
