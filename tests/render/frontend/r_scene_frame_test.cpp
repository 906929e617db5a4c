// The frame path of the scene entities: the client game's adds, then a view's set-up, whose
// culling, "add scene ent" job and "gen drawsurfs" stages leave the view's entity surfaces.

#include <gtest/gtest.h>

#include "anim/bg_shared_rules.h"
#include "core/config/dvar.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_window.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/scene_ent_fixture.h"
#include "render/resources/r_resource_dvars.h"

namespace {

class SceneFrameTest : public SceneEntTest {
 protected:
  void SetUp() override {
    SceneEntTest::SetUp();
    R_RegisterResourceDvars();
    BG_RegisterDvarBlock1(0);
    BG_RegisterDvarBlock2(0);
    BG_RegisterDvarBlock3(0);
    if (!Dvar_FindByHash(0x2CF72D9E)) Dvar_RegisterInt(0x2CF72D9E, "", 1, 0, 5, 1);
    if (!Dvar_FindByHash(0x7B0FAEDC)) Dvar_RegisterInt(0x7B0FAEDC, "", 0, 0, 3, 1);
    R_ResetSceneState();
    GfxWindowParms window = {};
    window.sunShadowSize = 2048;
    window.spotShadowSize = 1024;
    window.sceneWidth = 1280;
    window.sceneHeight = 720;
    R_PublishVidConfig(&window);
    def = std::make_unique<GfxSceneDef>();
    def->tanHalfFovX = 1.0f;
    def->tanHalfFovY = 0.75f;
    def->viewAxis[0][0] = def->viewAxis[1][1] = def->viewAxis[2][2] = 1.0f;  // looking along +x
    def->viewport = {0, 0, 640, 480};
    parms = std::make_unique<GfxSceneParms>();
  }
  int Add(float x, Material* material) {
    XModel* model = TestSceneModelOf(models, {100000.0f}, {material});
    GfxEntityPose& pose = poses.emplace_back();
    pose.origin[0] = pose.prevOrigin[0] = x;
    const int entity = static_cast<int>(poses.size());
    R_AddDObjToScene(TestSceneDObjOf(dobjs, {model}, true), &pose, entity, 0, pose.origin, 0.0f, 0);
    return entity;
  }
  std::unique_ptr<GfxSceneDef> def;
  std::unique_ptr<GfxSceneParms> parms;
  std::deque<GfxEntityPose> poses;
};

TEST_F(SceneFrameTest, AViewsSetUpLeavesTheSurfacesOfTheEntitiesItSees) {
  Material* opaque = TestSceneMaterialOf(materials, 0, false, -1, 0, 1);
  Material* trans = TestSceneMaterialOf(materials, 3, false, -1, 0, 2);
  R_ClearScene();
  R_BeginScene(0);
  Add(200.0f, opaque);   // ahead
  Add(300.0f, trans);    // ahead
  Add(-200.0f, opaque);  // behind the camera
  R_SetFrameSceneParms(def.get(), 1.0f);
  parms->def = *def;
  GfxSceneViewParms viewParms;
  R_SetupViewParms(&parms->def, {0, 0, 1280, 720}, 0, &viewParms);
  GfxSceneViewParms last = viewParms;
  R_SetupScene(0, 0, parms.get(), &viewParms, &viewParms, &last);

  const GfxSceneEntBuffers* b = R_GetSceneEntBuffers();
  ASSERT_EQ(b->count[GFX_SEB_OPAQUE1], 1);
  EXPECT_EQ(b->base[GFX_SEB_OPAQUE1][0].fields & 0xFFFFF, 1u);
  ASSERT_EQ(b->count[GFX_SEB_TRANS], 1);
  EXPECT_EQ(b->base[GFX_SEB_TRANS][0].fields & 0xFFFFF, 2u);
  EXPECT_EQ(R_SceneDObjVis(0)[0], GFX_VIS_VISIBLE);
  EXPECT_EQ(R_SceneDObjVis(0)[2], GFX_VIS_CULLED);
  // The set-up returns with every scene job done: the four stages ran (the last one's list).
  EXPECT_EQ(R_GetDrawListInfo(0, R_LIST_POST_MOTIONBLUR)->active, 1u);
  EXPECT_EQ(R_GetDrawListInfo(0, R_LIST_EMISSIVE)->view, R_GetSceneView(0));
}

}  // namespace
