// The engine's own frames run in this process as a player in the test map's room, on Vulkan:
// once the match runs, a frame's work goes to the GPU without the processor waiting for it
// inside the frame. The processor waits at most twice a frame (the frame fence and the swap
// chain), however many lists, uploads and constant writes the frame has, and records few barriers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "platform/gpu_device.h"
#include "render/backend/r_present.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

bool PresentsPass(uint32_t count) {
  const uint32_t until = R_GetPresentCount() + count;
  return q7test::RunEngineFramesUntil([until]() { return static_cast<int32_t>(R_GetPresentCount() - until) >= 0; },
                                      60000);
}

int GpuWaitsScenario() {
  bool playing = false;
  auto server = q7test::PlayOnListenServerInProcess("q7gpuwaits", {"+set", "g_gametype", "war"}, &playing);
  if (!server) return 1;
  Check(playing, "the player plays on the listen server");
  Check(Gpu_GetBackend() == GPU_BACKEND_VULKAN, "the engine draws on Vulkan");
  if (playing && Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
    Check(PresentsPass(10), "the first ten frames are presented");
    const uint32_t frames = 40;
    const uint64_t waits = Gpu_GetWaitCount(), submissions = Gpu_GetSubmissionCount(), barriers = Gpu_GetBarrierCount();
    const uint32_t presents = R_GetPresentCount();
    Check(PresentsPass(frames), "forty more frames are presented");
    const uint32_t counted = R_GetPresentCount() - presents;
    const uint64_t waited = Gpu_GetWaitCount() - waits, submitted = Gpu_GetSubmissionCount() - submissions;
    const uint64_t barred = Gpu_GetBarrierCount() - barriers;
    fprintf(stderr, "%u frames: %llu submissions, %llu waits, %llu barriers\n", counted,
            static_cast<unsigned long long>(submitted), static_cast<unsigned long long>(waited),
            static_cast<unsigned long long>(barred));
    Check(counted > 0 && waited <= 2ull * counted,
          std::to_string(waited) + " waits in " + std::to_string(counted) + " frames, at most 2 a frame");
    Check(submitted >= counted, "every frame is submitted");
    // The barriers of one point of the frame go as one, and dispatches that touch nothing of each
    // other's take none between them: the map's frame takes about 40 (one per command buffer
    // begun among them); a barrier for each image changing layout and two for each dispatch
    // made about 70.
    Check(barred <= 48ull * counted,
          std::to_string(barred) + " barriers in " + std::to_string(counted) + " frames, at most 48 a frame");
    Check(Gpu_GetValidationMessageCount() == 0, std::string("validation: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineGpuWaitsRunTest, AFrameOnTheTestMapWaitsForTheGpuAtMostTwice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(GpuWaitsScenario), ::testing::ExitedWithCode(0), "");
}
