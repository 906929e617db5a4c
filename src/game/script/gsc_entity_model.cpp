// Naming models from script: a game type registers its models while the level starts, then
// sets them on entities (a player's body among them).
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xanim.h"
#include "anim/xmodel.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_records.h"
#include "game/g_riotshield.h"
#include "game/g_taglink.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_animtree.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

void GScr_PrecacheModel() {
  const char* name = Scr_GetString(0);
  // Registration is open only while the level initializes; a later call, or an empty name, is a
  // script error.
  if (!G_GetLevel()->initializing || !name[0]) {
    Scr_Error();
    return;
  }
  // The index is dropped: the call is made for its effect of registering the name.
  G_ModelIndexForName(name);
}

void GScr_SetModel(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  G_SetModel(ent, Scr_GetString(0));
  // An animating instance cannot be left without a model.
  const DObj* obj = Com_GetServerDObj(ent->s.number);
  // The test needs the new modelIndex, so it follows G_SetModel, and on the error the entity
  // already has model 0. Without an instance or a tree, an entity may end up with no model.
  if (obj && DObj_GetTree(obj) && ent->modelIndex == 0) {
    Scr_Error();
    return;
  }
  // A non-zero second argument skips the update, so the new model is set while the existing
  // instance is left as it is.
  const bool keepInstance = Scr_GetNumParam() > 1 && Scr_GetInt(1) != 0;
  if (!keepInstance) G_UpdateEntityModel(ent);
}

// Attachments: 20 model slots used from the first, tags on the first 16.

namespace {

// A used slot's index from argument 0; -1 after the script error.
int GScr_GetAttachSlotArg(const GameEntity* ent) {
  const int32_t slot = Scr_GetInt(0);
  // The range is tested before the array is indexed. Used slots are packed from 0, so with three
  // attachments the slots 0 to 2 pass.
  if (slot < 0 || slot >= G_MAX_ATTACHMENTS || !ent->attachModelNames[slot]) {
    Scr_Error();
    return -1;
  }
  return slot;
}

// The tag argument; the empty name is 0, as a slot without a tag holds it.
uint32_t GScr_GetOptionalTagArg(uint32_t index) {
  if (Scr_GetNumParam() <= index) return 0;
  const uint32_t tag = Scr_GetConstLowercaseString(index);
  // Turning the empty name into 0 lets a tag argument be compared directly with what a slot holds.
  return tag && SL_ConvertToString(tag)[0] ? tag : 0;
}

bool GScr_GetOptionalIntFlag(uint32_t index) { return Scr_GetNumParam() > index && Scr_GetInt(index) != 0; }

// The first slot of that model at that tag, or -1.
int GScr_FindAttachment(const GameEntity* ent, const char* model, uint32_t tag) {
  // This looks the name up by its lowercase form. An empty or unknown name gives 0, which keeps
  // the loop from running: a string that does not exist cannot name an attached model.
  const uint32_t name = model[0] ? SL_FindLowercaseString(model) : 0;
  // Stops at the first empty slot, which relies on the slots having no gaps.
  for (int i = 0; name && i < G_MAX_ATTACHMENTS && ent->attachModelNames[i]; i++) {
    // Slots 16 to 19 have no tag entry. They count as untagged, so they match just a search with
    // tag 0, and attachTagNames is not read past its end.
    const uint32_t slotTag = i < G_MAX_ATTACHMENT_TAGS ? ent->attachTagNames[i] : 0;
    if (slotTag == tag && G_ModelNameForIndex(ent->attachModelNames[i]) == name) return i;
  }
  return -1;
}

// Common body of both attach builtins. It reads the model, the optional tag and the optional
// collision flag, then leaves the work to the given function, whose false result becomes the
// script error.
void GScr_AttachWith(uint32_t entref, bool (*attach)(GameEntity*, const char*, uint32_t, bool), bool refuseSame) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const char* model = Scr_GetString(0);
  const uint32_t tag = GScr_GetOptionalTagArg(1);
  const bool ignoreCollision = GScr_GetOptionalIntFlag(2);
  if (refuseSame && GScr_FindAttachment(ent, model, tag) >= 0) {
    G_EntityDetach(ent, model, tag);
    Scr_Error();
    return;
  }
  if (!attach(ent, model, tag, ignoreCollision)) Scr_Error();
}

}  // namespace

