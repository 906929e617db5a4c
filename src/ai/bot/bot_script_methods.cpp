// The script methods called on a bot or brain agent. Every argument is read and checked before
// the brain changes.

#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_actions.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_map.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_perception_stages.h"
#include "ai/bot/bot_script_builtins.h"
#include "ai/bot/bot_script_args.h"
#include "ai/bot/bot_settings.h"
#include "ai/bot/bot_weapons.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_data.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "ai/sv_agent_query.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/server.h"

using namespace bot_args;

namespace {

// Runs parallel to the words below, index by index. The word "none" stands for no override and
// maps to the value that allows all stances.
constexpr uint32_t kStances[] = {BOT_STANCE_STAND, BOT_STANCE_CROUCH, BOT_STANCE_PRONE, BOT_STANCE_ALL};
const char* const kStanceWords[] = {"stand", "crouch", "prone", "none"};
// The index of a word is used directly as the grenade kind, so the order has to agree with the
// BOT_GRENADE_KIND values.
const char* const kOffhandWords[] = {"none", "lethal", "tactical"};
constexpr int kLookScriptSearch = 2;
// A bit per look mode that a script may ask for: modes 2, 4 and 6. The default mode 2 is one of
// them.
constexpr int32_t kScriptLookPriorities = (1 << 2) | (1 << 4) | (1 << 6);
constexpr float kLookTooSteepZ = 0.939693f;  // 70 degrees above the horizontal
constexpr int32_t kNoticedWithinMs = 1000;
constexpr int32_t kReportGapMs = 1000;
constexpr int kCamperResults = 9;
constexpr int kCamperGroups = 18;
constexpr int32_t kCamperWindowMs = 30000;
constexpr float kCamperGroupRadiusSq = 300.0f * 300.0f;
// LookupArg uses kButtons as its not-found value, so the known buttons are 0 to 8.
constexpr int kButtons = 9, kButtonUse = 0, kButtonAds = 6, kButtonLethal = 7, kButtonTactical = 8;

int32_t Now() { return G_GetLevel()->time; }

int32_t Ms(float seconds) {
  // The product is made in double, which holds both int limits exactly, and is clamped because an
  // out-of-range cast is undefined. So 2.5 seconds give 2500, and 3000000 seconds give INT32_MAX.
  const double ms = static_cast<double>(seconds) * 1000.0;
  return ms >= 2147483647.0 ? INT32_MAX : ms <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(ms);
}

// The goal type of argument i: a known word but "none".
bool GoalTypeArg(uint32_t i, int* out) {
  const char* word = StringArg(i);
  if (!word) return false;
  *out = BotName_ToGoalPriority(word);
  if (*out == BOT_GOAL_NONE) return Refuse();
  return true;
}

// The optional goal tail from argument i: [yaw], [objective radius > 0, only with "objective"],
// [extra flag].
struct GoalTail {
  // The yaw needs a flag of its own, as 0 is a valid angle. The radius needs none, since accepted
  // ones are above zero and -1 can mean that none was given.
  bool hasYaw = false;
  float yaw = 0.0f;
  float objectiveRadius = -1.0f;
  bool extra = false;
};

bool GoalTailArgs(uint32_t i, int goalType, GoalTail* t) {
  const uint32_t n = Scr_GetNumParam();
  // Undefined holds the place of an argument left out, so a script can skip the yaw and still give
  // the radius. With i at 3, the yaw is argument 3, the radius 4 and the flag 5.
  if (n > i && Scr_GetType(i) != VAR_UNDEFINED) {
    if (!FloatArg(i, &t->yaw)) return false;
    t->hasYaw = true;
  }
  if (n > i + 1 && Scr_GetType(i + 1) != VAR_UNDEFINED) {
    if (!FloatArg(i + 1, &t->objectiveRadius)) return false;
    // An objective radius with another goal type is an error and is not silently ignored.
    if (goalType != BOT_GOAL_WITHIN_RADIUS || !(t->objectiveRadius > 0.0f)) return Refuse();
  }
  // The flag has no undefined form: if it is present it must be a number.
  if (n > i + 2) {
    int32_t flag = 0;
    if (!IntArg(i + 2, &flag)) return false;
    t->extra = flag != 0;
  }
  return true;
}

void PushNodeOrNothing(const PathNode* node) {
  if (node) Scr_AddPathNode(node);
}

Sentient* SentientArg(uint32_t i, GameEntity** outEnt) {
  GameEntity* ent = EntityArg(i);
  if (!ent) return nullptr;
  // An entity reference may outlive what it pointed to, so the slot must be in use and still have
  // a sentient.
  if (!ent->inUse || !ent->sentient) return Refuse(), nullptr;
  if (outEnt) *outEnt = ent;
  return ent->sentient;
}

}  // namespace

