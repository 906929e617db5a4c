// The engine's sound output as it runs: on SDL's disk audio driver the mixer thread writes its
// blocks to the driver's file from start-up to quit, and a quit ends the thread with the engine.
// Nothing in the front end plays a sound by itself, so what it wrote is silence. In a match, a
// map script's sound command for the player reaches the player's engine, which plays the alias
// through its own sound frames, mixer thread and device: the file holds the sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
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

// A listen server on a machine without a sound card, started as a user starts it, without
// SDL_AUDIODRIVER: SDL picks the first driver it can start (no sound server answers here, and
// the card named does not exist), so the open fails as it fails without a card. The engine says
// once that sound is off, naming the device and the reason; nothing follows (libasound printed
// its own line for every retry, one a second), and the server answers as soon as one on the
// silent driver does.
TEST(EngineSoundRunTest, WithoutASoundCardTheServerSaysOnceThatSoundIsOffAndServesAtOnce) {
  using Clock = std::chrono::steady_clock;
  const auto startServer = [](const q7test::EngineBuild& build, double* seconds) {
    uint16_t port = 0;
    const Clock::time_point start = Clock::now();
    auto server = q7test::StartListenServer(&port, {}, "mp_testmap", build);
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return server;
  };
  double quietSeconds = 0.0, cardlessSeconds = 0.0;
  {
    auto quiet = startServer({}, &quietSeconds);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->Quit(q7test::kEngineQuitPatienceMs), 0);
  }
  q7test::EngineBuild cardless;
  cardless.environment = {{"SDL_AUDIODRIVER", ""},
                          {"AUDIODEV", "hw:31"},
                          {"PULSE_SERVER", "unix:/nonexistent/q7-pulse"},
                          {"PIPEWIRE_REMOTE", "q7-nonexistent"}};
  auto server = startServer(cardless, &cardlessSeconds);
  ASSERT_NE(server, nullptr);
  std::printf("challenge answered after %.2f s without a sound card, %.2f s on the silent driver\n", cardlessSeconds,
              quietSeconds);
  EXPECT_LE(cardlessSeconds, quietSeconds + 10.0);
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  };
  // The old engine asked again every second: three seconds show any retry.
  const bool more = q7test::WaitUntil(
      [&] {
        const std::string err = server->Stderr();
        return count(err, "Sound off") > 1 || err.find("ALSA lib") != std::string::npos;
      },
      3000, 100);
  const std::string err = server->Stderr();
  EXPECT_FALSE(more) << err;
  ASSERT_EQ(count(err, "Sound off"), 1u) << err;
  const std::string line = err.substr(err.find("Sound off"), err.find('\n', err.find("Sound off")) - err.find("Sound off"));
  EXPECT_NE(line.find("hw:31"), std::string::npos) << line;
  EXPECT_NE(line.find("did not open: "), std::string::npos) << line;
  EXPECT_LT(line.find("did not open: ") + 14, line.size()) << "a reason follows: " << line;
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << err;
}

// Every second until it has played (once, or for ever), PlaySoundCommandL (#33521, or another
// method of one alias) of the alias on the first player; GetEntArray is #412.
constexpr int kPlaySoundCommandL = 33521;
constexpr int kPlaySound = 32924;  // an event entity at the player that the clients play
// A script thread that looks for the players every second and, once there is one, runs body
// with them in the local "players" (the body ends the thread or lets it look again).
std::string PlayersThread(const std::string& name, const std::string& body) {
  return "function " + name + "\n  CreateLocal players\n  CheckParamsEnd\n" + name +
         "look:\n  PushFloat 1.0\n  Wait\n  PushString \"classname\"\n  PushString \"player\"\n  CallBuiltin2 #412\n"
         "  SetLocal players\n  PushLocal players\n  Size\n  JumpIfFalse " + name + "none\n" + body + name +
         "none:\n  Jump " + name + "look\n";
}

// The map's main thread starts the named threads.
std::string MapScript(const std::vector<std::string>& threads) {
  std::string text = "file maps/mp/mp_testmap\nfunction #615\n  CheckParamsEnd\n";
  for (const std::string& t : threads) text += "  ThreadCall " + t + " 0\n  Pop\n";
  return text + "  End\n";
}

// Plays the alias on the first player by the method, once (then the thread ends) or every second.
std::string PlayOnFirstPlayer(const std::string& alias, bool once, int method = kPlaySoundCommandL) {
  return "  PushString \"" + alias + "\"\n  PushZero\n  PushLocal players\n  EvalArray\n  CallBuiltinMethod1 #" +
         std::to_string(method) + "\n  Pop\n" + (once ? "  End\n" : "");
}

std::string PlayOnPlayerScript(const std::string& alias, bool once, int method = kPlaySoundCommandL) {
  return MapScript({"play"}) + PlayersThread("play", PlayOnFirstPlayer(alias, once, method));
}

// The typing pulse's tone as the content holds it: 960 frames of 1 kHz at 48000 Hz whose first
// sample is 0, the sum of its squared 16-bit samples and its 39 sign changes.
constexpr double kTypeToneSquares = 10735765000.0;
constexpr size_t kTypeToneFrames = 960;
constexpr int kTypeToneCrossings = 39;

struct HeardPulse {
  size_t start, end;  // the first and one past the last non-zero frame on front left
};

// The script asks for its pulse every second, but the pulses asked for while the player's engine
// could not run (a frame of a loaded machine can take seconds) arrive together and play at once:
// in phase when they start in one mix (n of them hold n^2 times the energy of one), or a little
// apart as one longer pulse. A pulse is never shorter than one, and at least one is heard alone.
struct PulseLevels {
  size_t frames;
  double energy;      // front left's
  double difference;  // front left against front right
  double others;      // centre, LFE and surround
  int crossings;      // front left's sign changes
};

PulseLevels MeasurePulse(const sndtest::DiskCapture& capture, const HeardPulse& p) {
  PulseLevels l{p.end - p.start, 0.0, 0.0, 0.0, 0};
  for (size_t i = p.start; i < p.end; i++) {
    const double left = capture.At(i, 0);
    l.energy += left * left;
    l.difference += std::fabs(left - capture.At(i, 1));
    for (int ch = 2; ch < capture.channels; ch++) l.others += capture.At(i, ch) * capture.At(i, ch);
    if (i > p.start && (capture.At(i - 1, 0) < 0.0) != (left < 0.0)) l.crossings++;
  }
  return l;
}

// How many pulses of the energy `single` lie on top of each other in one of the energy heard,
// or 0 when it is no whole number of them.
int PulsesInPhase(double energy, double single, double toleranceDb) {
  const long n = std::lround(std::sqrt(energy / single));
  if (n < 1) return 0;
  return std::fabs(10.0 * std::log10(energy / (single * double(n * n)))) <= toleranceDb ? int(n) : 0;
}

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

// The pulses heard alone: one pulse's length (its first frame is the tone's zero) and energy.
size_t LonePulses(const sndtest::DiskCapture& capture, double single, double toleranceDb) {
  size_t lone = 0;
  for (const HeardPulse& p : FindPulses(capture)) {
    const PulseLevels l = MeasurePulse(capture, p);
    lone += l.frames == kTypeToneFrames - 1 && PulsesInPhase(l.energy, single, toleranceDb) == 1;
  }
  return lone;
}

// The music's mute ("snd_musicMuted"), by its hash.
constexpr const char* kMusicMuted = "0xA2844DCC";

