#include "render/frontend/r_ent_surfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "anim/dobj_material.h"
#include "collision/cm_dynent.h"
#include "database/db_pools.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_model_surfaces.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_draw_lists.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_techniques.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_dyn_brush.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ent_surfs.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/r_world_bmodels.h"
#include "render/frontend/r_world_surfaces.h"
#include "render/frontend/scene_ent_fixture.h"
#include "render/resources/r_code_materials.h"

namespace {

// The entity surface buffer of each camera region, as the surfaces' materials name them.
constexpr int kRegionBuffer[12] = {GFX_SEB_OPAQUE1,    GFX_SEB_SSS,           GFX_SEB_DECAL,      GFX_SEB_TRANS,
                                   GFX_SEB_EMISSIVE,   GFX_SEB_POST_MOTIONBLUR, GFX_SEB_DEPTH_HACK, GFX_SEB_DEPTH_HACK_SSS,
                                   -1,                 GFX_SEB_DEPTH_HACK_DOF, GFX_SEB_MOTIONBLUR, GFX_SEB_POST_RESOLVE_LIT};

// View 0's camera slot sees x > 0.
class EntitySurfacesTest : public SceneEntTest {
 protected:
  void SetUp() override {
    SceneEntTest::SetUp();
    for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) {
      ViewFrustum* fr = R_GetViewFrustum(0, s);
      *fr = {};
      fr->planes[0][0] = 1.0f;
      fr->planeCount = 1;
    }
    view = {};
    const GfxSceneBuffers* b = R_GetSceneBuffers();
    for (uint8_t* slot : b->slotVisibility) std::memset(slot, 0, GFX_SCENE_ENTITIES);
    R_BeginSceneSurfaceFrame();
  }
  // A material of a region whose template's low 20 bits name it.
  Material* MaterialOf(uint8_t region, bool secondPass = false, int technique = -1) {
    return TestSceneMaterialOf(materials, region, secondPass, technique, 0, ++materialIds);
  }
  static uint32_t MaterialId(const GfxDrawSurf& s) { return static_cast<uint32_t>(s.fields & 0xFFFFF); }
  int Add(float x, const std::vector<Material*>& surfaceMaterials, uint32_t flags = 0) {
    XModel* model = TestSceneModelOf(models, {1000.0f}, surfaceMaterials);
    GfxEntityPose& pose = poses.emplace_back();
    pose.origin[0] = x;
    const int entity = static_cast<int>(poses.size());
    R_AddDObjToScene(TestSceneDObjOf(dobjs, {model}, true), &pose, entity, flags, pose.origin, 0.0f, 0);
    return static_cast<int>(R_GetSceneLists()->dobjCount) - 1;
  }
  void Prepare() {
    GfxSceneEntityRange range = {};
    range.dobjEnd = R_GetSceneLists()->dobjCount;
    range.brushEnd = R_GetSceneLists()->brushCount;
    R_CullSceneEntitiesInSlots(GFX_VIS_FRUSTUM_SLOTS, 0);
    R_FinishSceneEntityVisibility(&range, 0);
  }
  // A drawn model of one surface in `base`, whose model 0 draws `replacement` instead.
  GfxSceneDObj* AddOverridden(Material* base, Material* replacement, DObjMaterialOverride* record) {
    const int d = Add(10.0f, {base});
    Prepare();
    GfxSceneDObj* entry = &R_GetSceneLists()->dobjs[d];
    record->baseMaterial = base;
    record->replacement = replacement;
    record->key = 1;  // model 0
    entry->dobj->materialOverrides = record;
    return entry;
  }
  void RunJob(bool sort) {
    GfxSceneEntityRange range = {};
    range.view = &view;
    range.sortFlag = sort ? 1 : 0;
    range.dobjEnd = R_GetSceneLists()->dobjCount;
    range.brushEnd = R_GetSceneLists()->brushCount;
    R_AddSceneEntSurfacesJob(&range);
  }
  std::vector<GfxDrawSurf> Buffer(int kind) const {
    const GfxSceneEntBuffers* b = R_GetSceneEntBuffers();
    return {b->base[kind], b->base[kind] + b->count[kind]};
  }
  GfxCameraCursors CursorsWithRoom(int region, int room, GfxDrawSurf* space) {
    GfxCameraCursors c = {};
    c.cursor[region] = space;
    c.end[region] = space + room;
    return c;
  }

  // The generated scenes' choices, the same each run.
  uint32_t Next(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  }

  GfxSceneView view = {};
  std::deque<GfxEntityPose> poses;
  uint64_t materialIds = 0;
  uint32_t seed = 12345;
};

TEST_F(EntitySurfacesTest, EveryVisibleSurfaceLandsOnceInTheListItsRegionAndFlagsName) {
  // A generated scene: entities on both sides of the camera plane, surfaces of every drawable
  // region, and the render flags that move regions.
  const uint32_t flagSets[] = {0, GFX_RF_DEPTH_HACK, GFX_RF_POST_RESOLVE, GFX_RF_NO_PREPASS_DECAL,
                               GFX_RF_DEPTH_HACK | GFX_RF_POST_RESOLVE};
  const uint8_t regions[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
  struct Expected {
    uint32_t material;
    int buffer;
  };
  std::vector<Expected> expected;
  for (int e = 0; e < 120; e++) {
    const bool visible = Next(3) != 0;
    const uint32_t flags = flagSets[Next(std::size(flagSets))];
    std::vector<Material*> surfaceMaterials;
    std::vector<uint8_t> surfaceRegions;
    for (uint32_t s = 0, count = 1 + Next(4); s < count; s++) {
      const uint8_t region = regions[Next(std::size(regions))];
      surfaceMaterials.push_back(MaterialOf(region));
      surfaceRegions.push_back(region);
    }
    Add(visible ? 50.0f + e : -50.0f - e, surfaceMaterials, flags);
    if (!visible) continue;
    for (size_t s = 0; s < surfaceRegions.size(); s++) {
      int r = surfaceRegions[s];
      if (r == 12) continue;
      if (r == 1) r = 0;  // no subsurface scattering
      if ((flags & GFX_RF_DEPTH_HACK) && !(flags & GFX_RF_POST_RESOLVE)) {
        if (r == 0) r = 6;
      } else if ((flags & GFX_RF_POST_RESOLVE) && r != 4 && r != 5) {
        r = 11;
      } else if ((flags & GFX_RF_NO_PREPASS_DECAL) && r == 0) {
        r = 2;  // the prepass setting is "None"
      }
      expected.push_back({MaterialId(*reinterpret_cast<const GfxDrawSurf*>(
                              reinterpret_cast<const uint8_t*>(&surfaceMaterials[s]->info) + MATERIAL_INFO_DRAW_SURF)),
                          kRegionBuffer[r]});
    }
  }
  Prepare();
  RunJob(true);

  std::map<uint32_t, int> landed;  // material -> buffer
  for (int kind = 0; kind < GFX_SEB_COUNT; kind++) {
    const std::vector<GfxDrawSurf> surfs = Buffer(kind);
    for (size_t i = 0; i < surfs.size(); i++) {
      EXPECT_TRUE(landed.emplace(MaterialId(surfs[i]), kind).second) << "twice: material " << MaterialId(surfs[i]);
      EXPECT_EQ(R_DrawSurfKind(surfs[i]), GFX_SURF_KIND_RIGID);
      if (i > 0) {
        const GfxDrawSurf& a = surfs[i - 1];
        const GfxDrawSurf& b = surfs[i];
        EXPECT_TRUE(a.kindFields < b.kindFields || (a.kindFields == b.kindFields && a.fields <= b.fields))
            << "buffer " << kind << " out of order at " << i;
      }
    }
  }
  ASSERT_EQ(landed.size(), expected.size());
  for (const Expected& x : expected) {
    ASSERT_TRUE(landed.count(x.material)) << x.material;
    EXPECT_EQ(landed[x.material], x.buffer) << "material " << x.material;
  }
  EXPECT_EQ(WarningCount(R_WARN_MAX_SCENE_DRAWSURFS), 0);
}

// The map's dynamic-model records and buffers: per model its slot bytes, model and flags.
struct TestDynModels {
  static constexpr uint32_t kMax = 32;
  std::vector<uint8_t> vis[GFX_VIS_FRUSTUM_SLOTS];
  std::vector<uint8_t> refs;
  std::vector<DynEntityPose> poses;
  std::vector<DynEntityClient> clients;
  GfxSceneMapBuffers map = {};
  explicit TestDynModels(uint32_t refCapacity) : refs(refCapacity * GFX_DYN_MODEL_REF_BYTES) {
    poses.reserve(kMax);
    clients.reserve(kMax);
    for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) {
      vis[s].assign(kMax, 0);
      map.dynModelVis[s] = vis[s].data();
    }
    map.dynModelCount = kMax;
    map.dynModelRefs = refs.data();
    map.dynModelRefCapacity = refCapacity;
  }
  void Add(const XModel* model, uint8_t camera, uint8_t sun1, uint8_t sun2, uint16_t flags = 0) {
    const uint32_t m = static_cast<uint32_t>(poses.size());
    DynEntityPose& pose = poses.emplace_back();
    pose.quat[3] = 1.0f;
    pose.origin[0] = 100.0f + 10.0f * m;
    pose.radius = 16.0f;
    DynEntityClient& client = clients.emplace_back();
    client.model = model;
    client.flags = flags;
    vis[0][m] = camera;
    vis[1][m] = sun1;
    vis[2][m] = sun2;
    map.dynModelPoses = poses.data();
    map.dynModelClients = clients.data();
    map.dynModelRecordCount = m + 1;
  }
  std::set<uint16_t> Referenced() const {
    std::set<uint16_t> out;
    for (uint32_t r = 0; r < map.dynModelRefCount; r++) {
      uint16_t index;
      std::memcpy(&index, refs.data() + r * GFX_DYN_MODEL_REF_BYTES + 4, sizeof(index));
      out.insert(index);
    }
    return out;
  }
};

