/*
 * Implements script builtins that link the VM to use blocking, bots and agents, the path network,
 * stored player data and item models. Arguments are read by index and checked first, and a failed
 * check generally raises a script error and returns at once. Methods find self through entref,
 * while plain functions take their entity from the arguments. The two item-bounds functions share
 * a bit on the item: GScr_SetItemPosedBounds writes it, and GScr_GetItemBounds later chooses
 * between posed and stored bounds by it.
 */
#include "game/script/gsc_state_world.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "ai/ai_agent.h"
#include "ai/ai_sentient.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_search.h"
#include "ai/path/path_sweep.h"
#include "ai/path_node.h"
#include "ai/sv_bot.h"
#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xmodel.h"
#include "bgame/bg_entity_types.h"
#include "collision/sv_world_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_vector.h"
#include "core/platform/sys_time.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_hit_reaction.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_model.h"
#include "game/g_mover.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_taglink.h"
#include "game/g_use.h"
#include "game/g_utils.h"
#include "game/g_weapon_model.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_missile_builtins.h"
#include "net/net_adr.h"
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/party/party_members.h"
#include "online/platform/live_main.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/rank_table.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_client_state.h"
#include "server/sv_game.h"
#include "server/sv_gamestate.h"
#include "server/sv_main.h"

namespace {

// Argument 0 of EnablePlayerUse / DisablePlayerUse: a player or an agent; null after the error.
GameEntity* GScr_UserArg() {
  GameEntity* user = Scr_GetEntityArg(0);
  if (!user) return nullptr;
  if (!user->client && !user->agent) {
    Scr_Error();
    return nullptr;
  }
  return user;
}

// Argument 0 of the item-bounds functions: an item of this machine's server with a model instance
// and its weapon-item bit; null after the error.
GameEntity* GScr_BoundsItemArg() {
  // The server test comes before any entity or model instance is looked up.
  if (!SV_IsLocalServerRunning()) {
    Scr_Error();
    return nullptr;
  }
  GameEntity* item = Scr_GetEntityArg(0);
  if (!item) return nullptr;
  const DObj* dobj = Com_GetServerDObjForEntity(item);
  // The null test must stand before DObj_GetNumModels. Requiring at least one model lets
  // GScr_GetItemBounds use model 0 without a check of its own.
  if (item->s.eType != ET_ITEM || !dobj || DObj_GetNumModels(dobj) < 1 || !(item->isWeaponItem & GSC_ITEM_WEAPON_BIT)) {
    Scr_Error();
    return nullptr;
  }
  return item;
}

// Widens the box to take in one point. The two tests are independent, not an else-if, because a
// box that starts inside out needs its first point to set both mins and maxs.
void GScr_GrowBox(XModelMinMax* box, const float* p) {
  for (int i = 0; i < 3; i++) {
    if (p[i] < box->mins[i]) box->mins[i] = p[i];
    if (p[i] > box->maxs[i]) box->maxs[i] = p[i];
  }
}

// A model's stored bounds, each corner moved by the matrix.
void GScr_AddStoredBounds(const XModel* model, const Mat43 m, XModelMinMax* box) {
  XModelBounds b;
  XModel_GetBounds(model, &b);
  for (int corner = 0; corner < 8; corner++) {
    float p[3];
    // Bits 0, 1 and 2 of the corner number pick the side on x, y and z: corner 5 (binary 101) is
    // +x, -y, +z. All eight are needed, since after a rotation any of them may be the outermost.
    for (int i = 0; i < 3; i++) p[i] = b.centre[i] + ((corner >> i) & 1 ? b.halfSize[i] : -b.halfSize[i]);
    float out[3];
    Mat43_TransformPoint(p, m, out);
    GScr_GrowBox(box, out);
  }
}

// Hides the first bone of that name in the instance's bits; the others stay.
void GScr_HideBone(const DObj* dobj, uint32_t name, uint32_t* bits) {
  // Searching after -1 lets bone 0 be found. A missing bone fails the range test below and leaves
  // the bits as they were, so callers may ask for bones a model lacks.
  const int bone = DObj_FindBoneAfter(dobj, name, -1);
  if (bone >= 0 && bone < DOBJ_MAX_BONES) DObj_SetBone(bits, bone);
}

// The bones of the instance's first model where its current pose puts them.
void GScr_AddPosedFirstModel(GameEntity* item, const DObj* dobj, XModelMinMax* box) {
  const int bones = XModel_GetNumBones(DObj_GetModel(dobj, 0));
  for (int bone = 0; bone < bones; bone++) {
    // Only the bones' origins enter the box, not the geometry around them; a bone without a matrix
    // is skipped.
    if (const DObjAnimMat* m = G_GetEntityBoneMatrix(item, bone)) GScr_GrowBox(box, m->trans);
  }
}

}  // namespace

