/*
 * Runs one step of the level. G_RunLevelFrame sets the clock and then calls the rest in a fixed
 * order: trigger touches, the script notifies they lead to, physics, the entities with movers
 * ahead of the others, and the clients near the end. The frame number stamped in a record keeps an
 * entity from running twice, and linked parents run before their children. Notifies, thinks and
 * touches may free entities, so inUse, use counts or marks are tested again after many of these
 * calls.
 */
#include "game/g_frame.h"

#include "game/g_glass.h"

#include <algorithm>
#include <cstring>

#include "ai/agent_frame.h"
#include "ai/ai_badplace.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "collision/cm_area.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "game/g_client.h"
#include "game/g_cmds.h"
#include "game/g_corpse.h"
#include "game/g_entity.h"
#include "game/g_glass.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_missile.h"
#include "game/g_mover.h"
#include "game/g_player_anim.h"
#include "game/g_rider.h"
#include "game/g_scr_fields.h"
#include "game/g_scriptable.h"
#include "game/g_snapshot_parts.h"
#include "game/g_sound_queue.h"
#include "game/g_taglink.h"
#include "game/g_trigger.h"
#include "game/script/gsc_anim_class.h"
#include "game/script/gsc_hud_elem.h"
#include "physics/phys_step.h"
#include "platform/steam_game_server.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "server/sv_snapshot.h"
#include "vehicles/veh_frame.h"

