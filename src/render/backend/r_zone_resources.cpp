#include "render/backend/r_zone.h"
#include "render/resources/r_buffers.h"

void R_ReleaseZoneResources(uint16_t zoneIndex) { R_ReleaseZoneBuffers(zoneIndex); }
