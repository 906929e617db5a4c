// Sight checks, the prioritised sight scan and the periodic choice of the enemy.
#include "ai/ai_perception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_sentient_move.h"
#include "ai/ai_threatbias.h"
#include "ai/ai_agent.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_perception_stages.h"
#include "ai/bot/bot_reactions.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_query.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_entity_types.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"

namespace {

constexpr uint32_t BRAIN_SIGHT_CONTENTS = 0x2805803;
constexpr uint32_t BRAIN_SIGHT_SHORT_DROP = 0x2;
constexpr float BRAIN_SHORT_TRACE = 128.0f;
constexpr float BRAIN_EYE_HEIGHT = 64.0f;
constexpr float BRAIN_NEAR_DIST = 512.0f;
constexpr int32_t BRAIN_SCAN_SETTLE_MS = 100;
constexpr uint32_t BRAIN_SIGHTING_GAP_MS = 4000;
constexpr int32_t BRAIN_CONFIRM_MS = 10000;
constexpr int32_t BRAIN_BOT_THREAT_PERIOD = 100;
// Scores are clamped to INT32_MIN + 1 at the lowest, so this value can only mean that the target
// is refused.
constexpr int32_t BRAIN_SCORE_NEVER = INT32_MIN;
constexpr int32_t BRAIN_FORCED_BEST = 0x7ffffffe;
constexpr float BRAIN_SCORE_DIST = 2500.0f;

Dvar* s_threatUpdateInterval;

int32_t Now() { return G_GetLevel()->time; }

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float Dist2(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return Dot(d, d);
}

bool IsBotOrAgent(const BotBrain* brain) { return brain->ent && SV_IsBotOrAgent(brain->ent); }

GameEntity* EnemyOf(const BotBrain* brain) { return brain->sentient ? EntHandle_GetEnt(&brain->sentient->enemy) : nullptr; }

// With a confirmed enemy, other targets are judged by the engaged cone; the enemy itself keeps the
// normal one.
float StandardFov(const BotBrain* brain, const Sentient* target) {
  if (brain->enemyConfirmed && target->ent != EnemyOf(brain)) return brain->viewConeCosEngaged;
  return brain->viewConeCos;
}

void Brain_SetVisible(BotBrain* brain, Sentient* target, bool visible) {
  SentientInfo* info = Brain_GetRecord(brain, target);
  const uint32_t now = static_cast<uint32_t>(Now());
  // A record never seen before starts a sighting whatever its visible word holds (a fresh
  // record's first byte is 255).
  const bool was = info->visible != 0 && info->lastVisibleTime != 0;
  info->visible = visible ? 1 : 0;
  info->lastCheckTime = now;
  if (!visible) return;
  // A break of up to 4000 ms counts as the same sighting: last seen at 10000 and again at 13000
  // keeps the start time, while 14001 sets a new one.
  if (!was && (info->lastVisibleTime == 0 || now - info->lastVisibleTime > BRAIN_SIGHTING_GAP_MS)) {
    info->sightingStartTime = now;
  }
  info->lastVisibleTime = now;
  if (!was && target->ent && target->ent == EnemyOf(brain) && brain->ent && Scr_IsSystemActive()) {
    Scr_NotifyEntity(brain->ent, scr_const.enemy_visible, 0);
  }
  AI_SentientEvent(brain, target, BRAIN_REASON_SIGHT);
}

bool TimedStateKind1(const GameEntity*) { return false; }

}  // namespace

void Brain_RegisterDvars() {
  s_threatUpdateInterval =
      Dvar_RegisterInt(Dvar_HashName("ai_threatUpdateInterval"), "ai_threatUpdateInterval", 500, 0, 0x7fffffff, 0);
  SV_BotRegisterAwarenessDvars();
}