// Self is the thing to be used and argument 0 its user. For a client the block on self's number is
// lifted; an agent has to remember the number instead, and failing to do so is a script error.
void GScr_EnablePlayerUse(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetEntitySelf(entref);
  GameEntity* user = self ? GScr_UserArg() : nullptr;
  if (!user) return;
  if (user->client) {
    G_SetUseBlocked(user->client, self->s.number, false);
  } else if (!SV_AgentRememberEntity(user, self->s.number)) {
    Scr_Error();
  }
}

void GScr_DisablePlayerUse(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetEntitySelf(entref);
  GameEntity* user = self ? GScr_UserArg() : nullptr;
  if (!user) return;
  if (user->client) {
    G_SetUseBlocked(user->client, self->s.number, true);
  } else {
    // No result is tested here, so unlike the enabling call this raises no error of its own for an
    // agent.
    SV_AgentForgetEntity(user, self->s.number);
  }
}

void GScr_GetMoverFlagBit1(uint32_t entref, uint32_t) {
  const GameEntity* self = Scr_GetEntitySelf(entref);
  if (!self) return;
  // The type is checked before typeData is read, because the flags index used below is that of a
  // mover.
  if (self->s.eType != ET_SCRIPTMOVER) {
    Scr_Error();
    return;
  }
  Scr_AddBool((self->s.typeData[MOVER_TD_FLAGS] & MOVER_FLAG_AIM_ON_WATER) != 0);
}

void GScr_DetonateByDoubleTap(uint32_t entref, uint32_t) {
  GScrDetonatedMissile missile;
  // This detonates self and fills the local record. The event is then built from that record
  // alone, so nothing is read from self after the detonation.
  if (!GScr_DetonateSelf(entref, &missile)) return;
  GameEntity* ev = G_SpawnEventEntityAt(missile.origin, EV_DETONATE_BY_DOUBLE_TAP);
  ev->s.weapon = missile.weapon;
  ev->s.weaponFlag = missile.alternate;
  ev->s.otherEntityNum = static_cast<int16_t>(missile.number);
}

void GScr_GetTraceDetourFraction() {
  float start[3], end[3];
  // Reading starts at argument 1; argument 0 is never looked at.
  Scr_GetVector(1, start);
  Scr_GetVector(2, end);
  const uint32_t mask = static_cast<uint32_t>(Scr_GetInt(3));
  // With centre and half size zero, the detour is worked out for a point instead of a box.
  const Bounds point = {{0, 0, 0}, {0, 0, 0}};
  Scr_AddFloat(Trace_DetourFraction(start, end, &point, mask));
}

void GScr_ApplyHitFeedback(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  // A null self skips the argument lookup, so the one test below covers both failures.
  GameEntity* attacker = self ? Scr_GetEntityArg(0) : nullptr;
  if (!attacker) return;
  const uint32_t mod = Scr_GetMeansOfDeathArg(1);
  const char* name = Scr_GetString(2);
  if (!name) return;
  const WeaponValue weapon = G_GetWeaponForName(name);
  const uint32_t hitLoc = Scr_GetHitLocationArg(3);
  float vector[3];
  Scr_GetVector(4, vector);
  Scr_AddInt(G_PlayerHitReaction(self, attacker, mod, weapon, hitLoc, vector));
}

