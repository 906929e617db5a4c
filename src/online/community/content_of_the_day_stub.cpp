#include "online/community/content_of_the_day.h"

// Not built yet: the publisher offers no image of the day.
bool ContentOfTheDay_IsEnabled() { return false; }
bool ContentOfTheDay_IsImageReady() { return false; }
uint32_t ContentOfTheDay_GetImageSize() { return 0; }