namespace {

constexpr int HAND_FIRING_A = 6;
constexpr int HAND_FIRING_B = 7;
constexpr uint8_t MOVE_TYPE_FIRST_DEAD = 7;
constexpr uint32_t WEAPON_NOTIFY_ALT = 0x1, WEAPON_NOTIFY_FIRING = 0x2, WEAPON_NOTIFY_FIRING_LEFT = 0x4,
                   WEAPON_NOTIFY_NIGHT_VISION = 0x8, WEAPON_NOTIFY_SPRINT = 0x10;
constexpr uint32_t WEAPON_FLAG_NIGHT_VISION = 0x40;

struct AgentWeaponNotify {
  uint32_t lastWeapon;
  uint32_t bits;
};

struct FrameGlobals {
  const EntityCallbackSet* handlers = g_entityHandlers;
  // The delivery pass in which each trigger was last notified; zeroed at the start of each
  // delivery, so passes count from 1.
  uint8_t notifiedPass[MAX_GENTITIES];
  // The weapon state last told to scripts for each agent. A player's lives in his GameClient.
  AgentWeaponNotify agents[MAX_GAME_AGENTS];
  // The origin and angles each entity had when its run began, for the moved check.
  float oldPose[MAX_GENTITIES][6];
  int32_t chain[MAX_GENTITIES];
};
FrameGlobals s_frame;


GameEntity* G_Entity(int n) { return &G_GetEntities()[n]; }

void G_SetMovedFlag(GameEntity* ent) {
  // The first three floats are the origin, the last three the angles.
  const float* old = s_frame.oldPose[ent->s.number];
  G_UpdateMovedFlag(ent, old, old + 3);
}

// Linking swaps the move type and unlinking swaps it back: 0 and 1 form one pair, 7 and 8 the
// other, which is used when sessionstate is 1. The way back looks only at pm_type, so other types
// are left as they are. Bit 4 of linkFlags keeps a linked player's type unchanged.
void G_UpdatePlayerLinkMoveType(GameEntity* ent) {
  GameClient* client = ent->client;
  PlayerState* ps = &client->ps;
  if (client->clientFlags & 1) return;
  if (ent->tagLink) {
    if (!(ps->linkFlags & 4)) ps->pm_type = client->sessionstate == 1 ? 8 : 1;
  } else if (ps->pm_type == 1) {
    ps->pm_type = 0;
  } else if (ps->pm_type == 8) {
    ps->pm_type = 7;
  }
}

bool G_IsFollowingSoundEvent(const GameEntity* ent) {
  return (ent->s.eType == ET_SOUND_EVENT_A || ent->s.eType == ET_SOUND_EVENT_B) &&
         ent->s.otherEntityNum != ENTITYNUM_NONE;
}

// Steps 4 to 7 of an entity's run, once its parents have run.
void G_RunEntityBody(GameEntity* ent) {
  GameLevel* level = G_GetLevel();
  if (ent->client) {
    G_UpdatePlayerLinkMoveType(ent);
    // A player linked to a tag rides with it: its parents have run this frame.
    if (ent->tagLink) G_UpdateLinkedPlayer(ent);
    return;
  }
  if ((ent->flags & EF_FREE_AT_STATE_TIME) && level->time > ent->s.time) {
    G_ReleaseEntity(ent);
    return;
  }
  // An event carrier only waits to be seen and then goes; it gets no think.
  if (ent->freeAfterEvent) {
    if (G_EntityEventSeenByAll(ent)) {
      G_ReleaseEntity(ent);
      return;
    }
    if (G_IsFollowingSoundEvent(ent)) {
      const GameEntity* related = G_Entity(ent->s.otherEntityNum);
      // A target that is gone, or that is itself a follower, is dropped, so the sound stays with
      // the carrier and no chain of followers forms.
      if (!related->inUse || G_IsFollowingSoundEvent(related)) ent->s.otherEntityNum = ENTITYNUM_NONE;
    }
    return;
  }
  const uint8_t type = ent->s.eType;
  // Corpses, types 2 and 19, keep their own run even when the weapon item mark is set.
  if (type != 2 && type != 19 && ent->isWeaponItem) {
    G_RunWeaponItem(ent);
    return;
  }
  switch (type) {
    case 2:
    case 19:
      G_RunCorpse(ent);
      return;
    case ET_MISSILE:
      G_UpdateMissileEntity(ent);
      return;
    case ET_ITEM:
      if (ent->linked) G_CallThinkIfDue(ent);
      return;
    case ET_SCRIPTMOVER:
    case ET_PRIMARY_LIGHT:
    case ET_PLANE: {
      // The update may end with the entity freed, so the moved flag is set only if the mark taken
      // beforehand still holds.
      const GEntityMark mark = G_MarkEntity(ent);
      G_UpdateMoverEntity(ent);
      if (G_MarkedEntityAlive(mark)) G_SetMovedFlag(ent);
      return;
    }
    default:
      // The parent ran first: the child takes the tag's pose of this frame.
      if (G_EntityIsLinked(ent)) G_UpdateLinkedEntity(ent);
      G_CallThinkIfDue(ent);
      G_SetMovedFlag(ent);
      return;
  }
}

PositionHistoryEntry G_CurrentHistoryEntry(const PlayerState* ps) {
  return {{ps->origin[0], ps->origin[1], ps->origin[2]}, ps->deltaAngles[1]};
}

// Adds only the movement made since G_BeginPositionHistory to the previous entry. With a previous
// x of 100, 200 at the begin and 205 now, the new entry is 105: a jump made outside that stretch
// does not enter the history. Entries are therefore useful only as differences from one another.
void G_EndHistory(PositionHistory* ring, const PlayerState* ps, int levelTime) {
  const int cur = (levelTime / 50) % POSITION_HISTORY_SIZE;
  // On a 50 ms step this is the slot before the current one, found without going below zero: at
  // 1000 the current slot is 20 % 8 = 4 and this one is 27 % 8 = 3.
  const int prev = ((levelTime + 399) / 50) % POSITION_HISTORY_SIZE;
  const PositionHistoryEntry now = G_CurrentHistoryEntry(ps);
  PositionHistoryEntry& c = ring->entries[cur];
  const PositionHistoryEntry& p = ring->entries[prev];
  PositionHistoryEntry out;
  for (int i = 0; i < 3; i++) out.origin[i] = p.origin[i] + (now.origin[i] - c.origin[i]);
  out.yaw = p.yaw + (now.yaw - c.yaw);
  c = out;
}

// An agent's ring lives in the AI's part of its record, not built yet: agents keep none here.
PositionHistory* G_HistoryOf(const GameEntity* ent) { return ent->client ? &ent->client->positionHistory : nullptr; }

// Compares the weapon state with what scripts were last told and notifies the differences. The
// caller owns lastWeapon and bits and must keep them from frame to frame.
void G_UpdateWeaponNotifies(GameEntity* ent, const PlayerState* ps, uint32_t* lastWeapon, uint32_t* bits,
                            bool agent) {
  const WeaponValue w = ps->weapon;
  uint32_t alt = 0;
  if (w != 0 && BG_WeaponHasAltMode(w)) {
    // The mode is read from the slot that holds the weapon; if no slot does, it counts as off.
    for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
      if (ps->weapons[i] == w) {
        alt = ps->weaponRecords[i].altMode ? 1 : 0;
        break;
      }
    }
  }
  // A change of mode alone also counts as a weapon change, and the bool then tells scripts that
  // the weapon itself stayed the same.
  if (w != *lastWeapon || alt != (*bits & WEAPON_NOTIFY_ALT)) {
    char name[1024];
    BG_GetWeaponNameEx(w, alt != 0, name, sizeof(name));
    Scr_AddString(name);
    Scr_AddBool(w == *lastWeapon ? 1 : 0);
    G_NotifyEntityByName(ent, "weapon_change", 2);
    *lastWeapon = w;
    *bits = (*bits & ~WEAPON_NOTIFY_ALT) | alt;
  }
  auto firing = [&](int hand) {
    const uint32_t s = ps->hands[hand].weaponState;
    // For agents only the first of the two firing states counts.
    const bool on = agent ? s == HAND_FIRING_A : (s == HAND_FIRING_A || s == HAND_FIRING_B);
    return on && ps->pm_type < MOVE_TYPE_FIRST_DEAD;
  };
  struct Bit {
    uint32_t mask;
    bool on;
    const char* begin;
    const char* end;
  };
  const Bit table[] = {
      {WEAPON_NOTIFY_FIRING, firing(0), "begin_firing", "end_firing"},
      {WEAPON_NOTIFY_FIRING_LEFT, firing(1), "begin_firing_left", "end_firing_left"},
      {WEAPON_NOTIFY_NIGHT_VISION, (ps->weapFlags & WEAPON_FLAG_NIGHT_VISION) != 0, "night_vision_on",
       "night_vision_off"},
      {WEAPON_NOTIFY_SPRINT, BG_IsSprinting(ps), "sprint_begin", "sprint_end"},
  };
  for (const Bit& b : table) {
    // Past this test the stored bit is known to differ, so flipping it is enough to bring it up to
    // date.
    if (b.on == ((*bits & b.mask) != 0)) continue;
    *bits ^= b.mask;
    if (!ent->inUse) return;  // a notify's script may have freed it
    G_NotifyEntityByName(ent, b.on ? b.begin : b.end, 0);
  }
}