// A maxDistSq of 0 means no limit and a viewConeCos of 0 means all directions. The brain's forward
// must be a flat unit vector, as Brain_UpdateEye leaves it.
bool Brain_InView(const BotBrain* brain, const float* eye, const float* target, float viewConeCos, float peripheralConeCos,
                  float maxDistSq) {
  const float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  const float h2 = d[0] * d[0] + d[1] * d[1];
  const float dist2 = h2 + d[2] * d[2];
  // The level sets no sight-distance limit of its own yet: the brain's limit is the only one.
  if (maxDistSq != 0.0f && dist2 > maxDistSq) return false;
  if (viewConeCos == 0.0f) return true;
  const float dot = Dot(brain->forward, d);
  // Comparing squares saves a root but loses the sign, so a negative dot is turned away first.
  // With cosine 0.5 and forward along x, (100, 100, 0) gives 5000 against 10000 and passes; (50,
  // 100, 0) gives 3125 against 2500 and fails.
  if (dot < 0.0f || dist2 * viewConeCos * viewConeCos > dot * dot) return false;
  if (peripheralConeCos <= viewConeCos) return true;
  const float h = std::sqrt(h2);
  // The target is swung round to straight ahead at the same horizontal distance and height, so
  // this second test limits the vertical angle alone. With cosine 0.8, a point 100 units out and
  // 50 up passes (8000 against 10000), while 100 up fails (12800).
  const float w[3] = {brain->forward[0] * h, brain->forward[1] * h, d[2]};
  const float fw = Dot(brain->forward, w);
  return fw >= 0.0f && Dot(w, w) * peripheralConeCos * peripheralConeCos <= fw * fw;
}

bool Brain_SightTrace(BotBrain* brain, const float* from, const float* to, int ignoreEntity, int mode) {
  // AI_UpdateAwareness compares this counter to learn whether a check has cost a trace.
  brain->sightTraceCount++;
  const uint32_t mask = BRAIN_SIGHT_CONTENTS;
  const int self = brain->ent ? brain->ent->s.number : ENTITYNUM_NONE;
  const bool bot = IsBotOrAgent(brain);
  const float len2 = Dist2(from, to);
  int32_t hint = 0;
  // Bots and agents trace without the BRAIN_SIGHT_SHORT_DROP bit in each mode but 2, others only
  // in mode 1; lines under 128 units go without it in any case.
  if ((bot && mode != 2) || (!bot && mode == 1) || len2 < BRAIN_SHORT_TRACE * BRAIN_SHORT_TRACE) {
    return G_SightTrace(&hint, from, to, self, ignoreEntity, mask & ~BRAIN_SIGHT_SHORT_DROP) == 0;
  }
  if (!brain->splitSightTrace) return G_SightTrace(&hint, from, to, self, ignoreEntity, mask) == 0;
  const float len = std::sqrt(len2);
  float s[3];
  // The split point lies 128 units from the start, a quarter of the way on a line of 512. len
  // cannot be 0, as shorter lines have returned above. Both parts must be clear, and the near one
  // is traced without the dropped bit.
  for (int i = 0; i < 3; i++) s[i] = from[i] + (to[i] - from[i]) * (BRAIN_SHORT_TRACE / len);
  if (G_SightTrace(&hint, s, to, self, ignoreEntity, mask) != 0) return false;
  return G_SightTrace(&hint, from, s, self, ignoreEntity, mask & ~BRAIN_SIGHT_SHORT_DROP) == 0;
}

void Brain_UpdateEye(BotBrain* brain) {
  const uint32_t now = static_cast<uint32_t>(Now());
  // One update per server time is enough, but at time 0 the cache is not used, since a zeroed
  // eyeCacheTime would look current.
  if (!brain->ent || (brain->eyeCacheTime == now && now != 0)) return;
  brain->eyeCacheTime = now;
  const GameEntity* ent = brain->ent;
  brain->eyePos[0] = ent->currentOrigin[0];
  brain->eyePos[1] = ent->currentOrigin[1];
  brain->eyePos[2] = ent->currentOrigin[2] + BRAIN_EYE_HEIGHT;
  // Until the bot behaviour aims them, a bot or agent looks where its player state faces.
  float f[3] = {brain->defaultForward[0], brain->defaultForward[1], 0.0f};
  if (brain->ps) {
    Math_AngleVectors(brain->ps->viewAngles, f, nullptr, nullptr);
  } else {
    Math_AngleVectors(ent->currentAngles, f, nullptr, nullptr);
  }
  const float h = std::sqrt(f[0] * f[0] + f[1] * f[1]);
  // Pitch is dropped and the rest brought back to length 1, which Brain_InView relies on; without
  // a horizontal part the x axis is used.
  brain->forward[0] = h > 0.0f ? f[0] / h : 1.0f;
  brain->forward[1] = h > 0.0f ? f[1] / h : 0.0f;
  brain->forward[2] = 0.0f;
}

