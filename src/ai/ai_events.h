#pragma once
// AI events: the AI's hearing. Game code announces something audible at a place; every listener
// entity within the event's radius gets "ai_event", and a living bot's or agent's brain reacts.
// Server thread only.

#include <cstdint>

struct GameEntity;
struct Sentient;

enum AIEventType : int {
  AI_EVENT_FOOTSTEP = 2,
  AI_EVENT_FOOTSTEP_QUIET = 3,
  AI_EVENT_FOOTSTEP_SPRINT = 4,
  AI_EVENT_NEW_ENEMY = 5,
  AI_EVENT_DEATH = 7,
  AI_EVENT_EXPLOSION = 8,
  AI_EVENT_GRENADE_PING = 9,
  AI_EVENT_PROJECTILE = 10,  // a projectile in flight
  AI_EVENT_GUNSHOT = 11,
  AI_EVENT_GUNSHOT_TEAM = 12,
  AI_EVENT_SILENCED_SHOT = 13,
  AI_EVENT_BULLET = 16,
  AI_EVENT_PROJECTILE_IMPACT = 18,
  AI_EVENT_COUNT = 29,
};

constexpr int AI_MAX_EVENT_LISTENERS = 50;
constexpr uint32_t AI_TEAM_MASK_AXIS_ALLIES = 0x6;
constexpr uint32_t AI_TEAM_MASK_ALL = 0xFFFFFFFFu;

struct AIEventListener {
  uint32_t entityNumber;  // 2047 in a slot beyond the count
  uint32_t eventMask;     // bit n: listening to event n
};

// The script name of an event (0 for one nobody hears).
uint32_t AI_GetEventScriptName(int event);
// Unknown names and a 51st entity are script errors.
void AI_AddEventListener(uint32_t entityNumber, uint32_t eventName);
// The same for a known index; false when the list is full.
bool AI_AddEventListenerByIndex(uint32_t entityNumber, int event);
void AI_RemoveEventListener(uint32_t entityNumber, uint32_t eventName);
void AI_RemoveEventListenerRow(uint32_t entityNumber, int eventIndex);
void AI_RemoveAllEventListeners(uint32_t entityNumber);
void AI_ClearEventListeners();
int AI_GetEventListenerCount();
const AIEventListener* AI_GetEventListener(int slot);
// Slot indices, -1 when none is left.
int AI_FirstEventListener(int event, uint32_t teamMask);
int AI_NextEventListener(int slot, int event, uint32_t teamMask);

// A team mask of 0 means the originator's enemies.
void AI_BroadcastEvent(GameEntity* originator, int event, uint32_t teamMask, const float* origin);
void AI_BroadcastEventFromSentient(Sentient* sentient, int event);
void AI_BroadcastLineEvent(GameEntity* originator, int event, uint32_t teamMask, const float* start, const float* end);