bool G_ObjectiveVisibleTo(const ObjectiveSlot& slot, int clientNum, const GameClient* client) {
  switch (slot.srMember02) {
    case 0: {
      // The low byte is read as signed: 0xFF is -1 and matches no client, so with invertFlag set
      // the objective shows to everyone.
      const bool match = static_cast<int8_t>(slot.visibilityValue & 0xFF) == clientNum;
      return slot.invertFlag ? !match : match;
    }
    case 1:
      // A value of 0 stands for every team.
      return slot.visibilityValue == 0 || static_cast<int>(slot.visibilityValue) == G_GetSessionTeam(client);
    case 2:
      // One bit per client: a value of 5 shows the objective to clients 0 and 2. The test against
      // 32 keeps the shift within the word.
      return clientNum < 32 && (slot.visibilityValue >> clientNum) & 1;
    case 3:
      return true;
    default:
      return false;
  }
}

void G_RunPhysicsFrame() {
  const int n = Dvar_GetIntByHash(PHYS_DVAR_SERVER_SUBSTEPS);
  if (n <= 0 || !Phys_ServerWorldExists()) return;
  // The substeps always add up to 0.05 seconds: two of them take 0.025 each. Vehicles act before
  // the world moves in each one.
  const float dt = 0.05f / static_cast<float>(n);
  for (int i = 0; i < n; i++) {
    VEH_PhysicsFrame(dt);
    Phys_RunWorld(PHYS_WORLD_SERVER, dt);
  }
}

}  // namespace

