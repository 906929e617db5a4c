// The threat-bias functions and the sentient methods: groups and their biases, the relations
// of two sentients or teams, and entities made perceivable as sentients.

#include "game/script/gsc_sentient_builtins.h"

#include <algorithm>

#include "ai/ai_brain.h"
#include "ai/ai_sentient.h"
#include "ai/ai_threatbias.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"

namespace {

// This is the square of 10,000 units. The search starts from it and only ever takes smaller
// values, so it is both the answer when no enemy qualifies and the largest distance the method can
// report.
constexpr float GSC_NO_ENEMY_DIST_SQ = 100000000.0f;

bool ExactArgs(uint32_t count) {
  if (Scr_GetNumParam() == count) return true;
  Scr_Error();
  return false;
}

// A group argument that names no group is refused.
int GroupArg(uint32_t index) {
  const int group = ThreatBias_FindGroup(Scr_GetConstString(index));
  if (group < 0) Scr_Error();
  return group;
}

// Null stands for two cases: no entity behind entref, or an entity without a sentient, for which
// the script error is raised here. Callers therefore only test for null and add no error of their
// own.
Sentient* SentientSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  if (!ent->sentient) Scr_Error();
  return ent->sentient;
}

// Players and agents carry their sentients from the start: no script gives or takes one.
GameEntity* NonCharacterSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (ent && (ent->client || ent->agent)) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// Shifting a 32-bit value by 32 or more is undefined, so such teams give an empty bit that matches
// no mask. Team 2 gives 4; a team of -1 arrives as 4294967295 and gives 0.
uint32_t TeamBit(uint32_t team) { return team < 32 ? 1u << team : 0u; }

// The owner handle is preferred, and the networked otherEntityNum is read only when the handle
// yields no entity. The cast to 16 bits keeps the result non-negative for the comparisons in
// SentientsAllied.
int OwnerNumber(const GameEntity* ent) {
  if (const GameEntity* owner = EntHandle_GetEnt(&ent->owner)) return owner->s.number;
  return static_cast<uint16_t>(ent->s.otherEntityNum);
}

// Ownership overrides teams: two sentients on enemy teams still count as allied if one owns the
// other or both have the same owner. With a as entity 5 and b owned by 5, the first ownership test
// holds. ENTITYNUM_NONE is excluded from the shared-owner test, since otherwise any two unowned
// sentients would be allies.
bool SentientsAllied(const Sentient* a, const Sentient* b) {
  if (!(G_EnemyTeamMask(static_cast<int>(a->team)) & TeamBit(b->team)) || a == b) return true;
  const int ownerA = OwnerNumber(a->ent);
  const int ownerB = OwnerNumber(b->ent);
  return ownerB == a->ent->s.number || ownerA == b->ent->s.number || (ownerA == ownerB && ownerA != ENTITYNUM_NONE);
}

}  // namespace

void GScr_CreateThreatBiasGroup() {
  if (ExactArgs(1)) ThreatBias_CreateGroup(Scr_GetConstString(0));
}

void GScr_ThreatBiasGroupExists() {
  if (ExactArgs(1)) Scr_AddBool(ThreatBias_FindGroup(Scr_GetConstString(0)) >= 0);
}

void GScr_GetThreatBias() {
  if (!ExactArgs(2)) return;
  const int a = GroupArg(0);
  const int b = GroupArg(1);
  if (a >= 0 && b >= 0) Scr_AddInt(ThreatBias_Get(a, b));
}

void GScr_SetThreatBias() {
  if (!ExactArgs(3)) return;
  const int a = GroupArg(0);
  const int b = GroupArg(1);
  const int32_t bias = Scr_GetInt(2);
  ThreatBias_Set(a, b, bias);
}

// The loop runs over the whole index range, so it also sets the bias of the group against itself
// and against the default group 0.
void GScr_SetThreatBiasAgainstAll() {
  if (!ExactArgs(2)) return;
  const int a = GroupArg(0);
  const int32_t bias = Scr_GetInt(1);
  if (a < 0) return;
  for (int b = 0; b < AI_MAX_THREAT_BIAS_GROUPS; b++) ThreatBias_Set(a, b, bias);
}

// Ignoring is not a separate flag: it is a reserved bias value that goes through the same setter
// as an ordinary bias.
void GScr_SetIgnoreMeGroup() {
  if (!ExactArgs(2)) return;
  const int a = GroupArg(0);
  const int b = GroupArg(1);
  ThreatBias_Set(a, b, AI_THREAT_BIAS_IGNORE);
}

