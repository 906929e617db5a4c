#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/platform/com_error.h"
#include "render/draw/r_world_order.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_light_lists.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_warnings.h"

namespace {

// A surface as the test world stores it: its material key, light set, caster byte and the
// light-list fields; its bounds record is a box.
struct CasterSurface {
  uint64_t key[2];
  uint32_t lightSet;
  uint8_t caster;
  GfxLightListObject object;
};

void SurfaceKey(const uint8_t* record, uint64_t* key) {
  std::memcpy(key, reinterpret_cast<const CasterSurface*>(record)->key, 16);
}
uint32_t SurfaceLightSet(const uint8_t* record) { return reinterpret_cast<const CasterSurface*>(record)->lightSet; }
uint8_t SurfaceCaster(const uint8_t* record) { return reinterpret_cast<const CasterSurface*>(record)->caster; }
GfxLightListObject SurfaceObject(const uint8_t* record) { return reinterpret_cast<const CasterSurface*>(record)->object; }
MathBox SurfaceBox(const uint8_t* record) {
  MathBox box;
  std::memcpy(&box, record, sizeof(box));
  return box;
}
GfxSurfaceOrderKey NoKey(const uint8_t*) { return {}; }

constexpr uint64_t kCasts = 1ull << 45;

class WorldCastersTest : public ::testing::Test {
 protected:
  void Build(std::vector<CasterSurface> in, std::vector<MathBox> boxes, uint32_t casterCount) {
    surfaces = std::move(in);
    bounds = std::move(boxes);
    bounds.resize(surfaces.size(), MathBox{{0, 0, 0}, {1, 1, 1}});
    keys.assign(surfaces.size(), {0, 0});
    world = {};
    world.count = static_cast<uint32_t>(surfaces.size());
    world.surfaces = reinterpret_cast<uint8_t*>(surfaces.data());
    world.surfaceSize = sizeof(CasterSurface);
    world.bounds = reinterpret_cast<uint8_t*>(bounds.data());
    world.boundsSize = sizeof(MathBox);
    world.key = NoKey;
    world.materialKey = SurfaceKey;
    world.lightSetIndex = SurfaceLightSet;
    world.casterByte = SurfaceCaster;
    world.materialKeys = reinterpret_cast<uint64_t(*)[2]>(keys.data());
    world.casterCount = casterCount;
    defaultMask.assign(2, 0xDEADBEEF);
    alternateMasks.assign(4, 0xDEADBEEF);  // two masks of two words
    world.defaultCasterMask = defaultMask.data();
    world.alternateCasterMasks = alternateMasks.data();
    world.alternateMaskCount = 2;
    world.alternateMaskStride = 2;
    world.lightObject = SurfaceObject;
    world.surfaceBox = SurfaceBox;
    R_SetWorldSurfaceOrder(&world);
  }
  void TearDown() override { R_SetWorldSurfaceOrder(nullptr); }

