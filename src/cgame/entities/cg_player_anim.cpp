/*
 * Animates player and agent bodies from the networked animation word, whose lowest bit chooses
 * between the player animation scripts and an animation class. CG_LoadPlayerAnims builds the
 * shared animation set and a tree for each client slot, and the per-frame functions do nothing
 * useful until it has. CG_UpdatePlayerAnimation then drives the trees, adds the turret pose and
 * ends in CG_ApplyPlayerAnimToModel, which leaves the controller data in the entity's pose for the
 * skeleton code. Static tables hold the replaced turns and gun hands per client slot.
 */
#include "cgame/entities/cg_player_anim.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_animscript_types.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/entities/cg_world_helpers.h"
#include "cgame/predict/cg_predict.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "script/scr_animtree.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t CG_GROUND_TRACE_MASK = 0x02820011;
constexpr float CG_GROUND_TRACE_REACH = 12.0f;
constexpr int CG_FIRST_TURRET_NUMBER = 18;
constexpr int CG_NOTE_KIND_GUN_HAND = 1;
constexpr int CG_NOTE_KIND_ANIM_CLASS = 2;
constexpr int CG_NOTE_KIND_SCRIPTABLE = 3;
constexpr uint8_t CG_CONTROLLER_PLAYER = 1;
constexpr int32_t CG_EF_TURRET_MOUNT = 0x1800;  // bits 11 and 12
constexpr int32_t CG_EF_TURRET_REMOTE = 0x2000;  // bit 13

struct CgGunHand {
  uint8_t left;
  uint8_t changed;
};

struct CgPlayerAnimGlobals {
  CgGunHand gunHands[MAX_CHARACTERS];
  uint32_t heldTurns[MAX_CHARACTERS];  // the turning legs animation the idle replaces, 0 none
};

// The idle a turn ends in starts only in its last 0.05 s (scaled down by a weight below 1).
constexpr float CG_TURN_END_WINDOW = 0.05f;
// The legs toggle as it sits inside the animation word, 11 bits above its place in a plain
// animation index.
constexpr uint32_t CG_ANIM_WORD_LEGS_TOGGLE = ANIM_TOGGLE_BIT << 11;
CgPlayerAnimGlobals s_cgPlayerAnim;

constexpr const char* CG_PLAYER_TREE_FILE = "animtrees/multiplayer.atr";
constexpr size_t CG_PLAYER_ANIM_HUNK_BLOCK = 0x100000;
constexpr uint32_t CG_PLAYER_ANIM_HUNK_KIND = 9;

// The level's player animation set and the collecting pass's records, which the tree build
// writes each animation's node index into.
struct CgPlayerAnimLoad {
  PlayerAnimNameRecord names[ANIM_MAX_PLAYER_ANIMS];
  int nameCount;
  bool treesBegun;  // this client game holds the script trees until its shutdown
  HunkUser* hunk;
};
CgPlayerAnimLoad s_cgPlayerAnimLoad;

// Allocator handed to the tree build. It draws on the load's hunk, so the hunk has to exist before
// Scr_BuildAnimTrees runs.
void* CG_PlayerAnimAlloc(int size) {
  return Hunk_UserAlloc(s_cgPlayerAnimLoad.hunk, static_cast<size_t>(size), 16);
}

// Interpolates along the shorter way round and does not wrap the result. From 350 to 10 at 0.5, d
// is -340, which reduces to +20, so the result is 360 rather than 0.
float CG_ShortestAngleLerp(float from, float to, float f) {
  const float d = to - from;
  return (d / 360.0f - std::floor(d / 360.0f + 0.5f)) * 360.0f * f + from;
}

// "anim_gunhand = left" in any spacing and case; 1 left, 0 right, -1 another note.
int CG_ParseGunHandNote(const char* text) {
  static const char kKey[] = "anim_gunhand";
  if (strncasecmp(text, kKey, sizeof(kKey) - 1) != 0) return -1;
  const char* p = text + sizeof(kKey) - 1;
  while (*p == ' ') p++;
  if (*p++ != '=') return -1;
  while (*p == ' ' || *p == '"') p++;
  // Only the start of the value is compared, so a closing quote or other text after the word does
  // not matter.
  if (strncasecmp(p, "left", 4) == 0) return 1;
  if (strncasecmp(p, "right", 5) == 0) return 0;
  return -1;
}

}  // namespace