void GScr_BotSetScriptFlag(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(2)) return;
  int index = 0;
  int32_t on = 0;
  // Both arguments are read before the flag is set, so an error in the second leaves the brain as
  // it was.
  if (!LookupArg(0, BotName_ToBotFlag, BOT_SCRIPT_FLAG_NOT_FOUND, &index) || !IntArg(1, &on)) return;
  SV_BotSetScriptFlag(brain, index, on != 0);
}

void GScr_BotSetStanceOverride(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  int stance = 0;
  if (!brain || !NeedArgs(1) || !WordArg(0, kStanceWords, 4, &stance)) return;
  brain->stanceOverride = kStances[stance];
}

void GScr_BotSetScriptMove(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(2)) return;
  // The defaults hold when the script stops early: full scale and both flags off.
  float yaw = 0.0f, seconds = 0.0f, scale = 1.0f;
  int32_t a = 0, b = 0;
  const uint32_t n = Scr_GetNumParam();
  if (!FloatArg(0, &yaw) || !FloatArg(1, &seconds)) return;
  if (n > 2 && !FloatArg(2, &scale)) return;
  if (n > 3 && !IntArg(3, &a)) return;
  if (n > 4 && !IntArg(4, &b)) return;
  // Seconds become milliseconds here, and the two integers count as true for whatever value is not
  // zero.
  SV_BotSetScriptMove(brain, yaw, Ms(seconds), scale, a != 0, b != 0);
}

void GScr_BotSetGoalPos(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(3)) return;
  float pos[3], radius = 0.0f;
  int goalType = 0;
  GoalTail tail;
  if (!VectorArg(0, pos) || !FloatArg(1, &radius) || !GoalTypeArg(2, &goalType)) return;
  // A radius of 0 is accepted. The negated form also refuses a value that is not a number.
  if (!(radius >= 0.0f)) return Refuse(), void();
  if (!GoalTailArgs(3, goalType, &tail)) return;
  // The script learns from the pushed bool whether the goal was taken; a refused goal is not a
  // script error. A null yaw pointer means that none was given.
  Scr_AddBool(SV_BotSetGoalPos(brain, pos, radius, goalType, tail.hasYaw ? &tail.yaw : nullptr, tail.objectiveRadius,
                               tail.extra));
}

void GScr_BotSetGoalNode(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(2)) return;
  PathNode* node = NodeArg(0);
  int goalType = 0;
  GoalTail tail;
  if (!node || !GoalTypeArg(1, &goalType) || !GoalTailArgs(2, goalType, &tail)) return;
  // The node goes in by index and the radius is fixed at 0, where the position form takes one from
  // the script.
  Scr_AddBool(SV_BotSetGoalNode(brain, Path_NodeIndex(node), 0.0f, goalType, tail.hasYaw ? &tail.yaw : nullptr,
                                tail.objectiveRadius, tail.extra));
}

void GScr_BotClearGoal(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) SV_BotClearGoal(brain);
}

void GScr_BotSetScriptEnemy(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  GameEntity* enemy = nullptr;
  if (!brain || !NeedArgs(1) || !SentientArg(0, &enemy)) return;
  // A bot cannot be its own enemy, and a target that is not hostile raises the error before the
  // brain is touched.
  if (enemy == brain->ent || !SV_BotIsHostile(brain, enemy)) return Refuse(), void();
  SV_BotSetScriptEnemy(brain, enemy);
}

void GScr_BotClearScriptEnemy(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) SV_BotClearScriptEnemy(brain);
}

void GScr_BotAttendTo(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  GameEntity* ent = EntityArg(0);
  if (ent) SV_BotAttendTo(brain, ent);
}

void GScr_BotGetGoalPos(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  // Without a goal there is no position to hand out, so the error stops the call before the buffer
  // is read.
  if (!SV_BotHasGoal(brain)) return Refuse(), void();
  float pos[3];
  SV_BotGetGoalPos(brain, pos);
  Scr_AddVector(pos);
}

