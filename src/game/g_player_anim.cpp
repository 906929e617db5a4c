/*
 * Sets up player animation for a level and plays it per client. G_RegisterPlayerAnims must run
 * before G_FinishPlayerAnims, since the first collects names into s_playerAnim and the second
 * builds the trees and finalizes the module from them. Afterwards G_SetPlayerAnimTimes stamps the
 * module's clock, G_UpdateClientAnimation advances a client record and G_PlayerController turns
 * that record's yaws and pitch into bone angles. The client records live in the game animation
 * module, and G_FreePlayerAnimTrees drops their trees again.
 */
#include "game/g_player_anim.h"

#include <cstring>

#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_body_yaw.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_pmove.h"
#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/text/com_helpers.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "script/scr_animtree.h"
#include "script/scr_memory.h"
#include "server/sv_game.h"

namespace {

constexpr const char* kPlayerTreeFile = "animtrees/multiplayer.atr";

struct PlayerAnimGlobals {
  // The collecting pass's records: the tree writes each animation's node index into its
  // handle when it is built, so they stay in place until then.
  PlayerAnimNameRecord names[ANIM_MAX_PLAYER_ANIMS];
  int nameCount;
  // Set only when the tree file exists; G_FinishPlayerAnims does nothing while it is false.
  bool registered;
};
PlayerAnimGlobals s_playerAnim;

PlayerAnimModule* GameModule() { return BG_GetPlayerAnimModule(GAME_MODULE_GAME); }

// The level's animation sets live with its script programs.
void* G_AnimSetAlloc(int size) { return Hunk_UserAlloc(Scr_GetProgramHunk(), static_cast<size_t>(size), 16); }

const char* MapName() { return Dvar_GetStringByHash(G_DVAR_MAPNAME); }

}  // namespace

void G_RegisterPlayerAnims() {
  PlayerAnimModule* m = GameModule();
  BG_ClearPlayerAnims(m);
  s_playerAnim.nameCount = 0;
  s_playerAnim.registered = DB_XAssetExists(ASSET_TYPE_RAWFILE, kPlayerTreeFile);
  if (!s_playerAnim.registered) return;
  BG_RegisterPlayerAnimTreeNodes();
  BG_CollectPlayerAnimNames(MapName(), s_playerAnim.names, &s_playerAnim.nameCount);
  // The animation classes name their animations in trees of their own or the player's.
  BG_RegisterAnimClassAnims();
}

void G_FinishPlayerAnims() {
  if (!s_playerAnim.registered) return;
  // The trees must be built before they can be looked up, and the names are finalized last because
  // the build has by then written the node indexes into their handles.
  Scr_BuildAnimTrees(G_AnimSetAlloc, SCR_GAME_ANIMTREE_SET);
  BG_FindPlayerAnimTree();
  BG_FindAnimClassTrees();
  BG_FinalizePlayerAnims(MapName(), s_playerAnim.names, s_playerAnim.nameCount);
  PlayerAnimModule* m = GameModule();
  for (int n = 0; n < MAX_GAME_CLIENTS; n++) {
    ClientInfo* ci = &m->clientInfo[n];
    // A record that kept its tree is left alone, so a second call does not replace it.
    if (!ci->tree) ci->tree = Com_XAnimTreeCreate(const_cast<XAnimSet*>(m->tree));
  }
}

void G_FreePlayerAnimTrees() {
  PlayerAnimModule* m = GameModule();
  for (int n = 0; n < MAX_GAME_CLIENTS; n++) {
    ClientInfo* ci = &m->clientInfo[n];
    Com_XAnimTreeFree(ci->tree);
    ci->tree = nullptr;
    // A null dobj makes G_UpdateClientAnimation skip the record, so it plays nothing on the freed
    // tree.
    ci->dobj = nullptr;
  }
  BG_ClearPlayerAnims(m);
  s_playerAnim.registered = false;
}

bool G_PlayerAnimsLoaded() { return GameModule()->scriptData.numAnimations > 0; }

ClientInfo* G_GetClientAnimInfo(int entityNum) {
  if (entityNum < 0 || entityNum >= ANIM_CLIENT_INFO_COUNT) return nullptr;
  return &GameModule()->clientInfo[entityNum];
}

void G_ResetClientAnimInfo(int clientNum) {
  ClientInfo* ci = G_GetClientAnimInfo(clientNum);
  if (!ci) return;
  XAnimTree* tree = ci->tree;
  if (tree) XAnim_ClearTree(tree);
  // The wipe also clears dobj, so the client is not animated until a model is set again. The tree
  // pointer is saved around it, or the tree would be lost.
  std::memset(static_cast<void*>(ci), 0, sizeof(*ci));
  ci->tree = tree;
}

void G_SetPlayerAnimTimes(int32_t levelTime, int32_t frameMsec) {
  PlayerAnimModuleTimes& t = GameModule()->times;
  t.animTime = levelTime;
  t.time = levelTime;
  t.frameTime = frameMsec;
}

void G_UpdateClientAnimation(GameEntity* ent, ClientInfo* ci) {
  if (!G_PlayerAnimsLoaded() || !ci->dobj) return;
  // A class entity goes to its own update and gets no legs and torso animations from the lines
  // below.
  if (ent->s.animWord & ANIM_WORD_CLASS_ENTITY) {
    BG_UpdateAnimClassEntity(ent->s.number, &ent->s, ci, 0);
    return;
  }
  ci->legsAnim = BG_GetEntityLegsAnim(&ent->s);
  ci->torsoAnim = BG_GetEntityTorsoAnim(&ent->s);
  BG_UpdatePlayerAnimation(-1, &ent->s, ci, ent->currentOrigin, ent->currentAngles, G_GetLevel()->time, false, false,
                           true);
}

void G_PlayerController(const GameEntity* ent, int* partBits) {
  ClientInfo* ci = G_GetClientAnimInfo(ent->s.number);
  DObj* obj = Com_GetServerDObjForEntity(ent);
  if (!ci || !obj) return;
  const uint32_t* bones = reinterpret_cast<const uint32_t*>(partBits);
  if (ent->s.animWord & ANIM_WORD_CLASS_ENTITY) return;  // the class's own controllers turn it
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  PlayerControllerInput in = {};
  in.eFlags = ent->s.eFlags;
  in.crouched = (ent->s.eFlags & EF_CROUCHING) != 0;
  in.legsYaw = ci->legs.yaw;
  in.torsoYaw = ci->torso.yaw;
  in.torsoPitch = ci->torso.pitch;
  // An entity without a client or agent state gets no lean.
  in.lean = ps ? ps->lean : 0.0f;
  in.viewYaw = ci->viewAngles[1];
  BG_ComputePlayerControllerAngles(&in, ci->controllerAngles);
  BoneControllerRecord record = {};
  record.angles = ci->controllerAngles;
  record.type = BG_CONTROLLER_PLAYER;
  const uint32_t names[4] = {scr_const.back_low, scr_const.back_mid, scr_const.back_up, scr_const.pelvis};
  for (int i = 0; i < 4; i++) {
    // Looked up afresh on this model. A bone it lacks is marked BG_CONTROLLER_NO_BONE and keeps
    // its slot, so the other names hold their positions.
    uint8_t bone = DOBJ_NO_START_BONE;
    record.bones[i] = DObj_GetBoneIndex(obj, names[i], &bone) ? bone : BG_CONTROLLER_NO_BONE;
  }
  BG_ApplyBoneControllers(&record, obj, bones);
}
