/*
 * Delivers audible events to the entities that asked for them. Listeners sit in one static list,
 * each with a mask of the events it wants, and a constant table gives the events their script
 * names and reach. A broadcast settles the team mask, copies the qualifying listeners to a local
 * array, tests the distance to each and hands those in reach to Hear. Hear notifies the entity's
 * script first and then, for a living bot or agent, passes the event to React, which turns it into
 * something the brain knows or acts on.
 */
#include "ai/ai_events.h"

#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/bot/bot_perception_stages.h"
#include "ai/bot/bot_perceive.h"
#include "ai/bot/bot_reactions.h"
#include "ai/ai_sentient.h"
#include "ai/bot_behaviour.h"
#include "ai/sv_agent_query.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"

namespace {

// Hostile explosions closer than this become a full perception event; farther ones only leave a
// note of the source at the event's position.
constexpr float AI_EXPLOSION_NEAR = 512.0f;

struct AIEventRow {
  // A pointer, since the table is filled during static initialisation: the name is read at each
  // use, so a value assigned later is still found.
  const uint32_t* scriptName;  // null: nobody hears it
  float radius;
  float engagedRadius;  // for a listener engaged with another enemy
  float verticalTolerance;  // line events only
  bool includeSelf;
};

struct AIEventTable {
  AIEventRow rows[AI_EVENT_COUNT];
};

// The indices not listed have no script name: nobody can listen to them.
const AIEventTable kEvents = [] {
  AIEventTable t{};
  t.rows[AI_EVENT_NEW_ENEMY] = {&scr_const.enemy, 1024.0f, 256.0f, 0.0f, false};
  t.rows[AI_EVENT_DEATH] = {&scr_const.death, 1024.0f, 256.0f, 0.0f, true};
  t.rows[AI_EVENT_EXPLOSION] = {&scr_const.explode, 1024.0f, 1024.0f, 0.0f, false};
  t.rows[AI_EVENT_GRENADE_PING] = {&scr_const.grenade_danger, 512.0f, 256.0f, 0.0f, false};
  t.rows[AI_EVENT_GUNSHOT] = {&scr_const.gunshot, 2048.0f, 400.0f, 0.0f, false};
  t.rows[AI_EVENT_GUNSHOT_TEAM] = {&scr_const.gunshot_teammate, 2048.0f, 256.0f, 0.0f, false};
  t.rows[AI_EVENT_SILENCED_SHOT] = {&scr_const.silenced_shot, 0.0f, 0.0f, 0.0f, false};
  t.rows[AI_EVENT_BULLET] = {&scr_const.bulletwhizby, 256.0f, 256.0f, 45.0f, false};
  t.rows[AI_EVENT_PROJECTILE_IMPACT] = {&scr_const.projectile_impact, 256.0f, 256.0f, 45.0f, false};
  return t;
}();

const AIEventRow* EventRow(int event) { return event >= 0 && event < AI_EVENT_COUNT ? &kEvents.rows[event] : nullptr; }

struct AIEventListeners {
  // Slots below count are in use without gaps; those from count on hold ENTITYNUM_NONE and an
  // empty mask.
  AIEventListener slots[AI_MAX_EVENT_LISTENERS];
  int count;
};
AIEventListeners s_listeners = [] {
  AIEventListeners l{};
  for (AIEventListener& slot : l.slots) slot = {ENTITYNUM_NONE, 0};
  return l;
}();

int FindListener(uint32_t entityNumber) {
  for (int i = 0; i < s_listeners.count; i++) {
    if (s_listeners.slots[i].entityNumber == entityNumber) return i;
  }
  return -1;
}

// The first row that carries the name; -1 for a name no row carries.
int EventIndexOfName(uint32_t name) {
  for (int i = 0; i < AI_EVENT_COUNT; i++) {
    const uint32_t* n = EventRow(i)->scriptName;
    if (n && name && *n == name) return i;
  }
  return -1;
}

GameEntity* ListenerEntity(int slot) { return &G_GetEntities()[s_listeners.slots[slot].entityNumber]; }

// A listener without a sentient has no team and passes any team mask. The entity number is checked
// before it is used as an index, and the team before it is used as a shift count.
bool Qualifies(int slot, int event, uint32_t teamMask) {
  const AIEventListener& l = s_listeners.slots[slot];
  if (!((l.eventMask >> event) & 1) || l.entityNumber >= static_cast<uint32_t>(MAX_GENTITIES)) return false;
  const Sentient* s = ListenerEntity(slot)->sentient;
  return !s || (s->team < 32 && ((teamMask >> s->team) & 1));
}

// Returns false when no team can be addressed: a mask of 0 needs an originator with a sentient to
// name its enemies, so an event without one must bring its own mask.
bool ResolveTeamMask(const GameEntity* originator, uint32_t* teamMask) {
  if (*teamMask) return true;
  if (!originator || !originator->sentient) return false;
  *teamMask = G_EnemyTeamMask(static_cast<int>(originator->sentient->team));
  return *teamMask != 0;
}

// Scripts that run from a notify may change the list: the broadcast works on the entities that
// qualified when it began.
int CollectListeners(GameEntity* originator, int event, uint32_t teamMask, GameEntity** out) {
  const AIEventRow* row = EventRow(event);
  int count = 0;
  for (int slot = AI_FirstEventListener(event, teamMask); slot >= 0; slot = AI_NextEventListener(slot, event, teamMask)) {
    GameEntity* listener = ListenerEntity(slot);
    if (listener == originator && !row->includeSelf) continue;
    out[count++] = listener;
  }
  return count;
}

float HearingRadius2(const AIEventRow* row, const GameEntity* listener, const GameEntity* originator) {
  const Sentient* s = listener->sentient;
  // Engaged means a confirmed enemy other than the originator. Such a listener hears a gunshot
  // from 400 units instead of 2048, but its own enemy's shot still carries the full distance.
  const bool engaged = s && s->brain && s->brain->enemyConfirmed && EntHandle_GetEnt(&s->enemy) != originator;
  const float r = engaged ? row->engagedRadius : row->radius;
  return r * r;
}

Sentient* EnemySentientOf(const Sentient* s) {
  const GameEntity* enemy = s ? EntHandle_GetEnt(&s->enemy) : nullptr;
  return enemy ? enemy->sentient : nullptr;
}

void React(BotBrain* brain, GameEntity* listener, GameEntity* originator, int event, const float* pos) {
  Sentient* source = originator ? originator->sentient : nullptr;
  switch (event) {
    case AI_EVENT_NEW_ENEMY:
      // The news is about the originator's enemy, not the originator. A source with a brain shares
      // its record, so the listener learns what the source knew rather than where the target is
      // now.
      if (Sentient* target = EnemySentientOf(source)) {
        if (source->brain) {
          Brain_CopyRecordFrom(brain, source->brain, Sentient_GetIndex(target), BRAIN_REASON_NEW_ENEMY);
        } else {
          AI_SentientEvent(brain, target, BRAIN_REASON_NEW_ENEMY);
        }
      }
      break;
    case AI_EVENT_DEATH:
      if (source) {
        const GameEntity* killer = EntHandle_GetEnt(&source->lastattacker);
        if (killer && killer->sentient) AI_SentientEvent(brain, killer->sentient, BRAIN_REASON_KILLER);
      }
      break;
    case AI_EVENT_EXPLOSION:
      // ignoreEvents and the team test hold back the brain's part alone; the script notify below
      // goes out in either case.
      if (!brain->ignoreEvents && source && listener->sentient) {
        const uint32_t hostile = G_EnemyTeamMask(static_cast<int>(listener->sentient->team));
        if (source->team < 32 && ((hostile >> source->team) & 1)) {
          const float d2 = Vec3_DistanceSquared(originator->currentOrigin, listener->currentOrigin);
          if (d2 < AI_EXPLOSION_NEAR * AI_EXPLOSION_NEAR) {
            AI_SentientEvent(brain, source, BRAIN_REASON_EXPLOSION);
          } else {
            Brain_NoteSentientAt(brain, source, pos, BRAIN_REASON_EXPLOSION);
          }
        }
      }
      if (Scr_IsSystemActive()) {
        if (originator) {
          Scr_PushEntity(originator);
        } else {
          Scr_AddUndefined();
        }
        Scr_AddVector(pos);
        Scr_NotifyEntity(listener, scr_const.explode, 2);
      }
      break;
    case AI_EVENT_GRENADE_PING: SV_BotAddDangerZone(listener, originator, pos); break;
    case AI_EVENT_GUNSHOT:
    case AI_EVENT_SILENCED_SHOT: {
      if (!source) break;
      const uint8_t reason = event == AI_EVENT_GUNSHOT ? BRAIN_REASON_GUNSHOT : BRAIN_REASON_SILENCED_SHOT;
      if (Brain_NotSeenRecently(brain, source)) {
        AI_SentientEvent(brain, source, reason);
      } else {
        SV_BotReactToThreat(true, listener, source);
      }
      break;
    }
    // Only bots and agents react, so a team mate's shot always goes to the bot behaviour.
    case AI_EVENT_GUNSHOT_TEAM: SV_BotShareLineOfFire(listener, originator, pos); break;
    case AI_EVENT_PROJECTILE_IMPACT:
      if (brain->ignoreEvents) break;
      [[fallthrough]];
    case AI_EVENT_BULLET:
      if (source) {
        // Marked before the event is sent, so the threat is noted even when the reaction filter
        // drops the perception.
        Brain_MarkThreat(brain, source);
        AI_SentientEvent(brain, source, event == AI_EVENT_BULLET ? BRAIN_REASON_BULLET : BRAIN_REASON_PROJECTILE);
      }
      break;
    default: break;
  }
}

void Hear(GameEntity* listener, GameEntity* originator, int event, const float* pos) {
  const AIEventRow* row = EventRow(event);
  // An earlier listener's script may have freed this entity since the list was collected, hence
  // the inUse test.
  if (listener->inUse && row->scriptName && Scr_IsSystemActive()) {
    Scr_AddVector(pos);
    if (originator) {
      Scr_PushEntity(originator);
    } else {
      Scr_AddUndefined();
    }
    Scr_AddConstString(*row->scriptName);
    Scr_NotifyEntity(listener, scr_const.ai_event, 3);
  }
  // Read after the notify, because a script run by it can change the entity.
  Sentient* s = listener->sentient;
  if (!s || !s->brain || listener->health < 1 || !SV_IsBotOrAgent(listener)) return;
  // A bot client does not hear what it would not notice.
  if (!SV_BotEventKindAllowed(s->brain, event)) return;
  if (listener->client && Bot_IgnoreEvent(s->brain, originator, pos, nullptr, event)) return;
  React(s->brain, listener, originator, event, pos);
}

}  // namespace