bool Brain_CanSeePoint(BotBrain* brain, const float* point, float viewConeCos, float peripheralConeCos, float maxDistSq,
                       int ignoreEntity, int mode) {
  Brain_UpdateEye(brain);
  if (!Brain_InView(brain, brain->eyePos, point, viewConeCos, peripheralConeCos, maxDistSq)) return false;
  return Brain_SightTrace(brain, brain->eyePos, point, ignoreEntity, mode);
}

bool AI_CanSeeLine(BotBrain* brain, const float* from, const float* to, float maxDistSq, int ignoreEntity) {
  if (maxDistSq != 0.0f && Dist2(from, to) > maxDistSq) return false;
  return Brain_SightTrace(brain, from, to, ignoreEntity, 0);
}

bool Brain_CanSeeEntityWith(BotBrain* brain, GameEntity* target, float viewConeCos, float peripheralConeCos, float maxDistSq) {
  Sentient* s = target->sentient;
  if (!s) {
    float point[3];
    G_GetEntityBoxCentre(target, point);
    return Brain_CanSeePoint(brain, point, viewConeCos, peripheralConeCos, maxDistSq, target->s.number, 0);
  }
  Brain_UpdateEye(brain);
  float aim[3];
  Sentient_GetHeadPosition(s, aim);
  // A rider is aimed at where the line from the eye meets the vehicle's box.
  const GameEntity* carrier = target->tagLink ? target->tagLink->parent : nullptr;
  if (carrier && carrier->s.eType == ET_VEHICLE) Aim_ClampToVehicleBox(carrier, brain->eyePos, aim);
  float fc = viewConeCos, fv = peripheralConeCos;
  // Brains that are not bots or agents look in all directions, yet the caller's cone still decides
  // below whether the result is recorded.
  if (!IsBotOrAgent(brain)) fc = fv = 0.0f;
  const float limit = s->maxvisibledist * s->maxvisibledist;
  const float dist = maxDistSq < limit ? maxDistSq : limit;
  const bool visible = Brain_InView(brain, brain->eyePos, aim, fc, fv, dist) &&
                       Brain_SightTrace(brain, brain->eyePos, aim, target->s.number, 0);
  const float std = StandardFov(brain, s);
  // The result is stored only when it also answers for the standard view: seen through a cone at
  // least as narrow and a range at least as short, or unseen with both at least as wide. A target
  // seen with cosine 0.2 where the standard is 0.5 proves nothing, and the record stays as it was.
  if (visible ? (viewConeCos >= std && maxDistSq <= brain->maxsightdistsqrd)
              : (viewConeCos <= std && maxDistSq >= brain->maxsightdistsqrd)) {
    Brain_SetVisible(brain, s, visible);
  }
  return visible;
}

bool Brain_CanSeeEntity(BotBrain* brain, GameEntity* target) {
  // These are the values the record is kept for, so with a sentient target the result is always
  // stored.
  const float std = target->sentient ? StandardFov(brain, target->sentient) : brain->viewConeCos;
  return Brain_CanSeeEntityWith(brain, target, std, brain->peripheralConeCos, brain->maxsightdistsqrd);
}

bool Brain_CanSeeEntityCached(BotBrain* brain, Sentient* target, int32_t maxAgeMs) {
  const SentientInfo* info = Brain_GetRecord(brain, target);
  // Widened so that a large maxAgeMs cannot overflow. Checked at 5000 with an age of 200, the
  // record answers up to and including 5200; a target never checked gets a new look.
  if (info->lastCheckTime && static_cast<int64_t>(info->lastCheckTime) + maxAgeMs >= Now()) return info->visible != 0;
  return target->ent && Brain_CanSeeEntity(brain, target->ent);
}

