#include "render/frontend/r_spot_casters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/frontend/r_dlight.h"
#include "render/frontend/r_light.h"

namespace {

// The view's frustum as one plane, x > 0 inside: a spot light is marked visible when its reach
// meets that side, and nothing but the spot lights past the suns is ever marked.
TEST(SpotLightsInFrustumTest, OnlySpotLightsPastTheSunsWhoseReachMeetsTheFrustumAreMarked) {
  struct Case {
    uint32_t index;
    uint8_t type;
    float x, radius;
    bool marked;
  };
  const Case cases[] = {
      {1, GFX_LIGHT_SPOT, 100.0f, 50.0f, false},  // light 1 is the sun's place: never marked
      {2, GFX_LIGHT_SPOT, 100.0f, 50.0f, true},   // inside
      {3, GFX_LIGHT_SPOT, -100.0f, 50.0f, false}, // wholly behind the plane
      {4, GFX_LIGHT_SPOT, -30.0f, 50.0f, true},   // its reach crosses the plane
      {5, 3, 100.0f, 50.0f, false},                // an omni light
      {33, GFX_LIGHT_SPOT, 100.0f, 50.0f, false},  // past the words given
  };
  GfxLight lights[40];
  std::memset(lights, 0, sizeof(lights));
  for (const Case& c : cases) {
    lights[c.index].type = c.type;
    lights[c.index].origin[0] = c.x;
    lights[c.index].radius = c.radius;
  }
  const float planes[1][4] = {{1.0f, 0.0f, 0.0f, 0.0f}};
  uint32_t visible[2] = {0, 0};
  R_MarkSpotLightsInFrustum(lights, 40, 1, planes, 1, visible, 1);
  for (const Case& c : cases) {
    EXPECT_EQ(((visible[c.index >> 5] >> (c.index & 31)) & 1u) != 0, c.marked) << "light " << c.index;
  }
  EXPECT_EQ(visible[1], 0u) << "nothing past the one word given";
}

}  // namespace
