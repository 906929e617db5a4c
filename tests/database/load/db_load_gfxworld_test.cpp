// The graphics world map from JSON sources: the run-time areas its cell count sizes, the index
// block's, the per-cell entry lists counted by a parallel array, the renderer objects made while
// it loads, the last of its 2864 bytes, and counts that would take a field past its record or
// below zero.

#include <gtest/gtest.h>

#include "db_load_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "anim/xmodel_types.h"
#include "physics/phys_worldmap.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_sun_file.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_world_bmodels.h"
#include "render/frontend/r_world_surfaces.h"
#include "render/draw/r_stream_draw.h"
#include "core/math/math_angles.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_frontend_dvars.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_workers.h"
#include "render/frontend/r_world.h"
#include "render/resources/r_material_types.h"

using namespace loadtest;

namespace {

constexpr const char* kWorld = "maps/mp/mp_x.d3dbsp";

// The header follows the zone-memory record, the asset list header and the one asset record.
constexpr size_t kHeaderAt = 72 + 40 + 16;

template <typename T>
void Patch(std::vector<uint8_t>* payload, size_t at, T value) {
  memcpy(payload->data() + at, &value, sizeof(T));
}

template <typename T>
void Patch(uint8_t* record, size_t at, T value) {
  memcpy(record + at, &value, sizeof(T));
}

}  // namespace

// With 33 cells the visibility rows take (33 + 31) >> 5 = 2 words each: 2 x 33 x 4 = 264 bytes
// at 1776, then 2 words (8 bytes) at 1784, both in the zero-filled block.
TEST_F(RecordLoadTest, GraphicsWorldAreasSizedByTheCellCount) {
  ASSERT_TRUE(Load({{"gfx_map", kWorld, R"({"96": {"0": {"u32": 33}}, "1776": {"zero": 264}, "1784": {"zero": 8}})"}}));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  const uint8_t* runtime = Block(ZONE_BLOCK_RUNTIME).data;
  EXPECT_EQ(PtrAt(world, 1776), runtime);
  EXPECT_EQ(PtrAt(world, 1784), runtime + 264);
  EXPECT_EQ(Block(ZONE_BLOCK_RUNTIME).size, 272u);
}