uint32_t AI_GetEventScriptName(int event) {
  const AIEventRow* row = EventRow(event);
  return row && row->scriptName ? *row->scriptName : 0;
}

void AI_AddEventListener(uint32_t entityNumber, uint32_t eventName) {
  const int event = EventIndexOfName(eventName);
  if (event < 0) {
    Scr_Error();
    return;
  }
  if (!AI_AddEventListenerByIndex(entityNumber, event)) Scr_Error();
}

bool AI_AddEventListenerByIndex(uint32_t entityNumber, int event) {
  if (event < 0 || event >= 32) return false;
  // An entity already in the list only gains a bit, even when the list is full: mask 0x100 for
  // explosions becomes 0x900 once gunshots, event 11, are added.
  int slot = FindListener(entityNumber);
  if (slot < 0) {
    if (s_listeners.count >= AI_MAX_EVENT_LISTENERS) return false;
    slot = s_listeners.count++;
    s_listeners.slots[slot] = {entityNumber, 0};
  }
  s_listeners.slots[slot].eventMask |= 1u << event;
  return true;
}

void AI_RemoveEventListener(uint32_t entityNumber, uint32_t eventName) {
  int event = EventIndexOfName(eventName);
  if (event < 0) {
    Scr_Error();
    event = 0;  // where the error returns, bit 0 goes
  }
  AI_RemoveEventListenerRow(entityNumber, event);
}

