// The world builder's lightmap bake: texels lit by the lights they face and see, the sun through
// a skylight only, and the limit on the number of atlases.

#include <gtest/gtest.h>

#include <string>

#include "render/frontend/r_dlight.h"
#include "zonetool_lightmap.h"

namespace {

// A box room's six faces seen from inside (0..256 x 0..256 x 0..128), its ceiling open over
// 96..160 x 96..160, and a thin screen across x = 100 (y 64..192, full height) with a face
// towards each side.
LightmapScene LitRoom() {
  LightmapScene scene;
  scene.faces = {
      {2, 1, 0, {0, 0}, {256, 256}, false, {}, {}},                        // 0 floor (u x, v y)
      {2, -1, 128, {0, 0}, {256, 256}, true, {96, 96}, {160, 160}},        // 1 ceiling
      {0, 1, 0, {0, 0}, {256, 128}, false, {}, {}},                        // 2 west wall (u y, v z)
      {0, -1, 256, {0, 0}, {256, 128}, false, {}, {}},                     // 3 east wall
      {1, 1, 0, {0, 0}, {128, 256}, false, {}, {}},                        // 4 south wall (u z, v x)
      {1, -1, 256, {0, 0}, {128, 256}, false, {}, {}},                     // 5 north wall
      {0, -1, 100, {64, 0}, {192, 128}, false, {}, {}},                    // 6 screen, towards the lamp
      {0, 1, 100, {64, 0}, {192, 128}, false, {}, {}},                     // 7 screen, away from it
  };
  LightmapLight lamp = {GFX_LIGHT_OMNI, {32, 128, 64}, {1, 1, 1}, 200, {0, 0, 0}, -1, -1};
  scene.lights.push_back(lamp);
  scene.sun = true;
  scene.sunTowards[0] = scene.sunTowards[1] = 0.0f;
  scene.sunTowards[2] = 1.0f;
  return scene;
}

// The texel of face f under the point (u, v) of the face.
const uint8_t* TexelAt(const LightmapBake& bake, const LightmapScene& scene, size_t f, float u, float v) {
  const float uv[2] = {u, v};
  float st[2];
  const LightmapChart& chart = bake.charts[f];
  ZoneLightmap_Coord(bake, scene.faces[f], chart, uv, st);
  const uint32_t x = static_cast<uint32_t>(st[0] * LIGHTMAP_ATLAS_WIDTH);
  const uint32_t y = static_cast<uint32_t>(st[1] * bake.heights[chart.atlas]);
  return &bake.texels[chart.atlas][(size_t{y} * LIGHTMAP_ATLAS_WIDTH + x) * 4];
}

int Light(const uint8_t* t) { return t[0] + t[1] + t[2]; }

}  // namespace

TEST(ZoneLightmapTest, TexelsAreLitByTheLightsTheyFaceAndSee) {
  const LightmapScene scene = LitRoom();
  LightmapBake bake;
  std::string error;
  ASSERT_TRUE(ZoneLightmap_Bake(scene, &bake, &error)) << error;
  ASSERT_EQ(bake.charts.size(), scene.faces.size());
  ASSERT_EQ(bake.heights.size(), 1u);

  // Without the lamp's light: the far wall (out of its reach), the screen's far side (facing
  // away) and the floor in the screen's shadow. Faces looking along one axis take the same
  // ambient.
  const uint8_t* farWall = TexelAt(bake, scene, 3, 128, 64);
  const uint8_t* screenAway = TexelAt(bake, scene, 7, 128, 64);
  const uint8_t* shadowedFloor = TexelAt(bake, scene, 0, 150, 128);
  EXPECT_EQ(Light(farWall), Light(screenAway));
  EXPECT_GT(Light(farWall), 0) << "the ambient";
  const struct {
    const char* what;
    const uint8_t* lit;
    const uint8_t* unlit;
  } brighter[] = {
      {"the west wall by the lamp, against the far wall", TexelAt(bake, scene, 2, 128, 64), farWall},
      {"the screen's side towards the lamp, against its far side", TexelAt(bake, scene, 6, 128, 64), screenAway},
      {"the floor before the screen, against the floor behind it", TexelAt(bake, scene, 0, 70, 128), shadowedFloor},
      {"the floor below the lamp, against the floor farther off", TexelAt(bake, scene, 0, 32, 128),
       TexelAt(bake, scene, 0, 90, 200)},
  };
  for (const auto& b : brighter) EXPECT_GT(Light(b.lit), Light(b.unlit)) << b.what;
  EXPECT_LT(Light(TexelAt(bake, scene, 0, 90, 200)), Light(TexelAt(bake, scene, 0, 70, 128)))
      << "the light falls off with distance";

  // The sun (straight above) reaches the floor through the skylight only, and no face that
  // looks sideways or down.
  const struct {
    const char* what;
    size_t face;
    float u, v;
    bool sunlit;
  } sun[] = {
      {"floor under the skylight", 0, 128, 128, true},
      {"floor beside it", 0, 40, 40, false},
      {"ceiling", 1, 40, 40, false},
      {"west wall", 2, 128, 64, false},
  };
  for (const auto& s : sun) {
    // The alpha is what the texel misses of the sun.
    EXPECT_EQ(TexelAt(bake, scene, s.face, s.u, s.v)[3], s.sunlit ? 0 : 255) << s.what;
  }
}

// Charts too large to share an atlas take one each, inside it; past the lighting word's 256
// lightmaps the world is refused.
TEST(ZoneLightmapTest, FacesPastTheLastLightmapAreRefused) {
  for (const size_t faces : {size_t{3}, size_t{LIGHTMAP_MAX_ATLASES + 1}}) {
    LightmapScene scene;
    for (size_t i = 0; i < faces; i++) {
      scene.faces.push_back({2, 1, static_cast<float>(i), {0, 0}, {65536, 65536}, false, {}, {}});
    }
    LightmapBake bake;
    std::string error;
    const bool fits = faces <= LIGHTMAP_MAX_ATLASES;
    ASSERT_EQ(ZoneLightmap_Bake(scene, &bake, &error), fits) << faces;
    if (fits) {
      EXPECT_EQ(bake.heights.size(), faces);
      for (const LightmapChart& c : bake.charts) {
        EXPECT_LE(c.x + c.w + 2, LIGHTMAP_ATLAS_WIDTH);
        EXPECT_LE(c.y + c.h + 2, bake.heights[c.atlas]);
      }
    } else {
      EXPECT_NE(error.find("more than 256 lightmaps"), std::string::npos) << error;
    }
  }
}
