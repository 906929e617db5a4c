// The engine's own frames run in this process as a player on a listen server that changes between
// the two test maps twenty times, on Vulkan: each load of a map gives back what the last one
// took. After the second load the device's pipelines (those made with a map's shaders go with
// its shaders) and the device memory its resources hold stay flat, and resident memory stays
// far below a map's worth a load.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "platform/gpu_device.h"
#include "platform/gpu_vulkan.h"
#include "render/backend/r_present.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

// Resident memory in MiB, from the kernel's account of this process.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

bool PresentsPass(uint32_t count) {
  const uint32_t until = R_GetPresentCount() + count;
  return q7test::RunEngineFramesUntil([until]() { return static_cast<int32_t>(R_GetPresentCount() - until) >= 0; },
                                      30000);
}

// Bounds on what the eighteen loads after the second may add. Resident memory still grows by
// 1 to 8 MiB a load on the software device (its own, outside the device memory the engine
// holds; more the more frames a load draws): the bound is far below a map's worth a load (about
// 125 MiB once), not flat.
constexpr double kResidentGrowthMiB = 96.0;
// The address sanitizer keeps freed blocks resident in its quarantine (up to 256 MiB): there
// resident memory says nothing of what a load gives back, and only the device's figures count.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMeaningful = false;
#else
constexpr bool kResidentMeaningful = true;
#endif
constexpr double kDeviceMemoryGrowthMiB = 16.0;
constexpr int kPipelineGrowth = 0;
constexpr int kLoads = 20;

int MapReloadScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7reload", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  std::vector<double> resident;
  std::vector<int> pipelines;
  std::vector<double> deviceMemory;
  for (int load = 0; load < kLoads; load++) {
    const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                     q7test::kEngineStartPatienceMs);
    Check(active, "load " + std::to_string(load + 1) + ": the player plays on the listen server");
    if (!active) break;
    PresentsPass(3);
    resident.push_back(ResidentMiB());
    pipelines.push_back(Gpu_GetBackend() == GPU_BACKEND_VULKAN ? GpuVk_GetPipelineCount() : 0);
    deviceMemory.push_back(Gpu_GetBackend() == GPU_BACKEND_VULKAN ? GpuVk_GetMemoryInUse() / 1048576.0 : 0.0);
    fprintf(stderr, "load %d: %.1f MiB resident, %.1f MiB of device memory in %.1f MiB of blocks, %d pipelines\n",
            load + 1, resident.back(), deviceMemory.back(),
            Gpu_GetBackend() == GPU_BACKEND_VULKAN ? GpuVk_GetMemoryReserved() / 1048576.0 : 0.0, pipelines.back());
    server->Send(load % 2 ? "map mp_testmap" : "map mp_testmap2");
    q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) != CA_ACTIVE; }, 30000);
  }
  Check(Gpu_GetBackend() == GPU_BACKEND_VULKAN, "the engine draws on Vulkan");
  if (resident.size() == kLoads) {
    Check(!kResidentMeaningful || resident.back() - resident[1] <= kResidentGrowthMiB,
          "resident memory from the second load to the last: " + std::to_string(resident[1]) + " to " +
              std::to_string(resident.back()) + " MiB");
    Check(deviceMemory.back() - deviceMemory[1] <= kDeviceMemoryGrowthMiB,
          "device memory in use from the second load to the last: " + std::to_string(deviceMemory[1]) + " to " +
              std::to_string(deviceMemory.back()) + " MiB");
    // The first loads of both maps set the bar (a load's few frames need not make every pipeline).
    int early = 0;
    for (int load = 1; load < 6; load++) early = std::max(early, pipelines[load]);
    Check(pipelines.back() - early <= kPipelineGrowth,
          "pipelines at the last load: " + std::to_string(pipelines.back()) + ", at most " + std::to_string(early) +
              " at the second to sixth");
  }
  Check(Gpu_GetValidationMessageCount() == 0, std::string("validation: ") + Gpu_GetLastValidationMessage());
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineMapReloadRunTest, TwentyMapLoadsKeepResidentMemoryAndPipelinesFlat) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(MapReloadScenario), ::testing::ExitedWithCode(0), "");
}