void GScr_IsSentientAlliedTo() {
  if (!ExactArgs(2)) return;
  const GameEntity* a = Scr_GetEntityArg(0);
  const GameEntity* b = Scr_GetEntityArg(1);
  if (!a || !b || !a->sentient || !b->sentient) {
    Scr_Error();
    return;
  }
  Scr_AddBool(SentientsAllied(a->sentient, b->sentient));
}

void GScr_IsEnemyTeam() {
  if (!ExactArgs(2)) return;
  const uint32_t nameA = Scr_GetConstString(0);
  const uint32_t nameB = Scr_GetConstString(1);
  // "dead" is answered before either name is turned into a team, so it is nobody's enemy.
  if (nameA == scr_const.dead || nameB == scr_const.dead) {
    Scr_AddInt(0);
    return;
  }
  const int a = G_TeamFromString(nameA);
  const int b = G_TeamFromString(nameB);
  Scr_AddBool((G_EnemyTeamMask(a) & TeamBit(static_cast<uint32_t>(b))) != 0);
}

void GScr_RefusedSentientMethod(uint32_t, uint32_t) { Scr_Error(); }

// Optional arguments are the point to measure from and a time window in seconds. A team with no
// enemy teams returns before pushing a value, whereas enemies that all fail the tests give
// GSC_NO_ENEMY_DIST_SQ.
void GScr_GetClosestEnemyDistSq(uint32_t entref, uint32_t) {
  const Sentient* self = SentientSelf(entref);
  if (!self) return;
  const uint32_t mask = G_EnemyTeamMask(static_cast<int>(self->team));
  if (!mask) return;
  float origin[3];
  const uint32_t argc = Scr_GetNumParam();
  if (argc > 0) {
    Scr_GetVector(0, origin);
  } else {
    Sentient_GetOrigin(self, origin);
  }
  int64_t threshold = 0;
  if (argc > 1) {
    const int64_t now = G_GetLevel()->time;
    // At time 60000 a window of 5 seconds gives 55000, and sightings at or before that are
    // skipped. The clamp to 0 matters early in a level: a record whose time is still 0 must not
    // pass. Without the argument, any sighting later than 0 counts.
    threshold = std::max<int64_t>(now - Scr_SecondsToMsTruncated(Scr_GetFloat(1)), 0);
  }
  float best = GSC_NO_ENEMY_DIST_SQ;
  // Without a brain nothing was ever seen.
  if (BotBrain* brain = self->brain) {
    for (Sentient* s = Sentient_FirstInTeamMask(mask); s; s = Sentient_NextInTeamMask(s, mask)) {
      if (static_cast<int64_t>(Brain_GetRecord(brain, s)->lastVisibleTime) <= threshold) continue;
      if (Sentient_IgnoresSentient(self, s)) continue;
      float at[3];
      Sentient_GetOrigin(s, at);
      best = std::min(best, Vec3_DistanceSquared(origin, at));
    }
  }
  Scr_AddFloat(best);
}

// Calling without an argument returns the sentient to group 0. An unknown name raises the error in
// GroupArg and leaves the current group as it was.
void GScr_SetThreatBiasGroup(uint32_t entref, uint32_t) {
  Sentient* self = SentientSelf(entref);
  if (!self) return;
  if (Scr_GetNumParam() == 0) {
    self->threatbiasgroup = 0;
    return;
  }
  const int group = GroupArg(0);
  if (group >= 0) self->threatbiasgroup = group;
}

void GScr_GetThreatBiasGroup(uint32_t entref, uint32_t) {
  const Sentient* self = SentientSelf(entref);
  if (!self) return;
  // Group 0 is the default, unnamed group.
  if (self->threatbiasgroup == 0) {
    Scr_AddString("");
  } else {
    Scr_AddConstString(ThreatBias_GroupName(self->threatbiasgroup));
  }
}

void GScr_SetOrcaAvoidance(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (ent->client || !ent->sentient) {
    Scr_Error();
    return;
  }
  ent->sentient->useorcaavoidance = Scr_GetInt(0) != 0;
  // Written on each call, so leaving out the second argument resets an earlier value to 0.5.
  ent->sentient->reciprocality = Scr_GetNumParam() > 1 ? Scr_GetFloat(1) : 0.5f;
}