// Loads once, for local client 0; treesBegun turns repeated calls into no-ops until
// CG_FreePlayerAnims. The order is fixed: nodes and names are registered before the build, the
// trees are looked up after it, and finalizing comes last because it works from the name records
// whose node indices the build fills in.
void CG_LoadPlayerAnims(int localClient, const char* mapBaseName) {
  CgPlayerAnimLoad& load = s_cgPlayerAnimLoad;
  if (localClient != 0 || load.treesBegun) return;
  PlayerAnimModule* m = BG_GetPlayerAnimModule(GAME_MODULE_CGAME);
  // The clear comes before the early return below, so a level that builds no trees does not go on
  // with the set of the level before it.
  BG_ClearPlayerAnims(m);
  load.nameCount = 0;
  // A server in this process holds the script trees for its level, built in its own set: the
  // client game builds none then, and its players are drawn as built.
  if (Scr_AnimTreesActive() || !DB_XAssetExists(ASSET_TYPE_RAWFILE, CG_PLAYER_TREE_FILE)) return;
  // The hunk is created on the first load and reused later, since the shutdown resets it without
  // destroying it.
  if (!load.hunk) load.hunk = Hunk_UserCreate(CG_PLAYER_ANIM_HUNK_BLOCK, "CG_PlayerAnims", false, CG_PLAYER_ANIM_HUNK_KIND);
  Scr_BeginAnimTrees(GAME_MODULE_CGAME);
  load.treesBegun = true;
  BG_RegisterPlayerAnimTreeNodes();
  BG_CollectPlayerAnimNames(mapBaseName, load.names, &load.nameCount);
  BG_RegisterAnimClassAnims();
  Scr_BuildAnimTrees(CG_PlayerAnimAlloc, GAME_MODULE_CGAME);
  BG_FindPlayerAnimTree();
  BG_FindAnimClassTrees();
  BG_FinalizePlayerAnims(mapBaseName, load.names, load.nameCount);
  for (int n = 0; n < MAX_CHARACTERS; n++) {
    ClientInfo& ci = m->clientInfo[n];
    // A slot that already has a tree keeps it; the others get one over the set just built.
    if (!ci.tree) ci.tree = XAnim_CreateTree(const_cast<XAnimSet*>(m->tree), CG_AllocAnimTreeMemory);
  }
}

// Undoes the load in reverse: the client trees go first because they were created over the
// animation set, and the hunk behind the built trees is emptied last.
void CG_FreePlayerAnims(int localClient) {
  CgPlayerAnimLoad& load = s_cgPlayerAnimLoad;
  if (localClient != 0) return;
  PlayerAnimModule* m = BG_GetPlayerAnimModule(GAME_MODULE_CGAME);
  for (ClientInfo& ci : m->clientInfo) {
    Com_XAnimTreeFree(ci.tree);
    ci.tree = nullptr;
    ci.dobj = nullptr;
  }
  BG_ClearPlayerAnims(m);
  // The script trees are ended only if this client game began them. Otherwise a server in the same
  // process may still be using them.
  if (load.treesBegun) Scr_EndAnimTrees();
  load.treesBegun = false;
  if (load.hunk) Hunk_UserReset(load.hunk);
}

void CG_SetPlayerAnimTimes(int localClient) {
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  // With no active frame the clock keeps its last values.
  if (!frame) return;
  PlayerAnimModuleTimes& t = BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->times;
  // Animation starts and stance changes are stamped in server time: the snapshot's is theirs.
  t.animTime = frame->snap ? frame->snap->serverTime : frame->time;
  t.time = frame->time;
  t.frameTime = frame->frameTime;
}

bool CG_PlayerAnimsLoaded() { return BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->scriptData.numAnimations > 0; }

