/*
 * Unloading a zone releases its buffers, state set, fonts and shader byte code in turn, by zone
 * index.
 */
#include "render/backend/r_zone.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_font.h"
#include "render/resources/r_shaders.h"
#include "render/resources/r_zone_state.h"

void R_ReleaseZoneResources(uint16_t zoneIndex) {
  R_ReleaseZoneBuffers(zoneIndex);
  R_ReleaseZoneStateSet(zoneIndex);
  R_ReleaseZoneFonts(zoneIndex);
  R_ReleaseZoneShaderByteCode(zoneIndex);
}
