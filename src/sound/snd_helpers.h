#pragma once
// Small game-side services: the queue of world sounds asked for from other threads, the list of
// the nearest entity sounds of a client-game frame, the bullet fly-by bands and shuffle bags,
// the ambience texts of the game script, the listener's distances, the speaker angles and a
// few accessors over voices and bus filters.

#include <cstdint>

struct SndAliasList;
struct SndAlias;
struct SndFade;

constexpr int SND_MAX_QUEUED_WORLD_SOUNDS = 64;
constexpr int SND_MAX_NEAREST_SOUNDS = 32;
constexpr int SND_FLYBY_KINDS = 3;
constexpr uint32_t SND_FLYBY_BAG_SIZE = 128;
constexpr int SND_AMBIENCE_INFO_COUNT = 2;
constexpr int SND_AMBIENCE_INFO_SIZE = 1016;
constexpr uint32_t SND_NO_BUS = 0xFFFFFFFFu;

struct SndAmbienceInfo {
  char text[SND_AMBIENCE_INFO_SIZE];
  uint32_t sequence;
};

// Start-up: the fly-by values, empty bags, empty ambience texts, no nearest or queued sounds.
void SND_InitHelpers();

struct SndQueuedWorldSound {
  SndAliasList* list;
  float origin[3];
  float volume;
  float pitch;
};

// Any thread; a full queue drops the sound.
void SND_QueueWorldSound(SndAliasList* list, const float origin[3], float volume, float pitch);
// The sounds queued so far this frame, left in the queue; returns their count.
int SND_CopyQueuedWorldSounds(SndQueuedWorldSound* out);
// End of the sound frame: plays what was queued (only with an active listener).
void SND_PlayQueuedWorldSounds();

// Keeps the 32 nearest of the sounds offered in a client-game frame, nearest first.
void SND_AddNearestSound(const SndAlias* alias, uint32_t entity, const float origin[3]);
void SND_PlayNearestSounds();
void SND_ClearNearestSounds();
int SND_GetNearestSoundCount();
// The entity of listed sound i, nearest first; tests read the order through it.
uint32_t SND_GetNearestSoundEntity(int i);

// 0..2 the band limits, 3..5 the lengths; 0 outside.
float SND_GetFlybyBand(int i);
void SND_SetFlybyBands(const float limits[3]);
void SND_SetFlybyLengths(const float lengths[3]);
// Counts above the bag's size are clamped to it.
void SND_SetFlybyCounts(const uint32_t counts[3]);
void SND_ResetFlybyBags();
uint32_t SND_GetFlybyCount(int kind);
float SND_GetFlybyLength(int kind, float distance);
// A shuffle bag: every index of the kind once before any repeats.
uint32_t SND_PickFlybyIndex(int kind);
// The game's distance table: the fly-by values (entry 2 the widest band).
float SND_GetDistanceTableEntry(int index);

const SndAmbienceInfo* SND_GetAmbienceInfo(int i);
// A text too long for the record is cut and terminated.
void SND_SetAmbienceInfo(int i, const char* text);
int SND_PickAmbienceInfoSlot();

// "lowpass" 0 .. "bandpass" 5, case ignored; 6 for anything else.
int32_t SND_FilterTypeFromName(const char* name);
// The six speaker angles in radians, in gain order (the LFE's is never used).
const float* SND_GetSpeakerAngles();
bool SND_HasActiveListener();
// Squared distance from the listener, or the largest float when it is not active.
float SND_ListenerDistanceSq(const float point[3]);
// The one listener: 0, and the squared distance above when outDistSq is given.
int32_t SND_NearestListener(const float point[3], float* outDistSq);
// The occlusion a voice is heard with: 0 without an entity or for a 2-D alias; the world's
// voices (entity 2046) keep their own.
float SND_GetVoiceOcclusion(int voice);
bool SND_IsVoiceOccluded(int voice);
// Current and target at value, rate 1, range 0; progress and the curve flag stay.
void SND_InitFade(SndFade* fade, float value);
bool SND_IsBusFilterEnabled();
// Both stages of that alternative off on every bus.
void SND_DisableBusFilterAlternative(int alternative);
void SND_SetBusFilterStage1(uint32_t bus, int alternative, uint32_t type, float gain, float frequency, float q);
// Stage 0 of alternative 0 set, stage 0 of alternative 1 off.
void SND_SetBusFilterMain(uint32_t bus, float frequency, uint32_t type, float gain, float q);