// Each path pushes 1 or 0, also after a script error, so a new early return must push its result
// too.
void GScr_MakeSentient(uint32_t entref, uint32_t) {
  GameEntity* ent = NonCharacterSelf(entref);
  if (!ent) {
    Scr_AddInt(0);
    return;
  }
  const uint32_t argc = Scr_GetNumParam();
  if (argc == 0) {
    Scr_Error();
    Scr_AddInt(0);
    return;
  }
  if (!BG_BotsEnabled()) {
    Scr_AddInt(0);
    return;
  }
  const bool reclaimable = argc > 1 && Scr_GetInt(1) != 0;
  // A repeated call only replaces the flags. The team argument is not read, so the sentient keeps
  // its team.
  if (ent->sentient) {
    ent->sentient->flags = reclaimable ? SENTIENT_FLAG_EXPENDABLE : 0;
    Scr_AddInt(1);
    return;
  }
  // The empty name is the engine's own string, not id 0: both name no team.
  const uint32_t teamName = Scr_GetConstString(0);
  if (!teamName || teamName == scr_const.noString) {
    Scr_AddInt(0);
    return;
  }
  const int team = G_TeamFromString(teamName);
  Sentient* sentient = Sentient_Alloc(reclaimable ? SENTIENT_KIND_EXPENDABLE : SENTIENT_KIND_SCRIPT);
  if (!sentient) {
    Scr_Error();
    Scr_AddInt(0);
    return;
  }
  Sentient_Setup(sentient, ent, static_cast<uint32_t>(team));
  const Bounds& box = ent->box;
  // Centre plus half size is the maximum corner, and only a corner of exactly 0 on all three axes
  // counts as unsized. A centre z of 36 with half size 36 gives 72 and keeps its box; an unsized
  // script mover takes its model's bounds instead.
  const bool noMaxs = box.centre[0] + box.half[0] == 0.0f && box.centre[1] + box.half[1] == 0.0f &&
                      box.centre[2] + box.half[2] == 0.0f;
  if (ent->s.eType == ET_SCRIPTMOVER && ent->modelIndex && noMaxs) {
    if (const XModel* model = G_GetCachedModel(ent->modelIndex)) {
      XModelBounds bounds;
      XModel_GetBounds(model, &bounds);
      Vec3_Copy(bounds.centre, ent->box.centre);
      Vec3_Copy(bounds.halfSize, ent->box.half);
    }
  }
  Scr_AddInt(1);
}

// Only a player or agent raises an error here. An entity without a sentient, or a game with bots
// disabled, is passed over quietly.
void GScr_FreeSentient(uint32_t entref, uint32_t) {
  GameEntity* ent = NonCharacterSelf(entref);
  if (ent && BG_BotsEnabled() && ent->sentient) Sentient_Free(ent->sentient);
}

// A self without a brain or an entity without a sentient reads as awareness 0 with no error, while
// GScr_NoteSentientPosition refuses both.
void GScr_GetSentientAwareness(uint32_t entref, uint32_t) {
  const Sentient* self = SentientSelf(entref);
  const GameEntity* other = Scr_GetEntityArg(0);
  if (!self || !other) {
    Scr_AddInt(0);
    return;
  }
  int32_t awareness = 0;
  if (other->sentient && self->brain) awareness = Brain_GetRecord(self->brain, other->sentient)->awareness;
  Scr_AddInt(awareness);
}

void GScr_GetSentientKnownPosition(uint32_t entref, uint32_t) {
  const Sentient* self = SentientSelf(entref);
  const GameEntity* other = Scr_GetEntityArg(0);
  if (!self || !other) {
    // The failure value is the integer 0, not a zero vector, so scripts can tell it from a
    // position.
    Scr_AddInt(0);
    return;
  }
  float pos[3];
  Sentient_GetLastKnownPosition(self->ent, other, 0, pos);
  Scr_AddVector(pos);
}

void GScr_NoteSentientPosition(uint32_t entref, uint32_t) {
  const Sentient* self = SentientSelf(entref);
  if (!self) return;
  const GameEntity* other = Scr_GetEntityArg(0);
  if (!other) return;
  if (!self->brain || !other->sentient) {
    Scr_Error();
    return;
  }
  AI_RecordSentientPosition(self->brain, other->sentient, BRAIN_REASON_NOTED);
}