void GScr_BotGetGoalRadius(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) Scr_AddFloat(SV_BotGetGoalRadius(brain));
}

void GScr_BotGetGoalYaw(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) Scr_AddFloat(SV_BotGetGoalYaw(brain));
}

void GScr_BotGetGoalType(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) Scr_AddString(SV_BotGoalTypeName(brain));
}

// The map size needs no bot.
void GScr_BotGetMapSize(uint32_t, uint32_t) {
  float size[3];
  SV_BotGetMapSize(size);
  Scr_AddVector(size);
}

void GScr_BotMayClaimNode(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  PathNode* node = NodeArg(0);
  if (!node) return;
  // A brain without a sentient answers false, as claims are asked on behalf of a sentient.
  Scr_AddBool(brain->sentient && Path_CanClaimNode(node, brain->sentient));
}

void GScr_BotAddMemory(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  const uint32_t n = Scr_GetNumParam();
  int kind = 0;
  if (!LookupArg(0, BotName_ToMemoryKind, BOT_MEMORY_KIND_INVALID, &kind)) return;
  WeaponValue weapon = 0;
  // An undefined weapon leaves 0 in the memory, so a script can give the position without naming a
  // weapon.
  if (n > 1 && Scr_GetType(1) != VAR_UNDEFINED) {
    const char* name = StringArg(1);
    if (!name) return;
    weapon = SV_BotWeaponForName(name);
  }
  float pos[3] = {}, pos2[3] = {};
  const bool hasPos2 = n > 3 && Scr_GetType(3) != VAR_UNDEFINED;
  if (n < 3 || !VectorArg(2, pos)) return Refuse(), void();
  if (hasPos2 && !VectorArg(3, pos2)) return;
  const bool zero1 = pos[0] == 0.0f && pos[1] == 0.0f && pos[2] == 0.0f;
  const bool zero2 = pos2[0] == 0.0f && pos2[1] == 0.0f && pos2[2] == 0.0f;
  // The map origin counts as no position. A second position is needed for each kind but the known
  // enemy, where it may be left out and goes on as null.
  if (zero1 || (kind != BOT_MEMORY_KNOWN_ENEMY && (!hasPos2 || zero2))) return Refuse(), void();
  // Stays -1 when the script names no entity for the memory.
  int entNum = -1;
  if (n > 4 && Scr_GetType(4) != VAR_UNDEFINED) {
    GameEntity* ent = EntityArg(4);
    if (!ent) return;
    entNum = ent->s.number;
  }
  SV_BotAddMemory(brain, static_cast<uint32_t>(kind), weapon, pos, hasPos2 ? pos2 : nullptr, entNum);
}

void GScr_BotHasGoal(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) Scr_AddBool(SV_BotHasGoal(brain));
}

void GScr_BotGetPersonality(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) Scr_AddString(SV_BotPersonalityName(brain));
}

void GScr_BotRequestThreatThrow(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  float pos[3];
  int slot = BOT_GRENADE_KIND_NONE;
  if (!VectorArg(0, pos)) return;
  if (Scr_GetNumParam() > 1 && !WordArg(1, kOffhandWords, 3, &slot)) return;
  BotCombatState& c = brain->combat;
  // The script's target takes the place of a planned grenade: one bit is cleared and the other
  // raised, and the remaining flags survive.
  c.grenadeFlags = (c.grenadeFlags & ~BOT_GRENADE_PLANNED) | BOT_GRENADE_SCRIPT_TARGET;
  std::memcpy(c.orderPos, pos, sizeof(c.orderPos));
  c.orderTime = Now();
  c.orderKind = slot;
  WeaponValue weapon = 0;
  // The weapon chosen here is not kept; the call only finds out whether the bot has something to
  // throw. If it has not, the order written above is withdrawn at once. The order goes in first
  // because the choice receives the brain that holds it.
  if (!SV_BotChooseThrowWeapon(brain, brain->ps, &weapon)) SV_BotClearThrow(brain);
}

void GScr_BotSetPersonality(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  int index = 0;
  // The lookup raises the error for an unknown name, and the personality then stays as it was.
  if (LookupArg(0, SV_BotPersonalityFromName, BOT_PERSONALITY_NOT_FOUND, &index)) SV_BotSetPersonality(brain, index);
}