// Differs from GScr_Attach in two ways: it uses the attach function without the refresh, and it
// does not look for the same model at the same tag first.
void GScr_AttachModelSlot(uint32_t entref, uint32_t) { GScr_AttachWith(entref, &G_EntityAttachNoRefresh, false); }
void GScr_Attach(uint32_t entref, uint32_t) { GScr_AttachWith(entref, &G_EntityAttach, true); }

void GScr_Detach(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const char* model = Scr_GetString(0);
  const uint32_t tag = GScr_GetOptionalTagArg(1);
  // By default a missing attachment is an error. A script that passes 0 as the third argument gets
  // false back instead and can use the call as a test.
  const bool errorWhenMissing = Scr_GetNumParam() <= 2 || Scr_GetInt(2) != 0;
  const bool found = G_EntityDetach(ent, model, tag);
  if (!found && errorWhenMissing) {
    Scr_Error();
    return;
  }
  Scr_AddBool(found ? 1 : 0);
}

void GScr_DetachAll(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // The riot shields go with the attachments, and so does the shield-up status.
  PlayerState* ps = ent->client ? &ent->client->ps : ent->agent ? &ent->agent->ps : nullptr;
  // Chosen in the same order as ps, client before agent, so both pointers belong to the same
  // owner. Both are null for an entity that is neither, and just the attachments go.
  uint8_t* shields = ent->client ? ent->client->riotShieldPresent : ent->agent ? ent->agent->riotShieldPresent : nullptr;
  if (shields) shields[0] = shields[1] = 0;
  if (ps) ps->statusFlags &= ~G_STATUS_RIOT_SHIELD_UP;
  G_EntityDetachAll(ent);
}

void GScr_GetAttachSize(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  int n = 0;
  while (n < G_MAX_ATTACHMENTS && ent->attachModelNames[n]) n++;
  // With packed slots the count is also the index of the first free slot, and a script can walk
  // from 0 up to it.
  Scr_AddInt(n);
}

void GScr_GetAttachModelName(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  // A null self and a refused slot both arrive as -1, so one test covers them.
  const int slot = ent ? GScr_GetAttachSlotArg(ent) : -1;
  if (slot >= 0) Scr_AddConstString(G_ModelNameForIndex(ent->attachModelNames[slot]));
}

void GScr_GetAttachTagName(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  const int slot = ent ? GScr_GetAttachSlotArg(ent) : -1;
  if (slot < 0) return;
  // A slot past the tagged ones is read as having no tag and answers with the empty string, so a
  // valid slot yields a string either way.
  const uint32_t tag = slot < G_MAX_ATTACHMENT_TAGS ? ent->attachTagNames[slot] : 0;
  if (tag) {
    Scr_AddConstString(tag);
  } else {
    Scr_AddString("");
  }
}

void GScr_GetAttachIgnoreCollision(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  const int slot = ent ? GScr_GetAttachSlotArg(ent) : -1;
  // One bit for each slot: a mask of binary 101 means that slots 0 and 2 ignore collision.
  if (slot >= 0) Scr_AddBool((ent->attachIgnoreCollision >> slot) & 1);
}

void GScr_GetModelName(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // Model index 0 means no model and is not looked up; the script gets an empty string for it.
  const uint32_t name = ent->modelIndex ? G_ModelNameForIndex(ent->modelIndex) : 0;
  if (name) {
    Scr_AddConstString(name);
  } else {
    Scr_AddString("");
  }
}