void AI_UpdateAwareness(BotBrain* brain) {
  Sentient* own = brain->sentient;
  if (!own || !brain->ent) return;
  const uint32_t mask = G_EnemyTeamMask(static_cast<int>(own->team));
  if (!mask) return;
  struct Candidate {
    Sentient* s;
    float d2;
    float priority;
  };
  Candidate list[AI_MAX_SENTIENTS];
  int count = 0;
  bool anyNear = false;
  const int32_t now = Now();
  for (Sentient* c = Sentient_FirstInTeamMask(mask); c; c = Sentient_NextInTeamMask(c, mask)) {
    if (c == own || !c->ent || c->ent->s.eType == ET_INVISIBLE) continue;
    if (c->ent->client && c->ent->client->connected != 2) continue;
    const float d2 = Dist2(brain->ent->currentOrigin, c->ent->currentOrigin);
    if (d2 == 0.0f) continue;
    const SentientInfo* info = Brain_GetRecord(brain, c);
    const int64_t age = static_cast<int64_t>(now) - info->lastCheckTime - BRAIN_SCAN_SETTLE_MS;
    // Urgency is the time since the last check, less 100 ms, over the distance: 1000 ms at 500
    // units gives about 2, and 400 ms at 100 units about 4, which goes first.
    list[count++] = {c, d2, static_cast<float>(age > 0 ? age : 0) * Math_FastInvSqrt(d2)};
    if (d2 <= BRAIN_NEAR_DIST * BRAIN_NEAR_DIST) anyNear = true;
  }
  std::sort(list, list + count, [](const Candidate& a, const Candidate& b) { return a.priority > b.priority; });
  const uint32_t traces = brain->sightTraceCount;
  const bool keepGoing = IsBotOrAgent(brain) && anyNear;
  for (int i = 0; i < count; i++) {
    const SentientInfo* info = Brain_GetRecord(brain, list[i].s);
    const int32_t recheck = list[i].d2 > BRAIN_NEAR_DIST * BRAIN_NEAR_DIST ? brain->farRecheckMs : 0;
    if (info->lastCheckTime == 0 || static_cast<int64_t>(now) - info->lastCheckTime > recheck) {
      Brain_CanSeeEntity(brain, list[i].s->ent);
    }
    // The first check that costs a trace ends the pass, unless a bot or agent has a candidate
    // within 512 units. Checks refused by range or cone cost none, so the loop moves on past them.
    if (brain->sightTraceCount != traces && !keepGoing) break;
  }
  if (brain->proximityRadius == 0.0f) return;
  const float r2 = brain->proximityRadius * brain->proximityRadius;
  // Sorted again by distance so that the loop can stop at the first target outside the radius.
  // Sight plays no part here.
  std::sort(list, list + count, [](const Candidate& a, const Candidate& b) { return a.d2 < b.d2; });
  for (int i = 0; i < count && list[i].d2 < r2; i++) AI_SentientEvent(brain, list[i].s, BRAIN_REASON_PROXIMITY);
}

bool Sentient_IsFriendly(const Sentient* observer, const Sentient* target) {
  if (observer == target) return true;
  // Teams that are not hostile are friendly at once; between hostile ones, ownership can still
  // bind: one owns the other, or both have the same owner.
  if (!(G_EnemyTeamMask(static_cast<int>(observer->team)) & (1u << target->team))) return true;
  const auto ownerOf = [](const GameEntity* e) -> const GameEntity* { return e ? EntHandle_GetEnt(&e->owner) : nullptr; };
  const GameEntity* to = ownerOf(target->ent);
  const GameEntity* oo = ownerOf(observer->ent);
  return (to && to == observer->ent) || (oo && oo == target->ent) || (to && to == oo);
}

bool Sentient_IsIgnored(const Sentient* observer, const Sentient* target) {
  return Sentient_IgnoresSentient(observer, target);
}