void G_SetEntityHandlers(const EntityCallbackSet* rows) { s_frame.handlers = rows ? rows : g_entityHandlers; }
const EntityCallbackSet* G_GetEntityHandlers() { return s_frame.handlers; }

void G_CallThinkIfDue(GameEntity* ent) {
  const int32_t next = ent->nextThink;
  // A next think of 0 or less means that none is set.
  if (next < 1 || next > G_GetLevel()->time) return;
  // Cleared before the call, so that the think can set its own next time without losing it.
  ent->nextThink = 0;
  void (*think)(GameEntity*) = s_frame.handlers[ent->handlerId].think;
  if (!think) Com_Error(ERR_DROP, "NULL ent->think");
  think(ent);
}

// True once the wait has passed and each client that could see the event has acknowledged a later
// state. Clients that the mask hides it from, or that are not in state 5 with kind 0, do not hold
// it back, so with no others the wait alone decides.
bool G_EntityEventSeenByAll(const GameEntity* ent) {
  const GameLevel* level = G_GetLevel();
  if (level->time - ent->eventTime <= G_EVENT_ACK_WAIT_MSEC) return false;
  const uint32_t mask = ent->s.clientMask;
  for (int i = 0; i < SV_MAX_CLIENTS && i < 32; i++) {
    const ServerClient& c = g_svs.clients[i];
    if (c.state != 5 || c.clientKind != 0 || (mask >> i) & 1) continue;
    if (!SV_ClientAcknowledgedSince(i, ent->eventTime)) return false;
  }
  return true;
}

void G_RunEntityFrame(GameEntity* ent) {
  GameLevel* level = G_GetLevel();
  // Walk up the parents first with an explicit list: a chain may be 2048 long, and a cycle
  // ends where an entity already ran.
  int depth = 0;
  for (GameEntity* cur = ent; cur; cur = cur->tagLink ? cur->tagLink->parent : nullptr) {
    float* old = s_frame.oldPose[cur->s.number];
    std::memcpy(old, cur->currentOrigin, sizeof(float) * 3);
    std::memcpy(old + 3, cur->currentAngles, sizeof(float) * 3);
    if (cur->lastRunFrame == level->framenum) break;
    // Stamped on the way up, before any body runs; this is what ends a cycle of links.
    cur->lastRunFrame = level->framenum;
    s_frame.chain[depth++] = cur->s.number;
  }
  // The list is played back from its end: for A linked to B linked to C it holds A, B, C, and C
  // runs first. A parent's run may free a child further down, hence the test of inUse.
  while (depth > 0) {
    GameEntity* e = G_Entity(s_frame.chain[--depth]);
    if (e->inUse) G_RunEntityBody(e);
  }
}

// Packs the link for the clients into one word. The low 11 bits hold the parent's number plus one,
// so that 0 can mean no parent: parent 70 with tag index 3 gives 71 + (3 << 11) = 6215 when the
// other bits are clear. Links to players, agents and parents with svFlags bit 1 set are written as
// no parent.
void G_UpdateEntityLinkState(GameEntity* ent) {
  uint32_t word = ent->s.linkWord;
  const GameEntity* parent = ent->tagLink ? ent->tagLink->parent : nullptr;
  if ((ent->s.eType == ET_SCRIPTMOVER || ent->s.eType == 13) && ent->firstChild) word |= 0x80000u;
  if (parent && !parent->client && !parent->agent) {
    if (!(parent->svFlags & 1)) {
      // Bits 11-18 carry the parent's bone of the tag; bit 20 marks a link to its origin.
      word &= ~(0xFFu << 11);
      word &= ~0x100000u;
      const int index = ent->tagLink->index;
      if (index >= 0) {
        word |= (static_cast<uint32_t>(index) & 0xFFu) << 11;
      } else {
        word |= 0x100000u;
      }
      word = (word & ~0x7FFu) | ((parent->s.number + 1u) & 0x7FFu);
      GameEntity* p = G_Entity(parent->s.number);
      // A set bit hides an entity from a client. The parent keeps only the bits that the child has
      // too, so a client that may see the child is not denied its parent.
      p->s.clientMask &= ent->s.clientMask;
    } else {
      word &= ~0x7FFu;
    }
  } else {
    word &= ~0x7FFu;
  }
  ent->s.linkWord = word;
}