void CG_UpdatePlayerAnimation(int localClient, ClientEntity* cent) {
  EntityState& es = cent->currentState;
  ClientInfo* ci = BG_GetClientInfo(es.clientNum);
  if (!ci || !ci->valid || !CG_PlayerAnimsLoaded()) return;
  const uint8_t classPath = es.animWord & 1;
  // A body that changes between script and class animation has its client info rebuilt, and
  // nothing is animated in this call. Animation goes on in a call that finds the stored path equal
  // to the word's.
  if (ci->animClassCharacter != classPath) {
    CG_RebuildClientInfo(localClient, cent);
    return;
  }
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (classPath) {
    int scriptable;
    if (CG_GetScriptableIndex(localClient, &es, &scriptable)) {
      CG_SetScriptablePoseFromEntity(localClient, &es, cent->lerpOrigin, cent->lerpAngles);
      CG_SetScriptableEntityNumber(localClient, scriptable, es.number);
    }
    CG_UpdateGroundSurface(cent, es.number);
    BG_UpdateAnimClassEntity(es.clientNum, &es, ci, 0);
  } else {
    ci->legsAnim = BG_GetEntityLegsAnim(&es);
    ci->torsoAnim = BG_GetEntityTorsoAnim(&es);
    float groundPosition[3], groundAngles[3];
    // This can put an idle in place of a finished turn, in both the entity state and the client
    // info, so it has to run before BG_UpdatePlayerAnimation reads them.
    CG_HoldTurnAnimation(localClient, cent);
    CG_GetGroundEntityPose(localClient, cent, groundPosition, groundAngles);
    BG_UpdatePlayerAnimation(es.clientNum, &es, ci, groundPosition, groundAngles, cgs->time, false, false, false);
  }
  // Either of the two mount bits is enough, while the remote bit rules the pose out. It follows
  // the general update so that its goal weights are written over that update's.
  if ((es.eFlags & CG_EF_TURRET_MOUNT) && !(es.eFlags & CG_EF_TURRET_REMOTE)) {
    CG_UpdateTurretMountedPose(localClient, cent);
  }
  CG_ApplyPlayerAnimToModel(localClient, Com_GetClientDObj(es.number), cent);
}

// Fills the controller data that CG_ApplyBoneControllers later reads through pose.player.script. A
// null script there means that no player controllers run, which is the result for an invalid
// client and for a class without player or root-yaw controllers.
void CG_ApplyPlayerAnimToModel(int localClient, DObj* dobj, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  cent->prevEType = es.eType;
  ClientInfo* ci = BG_GetClientInfo(es.clientNum);
  if (!ci || !ci->valid) {
    cent->pose.player.script = nullptr;
    return;
  }
  if (es.animWord & 1) {
    // The class's own controllers, when it has any.
    BG_SetupAnimClassControllers(BG_GetAnimClassForEntity(&es), dobj, ci, &cent->animScript);
    const bool controlled = cent->animScript.type == BG_CONTROLLER_PLAYER || cent->animScript.type == BG_CONTROLLER_ROOT_YAW;
    // The pose points into the same entity's animScript, so the pointer is good only as long as
    // that entity record stays where it is.
    cent->pose.player.script = controlled ? &cent->animScript : nullptr;
    cent->pose.player.kind = static_cast<uint8_t>(cent->animScript.type);
    return;
  }
  ci->legsAnim = BG_GetEntityLegsAnim(&es);
  ci->torsoAnim = BG_GetEntityTorsoAnim(&es);
  // The spine, pelvis and root ease towards the body and view angles over the frame.
  PlayerControllerInput in = {};
  in.eFlags = es.eFlags;
  in.crouched = (es.eFlags & CG_EF_CROUCHING) != 0;
  in.legsYaw = ci->legs.yaw;
  in.torsoYaw = ci->torso.yaw;
  in.torsoPitch = ci->torso.pitch;
  in.viewYaw = ci->viewAngles[YAW];
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  BG_UpdatePlayerControllers(&in, ci->controllerAngles, frame ? frame->frameTime : 0);
  static const char* const kBones[4] = {"back_low", "back_mid", "back_up", "pelvis"};
  for (int i = 0; i < 4; i++) {
    uint8_t index = DOBJ_NO_START_BONE;
    const uint32_t name = SL_FindString(kBones[i]);
    // Bones are looked up again on each call, so a changed model cannot leave old indices behind.
    // A missing model, an unknown name or an absent bone all give DOBJ_NO_BONE.
    cent->controllerBones[i] = dobj && name && DObj_GetBoneIndex(dobj, name, &index) ? index : DOBJ_NO_BONE;
    cent->animScript.bones[i] = cent->controllerBones[i];
  }
  cent->animScript.angles = ci->controllerAngles;
  cent->animScript.type = BG_CONTROLLER_PLAYER;
  cent->controllerKind = CG_CONTROLLER_PLAYER;
  cent->pose.player.script = &cent->animScript;
  cent->pose.player.kind = CG_CONTROLLER_PLAYER;
}