void AI_RemoveEventListenerRow(uint32_t entityNumber, int eventIndex) {
  const int slot = FindListener(entityNumber);
  if (slot < 0 || eventIndex < 0 || eventIndex >= AI_EVENT_COUNT) return;
  s_listeners.slots[slot].eventMask &= ~(1u << eventIndex);
  if (!s_listeners.slots[slot].eventMask) AI_RemoveAllEventListeners(entityNumber);
}

void AI_RemoveAllEventListeners(uint32_t entityNumber) {
  const int slot = FindListener(entityNumber);
  if (slot < 0) return;
  // The last slot fills the hole, so the order changes and slot numbers do not outlive a removal:
  // taking A from A, B, C leaves C, B. When the slot is itself the last one, it is copied onto
  // itself and then emptied.
  const int last = --s_listeners.count;
  s_listeners.slots[slot] = s_listeners.slots[last];
  s_listeners.slots[last] = {ENTITYNUM_NONE, 0};
}

void AI_ClearEventListeners() {
  for (AIEventListener& slot : s_listeners.slots) slot = {ENTITYNUM_NONE, 0};
  s_listeners.count = 0;
}

int AI_GetEventListenerCount() { return s_listeners.count; }

const AIEventListener* AI_GetEventListener(int slot) {
  return slot >= 0 && slot < AI_MAX_EVENT_LISTENERS ? &s_listeners.slots[slot] : nullptr;
}

