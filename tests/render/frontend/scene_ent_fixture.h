#pragma once
// Small scene entities built in code: models of a few levels and surfaces, materials with their
// camera region and drawing bytes, and model instances holding them; plus a fixture that starts
// each test with empty scene lists, fresh warnings and the front end's settings.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_ent_surfs.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"
#include "render/resources/r_material_types.h"

struct TestSceneMaterial {
  Material material = {};
  TechSet techSet = {};
  MaterialTechnique* technique = nullptr;
};

// A material of a camera region; second pass and techniques as asked.
inline Material* TestSceneMaterialOf(std::deque<TestSceneMaterial>& store, uint8_t region, bool secondPass = false,
                                     int technique = -1, uint8_t sortLayer = 0, uint64_t templateWord = 0) {
  TestSceneMaterial& m = store.emplace_back();
  auto* info = reinterpret_cast<uint8_t*>(&m.material.info);
  info[MATERIAL_INFO_CAMERA_REGION] = region;
  info[MATERIAL_INFO_SECOND_PASS] = secondPass ? 1 : 0;
  info[MATERIAL_INFO_SORT_LAYER] = sortLayer;
  std::memcpy(info + MATERIAL_INFO_DRAW_SURF, &templateWord, sizeof(templateWord));
  m.material.techniqueSet = &m.techSet;
  static MaterialTechnique any = {};
  if (technique >= 0) m.techSet.techniques[technique] = &any;
  return &m.material;
}

// A model: per level its switch distance and its surfaces' materials; surfaces are rigid (one
// vertex list on bone 0) unless skinnedVerts gives them vertices skinned per vertex.
struct TestSceneModel {
  XModel model = {};
  std::vector<XModelSurface> surfaces;
  std::vector<XModelVertexList> lists;
  std::vector<Material*> materials;
  XModelBaseMat base = {{0, 0, 0, 1}, {0, 0, 0}, 1};
};

inline XModel* TestSceneModelOf(std::deque<TestSceneModel>& store, std::initializer_list<float> lodDistances,
                                const std::vector<Material*>& materials, uint16_t skinnedVerts = 0,
                                float radius = 16.0f) {
  TestSceneModel& t = store.emplace_back();
  t.materials = materials;
  t.surfaces.resize(materials.size());
  t.lists.resize(materials.size());
  for (size_t s = 0; s < materials.size(); s++) {
    XModelSurface& surf = t.surfaces[s];
    surf.partBits[0] = 0x80000000u;  // bone 0
    if (skinnedVerts) {
      surf.flags = 0x04;
      surf.vertCount = skinnedVerts;
    } else {
      surf.vertListCount = 1;
      surf.vertLists = &t.lists[s];
    }
  }
  t.model.numBones = 1;
  t.model.baseMats = &t.base;
  t.model.materials = t.materials.data();
  t.model.radius = radius;
  int l = 0;
  for (float d : lodDistances) {
    t.model.lods[l].dist = d;
    t.model.lods[l].numsurfs = static_cast<uint16_t>(materials.size());
    t.model.lods[l].surfaces = t.surfaces.data();
    l++;
  }
  t.model.numLods = static_cast<int8_t>(l);
  return &t.model;
}

// An instance of models, with a tree pointer standing for an animation tree when animated.
struct TestSceneDObj {
  DObj dobj = {};
  XModel* models[DOBJ_MAX_MODELS + DOBJ_MAX_MODELS] = {};
  DObjAnimMat bones[8] = {};
};

inline DObj* TestSceneDObjOf(std::deque<TestSceneDObj>& store, std::initializer_list<XModel*> models,
                             bool animated = false) {
  TestSceneDObj& t = store.emplace_back();
  int m = 0;
  for (XModel* model : models) t.models[m++] = model;
  t.dobj.models = t.models;
  t.dobj.numModels = static_cast<uint8_t>(m);
  t.dobj.numBones = static_cast<uint8_t>(m);
  t.dobj.radius = 16.0f;
  static int treeStandIn;
  if (animated) t.dobj.tree = reinterpret_cast<XAnimTree*>(&treeStandIn);
  for (DObjAnimMat& b : t.bones) b.quat[3] = 1.0f;
  t.dobj.skel.mat = t.bones;
  return &t.dobj;
}

class SceneEntTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    R_InitSceneBuffers();
    R_InitSceneEntityBuffers();
    R_InitWorkerCmdQueues();
    GfxSceneLists* lists = R_GetSceneLists();
    // A previous test's frame: every count past its capacity is cleared with the lists.
    lists->dobjCount = lists->modelCount = lists->brushCount = 0;
    R_ClearScene();
    R_ResetSceneEntityIndices();
    R_BeginScene(0);
    for (int id = 0; id < R_WARNING_COUNT; id++) warningBase[id] = R_GetWarningCount(id);
  }
  // The lists point at this test's models: the next test's views must not find them.
  void TearDown() override {
    R_ClearScene();
    R_BeginScene(0);
    R_ResetSceneEntityIndices();
    // Worker commands the test queued (skinning jobs) point at its own records: a later drain,
    // such as an error's clean-up in another test, must not run them.
    R_InitWorkerCmdQueues();
    FrontEndDvarTest::TearDown();
  }
  // Reports of a warning since the test began, shown or held back by the rate limit.
  int WarningCount(int id) const { return R_GetWarningCount(id) - warningBase[id]; }

  int warningBase[R_WARNING_COUNT] = {};
  std::deque<TestSceneMaterial> materials;
  std::deque<TestSceneModel> models;
  std::deque<TestSceneDObj> dobjs;
};