int CG_HoldTurnAnimation(int localClient, ClientEntity* cent) {
  EntityState& es = cent->currentState;
  ClientInfo* ci = BG_GetClientInfo(es.clientNum);
  if (!ci || es.clientNum < 0 || es.clientNum >= MAX_CHARACTERS || !CG_PlayerAnimsLoaded()) return 0;
  // The slot remembers the turn last replaced by its idle. If a later state still carries that
  // turn, or one of the same nonzero event class, the idle is started again without the time check
  // below.
  uint32_t& held = s_cgPlayerAnim.heldTurns[es.clientNum];
  const uint32_t legs = BG_GetEntityLegsAnim(&es) & ~ANIM_TOGGLE_BIT;
  // Legs that are not turning end the hold, so the next turn has to reach its own end window.
  if (legs == 0 || !BG_IsTurningAnim(legs)) {
    held = 0;
    return 0;
  }
  const uint8_t legsClass = BG_GetAnimationForIndex(legs)->eventClass;
  const uint8_t heldClass = held ? BG_GetAnimationForIndex(held)->eventClass : 0;
  if (legs != held && (held == 0 || heldClass == 0 || heldClass != legsClass)) {
    // A turn not near its end keeps playing.
    DObj* dobj = Com_GetClientDObj(es.number);
    XAnimTree* tree = dobj ? DObj_GetTree(dobj) : nullptr;
    const XAnimSet* anims = tree ? XAnim_GetAnims(tree) : nullptr;
    // The index comes from the entity state, while the tree belongs to the model. One outside the
    // model's set cannot be measured, so the turn is left as it is.
    if (!anims || static_cast<int>(legs) >= XAnim_GetSize(anims)) {
      held = 0;
      return 0;
    }
    const float remaining = XAnim_GetLength(anims, static_cast<int>(legs)) *
                            (1.0f - XAnim_GetTime(tree, static_cast<int>(legs)));
    const float weight = XAnim_GetWeight(tree, static_cast<int>(legs));
    const float window = weight < 1.0f ? CG_TURN_END_WINDOW * weight : CG_TURN_END_WINDOW;
    // A 1 s turn at 0.96 has 0.04 s left, which is inside the 0.05 s window, so it gives way. At
    // weight 0.5 the window is 0.025 s and the same turn plays on.
    if (window <= remaining) {
      held = 0;
      return 0;
    }
  }
  const int started = CG_StartIdleAfterTurn(localClient, &es, ci);
  held = started ? legs : 0;
  return started;
}

