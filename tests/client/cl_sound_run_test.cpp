// The engine's sound output as it runs: on SDL's disk audio driver the mixer thread writes its
// blocks to the driver's file from start-up to quit, and a quit ends the thread with the engine.
// Nothing in the front end plays a sound by itself, so what it wrote is silence.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;

TEST(EngineSoundRunTest, TheMixerWritesTheDeviceUntilTheEngineQuits) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("q7_sound_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "device.raw").string();
  q7test::EngineBuild build;
  build.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}};
  // The disk driver takes the mix as the engine offers it: six channels of floats at 48000 Hz.
  constexpr uintmax_t kFrameBytes = 6 * sizeof(float);
  constexpr uintmax_t kSecond = 48000 * kFrameBytes;
  {
    EngineProcess engine("sound", {"+unattended"}, q7test::EngineStdout::kNull, {}, build);
    ASSERT_TRUE(engine.Started());
    ASSERT_TRUE(q7test::WaitUntil(
        [&] { return !engine.Running() || (std::filesystem::exists(file) && std::filesystem::file_size(file) > kSecond); },
        q7test::kEngineStartPatienceMs, 100));
    ASSERT_TRUE(engine.Running()) << engine.Stderr();
    EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << "the mixer thread ends with the engine\n"
                                                             << engine.Stderr();
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> raw{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(raw.size() % kFrameBytes, 0u) << "whole frames";
  size_t loud = 0;
  for (size_t at = 0; at + sizeof(float) <= raw.size(); at += sizeof(float)) {
    float v;
    std::memcpy(&v, raw.data() + at, sizeof(v));
    loud += v != 0.0f;
  }
  EXPECT_EQ(loud, 0u) << "no sound was asked for";
  std::filesystem::remove_all(dir);
}

}  // namespace