// Sorts the entities into two lists before any of them runs: movers first, then the rest, with the
// pushes applied between the two. An entity spawned at the end of the array during these runs is
// in neither list.
void G_RunEntityFrames() {
  GameLevel* level = G_GetLevel();
  int16_t first[MAX_GENTITIES];
  int16_t second[MAX_GENTITIES];
  int firstCount = 0, secondCount = 0;
  for (level->currentEntityThink = 0; level->currentEntityThink < level->num_entities;
       level->currentEntityThink++) {
    const GameEntity* e = G_Entity(level->currentEntityThink);
    if (!e->inUse) continue;
    const GameEntity* parent = e->tagLink ? e->tagLink->parent : nullptr;
    // A mover that follows a vehicle's aim waits for the second list, after the vehicles. One
    // linked to a missile goes there as well, with its parent.
    const bool followsAim =
        e->s.eType == ET_SCRIPTMOVER && (e->s.typeData[MOVER_TD_FLAGS] & MOVER_FLAG_FOLLOW_VEHICLE_AIM);
    const bool mover = (e->s.eType == ET_SCRIPTMOVER || e->s.eType == ET_VEHICLE) && !followsAim &&
                       !(parent && parent->s.eType == ET_MISSILE);
    const int16_t n = static_cast<int16_t>(level->currentEntityThink);
    if (mover) {
      first[firstCount++] = n;
    } else {
      second[secondCount++] = n;
    }
  }
  for (int i = 0; i < firstCount; i++) {
    GameEntity* e = G_Entity(first[i]);
    // An earlier entity's run may have freed this one since the lists were made.
    if (!e->inUse) continue;
    G_RunEntityFrame(e);
    if (e->inUse) G_UpdateEntityLinkState(e);
  }
  G_ApplyMoverPushes();
  for (int i = 0; i < secondCount; i++) {
    GameEntity* e = G_Entity(second[i]);
    if (!e->inUse) continue;
    G_RunEntityFrame(e);
    if (e->inUse) G_UpdateEntityLinkState(e);
  }
}

void G_DeliverTriggerNotifies() {
  GameLevel* level = G_GetLevel();
  std::memset(s_frame.notifiedPass, 0, sizeof(s_frame.notifiedPass));
  // The queue is copied and emptied before any script runs, so triggers raised by the notifies
  // below wait for the next delivery.
  std::memcpy(level->currentTriggers, level->pendingTriggers, sizeof(PendingTrigger) * level->pendingTriggerCount);
  level->currentTriggerCount = level->pendingTriggerCount;
  level->pendingTriggerCount = 0;
  G_DeliverQueuedMenuResponse();
  G_RunDueScriptThreads();
  uint8_t pass = 0;
  bool again = level->currentTriggerCount > 0;
  // A pass notifies a trigger at most once; its other activators wait for the next pass, after the
  // due threads have run and can wait on it again. With T1 by A, T1 by B and T2 by A queued, the
  // first pass tells T1 and T2 of A, and the second tells T1 of B.
  while (again) {
    again = false;
    pass++;
    int i = 0;
    while (i < level->currentTriggerCount) {
      PendingTrigger& p = level->currentTriggers[i];
      GameEntity* trigger = G_Entity(p.triggerNum);
      GameEntity* activator = G_Entity(p.activatorNum);
      // If either record was released after the pair was queued, its use count has moved on and
      // the pair is dropped without a notify.
      if (trigger->useCount == p.triggerUseCount && activator->useCount == p.activatorUseCount) {
        if (s_frame.notifiedPass[p.triggerNum] == pass) {
          again = true;
          i++;
          continue;
        }
        s_frame.notifiedPass[p.triggerNum] = pass;
        if (trigger->flags & G_TRIGGER_ONCE_FIRED) G_RunEntityCallback(trigger);
        // The callback may have freed the trigger, even with its slot in use again, so both inUse
        // and the count are checked.
        if (!trigger->inUse || trigger->useCount != p.triggerUseCount) {
          p = level->currentTriggers[--level->currentTriggerCount];
          continue;
        }
        Scr_PushEntity(activator);
        G_NotifyEntityByName(trigger, "trigger", 1);
      }
      // The last entry fills the gap and i stays where it is to look at it next, so the queue's
      // order is not kept.
      p = level->currentTriggers[--level->currentTriggerCount];
    }
    G_RunDueScriptThreads();
  }
}