// A listen server on the map of the zones and a player who joins it with SDL's disk driver;
// the player's device file is read back until heard() holds (or the patience runs out), then
// both quit. Returns the capture, read once more after the quit. The match's own sounds stay
// out of it: the player's rifle is the bullet rifle, which makes no sound as it is raised, and
// the player's music is muted, which silences the map's room tone.
template <typename Heard>
sndtest::DiskCapture HearAsPlayer(const std::filesystem::path& dir, const std::vector<std::string>& zones, Heard heard,
                                  int patienceMs) {
  const std::string file = (dir / "device.raw").string();
  uint16_t port = 0;
  auto server = q7test::StartListenServer(
      &port, {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_bullets_mp"}, "mp_testmap", {}, zones);
  EXPECT_NE(server, nullptr);
  sndtest::DiskCapture capture;
  if (!server) return capture;
  q7test::EngineBuild build;
  build.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}};
  {
    EngineProcess client("player",
                         {"+set", kMusicMuted, "1", "+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                         q7test::EngineStdout::kNull, zones, build);
    EXPECT_TRUE(client.Started());
    // The disk driver takes the mix as the engine offers it: six channels of floats.
    const bool done = q7test::WaitUntil(
        [&] { return !client.Running() || (capture.Read(file, 6, false) && heard(capture)); }, patienceMs, 200);
    EXPECT_TRUE(client.Running()) << client.Stderr();
    EXPECT_TRUE(done) << capture.Frames() << " frames captured";
    EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  }
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0);
  capture.Read(file, 6, false);
  return capture;
}

// The player hears the zone's typing pulses, at least two of them, each one whole.
void ExpectTypingPulsesHeard(const q7test::TestZoneFolder& folder, const std::string& zone) {
  const sndtest::DiskCapture capture = HearAsPlayer(
      folder.Dir(), {zone}, [](const sndtest::DiskCapture& c) { return FindPulses(c).size() >= 2; },
      q7test::kEngineStartPatienceMs);
  const std::vector<HeardPulse> pulses = FindPulses(capture);
  ASSERT_GE(pulses.size(), 2u);
  for (const HeardPulse& p : pulses) {
    SCOPED_TRACE("pulse at frame " + std::to_string(p.start));
    int crossings = 0;
    for (size_t i = p.start + 1; i < p.end; i++) crossings += (capture.At(i - 1, 0) < 0.0) != (capture.At(i, 0) < 0.0);
    EXPECT_EQ(p.end - p.start, kTypeToneFrames - 1) << "one 20 ms pulse, whole";
    EXPECT_NEAR(crossings, kTypeToneCrossings, 1) << "a 1 kHz tone";
  }
}

TEST(EngineSoundRunTest, AScriptsSoundCommandIsHeardByThePlayerOnTheFrontPair) {
  const q7test::TestZoneFolder folder("sound_cmd");
  const std::string zone = folder.BuildMapScriptZone(PlayOnPlayerScript("ui_pulse_text_type", false));
  ASSERT_FALSE(zone.empty()) << "zonetool, see " << (folder.Dir() / "zonetool.txt").string();
  // Alias volume 0.8 x snd_effectsVolume 0.8; the "ui" group, the speaker map, the dry level
  // and the driver globals' gains are 1.0.
  const double gain = 0.8 * 0.8;
  const double expected = kTypeToneSquares / (32767.0 * 32767.0) * gain * gain;
  const sndtest::DiskCapture capture = HearAsPlayer(
      folder.Dir(), {zone},
      [&](const sndtest::DiskCapture& c) { return FindPulses(c).size() >= 2 && LonePulses(c, expected, 0.1) >= 1; },
      q7test::kEngineStartPatienceMs);
  const std::vector<HeardPulse> pulses = FindPulses(capture);
  ASSERT_GE(pulses.size(), 2u);
  for (const HeardPulse& p : pulses) {
    SCOPED_TRACE("pulse at frame " + std::to_string(p.start));
    const PulseLevels l = MeasurePulse(capture, p);
    EXPECT_GE(l.frames, kTypeToneFrames - 1) << "one 20 ms pulse, whole";
    EXPECT_EQ(l.difference, 0.0) << "both front speakers the same";
    EXPECT_EQ(l.others, 0.0) << "centre, LFE and surround silent";
    if (l.frames != kTypeToneFrames - 1) continue;  // pulses a little apart
    EXPECT_NEAR(l.crossings, kTypeToneCrossings, 1) << "a 1 kHz tone";
    EXPECT_GE(PulsesInPhase(l.energy, expected, 0.1), 1) << "energy " << l.energy << ", " << expected << " for each pulse";
  }
  EXPECT_GE(LonePulses(capture, expected, 0.1), 1u) << "a pulse heard alone, at the energy of one";
}


// An effect of one sound element (the typing pulse) played by the map's script every second at
// the room's middle: the player's client game plays the effect, whose element spawns in the
// effects' update on a renderer worker; its sound joins the frame's nearest sounds and plays at
// the frame's end, whole.
const char* const kPulseEffect = R"({
  "20": {"u32": [0, 1, 0]},
  "56": [{"8": {"u32": [1, 0]}, "52": {"u32": [100, 0]}, "180": {"u8": [14, 0, 1, 0, 0]},
          "208": {"0": "ui_pulse_text_type"}}]
})";

TEST(EngineSoundRunTest, AnEffectsSoundIsHeardByThePlayerAtTheEndOfTheFrameItSpawnedIn) {
  const q7test::TestZoneFolder folder("sound_fx");
  const std::string script =
      "file maps/mp/mp_testmap\nfunction #615\n  CreateLocal fx\n  CheckParamsEnd\n"
      "  PushString \"vfx/test/q7_pulse_sound\"\n  CallBuiltin1 #336\n  SetLocal fx\n"
      "again:\n  PushFloat 1.0\n  Wait\n  PushVector 0 0 40\n  PushLocal fx\n  CallBuiltin2 #337\n  Pop\n"
      "  LoopBack again\n  End\n";
  const std::string zone = q7test::BuildTestZone(folder.Dir(), "patch_common_mp",
                                                 {{"map.gsa", script}, {"fx.json", kPulseEffect}},
                                                 "fx vfx/test/q7_pulse_sound fx.json\nscriptfile maps/mp/mp_testmap map.gsa\n");
  ASSERT_FALSE(zone.empty()) << "zonetool, see " << (folder.Dir() / "zonetool.txt").string();
  ExpectTypingPulsesHeard(folder, zone);
}

// The script's playSound on the player leaves an event entity at the player; the player's
// client game takes it from the snapshot and plays the configstring's alias.
TEST(EngineSoundRunTest, AScriptsSoundEventIsHeardByThePlayerThroughItsEntityEvent) {
  const q7test::TestZoneFolder folder("sound_event");
  const std::string zone = folder.BuildMapScriptZone(PlayOnPlayerScript("ui_pulse_text_type", false, kPlaySound));
  ASSERT_FALSE(zone.empty()) << "zonetool, see " << (folder.Dir() / "zonetool.txt").string();
  ExpectTypingPulsesHeard(folder, zone);
}

// A 2-D alias on the "ui" bus and group like the typing pulse's, at volume 1.0, streaming from
// the zone's sound pack.
const char* const kStreamAlias = R"({"8": [{
  "0": "stream_noise",
  "32": {"0": {"u8": [2, 1]}, "8": {"0": {"soundpack": "stream_noise_pcm"}}},
  "48": {"i16": [174, 174]}, "54": {"u8": [8, 1]}, "68": {"f32": [1, 1]}, "76": {"i16": 10},
  "80": {"f32": [1, 1, 0, 1000]}, "100": {"u32": 131200}, "112": {"f32": 1}, "116": {"u8": 100},
  "120": {"f32": 1},
  "184": {"0": {"u8": 0}, "8": "ui_front_pair", "100": {"u8": 2}, "104": {"u8": [0, 1]}, "108": {"f32": 1.0},
          "116": {"u8": [1, 1]}, "120": {"f32": 1.0}}
}]})";