int AI_FirstEventListener(int event, uint32_t teamMask) { return AI_NextEventListener(-1, event, teamMask); }

// Resumes behind the given slot, so a loop passes back the last result until it gets -1.
int AI_NextEventListener(int slot, int event, uint32_t teamMask) {
  if (event < 0 || event >= AI_EVENT_COUNT) return -1;
  for (int i = slot + 1; i < s_listeners.count; i++) {
    if (Qualifies(i, event, teamMask)) return i;
  }
  return -1;
}

void AI_BroadcastEvent(GameEntity* originator, int event, uint32_t teamMask, const float* origin) {
  const AIEventRow* row = EventRow(event);
  if (!row || !ResolveTeamMask(originator, &teamMask)) return;
  GameEntity* listeners[AI_MAX_EVENT_LISTENERS];
  const int count = CollectListeners(originator, event, teamMask, listeners);
  for (int i = 0; i < count; i++) {
    GameEntity* listener = listeners[i];
    // The silenced shot's conversion to a gunshot waits for the weapon flag that decides it.
    if (Vec3_DistanceSquared(origin, listener->currentOrigin) <= HearingRadius2(row, listener, originator)) {
      Hear(listener, originator, event, origin);
    }
  }
}

void AI_BroadcastEventFromSentient(Sentient* sentient, int event) {
  GameEntity* ent = sentient->ent;
  if (!ent || sentient->team >= 32) return;
  // The mask is the sentient's own team, so this reaches team mates and listeners without a
  // sentient rather than enemies.
  AI_BroadcastEvent(ent, event, 1u << sentient->team, ent->currentOrigin);
}

void AI_BroadcastLineEvent(GameEntity* originator, int event, uint32_t teamMask, const float* start, const float* end) {
  const AIEventRow* row = EventRow(event);
  if (!row || !ResolveTeamMask(originator, &teamMask)) return;
  float d[3];
  Vec3_Sub(end, start, d);
  const float len2 = Vec3_LengthSquared(d);
  GameEntity* listeners[AI_MAX_EVENT_LISTENERS];
  const int count = CollectListeners(originator, event, teamMask, listeners);
  for (int i = 0; i < count; i++) {
    GameEntity* listener = listeners[i];
    float t = 0.0f;
    // t is the distance along the line times the line's length, so it runs from 0 to len2. With a
    // line of 1000 units and a listener 250 along it, t is 250000 of 1000000 and the nearest point
    // lies a quarter of the way.
    for (int k = 0; k < 3; k++) t += (listener->currentOrigin[k] - start[k]) * d[k];
    // A listener behind the start is skipped, not measured to the start point.
    if (t < 0.0f) continue;
    float c[3];
    // Past the end, the end itself is nearest. A line of no length also lands there, with t and
    // len2 both 0, which avoids the division.
    for (int k = 0; k < 3; k++) c[k] = t >= len2 ? end[k] : start[k] + d[k] * t / len2;
    float ref[3];
    G_GetEntityBoxCentre(listener, ref);
    const float h2 = (ref[0] - c[0]) * (ref[0] - c[0]) + (ref[1] - c[1]) * (ref[1] - c[1]);
    const float dz = ref[2] - c[2];
    // The reach is an upright cylinder around the nearest point, tested against the box centre. A
    // row with a vertical tolerance of 0 can never pass, so an event sent along a line needs one
    // in the table. Hear gets the nearest point as the place of the event.
    if (h2 <= HearingRadius2(row, listener, originator) && std::fabs(dz) < row->verticalTolerance) {
      Hear(listener, originator, event, c);
    }
  }
}
