#include "render/frontend/r_spot_casters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_scene_ents.h"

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

// A spot light at y -200 shining along +y, and four surfaces of 32 units: one of the world at the
// origin, in the cone; one of the world far to the side; and two of brush model 1, whose own
// frame puts them at the origin too (where they stand is their entity's matter). Only the
// world's surface in the cone is the light's static caster: a brush model's surfaces drawn as
// they stand would shadow the floor where no block is.
TEST(SpotCasterListsTest, AListHoldsTheWorldsSurfacesInTheConeAndNoBrushModelsSurface) {
  GfxLight lights[2];
  std::memset(lights, 0, sizeof(lights));
  GfxLight& spot = lights[1];
  spot.type = GFX_LIGHT_SPOT;
  spot.origin[1] = -200.0f;
  spot.dir[1] = -1.0f;  // back towards the light
  spot.cosOuter = 0.94f;
  spot.radius = 600.0f;
  const float centres[4][3] = {{0, 0, 16}, {500, 0, 16}, {0, 0, 16}, {0, 8, 16}};
  GfxCullBox boxes[4] = {};
  for (int s = 0; s < 4; s++) {
    std::memcpy(boxes[s].centre, centres[s], sizeof(boxes[s].centre));
    boxes[s].halfSize[0] = boxes[s].halfSize[1] = boxes[s].halfSize[2] = 16.0f;
  }
  GfxWorldVisData vis = {};
  vis.surfaceCount = 4;
  vis.surfaceBoxes = boxes;
  GfxBrushModel models[2] = {};
  models[1].firstSurface = 2;
  models[1].surfaceCount = 2;

  R_BuildSpotCasterLists(lights, 2, &vis, models, 2);
  const GfxBspLightSurfaces* list = R_GetSpotCasterLists(1);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->surfaceCount, 1u);
  EXPECT_EQ(list->surfaces[0], 0u);

  // Without the brush models every surface in the cone is listed: the cone test is not what
  // leaves them out.
  R_BuildSpotCasterLists(lights, 2, &vis, models, 1);
  list = R_GetSpotCasterLists(1);
  ASSERT_EQ(list->surfaceCount, 3u);
  EXPECT_EQ(list->surfaces[1], 2u);
  EXPECT_EQ(list->surfaces[2], 3u);
  R_ClearWorldSpotCasterLists();
}

}  // namespace