void G_TouchTriggers(GameEntity* ent) {
  GameClient* client = ent->client;
  if (!client || client->sessionstate != 0 || client->ps.pm_type >= 2) return;
  Bounds box = ent->absBounds;
  for (int i = 0; i < 3; i++) {
    // Moving the centre and the half size by the same amount extends only the upper side: 40 with
    // half 36 spans 4 to 76, and a raise of 2 makes it 41 with half 37, spanning 4 to 78.
    box.centre[i] += G_TRIGGER_TOUCH_RAISE * 0.5f;
    box.half[i] += G_TRIGGER_TOUCH_RAISE * 0.5f;
  }
  uint16_t list[MAX_GENTITIES];
  const int count = CM_AreaEntities(&box, list, MAX_GENTITIES, G_TRIGGER_TOUCH_CONTENTS);
  SvTouchQuery query;
  for (int i = 0; i < 3; i++) query.origin[i] = ent->currentOrigin[i] + ent->box.centre[i];
  query.radius = std::max(ent->box.half[0], ent->box.half[1]);
  // The half height is never less than the radius, so the query shape is at least as tall as it is
  // wide.
  query.halfHeight = std::max(query.radius, ent->box.half[2]);
  G_TouchEntityList(ent, &query, list, count);
}

void G_TouchEntityList(GameEntity* ent, const SvTouchQuery* query, const uint16_t* list, int count) {
  const auto selfTouch = s_frame.handlers[ent->handlerId].touch;
  for (int i = 0; i < count; i++) {
    GameEntity* other = G_Entity(list[i]);
    if (!other->inUse || other == ent) continue;
    const auto otherTouch = s_frame.handlers[other->handlerId].touch;
    // With no touch handler on either side the pair is skipped before the shape test, and scripts
    // get no notify for it.
    if (!otherTouch && !selfTouch) continue;
    // An item lies at the feet: it is reached through the player's pickup box, not his shape.
    const bool touches = other->s.eType == ET_ITEM && ent->client
                             ? BG_IsPlayerInEntityBox(&ent->client->ps, &other->s, G_GetLevel()->time)
                             : SV_BoundsTouchEntity(query, other);
    if (!touches) continue;
    if (Scr_IsSystemActive()) {
      Scr_PushEntity(other);
      G_NotifyEntityByName(ent, "touch", 1);
      // The first notify's script may have freed either entity, so the second goes out only if
      // both remain.
      if (!ent->inUse || !other->inUse) continue;
      Scr_PushEntity(ent);
      G_NotifyEntityByName(other, "touch", 1);
    }
    if (otherTouch && other->inUse && ent->inUse) otherTouch(other, ent, 1);
    if (!ent->inUse) return;
  }
}

void G_UpdatePlayerWeaponNotifies(GameEntity* ent) {
  GameClient* c = ent->client;
  G_UpdateWeaponNotifies(ent, &c->ps, &c->lastWeapon, &c->weaponNotifyBits, false);
}

