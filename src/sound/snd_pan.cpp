#include "sound/snd_pan.h"

#include <algorithm>
#include <cmath>

#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "sound/snd_mix_kernels.h"
#include "sound/snd_types.h"

namespace {

constexpr float SND_PAN_PI = 3.1415927f;
constexpr int SND_PAN_SPEAKERS = 4;
// FL, FR, BL, BR and where each sits in a six-gain set.
constexpr int kSpeakerOutput[SND_PAN_SPEAKERS] = {0, 1, 4, 5};
constexpr float kSpeakerDegrees[SND_PAN_SPEAKERS] = {45.0f, 315.0f, 135.0f, 225.0f};
// A lane's direction per speaker: the speaker turned by -45 (left lane) or +45 (right lane).
constexpr float kLeftLaneDegrees[SND_PAN_SPEAKERS] = {0.0f, 270.0f, 90.0f, 180.0f};
constexpr float kRightLaneDegrees[SND_PAN_SPEAKERS] = {90.0f, 0.0f, 180.0f, 270.0f};

// Decibels to a gain; what would be below the mixer's silence is 0.
float SND_PanGainFromDb(float db) {
  const float g = std::pow(10.0f, db / 20.0f);
  return g < SND_MIX_SILENT_GAIN ? 0.0f : g;
}

float SND_PanClamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

struct SndPanVector {
  float x, y;
};

SndPanVector SND_PanVectorAt(float degrees) {
  const float a = degrees * SND_PAN_PI / 180.0f;
  return {std::cos(a), std::sin(a)};
}

struct SndPanLevels {
  float mono, stereo, lane;  // the spread levels of mono and fixed stereo, the stereo lane level
  // The fixed directions: the speakers, and each speaker's left and right lanes.
  SndPanVector speaker[SND_PAN_SPEAKERS], left[SND_PAN_SPEAKERS], right[SND_PAN_SPEAKERS];
};

const SndPanLevels& SND_PanLevelsOnce() {
  static const SndPanLevels levels = [] {
    SndPanLevels l{SND_PanGainFromDb(-3.0f), SND_PanGainFromDb(-9.0f), SND_PanGainFromDb(-3.0f), {}, {}, {}};
    for (int k = 0; k < SND_PAN_SPEAKERS; k++) {
      l.speaker[k] = SND_PanVectorAt(kSpeakerDegrees[k]);
      l.left[k] = SND_PanVectorAt(kLeftLaneDegrees[k]);
      l.right[k] = SND_PanVectorAt(kRightLaneDegrees[k]);
    }
    return l;
  }();
  return levels;
}

struct SndPanDirection {
  float d[3];
  float up, down;  // the vertical parts, for the spread towards every speaker
};

SndPanDirection SND_PanDirection(const float direction[3]) {
  SndPanDirection p{{direction[0], direction[1], -direction[2]}, 0.0f, 0.0f};
  const float length = std::sqrt(p.d[0] * p.d[0] + p.d[1] * p.d[1] + p.d[2] * p.d[2]);
  if (length > 0.0f)
    for (float& c : p.d) c /= length;
  p.up = p.d[2];
  p.down = -p.d[2];
  return p;
}

float SND_PanOnto(const SndPanDirection& p, SndPanVector e) { return SND_PanClamp01(p.d[0] * e.x + p.d[1] * e.y); }

// A sound above or below reaches every speaker at least by its vertical part times spread.
float SND_PanRaise(const SndPanDirection& p, float g, float spread, float volume) {
  const float u = std::max(p.up * spread, 0.0f);
  const float w = std::max(p.down * spread, 0.0f);
  g = std::min(std::max(g, u), 1.0f);
  g = std::min(std::max(g, w), 1.0f);
  return g * volume;
}

void SND_PanLanes(const SndPanDirection& p, const SndPanVector* left, const SndPanVector* right, float spread,
                  float volume, float gains[12]) {
  std::fill(gains, gains + 12, 0.0f);
  for (int k = 0; k < SND_PAN_SPEAKERS; k++) {
    gains[kSpeakerOutput[k]] = SND_PanRaise(p, SND_PanOnto(p, left[k]), spread, volume);
    gains[6 + kSpeakerOutput[k]] = SND_PanRaise(p, SND_PanOnto(p, right[k]), spread, volume);
  }
}

float SND_PanWrapDegrees(float degrees) {
  if (degrees < 0.0f) degrees += 360.0f;
  if (degrees > 360.0f) degrees -= 360.0f;
  return degrees;
}

}  // namespace

void SND_PanMono(const float direction[3], float gains[6], float volume) {
  const SndPanDirection p = SND_PanDirection(direction);
  std::fill(gains, gains + 6, 0.0f);
  for (int k = 0; k < SND_PAN_SPEAKERS; k++)
    gains[kSpeakerOutput[k]] = SND_PanRaise(p, SND_PanOnto(p, SND_PanLevelsOnce().speaker[k]), SND_PanLevelsOnce().mono, volume);
}

void SND_PanStereo(const float direction[3], float gains[12], float volume) {
  const SndPanLevels& levels = SND_PanLevelsOnce();
  SND_PanLanes(SND_PanDirection(direction), levels.left, levels.right, levels.stereo, volume * levels.lane, gains);
}

void SND_PanStereoSpread(const float direction[3], float gains[12], float spreadDegrees, float volume) {
  // a = 45 - spread runs from 45 (no spread: both lanes on the direction) to -135 (180 apart
  // either side); t blends the spread level from -9 dB to -6 dB and the lane level to -3 dB.
  float a = 45.0f - spreadDegrees, t = 0.0f;
  if (!(a > -135.0f)) a = -135.0f;  // wider than 180 either side (or NaN): as wide as it goes
  if (a > 45.0f) {
    a = 45.0f;
    t = 1.0f;
  } else if (a > 0.0f) {
    t = a / 45.0f;
  } else if (a < -90.0f) {
    t = 1.0f - (a + 135.0f) / 45.0f;
  }
  const float spread = SND_PanGainFromDb(-6.0f * t - 9.0f * (1.0f - t));
  const float laneLevel = SND_PanGainFromDb(-3.0f * t);
  SndPanVector left[SND_PAN_SPEAKERS], right[SND_PAN_SPEAKERS];
  for (int k = 0; k < SND_PAN_SPEAKERS; k++) {
    left[k] = SND_PanVectorAt(SND_PanWrapDegrees(a + kLeftLaneDegrees[k]));
    right[k] = SND_PanVectorAt(SND_PanWrapDegrees(kRightLaneDegrees[k] - a));
  }
  SND_PanLanes(SND_PanDirection(direction), left, right, spread, volume * SND_PanLevelsOnce().lane * laneLevel,
               gains);
}

const ReverbPreset* SND_FindReverbPreset(const char* name) {
  if (!name || !*name) return nullptr;
  return static_cast<const ReverbPreset*>(DB_FindXAssetHeader(ASSET_TYPE_REVERBPRESET, name, 0));
}
