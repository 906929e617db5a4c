// Vulkan's validation layer watches an engine only when its environment asks for it
// ("Q7_VULKAN_VALIDATION=1", as every test's does): a player's engine on a machine where the
// layer is installed does not load it.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

bool MapsLibrary(pid_t pid, const std::string& library) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return maps.find(library) != std::string::npos;
}

bool LayerInstalled() {
  for (const char* dir : {"/usr/share/vulkan/explicit_layer.d", "/etc/vulkan/explicit_layer.d"}) {
    if (std::ifstream(std::string(dir) + "/VkLayer_khronos_validation.json")) return true;
  }
  return false;
}

TEST(EngineGpuValidationRunTest, TheValidationLayerIsLoadedOnlyWhenTheEnvironmentAsksForIt) {
  if (!LayerInstalled()) GTEST_SKIP() << "the Vulkan validation layer is not installed";
  struct Case {
    const char* setting;
    bool loaded;
  } const cases[] = {{"0", false}, {"1", true}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Q7_VULKAN_VALIDATION=") + c.setting);
    q7test::EngineBuild build;
    build.environment = {{"Q7_VULKAN_VALIDATION", c.setting}};
    uint16_t port = 0;
    auto server = q7test::StartListenServer(&port, {}, "mp_testmap", build);
    ASSERT_NE(server, nullptr);
    // The map is served: the renderer and its device are up.
    EXPECT_EQ(MapsLibrary(server->pid(), "libVkLayer_khronos_validation"), c.loaded);
    EXPECT_TRUE(MapsLibrary(server->pid(), "libvulkan_lvp") || MapsLibrary(server->pid(), "libvulkan_"))
        << "the engine draws on a Vulkan device";
    EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  }
}

}  // namespace
