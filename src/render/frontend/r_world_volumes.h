#pragma once
// The loaded map's world volumes: areas whose records give a view its per-area values.

#include <cstdint>

// A record as the map stores it; record 0 is the default volume.
struct GfxWorldVolume {
  uint8_t bytes0[8];
  float origin[3];
  uint16_t shape;  // the collision shape that bounds it
  uint8_t bytes22[2];
  float value;
  uint8_t bytes28[4];
};
static_assert(sizeof(GfxWorldVolume) == 32);

struct GfxWorldVolumes {
  uint32_t count;
  const GfxWorldVolume* records;
};

// The loaded map's table (a count of 0 without a map).
const GfxWorldVolumes* R_GetWorldVolumes();