void G_UpdateAgentWeaponNotifies(GameEntity* ent) {
  AgentRecord* a = ent->agent;
  // The agent's place in the level's array picks its entry, so the state belongs to the slot.
  AgentWeaponNotify& n = s_frame.agents[(a - G_GetLevel()->agents) % MAX_GAME_AGENTS];
  G_UpdateWeaponNotifies(ent, &a->ps, &n.lastWeapon, &n.bits, true);
}

void G_UpdateClientObjectives() {
  GameLevel* level = G_GetLevel();
  for (int c = 0; c < level->maxclients; c++) {
    GameEntity* ent = G_Entity(c);
    if (!ent->inUse || !ent->client) continue;
    GameClient* client = ent->client;
    for (int i = 0; i < MAX_OBJECTIVES; i++) {
      const ObjectiveSlot& slot = level->objectives[i];
      ObjectiveSlot& copy = client->ps.subRecords[i];
      if (slot.type != 0 && G_ObjectiveVisibleTo(slot, c, client)) {
        copy = slot;
      } else {
        // Only the type is cleared, which marks the copy as unused; its other fields keep what
        // they held.
        copy.type = 0;
      }
    }
  }
}

void G_BeginPositionHistory() {
  GameLevel* level = G_GetLevel();
  const int cur = (level->time / 50) % POSITION_HISTORY_SIZE;
  for (int c = 0; c < level->maxclients; c++) {
    GameEntity* ent = G_Entity(c);
    PositionHistory* ring = ent->inUse ? G_HistoryOf(ent) : nullptr;
    if (ring) ring->entries[cur] = G_CurrentHistoryEntry(&ent->client->ps);
  }
}

void G_EndPositionHistory() {
  GameLevel* level = G_GetLevel();
  for (int c = 0; c < level->maxclients; c++) {
    GameEntity* ent = G_Entity(c);
    PositionHistory* ring = ent->inUse ? G_HistoryOf(ent) : nullptr;
    if (ring) G_EndHistory(ring, &ent->client->ps, level->time);
  }
}

// Gives where the entity was at the time, relative to the current entry, by blending the two 50 ms
// entries around it. For 1020 these are 20 % 8 = 4 and 21 % 8 = 5, with f = 0.4. The ring reaches
// back about 350 ms; beyond that the slots already hold newer entries.
void G_GetPositionHistoryOffset(const GameEntity* ent, int time, float* offset, float* yaw) {
  const PositionHistory* ring = G_HistoryOf(ent);
  if (!ring) {
    offset[0] = offset[1] = offset[2] = 0.0f;
    *yaw = 0.0f;
    return;
  }
  const int levelTime = G_GetLevel()->time;
  const int s = time / 50;
  const float f = std::clamp(static_cast<float>(time - 50 * s) / 50.0f, 0.0f, 1.0f);
  // Adding 8 after the first remainder keeps a negative step in range: -1 % 8 is -1, which becomes
  // 7.
  const PositionHistoryEntry& a = ring->entries[((s % 8) + 8) % 8];
  const PositionHistoryEntry& b = ring->entries[((((time + 50) / 50) % 8) + 8) % 8];
  const PositionHistoryEntry& c = ring->entries[((levelTime / 50) % 8 + 8) % 8];
  for (int i = 0; i < 3; i++) offset[i] = a.origin[i] + f * (b.origin[i] - a.origin[i]) - c.origin[i];
  *yaw = (1.0f - f) * a.yaw + f * b.yaw - c.yaw;
}