void GScr_SetWeaponWorldModel(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const WeaponValue weapon = G_GetWeaponForName(Scr_GetString(0));
  const bool flag = Scr_GetNumParam() > 1 && Scr_GetInt(1) != 0;
  G_SetWeaponWorldModel(ent, weapon, flag);
}

// The animation system's listing of self's tree, a string per line.
void GScr_GetAnimTreeInfo(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const DObj* obj = Com_GetServerDObj(ent->s.number);
  const XAnimTree* tree = obj ? DObj_GetTree(obj) : nullptr;
  Scr_MakeArray();
  if (!tree) {
    // The array then has a single entry that tells which is missing, the tree or the whole
    // instance.
    Scr_AddString(obj ? "NO TREE" : "NO_DOBJ");
    Scr_AppendToArray();
    return;
  }
  // The callback needs no context: it pushes each line and appends it to the array opened above,
  // which must therefore exist before the listing starts.
  XAnim_ListTree(
      tree,
      [](const char* line, void*) {
        Scr_AddString(line);
        Scr_AppendToArray();
      },
      nullptr);
}

void GScr_HideAllParts(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  uint32_t bits[G_HIDDEN_PART_WORDS];
  // Replaces the whole mask, so what was hidden part by part before is not remembered.
  for (uint32_t& w : bits) w = 0xFFFFFFFFu;
  G_StoreHiddenParts(ent, bits);
}

void GScr_ShowAllParts(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const uint32_t bits[G_HIDDEN_PART_WORDS] = {};
  // An all-zero mask also undoes what GScr_HidePart and GScr_HidePartAllInstances have hidden.
  G_StoreHiddenParts(ent, bits);
}

// Bones and tags

namespace {

// One matrix shared by the tag origin and angles queries: valid for one entity, level time and
// tag.
struct TagCache {
  uint16_t entnum = ENTITYNUM_NONE;
  int32_t time = 0;
  uint32_t tag = 0;  // a counted reference
  Mat43 matrix = {};
};
TagCache s_tagCache;

// The tag's world matrix, from the cache when it holds it; false after the script error.
bool GScr_GetTagMatrix(uint32_t entref, Mat43 out) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return false;
  const uint32_t tag = Scr_GetConstLowercaseString(0);
  const int32_t time = G_GetLevel()->time;
  // All three keys have to match. Changes to the entity within one level time do not show in the
  // key, so code that moves it and needs fresh tags must call GScr_ClearTagCache.
  if (s_tagCache.entnum != ent->s.number || s_tagCache.time != time || s_tagCache.tag != tag) {
    // Built in a local first, so a failed query leaves the cached matrix and its key intact.
    Mat43 m;
    if (!Com_GetServerDObj(ent->s.number) || !G_GetEntityTagTransform(ent, tag, m)) {
      Scr_Error();
      return false;
    }
    // Has to come before the new values go in: it drops the reference to the old tag and resets
    // each field.
    GScr_ClearTagCache();
    std::memcpy(s_tagCache.matrix, m, sizeof(Mat43));
    SL_AddRefToString(tag);
    s_tagCache.entnum = ent->s.number;
    s_tagCache.time = time;
    s_tagCache.tag = tag;
  }
  std::memcpy(out, s_tagCache.matrix, sizeof(Mat43));
  return true;
}

// The bone of the tag (within the named model when given); -1 after the script error.
int GScr_GetHidePartBone(GameEntity* ent, DObj** obj) {
  const uint32_t tag = Scr_GetConstLowercaseString(0);
  *obj = Com_GetServerDObj(ent->s.number);
  if (!*obj) {
    Scr_Error();
    return -1;
  }
  // The search starts after bone -1, that is, from the first bone. A model name as second argument
  // narrows it to that model, for when several models of the instance share a tag name.
  const int bone = Scr_GetNumParam() > 1 ? DObj_FindBoneInNamedModel(*obj, Scr_GetString(1), tag)
                                         : DObj_FindBoneAfter(*obj, tag, -1);
  if (bone < 0 || bone > 254) {
    Scr_Error();
    return -1;
  }
  return bone;
}