void GScr_BotSetDifficulty(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  int index = 0;
  if (LookupArg(0, SV_BotDifficultyFromName, BOT_DIFFICULTY_NOT_FOUND, &index)) SV_BotSetDifficulty(brain, index);
}

void GScr_BotGetDifficulty(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) Scr_AddString(SV_BotDifficultyName(SV_BotGetDifficulty(brain)));
}

void GScr_BotMapEdgePoint(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  const uint32_t n = Scr_GetNumParam();
  float pos[3], out[3];
  // Takes no argument or one vector. Without one the distance call gets a null position along with
  // the bot's entity.
  if (n > 1) return Refuse(), void();
  if (n == 1 && (Scr_GetType(0) != VAR_VECTOR || !VectorArg(0, pos))) return Refuse(), void();
  SV_BotDistanceToMapEdge(brain->ent, n == 1 ? pos : nullptr, out, nullptr);
  Scr_AddVector(out);
}

void GScr_BotSetLookPoint(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  // An undefined point takes back the script's look, and this form needs no time argument.
  if (Scr_GetType(0) == VAR_UNDEFINED) {
    SV_BotSetLookPoint(brain, nullptr, 0, 0);
    return;
  }
  if (!NeedArgs(2)) return;
  float point[3], seconds = 0.0f;
  int mode = kLookScriptSearch;
  if (!VectorArg(0, point) || !FloatArg(1, &seconds)) return;
  if (Scr_GetNumParam() > 2) {
    const char* word = StringArg(2);
    if (!word) return;
    mode = BotName_ToPathRequestKind(word);
    // The range test comes before the shift, so an unknown word cannot shift too far. A known mode
    // outside the mask is refused as well.
    if (mode >= 7 || !(kScriptLookPriorities & (1 << mode))) return Refuse(), void();
  }
  float eye[3], dir[3];
  Bot_EyePoint(brain, eye);
  for (int k = 0; k < 3; k++) dir[k] = point[k] - eye[k];
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // A point too steep above the eye is ignored without an error, and the former look stays. For a
  // point 100 out and 300 up the length is about 316 and the share 0.949, so it is dropped; at 200
  // up it is 0.894 and passes. Points below the eye have a negative share and pass. The length
  // test avoids dividing by zero.
  if (len > 0.0f && dir[2] / len > kLookTooSteepZ) return;
  SV_BotSetLookPoint(brain, point, Ms(seconds), mode);
}

void GScr_BotVisibleNodeNear(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  float pos[3];
  if (!brain || !NeedArgs(1) || !VectorArg(0, pos)) return;
  const PathNode* found = SV_BotVisibleNodeNear(brain, pos);
  if (found) {
    float at[3];
    Path_GetNodeOrigin(found, at);
    Scr_AddVector(at);
  } else {
    Scr_AddUndefined();
  }
}

void GScr_BotNoticed(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  // No argument or an undefined one answers false, so a script may pass a target that no longer
  // exists.
  if (Scr_GetNumParam() == 0 || Scr_GetType(0) == VAR_UNDEFINED) {
    Scr_AddBool(false);
    return;
  }
  GameEntity* ent = EntityArg(0);
  if (!ent) return;
  if (ent->sentient) {
    const SentientInfo* info = Brain_GetRecord(brain, ent->sentient);
    const int64_t now = Now();
    // A time of 0 means never seen. The subtraction is done in 64 bits so that it cannot overflow.
    const bool seen = info->lastVisibleTime != 0 && now - static_cast<int64_t>(info->lastVisibleTime) < kNoticedWithinMs;
    const float reaction = brain->settings.difficultyValues[BOT_DV_REACTION_TIME];
    // Being in sight is not enough: the sighting must have lasted for the bot's reaction time. At
    // time 10000, last visible at 9500 and first sighted at 9300, the sighting is 700 ms old, so a
    // reaction value of 600 gives true and 800 gives false.
    Scr_AddBool(seen && static_cast<float>(now - static_cast<int64_t>(info->sightingStartTime)) >= reaction);
    return;
  }
  // An entity without a sentient has no record with the brain, so plain sight decides and no
  // reaction time applies.
  Scr_AddBool(SV_BotCanSeeEntity(brain->ent, ent));
}