// Swaps the idle into the legs part of the animation word, and returns 0 with the word unchanged
// if there is no target, no matching script item or no usable animation.
int CG_StartIdleAfterTurn(int localClient, EntityState* es, ClientInfo* ci) {
  const uint32_t legs = BG_GetEntityLegsAnim(es) & ~ANIM_TOGGLE_BIT;
  // The move type the turn's script completes into, and the first of its items that holds.
  const int target = BG_GetAnimCompleteTarget(0, BG_GetAnimMoveType(legs));
  AnimScript* script = nullptr;
  AnimScriptItem* item = nullptr;
  if (target == 0 || !BG_FindAnimScriptItem(es->clientNum, 0, target, &script, &item) || item->numCommands <= 0) {
    return 0;
  }
  // The client number picks among the item's commands, so a client gets the same idle each time:
  // client 5 with 3 commands takes command 2. The unsigned casts keep the remainder from being
  // negative.
  const AnimScriptCommand& command =
      item->commands[static_cast<uint32_t>(es->clientNum) % static_cast<uint32_t>(item->numCommands)];
  const uint32_t idle = static_cast<uint32_t>(command.anim) & ~ANIM_TOGGLE_BIT;
  if (idle == 0 || idle >= BG_GetScriptData()->numAnimations) return 0;
  const uint32_t before = es->animWord;
  BG_SetAnimWordLegs(es, idle);
  // An animation without a network index has no place in the word: the turn stays.
  if ((BG_GetEntityLegsAnim(es) & ~ANIM_TOGGLE_BIT) != idle) {
    es->animWord = before;
    return 0;
  }
  // The toggle is set to the opposite of its value before the change, whatever BG_SetAnimWordLegs
  // wrote there, so the idle counts as a fresh start.
  es->animWord = (es->animWord & ~CG_ANIM_WORD_LEGS_TOGGLE) | ((before & CG_ANIM_WORD_LEGS_TOGGLE) ^ CG_ANIM_WORD_LEGS_TOGGLE);
  ci->legsAnim = BG_GetEntityLegsAnim(es);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  ci->legsStartTime = cgs ? cgs->time : 0;
  return 1;
}

// Yaw 0 falls in the middle of the sectors. With 5 sectors and a step of 15, yaw 20 gives 20 / 15
// + 2 = 3.33, so sector 3 with fraction 0.33; yaw 90 is clamped to sector 4 with fraction 0. A
// step of 0 gives the middle. The count has to be at least 1, which CG_TurretAnimChildCount sees
// to.
CgTurretSector CG_TurretYawSector(float relativeYaw, float yawStep, int sectorCount) {
  float x = (yawStep != 0.0f ? relativeYaw / yawStep : 0.0f) + static_cast<float>(sectorCount - 1) * 0.5f;
  const float last = static_cast<float>(sectorCount - 1);
  x = x < 0.0f ? 0.0f : (x > last ? last : x);
  const int j = static_cast<int>(x);
  return {j, x - static_cast<float>(j)};
}

int CG_TurretAnimChildCount(const XAnimSet* anims, int node) {
  const int n = XAnim_GetNumChildren(anims, node);
  if (n == 0) Com_Error(ERR_DROP, "Player anim '%s' has no children", XAnim_GetAnimName(anims, node));
  return n;
}

