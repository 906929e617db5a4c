#pragma once
// The content of the day: the image of the day the publisher offers, downloaded when its
// setting is on.

#include <cstdint>

// Not built yet: the content-of-the-day setting (off: nothing is offered).
bool ContentOfTheDay_IsEnabled();
// Not built yet: whether the image of the day's data has been downloaded.
bool ContentOfTheDay_IsImageReady();
// Not built yet: the downloaded image's size in bytes (0 without one).
uint32_t ContentOfTheDay_GetImageSize();