  std::vector<CasterSurface> surfaces;
  std::vector<MathBox> bounds;
  static_assert(sizeof(std::array<uint64_t, 2>) == 16);
  std::vector<std::array<uint64_t, 2>> keys;
  std::vector<uint32_t> defaultMask, alternateMasks;
  GfxWorldSurfaceOrder world;
};

TEST_F(WorldCastersTest, MaterialKeysTakeTheLightSetAndMasksTheCastingSurfaces) {
  std::vector<CasterSurface> in(40, CasterSurface{{kCasts, 0}, 0, 0x01, {}});
  in[1].key[0] = 0;      // the material does not cast
  in[2].caster = 0x00;   // the surface does not
  in[33].caster = 0x09;  // alternate mask 0 as well
  in[34].caster = 0x11;  // alternate mask 1 as well
  in[36].caster = 0x19;  // past the caster count: nothing
  for (int s = 3; s < 33; s++) in[s].caster = 0;
  in[37].caster = in[38].caster = in[39].caster = 0;
  in[0].key[1] = ~0ull;
  in[0].lightSet = 5;
  in[4].lightSet = 0x3FFFF;  // the largest index that fits
  Build(in, {}, 35);
  R_BuildWorldMaterialKeys();

  EXPECT_EQ(keys[0][0], kCasts);
  EXPECT_EQ(keys[0][1], ~0xFFFFC0ull | (5u * 64));
  EXPECT_EQ(keys[4][1], 0xFFFFC0ull);
  EXPECT_EQ(keys[1][1], 0u);
  EXPECT_EQ(defaultMask[0], 1u);
  EXPECT_EQ(defaultMask[1], (1u << 1) | (1u << 2));
  EXPECT_EQ(alternateMasks[0], 0u);
  EXPECT_EQ(alternateMasks[1], 1u << 1);
  EXPECT_EQ(alternateMasks[2], 0u);
  EXPECT_EQ(alternateMasks[3], 1u << 2);
}

TEST_F(WorldCastersTest, CasterListsHoldTheSurfacesEachLightTouches) {
  // Light 0 is static and gets nothing; 1 an omni light at the origin, reach 100; 2 a spot at
  // x = 500 shining down the x axis (cosine 0.9, reach 1000); 3 an omni light like 1 whose one
  // occluder volume holds x 0..30, |y|, |z| < 20.
  GfxLight lights[4] = {};
  lights[0] = {};
  lights[0].type = 3;
  lights[0].radius = 100000;
  lights[1].type = 3;
  lights[1].radius = 100;
  lights[2].type = 2;
  lights[2].origin[0] = 500;
  lights[2].dir[0] = 1;  // back towards the light
  lights[2].cosOuter = 0.9f;
  lights[2].radius = 1000;
  lights[3] = lights[1];
  GfxKDop volume = {{15, 0, 0, 15, 15, 15, 15, 0, 0}, {15, 20, 20, 1000, 1000, 1000, 1000, 1000, 1000}, 0, nullptr};
  const GfxKDop* occluders[4] = {nullptr, nullptr, nullptr, &volume};
  const uint32_t occluderCounts[4] = {0, 0, 0, 1};
  std::vector<uint32_t> listStore(4 * 8, 0xFFFFFFFF);
  uint32_t* lists[4] = {&listStore[0], &listStore[8], &listStore[16], &listStore[24]};
  uint32_t counts[4] = {5, 5, 5, 5};  // left from an earlier build
  const uint32_t capacities[4] = {8, 8, 8, 8};
  GfxLightListWorld lightWorld = {lights, 4, 1, occluders, occluderCounts, lists, counts, capacities};

  const CasterSurface casting = {{kCasts, 0}, 0, 1, {}};
  std::vector<CasterSurface> in(6, casting);
  in[4].object = {GFX_LIGHT_OBJECT_FIXED_SET, 2, {3, 1}};
  in[5].key[0] = 0;  // touched, but its material does not cast
  const std::vector<MathBox> boxes = {
      {{10, 0, 0}, {5, 5, 5}},     // 0: every light
      {{0, 80, 0}, {5, 5, 5}},     // 1: omni 1 and the spot; outside light 3's volume
      {{0, 400, 0}, {5, 5, 5}},    // 2: nothing reaches it
      {{105.5f, 0, 0}, {5, 5, 5}},  // 3: 0.5 past omni 1's reach, inside it once grown by 1
      {{9000, 0, 0}, {1, 1, 1}},   // 4: its fixed set, wherever it is
      {{10, 0, 0}, {5, 5, 5}},     // 5
  };
  Build(in, boxes, 6);
  world.lights = &lightWorld;
  R_BuildWorldMaterialKeys();
  R_RebuildCasterLightLists();

  auto list = [&](int l) { return std::vector<uint32_t>(lists[l], lists[l] + counts[l]); };
  EXPECT_EQ(list(0), std::vector<uint32_t>{});
  EXPECT_EQ(list(1), (std::vector<uint32_t>{0, 1, 3, 4}));
  EXPECT_EQ(list(2), (std::vector<uint32_t>{0, 1, 3}));
  EXPECT_EQ(list(3), (std::vector<uint32_t>{0, 4}));
}

TEST(LightSurfaceListTest, AppendReturnsTheCountBeforeAndDropsWhatAFullListCannotTake) {
  GfxLight lights[2] = {};
  lights[1].type = 3;
  uint32_t store[2];
  uint32_t* lists[2] = {nullptr, store};
  uint32_t counts[2] = {0, 0};
  const uint32_t capacities[2] = {0, 2};
  GfxLightListWorld world = {lights, 2, 0, nullptr, nullptr, lists, counts, capacities};
  EXPECT_EQ(R_AppendLightSurfaceIndex(&world, 0, 7), 0u);  // no list: unchanged
  EXPECT_EQ(counts[0], 0u);
  EXPECT_EQ(R_AppendLightSurfaceIndex(&world, 1, 7), 0u);
  EXPECT_EQ(R_AppendLightSurfaceIndex(&world, 1, 9), 1u);
  EXPECT_EQ(store[1], 9u);
  const int omniFull = R_GetWarningCount(25), spotFull = R_GetWarningCount(26);
  EXPECT_EQ(R_AppendLightSurfaceIndex(&world, 1, 11), 2u);
  EXPECT_EQ(counts[1], 2u);
  EXPECT_EQ(store[0], 7u);
  EXPECT_EQ(store[1], 9u);
  EXPECT_EQ(R_GetWarningCount(25), omniFull + 1);
  lights[1].type = 2;
  EXPECT_EQ(R_AppendLightSurfaceIndex(&world, 1, 11), 2u);
  EXPECT_EQ(R_GetWarningCount(26), spotFull + 1);
  EXPECT_EQ(R_GetWarningCount(25), omniFull + 1);
  EXPECT_EQ(R_AppendLightSurfaceIndex(&world, 5, 1), 0u);  // no such light
}

}  // namespace
