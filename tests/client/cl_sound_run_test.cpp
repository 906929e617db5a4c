// The engine's sound output as it runs: on SDL's disk audio driver the mixer thread writes its
// blocks to the driver's file from start-up to quit, and a quit ends the thread with the engine.
// Nothing in the front end plays a sound by itself, so what it wrote is silence. In a match, a
// map script's sound command for the player reaches the player's engine, which plays the alias
// through its own sound frames, mixer thread and device: the file holds the sound.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"
#include "sound/snd_disk_capture.h"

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

// Every second, PlaySoundCommandL (#33521) of the typing pulse on the first player; GetEntArray
// is #412.
const char* const kPulseScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall pulse 0
  Pop
  End
function pulse
  CreateLocal players
  CheckParamsEnd
again:
  PushFloat 1.0
  Wait
  PushString "classname"
  PushString "player"
  CallBuiltin2 #412
  SetLocal players
  PushLocal players
  Size
  JumpIfFalse none
  PushString "ui_pulse_text_type"
  PushZero
  PushLocal players
  EvalArray
  CallBuiltinMethod1 #33521
  Pop
none:
  Jump again
)";

// The typing pulse's tone as the content holds it: 960 frames of 1 kHz at 48000 Hz whose first
// sample is 0, the sum of its squared 16-bit samples and its 39 sign changes.
constexpr double kTypeToneSquares = 10735765000.0;
constexpr size_t kTypeToneFrames = 960;
constexpr int kTypeToneCrossings = 39;

struct HeardPulse {
  size_t start, end;  // the first and one past the last non-zero frame on front left
};

// The pulses in the capture that silence follows (the last one may be cut by the quit).
std::vector<HeardPulse> FindPulses(const sndtest::DiskCapture& capture) {
  std::vector<HeardPulse> pulses;
  const size_t frames = capture.Frames();
  constexpr size_t kQuietGap = 4800;  // 100 ms
  for (size_t i = 0; i < frames;) {
    if (capture.At(i, 0) == 0.0) {
      i++;
      continue;
    }
    HeardPulse p{i, i + 1};
    size_t j = i + 1;
    for (; j < frames && j < p.end + kQuietGap; j++)
      if (capture.At(j, 0) != 0.0) p.end = j + 1;
    if (j < p.end + kQuietGap) break;
    pulses.push_back(p);
    i = j;
  }
  return pulses;
}

TEST(EngineSoundRunTest, AScriptsSoundCommandIsHeardByThePlayerOnTheFrontPair) {
  const q7test::TestZoneFolder folder("sound_cmd");
  const std::string zone = folder.BuildMapScriptZone(kPulseScript);
  ASSERT_FALSE(zone.empty()) << "zonetool, see " << (folder.Dir() / "zonetool.txt").string();
  const std::filesystem::path dir = folder.Dir();
  const std::string file = (dir / "device.raw").string();
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap", {}, {zone});
  ASSERT_NE(server, nullptr);
  q7test::EngineBuild build;
  build.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}};
  sndtest::DiskCapture capture;
  {
    EngineProcess client("player", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                         q7test::EngineStdout::kNull, {zone}, build);
    ASSERT_TRUE(client.Started());
    // The disk driver takes the mix as the engine offers it: six channels of floats.
    const bool heard = q7test::WaitUntil(
        [&] { return !client.Running() || (capture.Read(file, 6, false) && FindPulses(capture).size() >= 2); },
        q7test::kEngineStartPatienceMs, 200);
    ASSERT_TRUE(client.Running()) << client.Stderr();
    EXPECT_TRUE(heard) << "two pulses in " << capture.Frames() << " frames";
    EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  }
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0);
  ASSERT_TRUE(capture.Read(file, 6, false));
  const std::vector<HeardPulse> pulses = FindPulses(capture);
  ASSERT_GE(pulses.size(), 2u);
  // Alias volume 0.8 x snd_effectsVolume 0.8; the "ui" group, the speaker map, the dry level
  // and the driver globals' gains are 1.0.
  const double gain = 0.8 * 0.8;
  const double expected = kTypeToneSquares / (32767.0 * 32767.0) * gain * gain;
  for (const HeardPulse& p : pulses) {
    SCOPED_TRACE("pulse at frame " + std::to_string(p.start));
    double energy = 0.0, others = 0.0, difference = 0.0;
    int crossings = 0;
    for (size_t i = p.start; i < p.end; i++) {
      const double left = capture.At(i, 0);
      energy += left * left;
      difference += std::fabs(left - capture.At(i, 1));
      for (int ch = 2; ch < capture.channels; ch++) others += capture.At(i, ch) * capture.At(i, ch);
      if (i > p.start && (capture.At(i - 1, 0) < 0.0) != (left < 0.0)) crossings++;
    }
    EXPECT_EQ(p.end - p.start, kTypeToneFrames - 1) << "one 20 ms pulse, whole";
    EXPECT_NEAR(crossings, kTypeToneCrossings, 1) << "a 1 kHz tone";
    EXPECT_EQ(difference, 0.0) << "both front speakers the same";
    EXPECT_EQ(others, 0.0) << "centre, LFE and surround silent";
    EXPECT_NEAR(10.0 * std::log10(energy / expected), 0.0, 0.1) << "energy " << energy << ", expected " << expected;
  }
}

}  // namespace
