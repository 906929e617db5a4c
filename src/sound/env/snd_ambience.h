#pragma once
// Dynamic ambience: components loop or fire one-shots at random around a centre; an ambience is
// a named set of up to eight. They play from world emitters (active while the listener is inside
// their radius) and as the local client's listener ambiences (mixed in by a weight). The
// definitions come from the sound tables' "dynamic_component" and "dynamic_ambience_names"
// sections. Main thread only.

#include <cstdint>

struct SndAlias;
struct SndAliasList;
struct StringTable;

constexpr int SND_MAX_AMBIENT_COMPONENTS = 64;
constexpr int SND_MAX_AMBIENCES = 64;
constexpr int SND_MAX_AMBIENCE_PARTS = 8;
constexpr int SND_MAX_AMBIENT_EMITTERS = 128;
constexpr int SND_MAX_LISTENER_AMBIENCES = 2;
constexpr int SND_MAX_AMBIENT_SOUNDS = 32;
// The ambient sound records play on entity numbers 3328..3359.
constexpr uint32_t SND_AMBIENT_FIRST_ENTITY = 3328;
constexpr int32_t SND_AMBIENT_FADE_MS = 1000;

enum SndAmbientState : uint32_t { SND_AMBIENT_FREE = 0, SND_AMBIENT_ACTIVE = 1, SND_AMBIENT_DORMANT = 2 };

struct SndAmbientComponent {
  uint32_t name;  // script string
  SndAliasList* aliasList;
  float distanceMin, distanceMax;
  float bearingMin, bearingMax;  // degrees; a maximum not above 0 means all around
  uint32_t firstDelayMin, firstDelayMax;  // ms
  uint32_t intervalMin, intervalMax;      // ms
};

struct SndAmbience {
  uint32_t name;  // script string
  uint32_t components[SND_MAX_AMBIENCE_PARTS];
  uint32_t componentCount;
};

struct SndAmbientSound;

struct SndAmbientComponentState {
  int32_t countdown;  // ms
  SndAmbientSound* sound;  // the looping record
};

struct SndAmbientInstance {
  uint32_t state;
  SndAmbience* ambience;
  uint32_t world;  // 1 emitter, 0 listener ambience
  float weight;
  float position[3];
  float radiusSq;
  uint32_t key;  // script string, 0 none
  SndAmbientComponentState components[SND_MAX_AMBIENCE_PARTS];
};

struct SndAmbientSound {
  uint32_t inUse;
  uint32_t entityNumber;
  float position[3];
  int32_t voice;
  int32_t fadeOutMs;
  const SndAlias* alias;
  SndAmbientInstance* instance;  // null once orphaned
  SndAmbientComponentState* componentState;
  SndAmbientSound* prev;
  SndAmbientSound* next;
};

// Everything cleared: tables, emitters, listener ambiences (their script strings let go) and
// the 32 sound records.
void SND_InitAmbience();
// Local client 0 only: the components and ambiences of the defaults table.
void SND_LoadDefaultAmbience(int localClient);
// The map sound table's reader calls this on the row after "dynamic_ambience_names": the
// table's first component section, then the ambience section from row; the row it ended on.
int SND_LoadMapAmbience(const StringTable* table, int row);
// Local client 0 only: the same at the client game's shutdown.
void SND_ShutdownAmbience(int localClient);

// With a key an emitter exists once; no free emitter or an unknown name: nothing.
void SND_AddAmbientEmitter(uint32_t ambienceName, const float position[3], float radius, uint32_t key);
void SND_AddAmbientEmitterByName(const char* ambienceName, const float position[3], float radius, const char* key);
void SND_RemoveAmbientEmitter(uint32_t key);
// An ambience already playing only changes its weight.
void SND_StartListenerAmbience(int localClient, uint32_t ambienceName, float weight);
void SND_StopListenerAmbience(int localClient, uint32_t ambienceName);
// The instance's looping sounds fade out over a second; its states are cleared.
void SND_StopInstanceSounds(SndAmbientInstance* instance);

// Once per sound frame.
void SND_UpdateAmbience(float msec);
// A one-shot's voice ended: its record is freed.
void SND_OnAmbientSoundEnded(int32_t durationMs, uint64_t record);
// Sound record index's position and an identity axis; false outside 0..31.
bool SND_GetAmbientSoundOrigin(int index, float origin[3], float axis[3][3]);

// Tests read the tables and records.
int SND_GetAmbientComponentCount();
const SndAmbientComponent* SND_GetAmbientComponent(int i);
int SND_GetAmbienceCount();
const SndAmbience* SND_GetAmbience(int i);
const SndAmbientInstance* SND_GetAmbientEmitter(int i);
const SndAmbientInstance* SND_GetListenerAmbience(int i);
const SndAmbientSound* SND_GetAmbientSound(int i);
