#include <cmath>

#include "cgame/hud/cg_waypoint.h"
#include "client/cl_scrn.h"

// Not built yet: the hip-fire rule of the aim-point fade (radius 128 virtual units, minimum 0.2), no aiming down sights.
float CG_AimPointFade(int, const ScreenMapping* m, const float* p) {
  const float r = 128.0f * (m->scaleX + m->scaleY) * 0.5f;
  const float dx = p[0] - m->width * 0.5f, dy = p[1] - m->height * 0.5f, d2 = dx * dx + dy * dy;
  return d2 >= r * r ? 1.0f : std::fmax(d2 / (r * r), 0.2f);
}