TEST(EngineSoundRunTest, AStreamedFlacSoundIsHeardWholeAndSampleExactFromItsSoundPack) {
  const q7test::TestZoneFolder folder("sound_stream");
  const std::filesystem::path dir = folder.Dir();
  // Four seconds of mono noise at 48000 Hz, quiet enough for the master stage's limiter to leave
  // alone: FLAC cannot shrink it much, so it streams in several 128 KiB chunks.
  constexpr size_t kFrames = 4 * 48000;
  std::vector<int16_t> pcm(kFrames);
  uint32_t seed = 99;
  for (int16_t& v : pcm) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(static_cast<int32_t>(seed >> 19) - 4096);
    if (v == 0) v = 1;  // where the sound begins and ends shows in the capture
  }
  std::ofstream(dir / "noise.pcm", std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  const std::string zone = q7test::BuildTestZone(
      dir, "patch_common_mp",
      {{"map.gsa", PlayOnPlayerScript("stream_noise", true)}, {"alias.json", kStreamAlias}, {"sounds.txt", "stream_noise_pcm 1 48000 noise.pcm\n"}},
      "soundpack 1 sounds.txt\nsound stream_noise alias.json\nscriptfile maps/mp/mp_testmap map.gsa\n");
  ASSERT_FALSE(zone.empty()) << "zonetool, see " << (dir / "zonetool.txt").string();
  const std::string pack = (dir / "soundfile1.pak").string();
  ASSERT_TRUE(std::filesystem::exists(pack));
  ASSERT_GT(std::filesystem::file_size(pack), 2u * 0x20000) << "three chunks to stream";
  const sndtest::DiskCapture capture = HearAsPlayer(
      dir, {zone, pack},
      [](const sndtest::DiskCapture& c) {
        const std::vector<HeardPulse> sounds = FindPulses(c);
        return !sounds.empty() && sounds[0].end - sounds[0].start >= kFrames;
      },
      q7test::kEngineStartPatienceMs + 8000);
  const std::vector<HeardPulse> sounds = FindPulses(capture);
  ASSERT_FALSE(sounds.empty());
  const HeardPulse& p = sounds[0];
  ASSERT_EQ(p.end - p.start, kFrames) << "the whole sound, no gap and no frame twice";
  // snd_effectsVolume 0.8; the alias, the "ui" group, the speaker map, the dry level and the
  // driver globals' gains are 1.0.
  constexpr double kGain = 0.8;
  size_t wrong = 0, firstWrong = kFrames;
  double others = 0.0;
  for (size_t i = 0; i < kFrames; i++) {
    const double expected = pcm[i] / 32767.0 * kGain;
    const double left = capture.At(p.start + i, 0);
    if (std::fabs(left - expected) > 1e-5 || left != capture.At(p.start + i, 1)) {
      if (!wrong) firstWrong = i;
      wrong++;
    }
    for (int ch = 2; ch < capture.channels; ch++) others += std::fabs(capture.At(p.start + i, ch));
  }
  EXPECT_EQ(wrong, 0u) << "first wrong frame " << firstWrong;
  EXPECT_EQ(others, 0.0) << "centre, LFE and surround silent";
}

// A looping 2-D alias on the "ui" bus like the typing pulse's, at volume 1.0, that keeps itself
// alive for 400 ms after its start and then lives only while it is asked for again.
std::string LoopingAlias() {
  return R"({"8": [{
  "0": "loop_hold",
  "32": {"0": {"u8": [1, 1]}, "8": "loop_hold_tone"},
  "48": {"i16": [174, 174]}, "54": {"u8": [8, 1]}, "68": {"f32": [1, 1]}, "76": {"i16": 10},
  "80": {"f32": [1, 1, 0, 1000]}, "100": {"u32": 65665}, "112": {"f32": 1}, "116": {"u8": 100},
  "120": {"f32": 1}, "244": {"i32": 400},
  "184": {"0": {"u8": 0}, "8": "ui_front_pair", "100": {"u8": 2}, "104": {"u8": [0, 1]}, "108": {"f32": 1.0},
          "116": {"u8": [1, 1]}, "120": {"f32": 1.0}}
}]})";
}

// One buffer of 960 frames: whole periods (of 48 frames, 1 kHz, unless said) that start and end
// on 0, so the loop is seamless.
std::string LoopToneSound(const std::string& file = "loop_hold_tone.wav", double amplitude = 8000.0,
                          double period = 48.0) {
  static const char* const kHex = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < 960; i++) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * i / period))));
    for (int b : {v & 0xFF, v >> 8}) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
  }
  return R"({"8": {"8": ")" + file + R"("}, "32": {"0": {"hex": ")" + hex +
         R"("}, "8": {"u16": 48000}, "12": {"u32": [1920, 960]}, "20": {"u8": [1, 16]}, "22": {"u16": 2}, "24": {"u8": 1}}})";
}

TEST(EngineSoundRunTest, ALoopAskedForOnceRingsOnSeamlesslyForItsHoldAndStopsWhenNobodyRenewsIt) {
  const q7test::TestZoneFolder folder("sound_loop");
  const std::filesystem::path dir = folder.Dir();
  const std::string zone = q7test::BuildTestZone(
      dir, "patch_common_mp",
      {{"map.gsa", PlayOnPlayerScript("loop_hold", true)}, {"alias.json", LoopingAlias()}, {"tone.json", LoopToneSound()}},
      "loaded_sound loop_hold_tone tone.json\nsound loop_hold alias.json\nscriptfile maps/mp/mp_testmap map.gsa\n");
  ASSERT_FALSE(zone.empty()) << "zonetool, see " << (dir / "zonetool.txt").string();
  const sndtest::DiskCapture capture = HearAsPlayer(
      dir, {zone}, [](const sndtest::DiskCapture& c) { return !FindPulses(c).empty(); }, q7test::kEngineStartPatienceMs);
  const std::vector<HeardPulse> sounds = FindPulses(capture);
  ASSERT_EQ(sounds.size(), 1u) << "asked for once, heard once";
  const HeardPulse& p = sounds[0];
  // 400 ms of hold, then the first sound frame that finds it not renewed stops it; the
  // mixer's fade-out and a frame's time come on top (a frame of a loaded machine can take a
  // second or more, while the mixer plays on: the bound shows that it stops, well short of
  // ringing on to the quit). The hold runs on the game's clock and the capture on the disk
  // driver's, which writes a block when its thread gets the processor and never catches up on
  // one it missed: a starved process writes less than the time it held the sound, so more than
  // one pass of the 20 ms buffer is what shows the loop.
  const size_t heardMs = (p.end - p.start) / 48;
  EXPECT_GT(heardMs, 20u) << "the buffer loops";
  EXPECT_LE(heardMs, 5000u);
  // Seamless: the one buffer repeats with no gap, so the only zero samples are the tone's own
  // crossings (one frame every 24).
  size_t longestZeroRun = 0, run = 0;
  double others = 0.0;
  for (size_t i = p.start; i < p.end; i++) {
    run = capture.At(i, 0) == 0.0 ? run + 1 : 0;
    longestZeroRun = std::max(longestZeroRun, run);
    for (int ch = 2; ch < capture.channels; ch++) others += std::fabs(capture.At(i, ch));
  }
  EXPECT_LE(longestZeroRun, 1u);
  EXPECT_EQ(others, 0.0) << "centre, LFE and surround silent";
}