// Poses the rider by weighting the turret animation's children according to where the weapon tag
// points. Any missing piece, such as a model, tree, animation or tag, leaves the rider's weights
// untouched, because the checks all come before the first write.
void CG_UpdateTurretMountedPose(int localClient, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  const int turretNum = es.otherEntityNum;
  if (turretNum < CG_FIRST_TURRET_NUMBER || turretNum == CG_ENTITY_NONE) return;
  ClientEntity* turret = CG_GetClientEntity(localClient, turretNum);
  ClientInfo* ci = BG_GetClientInfo(es.clientNum);
  DObj* player = Com_GetClientDObj(es.number);
  DObj* turretModel = Com_GetClientDObj(turretNum);
  if (!turret || !ci || !ci->valid || !(turret->flags & CG_CENT_VALID) || !player || !turretModel) return;
  XAnimTree* tree = DObj_GetTree(player);
  const XAnimSet* anims = tree ? XAnim_GetAnims(tree) : nullptr;
  const int animation = static_cast<int>(CG_GetTurretAnimation(es.clientNum) & ~CG_ANIM_TOGGLE_BIT);
  if (!anims || animation <= 0 || animation >= XAnim_GetSize(anims)) return;
  float tagOrigin[3];
  Mat33 tagAxis;
  if (!CG_DObjGetWorldTagMatrix(localClient, turret, turretModel, SL_FindString("tag_weapon"), tagOrigin, tagAxis)) {
    return;
  }
  // The yaw of the tag relative to the turret chooses the sector of every height level.
  Mat33 turretAxis;
  Math_AnglesToAxis(turret->lerpAngles, turretAxis);
  float forward[2] = {0.0f, 0.0f};
  // The tag's forward vector is projected on the turret's first two axes, so a tilted or turned
  // turret does not affect the yaw. A tag pointing along the second axis gives atan2(1, 0), or 90
  // degrees.
  for (int i = 0; i < 3; i++) {
    forward[0] += tagAxis[0][i] * turretAxis[0][i];
    forward[1] += tagAxis[0][i] * turretAxis[1][i];
  }
  const float yaw = std::atan2(forward[1], forward[0]) * MATH_RAD2DEG;
  const int levels = CG_TurretAnimChildCount(anims, animation);
  // All height levels are set to zero first, which is why the chosen one, the last child, needs
  // its weight of 1 back at the end.
  XAnim_ClearChildGoalWeights(tree, animation, 0.0f);
  const int level = XAnim_GetChild(anims, animation, levels - 1);
  const int sectors = CG_TurretAnimChildCount(anims, level);
  const CgTurretSector s = CG_TurretYawSector(yaw, CG_TurretYawStep(turret), sectors);
  XAnim_SetGoalWeight(player, XAnim_GetChild(anims, level, s.sector), 1.0f - s.fraction, 0.0f, 1.0f, 0, 0, false);
  // The two neighbouring sectors share a total weight of 1: fraction 0.33 gives 0.67 and 0.33. The
  // last sector has no neighbour, and the clamp has already made its fraction 0.
  if (s.fraction != 0.0f && s.sector + 1 < sectors) {
    XAnim_SetGoalWeight(player, XAnim_GetChild(anims, level, s.sector + 1), s.fraction, 0.0f, 1.0f, 0, 0, false);
  }
  XAnim_SetGoalWeight(player, level, 1.0f, 0.0f, 1.0f, 0, 0, false);
}

void CG_ResetPlayerAnimation(int localClient, ClientGameGlobals*, ClientEntity* cent, int reset) {
  const EntityState& es = cent->currentState;
  ClientInfo* ci = BG_GetClientInfo(es.clientNum);
  DObj* dobj = Com_GetClientDObj(es.number);
  // The restart of the animations needs the reset argument, but the angles below are set on every
  // call.
  if (!(es.eFlags & CG_EF_NO_ANIMATION) && reset && dobj && ci) {
    if (es.animWord & 1) {
      BG_RestartAnimClassEntity(es.clientNum, &es, ci);
    } else if (XAnimTree* tree = DObj_GetTree(dobj)) {
      XAnim_ClearTree(tree);
    }
  }
  if (ci) {
    // Legs and torso jump to the view angles and drop their swing state, so the body does not turn
    // in from where it stood before. The view angles are the ones CG_CalcPlayerAimAngles last
    // stored.
    ci->legs.yaw = ci->torso.yaw = ci->viewAngles[YAW];
    ci->torso.pitch = ci->viewAngles[PITCH];
    ci->legs.yawing = ci->torso.yawing = ci->torso.pitching = 0;
    memset(ci->legs.oldPosition, 0, sizeof(ci->legs.oldPosition));
    memset(ci->torso.oldPosition, 0, sizeof(ci->torso.oldPosition));
  }
  if (es.clientNum >= 0 && es.clientNum < MAX_CHARACTERS) CG_ClearThermalBeacon(localClient, es.clientNum);
}

void CG_UpdateGroundSurface(ClientEntity* cent, int entityNum) {
  float start[3], end[3];
  memcpy(start, cent->lerpOrigin, sizeof(start));
  memcpy(end, cent->lerpOrigin, sizeof(end));
  // The trace starts above the origin as well as ending below it, so a floor slightly higher than
  // the feet is still found.
  start[2] += CG_GROUND_TRACE_REACH;
  end[2] -= CG_GROUND_TRACE_REACH;
  TraceResult trace;
  CG_PointTrace(&trace, start, end, static_cast<uint16_t>(entityNum), CG_GROUND_TRACE_MASK);
  // The surface type is the six bits from bit 20 up: flags of 0x1500000 give 0x15, or 21. With no
  // ground in reach it is 0.
  cent->groundSurface = trace.fraction < 1.0f ? static_cast<uint8_t>((trace.surfaceFlags >> 20) & 0x3F) : 0;
}

