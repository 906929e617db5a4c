#pragma once
// What the sound system asks of the client game, handed in by the client game: where entities
// and the listener are, the sound context at a point, subtitles and the durations entities
// wait for, where the sound tables' sections start, and for the movement sounds the predicted
// state, the step tables and the client game's own ways of playing them.

#include <cstdint>

struct SndAlias;
struct SndAliasList;
struct SndContext;
struct Trajectory;

struct SndClientGameHooks {
  // Shows the alias's subtitle for at least the duration (nothing for 0).
  void (*showSubtitle)(int32_t durationMs, const SndAlias* alias);
  // The sound's duration handed to the client entity named in bits 16..31 of value.
  void (*entitySoundDuration)(int32_t durationMs, uint64_t value);
  // The predicted player's client number, view origin, axes and velocity; false without one.
  bool (*listenerView)(int localClient, int* clientNum, float origin[3], float axis[3][3], float velocity[3]);
  // An entity's placement (the world's for entity 2046); false for one that has none.
  bool (*entityOriginAndAxis)(int localClient, int entityNumber, float origin[3], float axis[3][3]);
  bool (*soundEntityPosition)(int entityNum, float* origin, float (*axis)[3]);
  bool (*soundEntityOrientation)(int localClient, int entityNum, float* origin, float (*axis)[3]);
  // The context of the first sound-zone volume that holds the point and names one, or null.
  SndContext* (*soundContextAtPoint)(const float point[3]);
  // A first cell that starts a section of a sound table.
  bool (*isSoundTableSection)(const char* cell);
  // Whether the first local client is the primary one and in the game: the listener's
  // ambiences play only then.
  bool (*listenerInGame)();
  // The level's step list of a prefix ("step_walk") for a foot (0 right, 1 left) and surface
  // (one out of range reads as the default's); null when the level has no such table.
  SndAliasList* (*stepSound)(const char* prefix, int foot, int surface);
  SndAliasList* (*gearSound)(const char* name);
  // The mantle row's alias list and its delay in seconds.
  SndAliasList* (*mantleSound)(int mantle);
  float (*mantleSoundDelay)(int mantle);
  // The predicted player's velocity; false without a predicted player.
  bool (*predictedVelocity)(int localClient, float velocity[3]);
  // The entity's trajectory and the server times of the current and the next snapshot; false
  // without both snapshots or the entity.
  bool (*entitySnapshotSpan)(int localClient, int entity, const Trajectory** pos, int32_t* from, int32_t* to);
  // The local view's water depth level, 0 dry .. 4 under water.
  int (*viewWaterLevel)(int localClient);
  void (*fadeEntitySound)(int localClient, int entity, const SndAliasList* list, int ms);
  int32_t (*playEntitySoundFlagged)(int localClient, int entity, const float* origin, SndAliasList* list, float volume,
                                    float pitch);
  int32_t (*playSoundAtPosition)(int localClient, int entity, const float* origin, SndAliasList* list, float volume,
                                 float pitch);
  void (*playDelayedSound)(int delayMs, int localClient, int entity, const float* origin, SndAliasList* list,
                           float volume, float pitch);
};

// Defined by the client game.
extern const SndClientGameHooks g_sndClientGame;