// A contextual list of two 2-D candidates on the "ui" bus: first a context-free one whose tone is
// loud, then one for the "indoor" context, quiet. Neither the server nor the map gives a
// context, so the first candidate plays.
const char* const kContextAliases = R"({"8": [{
  "0": "ctx_tone",
  "32": {"0": {"u8": [1, 1]}, "8": "ctx_loud"},
  "48": {"i16": [174, 174]}, "54": {"u8": [8, 1]}, "68": {"f32": [1, 1]}, "76": {"i16": 10},
  "80": {"f32": [1, 1, 0, 1000]}, "100": {"u32": 69760}, "112": {"f32": 1}, "116": {"u8": 100},
  "120": {"f32": 1},
  "184": {"0": {"u8": 0}, "8": "ui_front_pair", "100": {"u8": 2}, "104": {"u8": [0, 1]}, "108": {"f32": 1.0},
          "116": {"u8": [1, 1]}, "120": {"f32": 1.0}}
}, {
  "0": "ctx_tone",
  "32": {"0": {"u8": [1, 1]}, "8": "ctx_quiet"},
  "48": {"i16": [174, 174]}, "54": {"u8": [8, 1]}, "68": {"f32": [1, 1]}, "76": {"i16": 10},
  "80": {"f32": [1, 1, 0, 1000]}, "100": {"u32": 65664}, "112": {"f32": 1}, "116": {"u8": 100},
  "120": {"f32": 1}, "128": "indoor",
  "184": {"0": {"u8": 0}, "8": "ui_front_pair", "100": {"u8": 2}, "104": {"u8": [0, 1]}, "108": {"f32": 1.0},
          "116": {"u8": [1, 1]}, "120": {"f32": 1.0}}
}], "16": {"u8": [0, 1, 1, 1]}})";

TEST(EngineSoundRunTest, AContextualListPlaysItsContextFreeCandidateWhereNoContextIsSet) {
  const q7test::TestZoneFolder folder("sound_context");
  const std::filesystem::path dir = folder.Dir();
  const std::string zone = q7test::BuildTestZone(
      dir, "patch_common_mp",
      {{"map.gsa", PlayOnPlayerScript("ctx_tone", false)},
       {"alias.json", kContextAliases},
       {"loud.json", LoopToneSound("ctx_loud.wav", 8000.0)},
       {"quiet.json", LoopToneSound("ctx_quiet.wav", 2000.0)},
       {"context.json", R"({"0": "indoor"})"}},
      "loaded_sound ctx_loud loud.json\nloaded_sound ctx_quiet quiet.json\nsndcontext indoor context.json\n"
      "sound ctx_tone alias.json\nscriptfile maps/mp/mp_testmap map.gsa\n");
  ASSERT_FALSE(zone.empty()) << "zonetool, see " << (dir / "zonetool.txt").string();
  // 960 frames of 8000 × sin at snd_effectsVolume 0.8 (the alias, group, speaker map, dry level
  // and driver gains are 1.0): the sum of the squares is 960 / 2 × (8000 / 32767 × 0.8)².
  const double loud = 480.0 * std::pow(8000.0 / 32767.0 * 0.8, 2.0);
  const sndtest::DiskCapture capture = HearAsPlayer(
      dir, {zone},
      [&](const sndtest::DiskCapture& c) { return FindPulses(c).size() >= 2 && LonePulses(c, loud, 0.5) >= 1; },
      q7test::kEngineStartPatienceMs);
  const std::vector<HeardPulse> pulses = FindPulses(capture);
  ASSERT_GE(pulses.size(), 2u);
  for (const HeardPulse& p : pulses) {
    SCOPED_TRACE("pulse at frame " + std::to_string(p.start));
    const PulseLevels l = MeasurePulse(capture, p);
    EXPECT_GE(l.frames, kTypeToneFrames - 1) << "the tone whole";
    if (l.frames != kTypeToneFrames - 1) continue;  // pulses a little apart
    EXPECT_GE(PulsesInPhase(l.energy, loud, 0.5), 1)
        << "the context-free candidate, not the quiet one: energy " << l.energy << ", " << loud << " for each pulse";
  }
  EXPECT_GE(LonePulses(capture, loud, 0.5), 1u) << "the context-free candidate heard alone, at its level";
}

}  // namespace

// The player's head goes under water while a looping 6 kHz tone plays (asked for every second,
// so that it is heard from the player's first second in the match): the map script links the
// test map's shallows to the player six seconds after the player is there (the water's surface is the player's own entity, so the
// view is at it), and the defaults table's "underwater" low-pass at 500 Hz reaches every bus.
std::string DiveScript() {
  constexpr int kLinkClientMapObject = 34018;
  const std::string dive = "  PushFloat 6.0\n  Wait\n  PushZero\n  PushLocal players\n  EvalArray\n  PushString \"shallows\"\n"
                           "  PushZero\n  PushLocal players\n  EvalArray\n  CallBuiltinMethod2 #" +
                           std::to_string(kLinkClientMapObject) + "\n  Pop\n  End\n";
  return MapScript({"play", "dive"}) + PlayersThread("play", PlayOnFirstPlayer("dive_tone", false)) +
         PlayersThread("dive", dive);
}

// A looping 2-D alias on the "ui" bus like the typing pulse's, at volume 1.0, held for a minute,
// in a volume-mod group (10 "ui", which no mix changes; 0 "default").
std::string HeldLoopAlias(const std::string& name, const std::string& sound, int group) {
  return R"({"8": [{
  "0": ")" + name + R"(",
  "32": {"0": {"u8": [1, 1]}, "8": ")" + sound + R"("},
  "48": {"i16": [174, 174]}, "54": {"u8": [8, 1]}, "68": {"f32": [1, 1]}, "76": {"i16": )" + std::to_string(group) + R"(},
  "80": {"f32": [1, 1, 0, 1000]}, "100": {"u32": 65665}, "112": {"f32": 1}, "116": {"u8": 100},
  "120": {"f32": 1}, "244": {"i32": 60000},
  "184": {"0": {"u8": 0}, "8": "ui_front_pair", "100": {"u8": 2}, "104": {"u8": [0, 1]}, "108": {"f32": 1.0},
          "116": {"u8": [1, 1]}, "120": {"f32": 1.0}}
}]})";
}
// Its sound is 6 kHz (periods of 8 frames).
const std::string kDiveAlias = HeldLoopAlias("dive_tone", "dive_tone_pcm", 10);

// 8000 x sin at snd_effectsVolume 0.8, the tone's peak before the dive.
constexpr double kDivePeak = 8000.0 / 32767.0 * 0.8;

// Front-left energy of the 100 ms blocks from the first frame above 1 % of the tone's peak on:
// a loop's fade-in starts near silence, and a slow first frame can hold it there a while.
std::vector<double> BlockEnergies(const sndtest::DiskCapture& c) {
  constexpr size_t kBlock = 4800;
  std::vector<double> blocks;
  size_t start = 0;
  while (start < c.Frames() && std::fabs(c.At(start, 0)) < 0.01 * kDivePeak) start++;
  for (size_t b = start; b + kBlock <= c.Frames(); b += kBlock) {
    double e = 0.0;
    for (size_t i = b; i < b + kBlock; i++) e += c.At(i, 0) * c.At(i, 0);
    blocks.push_back(e);
  }
  return blocks;
}