void CG_CalcPlayerAimAngles(ClientGameGlobals* cgs, ClientEntity* cent, float fraction) {
  const EntityState& es = cent->currentState;
  ClientInfo* ci = BG_GetClientInfo(es.clientNum);
  const PlayerState* ps = cgs ? CG_PredictedPlayerState(cgs->localClientNum) : nullptr;
  float aim[3];
  memcpy(aim, cent->lerpAngles, sizeof(aim));
  const ClientEntity* linked = ps && ps->usedEntityNum != CG_ENTITY_NONE
                                   ? CG_GetClientEntity(cgs->localClientNum, ps->usedEntityNum)
                                   : nullptr;
  // On such a link the entity's angles are relative to the linked entity, and multiplying the two
  // axes turns them into world angles.
  if (linked && (ps->linkFlags & 4)) {
    Mat33 own, parent, both;
    Math_AnglesToAxis(cent->lerpAngles, own);
    Math_AnglesToAxis(linked->lerpAngles, parent);
    Mat33_Multiply(own, parent, both);
    Math_AxisToAngles(both, aim);
  }
  if (ci) {
    memcpy(ci->viewAngles, aim, sizeof(aim));
    // The body yaw travels as one byte, 256 steps to a circle. Going from 250 to 6 is 351.6 to 8.4
    // degrees, and the shortest way round keeps the body from spinning back through 180.
    const float from = static_cast<float>(cent->prevState.typeData[0] & 0xFF) * 360.0f / 256.0f;
    const float to = static_cast<float>(es.typeData[0] & 0xFF) * 360.0f / 256.0f;
    ci->bodyYaw = CG_ShortestAngleLerp(from, to, fraction);
  }
  // Done after the aim has been copied, since the aim needs the pitch. A script-animated body then
  // stands upright, while a class-animated one keeps its full angles.
  if (!(es.animWord & 1)) cent->lerpAngles[PITCH] = cent->lerpAngles[ROLL] = 0.0f;
}

void CG_ProcessGunHandNotes(int localClient, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return;
  const EntityState& es = cent->currentState;
  const bool scriptable = CG_IsScriptableEntity(localClient, &es);
  // Beyond the client slots, only scriptables and corpses have notes handled here.
  if (entityNum >= MAX_CHARACTERS && !scriptable && es.eType != ET_CORPSE && es.eType != ET_AGENT_CORPSE) return;
  int count = 0;
  const XAnimNotetrackQueueEntry* notes = XAnim_GetNotetrackQueue(&count);
  for (int i = 0; i < count; i++) {
    const XAnimNotetrackQueueEntry& note = notes[i];
    // Queue entries store the entity number plus one, so entity 0 appears as 1. The queue is only
    // read here, and notes of other entities are passed over.
    if (note.entnum != entityNum + 1 || !note.name) continue;
    if (note.clientNotifyId == CG_NOTE_KIND_GUN_HAND) {
      // Only a client slot has a gun hand to change.
      const int left = entityNum < MAX_CHARACTERS ? CG_ParseGunHandNote(note.name) : -1;
      if (left >= 0) s_cgPlayerAnim.gunHands[entityNum] = {static_cast<uint8_t>(left), 1};
    } else if (note.clientNotifyId == CG_NOTE_KIND_ANIM_CLASS) {
      CG_AnimClassNotetrack(localClient, entityNum, note.name);
    } else if (note.clientNotifyId == CG_NOTE_KIND_SCRIPTABLE && scriptable) {
      CG_ScriptableNotetrack(localClient, entityNum, note.name);
    }
  }
}

bool CG_IsGunHandLeft(int clientNum) {
  // A number outside the client slots reads as right-handed.
  return clientNum >= 0 && clientNum < MAX_CHARACTERS && s_cgPlayerAnim.gunHands[clientNum].left;
}