void GScr_BotRouteNodes(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  // Made before the path is tested, so a bot without a route returns an empty array.
  Scr_MakeArray();
  const Path& path = brain->path;
  if (!Path_Exists(&path)) return;
  // Points are kept goal first.
  for (int i = path.pointCount - 1; i >= 0; i--) {
    // The count may name more points than are stored; those past the array are skipped and the
    // walk goes on to the stored ones.
    if (i >= PATH_MAX_POINTS) continue;
    // A negative node number marks a point that lies on no node, and it adds nothing to the array.
    if (const PathNode* node = path.points[i].nodeNum >= 0 ? Path_NodeFromIndex(path.points[i].nodeNum) : nullptr) {
      Scr_AddPathNode(node);
      Scr_AppendToArray();
    }
  }
}

void GScr_BotViewConeCos(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) Scr_AddFloat(brain->viewConeCos);
}

void GScr_BotSetAwarenessScale(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  float scale = 0.0f;
  if (!brain || !NeedArgs(1) || !FloatArg(0, &scale)) return;
  if (!(scale >= 0.0f)) return Refuse(), void();
  SV_BotSetAwarenessScale(brain, scale);
}

void GScr_BotHasRoute(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  // Asking for a route without a goal is an error, so false means a goal that has no route.
  if (!SV_BotHasGoal(brain)) return Refuse(), void();
  Scr_AddBool(SV_BotHasRoute(brain));
}

void GScr_BotGetGoalNode(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  if (!SV_BotHasGoal(brain)) return Refuse(), void();
  // A goal that has no node pushes nothing, which differs from the error for no goal at all.
  PushNodeOrNothing(SV_BotGetGoalNode(brain));
}

void GScr_BotReportSighting(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(2)) return;
  GameEntity* target = EntityArg(0);
  float pos[3];
  if (!target || !VectorArg(1, pos)) return;
  // A target that has died or left is dropped quietly, as this can happen between the script's
  // choice and its call. Wrong argument types have already raised the error above.
  if (!target->inUse || !target->sentient || target->health <= 0) return;
  SV_BotReportSighting(brain, target->sentient, pos);
}

void GScr_BotSetMoveStyle(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  // Left out or undefined, the argument takes the override away.
  int style = BOT_PATH_UNDEFINED;
  if (Scr_GetNumParam() > 0 && Scr_GetType(0) != VAR_UNDEFINED) {
    const char* word = StringArg(0);
    if (!word) return;
    style = BotName_ToPathStyle(word);
    if (style >= BOT_PATH_STYLE_COUNT) return Refuse(), void();
  }
  // Setting the same style again must not ask for a new route, or a script that repeats the call
  // would keep the bot planning.
  if (brain->moveStyleOverride == style) return;
  brain->moveStyleOverride = style;
  brain->repathFlags |= BOT_REPATH_REQUESTED;
}

void GScr_BotSetDifficultySetting(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(2)) return;
  const char* key = StringArg(0);
  float value = 0.0f;
  if (!key || !FloatArg(1, &value)) return;
  // The key is looked up first, so a misspelt setting raises the error and does not reach the
  // setter.
  if (!BotDifficulty_FindField(key)) return Refuse(), void();
  SV_BotSetDifficultySetting(brain, key, value);
}

void GScr_BotGetDifficultySetting(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  const char* key = StringArg(0);
  if (!key) return;
  bool found = false;
  const float value = SV_BotGetDifficultySetting(brain, key, &found);
  // The value alone cannot show a missing key, so the found flag decides.
  if (!found) return Refuse(), void();
  Scr_AddFloat(value);
}

void GScr_BotRouteLength(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  Scr_AddFloat(SV_BotRouteLength(brain));
}

void GScr_BotIsBotOrAgent(uint32_t entref, uint32_t) {
  // False is never pushed: for a self that is no bot or agent SelfBrain gives null, and the call
  // ends without a result.
  if (SelfBrain(entref)) Scr_AddBool(true);
}

void GScr_BotPress(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  int button = 0;
  if (!LookupArg(0, BotName_ToButton, kButtons, &button)) return;
  // Stays -1 when no duration is given, which tells a single press from a timed one.
  int32_t ms = -1;
  if (Scr_GetNumParam() > 1) {
    float seconds = 0.0f;
    if (!FloatArg(1, &seconds)) return;
    ms = Ms(seconds);
  }
  // Use and aim act through their timers alone, so they need a duration of at least 0. The other
  // buttons also raise a request bit and work without one.
  if ((button == kButtonUse || button == kButtonAds) && ms < 0) return Refuse(), void();
  SV_BotPressButton(brain, button, ms);
}