// 4800 frames of the tone before the dive.
const double kDiveOpen = 2400.0 * kDivePeak * kDivePeak;
double BlockDb(double energy) { return 10.0 * std::log10(energy / kDiveOpen + 1e-30); }

// The first block at the tone's full level once the voice has faded in (two blocks; a loaded
// machine's slow frames can hold the fade for seconds), or -1 when none of the first 40 is.
int FirstFullBlock(const std::vector<double>& blocks) {
  for (size_t i = 0; i < blocks.size() && i < 40; i++)
    if (std::fabs(BlockDb(blocks[i])) <= 0.5) return static_cast<int>(i);
  return -1;
}

// The first block at least 30 dB below the full level (block full) after the tone's first full
// second, or -1.
int FirstMuffledBlock(const std::vector<double>& blocks, int full) {
  if (full < 0) return -1;
  for (size_t i = static_cast<size_t>(full) + 10; i < blocks.size(); i++)
    if (blocks[i] < blocks[static_cast<size_t>(full)] * 1e-3) return static_cast<int>(i);
  return -1;
}

TEST(EngineSoundRunTest, UnderWaterThePlayerHearsAPlayingToneLowPassed) {
  const q7test::TestZoneFolder folder("sound_dive");
  const std::filesystem::path dir = folder.Dir();
  const std::string zone = q7test::BuildTestZone(
      dir, "patch_common_mp",
      {{"map.gsa", DiveScript()}, {"alias.json", kDiveAlias}, {"tone.json", LoopToneSound("dive_tone.wav", 8000.0, 8.0)}},
      "loaded_sound dive_tone_pcm tone.json\nsound dive_tone alias.json\nscriptfile maps/mp/mp_testmap map.gsa\n");
  ASSERT_FALSE(zone.empty()) << "zonetool, see " << (dir / "zonetool.txt").string();
  const sndtest::DiskCapture capture = HearAsPlayer(
      dir, {zone},
      [](const sndtest::DiskCapture& c) {
        const std::vector<double> blocks = BlockEnergies(c);
        const int muffled = FirstMuffledBlock(blocks, FirstFullBlock(blocks));
        return (muffled >= 0 && blocks.size() >= static_cast<size_t>(muffled) + 10) || blocks.size() >= 150;
      },
      q7test::kEngineStartPatienceMs + 20000);
  const std::vector<double> blocks = BlockEnergies(capture);
  ASSERT_GE(blocks.size(), 13u) << "the tone was heard";
  std::string heard;
  for (double e : blocks) heard += " " + std::to_string(static_cast<int>(std::lround(BlockDb(e))));
  SCOPED_TRACE("dB per 100 ms:" + heard);
  const int full = FirstFullBlock(blocks);
  ASSERT_GE(full, 0) << "the tone never reached its full level";
  for (size_t i = static_cast<size_t>(full); i < static_cast<size_t>(full) + 10 && i < blocks.size(); i++)
    EXPECT_NEAR(BlockDb(blocks[i]), 0.0, 0.5) << "block " << i;
  const int muffled = FirstMuffledBlock(blocks, full);
  ASSERT_GE(muffled, 0) << "no block of the tone fell 30 dB: the underwater filter never reached it";
  // The tone plays on, filtered, while the head stays under.
  for (size_t i = static_cast<size_t>(muffled); i < blocks.size() && i < static_cast<size_t>(muffled) + 10; i++) {
    EXPECT_GT(blocks[i], 0.0) << "block " << i << ": the tone goes on, not stopped";
    EXPECT_LT(blocks[i], kDiveOpen * 1e-3) << "block " << i;
  }
}

// A server's submix reaches the player's mixes: a looping tone on the "default" group (asked for
// every second) drops by half, 6 dB, once the map script plays the zone's submix "duck_half"
// (every group that mixes may change to 0.5 at once) by its network constant string.
const char* const kDuckSubmix = R"({"8": [{"0": "duck_half", "8": {"u16": 65534}, "12": {"f32": 0.5},
  "16": {"i32": [0, 0]}}], "16": {"i32": 1}})";

std::string DuckScript() {
  constexpr int kSubmixPlay = 0x78;
  const std::string duck = "  PushFloat 6.0\n  Wait\n  PushFloat 0.0\n  PushString \"duck_half\"\n  CallBuiltin2 #" +
                           std::to_string(kSubmixPlay) + "\n  Pop\n  End\n";
  return MapScript({"play", "duck"}) + PlayersThread("play", PlayOnFirstPlayer("duck_tone", false)) +
         PlayersThread("duck", duck);
}

// The first block after the tone's first full second whose level has fallen by 3 dB, or -1.
int FirstDuckedBlock(const std::vector<double>& blocks, int full) {
  if (full < 0) return -1;
  for (size_t i = static_cast<size_t>(full) + 10; i < blocks.size(); i++)
    if (BlockDb(blocks[i]) < -3.0) return static_cast<int>(i);
  return -1;
}

// The first block from `from` on at half the amplitude, or -1.
int FirstHalvedBlock(const std::vector<double>& blocks, int from) {
  if (from < 0) return -1;
  for (size_t i = static_cast<size_t>(from); i < blocks.size(); i++)
    if (std::fabs(BlockDb(blocks[i]) - 20.0 * std::log10(0.5)) <= 0.3) return static_cast<int>(i);
  return -1;
}

TEST(EngineSoundRunTest, AServersSubmixHalvesTheGroupsItMixesForThePlayer) {
  const q7test::TestZoneFolder folder("sound_duck");
  const std::filesystem::path dir = folder.Dir();
  const std::string zone = q7test::BuildTestZone(
      dir, "patch_common_mp",
      {{"map.gsa", DuckScript()},
       {"alias.json", HeldLoopAlias("duck_tone", "duck_tone_pcm", 0)},
       {"tone.json", LoopToneSound("duck_tone.wav", 8000.0, 8.0)},
       {"submix.json", kDuckSubmix},
       {"sbx.txt", "category sbx\nkind 0\nduck_half\n"}},
      "loaded_sound duck_tone_pcm tone.json\nsound duck_tone alias.json\nsoundsubmix duck_half submix.json\n"
      "netconststrings ncs_sbx_duck sbx.txt\nscriptfile maps/mp/mp_testmap map.gsa\n");
  ASSERT_FALSE(zone.empty()) << "zonetool, see " << (dir / "zonetool.txt").string();
  const sndtest::DiskCapture capture = HearAsPlayer(
      dir, {zone},
      [](const sndtest::DiskCapture& c) {
        const std::vector<double> blocks = BlockEnergies(c);
        const int halved = FirstHalvedBlock(blocks, FirstDuckedBlock(blocks, FirstFullBlock(blocks)));
        return (halved >= 0 && blocks.size() >= static_cast<size_t>(halved) + 10) || blocks.size() >= 250;
      },
      q7test::kEngineStartPatienceMs + 20000);
  const std::vector<double> blocks = BlockEnergies(capture);
  std::string heard;
  for (double e : blocks) {
    char db[16];
    std::snprintf(db, sizeof(db), " %.1f", BlockDb(e));
    heard += db;
  }
  SCOPED_TRACE("dB per 100 ms:" + heard);
  const int full = FirstFullBlock(blocks);
  ASSERT_GE(full, 0) << "the tone was heard whole";
  const int ducked = FirstDuckedBlock(blocks, full);
  ASSERT_GE(ducked, 0) << "the submix reached the player";
  // Full level until the ramp starts, then down to half the amplitude, where the tone stays. The
  // group's volume moves on at each of the player's sound frames, so a frame of a loaded machine
  // that comes long after the 20 ms ramp started holds the level part of the way down for as
  // long as it takes: on the way the level only falls, and never below half.
  const double half = 20.0 * std::log10(0.5);
  int falling = full;
  while (falling < ducked && BlockDb(blocks[falling]) >= -0.5) falling++;
  for (int i = full; i < falling; i++) EXPECT_NEAR(BlockDb(blocks[i]), 0.0, 0.5) << "block " << i << ", before";
  int settled = falling;
  while (settled < static_cast<int>(blocks.size()) && std::fabs(BlockDb(blocks[settled]) - half) > 0.3) {
    EXPECT_GE(BlockDb(blocks[settled]), half - 0.3) << "block " << settled << ", on the way down";
    if (settled > falling) {
      EXPECT_LE(BlockDb(blocks[settled]), BlockDb(blocks[settled - 1]) + 0.1) << "block " << settled;
    }
    settled++;
  }
  ASSERT_LE(settled + 8, static_cast<int>(blocks.size())) << "the level settled at half";
  for (int i = settled; i < settled + 8; i++) EXPECT_NEAR(BlockDb(blocks[i]), half, 0.3) << "block " << i << ", after";
}

