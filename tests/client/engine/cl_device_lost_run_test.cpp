// The engine's own frames run in this process as a player on the test map, on the Vulkan
// device: a present that finds the device lost resets it, and the player plays on with every
// image it had, the renderer's own images and targets made again, and frames presented.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/platform/com_frame.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_present.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_code_images.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

// Walks the registry's image assets and keeps those that hold a texture at this moment. The result
// is raw pointers to the assets, not copies, so a later look through them shows each image's state
// at that later time.
std::vector<const GfxImage*> ImagesWithTextures() {
  std::vector<const GfxImage*> images;
  DB_EnumXAssets(
      ASSET_TYPE_IMAGE,
      [](XAssetHeader header, void* data) {
        const auto* image = static_cast<const GfxImage*>(header);
        // The callback captures nothing: the vector reaches it through the data pointer, so the
        // cast must match the type of &images passed below.
        if (R_ImageTexture(image)) static_cast<std::vector<const GfxImage*>*>(data)->push_back(image);
      },
      &images, true);
  return images;
}

int DeviceLostScenario() {
  uint16_t port = 0;
  // The call fills in the port, so it has to come before the connect command is built from it.
  auto server = q7test::StartListenServer(&port);
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7devicelost", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  // On another back end no check fails here, so the test passes without having lost a device.
  if (active && Gpu_GetBackend() != GPU_BACKEND_VULKAN) {
    fprintf(stderr, "no Vulkan device: nothing to lose\n");
  } else if (active) {
    for (int i = 0; i < 10; i++) Com_Frame();
    const std::vector<const GfxImage*> before = ImagesWithTextures();
    Check(!before.empty(), "the zones' images have textures");
    // These three readings must come before the loss is forced: the reset runs on another thread,
    // and a count read after it had finished would leave the wait below with nothing to see.
    const float generation = R_GetBuiltinImages()->imageGeneration;
    const uint32_t presented = R_GetFramesPresented();
    const uint32_t resets = R_GetDeviceResetCount();
    Gpu_ForceDeviceLostForTest();
    // The reset runs on the render thread while this thread's frames go on: its end is the event.
    const bool reset = q7test::RunEngineFramesUntil([&]() { return R_GetDeviceResetCount() > resets; },
                                                    q7test::kEngineStartPatienceMs);
    Check(reset, "the lost device was reset");
    Check(R_GetBuiltinImages()->imageGeneration > generation, "the reset made the built-in images again");
    Check(!R_IsDeviceLost(), "the device is no longer lost");
    // Counted afresh after the reset, so earlier frames can't satisfy the wait: from 500, it ends
    // at 511.
    const uint32_t after = R_GetFramesPresented();
    Check(q7test::RunEngineFramesUntil([&]() { return R_GetFramesPresented() > after + 10; },
                                       q7test::kEngineStartPatienceMs),
          "frames are presented after the reset");
    // Compares with the count from before the loss, so a counter that began again at zero with the
    // reset could pass the wait above and still fail here.
    Check(R_GetFramesPresented() > presented, "frames were presented");
    int lost = 0;
    // Each comparison adds 0 or 1. Images that had no texture before the loss aren't in the list,
    // so they don't count as lost.
    for (const GfxImage* image : before) lost += R_ImageTexture(image) == nullptr;
    Check(lost == 0, std::to_string(lost) + " of " + std::to_string(before.size()) + " images lost their texture");
    const GfxBuiltinImages* builtins = R_GetBuiltinImages();
    // Read from the table after the reset, so these are the images it holds now; a null entry
    // fails its check instead of being dereferenced.
    const GfxImage* own[] = {builtins->white, builtins->black, builtins->defaultDepth, builtins->glyphCache,
                             builtins->daltonize, builtins->randomRotations};
    for (const GfxImage* image : own) {
      Check(image && R_ImageTexture(image), std::string("the built-in image ") + (image && image->name ? image->name : "?") +
                                                " has a texture again");
    }
    Check(R_ImageTexture(R_GetDefaultDepthImage()) != nullptr, "the default depth image has a texture again");
    Check(CL_GetConnectionState(0) == CA_ACTIVE, "the player still plays");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}


}  // namespace

// The threadsafe style runs the scenario in a freshly started child process, which keeps the
// engine's threads and globals out of the test runner. Exit code 0 is the pass.
TEST(EngineDeviceLostRunTest, APresentThatLosesTheDeviceResetsItAndThePlayerPlaysOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(DeviceLostScenario), ::testing::ExitedWithCode(0), "");
}
