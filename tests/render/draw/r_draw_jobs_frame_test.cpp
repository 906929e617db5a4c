// The draw jobs as the front end queues them: the "gen drawsurfs" stages of a view with early
// draw jobs allowed record each of its lists on a deferred context through the worker queue.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_draw_workers.h"
#include "render/backend/r_init.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_draw_jobs.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ent_surfs.h"
#include "render/frontend/r_workers.h"
#include "render/frontend/scene_ent_fixture.h"
#include "platform/gpu_device.h"

namespace {

constexpr uint32_t kEarlyDraw = 0x4E163A23;

class DrawJobFrameTest : public SceneEntTest {
 protected:
  void SetUp() override {
    SceneEntTest::SetUp();
    if (!Dvar_FindByHash(kEarlyDraw)) Dvar_RegisterBool(kEarlyDraw, "", true, 0);
    R_CreateDeviceMutex();
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    for (GpuCommandBuffer*& c : contexts_) c = Gpu_CreateCommandBuffer();
    R_SetDeferredContextsForTest(contexts_);
    R_BindGenDrawSurfsJob();
    R_BindSceneEntSurfacesJob();
    R_BindDrawWorkerCmd();
    R_ClearSurfListLog();
    frame_ = std::make_unique<GfxBackEndData>();
    parms_ = std::make_unique<GfxSceneParms>();
    view_.viewIndex = 0;
    R_SetGenDrawSurfsTarget(0, frame_.get(), &frame_->views[0]);
    R_GetFrameDrawSurfArea(frame_.get())->used = 0;
  }
  void TearDown() override {
    R_SetGenDrawSurfsTarget(0, nullptr, nullptr);
    R_DiscardRecordedDrawLists(frame_.get());
    R_SetDeferredContextsForTest(nullptr);
    for (GpuCommandBuffer* c : contexts_) Gpu_ReleaseCommandBuffer(c);
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    SceneEntTest::TearDown();
  }

  GpuCommandBuffer* contexts_[R_DEFERRED_CONTEXT_COUNT];
  std::unique_ptr<GfxBackEndData> frame_;
  std::unique_ptr<GfxSceneParms> parms_;
  GfxSceneView view_ = {};
};

TEST_F(DrawJobFrameTest, TheViewsListsAreRecordedByTheirDrawJobs) {
  view_.sceneFlags = GFX_SCENE_EARLY_DRAW | GFX_SCENE_NO_PREPASS | GFX_SCENE_NO_LIGHTMAP_PREPASS;
  GfxGenDrawSurfsCmd cmd = {0, 0, parms_.get(), nullptr, nullptr, &view_, 0, 0, 0};
  R_AddWorkerCmd(WRKCMD_GEN_DRAWSURFS, &cmd);
  R_FinishAllWorkerCmds();

  int recorded = 0;
  for (uint32_t list = 0; list < GFX_DRAW_LIST_TYPE_COUNT; list++) {
    const GfxRecordedDrawList& slot = frame_->recordedLists[list];
    if (!slot.recorded) continue;
    recorded++;
    EXPECT_EQ(slot.busy, 0) << list;
    EXPECT_NE(slot.commands, nullptr) << list;
  }
  EXPECT_GE(recorded, 8) << "opaque, lightmap, opaque1, sss, glass, decal, trans, emissive and more";
  EXPECT_LE(R_CountTakenDeferredContexts(), recorded);
  // The opaque list went to the list executor with its own record.
  const GfxSurfListRecord* log;
  const int n = R_GetSurfListLog(&log);
  bool opaque = false;
  for (int i = 0; i < n; i++) opaque |= log[i].record == &frame_->views[0].drawLists[R_LIST_OPAQUE];
  EXPECT_TRUE(opaque);

  // Executed in list order by the scene passes; the rest given back at the scene's end.
  EXPECT_FALSE(R_DrawListIsImmediate(frame_.get(), R_LIST_OPAQUE));
  R_DiscardRecordedDrawLists(frame_.get());
  EXPECT_EQ(R_CountTakenDeferredContexts(), 0);
}

}  // namespace