// The default war match heard by a player on SDL's disk driver while another player shares the
// room: the test map's room tone alone, far below -40 dBFS, until someone acts. The hearer
// turns about a quarter to the right, so that the other stands to his left; the other turns
// away, looks up at the ceiling and holds his trigger (his rifle's shots, above -40 dBFS, and not on the front
// speakers alone: a sound to the side reaches the surround ones); before that the hearer walks
// (his steps on the concrete floor, above -40 dBFS) and stands still, when the room is quiet
// once more; last the other walks backwards towards him (his steps, from the side). The hearer's
// engine says nothing on its standard error about the match's sounds.
namespace {

constexpr size_t kCaptureFrameBytes = 6 * sizeof(float);

// A hearer's device file in a folder of the test's own, which the disk driver fills as the
// engine runs.
struct DeviceFile {
  explicit DeviceFile(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    file = (dir / "device.raw").string();
  }
  ~DeviceFile() { std::filesystem::remove_all(dir); }
  size_t Frames() const {
    std::error_code missing;
    const uintmax_t size = std::filesystem::file_size(file, missing);
    return missing ? size_t{0} : static_cast<size_t>(size / kCaptureFrameBytes);
  }
  // Waits until the device has taken that many more frames (48 a millisecond).
  bool WaitFrames(size_t more) const {
    const size_t until = Frames() + more;
    return q7test::WaitUntil([&] { return Frames() >= until; }, q7test::kEngineStartPatienceMs, 10);
  }
  // Whether a sound (the six channels' sum at -60 dBFS or more) reached the device since that
  // frame and then `quiet` frames below it.
  bool HeardThenQuiet(size_t from, size_t quiet) const {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    size_t last = 0, frames = 0;
    bool heard = false;
    if (std::fseek(f, static_cast<long>(from * kCaptureFrameBytes), SEEK_SET) == 0) {
      float frame[6];
      while (std::fread(frame, sizeof(frame), 1, f) == 1) {
        double sum = 0.0;
        for (const float v : frame) sum += v;
        if (std::fabs(sum) >= 1e-3) {
          heard = true;
          last = frames;
        }
        frames++;
      }
    }
    std::fclose(f);
    return heard && frames - last > quiet;
  }
  // An engine whose sound goes to this file.
  q7test::EngineBuild Hearing() const {
    q7test::EngineBuild build;
    build.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}};
    return build;
  }
  std::filesystem::path dir;
  std::string file;
};

// The players a hearer's engine has been told of ("... connected"), himself first.
size_t Arrivals(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find(" connected"); at != std::string::npos; at = text.find(" connected", at + 1)) n++;
  return n;
}

// The loudest sample of each channel in a run of frames, in dBFS (-200 for silence).
std::array<double, 6> PeakDb(const sndtest::DiskCapture& c, size_t from, size_t to) {
  std::array<double, 6> peak{};
  for (size_t i = from; i < to && i < c.Frames(); i++)
    for (int ch = 0; ch < 6; ch++) peak[ch] = std::max(peak[ch], std::fabs(c.At(i, ch)));
  std::array<double, 6> db{};
  for (int ch = 0; ch < 6; ch++) db[ch] = peak[ch] > 0.0 ? 20.0 * std::log10(peak[ch]) : -200.0;
  return db;
}

std::string DescribeDb(const std::array<double, 6>& db) {
  static const char* const kNames[6] = {"FL", "FR", "C", "LFE", "SL", "SR"};
  std::string text;
  for (int ch = 0; ch < 6; ch++) {
    char part[32];
    std::snprintf(part, sizeof(part), " %s %.1f", kNames[ch], db[ch]);
    text += part;
  }
  return text;
}

}  // namespace

