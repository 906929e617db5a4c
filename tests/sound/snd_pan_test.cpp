/*
 * Checks the speaker gains written for a mono source (six) and a stereo source (twelve, the left
 * lane's six first). Each table row pairs a direction with the gains wanted; a loop pans it into a
 * buffer of garbage and ExpectGains compares the two. The last test compares the two stereo
 * functions with each other. In the directions x points ahead, y left and z up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sound/snd_pan.h"

namespace {

// Gains in the mixer's order FL FR C LFE BL BR (and again for a stereo source's right lane).
constexpr float kVolume = 0.5f;
const float kCos45 = float(std::cos(M_PI / 4));
// Decibels become amplitude as 10^(dB/20), so -3 dB is about 0.7079 while cos 45° is 0.7071. Even
// at half volume the gap exceeds the tolerance of 1e-6, so the two can't stand in for each other.
const float kMinus3dB = float(std::pow(10.0, -3.0 / 20));
const float kMinus6dB = float(std::pow(10.0, -6.0 / 20));
const float kMinus9dB = float(std::pow(10.0, -9.0 / 20));

// A wrong gain doesn't end the loop, so one run reports them all; in a stereo row gain 7 is the
// right lane's FR (6 + 1).
void ExpectGains(const float* got, const float* want, int count, const char* what) {
  for (int i = 0; i < count; i++) EXPECT_NEAR(got[i], want[i], 1e-6f) << what << ", gain " << i;
}

TEST(SndPan, AMonoSourceReachesTheSpeakersItFaces) {
  struct Case {
    const char* what;
    float direction[3];
    float gains[6];
  };
  const float c = kCos45 * kVolume, up = kMinus3dB * kVolume;
  const Case cases[] = {
      {"ahead", {1, 0, 0}, {c, c, 0, 0, 0, 0}},
      {"ahead, far away", {250, 0, 0}, {c, c, 0, 0, 0, 0}},
      {"left", {0, 1, 0}, {c, 0, 0, 0, c, 0}},
      {"behind right", {-1, -1, 0}, {0, 0, 0, 0, 0, kVolume}},
      {"above: every speaker at the spread level", {0, 0, 1}, {up, up, 0, 0, up, up}},
      {"below likewise", {0, 0, -3}, {up, up, 0, 0, up, up}},
      {"no direction", {0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    float gains[6];
    std::memset(gains, 0x7f, sizeof(gains));  // every gain is written
    SND_PanMono(k.direction, gains, kVolume);
    ExpectGains(gains, k.gains, 6, k.what);
  }
}

TEST(SndPan, StereoLanesSitEitherSideOfTheSource) {
  const float lane = kMinus3dB * kVolume;
  struct Case {
    const char* what;
    float direction[3];
    float spreadDegrees;  // < 0: the fixed variant
    float gains[12];
  };
  // Midway between two speakers a lane gives each 0.7071 × 0.5 × 0.5012, about 0.177. The same
  // figure serves as `wide`, where both lanes meet midway between BL and BR.
  const float c0 = kCos45 * kVolume * kMinus3dB * kMinus3dB;  // lanes on the source, both -3 dB
  const float wide = kCos45 * kVolume * kMinus3dB * kMinus3dB;
  const Case cases[] = {
      {"fixed, ahead: left lane to FL, right lane to FR", {1, 0, 0}, -1.0f,
       {lane, 0, 0, 0, 0, 0, 0, lane, 0, 0, 0, 0}},
      {"fixed, above: every speaker at -9 dB", {0, 0, 1}, -1.0f,
       {kMinus9dB * lane, kMinus9dB * lane, 0, 0, kMinus9dB * lane, kMinus9dB * lane,
        kMinus9dB * lane, kMinus9dB * lane, 0, 0, kMinus9dB * lane, kMinus9dB * lane}},
      {"no spread: both lanes on the source", {1, 0, 0}, 0.0f, {c0, c0, 0, 0, 0, 0, c0, c0, 0, 0, 0, 0}},
      {"no spread, above: -6 dB", {0, 0, 1}, 0.0f,
       {kMinus6dB * kVolume * kMinus3dB * kMinus3dB, kMinus6dB * kVolume * kMinus3dB * kMinus3dB, 0, 0,
        kMinus6dB * kVolume * kMinus3dB * kMinus3dB, kMinus6dB * kVolume * kMinus3dB * kMinus3dB,
        kMinus6dB * kVolume * kMinus3dB * kMinus3dB, kMinus6dB * kVolume * kMinus3dB * kMinus3dB, 0, 0,
        kMinus6dB * kVolume * kMinus3dB * kMinus3dB, kMinus6dB * kVolume * kMinus3dB * kMinus3dB}},
      {"180 either side: both lanes behind", {1, 0, 0}, 180.0f,
       {0, 0, 0, 0, wide, wide, 0, 0, 0, 0, wide, wide}},
      {"wider than 180 stays at 180", {1, 0, 0}, 250.0f,
       {0, 0, 0, 0, wide, wide, 0, 0, 0, 0, wide, wide}},
  };
  for (const Case& k : cases) {
    float gains[12];
    // These bytes make each float about 3.4e38, so a gain left unwritten fails even where 0 is
    // wanted.
    std::memset(gains, 0x7f, sizeof(gains));
    if (k.spreadDegrees < 0.0f)
      SND_PanStereo(k.direction, gains, kVolume);
    else
      SND_PanStereoSpread(k.direction, gains, k.spreadDegrees, kVolume);
    ExpectGains(gains, k.gains, 12, k.what);
  }
}

TEST(SndPan, ASpreadOf45IsTheFixedStereoPan) {
  // Ahead, two slanted directions and straight up; the gains must be equal exactly, not just
  // within a tolerance.
  const float directions[][3] = {{1, 0, 0}, {0.3f, -0.8f, 0.2f}, {-1, 0.5f, -0.4f}, {0, 0, 1}};
  for (const auto& d : directions) {
    float fixed[12], spread[12];
    SND_PanStereo(d, fixed, 0.7f);
    SND_PanStereoSpread(d, spread, 45.0f, 0.7f);
    for (int i = 0; i < 12; i++) EXPECT_EQ(spread[i], fixed[i]) << i;
  }
}

}  // namespace
