#pragma once
// Speaker maps: how much of each source channel goes to which of the six outputs, fixed or
// turned by the sound's bearing; and panning a source by angle.

#include <cstdint>

// The alias's 328-byte record: mode byte at 0 (0 fixed, 1 turned by the world, 2 by the
// voice's entity), name at 8, four maps of 76 bytes from 24 (mono, mono surround, stereo,
// stereo surround); a map is a count byte and up to six 12-byte entries from its byte 4.
constexpr uint32_t SND_SPEAKER_MAPS_OFFSET = 24;
constexpr uint32_t SND_SPEAKER_MAP_BYTES = 76;
constexpr int SND_SPEAKER_MAP_ENTRIES = 6;

struct SndSpeakerMapEntry {
  uint8_t channel;
  uint8_t levelCount;
  uint8_t bytes2[2];
  float levels[2];
};
static_assert(sizeof(SndSpeakerMapEntry) == 12);

// The map of the alias's record for a sound of that many channels on the surround mix.
const uint8_t* SND_GetAliasSpeakerMap(const uint8_t* maps, uint32_t channels);
// map null: the voice has no map (all its map gains are 0).
void SND_SetVoiceSpeakerMap(int voice, const uint8_t* map, bool setLevels, float level);
void SND_BuildSpeakerMapGains(int voice, float* gains, int count);
void SND_BlendSpeakerMap(int voice, float weight, float floor, float* gains, int count);
void SND_ApplySpeakerMap(int voice);
// Adds one source at angle (radians, 0 ahead, growing to the right) into six speaker gains.
void SND_PanByAngle(float angle, float gain, float gains[6]);
float SND_GetDryLevel(const struct SndAlias* alias);
float SND_GetWetLevel(const struct SndAlias* alias);
// 1 - (1 - level) × amount.
float SND_BlendLevel(float amount, float level);
// How far the point lies from near towards far as seen from the listener, 0..1 (by the largest
// distance when the listener is not active).
float SND_DistanceFraction(const float point[3], float nearDist, float farDist);
