/*
 * Turns a voice's speaker map into gains for six output channels and supplies the dry and wet
 * sends that go with them. SND_SetVoiceSpeakerMap copies a map into s_maps, which is indexed like
 * g_snd.voices. SND_BuildSpeakerMapGains later reads that copy, either as fixed levels or turned
 * by a bearing and spread with SND_PanByAngle. The apply and blend calls build on its result, so
 * the map must be set before them.
 */
#include "sound/snd_speaker_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_alias.h"
#include "sound/snd_client_game.h"
#include "sound/snd_helpers.h"
#include "sound/snd_voice.h"

namespace {

constexpr uint32_t SND_DVAR_REVERB_ON = 0xA4C52B30u;
constexpr float SND_TWO_PI = 6.28318530717958647692f;
constexpr float SND_HALF_PI = 1.57079632679489661923f;

struct SndVoiceSpeakerMap {
  SndSpeakerMapEntry entries[SND_SPEAKER_MAP_ENTRIES];
  int count;
};
SndVoiceSpeakerMap s_maps[SND_MAX_VOICES];

float SND_Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The map's bearing: the entity's (or the world's) forward axis against the listener's axes.
float SND_SpeakerMapBearing(int voice, uint8_t mode) {
  const SndVoice& v = g_snd.voices[voice];
  // Mode 1, or a voice without an entity, follows the world's axes; otherwise the voice's entity
  // is used.
  const int entity = mode == 1 || v.entityNumber == SND_NO_ENTITY ? static_cast<int>(SND_WORLD_ENTITY)
                                                                  : static_cast<int>(v.entityNumber);
  float origin[3], axis[3][3];
  const bool placed = entity == static_cast<int>(SND_WORLD_ENTITY) ? g_sndClientGame.entityOriginAndAxis(0, entity, origin, axis)
                                                                   : g_sndClientGame.soundEntityPosition(entity, origin, axis);
  if (!placed) return 0.0f;
  const float forward = SND_Dot(axis[0], g_snd.listener.axis[0]);
  const float side = -SND_Dot(axis[0], g_snd.listener.axis[1]);
  // The zero case is handled apart because atan2 can answer pi for signed zeros. Otherwise, a
  // forward axis in line with the listener's gives 0.
  return forward == 0.0f && side == 0.0f ? 0.0f : std::atan2(side, forward);
}

}  // namespace

const uint8_t* SND_GetAliasSpeakerMap(const uint8_t* maps, uint32_t channels) {
  return static_cast<const uint8_t*>(
      SND_SelectOutputBlock(maps + SND_SPEAKER_MAPS_OFFSET, SND_SPEAKER_MAP_BYTES, channels <= 1 ? 1 : 2));
}

void SND_SetVoiceSpeakerMap(int voice, const uint8_t* map, bool setLevels, float level) {
  SndVoiceSpeakerMap& m = s_maps[voice];
  // Clearing first means a null map leaves no entries, and entries beyond the count have no
  // levels.
  m = SndVoiceSpeakerMap{};
  if (!map) return;
  // The count is in byte 0 and the entries begin at byte 4. The limits here keep later loops
  // inside the entry array and the two rows of gains.
  m.count = std::min<int>(map[0], SND_SPEAKER_MAP_ENTRIES);
  std::memcpy(m.entries, map + 4, sizeof(SndSpeakerMapEntry) * static_cast<size_t>(m.count));
  for (SndSpeakerMapEntry& e : m.entries) e.levelCount = std::min<uint8_t>(e.levelCount, 2);
  if (setLevels)
    for (int k = 0; k < m.entries[3].levelCount; k++) m.entries[3].levels[k] = level;
}

void SND_BuildSpeakerMapGains(int voice, float* gains, int count) {
  std::fill(gains, gains + count, 0.0f);
  const SndVoiceSpeakerMap& m = s_maps[voice];
  const SndAlias* alias = g_snd.voices[voice].alias;
  const uint8_t mode = alias && alias->speakermap ? alias->speakermap[0] : 0;
  if (mode == 0) {
    for (int i = 0; i < m.count; i++) {
      const SndSpeakerMapEntry& e = m.entries[i];
      for (int k = 0; k < e.levelCount; k++) {
        // Gains are laid out as six channels for each level index: level 1 on channel 2 lands at
        // 8.
        const int at = k * 6 + e.channel;
        if (e.channel < 6 && at < count) gains[at] = e.levels[k];
      }
    }
    return;
  }
  float row[2][6] = {};
  const float bearing = SND_SpeakerMapBearing(voice, mode);
  for (int i = 0; i < m.count; i++) {
    const SndSpeakerMapEntry& e = m.entries[i];
    if (e.channel >= 6) continue;
    for (int k = 0; k < e.levelCount; k++) {
      // Channel 3 belongs to no panning sector, so its level is added unturned.
      if (e.channel == 3)
        row[k][3] += e.levels[k];
      else
        SND_PanByAngle(bearing + SND_GetSpeakerAngles()[e.channel], e.levels[k], row[k]);
    }
  }
  float largest = 0.0f;
  for (const auto& r : row)
    for (float g : r) largest = std::max(largest, g);
  // Panned entries can add up on one channel. Scaling all by the same factor keeps the balance: a
  // peak of 1.25 gives 0.8. Quiet maps are not raised.
  const float scale = largest > 1.0f ? 1.0f / largest : 1.0f;
  for (int i = 0; i < count && i < 12; i++) gains[i] = row[i / 6][i % 6] * scale;
}

void SND_BlendSpeakerMap(int voice, float weight, float floor, float* gains, int count) {
  // floor keeps a minimum share of the map: at weight 0.75 it gets 0.25, or 0.5 if floor is 0.5.
  const float m = std::max(floor, 1.0f - weight);
  if (weight >= 1.0f && m <= 0.0f) return;
  float mapGains[12];
  SND_BuildSpeakerMapGains(voice, mapGains, std::min(count, 12));
  for (int i = 0; i < count && i < 12; i++) gains[i] = mapGains[i] * m + gains[i] * weight;
}

void SND_ApplySpeakerMap(int voice) {
  float gains[12];
  SND_BuildSpeakerMapGains(voice, gains, 12);
  const SndAlias* alias = g_snd.voices[voice].alias;
  const float dry = SND_GetDryLevel(alias);
  const float wet = SND_GetWetLevel(alias);
  SND_SetVoiceGains(voice, gains, dry, dry, wet, wet);
}

// Adds to gains rather than setting them, so several sources can share a row; the caller must zero
// it first.
void SND_PanByAngle(float angle, float gain, float gains[6]) {
  float a = std::fmod(angle, SND_TWO_PI);
  if (a < 0.0f) a += SND_TWO_PI;
  static const struct {
    float from, to;
    int first, second;
  } kSectors[] = {{0.0f, 45.0f, 2, 1}, {45.0f, 135.0f, 1, 5}, {135.0f, 225.0f, 5, 4},
                  {225.0f, 315.0f, 4, 0}, {315.0f, 360.0f, 0, 2}};
  const float degrees = a * (180.0f / 3.14159265358979323846f);
  for (const auto& s : kSectors) {
    // The last sector takes whatever remains, including an angle that rounding has put at 360
    // degrees.
    if (degrees >= s.to && s.to != 360.0f) continue;
    // The position in the sector becomes a quarter turn, so the squares of cosine and sine keep
    // the power constant: 90 degrees is halfway from 45 to 135 and gives channels 1 and 5 about
    // 0.707 each.
    const float x = (degrees - s.from) / (s.to - s.from) * SND_HALF_PI;
    gains[s.first] += std::clamp(std::cos(x) * gain, 0.0f, 1.0f);
    gains[s.second] += std::clamp(std::sin(x) * gain, 0.0f, 1.0f);
    return;
  }
}

float SND_GetDryLevel(const SndAlias* alias) {
  if (alias && (alias->flags & SND_ALIAS_FULL_DRY_LEVEL)) return 1.0f;
  return g_snd.reverbLevels[g_snd.currentReverbLevel].dryCurrent;
}

float SND_GetWetLevel(const SndAlias* alias) {
  const Dvar* on = Dvar_FindByHash(SND_DVAR_REVERB_ON);
  // A missing dvar counts as reverb off.
  if (!on || !Dvar_GetBool(on)) return 0.0f;
  float wet = g_snd.reverbLevels[g_snd.currentReverbLevel].wetCurrent;
  if (alias && (alias->flags & SND_ALIAS_REVERB_WET_OVERRIDE)) wet *= alias->reverbwetmixoverride;
  return std::clamp(wet, 0.0f, 4.0f);
}

// An amount of 0 gives 1 and an amount of 1 gives level; 0.5 with level 0.4 gives 0.7.
float SND_BlendLevel(float amount, float level) { return 1.0f - (1.0f - level) * amount; }

float SND_DistanceFraction(const float point[3], float nearDist, float farDist) {
  const float d = std::sqrt(SND_ListenerDistanceSq(point));
  // Nearly equal distances become a step, which avoids dividing by almost nothing.
  if (std::fabs(nearDist - farDist) < 0.01f) return nearDist > d ? 0.0f : 1.0f;
  const float lo = std::min(nearDist, farDist), hi = std::max(nearDist, farDist);
  const float t = std::clamp((std::clamp(d, lo, hi) - lo) / (hi - lo), 0.0f, 1.0f);
  // The result is 0 at nearDist and 1 at farDist even if they are swapped: at distance 200, 100 to
  // 500 gives 0.25 and 500 to 100 gives 0.75.
  return farDist > nearDist ? t : 1.0f - t;
}
