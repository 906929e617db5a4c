#include "render/backend/r_init.h"

#include "database/db_zonelist.h"
#include "render/backend/r_dvars.h"

// Not built yet: there is no device, so the render thread is not started; the settings are
// registered so that configuration and the other subsystems find them, and the renderer's
// zones are loaded as its start-up would.
void R_InitRenderer() {
  R_RegisterDvars();
  R_LoadRendererZones();
}
void R_PreuploadShaders() {}

// A zone the game folder does not hold is left out: the database would end the process.
void R_LoadRendererZones() {
  static const struct {
    const char* name;
    uint32_t flags;
  } kZones[] = {{"code_post_gfx_mp", DB_ZONE_FLAG_PERMANENT}, {"ui_mp", DB_ZONE_FLAG_FRONT_END},
                {"common_mp", DB_ZONE_FLAG_PERMANENT}};
  ZoneLoadRequest requests[3];
  uint32_t count = 0;
  for (const auto& zone : kZones) {
    if (DB_ZoneFileExists(zone.name)) requests[count++] = {zone.name, zone.flags, 0};
  }
  if (count) DB_LoadZones(requests, count, DB_LOAD_SYNC);
}