// The map's dynamic models: what the cell jobs left in the camera and sun slots decides which
// are prepared; the camera's are drawn from their poses by the job the preparation queues.
TEST_F(EntitySurfacesTest, DynamicModelsTheCellJobsSawAreDrawnFromTheirPoses) {
  struct Case {
    const char* what;
    bool hasModel;
    uint8_t camera, sun1, sun2;
    bool referenced;  // prepared: a reference and its bytes kept
    bool drawn;
  };
  const Case cases[] = {
      {"seen by the camera", true, 1, 0, 0, true, true},
      {"seen by the active sun slot only", true, 0, 1, 0, true, false},
      {"seen by an inactive sun slot only", true, 0, 0, 1, false, false},
      {"no model to show", false, 1, 1, 0, false, false},
      {"not seen", true, 0, 0, 0, false, false},
      {"seen, the reference list full", true, 1, 0, 0, false, false},
  };
  TestDynModels dyn(2);
  std::vector<uint32_t> materialIdsOf;
  for (const Case& c : cases) {
    Material* material = MaterialOf(0);
    materialIdsOf.push_back(static_cast<uint32_t>(materialIds));
    dyn.Add(c.hasModel ? TestSceneModelOf(models, {1000.0f}, {material}) : nullptr, c.camera, c.sun1, c.sun2);
  }
  R_SetSceneMapBuffers(&dyn.map);
  view.shadowSettings.sunCascadeCount = 1;
  R_BindSceneEntSurfacesJob();
  R_PrepareDynamicEntities(&view);
  R_FinishWorkerCmdType(WRKCMD_ADD_SCENE_ENT);
  R_SetSceneMapBuffers(nullptr);

  ASSERT_EQ(dyn.map.dynModelRefCount, 2u);
  const std::set<uint16_t> referenced = dyn.Referenced();
  std::set<uint32_t> drawn;
  for (const GfxDrawSurf& surf : Buffer(GFX_SEB_OPAQUE1)) drawn.insert(MaterialId(surf));
  for (uint32_t m = 0; m < std::size(cases); m++) {
    const Case& c = cases[m];
    EXPECT_EQ(referenced.count(static_cast<uint16_t>(m)), c.referenced ? 1u : 0u) << c.what;
    EXPECT_EQ(drawn.count(materialIdsOf[m]), c.drawn ? 1u : 0u) << c.what;
    if (!c.referenced && (c.camera | c.sun1) != 0) {
      for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) EXPECT_EQ(dyn.vis[s][m], 0) << c.what << " slot " << s;
    } else {
      EXPECT_EQ(dyn.vis[0][m], c.camera) << c.what;
    }
  }
  EXPECT_EQ(Buffer(GFX_SEB_OPAQUE1).size(), 1u);
}

// A prepared dynamic model casts into each sun partition that sees it, unless it casts no shadow.
TEST_F(EntitySurfacesTest, PreparedDynamicModelsCastIntoTheSunPartitionsThatSeeThem) {
  TestDynModels dyn(8);
  std::vector<uint32_t> ids;
  const struct {
    uint8_t camera, sun1, sun2;
    uint16_t flags;
  } entities[] = {{1, 1, 1, 0}, {0, 0, 1, 0}, {1, 1, 0, DYNENT_CLIENT_NO_SHADOW}, {1, 0, 0, 0}};
  for (const auto& e : entities) {
    Material* material = MaterialOf(0, false, GFX_TECHNIQUE_SHADOW_CASTER);
    ids.push_back(static_cast<uint32_t>(materialIds));
    dyn.Add(TestSceneModelOf(models, {1000.0f}, {material}), e.camera, e.sun1, e.sun2, e.flags);
  }
  R_SetSceneMapBuffers(&dyn.map);
  view.shadowSettings.sunCascadeCount = 2;
  R_BindSceneEntSurfacesJob();
  R_PrepareDynamicEntities(&view);
  R_FinishWorkerCmdType(WRKCMD_ADD_SCENE_ENT);
  R_AddSunShadowCasters(&view);
  R_SetSceneMapBuffers(nullptr);
  auto casters = [&](int buffer) {
    std::set<uint32_t> out;
    for (const GfxDrawSurf& surf : Buffer(buffer)) out.insert(MaterialId(surf));
    return out;
  };
  EXPECT_EQ(casters(GFX_SEB_SUN_CASTERS_1), (std::set<uint32_t>{ids[0]}));
  EXPECT_EQ(casters(GFX_SEB_SUN_CASTERS_1 + 1), (std::set<uint32_t>{ids[0], ids[1]}));
  EXPECT_TRUE(casters(GFX_SEB_SUN_CASTERS_1 + 2).empty());
}

// The map's dynamic brushes: per brush its slot bytes and renderer record, each of its own brush
// model of one surface (brush model 0 is the world, with a surface of its own too).
struct TestDynBrushes {
  static constexpr uint32_t kMax = 32;
  std::vector<uint8_t> vis[GFX_VIS_FRUSTUM_SLOTS];
  std::vector<uint8_t> refs;
  GfxDynBrushRecord records[kMax] = {};
  GfxBrushModel models[kMax + 1] = {};
  GfxBrushSurface surfaces[kMax + 1] = {};
  uint32_t count = 0;
  GfxSceneMapBuffers map = {};
  explicit TestDynBrushes(uint32_t refCapacity) : refs(refCapacity * GFX_DYN_BRUSH_REF_BYTES) {
    for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) {
      vis[s].assign(kMax, 0);
      map.dynBrushVis[s] = vis[s].data();
    }
    map.dynBrushCount = kMax;
    map.dynBrushRefs = refs.data();
    map.dynBrushRefCapacity = refCapacity;
    map.dynBrushRecords = records;
    for (uint32_t m = 0; m <= kMax; m++) {
      models[m].firstSurface = m;
      models[m].surfaceCount = 1;
    }
  }
  // Brush b shows brush model b + 1 (or the one given), turned a quarter about z at x = 100 + 10 b.
  uint32_t Add(Material* material, uint8_t camera, uint8_t sun1, uint8_t sun2, int brushModel = -1) {
    const uint32_t b = count++;
    surfaces[b + 1].material = material;
    GfxDynBrushRecord& r = records[b];
    r.brushModel = static_cast<uint16_t>(brushModel < 0 ? b + 1 : brushModel);
    r.quat[2] = r.quat[3] = std::sqrt(0.5f);
    r.origin[0] = 100.0f + 10.0f * b;
    r.origin[2] = 8.0f;
    vis[0][b] = camera;
    vis[1][b] = sun1;
    vis[2][b] = sun2;
    map.dynBrushRecordCount = count;
    return b;
  }
  void Install() {
    R_SetWorldBrushSurfaces(surfaces, kMax + 1);
    R_SetWorldBrushModels(models, kMax + 1);
    R_SetSceneMapBuffers(&map);
  }
  static void Uninstall() {
    R_SetSceneMapBuffers(nullptr);
    R_SetWorldBrushModels(nullptr, 0);
    R_SetWorldBrushSurfaces(nullptr, 0);
  }
  // Referenced brush -> its block entry.
  std::map<uint16_t, uint32_t> Referenced() const {
    std::map<uint16_t, uint32_t> out;
    for (uint32_t r = 0; r < map.dynBrushRefCount; r++) {
      uint16_t fields[2];
      std::memcpy(fields, refs.data() + r * GFX_DYN_BRUSH_REF_BYTES, sizeof(fields));
      out[fields[1]] = fields[0];
    }
    return out;
  }
};