void GScr_GetRankForXP() {
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  Scr_AddInt(Rank_GetRankForXP(Scr_GetInt(0), Scr_GetInt(1)));
}

namespace {

// An integer member of the root of self's copy of the section; false after the error when self
// is no player, has no copy or the copy lacks the member.
bool GScr_ClientSectionInt(GameEntity* self, int section, const char* member, DDLContext* context, DDLState* out) {
  // The caller supplies both context and out, because the state is later read together with the
  // context and both must outlive this call. A missing copy and a missing member fall through to
  // the same error.
  DDLState root;
  if (SV_GetClientPlayerDataContext(self->s.number, section, context)) {
    LiveStorage_GetSectionRootState(context->def, &root, section);
    if (DDL_StateMoveToName(&root, out, member)) return true;
  }
  Scr_Error();
  return false;
}

}  // namespace

void GScr_GetRankedExperience(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  DDLContext context;
  DDLState experience;
  // The null test must come first, since the helper reads self's number without checking it.
  if (!self || !GScr_ClientSectionInt(self, PLAYERDATA_SECTION_RANKED, "experience", &context, &experience)) return;
  Scr_AddInt(DDL_GetInt(&experience, &context));
}

void GScr_GetTimeSinceLastPlayed(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  if (!self) return;
  // Reading the time also clears it, so a client that is not fully connected is turned away before
  // the stored value is touched.
  if (self->client->connected != G_CONNECTION_CONNECTED) {
    Scr_Error();
    return;
  }
  DDLContext context;
  DDLState last;
  if (!GScr_ClientSectionInt(self, PLAYERDATA_SECTION_COMMON, "lastPlayedTime", &context, &last)) return;
  // The member is known to be there: the take reads and clears it.
  const uint32_t t = static_cast<uint32_t>(LiveStorage_TakeLastPlayed(&context, nullptr));
  // A stored 0 means no time is known and stays 0, instead of becoming the whole span since 2010.
  // With the clock at 1000 and 400 stored, the script gets 600.
  Scr_AddInt(t ? static_cast<int32_t>(Sys_SecondsSince2010() - t) : 0);
}

void GScr_AddBot() {
  // Only a minimum is set; further arguments are ignored.
  if (Scr_GetNumParam() < 1) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  if (!name) return;
  if (GameEntity* bot = SV_AddBot(name)) Scr_PushEntity(bot);
}

void GScr_AllocAgent() {
  if (GameEntity* agent = SV_AgentSentientInit()) Scr_PushEntity(agent);
}

void GScr_GetPathDistance() {
  float start[3], end[3];
  Scr_GetVector(0, start);
  Scr_GetVector(1, end);
  const uint32_t n = Scr_GetNumParam();
  // An argument given as undefined counts as left out, so a script can keep the default limit and
  // still pass the fourth argument.
  const float limit = n > 2 && Scr_GetType(2) != VAR_UNDEFINED ? Scr_GetFloat(2) : GSC_PATH_DISTANCE_LIMIT;
  const int flag = n > 3 && Scr_GetType(3) != VAR_UNDEFINED ? Scr_GetInt(3) : 1;
  Scr_AddFloat(Path_GetPathDistance(start, end, limit, static_cast<uint32_t>(flag)));
}