int32_t Brain_ScoreTarget(BotBrain* brain, Sentient* c, float dist) {
  const SentientInfo* r = Brain_GetRecord(brain, c);
  const int32_t now = Now();
  if (brain->onlyRecentAttackers &&
      (r->lastThreatTime == 0 || static_cast<int64_t>(now) - r->lastThreatTime >= brain->recentAttackerMs)) {
    return BRAIN_SCORE_NEVER;
  }
  const int32_t b = ThreatBias_Get(c->threatbiasgroup, brain->sentient->threatbiasgroup);
  if (b == AI_THREAT_BIAS_IGNORE) return BRAIN_SCORE_NEVER;
  const bool isEnemy = c->ent && c->ent == EnemyOf(brain);
  const bool seen = r->visible != 0;
  bool trackable = seen;
  // The current enemy, with nothing learnt of it for 10 seconds, still counts as trackable if it
  // is within 64 units of its last known place and the nodes of both sides see each other.
  if (!trackable && isEnemy && now - r->lastKnownTime >= BRAIN_CONFIRM_MS && c->ent &&
      Dist2(r->lastKnownPos, c->ent->currentOrigin) <= 64.0f * 64.0f) {
    PathNode* mine = brain->sentient->node ? brain->sentient->node : Sentient_GetNearestNode(brain->sentient);
    PathNode* theirs = Sentient_GetNearestNode(c);
    trackable = mine && theirs && Path_NodesVisible(mine, theirs);
  }
  const bool recent = isEnemy && now - r->lastKnownTime < BRAIN_CONFIRM_MS;
  int64_t score = int64_t{b} + c->threatbias + (seen ? 1000 : trackable ? 500 : recent ? 250 : 0);
  // Closeness adds up to 5000: 1250 at half the distance, nothing from 2500 units on.
  if (dist < BRAIN_SCORE_DIST) score += static_cast<int64_t>(std::floor((BRAIN_SCORE_DIST - dist) * (BRAIN_SCORE_DIST - dist) * 0.0008f + 0.5f));
  const int32_t n = c->attackerCount - (isEnemy ? 1 : 0);
  const bool animated = brain->ent && SV_IsAnimatedAgent(brain->ent);
  // Each other attacker costs 150 down to a floor of -1000, which seven of them reach; for
  // animated agents it is 450 each down to -3000.
  score += std::max<int64_t>(int64_t{animated ? -450 : -150} * n, animated ? -3000 : -1000);
  const GameEntity* melee = EntHandle_GetEnt(&c->syncedmeleetarget);
  if (melee && melee != brain->ent) score -= 10000;
  if (isEnemy) {
    if (trackable && c->ent->client && c->ent->health < 0.8f * static_cast<float>(c->ent->maxHealth)) {
      score += 1000 + (TimedStateKind1(c->ent) ? 200 : 0);
      return static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN + 1, INT32_MAX));
    }
    score += trackable ? 500 : recent ? 200 : 100;
  }
  if (TimedStateKind1(c->ent)) score += 200;
  return static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN + 1, INT32_MAX));
}