// The map's dynamic brushes: what the cell jobs left in the camera and sun slots decides which
// get a surface block, placed by the brush's record; the camera's are drawn from that block by
// the job the preparation queues.
TEST_F(EntitySurfacesTest, DynamicBrushesTheCellJobsSawAreDrawnFromABlockPlacedByTheirRecords) {
  struct Case {
    const char* what;
    int brushModel;  // -1: a brush model of its own
    bool surfaces;
    uint8_t camera, sun1, sun2;
    bool referenced;
    bool drawn;
  };
  const Case cases[] = {
      {"seen by the camera", -1, true, 1, 0, 0, true, true},
      {"seen by the active sun slot only", -1, true, 0, 1, 0, true, false},
      {"seen by an inactive sun slot only", -1, true, 0, 0, 1, false, false},
      {"not seen", -1, true, 0, 0, 0, false, false},
      {"the world's brush model", 0, true, 1, 1, 0, false, false},
      {"a brush model without surfaces", -1, false, 1, 0, 0, false, false},
      {"seen, the reference list full", -1, true, 1, 0, 0, false, false},
  };
  TestDynBrushes dyn(2);
  dyn.surfaces[0].material = MaterialOf(0);
  std::vector<uint32_t> materialIdsOf;
  for (const Case& c : cases) {
    Material* material = MaterialOf(0);
    materialIdsOf.push_back(static_cast<uint32_t>(materialIds));
    const uint32_t b = dyn.Add(material, c.camera, c.sun1, c.sun2, c.brushModel);
    if (!c.surfaces) dyn.models[b + 1].surfaceCount = 0;
  }
  dyn.Install();
  view.shadowSettings.sunCascadeCount = 1;
  R_BindSceneEntSurfacesJob();
  R_PrepareDynamicEntities(&view);
  R_FinishWorkerCmdType(WRKCMD_ADD_SCENE_ENT);
  TestDynBrushes::Uninstall();

  const std::map<uint16_t, uint32_t> referenced = dyn.Referenced();
  std::map<uint32_t, GfxDrawSurf> drawn;
  for (const GfxDrawSurf& surf : Buffer(GFX_SEB_OPAQUE1)) drawn[MaterialId(surf)] = surf;
  for (uint32_t b = 0; b < std::size(cases); b++) {
    const Case& c = cases[b];
    EXPECT_EQ(referenced.count(static_cast<uint16_t>(b)), c.referenced ? 1u : 0u) << c.what;
    EXPECT_EQ(drawn.count(materialIdsOf[b]), c.drawn ? 1u : 0u) << c.what;
    if (!c.referenced && c.brushModel != 0 && c.surfaces && (c.camera | c.sun1) != 0) {
      for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) EXPECT_EQ(dyn.vis[s][b], 0) << c.what << " slot " << s;
    }
    if (!c.referenced) continue;
    // The block ahead of the entry holds the record's placement: its rotation, then its origin in
    // 1/4096 units; the entry points at it and at the brush model's surface.
    const uint32_t entry = referenced.at(static_cast<uint16_t>(b));
    const uint8_t* block = R_GetSceneSurfaceBuffer() + size_t{entry} * 4 - 28;
    float quat[4];
    int32_t origin[3];
    std::memcpy(quat, block, sizeof(quat));
    std::memcpy(origin, block + 16, sizeof(origin));
    EXPECT_EQ(std::vector<float>(quat, quat + 4), std::vector<float>(dyn.records[b].quat, dyn.records[b].quat + 4)) << c.what;
    EXPECT_EQ(origin[0], static_cast<int32_t>((100.0f + 10.0f * b) * 4096.0f)) << c.what;
    EXPECT_EQ(origin[1], 0) << c.what;
    EXPECT_EQ(origin[2], 8 * 4096) << c.what;
    const void* placement;
    std::memcpy(&placement, block + 28, sizeof(placement));
    EXPECT_EQ(placement, block) << c.what;
    if (c.drawn) {
      EXPECT_EQ(R_DrawSurfKind(drawn[materialIdsOf[b]]), GFX_SURF_KIND_BRUSH) << c.what;
      EXPECT_EQ(R_DrawSurfInfoIndex(drawn[materialIdsOf[b]]), entry) << c.what;
    }
  }
  EXPECT_EQ(drawn.size(), 1u);
}

// The frame's one spot shadow, of primary light 2: an omni light at (x, 0, 0) of radius 30 (light 1
// is the sun, which no row holds).
struct TestSpotShadowLight {
  GfxLight lights[3] = {};
  GfxPrimaryLightWorld world = {};
  explicit TestSpotShadowLight(float x) {
    lights[1].type = GFX_LIGHT_DIRECTIONAL;
    lights[2].type = GFX_LIGHT_OMNI;
    lights[2].origin[0] = x;
    lights[2].radius = 30.0f;
    world = {lights, 3, 1, nullptr, nullptr, nullptr, 0};
    R_SetPrimaryLightWorld(&world);
    R_InitBackEndData();
    R_BeginFrontEndFrame();
    GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
    frame->spotShadowCount = 1;
    frame->spotShadows[0].lightIndex = 2;
  }
  ~TestSpotShadowLight() {
    R_ClearFrontEndFrame();
    R_ShutdownBackEndData();
    R_SetPrimaryLightWorld(nullptr);
  }
};

// Prepared dynamic brushes cast into the sun partitions whose bytes see them, and into the list
// of a spot shadow whose light their link found them inside; a brush inside that light gets its
// block for the shadow even when no view slot sees it, and an unlinked brush casts there no more.
TEST_F(EntitySurfacesTest, DynamicBrushesCastIntoTheSunPartitionsThatSeeThemAndTheSpotLightsAroundThem) {
  const TestSpotShadowLight spot(110.0f);

  TestDynBrushes dyn(8);
  const struct {
    uint8_t camera, sun1;
    bool inLight;
  } brushes[] = {{1, 0, true}, {1, 1, false}, {0, 0, true}, {0, 0, false}};
  std::vector<uint32_t> ids;
  dyn.Install();
  for (const auto& e : brushes) {
    const uint32_t b = dyn.Add(MaterialOf(0, false, GFX_TECHNIQUE_SHADOW_CASTER), e.camera, e.sun1, 0);
    ids.push_back(static_cast<uint32_t>(materialIds));
    // The light reaches x = 80 to 140; the others stand far beyond it.
    if (!e.inLight) dyn.records[b].origin[0] = 1000.0f + 100.0f * b;
    const float half[3] = {4, 4, 4};
    EXPECT_TRUE(R_LinkDynItem(b, 1, dyn.records[b].origin, half));
  }
  view.shadowSettings.sunCascadeCount = 2;
  R_BindSceneEntSurfacesJob();
  R_PrepareDynamicEntities(&view);
  R_FinishWorkerCmdType(WRKCMD_ADD_SCENE_ENT);
  R_AddSunShadowCasters(&view);
  R_AddSpotShadowCasters(0, 2);
  auto casters = [&](int buffer) {
    std::set<uint32_t> out;
    for (const GfxDrawSurf& surf : Buffer(buffer)) out.insert(MaterialId(surf));
    return out;
  };
  EXPECT_EQ(casters(GFX_SEB_SUN_CASTERS_1), (std::set<uint32_t>{ids[1]}));
  EXPECT_TRUE(casters(GFX_SEB_SUN_CASTERS_1 + 1).empty());
  EXPECT_EQ(casters(GFX_SEB_SPOT_CASTERS_0), (std::set<uint32_t>{ids[0], ids[2]}));
  EXPECT_EQ(casters(GFX_SEB_OPAQUE1), (std::set<uint32_t>{ids[0], ids[1]}));
  R_UnlinkDynItem(0, 1);
  R_AddSpotShadowCasters(0, 2);
  EXPECT_EQ(casters(GFX_SEB_SPOT_CASTERS_0), (std::set<uint32_t>{ids[2]}));
  for (uint32_t b = 1; b < dyn.count; b++) R_UnlinkDynItem(b, 1);

  TestDynBrushes::Uninstall();
}