void G_RunLevelFrame(int levelTime) {
  GameLevel* level = G_GetLevel();
  // Must change before any entity runs, because G_RunEntityFrame skips records stamped with the
  // current number.
  level->framenum++;
  // Saved before the clock is overwritten: going from 1000 to 1050 gives a frame time of 50.
  level->previousTime = level->time;
  level->frameTime = levelTime - level->previousTime;
  level->time = levelTime;
  G_SyncLevelTime();
  G_SetPlayerAnimTimes(level->time, level->frameTime);
  // Stays installed for the whole frame; G_RemoveGameContext near the end is its counterpart.
  G_InstallGameContext();
  G_ResetScriptableExplosionQueue();
  for (int c = 0; c < level->maxclients; c++) {
    GameEntity* ent = G_Entity(c);
    if (ent->inUse && ent->client && !(ent->client->clientFlags & 1)) G_TouchTriggers(ent);
  }
  SV_AgentsTouchTriggers();
  SV_AnimatedAgentsFrame();
  for (int a = 0; a < level->maxagents; a++) {
    const uint16_t n = level->agents[a].state.agentNum;
    // The number is checked against the array's bounds before it is used as an index.
    if (n != ENTITYNUM_NONE && n < MAX_GENTITIES && G_Entity(n)->inUse && G_Entity(n)->agent) {
      G_UpdateAgentWeaponNotifies(G_Entity(n));
    }
  }
  for (int n = 0; n < level->num_entities; n++) {
    GameEntity* ent = G_Entity(n);
    if (ent->inUse && SV_EntityHasDObj(ent)) SV_EntityAnimQuery(ent, level->frameTime);
  }
  G_DeliverTriggerNotifies();
  G_EndMenuResponseWindow();
  for (int c = 0; c < level->maxclients; c++) {
    GameEntity* ent = G_Entity(c);
    if (ent->inUse && ent->client && ent->client->sessionstate == 0) G_UpdatePlayerWeaponNotifies(ent);
  }
  // Opens the history entry that G_EndPositionHistory closes; what moves a player between the two
  // calls is what the history records.
  G_BeginPositionHistory();
  for (int n = 0; n < level->num_entities; n++) {
    GameEntity* ent = G_Entity(n);
    if (!ent->inUse || (ent->flags & 0x40) || !SV_EntityHasDObj(ent)) continue;
    // Each stop lies just past a notetrack: the scripts hear it before the tree goes on.
    while (SV_EntityAnimQuery2(ent, level->frameTime, 1) && ent->inUse) G_RunDueScriptThreads();
  }
  G_RunScriptFrame();
  // The trees and scripts above may have changed poses, so skeletons cached earlier are dropped
  // before physics and the entity runs.
  SV_ResetSkeletonCache();
  G_RunPhysicsFrame();
  // Must come before G_RunEntityFrames, which applies the pushes once its movers have run;
  // clearing later would lose them.
  G_ClearMoverPushes();
  G_RunEntityFrames();
  VEH_RunFrame();
  G_GlassFrame();
  BadPlace_Frame();
  // G_RunEntityFrames used this as its loop counter and left it at the entity count; -1 says that
  // no entity is being considered.
  level->currentEntityThink = -1;
  G_UpdateAnimClassEntities();
  G_SoundQueueFrame();
  // Done after the scripts and entities have run, so that objective changes they made reach the
  // player states this frame.
  G_UpdateClientObjectives();
  for (int c = 0; c < level->maxclients; c++) {
    GameEntity* ent = G_Entity(c);
    if (ent->inUse && ent->client) HudElem_RunFrame(ent->client, c, HUDELEM_LIST_ARCHIVED | HUDELEM_LIST_CURRENT);
  }
  G_EndPositionHistory();
  G_AgeScriptablePartChanges();
  G_RunScriptableExplosionQueue();
  SV_AgentsEndFrame();
  for (int c = 0; c < level->maxclients; c++) {
    GameEntity* ent = G_Entity(c);
    if (ent->inUse && ent->client && ent->client->connected == 2) ClientFinishFrame(ent);
  }
  Dvar* oneShot = Dvar_FindByHash(G_DVAR_ONE_SHOT);
  // Switched off once a frame has run with it on, so it lasts for one frame each time it is set.
  if (oneShot && oneShot->current.enabled) Dvar_SetBool(oneShot, false);
  G_RemoveGameContext();
  SteamGameServer_RunCallbacks();
}
