#include "database/db_glass.h"

#include <cstring>

// Not built yet: the pane record is read as the pane's origin, and every pane lies in the x-y
// plane.
void Glass_GetPaneOrigin(const GlassMap* map, uint32_t pane, float* out) {
  std::memcpy(out, map->data->paneRecords + 12 * pane, 12);
}

void Glass_GetPaneAxes(const GlassMap*, uint32_t, float (*axes)[3]) {
  static const float kAxes[2][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
  std::memcpy(axes, kAxes, sizeof(kAxes));
}
