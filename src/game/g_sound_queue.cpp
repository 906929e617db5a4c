/*
 * Holds one ring of sound entries per player or agent and plays them one after another. Adding an
 * entry fills a slot and at once tries to advance the queue, while the frame call later retires
 * entries whose time is over and starts their successors. A start time of 0 marks an entry as
 * waiting, and both paths rely on it to decide whether the head must be started or timed.
 */
#include "game/g_sound_queue.h"

#include <cstdio>

#include "ai/sv_agent_query.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/script/gsc_callbacks.h"
#include "server/server.h"
#include "server/sv_commands.h"

namespace {

struct SoundQueueGlobals {
  SoundQueue queues[G_SOUND_QUEUE_ENTITIES];
};
SoundQueueGlobals s_soundQueue;

SoundQueue* G_QueueOf(const GameEntity* ent) {
  const int n = ent->s.number;
  return n >= 0 && n < G_SOUND_QUEUE_ENTITIES ? &s_soundQueue.queues[n] : nullptr;
}

// The client of a slot that has entered the world hears its own queue.
void G_SendQueueSound(int entityNum, char letter, uint16_t soundId) {
  // Agents have numbers past the client slots, so they take part in the queue but no command is
  // sent for them.
  if (entityNum >= MAX_GAME_CLIENTS || soundId == 0 || g_svs.clients[entityNum].state < CS_ACTIVE) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%c %i", letter, soundId);
  SV_GameSendServerCommand(entityNum, 1, text);
}

void G_StartHead(GameEntity* ent, SoundQueue* q) {
  // Also reached right after the last entry was popped, when there is nothing to start.
  if (!q->count) return;
  SoundQueueEntry& e = q->entries[q->head];
  e.startTime = G_GetLevel()->time;
  if (SV_IsBotOrAgent(ent)) GScr_CallbackBotEvent(ent, e.notifyName, e.position);
  G_SendQueueSound(ent->s.number, G_SOUND_QUEUE_CMD_START, e.soundId);
}

void G_StopHead(const GameEntity* ent, const SoundQueue* q) {
  G_SendQueueSound(ent->s.number, G_SOUND_QUEUE_CMD_STOP, q->entries[q->head].soundId);
}

bool G_HeadIsOver(const SoundQueue* q) {
  const SoundQueueEntry& e = q->entries[q->head];
  // Strictly later: an entry started at 1000 for 500 ms is over from 1501 on.
  return e.startTime + e.duration < G_GetLevel()->time;
}

void G_PopHead(SoundQueue* q) {
  q->head = static_cast<uint8_t>((q->head + 1) % G_SOUND_QUEUE_SIZE);
  q->count--;
}

void G_AdvanceQueue(GameEntity* ent, SoundQueue* q) {
  // A head that is still playing blocks the queue; a finished one is popped before the next
  // starts.
  if (q->count && q->entries[q->head].startTime) {
    if (!G_HeadIsOver(q)) return;
    G_PopHead(q);
  }
  G_StartHead(ent, q);
}

void G_FrameQueue(GameEntity* ent) {
  SoundQueue* q = G_QueueOf(ent);
  if (!q->count) return;
  if (!q->entries[q->head].startTime) {
    G_StartHead(ent, q);
  } else if (G_HeadIsOver(q)) {
    G_PopHead(q);
    G_StartHead(ent, q);
  }
}

}  // namespace

void G_SoundQueueAdd(GameEntity* ent, uint32_t notifyName, uint16_t soundId, const float* position, int32_t durationMs,
                     uint32_t key, bool interrupt) {
  SoundQueue* q = G_QueueOf(ent);
  if (!q) return;
  int slot = -1;
  if (key) {
    for (int i = 0; i < q->count; i++) {
      // Queue positions wrap: with the head at 14, the fourth entry is in slot 1.
      const int s = (q->head + i) % G_SOUND_QUEUE_SIZE;
      if (q->entries[s].key != key) continue;
      if (interrupt && i == 0) G_StopHead(ent, q);
      slot = s;
      break;
    }
  }
  // No queued entry has this key, or none was given: append at the tail.
  if (slot < 0) {
    if (q->count == G_SOUND_QUEUE_SIZE) return;
    slot = (q->head + q->count) % G_SOUND_QUEUE_SIZE;
    q->count++;
  }
  SoundQueueEntry& e = q->entries[slot];
  e.soundId = soundId;
  e.key = key;
  e.notifyName = notifyName;
  for (int i = 0; i < 3; i++) e.position[i] = position ? position[i] : 0.0f;
  e.duration = durationMs;
  // Replacing the playing head also resets its start time, so the advance below starts the new
  // sound at once.
  e.startTime = 0;
  G_AdvanceQueue(ent, q);
}

// Must run each frame, since entries that wait behind a playing one are started from here.
void G_SoundQueueFrame() {
  GameLevel* level = G_GetLevel();
  GameEntity* ents = G_GetEntities();
  for (int c = 0; c < level->maxclients && c < MAX_GAME_CLIENTS; c++) {
    if (g_svs.clients[c].state != CS_FREE) G_FrameQueue(&ents[c]);
  }
  for (int n = MAX_GAME_CLIENTS; n < G_SOUND_QUEUE_ENTITIES; n++) {
    if (SV_IsAgentNum(n)) G_FrameQueue(&ents[n]);
  }
}

void G_SoundQueueClear(const GameEntity* ent) {
  SoundQueue* q = G_QueueOf(ent);
  if (q) *q = {};
}

void G_SoundQueueClearAll() { s_soundQueue = {}; }

const SoundQueue* G_SoundQueueOf(int entityNum) {
  return entityNum >= 0 && entityNum < G_SOUND_QUEUE_ENTITIES ? &s_soundQueue.queues[entityNum] : nullptr;
}