void GScr_BotRelease(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain || !NeedArgs(1)) return;
  int button = 0;
  // Ends the button's timer on the brain through BotBrain_ClearActionTimer.
  if (LookupArg(0, BotName_ToButton, kButtons, &button)) BotBrain_ClearActionTimer(brain, button);
}

void GScr_BotOffhandWeaponName(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  int slot = 0;
  if (!brain || Scr_GetNumParam() != 1) return Refuse(), void();
  if (!WordArg(0, kOffhandWords, 3, &slot)) return;
  if (slot == BOT_GRENADE_KIND_NONE) return Refuse(), void();
  const PlayerState* ps = brain->ps;
  // Without a player state the weapon is 0, and its name is pushed all the same.
  const WeaponValue w = !ps ? 0 : slot == BOT_GRENADE_KIND_LETHAL ? ps->offHandPrimary : ps->offHandSecondary;
  Scr_PushWeaponName(w, false, true);
}

void GScr_BotCamperPositions(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  int32_t skipAI = 0;
  if (Scr_GetNumParam() > 0 && !IntArg(0, &skipAI)) return;
  float found[kCamperResults][3];
  const int n = SV_BotCamperPositions(brain, skipAI != 0, found, kCamperResults);
  // No place found gives undefined and not an empty array, so scripts have to test for it before
  // they walk the result.
  if (!n) {
    Scr_AddUndefined();
    return;
  }
  Scr_MakeArray();
  for (int i = 0; i < n; i++) {
    Scr_AddVector(found[i]);
    Scr_AppendToArray();
  }
}

void GScr_BotPeripheralConeCos(uint32_t entref, uint32_t) {
  if (BotBrain* brain = SelfBrain(entref)) Scr_AddFloat(brain->peripheralConeCos);
}

// ---- the operations behind them ----

void SV_BotAttendTo(BotBrain* brain, GameEntity* ent) {
  // The upper bound keeps the reserved entity numbers out, and without a sentient there is no info
  // slot for the time below.
  if (!ent || ent->s.number >= ENTITYNUM_NONE - 1 || !ent->inUse || !ent->sentient) return;
  brain->attendEnt = ent->s.number;
  SV_BotSentientInfo(brain, ent->sentient)->attendTime = Now();
  AI_SentientEvent(brain, ent->sentient, BRAIN_REASON_ATTEND);
}

void SV_BotPressButton(BotBrain* brain, int button, int32_t durationMs) {
  // Indexed by button number. Use and aim have no bit, since their timers carry the whole press.
  static const uint32_t kBits[9] = {0, BOT_REQUEST_FIRE, BOT_REQUEST_THROW, BOT_REQUEST_JUMP, BOT_REQUEST_MELEE,
                                    BOT_REQUEST_SPRINT, 0, BOT_REQUEST_LETHAL, BOT_REQUEST_TACTICAL};
  if (button < 0 || button > kButtonTactical) return;
  // The offhands may come with -1, which puts the end 1 ms in the past: the request bit is raised
  // but nothing is held.
  const int32_t until = Now() + durationMs;
  if (button == kButtonUse) brain->useUntil = until;
  if (button == kButtonAds) brain->adsUntil = until;
  // Both offhands share one hold timer, so pressing the second replaces the time of the first.
  if (button == kButtonLethal || button == kButtonTactical) brain->throwHoldUntil = until;
  brain->actionFlags |= kBits[button];
}

float SV_BotRouteLength(const BotBrain* brain) {
  const Path& path = brain->path;
  // A result of -1 means no route, while 0 can belong to a route whose counted points add nothing.
  if (!Path_Exists(&path)) return -1.0f;
  float sum = 0.0f;
  for (int i = 0; i < path.pointCount - 1 && i < PATH_MAX_POINTS; i++) {
    // Points without a node are left out of the sum. With lengths 100, 50 and 70 before the last
    // point, and no node at the second, the result is 170.
    if (path.points[i].nodeNum >= 0) sum += path.points[i].length;
  }
  return sum;
}

