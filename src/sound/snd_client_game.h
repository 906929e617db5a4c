#pragma once
// What the sound system asks of the client game, handed in by the client game: where entities
// and the listener are, the sound context at a point, subtitles and the durations entities
// wait for, and where the sound tables' sections start.

#include <cstdint>

struct SndAlias;
struct SndContext;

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
};

// Defined by the client game.
extern const SndClientGameHooks g_sndClientGame;