void GScr_GetPathPointAhead() {
  GameEntity* ent = Scr_GetEntityArg(0);
  if (!ent) return;
  const float seconds = Scr_GetFloat(1);
  float direction[3] = {0, 0, 0};
  float speed = 0;
  if (const PlayerState* ps = G_GetClientOrAgentState(ent)) {
    // One call yields both values: the unit direction is written out and the velocity's length is
    // returned as the speed.
    speed = Vec3NormalizeTo(ps->velocity, direction);
  } else {
    float right[3], up[3];
    // An entity without a player state uses its facing as direction and keeps speed 0; right and
    // up are only there to fill the call.
    Math_AngleVectors(ent->currentAngles, direction, right, up);
  }
  // A sentient's own nearest node is preferred. The search around the origin runs for other
  // entities, or when the sentient has none, and if that fails too nothing is pushed.
  PathNode* node = ent->sentient ? Sentient_GetNearestNode(ent->sentient) : nullptr;
  if (!node) node = Path_FindNearestNode(ent->currentOrigin, ent->clipmask, nullptr);
  if (!node) return;
  // The origin is copied, so the walk starts from the entity's position without working on the
  // entity itself.
  PathWalkState walk = {{ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2]}, node, {1.0f, 1.0f}};
  const int ms = Scr_SecondsToMsTruncated(seconds);
  if (PathNode* reached = Path_WalkAhead(&walk, direction, speed, ms)) {
    float origin[3];
    Path_GetNodeOrigin(reached, origin);
    Scr_AddVector(origin);
  }
}

void GScr_SetPlayerListValue() {
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  const GameEntity* ent = Scr_GetEntityArg(0);
  if (!ent) return;
  if (Scr_GetInt(1) < 0) {
    Scr_Error();
    return;
  }
  // A value out of range is no error: 40000 is stored as 32767 and -40000 as -32768.
  SV_SetPlayerValue(ent->s.number, std::clamp(Scr_GetInt(2), -32768, 32767));
}

namespace {

// Whether the player's number names one of the server's slots.
bool GScr_HasServerSlot(const GameEntity* player) { return player->s.number < g_svs.clientCount; }

}  // namespace

void GScr_CanEnterWorld(uint32_t entref, uint32_t) {
  const GameEntity* self = Scr_GetPlayerSelf(entref);
  // The slot test guards the SV_BotReady call, so a player numbered past the server's slots gets
  // false, not an error.
  if (self) Scr_AddBool(GScr_HasServerSlot(self) && SV_BotReady(self->s.number));
}

void GScr_ForceEnterWorld(uint32_t entref, uint32_t) {
  const GameEntity* self = Scr_GetPlayerSelf(entref);
  // Uses the same guard as GScr_CanEnterWorld, but here a failure is a script error and success
  // pushes nothing.
  if (self && !(GScr_HasServerSlot(self) && SV_BotBegin(self->s.number))) Scr_Error();
}

void GScr_GetLobbyMemberIndex() {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const GameEntity* ent = Scr_GetEntityArg(0);
  if (!ent) return;
  // This stays the answer whenever one of the conditions below fails.
  int index = 0;
  const int n = ent->s.number;
  // Both tests must pass before the number is used as an index into the server's clients.
  if (ent->client && n < g_svs.clientCount) {
    const ServerClient& slot = g_svs.clients[n];
    // Bots and clients whose address is not of the IP type do not count as networked.
    const bool networked = slot.clientKind != SV_CLIENT_KIND_BOT && slot.netchan.remoteAddress.type == NA_IP;
    if (networked && Live_IsOnlineGame() && Party_LobbyIsActive() && !SV_IsLocalServerRunning()) {
      index = Party_GetIndexOfSessionMember(Party_GetLobbyParty(), ent->client->sessionMemberIndex);
    }
  }
  Scr_AddInt(index);
}