// Reads the instance's present mask, changes one bit and stores the whole mask again, so other
// hidden parts keep their state.
void GScr_SetPartHidden(uint32_t entref, bool hidden) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  DObj* obj;
  // obj is set only when self exists; without it bone is -1 and the return below comes before obj
  // is used.
  const int bone = ent ? GScr_GetHidePartBone(ent, &obj) : -1;
  if (bone < 0) return;
  uint32_t bits[G_HIDDEN_PART_WORDS];
  DObj_GetHidePartBits(obj, bits);
  if (hidden) {
    DObj_SetBone(bits, bone);
  } else {
    // Each word covers 32 bones: bone 37 is in word 37 >> 5 = 1, and DObj_BoneBit gives its bit
    // within that word.
    bits[bone >> 5] &= ~DObj_BoneBit(bone);
  }
  G_StoreHiddenParts(ent, bits);
}

}  // namespace

void GScr_ClearTagCache() {
  // Gives back the counted reference before the reset forgets it. On an empty cache tag is 0 and
  // nothing is released, so repeated calls do no harm.
  if (s_tagCache.tag) SL_RemoveRefToString(s_tagCache.tag);
  s_tagCache = {};
}

void GScr_GetTagOrigin(uint32_t entref, uint32_t) {
  Mat43 m;
  // Row 3 of the matrix is the position; the three rows before it are the axes, which
  // GScr_GetTagAngles turns into angles.
  if (GScr_GetTagMatrix(entref, m)) Scr_AddVector(m[3]);
}

void GScr_GetTagAngles(uint32_t entref, uint32_t) {
  Mat43 m;
  if (!GScr_GetTagMatrix(entref, m)) return;
  float angles[3];
  Math_AxisToAngles(m, angles);
  Scr_AddVector(angles);
}

void GScr_GetTagBoneIndex(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const uint32_t tag = Scr_GetConstLowercaseString(0);
  const DObj* obj = Com_GetServerDObj(ent->s.number);
  if (!obj) {
    Scr_Error();
    return;
  }
  const int bone = DObj_FindBoneAfter(obj, tag, -1);
  // A tag the instance lacks answers -1 and is no error, so scripts can test for a tag this way.
  // An entity without an instance is an error.
  Scr_AddInt(bone >= 0 && bone <= 254 ? bone : -1);
}

void GScr_HidePart(uint32_t entref, uint32_t) { GScr_SetPartHidden(entref, true); }
void GScr_ShowPart(uint32_t entref, uint32_t) { GScr_SetPartHidden(entref, false); }

void GScr_HidePartAllInstances(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const uint32_t tag = Scr_GetConstLowercaseString(0);
  DObj* obj = Com_GetServerDObj(ent->s.number);
  if (!obj) {
    Scr_Error();
    return;
  }
  const char* model = Scr_GetNumParam() > 1 ? Scr_GetString(1) : nullptr;
  uint32_t bits[G_HIDDEN_PART_WORDS];
  DObj_GetHidePartBits(obj, bits);
  bool found = false;
  // Each search resumes after the bone found last, so a tag at bones 3 and 12 takes the steps -1,
  // 3, 12 and then a miss that ends the loop.
  for (int bone = -1;;) {
    bone = model ? DObj_FindBoneAfterInModel(obj, model, tag, bone) : DObj_FindBoneAfter(obj, tag, bone);
    if (bone < 0 || bone > 254) break;
    DObj_SetBone(bits, bone);
    found = true;
  }
  // Stored even when nothing matched; the mask is then the one just read, and the error follows.
  G_StoreHiddenParts(ent, bits);
  if (!found) Scr_Error();
}