TEST(EngineWarSoundRunTest, APlayersShotsAndStepsAreHeardFromTheSideAndTheRoomIsQuietOtherwise) {
  const DeviceFile device("q7_war_sound");
  const std::string& file = device.file;
  const auto frames = [&] { return device.Frames(); };
  const auto waitFrames = [&](size_t more) { return device.WaitFrames(more); };
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  ASSERT_NE(server, nullptr);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const q7test::EngineBuild hearing = device.Hearing();
  // The hearer is told of his own arrival, then of the other's.
  EngineProcess hearer("hearer", {"+connect", address, "+unattended"}, q7test::EngineStdout::kFile, {}, hearing);
  ASSERT_TRUE(hearer.Started());
  ASSERT_TRUE(q7test::WaitUntil([&] { return Arrivals(hearer.Stdout()) >= 1; }, q7test::kEngineStartPatienceMs, 100))
      << hearer.Stdout() << hearer.Stderr();
  EngineProcess actor("actor", {"+connect", address, "+unattended"}, q7test::EngineStdout::kFile);
  ASSERT_TRUE(actor.Started());
  ASSERT_TRUE(q7test::WaitUntil([&] { return Arrivals(hearer.Stdout()) >= 2; }, q7test::kEngineStartPatienceMs, 100))
      << hearer.Stdout() << actor.Stderr();
  // The other is told of his own arrival once his engine plays: one that a loaded machine made
  // seconds later than the hearer's news of him spawned him in the quiet below, a step's sound.
  ASSERT_TRUE(q7test::WaitUntil([&] { return Arrivals(actor.Stdout()) >= 1; }, q7test::kEngineStartPatienceMs, 100))
      << actor.Stdout() << actor.Stderr();
  // The other's rifle is raised as he spawns; then both stand still.
  ASSERT_TRUE(waitFrames(48 * 1500));
  const size_t quietFrom = frames();
  ASSERT_TRUE(waitFrames(48 * 1500));
  const size_t quietTo = frames();
  // A quarter turn for the hearer (the turn speed is 140 degrees a second); the other turns his
  // back on him and looks up at the ceiling, so that his shots go nowhere near.
  hearer.Send("+right");
  actor.Send("+left");
  actor.Send("+lookup");
  ASSERT_TRUE(waitFrames(48 * 640));
  hearer.Send("-right");
  ASSERT_TRUE(waitFrames(48 * 640));
  actor.Send("-left");
  actor.Send("-lookup");
  ASSERT_TRUE(waitFrames(48 * 200));
  // A sound travels from a command to the hearer's device through the server and two engines'
  // frames, which a loaded machine makes slow: each action is held until the hearer's device
  // has it (or the patience runs out), and the room is taken as quiet again once a whole second
  // of the device holds nothing but the room tone.
  const auto loudest = [](const std::array<double, 6>& db) { return *std::max_element(db.begin(), db.end()); };
  const auto peakSince = [&](size_t from) {
    sndtest::DiskCapture c;
    return c.Read(file, 6, false) ? PeakDb(c, from, c.Frames()) : std::array<double, 6>{-200, -200, -200, -200, -200, -200};
  };
  const auto heardSince = [&](size_t from) {
    return q7test::WaitUntil([&] { return loudest(peakSince(from)) > -40.0; }, q7test::kEngineStartPatienceMs, 200);
  };
  size_t stillFrom = 0, stillTo = 0;
  const auto quietAgain = [&] {
    return q7test::WaitUntil(
        [&] {
          sndtest::DiskCapture c;
          if (!c.Read(file, 6, false) || c.Frames() < 48000) return false;
          stillTo = c.Frames();
          stillFrom = stillTo - 48000;
          return loudest(PeakDb(c, stillFrom, stillTo)) < -40.0;
        },
        q7test::kEngineStartPatienceMs, 200);
  };
  const size_t walkFrom = frames();
  hearer.Send("+forward");
  const bool stepsHeard = heardSince(walkFrom);
  hearer.Send("-forward");
  const size_t walkTo = frames();
  ASSERT_TRUE(quietAgain()) << "the steps end once he stands still";
  // The still second checked below is this one: the quiet after the shots may still hold their
  // tail, from the side, below the quiet mark.
  const size_t stillAfterStepsFrom = stillFrom, stillAfterStepsTo = stillTo;
  const size_t fireFrom = frames();
  actor.Send("+attack");
  const bool shotsHeard = heardSince(fireFrom);
  ASSERT_TRUE(waitFrames(48 * 300));
  actor.Send("-attack");
  const size_t fireTo = frames();
  // The other walks backwards, towards the hearer's side: his steps reach the hearer's engine on
  // his entity.
  ASSERT_TRUE(quietAgain()) << "the shots end once he lets go of the trigger";
  const size_t otherWalkFrom = frames();
  actor.Send("+back");
  const bool otherStepsHeard = heardSince(otherWalkFrom);
  actor.Send("-back");
  const size_t otherWalkTo = frames();
  EXPECT_EQ(actor.Quit(q7test::kEngineQuitPatienceMs), 0) << actor.Stderr();
  EXPECT_EQ(hearer.Quit(q7test::kEngineQuitPatienceMs), 0) << hearer.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0);
  // SDL's disk driver says where it writes; the engine itself says nothing.
  std::string engineLines;
  const std::string err = hearer.Stderr();
  for (size_t at = 0, end; at < err.size(); at = end + 1) {
    end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    if (!line.empty() && line.rfind("CRITICAL: ", 0) != 0) engineLines += line + "\n";
  }
  EXPECT_EQ(engineLines, "") << "nothing about the match's content";

  sndtest::DiskCapture capture;
  ASSERT_TRUE(capture.Read(file, 6, false));
  const std::array<double, 6> quiet = PeakDb(capture, quietFrom, quietTo);
  const std::array<double, 6> fire = PeakDb(capture, fireFrom, fireTo);
  const std::array<double, 6> walk = PeakDb(capture, walkFrom, walkTo);
  const std::array<double, 6> still = PeakDb(capture, stillAfterStepsFrom, stillAfterStepsTo);
  const std::array<double, 6> otherWalk = PeakDb(capture, otherWalkFrom, otherWalkTo);
  SCOPED_TRACE("peaks (dBFS): quiet" + DescribeDb(quiet) + "; firing" + DescribeDb(fire) + "; walking" +
               DescribeDb(walk) + "; still" + DescribeDb(still) + "; the other walking" + DescribeDb(otherWalk));
  for (const auto* idle : {&quiet, &still}) {
    EXPECT_LT(loudest(*idle), -40.0) << "only the room tone";
    EXPECT_GT(loudest(*idle), -80.0) << "the room tone";
    // A fade's last samples may leave a float's residue far below hearing.
    EXPECT_LT(std::max({(*idle)[2], (*idle)[3], (*idle)[4], (*idle)[5]}), -120.0) << "the room tone on the front pair only";
  }
  EXPECT_TRUE(shotsHeard) << "the shots";
  EXPECT_GT(std::max(fire[4], fire[5]), -40.0) << "shots from the side reach a surround speaker";
  EXPECT_TRUE(stepsHeard) << "the steps";
  EXPECT_TRUE(otherStepsHeard) << "the other's steps";
  EXPECT_GT(std::max(otherWalk[4], otherWalk[5]), -90.0) << "the other's steps from the side reach a surround speaker";
}

// A kill heard by the killer on SDL's disk driver. The server gives the players the bullet rifle
// that fires one shot a press, whose shots are silent (150 a hit), and a health of 400, so that
// the first hits are lived through and a later one kills; the music's mute silences the room
// tone. The killer taps his trigger until the other dies: his capture then holds the other's pain
// after the first hit and, later, his death cry, each found (the sound's own samples, scaled by
// where it is heard from, give a normalised correlation near 1; another sound or silence far
// less), each above -40 dBFS, and under each voice the bullet's thud on the body, found in what
// is left once the voice is taken away (the victim's own, heavier thud of the kill is not in it:
// that one is his alone). A frame's command holds the trigger for the whole frame, which a loaded
// machine makes long: the automatic rifle fired two or three shots a tap there, whose pains and
// thuds came in one snapshot with the cry.
namespace {

// A loaded sound's samples as its source holds them (16-bit mono, as hexadecimal text).
std::vector<double> LoadedSoundSamples(const std::string& name) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/sound/" + name + ".json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> out;
  const size_t at = text.find("\"hex\": \"");
  if (at == std::string::npos) return out;
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = at + 8; i + 3 < text.size() && text[i] != '"'; i += 4) {
    const int lo = nibble(text[i]) << 4 | nibble(text[i + 1]);
    const int hi = nibble(text[i + 2]) << 4 | nibble(text[i + 3]);
    out.push_back(static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo)) / 32768.0);
  }
  return out;
}

// The sum of the six channels: a sound placed anywhere is the same samples on each, scaled.
std::vector<double> MonoSum(const sndtest::DiskCapture& c) {
  std::vector<double> m(c.Frames());
  for (size_t i = 0; i < m.size(); i++)
    for (int ch = 0; ch < 6; ch++) m[i] += c.At(i, ch);
  return m;
}

// Where sounds begin: the first sample above -60 dBFS after at least 50 ms below it.
std::vector<size_t> Onsets(const std::vector<double>& m) {
  std::vector<size_t> out;
  size_t quiet = 2400;
  for (size_t i = 0; i < m.size(); i++) {
    if (std::fabs(m[i]) < 1e-3) {
      quiet++;
    } else {
      if (quiet >= 2400) out.push_back(i);
      quiet = 0;
    }
  }
  return out;
}

struct SoundMatch {
  double correlation = 0.0;  // the best normalised correlation
  size_t at = 0;             // where the sound starts there
};