void GScr_GetItemBounds() {
  GameEntity* item = GScr_BoundsItemArg();
  if (!item) {
    // A refused item still gets a pushed value, so the result is undefined instead of an array.
    Scr_AddUndefined();
    return;
  }
  DObj* dobj = Com_GetServerDObjForEntity(item);
  const bool posed = (item->isWeaponItem & GSC_ITEM_POSED_BOUNDS_BIT) != 0;
  // The box starts inside out, so the first point added becomes both its lower and its upper end.
  XModelMinMax box = {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
  // Despite the name, this holds the instance's hide bits as found, kept so that they can be put
  // back after posing.
  uint32_t shown[G_HIDDEN_PART_WORDS];
  DObj_GetHidePartBits(dobj, shown);
  if (posed) {
    uint32_t hidden[G_HIDDEN_PART_WORDS];
    std::memcpy(hidden, shown, sizeof(hidden));
    // The changes go into a copy; the saved bits must stay untouched for the restore at the end.
    GScr_HideBone(dobj, scr_const.tag_scope_ads_on, hidden);
    GScr_HideBone(dobj, scr_const.tag_reticle_attach, hidden);
    DObj_SetHidePartBits(dobj, hidden);
    // The animations are set up before the bones are read, because GScr_AddPosedFirstModel
    // measures the pose current at that moment.
    G_SetupWeaponModelAnims(dobj, item->s.weapon);
    GScr_AddPosedFirstModel(item, dobj, &box);
  } else {
    // Unit axes and a zero translation leave the first model's corners where they are.
    Mat43 identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    GScr_AddStoredBounds(DObj_GetModel(dobj, 0), identity, &box);
  }
  const int models = DObj_GetNumModels(dobj);
  // Model 0 is already in the box. The others are placed by the transform of their parent bone's
  // tag, and one without such a bone or transform is left out.
  for (int i = 1; i < models; i++) {
    const char* tagName = DObj_GetModelParentBoneName(dobj, i);
    Mat43 tag;
    if (!tagName || !G_GetEntityTagModelTransform(item, SL_FindString(tagName), tag)) continue;
    XModel* model = DObj_GetModel(dobj, i);
    if (!posed) {
      GScr_AddStoredBounds(model, tag, &box);
      continue;
    }
    // The temporary instance belongs to this pass of the loop and has to be freed at its end. If
    // it cannot be created, the model adds nothing to the box.
    DObj* temp = G_CreateStandaloneModel(model, item->s.weapon);
    if (!temp) continue;
    uint32_t hidden[G_HIDDEN_PART_WORDS];
    DObj_GetHidePartBits(temp, hidden);
    for (uint32_t name : {scr_const.j_grenade_ammo, scr_const.tag_scope_ads_on, scr_const.tag_reticle_attach}) {
      GScr_HideBone(temp, name, hidden);
    }
    DObj_SetHidePartBits(temp, hidden);
    G_SetupWeaponModelAnims(temp, item->s.weapon);
    GScr_AddStoredBounds(model, tag, &box);
    G_FreeStandaloneModel(temp);
  }
  // Only the posed branch changed these bits. No return lies between that change and this line, so
  // the item always gets its own bits back.
  if (posed) DObj_SetHidePartBits(dobj, shown);
  float mid[3], half[3];
  for (int i = 0; i < 3; i++) {
    mid[i] = (box.mins[i] + box.maxs[i]) * 0.5f;
    const float below = mid[i] - box.mins[i], above = box.maxs[i] - mid[i];
    // On an axis from -2 to 6 the middle is 2 and both distances are 4. Rounding of the middle can
    // make the two differ slightly, and the larger one still covers both ends.
    half[i] = below > above ? below : above;
  }
  // Order matters: each value is pushed first, and the append that follows stores it in the array
  // under its key.
  Scr_MakeArray();
  Scr_AddVector(mid);
  Scr_AppendToArrayWithKey(scr_const.midpoint);
  Scr_AddVector(half);
  Scr_AppendToArrayWithKey(scr_const.halfsize);
}

void GScr_SetItemPosedBounds() {
  GameEntity* item = GScr_BoundsItemArg();
  if (!item) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  if (Scr_GetInt(1) != 0) {
    // Only this bit may change. Losing the weapon bit would make GScr_BoundsItemArg refuse the
    // item on the next call.
    item->isWeaponItem |= GSC_ITEM_POSED_BOUNDS_BIT;
  } else {
    item->isWeaponItem &= ~GSC_ITEM_POSED_BOUNDS_BIT;
  }
}