void GScr_GetModelBoneCount() {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const XModel* model = G_GetCachedModel(G_ModelIndexForName(Scr_GetString(0)));
  // A model that is not in the cache counts as having 0 bones instead of raising an error.
  Scr_AddInt(model ? XModel_GetNumBones(model) : 0);
}

void GScr_GetModelBoneName() {
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  const XModel* model = G_GetCachedModel(G_ModelIndexForName(Scr_GetString(0)));
  const int32_t bone = Scr_GetInt(1);
  // A missing model and a bone outside 0 to count - 1 both end as name 0, so one test raises the
  // error for either.
  const uint32_t name = model && bone >= 0 && bone < XModel_GetNumBones(model) ? XModel_GetBoneName(model, bone) : 0;
  if (!name) {
    Scr_Error();
    return;
  }
  Scr_AddConstString(name);
}

// Animation deltas

namespace {

// The leaf and the two fractions; false after the script error.
bool GScr_GetAnimDeltaArgs(const XAnimSet** anims, int* node, float* start, float* end) {
  // The value packs two numbers: the tree in the high 16 bits and the node in the low 16.
  // 0x0003002A means node 42 of tree 3.
  const uint32_t anim = Scr_GetAnim(0, nullptr);
  *anims = Scr_GetGameAnimTree(anim >> 16);
  *node = static_cast<int>(anim & 0xFFFF);
  *start = Scr_GetNumParam() > 1 ? Scr_GetFloat(1) : 0.0f;
  *end = Scr_GetNumParam() > 2 ? Scr_GetFloat(2) : 1.0f;
  // The null test comes first because the size is read from the set. The fractions must lie in 0
  // to 1, and the negated form refuses NaN; start is not required to be below end.
  if (!*anims || *node >= XAnim_GetSize(*anims) || !(*start >= 0.0f && *start <= 1.0f) ||
      !(*end >= 0.0f && *end <= 1.0f)) {
    Scr_Error();
    return false;
  }
  return true;
}

// quat and trans are left unset on false, so callers push a result only after true.
bool GScr_GetAnimDeltaQuatTrans(float* quat, float* trans) {
  const XAnimSet* anims;
  int node;
  float start, end;
  if (!GScr_GetAnimDeltaArgs(&anims, &node, &start, &end)) return false;
  XAnim_GetLeafDeltaBetween(anims, node, quat, trans, start, end);
  return true;
}

}  // namespace

void GScr_GetAnimDelta() {
  float quat[4], trans[3];
  // Without fractions this is the translation over the whole animation, from 0 to 1.
  if (GScr_GetAnimDeltaQuatTrans(quat, trans)) Scr_AddVector(trans);
}

void GScr_GetAnimDeltaYaw() {
  float quat[4], trans[3];
  if (!GScr_GetAnimDeltaQuatTrans(quat, trans)) return;
  float angles[3];
  Quat_ToAngles(quat, angles);
  // Angles are ordered pitch, yaw, roll, so index 1 is the yaw.
  Scr_AddFloat(angles[1]);
}

void GScr_GetAnimDeltaAngles() {
  float quat[4], trans[3];
  if (!GScr_GetAnimDeltaQuatTrans(quat, trans)) return;
  float angles[3];
  Quat_ToAngles(quat, angles);
  Scr_AddVector(angles);
}

void GScr_GetAnimName() {
  // The type is checked before Scr_GetAnim is called, so a value of another type ends in this
  // error.
  if (Scr_GetNumParam() != 1 || Scr_GetType(0) != VAR_ANIMATION) {
    Scr_Error();
    return;
  }
  const uint32_t anim = Scr_GetAnim(0, nullptr);
  const XAnimSet* anims = Scr_GetGameAnimTree(anim >> 16);
  if (!anims) {
    Scr_Error();
    return;
  }
  // The low 16 bits pick the animation within the tree that the high bits named.
  Scr_AddString(XAnim_GetAnimName(anims, anim & 0xFFFF));
}