void AI_UpdateEnemy(BotBrain* brain) {
  Sentient* own = brain->sentient;
  if (!own || !brain->ent) return;
  const bool client = brain->ent->client != nullptr;
  const int32_t interval = s_threatUpdateInterval ? s_threatUpdateInterval->current.integer : 500;
  const int32_t now = Now();
  // Clients are held to 100 ms whatever the dvar says; for others an interval of 0 means an update
  // at each call.
  if (client || interval != 0) {
    if (now < brain->nextThreatUpdate) return;
    const int32_t period = client ? BRAIN_BOT_THREAT_PERIOD : interval;
    brain->nextThreatUpdate += period;
    if (brain->nextThreatUpdate <= now) {
      // After a gap the schedule skips the missed updates but keeps its offset within the period,
      // so brains with different offsets stay apart. With period 500, due at 1200 and now 3000,
      // 1700 is already past, the offset is 200 and the next update falls at 3700.
      const int32_t phase = ((brain->nextThreatUpdate % period) + period) % period;
      brain->nextThreatUpdate = (now / period + 1) * period + phase;
    }
  }
  // Cleared before the early returns, so an enemy set by preference alone does not count as
  // confirmed.
  brain->enemyConfirmed = 0;
  if (own->ignoreall) {
    if (EnemyOf(brain)) Sentient_SetEnemy(own, nullptr, true);
    return;
  }
  GameEntity* preferred = brain->ent ? EntHandle_GetEnt(&own->preferredEnemy) : nullptr;
  if (preferred && own->preferredEnemyWeight == 1.0f) {
    Sentient_SetEnemy(own, preferred, true);
    return;
  }
  const uint32_t mask = G_EnemyTeamMask(static_cast<int>(own->team));
  if (!mask) return;
  int32_t best = INT32_MIN + 1;
  GameEntity* bestEnt = nullptr;
  bool bestConfirmed = false;
  const Sentient* forced = SentientHandle_GetSentient(&brain->forcedTarget);
  const bool animated = SV_IsAnimatedAgent(brain->ent);
  Brain_UpdateEye(brain);
  const float* from = IsBotOrAgent(brain) ? brain->eyePos : brain->ent->currentOrigin;
  for (Sentient* c = Sentient_FirstInTeamMask(mask); c; c = Sentient_NextInTeamMask(c, mask)) {
    if (!c->ent || Sentient_IsFriendly(own, c)) continue;
    if ((c->ent->client || c->ent->agent || c->ent->s.eType == ET_VEHICLE) && c->ent->health < 1) continue;
    if (animated && c->ent->s.eType == ET_VEHICLE) continue;
    const SentientInfo* r = Brain_GetRecord(brain, c);
    if (r->lastKnownTime <= 0 || Sentient_IsIgnored(own, c)) continue;
    if (IsBotOrAgent(brain) && !SV_BotCanTarget(brain, c->ent)) continue;
    float known[3];
    std::memcpy(known, r->lastKnownPos, sizeof(known));
    const bool recentKnown = now - r->lastKnownTime < BRAIN_CONFIRM_MS;
    // Confirmed takes a sighting or a threat in the last 10 seconds, or equally fresh knowledge of
    // a place within 512 units.
    const bool confirmed = (r->lastVisibleTime && static_cast<int64_t>(now) - r->lastVisibleTime < BRAIN_CONFIRM_MS) ||
                           (r->lastThreatTime && static_cast<int64_t>(now) - r->lastThreatTime < BRAIN_CONFIRM_MS) ||
                           (Dist2(from, known) < BRAIN_NEAR_DIST * BRAIN_NEAR_DIST && recentKnown);
    if (!confirmed && bestConfirmed) continue;
    const float dist = std::sqrt(Dist2(from, c->ent->currentOrigin));
    const int32_t s = Brain_ScoreTarget(brain, c, dist);
    if (s == BRAIN_SCORE_NEVER) continue;
    // Confirmation outranks score: an unconfirmed 6000 gives way to a confirmed 800. This holds
    // for a forced target too, which wins only while no confirmed candidate stands against an
    // unconfirmed one.
    if (s > best || (confirmed && !bestConfirmed) || c == forced) {
      best = c == forced ? BRAIN_FORCED_BEST : s;
      bestEnt = c->ent;
      bestConfirmed = confirmed;
    }
  }
  brain->enemyConfirmed = bestConfirmed ? 1 : 0;
  // On this return the old enemy stays, although enemyConfirmed already tells of this pass's best
  // candidate.
  if (IsBotOrAgent(brain) && SV_BotKeepSearch(brain, best)) return;
  // A weight of 0.5 puts the preferred enemy ahead of a best score below 3500. Without a candidate
  // best is hugely negative, so a weight of 0 is enough.
  if (preferred && own->preferredEnemyWeight > static_cast<float>(best) / 7000.0f) bestEnt = preferred;
  Sentient_SetEnemy(own, bestEnt, true);
}

GameEntity* Brain_GetEnemyEntity(const BotBrain* brain) { return EnemyOf(brain); }

Sentient* Brain_GetEnemySentient(const BotBrain* brain) {
  GameEntity* enemy = EnemyOf(brain);
  return enemy ? enemy->sentient : nullptr;
}

GameEntity* Brain_GetTurretEntity(const BotBrain* brain) { return brain->turretEntity; }

bool Brain_IsUsingTurret(const BotBrain* brain) {
  return brain->turretEntity && brain->ent && EntHandle_GetEnt(&brain->turretEntity->owner) == brain->ent;
}

const float* Brain_GetEyePosition(BotBrain* brain) {
  Brain_UpdateEye(brain);
  return brain->eyePos;
}

const float* Brain_GetForward(BotBrain* brain) {
  Brain_UpdateEye(brain);
  return brain->forward;
}

// Goes through the setter so that the handle also leaves the sentient's ring; zeroing it by hand
// would leave its node registered.
void Brain_ClearForcedTarget(BotBrain* brain) { SentientHandle_SetSentient(&brain->forcedTarget, nullptr); }

void Brain_SetGoalNode(BotBrain* brain, PathNode* node) {
  // A claim that is refused does not stop the node from becoming the goal.
  if (node && brain->sentient && Path_CanClaimNode(node, brain->sentient)) Path_ClaimNode(node, brain->sentient);
  brain->goalNode = node;
  if (brain->ent && Scr_IsSystemActive()) Scr_NotifyEntity(brain->ent, scr_const.goal_changed, 0);
}