// An index block with 2 at 0 reserves 2 x 2048 zero bytes.
TEST_F(RecordLoadTest, GraphicsWorldIndexBlockReservesRunTimeBytes) {
  ASSERT_TRUE(Load({{"gfx_map", kWorld, R"({"20": {"i32": 2}, "24": {"i32": 3},
      "96": {"0": {"u32": 2}, "8": {"zero": 40}, "16": {"u16": [1, 2, 3]}, "24": {"zero": 4096}}})"}}));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(PtrAt(world, 96 + 24), Block(ZONE_BLOCK_RUNTIME).data);
  EXPECT_EQ(Block(ZONE_BLOCK_RUNTIME).size, 4096u);
  EXPECT_EQ(At<uint16_t>(PtrAt(world, 96 + 16), 4), 3);
  // The 40 bytes of header-counted records come first in the sub-record block, then the indices.
  EXPECT_EQ(PtrAt(world, 96 + 16), PtrAt(world, 96 + 8) + 40);
}

// Element i of the cell pointer array (at a multiple of 128) leads to as many entries as the
// i-th count of the array at 128; a null element reads nothing.
TEST_F(RecordLoadTest, GraphicsWorldCellEntryListsFollowTheirCounts) {
  ASSERT_TRUE(Load({{"gfx_map", kWorld, R"({"96": {"0": {"u32": 3}}, "128": {"i32": [2, 0, 1]},
      "136": [{"0": [{"30": {"u16": 1}, "32": {"u16": [5]}}, {"30": {"u16": 2}, "32": {"u16": [6, 7]}}]},
              {"0": null}, {"0": [{"30": {"u16": 1}, "32": {"u16": [9]}}]}],
      "144": [{}, {"24": {"u16": 1}, "32": [{"52": {"u8": 2}, "40": {"zero": 24}}], "40": {"hex": "0102"}}, {}]})"}}));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  const uint8_t* lists = PtrAt(world, 136);
  EXPECT_EQ((lists - Block(ZONE_BLOCK_DATA).data) % 128, 0);
  const uint8_t* first = PtrAt(lists, 0);
  EXPECT_EQ(At<uint16_t>(PtrAt(first + 48, 32), 2), 7);
  EXPECT_EQ(PtrAt(lists, 8), nullptr);
  EXPECT_EQ(At<uint16_t>(PtrAt(PtrAt(lists, 16), 32), 0), 9);
  const uint8_t* cell = PtrAt(world, 144) + 56;
  EXPECT_EQ(PtrAt(cell, 40)[1], 2);
}

// Buffers and views of the draw data and the lighting, named as the renderer makes them; a
// lighting view with no sub-cache makes no cache; the occlusion object is built from its bytes.
TEST_F(RecordLoadTest, GraphicsWorldRendererObjects) {
  ASSERT_TRUE(Load({{"gfx_map", kWorld, R"({
      "176": {"128": {"u32": 2}, "136": {"0": {"zero": 88}}, "160": {"u32": 12}, "168": {"0": {"zero": 12}},
              "200": {"u16": [0, 1, 2]},
              "232": {"zero": 32}},
      "1864": {"704": [{"0": {"zero": 40}}],
               "712": [{"0": {"u32": 0}}, {"0": {"u32": 0}, "16": {"u32": 64}}]},
      "2768": {"zero": 16},
      "2856": "last"})"}}));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  const std::string buffer = std::string(kWorld) + " vertex buffer";
  const std::vector<std::string> expected = {buffer, "worldView", buffer, "layerView", std::string(kWorld) + " index buffer",
                                             "indexBufferView", buffer, "displacementParmsView", buffer,
                                             "lightingValuesView", "lightingValuesView", "subdivCache", "subdivCacheView",
                                             "occlusionData"};
  EXPECT_EQ(CreationNames(), expected);
  EXPECT_EQ(CreationBytes("worldView"), 88u);
  // Three indices make ((3 + 1) >> 1) x 4 bytes of view.
  EXPECT_EQ(CreationBytes("indexBufferView"), 8u);
  EXPECT_EQ(CreationBytes("lightingValuesView"), 40u);
  EXPECT_EQ(CreationBytes("subdivCache"), 64u);
  EXPECT_EQ(CreationBytes("occlusionData"), 16u);
  EXPECT_EQ(PtrAt(world, 2776), nullptr);
  EXPECT_STREQ(TextAt(world, 2856), "last");
  // The displacement parameters lie at a multiple of 64.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(PtrAt(world, 176 + 232)) % 64, 0u);
}

// Counts a zone may not give: a light grid whose major axis is none of the three, a lighting view
// naming a values entry past those loaded, and a surface span below one. Each source is good;
// the payload is changed where the field lies.
TEST_F(RecordLoadTest, GraphicsWorldCountsOutOfRangeAreRefused) {
  struct Case {
    const char* name;
    const char* json;
    size_t at;  // into the header, or past the marker 0xC0DE5EED for the lighting view
    uint32_t value;
  } cases[] = {
      {"light grid axis", R"({"432": {"20": {"u32": 1}, "10": {"u16": 3}, "16": {"u16": 7}, "32": {"zero": 10}}})",
       432 + 20, 3},
      {"light grid rows below zero", R"({"432": {"20": {"u32": 1}, "10": {"u16": 3}, "16": {"u16": 7}, "32": {"zero": 10}}})",
       432 + 16, 1},
      {"surface span", R"({"56": {"u32": 1}, "1808": {"zero": 0}})", 52, 2},
      {"lighting view index", R"({"1864": {"704": [{"0": {"zero": 20}}], "712": [{"0": {"u32": 0}, "4": {"u32": 3235798765}}]}})",
       SIZE_MAX, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> payload = PayloadOf(Build({{"gfx_map", kWorld, c.json}}));
    ASSERT_FALSE(payload.empty());
    size_t at = kHeaderAt + c.at;
    if (c.at == SIZE_MAX) {
      const uint32_t marker = 0xC0DE5EED;
      auto found = std::search(payload.begin(), payload.end(), reinterpret_cast<const uint8_t*>(&marker),
                               reinterpret_cast<const uint8_t*>(&marker) + 4);
      ASSERT_NE(found, payload.end());
      at = static_cast<size_t>(found - payload.begin()) - 4;
    }
    ASSERT_TRUE(ReadOk(Wrap(payload)));
    ResetDatabase();
    Patch(&payload, at, c.value);
    ExpectRefused(Wrap(payload));
    EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_GFX_MAP, kWorld));
  }
}

namespace {

// Looks from the eye along the forward axis (left and up completing it), 90 degrees wide, and
// returns the cells the flood marks.
std::vector<int> CellsSeen(const float* eye, const float (*axis)[3]) {
  auto def = std::make_unique<GfxSceneDef>();
  *def = {};
  for (int k = 0; k < 3; k++) def->viewOrigin[k] = eye[k];
  memcpy(def->viewAxis, axis, sizeof(def->viewAxis));
  def->tanHalfFovX = 1.0f;
  def->tanHalfFovY = 0.75f;
  GfxSceneViewParms view;
  R_SetupViewParms(def.get(), {0, 0, 640, 480}, 0, &view);
  R_SetupViewFrustum(&view, 0, 0.0f);
  R_SetupCellVisibility(eye, 0);
  R_FinishAllWorkerCmds();
  std::vector<int> cells;
  for (int c = 0; c < 32; c++) {
    if (R_CellVisibleInView(c, 0)) cells.push_back(c);
  }
  return cells;
}

}  // namespace

// A room list from zonetool loads as the world the renderer walks: the lookup tree finds each
// room, the doorways lead the flood from room to room and a wall hides what lies behind it.
class RoomListLoadTest : public RecordLoadTest {
 protected:
  // The room list built by zonetool into a zone of its own and read.
  // `before`: manifest lines ahead of the world's.
  bool LoadRoomList(const char* text, const std::string& before = "") {
    folder.Write("src/w.rooms", text);
    folder.Write("zone.txt", before + "gfx_map " + kWorld + " src/w.rooms\n");
    std::string out;
    const int rc = folder.Run("build " + (folder.dir / "zone.txt").string() + " -o " +
                                  (folder.dir / "zone.ff").string() + " --compression stored",
                              &out);
    EXPECT_EQ(rc, 0) << out;
    return rc == 0 && ReadOk(zonetest::ReadFileBytes((folder.dir / "zone.ff").string()));
  }
  // What the renderer's world load needs of the engine.
  static void StartRenderer() {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    R_RegisterFrontEndDvars();
    R_InitWorkerCmdQueues();
  }
};

TEST_F(RoomListLoadTest, RoomListsLoadAsTheCellsTheFloodWalks) {
  const char* text =
      "basename mp_x\n"
      "room 0 0 -5 10 10 5\n"
      "room 10 0 -5 20 10 5\n"
      "room 0 10 -5 20 20 5\n"
      "door 0 1 2 -2 6 2\n"
      "door 1 2 12 -1 18 3\n";
  ASSERT_TRUE(LoadRoomList(text));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  EXPECT_STREQ(TextAt(world, 8), "mp_x");

  StartRenderer();
  Q7_EXPECT_COM_ERROR(R_LoadWorld("maps/mp/elsewhere.d3dbsp", nullptr), ERR_DROP, "no graphics world");
  R_LoadWorld(kWorld, nullptr);
  EXPECT_EQ(R_GetWorldMap(), world);
  const struct {
    float p[3];
    int cell;
  } lookups[] = {{{5, 5, 0}, 0}, {{15, 5, 0}, 1}, {{3, 15, 0}, 2}, {{18, 19, 4}, 2}, {{25, 5, 0}, -1}, {{5, 5, 9}, -1}};
  for (const auto& l : lookups) EXPECT_EQ(R_CellForPoint(l.p), l.cell) << l.p[0] << "," << l.p[1] << "," << l.p[2];

  const float east[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, north[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const float inRoom0[3] = {2, 4, 0}, inRoom1[3] = {15, 2, 0};
  EXPECT_EQ(CellsSeen(inRoom0, east), (std::vector<int>{0, 1}));   // room 2's doorway is out of sight
  EXPECT_EQ(CellsSeen(inRoom1, north), (std::vector<int>{1, 2}));  // room 0 is beside the view
  EXPECT_EQ(CellsSeen(inRoom0, north), (std::vector<int>{0}));     // a wall
  R_UnloadWorld();
  Dvar_Shutdown();
}

// A room list's room for dynamic models and brushes becomes the map's cell matrices, per-slot
// bytes and reference lists: an item linked into a room sets its bit in that room's row only.
TEST_F(RoomListLoadTest, RoomListDynamicModelsAndBrushesGetWholeWordsOfCellRows) {
  const char* text =
      "room 0 0 -5 10 10 5\n"
      "room 10 0 -5 20 10 5\n"
      "dynmodels 40\n"
      "dynbrushes 3\n";
  ASSERT_TRUE(LoadRoomList(text));
  StartRenderer();
  R_LoadWorld(kWorld, nullptr);
  const GfxSceneMapBuffers* map = R_GetSceneMapBuffers();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->dynModelCellWords, 2u);
  EXPECT_EQ(map->dynModelCount, 64u);
  EXPECT_EQ(map->dynModelRefCapacity, 40u);
  EXPECT_EQ(map->dynBrushCellWords, 1u);
  EXPECT_EQ(map->dynBrushCount, 32u);
  EXPECT_EQ(map->dynBrushRefCapacity, 3u);
  for (int slot = 0; slot < 4; slot++) {
    EXPECT_NE(map->dynModelVis[slot], nullptr) << slot;
    EXPECT_NE(map->dynBrushVis[slot], nullptr) << slot;
  }
  const float centre[3] = {15, 5, 0}, half[3] = {1, 1, 1};
  ASSERT_TRUE(R_LinkDynItem(39, 0, centre, half));
  EXPECT_EQ(map->dynModelCellBits[0 * 2 + 1], 0u);
  EXPECT_EQ(map->dynModelCellBits[1 * 2 + 1], 0x80000000u >> 7);
  ASSERT_TRUE(R_LinkDynItem(2, 1, centre, half));
  EXPECT_EQ(map->dynBrushCellBits[0], 0u);
  EXPECT_EQ(map->dynBrushCellBits[1], 0x80000000u >> 2);
  R_UnlinkDynItem(2, 1);
  EXPECT_EQ(map->dynBrushCellBits[1], 0u);
  R_UnloadWorld();
  Dvar_Shutdown();
}

TEST_F(RoomListLoadTest, RoomListsWithTooManyDynamicModelsOrBrushesAreRefused) {
  for (const std::string word : {"dynmodels", "dynbrushes"}) {
    folder.Write("src/w.rooms", "room 0 0 -5 10 10 5\n" + word + " 65536\n");
    folder.Write("zone.txt", std::string("gfx_map ") + kWorld + " src/w.rooms\n");
    std::string out;
    EXPECT_NE(folder.Run("build " + (folder.dir / "zone.txt").string() + " -o " + (folder.dir / "zone.ff").string(),
                         &out),
              0);
    EXPECT_NE(out.find(word + " takes a count of at most 65535"), std::string::npos) << out;
  }
}

// A room list's lights reach the renderer from the loaded zone: the common map holds their
// records after the empty record 0, the graphics world their count, and the loaded world hands
// them to the scene, the light sets and the model lighting.
TEST_F(RoomListLoadTest, RoomListLightsLoadAsTheWorldsPrimaryLights) {
  const char* text =
      "room 0 0 0 100 100 50\n"
      "light omni 20 20 40 1 0.5 0.25 30\n"
      "light spot 80 80 48 1 1 1 100 0 0 -1 30 10\n";
  ASSERT_TRUE(LoadRoomList(text));
  ASSERT_TRUE(DB_XAssetExists(ASSET_TYPE_COM_MAP, kWorld));

  StartRenderer();
  R_LoadWorld(kWorld, nullptr);
  std::vector<GfxLight> lights(GFX_MAX_PRIMARY_LIGHTS);
  ASSERT_EQ(R_CopyWorldPrimaryLights(lights.data()), 3u);
  EXPECT_EQ(R_GetSceneWorld()->primaryLightCount, 3u);
  EXPECT_EQ(R_GetSceneWorld()->sunLightCount, 0u);
  const GfxLight& omni = lights[1];
  EXPECT_EQ(omni.type, GFX_LIGHT_OMNI);
  EXPECT_EQ(omni.origin[2], 40.0f);
  EXPECT_EQ(omni.color[1], 0.5f);
  EXPECT_EQ(omni.radius, 30.0f);
  const GfxLight& spot = lights[2];
  EXPECT_EQ(spot.type, GFX_LIGHT_SPOT);
  EXPECT_EQ(omni.entityLists, 0) << "only the spot may be chosen for a shadow";
  EXPECT_EQ(spot.entityLists, 1);
  EXPECT_EQ(spot.dir[2], 1.0f) << "back towards the light, which shines down";
  EXPECT_NEAR(spot.cosOuter, std::cos(30 * M_PI / 180), 1e-6);
  EXPECT_NEAR(spot.cosInner, std::cos(10 * M_PI / 180), 1e-6);
  EXPECT_NEAR(spot.up[0] * spot.dir[0] + spot.up[1] * spot.dir[1] + spot.up[2] * spot.dir[2], 0.0f, 1e-6f);
  ASSERT_NE(R_GetWorldPrimaryLights(), nullptr);
  EXPECT_TRUE(R_IsPrimaryLightIndex(2));
  EXPECT_FALSE(R_IsPrimaryLightIndex(3));
  // A model beside the lamp is touched by it alone, one under the spot by the spot alone, one
  // in a far corner by neither.
  const struct {
    float centre[3];
    bool lamp, spot;
  } models[] = {{{22, 22, 38}, true, false}, {{80, 80, 5}, false, true}, {{99, 2, 2}, false, false}};
  const float halfSize[3] = {1, 1, 1};
  for (const auto& m : models) {
    R_UpdateLightRowForBox(GFX_LIGHT_ROW_ENTITY, 7, m.centre, halfSize);
    EXPECT_EQ(R_LightRowBit(GFX_LIGHT_ROW_ENTITY, 7, 1), m.lamp) << m.centre[0];
    EXPECT_EQ(R_LightRowBit(GFX_LIGHT_ROW_ENTITY, 7, 2), m.spot) << m.centre[0];
  }
  R_UnloadWorld();
  EXPECT_EQ(R_CopyWorldPrimaryLights(lights.data()), 0u);
  EXPECT_EQ(R_GetWorldPrimaryLights(), nullptr);
  Dvar_Shutdown();
}

// A room list's sun reaches the loaded world's sun record, its materials resolved, and the
// skylight opens the room's ceiling: the ceiling surface is a frame of four rectangles around
// the opening, the floor still one.
TEST_F(RoomListLoadTest, RoomListSunAndSkylightLoadIntoTheWorld) {
  folder.Write("src/m.json", "{}");
  const char* text =
      "room 0 0 0 100 100 50\n"
      "material m\n"
      "sky 0 20 30 80 70\n"
      "sun -60 45 m 20 m2 300 0.5 0.25\n";
  ASSERT_TRUE(LoadRoomList(text, "material m src/m.json\nmaterial m2 src/m.json\n"));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  StartRenderer();
  R_LoadWorld(kWorld, nullptr);
  const GfxSunSettings* sun = R_GetWorldSunSettings();
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->valid, 1u);
  EXPECT_EQ(sun->sunMaterial, Find<Material>(ASSET_TYPE_MATERIAL, "m"));
  EXPECT_EQ(sun->flareMaterial, Find<Material>(ASSET_TYPE_MATERIAL, "m2"));
  EXPECT_EQ(sun->sunSize, 20.0f);
  EXPECT_EQ(sun->flareHalfSize2, 150.0f);
  EXPECT_EQ(sun->effects[0].amount, 0.5f);
  EXPECT_EQ(sun->effects[1].amount, 0.25f);
  EXPECT_GT(sun->cosFlareAngle2, sun->cosFlareAngle1) << "the flare is full nearer the sun than it begins";
  const vec3_t angles = {-60, 45, 0};
  vec3_t forward;
  Math_AngleVectors(angles, forward, nullptr, nullptr);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(sun->direction[k], forward[k], 1e-6f);
  EXPECT_GT(sun->direction[2], 0.8f) << "up in the sky";
  // The sun is the world's light 1, a directional light towards it in the default white.
  std::vector<GfxLight> lights(GFX_MAX_PRIMARY_LIGHTS);
  ASSERT_EQ(R_CopyWorldPrimaryLights(lights.data()), 2u);
  EXPECT_EQ(R_GetSceneWorld()->sunLightCount, 1u);
  EXPECT_EQ(lights[1].type, GFX_LIGHT_DIRECTIONAL);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(lights[1].dir[k], forward[k], 1e-6f);
    EXPECT_EQ(lights[1].color[k], 1.0f);
  }

  // The surfaces (floor, ceiling, walls) and the world's vertices and indices.
  const auto* surfaces = reinterpret_cast<const GfxWorldSurface*>(PtrAt(world, 1864 + 664));
  const auto* vertices = reinterpret_cast<const GfxWorldVertex*>(PtrAt(world, 176 + 136));
  const auto* indices = reinterpret_cast<const uint16_t*>(PtrAt(world, 176 + 200));
  ASSERT_EQ(R_GetWorldSurfaceCount(), 6u);
  EXPECT_EQ(surfaces[0].triCount, 2);
  ASSERT_EQ(surfaces[1].triCount, 8);
  // Whether a ceiling triangle covers the point (x, y).
  auto covered = [&](float x, float y) {
    for (int t = 0; t < surfaces[1].triCount; t++) {
      const uint16_t* tri = indices + surfaces[1].firstIndex + 3 * t;
      float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
      for (int c = 0; c < 3; c++) {
        const float* p = vertices[tri[c]].xyz;
        EXPECT_EQ(p[2], 50.0f);
        minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
      }
      // The triangles are halves of axis-aligned rectangles: inside the box and on the
      // triangle's side of its diagonal.
      const float* a = vertices[tri[0]].xyz;
      const float* b = vertices[tri[1]].xyz;
      const float* c = vertices[tri[2]].xyz;
      const float d1 = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
      const float d2 = (c[0] - b[0]) * (y - b[1]) - (c[1] - b[1]) * (x - b[0]);
      const float d3 = (a[0] - c[0]) * (y - c[1]) - (a[1] - c[1]) * (x - c[0]);
      const bool inside = (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
      if (inside && x >= minX && x <= maxX && y >= minY && y <= maxY) return true;
    }
    return false;
  };
  const struct {
    float x, y;
    bool ceiling;
  } points[] = {{50, 50, false}, {21, 31, false}, {79, 69, false}, {10, 50, true}, {50, 90, true},
                {90, 10, true},  {50, 25, true},  {85, 50, true}};
  for (const auto& p : points) EXPECT_EQ(covered(p.x, p.y), p.ceiling) << p.x << "," << p.y;
  R_UnloadWorld();
  Dvar_Shutdown();
}

namespace {

// A box model of one triangle in one material, bounds centre (1, 0, 0) and half size (2, 1, 1).
const char* const kBoxModelLines =
    "material m src/m.json\nxmodelsurfs box src/box_surfs.json\nxmodel box src/box.json\n";

template <typename Folder>
void WriteBoxModel(Folder& folder) {
  folder.Write("src/m.json", "{}");
  folder.Write("src/box_surfs.json", R"({"8": [{"24": {"zero": 96}, "32": {"u16": [0, 1, 2]}}]})");
  folder.Write("src/box.json", R"({"120": ["m"], "128": [{"0": {"f32": 1000}, "4": {"u16": 1}, "8": "box"}],
                                  "512": {"i8": 1}, "548": {"f32": [1, 0, 0, 2, 1, 1]}})");
}

bool StaticModelBit(uint32_t m) {
  const GfxWorldVisData* vis = R_GetWorldVisData();
  return vis && (vis->staticModelBits[0][m >> 5].load() & (0x80000000u >> (m & 31)));
}

}  // namespace

// A room list's static models reach the selection: their records, their culling boxes from the
// model's bounds, and in the rooms' trees, so that the flood marks those of the rooms it sees.
TEST_F(RoomListLoadTest, RoomListStaticModelsAreMarkedInTheRoomsTheViewSees) {
  WriteBoxModel(folder);
  const char* text =
      "room 0 0 -5 10 10 5\n"
      "room 10 0 -5 20 10 5\n"
      "room 0 10 -5 20 20 5\n"
      "door 0 1 2 -2 6 2\n"
      "door 1 2 12 -1 18 3\n"
      "material m\n"
      "model box 6 5 0 90 0.5  # 0: room 0, ahead of the eye\n"
      "model box 15 4 0        # 1: room 1, through the doorway\n"
      "model box 15 15 0       # 2: room 2, out of sight\n"
      "model box 0.5 8 0 0 0.2 # 3: room 0, behind the eye\n";
  ASSERT_TRUE(LoadRoomList(text, kBoxModelLines));
  StartRenderer();
  R_LoadWorld(kWorld, nullptr);
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  ASSERT_NE(smodels, nullptr);
  ASSERT_EQ(smodels->count, 4u);
  const GfxStaticModelInst& turned = smodels->insts[0];
  const XModel* model = turned.model;  // a packed record's field: compared by value
  const float scale = turned.scale;
  EXPECT_EQ(model, Find<XModel>(ASSET_TYPE_XMODEL, "box"));
  EXPECT_EQ(scale, 0.5f);
  EXPECT_NEAR(turned.axis[0][1], 1.0f, 1e-6f) << "forward turned 90 degrees onto y";
  EXPECT_NEAR(turned.axis[1][0], -1.0f, 1e-6f);
  EXPECT_EQ(turned.lightSet, 0) << "no sun lights it";
  GfxLodParms lod = {};
  lod.lodScale = 1;
  lod.fovFactor = lod.fovFactorClamped = 1;
  EXPECT_EQ(R_StaticModelLod(&turned, &lod), 0) << "the model's one level";
  const GfxWorldVisData* vis = R_GetWorldVisData();
  ASSERT_NE(vis, nullptr);
  ASSERT_EQ(vis->staticModelCount, 4u);
  // The bounds turned and scaled: centre 0.5 x (0, 1, 0) from the origin, half size 0.5 x (1, 2, 1).
  const GfxCullBox& box = vis->staticModelBoxes[0];
  EXPECT_NEAR(box.centre[0], 6.0f, 1e-5f);
  EXPECT_NEAR(box.centre[1], 5.5f, 1e-5f);
  EXPECT_NEAR(box.halfSize[0], 0.5f, 1e-5f);
  EXPECT_NEAR(box.halfSize[1], 1.0f, 1e-5f);
  EXPECT_NEAR(box.halfSize[2], 0.5f, 1e-5f);

  const float east[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float inRoom0[3] = {2, 4, 0};
  EXPECT_EQ(CellsSeen(inRoom0, east), (std::vector<int>{0, 1}));
  EXPECT_TRUE(StaticModelBit(0));
  EXPECT_TRUE(StaticModelBit(1));
  EXPECT_FALSE(StaticModelBit(2)) << "in a room the flood does not reach";
  EXPECT_FALSE(StaticModelBit(3)) << "behind the eye";
  R_UnloadWorld();
  EXPECT_EQ(R_GetStaticModelWorld(), nullptr);
  Dvar_Shutdown();
}

// Under a room list's sun every static model takes the sun (light 1) as its light set: it is lit
// by it and casts its shadow.
TEST_F(RoomListLoadTest, RoomListStaticModelsTakeTheSunAsTheirLightSet) {
  WriteBoxModel(folder);
  const char* text =
      "room 0 0 0 100 100 50\n"
      "material m\n"
      "sky 0 20 30 80 70\n"
      "sun -60 45 m 20 m 300 0.5 0.25\n"
      "model box 50 50 0\n"
      "model box 20 60 0\n";
  ASSERT_TRUE(LoadRoomList(text, kBoxModelLines));
  StartRenderer();
  R_LoadWorld(kWorld, nullptr);
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  ASSERT_NE(smodels, nullptr);
  ASSERT_EQ(smodels->count, 2u);
  for (uint32_t m = 0; m < smodels->count; m++) EXPECT_EQ(smodels->insts[m].lightSet, 1) << "model " << m;
  R_UnloadWorld();
  Dvar_Shutdown();
}

// A static model whose model the renderer cannot draw is refused when the world loads, naming
// the map and the record.
TEST_F(RoomListLoadTest, StaticModelsOfModelsWithoutLevelsAreRefused) {
  folder.Write("src/m.json", "{}");
  folder.Write("src/box_surfs.json", R"({"8": [{"24": {"zero": 96}, "32": {"u16": [0, 1, 2]}}]})");
  folder.Write("src/box.json", R"({"120": ["m"], "128": [{"0": {"f32": 1000}, "4": {"u16": 1}, "8": "box"}],
                                  "512": {"i8": 1}})");
  ASSERT_TRUE(LoadRoomList("room 0 0 0 10 10 10\nmaterial m\nmodel box 5 5 5\nmodel box 2 2 2\n", kBoxModelLines));
  StartRenderer();
  XModel* model = const_cast<XModel*>(Find<XModel>(ASSET_TYPE_XMODEL, "box"));
  uint8_t* world = const_cast<uint8_t*>(Find(ASSET_TYPE_GFX_MAP, kWorld));
  ASSERT_NE(model, nullptr);
  ASSERT_NE(world, nullptr);
  GfxStaticModelInst* insts;
  memcpy(&insts, world + 1864 + 680, sizeof(insts));
  const struct {
    void (*spoil)(XModel* model, GfxStaticModelInst* insts);
    const char* text;
  } cases[] = {
      {[](XModel*, GfxStaticModelInst* insts) { insts[1].model = nullptr; }, "static model 1 names no model"},
      {[](XModel* model, GfxStaticModelInst*) { model->numLods = 0; }, "static model 0: model box has 0 levels"},
      {[](XModel* model, GfxStaticModelInst*) { model->numLods = 7; }, "has 7 levels of detail (1 to 6)"},
      {[](XModel* model, GfxStaticModelInst*) { model->lods[0].surfaces = nullptr; }, "lists 1 surfaces it lacks"},
      {[](XModel* model, GfxStaticModelInst*) { model->lods[0].surfIndex = 1; }, "names materials past its 1"},
  };
  const XModel savedModel = *model;
  const GfxStaticModelInst savedInst = insts[1];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    c.spoil(model, insts);
    Q7_EXPECT_COM_ERROR(R_LoadWorld(kWorld, nullptr), ERR_DROP, c.text);
    EXPECT_EQ(R_GetStaticModelWorld(), nullptr);
    *model = savedModel;
    insts[1] = savedInst;
  }
  R_LoadWorld(kWorld, nullptr);
  ASSERT_NE(R_GetStaticModelWorld(), nullptr);
  EXPECT_EQ(R_GetStaticModelWorld()->count, 2u);
  R_UnloadWorld();
  Dvar_Shutdown();
}

namespace {

// Two rooms of one material; the first with a lamp by its west wall and a skylight.
const char* const kLitRooms =
    "room 0 0 0 256 256 128\n"
    "room 256 0 0 768 128 64\n"
    "material m\n"
    "sky 0 96 96 160 160\n"
    "sun -60 0 m 20 m 300 0 0\n"
    "light omni 32 128 64 1 1 1 200\n";

}  // namespace

// A room list's faces each get a chart of their own in the world's lightmaps: every vertex's
// lightmap coordinate lies inside its lightmap's atlas, no two faces' charts share a texel, each
// surface's lighting word names its lightmap, and the loaded world hands the lightmaps' first
// images to the stream drawers. The same list gives the same zone bytes.
TEST_F(RoomListLoadTest, RoomListFacesGetChartsOfTheirOwnInTheWorldsLightmaps) {
  folder.Write("src/m.json", "{}");
  ASSERT_TRUE(LoadRoomList(kLitRooms, "material m src/m.json\n"));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  const uint8_t* draw = world + 176;
  const uint32_t lightmaps = At<uint32_t>(draw, 56);
  ASSERT_GE(lightmaps, 1u);
  const auto* pairs = reinterpret_cast<const GfxLightmapPair*>(PtrAt(draw, 64));
  ASSERT_NE(pairs, nullptr);
  for (uint32_t i = 0; i < lightmaps; i++) {
    ASSERT_NE(pairs[i].images[0], nullptr);
    EXPECT_EQ(pairs[i].images[0], Find<GfxImage>(ASSET_TYPE_IMAGE, (std::string(kWorld) + "/lightmap" + std::to_string(i)).c_str()));
    EXPECT_EQ(pairs[i].images[0]->format, 28u);
  }
  const auto* surfaces = reinterpret_cast<const GfxWorldSurface*>(PtrAt(world, 1864 + 664));
  const auto* vertices = reinterpret_cast<const GfxWorldVertex*>(PtrAt(draw, 136));
  const auto* indices = reinterpret_cast<const uint16_t*>(PtrAt(draw, 200));
  const uint32_t count = At<uint32_t>(world, 28);
  ASSERT_EQ(count, 12u);
  struct Rect {
    uint32_t lightmap;
    float lo[2], hi[2];  // in texels
  };
  std::vector<Rect> charts;
  for (uint32_t s = 0; s < count; s++) {
    SCOPED_TRACE("surface " + std::to_string(s));
    const uint32_t lightmap = static_cast<uint32_t>(surfaces[s].lighting >> 8) & 0xFF;
    ASSERT_LT(lightmap, lightmaps);
    const GfxImage* atlas = pairs[lightmap].images[0];
    Rect r = {lightmap, {1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (uint32_t i = 0; i < 3u * surfaces[s].triCount; i++) {
      const float* st = vertices[surfaces[s].firstVertex + indices[surfaces[s].firstIndex + i]].lightmapCoord;
      for (int k = 0; k < 2; k++) {
        EXPECT_GT(st[k], 0.0f);
        EXPECT_LT(st[k], 1.0f);
        const float texels = st[k] * (k ? atlas->height : atlas->width);
        r.lo[k] = std::min(r.lo[k], texels);
        r.hi[k] = std::max(r.hi[k], texels);
      }
    }
    EXPECT_GT(r.hi[0] - r.lo[0], 1.0f);
    EXPECT_GT(r.hi[1] - r.lo[1], 1.0f);
    for (const Rect& o : charts) {
      const bool apart = o.lightmap != r.lightmap || o.hi[0] <= r.lo[0] || r.hi[0] <= o.lo[0] ||
                         o.hi[1] <= r.lo[1] || r.hi[1] <= o.lo[1];
      EXPECT_TRUE(apart) << "the chart overlaps an earlier surface's";
    }
    charts.push_back(r);
  }

  StartRenderer();
  R_LoadWorld(kWorld, nullptr);
  const GfxDrawWorld* drawn = R_GetDrawWorld();
  ASSERT_NE(drawn, nullptr);
  ASSERT_EQ(drawn->lightmapCount, lightmaps);
  for (uint32_t i = 0; i < lightmaps; i++) EXPECT_EQ(drawn->lightmaps[i].image, pairs[i].images[0]);
  R_UnloadWorld();
  Dvar_Shutdown();

  // Built again, the zone is byte for byte the same.
  std::string out;
  for (const char* zone : {"again1.ff", "again2.ff"}) {
    ASSERT_EQ(folder.Run("build " + (folder.dir / "zone.txt").string() + " -o " + (folder.dir / zone).string() +
                             " --compression stored",
                         &out),
              0)
        << out;
  }
  EXPECT_EQ(zonetest::ReadFileBytes((folder.dir / "again1.ff").string()),
            zonetest::ReadFileBytes((folder.dir / "again2.ff").string()));
}

// A map whose lightmaps or surfaces do not fit each other is refused when the world loads,
// naming the map and what is wrong; put right, it loads.
TEST_F(RoomListLoadTest, LightmapsAndSurfacesThatDoNotFitAreRefused) {
  folder.Write("src/m.json", "{}");
  ASSERT_TRUE(LoadRoomList(kLitRooms, "material m src/m.json\n"));
  uint8_t* world = const_cast<uint8_t*>(Find(ASSET_TYPE_GFX_MAP, kWorld));
  ASSERT_NE(world, nullptr);
  uint8_t* draw = world + 176;
  auto* surfaces = reinterpret_cast<GfxWorldSurface*>(const_cast<uint8_t*>(PtrAt(world, 1864 + 664)));
  const uint32_t lightmaps = At<uint32_t>(draw, 56);
  StartRenderer();
  const struct {
    std::function<void()> spoil;
    std::string text;
  } cases[] = {
      {[&] { surfaces[3].lighting = uint64_t{lightmaps} << 8; },
       "surface 3 names lightmap " + std::to_string(lightmaps) + " of " + std::to_string(lightmaps)},
      {[&] { Patch(draw, 56, uint32_t{GFX_MAX_LIGHTMAPS + 1}); }, "more than 256 lightmaps (257)"},
      {[&] { Patch(draw, 72, static_cast<void*>(nullptr)); }, "lightmap records missing"},
      {[&] { Patch(draw, 64, static_cast<void*>(nullptr)); }, "lightmap images missing"},
      {[&] { surfaces[5].firstVertex = At<uint32_t>(draw, 128) - 1; }, "surface 5 reads vertex"},
      {[&] { surfaces[7].triCount = 0x7FFF; }, "surface 7 reads indices"},
  };
  const std::vector<GfxWorldSurface> savedSurfaces(surfaces, surfaces + At<uint32_t>(world, 28));
  std::vector<uint8_t> savedDraw(draw, draw + 256);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    c.spoil();
    Q7_EXPECT_COM_ERROR(R_LoadWorld(kWorld, nullptr), ERR_DROP, ("map " + std::string(kWorld) + ": " + c.text).c_str());
    EXPECT_EQ(R_GetDrawWorld(), nullptr);
    std::copy(savedSurfaces.begin(), savedSurfaces.end(), surfaces);
    std::copy(savedDraw.begin(), savedDraw.end(), draw);
  }
  R_LoadWorld(kWorld, nullptr);
  ASSERT_NE(R_GetDrawWorld(), nullptr);
  EXPECT_EQ(R_GetDrawWorld()->lightmapCount, lightmaps);
  R_UnloadWorld();
  Dvar_Shutdown();
}

// A room list's brush models load as the world's: model 0 the world with no surfaces of its own,
// then each box as six world surfaces after the rooms', which its entity's brush entries name
// through the map's own records. A model whose count or surfaces the map gets wrong is refused
// and leaves no model behind.
TEST_F(RoomListLoadTest, RoomListBrushModelsLoadAsTheWorldsBrushModels) {
  folder.Write("src/m.json", "{}");
  ASSERT_TRUE(LoadRoomList((std::string(kLitRooms) + "bmodel -4 -64 0 4 64 128\nbmodel -96 -96 -8 96 96 0\n").c_str(),
                           "material m src/m.json\n"));
  uint8_t* world = const_cast<uint8_t*>(Find(ASSET_TYPE_GFX_MAP, kWorld));
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(At<uint32_t>(world, 1512), 3u);
  auto* models = reinterpret_cast<GfxBrushModel*>(const_cast<uint8_t*>(PtrAt(world, 1520)));
  const auto* surfaces = reinterpret_cast<const GfxWorldSurface*>(PtrAt(world, 1864 + 664));
  ASSERT_EQ(At<uint32_t>(world, 28), 2 * 6 + 2 * 6u);
  StartRenderer();
  R_LoadWorld(kWorld, nullptr);
  ASSERT_EQ(R_GetWorldBrushModel(0), &models[0]);
  EXPECT_EQ(models[0].surfaceCount, 0u);
  const GfxBrushModel* door = R_GetWorldBrushModel(1);
  ASSERT_EQ(door, &models[1]);
  EXPECT_EQ(door->firstSurface, 12u);
  EXPECT_EQ(door->surfaceCount, 6u);
  EXPECT_EQ(door->surfaceGroup, 0xFFFFFFFFu);
  const float centre[3] = {0, 0, 64}, half[3] = {4, 64, 64};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(door->centre[k], centre[k]) << k;
    EXPECT_EQ(door->halfSize[k], half[k]) << k;
  }
  EXPECT_FLOAT_EQ(door->radius, std::sqrt(4.0f * 4 + 64 * 64 + 64 * 64));
  EXPECT_EQ(R_GetWorldBrushModel(2)->firstSurface, 18u);
  EXPECT_EQ(R_GetWorldBrushModel(3), nullptr);
  // The entries name the map's records in its own order, whatever order the world's draws take.
  EXPECT_EQ(R_GetWorldBrushSurfaceRecord(12), &surfaces[12]);
  EXPECT_EQ(R_GetWorldBrushSurfaceRecord(24), nullptr);
  const Material* material = surfaces[12].material;  // a packed record's field
  EXPECT_EQ(material, Find<Material>(ASSET_TYPE_MATERIAL, "m"));
  // The door's six faces: a closed box of 12 triangles on the box's planes.
  const auto* vertices = reinterpret_cast<const GfxWorldVertex*>(PtrAt(world + 176, 136));
  const auto* indices = reinterpret_cast<const uint16_t*>(PtrAt(world + 176, 200));
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (uint32_t s = 12; s < 18; s++) {
    const uint16_t triCount = surfaces[s].triCount;
    ASSERT_EQ(triCount, 2u);
    for (uint32_t i = 0; i < 6; i++) {
      const GfxWorldVertex& v = vertices[indices[surfaces[s].firstIndex + i]];
      for (int k = 0; k < 3; k++) lo[k] = std::min(lo[k], v.xyz[k]), hi[k] = std::max(hi[k], v.xyz[k]);
    }
  }
  const float wantLo[3] = {-4, -64, 0}, wantHi[3] = {4, 64, 128};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(lo[k], wantLo[k]) << k;
    EXPECT_EQ(hi[k], wantHi[k]) << k;
  }
  R_UnloadWorld();
  EXPECT_EQ(R_GetWorldBrushModel(1), nullptr);

  const struct {
    std::function<void()> spoil;
    std::string text;
  } cases[] = {
      {[&] { models[2].surfaceCount = 7; }, "brush model 2 has surfaces 18 to 24, past the world's 24"},
      {[&] { models[1].firstSurface = 0xFFFFFFFF; }, "brush model 1 has surfaces 4294967295 to 4294967300"},
      {[&] { Patch(world, 1512, int32_t{-1}); }, "brush model count -1"},
      {[&] { Patch(world, 1520, static_cast<void*>(nullptr)); }, "brush models missing (3 entries)"},
  };
  const std::vector<GfxBrushModel> saved(models, models + 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    c.spoil();
    Q7_EXPECT_COM_ERROR(R_LoadWorld(kWorld, nullptr), ERR_DROP, ("map " + std::string(kWorld) + ": " + c.text).c_str());
    EXPECT_EQ(R_GetWorldBrushModel(0), nullptr);
    Patch(world, 1512, uint32_t{3});
    Patch(world, 1520, static_cast<void*>(models));
    std::copy(saved.begin(), saved.end(), models);
  }
  Dvar_Shutdown();
}

// A brush list's physics world holds the world's brushes only: an inline model's brushes stand
// in the model's own frame and move with its entity, so they are no shapes of the world.
TEST_F(RoomListLoadTest, PhysicsWorldsLeaveTheInlineModelsBrushesOut) {
  folder.Write("src/w.map",
               "material stone 0 1\n"
               "box stone -64 -64 -8 64 64 0\n"
               "box stone -64 -64 64 64 64 72\n"
               "model\n"
               "box stone -16 -16 0 16 16 32\n");
  folder.Write("zone.txt", std::string("phys_worldmap ") + kWorld + " src/w.map\n");
  std::string out;
  ASSERT_EQ(folder.Run("build " + (folder.dir / "zone.txt").string() + " -o " + (folder.dir / "zone.ff").string() +
                           " --compression stored",
                       &out),
            0)
      << out;
  ASSERT_TRUE(ReadOk(zonetest::ReadFileBytes((folder.dir / "zone.ff").string())));
  const auto* map = reinterpret_cast<const PhysWorldmap*>(Find(ASSET_TYPE_PHYS_WORLDMAP, kWorld));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->shapeCount, 2u);
  ASSERT_EQ(map->modelCount, 1u);
  EXPECT_EQ(map->models[0].shapeCount, 2u);
}