const PathNode* SV_BotVisibleNodeNear(BotBrain* brain, const float* pos) {
  // The bot's own trace mask is used if its path has one, so the node search collides as its
  // movement does.
  const uint32_t mask = brain->path.traceMask ? brain->path.traceMask : PATH_DEFAULT_TRACE_MASK;
  const PathNode* near = Path_FindNearestNode(pos, mask, nullptr);
  const PathNode* mine = brain->sentient ? Sentient_GetNearestNode(brain->sentient) : nullptr;
  if (!near || !mine) return nullptr;
  if (Path_NodesVisible(mine, near)) return near;
  // The links are tried from the last to the first and the first visible one wins, so the result
  // need not be the linked node closest to the point.
  for (int l = near->linkCount - 1; l >= 0; l--) {
    const PathNode* linked = Path_NodeFromIndex(near->links[l].nodeNum);
    if (linked && Path_NodesVisible(mine, linked)) return linked;
  }
  return nullptr;
}

void SV_BotReportSighting(BotBrain* brain, Sentient* target, const float* pos) {
  SentientInfo* info = Brain_GetRecord(brain, target);
  // The gap runs from the last known time on the record, where 0 means the target was never known.
  // With a last known time of 5000, a report at 6000 is dropped and one at 6001 goes through.
  if (info->lastKnownTime != 0 && Now() - info->lastKnownTime <= kReportGapMs) return;
  const uint32_t mask = target->ent ? target->ent->clipmask : PATH_DEFAULT_TRACE_MASK;
  Brain_ReportSentientAt(brain, target, pos, Path_FindNearestNode(pos, mask, nullptr), BRAIN_REASON_NOTED);
}

int SV_BotCamperPositions(BotBrain* brain, bool skipAI, float (*out)[3], int max) {
  struct Group {
    uint16_t entNum;
    float pos[3];
    int count;
  } groups[kCamperGroups];
  int groupCount = 0;
  const int32_t now = Now();
  BotMemoryIterator it;
  SV_BotMemoryIterInit(&it);
  // A team number of 32 or more cannot be shifted into the mask, so such a brain gets an empty
  // one.
  const uint32_t mask = brain->team < 32 ? 1u << brain->team : 0;
  const GameEntity* ents = G_GetEntities();
  for (const BotMemory* m = SV_BotTeamMemoryNext(brain, mask, now, now - kCamperWindowMs, &it); m;
       m = SV_BotTeamMemoryNext(brain, mask, now, now - kCamperWindowMs, &it)) {
    // Only deaths to a camping killer count, and those whose killer has died since are left out
    // because the place is no longer held.
    if (m->kind != BOT_MEMORY_DEATH || !(m->flags & BOT_MEMORY_KILLER_CAMPER) || (m->flags & BOT_MEMORY_KILLER_DIED)) {
      continue;
    }
    // Just client numbers are taken, which also keeps the lookup in the entity array in range.
    if (m->entNum >= g_svs.clientCount || m->entNum >= MAX_GENTITIES) continue;
    if (skipAI && SV_IsBotOrAgent(&ents[m->entNum])) continue;
    int g = 0;
    for (; g < groupCount; g++) {
      float d = 0.0f;
      for (int k = 0; k < 3; k++) d += (m->pos[k] - groups[g].pos[k]) * (m->pos[k] - groups[g].pos[k]);
      // A group belongs to one killer and keeps the position of its first death; later ones do not
      // move it. For deaths read at x 0, 250 and 400 from one killer, 250 joins the first group,
      // but 400 is more than 300 from 0 and opens another.
      if (groups[g].entNum == m->entNum && d <= kCamperGroupRadiusSq) break;
    }
    if (g < groupCount) {
      groups[g].count++;
    } else if (groupCount < kCamperGroups) {
      groups[groupCount].entNum = m->entNum;
      std::memcpy(groups[groupCount].pos, m->pos, sizeof(groups[groupCount].pos));
      groups[groupCount++].count = 1;
    }
  }
  int n = 0;
  for (int g = 0; g < groupCount && n < max; g++) {
    // A single death does not make a place. Groups come out in the order they were opened, not by
    // count, and stop at the caller's limit.
    if (groups[g].count >= 2) std::memcpy(out[n++], groups[g].pos, sizeof(out[0]));
  }
  return n;
}
