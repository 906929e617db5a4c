#pragma once
// The screen-space passes on the recording device: one 1280 x 720 view with the scene and its
// pair as its targets, the passes' settings registered, and every draw of the 2-D batch taken
// down with its target, its material, the code textures it read and one code constant.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_code_state.h"
#include "render/resources/post/r_post_run.h"
#include "render/resources/r_material_types.h"

class PostPassTest : public BackEndPassTest {
 protected:
  struct Draw {
    uint32_t target;
    std::string material;
    const GfxImageResource* textures[GFX_CODE_TEXTURE_COUNT];
    float constant[4];  // the watched one's value at the draw
  };
  static std::vector<Draw>& Draws() {
    static std::vector<Draw> draws;
    return draws;
  }
  static int& WatchedConstant() {
    static int index = 0;
    return index;
  }
  static void Capture() {
    const Tess2D* tess = R_GetTess2D();
    Draw d = {R_GetImmediateStateCache()->renderTarget, tess->material ? tess->material->info.name : "", {}, {}};
    memcpy(d.textures, State()->constants.textures, sizeof(d.textures));
    memcpy(d.constant, R_GetCodeConstant(State(), WatchedConstant()), sizeof(d.constant));
    Draws().push_back(d);
  }
  void SetUp() override {
    BackEndPassTest::SetUp();
    R_InitScreenSpacePasses();
    Draws().clear();
    WatchedConstant() = 0;
    R_SetTess2DDrawHookForTest(Capture);
    frame_ = std::make_unique<GfxBackEndData>();
    GfxViewInfo& v = View();
    v.sceneTarget = R_RENDERTARGET_SCENE;
    v.pingPong.target[0] = R_RENDERTARGET_SCENE;
    v.pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
    v.sceneViewport = v.outputViewport = {0, 0, 1280, 720};
  }
  void TearDown() override {
    R_ShutdownScreenSpacePasses();
    BackEndPassTest::TearDown();
  }
  GfxViewInfo& View() { return frame_->views[0]; }
  static const GfxImageResource* Image(uint32_t id) { return R_GetRenderTarget(static_cast<GfxRenderTargetId>(id))->image; }
  static std::vector<std::string> Materials() {
    std::vector<std::string> names;
    for (const Draw& d : Draws()) names.push_back(d.material);
    return names;
  }
  static std::vector<uint32_t> Targets() {
    std::vector<uint32_t> targets;
    for (const Draw& d : Draws()) targets.push_back(d.target);
    return targets;
  }
  std::unique_ptr<GfxBackEndData> frame_;
};
