#pragma once
// Players and agents speak through a queue of timed sound entries each: one entry plays at a
// time, for its duration, then the next one starts. Starting an entry sends the sound to the
// player's own client and hands its notify name and position to the bot scripts.

#include <cstdint>

struct GameEntity;

constexpr int G_SOUND_QUEUE_ENTITIES = 42;  // client slots, then the agent entities
constexpr int G_SOUND_QUEUE_SIZE = 16;
constexpr char G_SOUND_QUEUE_CMD_START = 'n';
constexpr char G_SOUND_QUEUE_CMD_STOP = 'h';

struct SoundQueueEntry {
  uint16_t soundId;     // sound alias index, 0 none
  uint32_t key;         // script string, 0 none
  uint32_t notifyName;  // script string
  float position[3];
  int32_t startTime;  // ms, 0 not started
  int32_t duration;   // ms
};

struct SoundQueue {
  uint8_t head;
  uint8_t count;
  SoundQueueEntry entries[G_SOUND_QUEUE_SIZE];
};

// A full queue drops the entry without a report; an entry with a key already queued replaces
// that one (stopping it first when it plays and interrupt is set).
void G_SoundQueueAdd(GameEntity* ent, uint32_t notifyName, uint16_t soundId, const float* position, int32_t durationMs,
                     uint32_t key, bool interrupt);
void G_SoundQueueFrame();
void G_SoundQueueClear(const GameEntity* ent);
void G_SoundQueueClearAll();
// Null for an entity number without a queue.
const SoundQueue* G_SoundQueueOf(int entityNum);