// Dynamic models go into a spot shadow's list by the light row their link left, as brushes do:
// one inside the light casts there even when no view slot sees it (it is prepared for the
// shadow), one that casts no shadow stays out, and an unlinked one casts there no more.
TEST_F(EntitySurfacesTest, DynamicModelsInsideASpotShadowsLightArePreparedForItAndCastIntoItsList) {
  const TestSpotShadowLight spot(110.0f);
  TestDynModels dyn(8);
  R_SetSceneMapBuffers(&dyn.map);
  const struct {
    uint8_t camera;
    bool inLight;
    uint16_t flags;
  } entities[] = {{1, true, 0}, {1, false, 0}, {0, true, 0}, {1, true, DYNENT_CLIENT_NO_SHADOW}, {0, false, 0}};
  std::vector<uint32_t> ids;
  for (const auto& e : entities) {
    Material* material = MaterialOf(0, false, GFX_TECHNIQUE_SHADOW_CASTER);
    ids.push_back(static_cast<uint32_t>(materialIds));
    dyn.Add(TestSceneModelOf(models, {1000.0f}, {material}), e.camera, 0, 0, e.flags);
  }
  for (uint32_t m = 0; m < std::size(entities); m++) {
    // The light reaches x = 80 to 140 (the models stand at 100 + 10 m); the others far beyond.
    DynEntityPose& pose = dyn.poses[m];
    if (!entities[m].inLight) pose.origin[0] = 1000.0f + 100.0f * m;
    const float half[3] = {4, 4, 4};
    EXPECT_TRUE(R_LinkDynItem(m, 0, pose.origin, half)) << m;
  }
  view.shadowSettings.sunCascadeCount = 1;
  R_BindSceneEntSurfacesJob();
  R_PrepareDynamicEntities(&view);
  R_FinishWorkerCmdType(WRKCMD_ADD_SCENE_ENT);
  R_AddSpotShadowCasters(0, 2);
  auto casters = [&](int buffer) {
    std::set<uint32_t> out;
    for (const GfxDrawSurf& surf : Buffer(buffer)) out.insert(MaterialId(surf));
    return out;
  };
  EXPECT_EQ(dyn.Referenced(), (std::set<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(casters(GFX_SEB_SPOT_CASTERS_0), (std::set<uint32_t>{ids[0], ids[2]}));
  EXPECT_EQ(casters(GFX_SEB_OPAQUE1), (std::set<uint32_t>{ids[0], ids[1], ids[3]}));
  // Another spot shadow's light is not this one's.
  R_AddSpotShadowCasters(1, 1);
  EXPECT_TRUE(casters(GFX_SEB_SPOT_CASTERS_0 + 1).empty());
  R_UnlinkDynItem(0, 0);
  R_AddSpotShadowCasters(0, 2);
  EXPECT_EQ(casters(GFX_SEB_SPOT_CASTERS_0), (std::set<uint32_t>{ids[2]}));
  for (uint32_t m = 1; m < std::size(entities); m++) R_UnlinkDynItem(m, 0);
  R_SetSceneMapBuffers(nullptr);
}

// Scene brushes go into a spot shadow's list when their entity, placed as the scene has it,
// lies inside the shadow's light, whatever the view slots see: one the camera cannot see is
// prepared for the shadow; one whose block did not fit casts nowhere; a brush outside the light
// stays out even when its entity's spot-slot byte is set; an entity unlinked from its lights
// casts no more.
TEST_F(EntitySurfacesTest, SceneBrushesCastIntoASpotShadowByTheirEntitysLightNotByTheSpotSlot) {
  const TestSpotShadowLight spot(0.0f);  // reaches x = -30 to 30
  Material* caster = MaterialOf(0, false, GFX_TECHNIQUE_SHADOW_CASTER);
  const GfxBrushSurface surfaces[1] = {{caster, 0, nullptr, 0, 0}};
  R_SetWorldBrushSurfaces(surfaces, 1);
  GfxBrushModel brushModels[3] = {};
  brushModels[1].halfSize[0] = brushModels[1].halfSize[1] = brushModels[1].halfSize[2] = 4.0f;
  brushModels[1].surfaceCount = 1;
  // A box whose centre lies 40 units along the model's own y axis.
  brushModels[2] = brushModels[1];
  brushModels[2].centre[1] = 40.0f;
  // Too many surfaces for the frame's surface buffer.
  brushModels[0] = brushModels[1];
  brushModels[0].surfaceCount = 0x40000 / 24;
  R_SetWorldBrushModels(brushModels, 3);
  struct Case {
    const char* what;
    int brushModel;
    float x, y, yaw;
    bool spotByte;
    bool casts;
  };
  const Case cases[] = {
      {"seen, inside the light", 1, 10, 0, 0, false, true},
      {"culled by every view slot, inside the light", 1, -15, 0, 0, false, true},
      {"seen, outside the light, its spot-slot byte set", 1, 100, 0, 0, true, false},
      {"its box turned into the light", 2, 50, 0, 90, false, true},
      {"its box turned out of the light", 2, 10, -40, -90, false, false},
      {"inside the light, its block too big", 0, 10, 0, 0, false, false},
  };
  const GfxSceneBuffers* buffers = R_GetSceneBuffers();
  for (uint32_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    const float origin[3] = {c.x, c.y, 0}, angles[3] = {0, c.yaw, 0};
    const int entity = 10 + static_cast<int>(i);
    if (c.spotByte) buffers->slotVisibility[4][entity] = GFX_VIS_VISIBLE;
    R_AddBrushModelToScene(&brushModels[c.brushModel], origin, angles, origin, angles, entity, 0);
  }
  ASSERT_EQ(R_GetSceneLists()->brushCount, std::size(cases));
  Prepare();
  R_AddSpotShadowCasters(0, 2);
  std::set<int> casting;
  GfxSceneBrush* brushes = R_GetSceneLists()->brushes;
  for (const GfxDrawSurf& surf : Buffer(GFX_SEB_SPOT_CASTERS_0)) {
    for (uint32_t i = 0; i < std::size(cases); i++) {
      if (brushes[i].surfaceBlock && R_DrawSurfInfoIndex(surf) == (brushes[i].surfaceBlock & 0xFFFF)) casting.insert(i);
    }
  }
  for (uint32_t i = 0; i < std::size(cases); i++) EXPECT_EQ(casting.count(i), cases[i].casts ? 1u : 0u) << cases[i].what;
  EXPECT_EQ(Buffer(GFX_SEB_SPOT_CASTERS_0).size(), 3u);
  EXPECT_EQ(WarningCount(R_WARN_MAX_SCENE_SURFS_SIZE), 1);
  R_UnlinkEntityAndLights(0, 10);
  R_AddSpotShadowCasters(0, 2);
  EXPECT_EQ(Buffer(GFX_SEB_SPOT_CASTERS_0).size(), 2u);
  for (uint32_t i = 0; i < std::size(cases); i++) R_UnlinkEntityAndLights(0, 10 + static_cast<int>(i));
  buffers->slotVisibility[4][12] = 0;
  R_SetWorldBrushSurfaces(nullptr, 0);
  R_SetWorldBrushModels(nullptr, 0);
}

// The caster lists reach the shadow passes: once the view's dynamic lights are prepared with sun
// shadows, a sun partition's casters are its cascade's list and a spot record's casters its
// spot list, each drawn with the caster technique the front end kept them by (a material with
// only a lit technique stays out), and a frame that leaves a caster list empty leaves no
// surfaces of an earlier frame in the draw list.
TEST_F(EntitySurfacesTest, TheCasterListsAreTheEntityPartsOfTheShadowDrawListsDrawnByTheCasterTechnique) {
  const TestSpotShadowLight spot(110.0f);
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  frame->sunShadow.partitionCount = 1;
  TestDynBrushes dyn(8);
  dyn.Install();
  Material* sunMaterial = MaterialOf(0, false, R_TECHNIQUE_SHADOW_CASTER);
  const uint32_t sunId = static_cast<uint32_t>(materialIds);
  Material* spotMaterial = MaterialOf(0, false, R_TECHNIQUE_SHADOW_CASTER);
  const uint32_t spotId = static_cast<uint32_t>(materialIds);
  const uint32_t sunCaster = dyn.Add(sunMaterial, 1, 1, 0);
  const uint32_t spotCaster = dyn.Add(spotMaterial, 0, 0, 0);
  const uint32_t litOnly = dyn.Add(MaterialOf(0, false, 13), 1, 1, 0);
  dyn.records[sunCaster].origin[0] = 1000.0f;  // out of the light
  dyn.records[litOnly].origin[0] = 1000.0f;
  const float half[3] = {4, 4, 4};
  for (uint32_t b : {sunCaster, spotCaster, litOnly}) EXPECT_TRUE(R_LinkDynItem(b, 1, dyn.records[b].origin, half));
  view.shadowSettings.sunCascadeCount = 1;
  R_BindSceneEntSurfacesJob();
  R_PrepareDynamicEntities(&view);
  R_FinishWorkerCmdType(WRKCMD_ADD_SCENE_ENT);
  // The frame's record is no world light's: its list is left as the spot pass built it.
  R_AddSpotShadowCasters(0, 2);
  auto parms = std::make_unique<GfxSceneParms>();
  parms->def.noDynamicLights = 1;
  GfxViewInfo& info = frame->views[0];
  auto prepare = [&]() {
    R_SetGenDrawSurfsTarget(0, frame, &info);
    R_PrepareDynamicLights(&view, parms.get(), 1);
    R_SetGenDrawSurfsTarget(0, nullptr, nullptr);
  };
  prepare();
  auto listed = [&](uint32_t list) {
    const GfxDrawList& l = info.drawLists[list];
    const auto* surfs = static_cast<const GfxDrawSurf*>(l.surfaces);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < l.surfaceCount; i++) ids.push_back(MaterialId(surfs[i]));
    return ids;
  };
  EXPECT_EQ(listed(R_LIST_SHADOW_MAP_FIRST), (std::vector<uint32_t>{sunId}));
  EXPECT_EQ(listed(R_LIST_SPOT_SHADOW_FIRST), (std::vector<uint32_t>{spotId}));

  // Each list's drawer picks the technique its caster was kept by.
  static std::map<uint32_t, const Material*> bySortIndex;
  bySortIndex = {{sunId, sunMaterial}, {spotId, spotMaterial}};
  GfxGpuStateCache cache = {};
  const std::pair<uint32_t, GfxListDrawer> drawers[] = {{R_LIST_SHADOW_MAP_FIRST, R_DRAWER_SUN_CASCADE},
                                                        {R_LIST_SPOT_SHADOW_FIRST, R_DRAWER_SPOT_SHADOW}};
  for (const auto& [list, drawer] : drawers) {
    SCOPED_TRACE(list);
    GfxDrawSurfList surfs;
    R_InitViewDrawSurfList(&info.drawLists[list], drawer, &surfs, GFX_LIST_PART_ALL);
    ASSERT_EQ(surfs.models.count, 1u);
    const uint32_t sortIndex = MaterialId(*static_cast<const GfxDrawSurf*>(surfs.models.entries));
    GfxDrawListContext ctx = {};
    ctx.cmd.cache = &cache;
    ctx.baseTechType = static_cast<int>(surfs.pass.techniqueType);
    ctx.materialOfSortIndex = [](uint32_t i) { return bySortIndex.count(i) ? bySortIndex[i] : nullptr; };
    ASSERT_EQ(R_SetDrawSurfTechnique(&ctx, uint64_t{sortIndex} << 34), 1);
    EXPECT_EQ(ctx.techniqueNumber, R_TECHNIQUE_SHADOW_CASTER);
    EXPECT_EQ(cache.bind.technique, bySortIndex[sortIndex]->techniqueSet->techniques[R_TECHNIQUE_SHADOW_CASTER]);
  }

  R_GetSceneEntBuffers()->count[GFX_SEB_SPOT_CASTERS_0] = 0;
  for (uint8_t* vis : dyn.map.dynBrushVis) vis[sunCaster] = 0;
  prepare();
  EXPECT_TRUE(listed(R_LIST_SHADOW_MAP_FIRST).empty());
  EXPECT_TRUE(listed(R_LIST_SPOT_SHADOW_FIRST).empty());
  for (uint32_t b : {sunCaster, spotCaster, litOnly}) R_UnlinkDynItem(b, 1);
  TestDynBrushes::Uninstall();
}

TEST_F(EntitySurfacesTest, RegionEightAndFullBuffersStopTheWalkWithWarning34) {
  Add(10.0f, {MaterialOf(0), MaterialOf(8), MaterialOf(3)});
  Prepare();
  RunJob(false);
  EXPECT_EQ(Buffer(GFX_SEB_OPAQUE1).size(), 1u);
  EXPECT_EQ(Buffer(GFX_SEB_TRANS).size(), 0u);  // after the region-8 surface: not reached
  EXPECT_EQ(WarningCount(R_WARN_MAX_SCENE_DRAWSURFS), 1);
  EXPECT_STREQ(R_GetWarningFormat(R_WARN_MAX_SCENE_DRAWSURFS),
               "Max scene drawsurfs exceeded from %s (region %d) - not drawing surface\n");
}

TEST_F(EntitySurfacesTest, ASecondPassNeedsTwoPlacesAndOneLeftWritesTheFirstAndStops) {
  const int d = Add(10.0f, {MaterialOf(0, true), MaterialOf(0)});
  Prepare();
  GfxSceneDObj* entry = &R_GetSceneLists()->dobjs[d];
  GfxDrawSurf space[4] = {};
  GfxCameraCursors one = CursorsWithRoom(0, 1, space);
  EXPECT_FALSE(R_AddDObjSurfacesCamera(entry, 0, 0, &one, 0));
  EXPECT_EQ(one.cursor[0], space + 1);
  EXPECT_EQ(R_DrawSurfKind(space[0]), GFX_SURF_KIND_RIGID_2PASS);
  EXPECT_EQ(WarningCount(R_WARN_MAX_SCENE_DRAWSURFS), 1);
  GfxCameraCursors room = CursorsWithRoom(0, 4, space);
  EXPECT_TRUE(R_AddDObjSurfacesCamera(entry, 0, 0, &room, 0));
  ASSERT_EQ(room.cursor[0], space + 3);
  EXPECT_EQ(R_DrawSurfKind(space[0]), GFX_SURF_KIND_RIGID_2PASS);
  EXPECT_EQ(R_DrawSurfKind(space[1]), GFX_SURF_KIND_RIGID_SECOND);
  EXPECT_EQ(R_DrawSurfKind(space[2]), GFX_SURF_KIND_RIGID);
  // Each record is 56 bytes and 32 a bone list: the second surface's record is 22 words on.
  EXPECT_EQ(R_DrawSurfInfoIndex(space[2]) - R_DrawSurfInfoIndex(space[0]), 22u);
}

TEST_F(EntitySurfacesTest, EachCasterListHoldsTheCastersOfTheEntitiesItsSlotSeesInKeyOrder) {
  // A generated scene: casters with one and two passes, surfaces without the technique, and each
  // entity seen by its own choice of the three sun partitions and the first spot shadow.
  Material* kinds[] = {MaterialOf(0, false, GFX_TECHNIQUE_SHADOW_CASTER),
                       MaterialOf(0, true, GFX_TECHNIQUE_SHADOW_CASTER), MaterialOf(0)};
  constexpr int kSlots[] = {1, 2, 3, 4};
  constexpr int kLists[] = {GFX_SEB_SUN_CASTERS_1, GFX_SEB_SUN_CASTERS_1 + 1, GFX_SEB_SUN_CASTERS_1 + 2,
                            GFX_SEB_SPOT_CASTERS_0};
  struct Entity {
    int index;
    std::vector<int> surfaceKinds;
    bool seen[4];
  };
  std::vector<Entity> entities;
  seed = 777;
  for (int e = 0; e < 60; e++) {
    Entity ent = {};
    std::vector<Material*> surfaceMaterials;
    for (uint32_t k = 0, count = 1 + Next(3); k < count; k++) {
      ent.surfaceKinds.push_back(static_cast<int>(Next(3)));
      surfaceMaterials.push_back(kinds[ent.surfaceKinds.back()]);
    }
    ent.index = Add(10.0f + e, surfaceMaterials);
    entities.push_back(ent);
  }
  Prepare();
  for (Entity& ent : entities) {
    for (int l = 0; l < 4; l++) {
      const uint8_t values[] = {GFX_VIS_NOT, GFX_VIS_VISIBLE, GFX_VIS_CULLED, GFX_VIS_VISIBLE};
      const uint8_t v = values[Next(4)];
      R_SceneDObjVis(kSlots[l])[ent.index] = v;
      ent.seen[l] = v == GFX_VIS_VISIBLE;
    }
  }
  // Each list's casters as (info index, kind), in the walk's order.
  std::vector<std::pair<uint32_t, uint32_t>> expected[4];
  for (const Entity& ent : entities) {
    const GfxSceneDObj& d = R_GetSceneLists()->dobjs[ent.index];
    const uint32_t first = static_cast<uint32_t>(d.surfaceRecords - R_GetSceneSurfaceArea()) / 4;
    for (int l = 0; l < 4; l++) {
      if (!ent.seen[l]) continue;
      for (size_t s = 0; s < ent.surfaceKinds.size(); s++) {
        const uint32_t info = first + 22 * static_cast<uint32_t>(s);  // 88-byte rigid records
        if (ent.surfaceKinds[s] == 0) expected[l].push_back({info, GFX_SURF_KIND_RIGID});
        if (ent.surfaceKinds[s] == 1) {
          expected[l].push_back({info, GFX_SURF_KIND_RIGID_2PASS});
          expected[l].push_back({info, GFX_SURF_KIND_RIGID_SECOND});
        }
      }
    }
  }
  auto landed = [&](int l) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const std::vector<GfxDrawSurf> surfs = Buffer(kLists[l]);
    for (size_t i = 0; i < surfs.size(); i++) {
      out.push_back({R_DrawSurfInfoIndex(surfs[i]), R_DrawSurfKind(surfs[i])});
      if (i > 0) {
        const GfxDrawSurf& a = surfs[i - 1];
        const GfxDrawSurf& b = surfs[i];
        EXPECT_TRUE(a.kindFields < b.kindFields || (a.kindFields == b.kindFields && a.fields <= b.fields))
            << "list " << l << " out of order at " << i;
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto sorted = [](std::vector<std::pair<uint32_t, uint32_t>> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  view.shadowSettings.sunCascadeCount = 3;
  // A full partition keeps the surfaces that fit and stops each walk with warning 34, whether its
  // walk comes first or its copy after another's; the other lists still get every caster.
  GfxSceneEntBuffers* b = R_GetSceneEntBuffers();
  struct Room {
    int list;
    uint32_t room;
  };
  for (const Room& r : {Room{0, b->capacity[kLists[0]]}, Room{0, 7}, Room{1, 7}}) {
    const uint32_t capacity = b->capacity[kLists[r.list]];
    b->capacity[kLists[r.list]] = r.room;
    const int warnings = WarningCount(R_WARN_MAX_SCENE_DRAWSURFS);
    R_AddSunShadowCasters(&view);
    R_AddSpotShadowCasters(0, 0);
    b->capacity[kLists[r.list]] = capacity;
    for (int l = 0; l < 4; l++) {
      std::vector<std::pair<uint32_t, uint32_t>> kept = expected[l];
      if (l == r.list && kept.size() > r.room) kept.resize(r.room);
      EXPECT_EQ(landed(l), sorted(kept)) << "list " << l << ", list " << r.list << " with room " << r.room;
    }
    EXPECT_EQ(WarningCount(R_WARN_MAX_SCENE_DRAWSURFS) > warnings, expected[r.list].size() > r.room);
  }
  // Two partitions with the same sight of the scene hold the same casters.
  for (const Entity& ent : entities) R_SceneDObjVis(2)[ent.index] = R_SceneDObjVis(1)[ent.index];
  view.shadowSettings.sunCascadeCount = 2;
  R_AddSunShadowCasters(&view);
  EXPECT_EQ(landed(0), landed(1));
  EXPECT_EQ(landed(0), sorted(expected[0]));
}

TEST_F(EntitySurfacesTest, EachCasterListsWalkOfAnOverriddenModelTakesItsOwnSlot) {
  Material* base = MaterialOf(0, false, GFX_TECHNIQUE_SHADOW_CASTER);
  const int d = Add(10.0f, {base});
  Prepare();
  DObjMaterialOverride record = {};
  record.baseMaterial = base;
  record.replacement = MaterialOf(0, false, GFX_TECHNIQUE_SHADOW_CASTER);
  record.key = 1;
  R_GetSceneLists()->dobjs[d].dobj->materialOverrides = &record;
  R_SwitchMaterialOverrideHalf();
  for (int s = 1; s <= 3; s++) R_SceneDObjVis(s)[d] = GFX_VIS_VISIBLE;
  view.shadowSettings.sunCascadeCount = 3;
  R_AddSunShadowCasters(&view);
  std::set<uint64_t> slots;
  for (int l = 0; l < 3; l++) {
    const std::vector<GfxDrawSurf> surfs = Buffer(GFX_SEB_SUN_CASTERS_1 + l);
    ASSERT_EQ(surfs.size(), 1u) << l;
    slots.insert(surfs[0].fields >> 50);
  }
  EXPECT_EQ(slots.size(), 3u);
  R_GetSceneLists()->dobjs[d].dobj->materialOverrides = nullptr;
}

TEST_F(EntitySurfacesTest, AKind12SurfaceWhoseFrameWordIsMinusOneGetsNoMotionblurCopy) {
  auto frames = std::make_unique<GfxBackEndData[]>(2);
  frames[1].frameIndex = 1;
  R_SetEntitySurfaceFrame(&frames[0]);
  constexpr uint32_t kInfo = 40;
  struct Case {
    uint32_t kind, secondKind;
    int32_t word;
    size_t copies;
  };
  const Case cases[] = {
      {GFX_SURF_KIND_SKINNED_2PASS, GFX_SURF_KIND_SKINNED_SECOND, -1, 0},
      {GFX_SURF_KIND_SKINNED_2PASS, GFX_SURF_KIND_SKINNED_SECOND, 0, 2},
      {GFX_SURF_KIND_SKINNED_2PASS, GFX_SURF_KIND_SKINNED_SECOND, 7, 2},
      {GFX_SURF_KIND_RIGID_2PASS, GFX_SURF_KIND_RIGID_SECOND, -1, 2},  // only kind 12 reads the word
      {GFX_SURF_KIND_SKINNED, 0, -1, 1},
  };
  for (const Case& c : cases) {
    *R_GetFrameSurfaceWord(&frames[0], kInfo) = c.word;
    *R_GetFrameSurfaceWord(&frames[1], kInfo) = c.word == -1 ? 0 : -1;  // the other frame's word is not read
    GfxDrawSurf pair[2] = {};
    for (GfxDrawSurf& p : pair) p.fields = uint64_t{kInfo} << 20;
    pair[0].kindFields = uint64_t{c.kind} << 25;
    pair[1].kindFields = uint64_t{c.secondKind} << 25;
    GfxDrawSurf space[4] = {};
    GfxCameraCursors cursors = CursorsWithRoom(10, 4, space);
    EXPECT_TRUE(R_AddDObjMotionblurSurfaceCamera(pair, c.secondKind ? 2 : 1, &cursors));
    EXPECT_EQ(static_cast<size_t>(cursors.cursor[10] - space), c.copies) << "kind " << c.kind << " word " << c.word;
  }
  EXPECT_EQ(R_GetFrameSurfaceWord(&frames[0], GFX_FRAME_SURFACE_WORDS - 1) + 1 - GFX_FRAME_SURFACE_WORDS,
            R_GetFrameSurfaceWord(&frames[0], 0));
  EXPECT_EQ(R_GetFrameSurfaceWord(&frames[0], GFX_FRAME_SURFACE_WORDS), nullptr);
  EXPECT_EQ(R_GetFrameSurfaceWord(nullptr, 0), nullptr);
  for (int f = 0; f < 2; f++) *R_GetFrameSurfaceWord(&frames[f], kInfo) = 0;
  R_SetEntitySurfaceFrame(nullptr);
}

TEST_F(EntitySurfacesTest, HiddenSurfacesAdvanceByOneWordAndRegionTwelveIsForThePlainVariants) {
  Material* cast = MaterialOf(12, false, GFX_TECHNIQUE_SHADOW_CASTER);
  Material* opaque = MaterialOf(0);
  XModel* model = TestSceneModelOf(models, {1000.0f}, {cast, opaque, cast});
  models.back().surfaces[0].partBits[0] = 0x40000000u;  // bone 1, which the instance hides
  GfxEntityPose& pose = poses.emplace_back();
  pose.origin[0] = 10.0f;
  DObj* dobj = TestSceneDObjOf(dobjs, {model}, true);
  dobj->numBones = 2;
  DObj_SetBone(dobj->hidePartBits, 1);
  R_AddDObjToScene(dobj, &pose, 1, 0, pose.origin, 0.0f, 0);
  Prepare();
  GfxSceneDObj* entry = &R_GetSceneLists()->dobjs[0];
  const uint32_t first = static_cast<uint32_t>(entry->surfaceRecords - R_GetSceneSurfaceArea()) / 4;

  GfxDrawSurf space[4] = {};
  GfxCameraCursors c = CursorsWithRoom(0, 4, space);
  EXPECT_TRUE(R_AddDObjSurfacesCamera(entry, 0, 0, &c, 0));
  ASSERT_EQ(c.cursor[0], space + 1);  // the region-12 surface is not the camera's
  EXPECT_EQ(R_DrawSurfInfoIndex(space[0]), first + 1);

  GfxDrawSurf casters[4] = {};
  GfxDrawSurf* end = R_AddDObjSurfacesNoFilter(entry, GFX_TECHNIQUE_SHADOW_CASTER, casters, casters + 4);
  ASSERT_EQ(end, casters + 1);  // the hidden one and the one without the technique are not drawn
  EXPECT_EQ(R_DrawSurfInfoIndex(casters[0]), first + 1 + 22);
  EXPECT_EQ((casters[0].fields >> 36) & 0xFF, 0xFFu);
  EXPECT_EQ(R_AddDObjSurfaces(entry, GFX_TECHNIQUE_SHADOW_CASTER, casters, casters + 4, "nothing"), casters + 1);
}

TEST_F(EntitySurfacesTest, DynamicLightsListTheEntitiesTheyReach) {
  // Each model's two surfaces: one lit by dynamic lights, one casting their shadows.
  uint32_t litId[3], casterId[3];
  const float xs[3] = {10.0f, 500.0f, 300.0f};
  for (int e = 0; e < 3; e++) {
    Material* lit = MaterialOf(0, false, GFX_TECHNIQUE_DLIGHT_LIT);
    litId[e] = materialIds;
    Material* caster = MaterialOf(0, false, GFX_TECHNIQUE_SHADOW_CASTER);
    casterId[e] = materialIds;
    // The third is in the spot's cone but refuses spot lights.
    Add(xs[e], {lit, caster}, e == 2 ? GFX_SPOT_LIGHT_NO_SHADOW_FLAG : 0);
  }
  Prepare();
  GfxAddedLights* added = R_GetAddedLights();
  GfxLight omni = {};
  omni.type = GFX_LIGHT_OMNI;
  omni.origin[0] = 30.0f;
  omni.radius = 40.0f;
  GfxLight shadowedOmni = omni;  // shadowed and wanting no entity lists: lights no entity
  shadowedOmni.shadowed = 1;
  GfxLight spot = {};
  spot.type = GFX_LIGHT_SPOT;
  spot.origin[0] = 200.0f;
  spot.dir[0] = -1.0f;  // shines along +x
  spot.cosOuter = 0.9f;
  spot.cosInner = 0.95f;
  spot.radius = spot.length = 400.0f;
  spot.spotShadowIndex = -1;
  added->omnis[0] = omni;
  added->omnis[1] = shadowedOmni;
  added->omniCount = 2;
  added->spots[0] = spot;
  added->spotCount = 1;
  const float origin[3] = {0, 0, 0};
  GfxDynamicLightView* view = R_BeginViewDynamicLights(0, origin, nullptr, nullptr, nullptr);
  R_AddSceneSpotLightsToView(view);
  ASSERT_EQ(R_GatherDynamicLights(view), 3u);
  R_AddEntitySurfacesForDynamicLights(view);
  // Slot 0 is the spot: the far model's lit and caster surfaces; the omni's slot 1 the near one's.
  const GfxDynamicLightSlot* slots = view->slots;
  ASSERT_EQ(slots[0].litSurfCount, 1u);
  ASSERT_EQ(slots[0].casterSurfCount, 1u);
  EXPECT_EQ(MaterialId(slots[0].litSurfs[0]), litId[1]);
  EXPECT_EQ(MaterialId(slots[0].casterSurfs[0]), casterId[1]);
  ASSERT_EQ(slots[1].litSurfCount, 1u);
  EXPECT_EQ(MaterialId(slots[1].litSurfs[0]), litId[0]);
  EXPECT_EQ(slots[1].casterSurfCount, 0u);
  EXPECT_EQ(slots[2].litSurfCount + slots[2].casterSurfCount, 0u);
  // The draw records: the spot's kind 37 and the omni's 38, each with its light's index.
  R_SetupDynamicLightViews(view, origin);
  EXPECT_EQ(slots[0].draw.kind, GFX_DLIGHT_DRAW_SPOT);
  EXPECT_EQ(slots[1].draw.kind, GFX_DLIGHT_DRAW_OMNI);
  EXPECT_EQ(slots[1].draw.shaderLightIndex, view->lights->firstDynamic + 1);
  EXPECT_EQ(slots[1].draw.flags, 1u);
  added->omniCount = added->spotCount = 0;
}

TEST_F(EntitySurfacesTest, The437thOverrideOfAHalfDrawsItsOwnMaterial) {
  Material* base = MaterialOf(0);
  Material* replacement = MaterialOf(3);
  DObjMaterialOverride record = {};
  GfxSceneDObj* entry = AddOverridden(base, replacement, &record);
  R_SwitchMaterialOverrideHalf();
  GfxDrawSurf space[2];
  std::set<uint64_t> slots;
  for (int i = 0; i < GFX_MATERIAL_OVERRIDE_SLOTS; i++) {
    GfxCameraCursors c = {};
    for (int r = 0; r < GFX_CAMERA_REGIONS; r++) c.cursor[r] = space, c.end[r] = space + 2;
    ASSERT_TRUE(R_AddDObjSurfacesCamera(entry, 0, 0, &c, 0));
    ASSERT_EQ(c.cursor[3], space + 1) << i;  // the override's region
    slots.insert(space[0].fields >> 50);
  }
  EXPECT_EQ(slots.size(), size_t(GFX_MATERIAL_OVERRIDE_SLOTS));
  EXPECT_EQ(WarningCount(R_WARN_MATERIAL_OVERRIDE_LIMIT), 0);
  GfxCameraCursors c = {};
  for (int r = 0; r < GFX_CAMERA_REGIONS; r++) c.cursor[r] = space, c.end[r] = space + 2;
  ASSERT_TRUE(R_AddDObjSurfacesCamera(entry, 0, 0, &c, 0));
  EXPECT_EQ(c.cursor[0], space + 1);  // its own material's region
  EXPECT_EQ(MaterialId(space[0]), MaterialId(*reinterpret_cast<const GfxDrawSurf*>(
                                      reinterpret_cast<const uint8_t*>(&base->info) + MATERIAL_INFO_DRAW_SURF)));
  EXPECT_EQ(WarningCount(R_WARN_MATERIAL_OVERRIDE_LIMIT), 1);
  // The next frame takes the other half, whose slots are free.
  R_SwitchMaterialOverrideHalf();
  for (int r = 0; r < GFX_CAMERA_REGIONS; r++) c.cursor[r] = space, c.end[r] = space + 2;
  ASSERT_TRUE(R_AddDObjSurfacesCamera(entry, 0, 0, &c, 0));
  EXPECT_EQ(c.cursor[3], space + 1);
  entry->dobj->materialOverrides = nullptr;
}

// The back end draws a surface by the material at its sorted index: an overridden surface
// carries the index the material sort gave its slot, and that slot of the material pool holds
// the replacement's copy.
TEST_F(EntitySurfacesTest, AnOverriddenSurfaceLeadsTheBackEndToTheSlotHoldingTheReplacement) {
  Material* base = MaterialOf(0);
  Material* replacement = MaterialOf(3);
  DObjMaterialOverride record = {};
  GfxSceneDObj* entry = AddOverridden(base, replacement, &record);
  // As the sort leaves it with the split at 1000: slot i at sorted position 1000 + i.
  uint16_t* sorted = R_GetMaterialOverrideSlotTable() + R_MATERIAL_OVERRIDE_SLOTS;
  for (uint32_t i = 0; i < R_MATERIAL_OVERRIDE_SLOTS; i++) sorted[i] = static_cast<uint16_t>(1000 + i);
  R_SwitchMaterialOverrideHalf();
  GfxDrawSurf space[2];
  GfxCameraCursors c = {};
  for (int r = 0; r < GFX_CAMERA_REGIONS; r++) c.cursor[r] = space, c.end[r] = space + 2;
  ASSERT_TRUE(R_AddDObjSurfacesCamera(entry, 0, 0, &c, 0));
  ASSERT_EQ(c.cursor[3], space + 1);
  const uint32_t index = static_cast<uint32_t>(space[0].fields >> 50) & 0x1FFF;
  ASSERT_GE(index, 1000u);
  const uint32_t slot = index - 1000;
  ASSERT_LT(slot, R_MATERIAL_OVERRIDE_SLOTS);
  const auto* copy = static_cast<const Material*>(DB_GetMaterialAtIndex(slot));
  EXPECT_EQ(copy, R_GetOverrideMaterial(slot));
  EXPECT_EQ(copy->techniqueSet, replacement->techniqueSet);
  for (uint32_t i = 0; i < R_MATERIAL_OVERRIDE_SLOTS; i++) sorted[i] = static_cast<uint16_t>(i);
  entry->dobj->materialOverrides = nullptr;
}

TEST_F(EntitySurfacesTest, BrushSurfacesTakeTheirRecordsLightmapsAndLightsByRegion) {
  const uint16_t lights[2] = {3, 40};
  Material* opaque = MaterialOf(0);
  Material* trans = MaterialOf(3);
  Material* caster = MaterialOf(12, false, GFX_TECHNIQUE_SHADOW_CASTER);
  const GfxBrushSurface surfaces[4] = {{opaque, 77, lights, 2, 5}, {trans, 78, nullptr, 0, 6}, {caster, 79, nullptr, 0, 7},
                                       {opaque, 80, nullptr, 0, 8}};
  R_SetWorldBrushSurfaces(surfaces, 4);
  GfxBrushModel world[2] = {};
  world[1].surfaceCount = 3;
  R_SetWorldBrushModels(world, 2);
  ASSERT_EQ(R_GetWorldBrushModel(2), nullptr);
  GfxBrushModel& brush = *R_GetWorldBrushModel(1);
  const float origin[3] = {10, 0, 0}, behind[3] = {-10, 0, 0}, angles[3] = {0, 0, 0};
  R_AddBrushModelToScene(&brush, origin, angles, origin, angles, 5, 0);
  R_AddBrushModelToScene(&brush, behind, angles, behind, angles, 6, 0);
  R_ClearPrimaryLightSources();
  Prepare();
  RunJob(false);
  const GfxSceneBrush& entry = R_GetSceneLists()->brushes[0];
  const std::vector<GfxDrawSurf> opaqueList = Buffer(GFX_SEB_OPAQUE1);
  const std::vector<GfxDrawSurf> transList = Buffer(GFX_SEB_TRANS);
  ASSERT_EQ(opaqueList.size(), 1u);  // the brush behind the camera draws nothing
  ASSERT_EQ(transList.size(), 1u);
  EXPECT_EQ(R_DrawSurfKind(opaqueList[0]), GFX_SURF_KIND_BRUSH);
  EXPECT_EQ(R_DrawSurfInfoIndex(opaqueList[0]), entry.surfaceBlock & 0xFFFF);
  EXPECT_EQ(R_DrawSurfInfoIndex(transList[0]), (entry.surfaceBlock + 6) & 0xFFFF);  // 24-byte entries
  EXPECT_EQ((opaqueList[0].fields >> 45) & 0x1F, 5u);
  EXPECT_EQ((opaqueList[0].kindFields >> 6) & 0x3FFFF, 77u);
  EXPECT_EQ(R_GetPrimaryLightSource(GFX_PLS_BRUSHES)[0], 1u << 3);
  EXPECT_EQ(R_GetPrimaryLightSource(GFX_PLS_BRUSHES)[1], 1u << 8);
  GfxDrawSurf casters[4];
  GfxSceneBrush* visible = &R_GetSceneLists()->brushes[0];
  GfxDrawSurf* end = R_AddBModelSurfaces(visible, &brush, GFX_TECHNIQUE_SHADOW_CASTER, casters, casters + 4);
  ASSERT_EQ(end, casters + 1);  // only the surface with the technique, region 12 or not
  EXPECT_EQ((casters[0].fields >> 45) & 0x1F, 0x1Fu);
  EXPECT_EQ((casters[0].fields >> 36) & 0xFF, 0xFFu);
  EXPECT_EQ(MaterialId(casters[0]), static_cast<uint32_t>(materialIds));
  // A table that ends inside the brush model's surfaces gives only those it holds.
  R_SetWorldBrushSurfaces(surfaces, 1);
  EXPECT_EQ(R_AddBModelSurfaces(visible, &brush, GFX_TECHNIQUE_SHADOW_CASTER, casters, casters + 4), casters);
  R_SetWorldBrushSurfaces(nullptr, 0);
  R_SetWorldBrushModels(nullptr, 0);
}

// A brush surface whose material asks for tessellation (mode 1, or 3: left to the draw) takes
// its level from its box where the brush model places it, reserves its factors and queues a
// command naming the model's placement; its draw surface carries the factor offset and mode 1.
// A surface whose factors find no room is not drawn; with the renderer's tessellation off no
// surface is tessellated.
TEST_F(EntitySurfacesTest, ATessellatedBrushSurfaceQueuesItsFactorsWithItsPlacementAndCarriesTheirOffset) {
  Dvar_RegisterInt(0x466B1C5F, "", 3, 0, 3, 0);  // the renderer's highest tessellation level
  R_InitBackEndData();
  R_BeginFrontEndFrame();
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  ASSERT_NE(frame, nullptr);
  auto withMode = [&](uint64_t mode) {
    Material* m = MaterialOf(0, false, GFX_TECHNIQUE_SHADOW_CASTER);
    auto* tmpl = reinterpret_cast<uint8_t*>(&m->info) + MATERIAL_INFO_DRAW_SURF;
    GfxDrawSurf t;
    std::memcpy(&t, tmpl, sizeof(t));
    t.kindFields = (t.kindFields & ~0x7ull) | mode;
    std::memcpy(tmpl, &t, sizeof(t));
    return m;
  };
  const GfxBrushSurface surfaces[3] = {{withMode(0), 0, nullptr, 0, 0}, {withMode(1), 0, nullptr, 0, 0},
                                       {withMode(3), 0, nullptr, 0, 0}};
  R_SetWorldBrushSurfaces(surfaces, 3);
  GfxWorldSurface records[3] = {};
  GfxCullBox boxes[3] = {};
  for (int i = 0; i < 3; i++) {
    records[i].triCount = 10;
    records[i].tessSize = 1.0f;
    for (float& h : boxes[i].halfSize) h = 1.0f;
  }
  GfxDrawWorld world = {};
  world.surfaces = records;
  world.surfaceCount = 3;
  world.surfaceBoxes = boxes;
  R_SetDrawWorld(&world);
  // Depth along x: a box about the origin reaches the near plane (the highest level), one 1000
  // units along x is too far for any.
  GfxMatrix vp = {}, proj = {};
  vp.m[0][3] = 1.0f;
  proj.m[1][1] = 1.0f;
  const float eye[3] = {0, 0, 0};
  R_ClearTessViews();
  R_SetTessView(0, &vp, &proj, eye, 720.0f);
  R_SetMainViewTessScale(1.0f);
  GfxBrushModel brush = {};
  brush.surfaceCount = 3;
  GfxSceneBrush entry = {};
  entry.brushModel = &brush;
  entry.rotation[3] = 1.0f;
  GfxComputeRawBuffer* raw = R_GetComputeRawBuffer(static_cast<int>(frame->frameIndex));
  ComputeCmdList* list = R_GetCurrentComputeCmdList();
  ASSERT_NE(list, nullptr);
  struct Case {
    const char* name;
    float x;
    int tessellation;  // the renderer's setting: 0 off, 1 near
    bool full;
    uint32_t S;
    int drawn;
  };
  const Case cases[] = {{"near", 0.0f, 1, false, 12, 3},
                        {"far", 1000.0f, 1, false, 1, 3},
                        {"no room", 0.0f, 1, true, 0, 1},
                        {"off", 0.0f, 0, false, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ResetComputeCmdList(list);
    raw->used = c.full ? R_MAX_TESS_FACTORS : 8;
    Dvar_SetIntByHash(0xDF9A1737, nullptr, c.tessellation);
    entry.origin[0] = c.x;
    GfxDrawSurf out[4] = {};
    ASSERT_EQ(R_AddBModelSurfaces(&entry, &brush, GFX_TECHNIQUE_SHADOW_CASTER, out, out + 4), out + c.drawn);
    EXPECT_EQ(out[0].kindFields & 0x7, 0u);
    const bool tessellated = c.S != 0;
    for (int i = 1; i < c.drawn; i++) EXPECT_EQ(out[i].kindFields & 0x7, tessellated ? 1u : 0u) << i;
    if (!tessellated) {
      EXPECT_EQ(R_FirstComputeCmd(list, COMPUTE_CMD_BSP_TESS_FACTORS), nullptr);
      continue;
    }
    // Newest first: the draw-time surface (kind 3), then surface 1; each run one surface.
    const ComputeCmdNode* node = R_FirstComputeCmd(list, COMPUTE_CMD_BSP_TESS_FACTORS);
    for (uint32_t surface : {2u, 1u}) {
      ASSERT_NE(node, nullptr);
      const auto* cmd = static_cast<const GfxBspTessCmd*>(R_GetComputeCmdData(list, node));
      EXPECT_EQ(cmd->firstSurface, surface);
      EXPECT_EQ(cmd->surfaceCount, 1u);
      EXPECT_EQ(cmd->S, c.S);
      EXPECT_EQ(cmd->kind3, surface == 2 ? 1u : 0u);
      ASSERT_NE(cmd->placement, nullptr);
      EXPECT_EQ(cmd->placement->origin[0], c.x);
      EXPECT_EQ(cmd->placement->quat[3], 1.0f);
      EXPECT_EQ(cmd->factorOffset, 4 * static_cast<uint32_t>(out[surface].fields & 0xFFFFF));
      node = R_NextComputeCmd(list, node);
    }
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(out[1].fields & 0xFFFFF, 2u) << "after the 8 words already used";
  }
  Dvar_SetIntByHash(0xDF9A1737, nullptr, 1);
  R_ClearTessViews();
  R_SetDrawWorld(nullptr);
  R_SetWorldBrushSurfaces(nullptr, 0);
  R_ClearFrontEndFrame();
  R_ShutdownBackEndData();
}

// A map of two surfaces whose materials sort the other way round, loaded and put in material
// order as the frame start does; its brush model owns the map's first surface. Tessellated, the
// brush surface must queue that surface where the order left it (its first index and triangle
// count), not the surface that took its place.
TEST_F(EntitySurfacesTest, ATessellatedBrushSurfaceQueuesItsOwnSurfaceAfterTheMaterialOrder) {
  Dvar_RegisterInt(0x466B1C5F, "", 3, 0, 3, 0);  // the renderer's highest tessellation level
  Dvar_SetIntByHash(0xDF9A1737, nullptr, 1);
  R_InitBackEndData();
  R_BeginFrontEndFrame();
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  ASSERT_NE(frame, nullptr);
  // Sorted indices 5 and 2, both tessellated (mode 1).
  auto tessellated = [&](uint32_t sortedIndex) {
    Material* m = TestSceneMaterialOf(materials, 0, false, GFX_TECHNIQUE_SHADOW_CASTER, 0,
                                      uint64_t{sortedIndex} << 50 | ++materialIds);
    const uint64_t mode = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(&m->info) + MATERIAL_INFO_DRAW_SURF + 8, &mode, sizeof(mode));
    return m;
  };
  GfxWorldSurface records[2] = {};
  records[0].material = tessellated(5);
  records[0].firstIndex = 30;
  records[0].triCount = 4;
  records[1].material = tessellated(2);
  records[1].firstIndex = 0;
  records[1].triCount = 10;
  GfxCullBox boxes[2] = {};
  for (GfxCullBox& b : boxes) b.halfSize[0] = b.halfSize[1] = b.halfSize[2] = 1.0f;
  std::vector<uint64_t> table(4, 0);
  GfxBrushModel models[2] = {};
  models[1].firstSurface = 0;
  models[1].surfaceCount = 1;
  constexpr uint32_t kLighting = 1864;
  std::vector<uint8_t> map(kLighting + 728, 0);
  auto put = [&map](uint32_t at, auto value) { std::memcpy(map.data() + at, &value, sizeof(value)); };
  put(28, uint32_t{2});
  put(1512, int32_t{2});
  put(1520, &models[0]);
  put(kLighting + 664, &records[0]);
  put(kLighting + 672, &boxes[0]);
  put(kLighting + 720, table.data());
  const std::vector<uint16_t> indices(42, 0);  // every triangle on vertex 0
  put(176 + 128, uint32_t{1});                  // the world's vertex count
  put(176 + 192, static_cast<uint32_t>(indices.size()));
  put(176 + 200, indices.data());
  R_LoadWorldSurfaces(map.data(), "mp_two", 0, nullptr);
  R_LoadWorldBrushModels(map.data(), "mp_two");
  R_RefreshWorldRendererData();
  const GfxDrawWorld* world = R_GetDrawWorld();
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->surfaces[0].firstIndex, 0u) << "the order puts the map's second surface first";

  GfxSceneBrush entry = {};
  entry.brushModel = &models[1];
  entry.rotation[3] = 1.0f;
  ComputeCmdList* list = R_GetCurrentComputeCmdList();
  ASSERT_NE(list, nullptr);
  R_ResetComputeCmdList(list);
  R_GetComputeRawBuffer(static_cast<int>(frame->frameIndex))->used = 0;
  GfxDrawSurf out[2] = {};
  ASSERT_EQ(R_AddBModelSurfaces(&entry, &models[1], GFX_TECHNIQUE_SHADOW_CASTER, out, out + 2), out + 1);
  EXPECT_EQ(out[0].kindFields & 0x7, 1u);
  const ComputeCmdNode* node = R_FirstComputeCmd(list, COMPUTE_CMD_BSP_TESS_FACTORS);
  ASSERT_NE(node, nullptr);
  const auto* cmd = static_cast<const GfxBspTessCmd*>(R_GetComputeCmdData(list, node));
  ASSERT_LT(cmd->firstSurface, world->surfaceCount);
  EXPECT_EQ(cmd->firstSurface, 1u);
  EXPECT_EQ(world->surfaces[cmd->firstSurface].firstIndex, 30u);
  EXPECT_EQ(world->surfaces[cmd->firstSurface].triCount, 4u);
  // The reservation is the brush surface's own: 80 header words and its 4 triangles' data.
  const uint32_t S = cmd->S;
  EXPECT_EQ(R_GetComputeRawBuffer(static_cast<int>(frame->frameIndex))->used,
            80 + (4 * (5 * S + 3) + 3) / 4 * 4);

  R_UnloadWorldBrushModels();
  R_UnloadWorldSurfaces();
  R_ClearFrontEndFrame();
  R_ShutdownBackEndData();
}

TEST(LightMaskTest, LightIBitIsIPlus15ModuloThirtyTwo) {
  GfxViewDynamicLights lights = {};
  lights.count = 18;
  for (uint32_t i = 0; i < lights.count; i++) {
    lights.lights[i].radius = 10.0f;
    lights.lights[i].centre[0] = i == 17 ? 100.0f : 0.0f;  // the last one out of reach
    for (auto& p : lights.lights[i].planes) p[0] = 1.0f, p[3] = 1e6f;
  }
  const float centre[3] = {5, 0, 0};
  uint32_t mask = 0;
  R_LightMaskForSphere(&lights, centre, 1.0f, &mask);
  EXPECT_EQ(mask & (1u << 15), 1u << 15);  // light 0
  EXPECT_EQ(mask & (1u << 31), 1u << 31);  // light 16
  EXPECT_EQ(mask & 1u, 0u);                // light 17: too far
  lights.lights[17].centre[0] = 0.0f;
  R_LightMaskForSphere(&lights, centre, 1.0f, &mask);
  EXPECT_EQ(mask, 0xFFFF8001u);  // lights 0..17 all touch: bits 15 to 31, then bit 0
  // A bounding plane with the centre more than r on its positive side leaves the light out.
  lights.lights[0].planes[0][3] = 3.0f;
  uint32_t outside = 0;
  R_LightMaskForSphere(&lights, centre, 1.0f, &outside);
  EXPECT_EQ(outside & (1u << 15), 0u);
  const float half[3] = {1, 1, 1};
  uint32_t box = 0;
  R_LightMaskForBox(&lights, centre, half, &box);
  EXPECT_EQ(box & (1u << 16), 1u << 16);
}

TEST(ReflectionProbeTest, VolumesByIndexThenTheNearestProbeOfTheSameState) {
  const float planes[][5] = {{1, 0, 0, 10, 0}, {1, 0, 0, 20, 0}};
  const uint16_t first = 0, second = 1;
  const GfxProbeVolume v1 = {&first, 1}, v2 = {&second, 1};
  GfxReflectionProbe probes[5] = {};
  probes[1].volumes = &v2;  // x <= 20.5
  probes[1].volumeCount = 1;
  probes[2].volumes = &v1;  // x <= 10.5
  probes[2].volumeCount = 1;
  probes[3].origin[0] = 100.0f;
  probes[4].origin[0] = 60.0f;
  probes[4].lightingState = 2;  // another lighting state: not a candidate
  GfxReflectionProbeSet set = {5, probes, nullptr, nullptr, 0, planes, 2, 1};
  R_SetReflectionProbes(&set);
  const float inBoth[3] = {5, 0, 0}, inOne[3] = {15, 0, 0}, outside[3] = {50, 0, 0};
  EXPECT_EQ(R_ProbeForPoint(inBoth), 1);  // the lower index of two volumes
  EXPECT_EQ(R_ProbeForPoint(inOne), 1);
  EXPECT_EQ(R_ProbeForPoint(outside), 3);
  set.probeCount = 1;
  EXPECT_EQ(R_ProbeForPoint(outside), 0);
  R_SetReflectionProbes(nullptr);
}

}  // namespace