// The sound's best match starting within 60 ms of an onset.
SoundMatch FindSound(const std::vector<double>& m, const std::vector<size_t>& onsets, const std::vector<double>& t) {
  SoundMatch best;
  double tt = 0.0;
  for (const double v : t) tt += v * v;
  if (t.empty() || tt <= 0.0) return best;
  std::vector<double> prefix(m.size() + 1, 0.0);
  for (size_t i = 0; i < m.size(); i++) prefix[i + 1] = prefix[i] + m[i] * m[i];
  for (const size_t onset : onsets) {
    const size_t from = onset > 2880 ? onset - 2880 : 0;
    for (size_t lag = from; lag <= onset + 2880 && lag + t.size() <= m.size(); lag++) {
      const double mm = prefix[lag + t.size()] - prefix[lag];
      if (mm <= 0.0) continue;
      double mt = 0.0;
      for (size_t i = 0; i < t.size(); i++) mt += m[lag + i] * t[i];
      const double r = mt / std::sqrt(mm * tt);
      if (r > best.correlation) {
        best.correlation = r;
        best.at = lag;
      }
    }
  }
  return best;
}

// The capture without a sound found in it: its best fit in scale at that place taken away, so
// that a sound heard under it may be found in what is left.
std::vector<double> Without(std::vector<double> m, const std::vector<double>& t, size_t at) {
  double mt = 0.0, tt = 0.0;
  for (size_t i = 0; i < t.size() && at + i < m.size(); i++) {
    mt += m[at + i] * t[i];
    tt += t[i] * t[i];
  }
  const double scale = tt > 0.0 ? mt / tt : 0.0;
  for (size_t i = 0; i < t.size() && at + i < m.size(); i++) m[at + i] -= scale * t[i];
  return m;
}

}  // namespace

TEST(EngineWarSoundRunTest, TheKillerHearsThePainOfAHitLivedThroughAndTheDeathCryOfTheKill) {
  const std::vector<double> pain = LoadedSoundSamples("q7_pain_tone");
  const std::vector<double> death = LoadedSoundSamples("q7_death_tone");
  const std::vector<double> thud = LoadedSoundSamples("q7_hit_flesh_tone");
  const std::vector<double> ownThud = LoadedSoundSamples("q7_hit_flesh_fatal_tone");
  ASSERT_FALSE(pain.empty());
  ASSERT_FALSE(death.empty());
  ASSERT_FALSE(thud.empty());
  const DeviceFile device("q7_war_kill_sound");
  const std::string& file = device.file;
  const auto waitFrames = [&](size_t more) { return device.WaitFrames(more); };
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_war_weapon",
                                                  "q7_semirifle_mp", "+set", "scr_player_health", "400"},
                                          "mp_testmap");
  ASSERT_NE(server, nullptr);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const q7test::EngineBuild hearing = device.Hearing();
  EngineProcess killer("killer", {"+set", kMusicMuted, "1", "+connect", address, "+unattended"},
                       q7test::EngineStdout::kFile, {}, hearing);
  ASSERT_TRUE(killer.Started());
  ASSERT_TRUE(q7test::WaitUntil([&] { return Arrivals(killer.Stdout()) >= 1; }, q7test::kEngineStartPatienceMs, 100))
      << killer.Stdout() << killer.Stderr();
  EngineProcess victim("victim", {"+connect", address, "+unattended"});
  ASSERT_TRUE(victim.Started());
  ASSERT_TRUE(q7test::WaitUntil([&] { return Arrivals(killer.Stdout()) >= 2; }, q7test::kEngineStartPatienceMs, 100))
      << killer.Stdout() << victim.Stderr();
  ASSERT_TRUE(waitFrames(48 * 1500));
  // Taps (a press and a release the next moment: one frame's command) until the kill, each once
  // the last one's sound has reached the device and 100 ms of quiet after it: a loaded engine
  // that stalls and then reads two taps at once would fire them a few frames apart, the second's
  // voice starting in the first's, where no onset is seen. A tap heard not at all (a miss) is
  // followed by the next after 3 s.
  const auto killed = [&] { return killer.Stdout().find("[killicondied]") != std::string::npos; };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!killed() && std::chrono::steady_clock::now() < until && killer.Running() && victim.Running()) {
    const size_t tapFrom = device.Frames();
    killer.Send("+attack");
    killer.Send("-attack");
    q7test::WaitUntil([&] { return killed() || device.HeardThenQuiet(tapFrom, 4800); }, 3000, 20);
  }
  ASSERT_TRUE(killed()) << killer.Stdout();
  // The death cry's 0.8 s reach the device.
  ASSERT_TRUE(waitFrames(48 * 1500));
  EXPECT_EQ(victim.Quit(q7test::kEngineQuitPatienceMs), 0) << victim.Stderr();
  EXPECT_EQ(killer.Quit(q7test::kEngineQuitPatienceMs), 0) << killer.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0);

  sndtest::DiskCapture capture;
  ASSERT_TRUE(capture.Read(file, 6, false));
  const std::vector<double> m = MonoSum(capture);
  const std::vector<size_t> onsets = Onsets(m);
  ASSERT_FALSE(onsets.empty()) << "the capture is silent";
  const SoundMatch heardPain = FindSound(m, onsets, pain);
  const SoundMatch heardDeath = FindSound(m, onsets, death);
  // The bullet's thud under each voice: the first hit's with the pain, the kill's with the cry.
  const SoundMatch thudOfHit = FindSound(Without(m, pain, heardPain.at), {heardPain.at}, thud);
  const std::vector<double> withoutCry = Without(m, death, heardDeath.at);
  const SoundMatch thudOfKill = FindSound(withoutCry, {heardDeath.at}, thud);
  // The victim's own heavier thud of the killing shot is his alone.
  const SoundMatch ownThudOfKill = FindSound(withoutCry, {heardDeath.at}, ownThud);
  // The loudest speaker while each sound plays.
  const auto loudest = [&](const SoundMatch& s, size_t length) {
    const std::array<double, 6> db = PeakDb(capture, s.at, s.at + length);
    return *std::max_element(db.begin(), db.end());
  };
  const auto describe = [&](const char* name, const SoundMatch& s, size_t length) {
    char text[96];
    std::snprintf(text, sizeof(text), " %s %.2f at %.2f s, %.1f dBFS;", name, s.correlation,
                  static_cast<double>(s.at) / 48000.0, loudest(s, length));
    return std::string(text);
  };
  SCOPED_TRACE(std::to_string(onsets.size()) + " onsets;" + describe("pain", heardPain, pain.size()) +
               describe("death", heardDeath, death.size()) + describe("thud of the hit", thudOfHit, thud.size()) +
               describe("thud of the kill", thudOfKill, thud.size()) +
               describe("the victim's own thud", ownThudOfKill, ownThud.size()));
  // The two voices are alike: the pain correlates about 0.56 with the cry. A voice heard with its
  // thud gives 0.9 and more.
  EXPECT_GT(heardPain.correlation, 0.75) << "the pain";
  EXPECT_GT(heardDeath.correlation, 0.9) << "the death cry";
  EXPECT_GT(loudest(heardPain, pain.size()), -40.0);
  EXPECT_GT(loudest(heardDeath, death.size()), -40.0);
  EXPECT_GE(heardDeath.at, heardPain.at + pain.size()) << "the death cry comes with a later shot";
  // What the voice leaves holds the thud whole (seen 0.98 and more); another noise of the same
  // colour, the victim's own thud, gives about 0.2.
  EXPECT_GT(thudOfHit.correlation, 0.9) << "the bullet's thud with the pain";
  EXPECT_GT(thudOfKill.correlation, 0.9) << "the killing bullet's thud with the cry";
  EXPECT_LT(ownThudOfKill.correlation, 0.4) << "the victim's own thud is his alone";
}
