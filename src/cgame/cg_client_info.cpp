// Character records. The records' names come from the model and tag configstrings by the
// indices of the snapshot's records: an index past its range reads as the empty name, so a
// bad server record never reaches another configstring range.

#include "cgame/cg_client_info.h"

#include <cstddef>
#include <cstring>

#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_agent_state.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_client_state.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/weapons/cg_weapon_display.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/text/q_string.h"

namespace {

struct CgClientInfoGlobals {
  CgClientInfo characters[CG_CHARACTER_COUNT];
  CgClientInfo corpses[CG_CORPSE_RECORDS];
  CgClientInfo agentCorpses[CG_AGENT_CORPSE_RECORDS];
};
CgClientInfoGlobals s_clientInfo[CG_MAX_LOCAL_CLIENTS];

constexpr int32_t CG_EFLAG_NEW_CORPSE_INFO = 0x100000;
constexpr int CG_AGENT_CORPSE_ATTACHMENTS = 6;

// Where the snapshot's records keep what this module reads. A client record: the team, the
// flag and character words, the body and 20 attachment model indices, 16 tag indices, the four
// appearance words and the emblem ids.
static_assert(offsetof(ClientState, csMember29) - offsetof(ClientState, csMember10) == 19 * sizeof(uint16_t));
static_assert(offsetof(ClientState, csMember47) - offsetof(ClientState, csMember32) == 15);
static_assert(offsetof(ClientState, csMember100) - offsetof(ClientState, csMember97) == 3 * sizeof(uint32_t));
// An agent record: the team, the body and 19 attachment indices (the 20th is empty), the
// appearance words and the character word.
static_assert(offsetof(AgentState, asMember39) - offsetof(AgentState, asMember21) == 18 * sizeof(uint16_t));

struct CharacterRecord {
  uint32_t team;
  uint32_t flagWord;
  uint32_t characterWord;
  uint16_t body;
  uint16_t attachments[CG_ATTACHMENTS];
  uint8_t tags[CG_ATTACHMENT_TAGS];
  uint32_t appearance[4];
  uint16_t patch, patchBacking;
  uint8_t emblem[2];
};

CharacterRecord FromClientState(const ClientState& cs) {
  CharacterRecord r{};
  r.team = cs.csMember06;
  r.flagWord = cs.csMember30;
  r.characterWord = cs.csMember31;
  r.body = cs.csMember09;
  memcpy(r.attachments, &cs.csMember10, sizeof(r.attachments));
  memcpy(r.tags, &cs.csMember32, sizeof(r.tags));
  memcpy(r.appearance, &cs.csMember97, sizeof(r.appearance));
  r.patch = cs.csMember91;
  r.patchBacking = cs.csMember92;
  r.emblem[0] = static_cast<uint8_t>(cs.csMember94);
  r.emblem[1] = static_cast<uint8_t>(cs.csMember95);
  return r;
}

CharacterRecord FromAgentState(const AgentState& as) {
  CharacterRecord r{};
  r.team = as.asMember02;
  r.flagWord = as.asMember40;
  r.characterWord = as.asMember41;
  r.body = as.asMember20;
  memcpy(r.attachments, &as.asMember21, (CG_ATTACHMENTS - 1) * sizeof(uint16_t));
  return r;
}

// The level may list its model and tag names as constant strings, never sent: the configstring's
// text is read either way.
const char* ModelName(int, uint32_t index) {
  return index < CG_MAX_LEVEL_MODELS ? CL_ConfigstringText(CG_CS_MODELS + static_cast<int>(index)) : "";
}

const char* TagName(int, uint32_t index) {
  return index < CG_TAG_NAME_COUNT ? CL_ConfigstringText(CG_CS_TAG_NAMES + static_cast<int>(index)) : "";
}

// A changed name is stored (64 characters) and marks the models changed.
bool StoreName(CgClientInfo* ci, char* slot, const char* name) {
  char clipped[CG_MODEL_NAME_SIZE];
  I_strncpy(clipped, name, sizeof(clipped));
  if (strcmp(slot, clipped) == 0) return false;
  memcpy(slot, clipped, sizeof(clipped));
  ci->modelsChanged = 1;
  return true;
}

void ApplyBasics(CgClientInfo* ci, const CharacterRecord& r) {
  ci->prevTeam = ci->valid ? ci->team : r.team;
  ci->team = r.team;
  ci->valid = ci->seen = 1;
  ci->characterWord = r.characterWord;
  memcpy(ci->appearance, r.appearance, sizeof(ci->appearance));
  const uint8_t flag = r.flagWord != 0;
  if (flag != ci->appearanceFlag) {
    ci->appearanceFlag = flag;
    ci->modelsChanged = 1;
  }
  if (r.patch != ci->patch || r.patchBacking != ci->patchBacking) {
    ci->patch = r.patch;
    ci->patchBacking = r.patchBacking;
    ci->modelsChanged = 1;
  }
  ci->emblem[0] = r.emblem[0];
  if (r.emblem[1] != ci->emblem[1]) {
    ci->emblem[1] = r.emblem[1];
    ci->modelsChanged = 1;
  }
}

void ApplyModelNames(int localClient, int characterNum, CgClientInfo* ci, const CharacterRecord& r,
                     uint64_t* changedSet) {
  ci->customizationCount = 0;
  if (StoreName(ci, ci->bodyModel, ModelName(localClient, r.body)) && changedSet && characterNum >= 0 &&
      characterNum < 64) {
    *changedSet |= uint64_t{1} << characterNum;
  }
  for (int k = 0; k < CG_ATTACHMENTS; k++) {
    StoreName(ci, ci->attachModels[k], ModelName(localClient, r.attachments[k]));
    if (k < CG_ATTACHMENT_TAGS) StoreName(ci, ci->attachTags[k], TagName(localClient, r.tags[k]));
  }
}

bool KeptByCorpse(const char* tag) { return I_stricmp(tag, "J_Spine4") == 0 || I_stricmp(tag, "tag_weapon_left") == 0; }

}  // namespace

CgClientInfo* CG_GetClientInfo(int localClient, int characterNum) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || characterNum < 0 || characterNum >= CG_CHARACTER_COUNT) {
    return nullptr;
  }
  return &s_clientInfo[localClient].characters[characterNum];
}

CgClientInfo* CG_GetCorpseInfo(int localClient, int entityNum) {
  const int k = entityNum - CG_CORPSE_FIRST;
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || k < 0 || k >= CG_CORPSE_RECORDS) return nullptr;
  return &s_clientInfo[localClient].corpses[k];
}

CgClientInfo* CG_GetAgentCorpseInfo(int localClient, int entityNum) {
  const int k = entityNum - CG_AGENT_CORPSE_FIRST;
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || k < 0 || k >= CG_AGENT_CORPSE_RECORDS) return nullptr;
  return &s_clientInfo[localClient].agentCorpses[k];
}

void CG_RefreshWeaponEmblems(int localClient) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || CL_GetConnectionState(localClient) != CA_ACTIVE) return;
  // The next snapshot builds every shown character's models again, the emblems with the setting.
  for (CgClientInfo& ci : s_clientInfo[localClient].characters) {
    if (ci.valid) ci.modelsChanged = 1;
  }
}

void CG_ResetClientInfos(int localClient) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  s_clientInfo[localClient] = {};
  // The shared animation's records of the clients start empty too (their trees stay), so that no
  // body of the last level is built again.
  for (ClientInfo& anim : BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->clientInfo) {
    XAnimTree* tree = anim.tree;
    anim = {};
    anim.tree = tree;
  }
}

void CG_ApplyClientStateBasics(int, const ClientState* cs, CgClientInfo* ci) { ApplyBasics(ci, FromClientState(*cs)); }

void CG_ApplyAgentStateBasics(int, const AgentState* as, CgClientInfo* ci) { ApplyBasics(ci, FromAgentState(*as)); }

void CG_ApplyClientState(int localClient, int clientNum, const ClientNetInfo*, const ClientState* cs, CgClientInfo* ci,
                         uint64_t* changedSet, bool) {
  ci->characterNum = static_cast<uint32_t>(clientNum);
  CG_ApplyClientStateBasics(localClient, cs, ci);
  ApplyModelNames(localClient, clientNum, ci, FromClientState(*cs), changedSet);
}

void CG_ApplyAgentState(int localClient, int agentNum, const AgentState* as, CgClientInfo* ci, uint64_t* changedSet) {
  ci->characterNum = static_cast<uint32_t>(agentNum);
  CG_ApplyAgentStateBasics(localClient, as, ci);
  ApplyModelNames(localClient, agentNum, ci, FromAgentState(*as), changedSet);
}

void CG_ClearClientInfo(int, const ClientState*, CgClientInfo* ci) {
  const bool held = ci->valid != 0;
  const int number = static_cast<int>(ci->characterNum);
  XAnimTree* tree = ci->tree;
  *ci = {};
  ci->tree = tree;
  // The body of a client who left goes with its record; the slot's next client builds its own.
  if (!held || number >= CG_FIRST_AGENT) return;
  BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->clientInfo[number].valid = 0;
  Com_ClientDObjFree(number);
}

void CG_CopyClientInfo(CgClientInfo* to, const CgClientInfo* from) {
  if (to != from) *to = *from;
}

void CG_CopyCorpseInfo(CgClientInfo* corpse, const CgClientInfo* owner) {
  CG_CopyClientInfo(corpse, owner);
  for (int k = 0; k < CG_ATTACHMENT_TAGS; k++) {
    if (KeptByCorpse(corpse->attachTags[k])) continue;
    corpse->attachModels[k][0] = 0;
    corpse->attachTags[k][0] = 0;
  }
}

void CG_BuildAgentCorpseInfo(int localClient, const CgClientInfo* owner, const EntityState* es, CgClientInfo* corpse) {
  corpse->valid = corpse->seen = 1;
  const bool hasOwner = owner && owner->valid;
  corpse->ownerWord = hasOwner ? owner->ownerWord : 0;
  corpse->customizationCount = 0;
  StoreName(corpse, corpse->bodyModel, ModelName(localClient, es->esMember9));
  // Up to six attachments ride in the corpse's state: model indices in its type words, tags
  // in the bytes of the word after them.
  int k = 0;
  for (; k < CG_AGENT_CORPSE_ATTACHMENTS; k++) {
    StoreName(corpse, corpse->attachModels[k], ModelName(localClient, es->typeData[k] & 0xFFFF));
    StoreName(corpse, corpse->attachTags[k], TagName(localClient, (es->typeData[6 + k / 4] >> (8 * (k % 4))) & 0xFF));
  }
  for (; k < CG_ATTACHMENTS; k++) {
    StoreName(corpse, corpse->attachModels[k], "");
    if (k < CG_ATTACHMENT_TAGS) StoreName(corpse, corpse->attachTags[k], "");
  }
  CG_SetupCharacterAnimTree(localClient, es, corpse, false);
  if (hasOwner && (es->eFlags & CG_EFLAG_NEW_CORPSE_INFO)) {
    corpse->classFlag = owner->classFlag;
    corpse->classIndex = owner->classIndex;
    corpse->classAnim = owner->classAnim;
  }
}

void CG_TakeCharacterModels(CgClientInfo* ci, ClientInfo* anim) {
  static_assert(CLIENT_MODEL_SLOTS == CG_ATTACHMENTS + 1 && CLIENT_MODEL_TAG_SLOTS == CG_ATTACHMENT_TAGS + 1);
  static_assert(CLIENT_MODEL_NAME_SIZE == CG_MODEL_NAME_SIZE);
  anim->valid = ci->valid ? 1 : 0;
  ClientModelInfo& models = anim->models;
  memcpy(models.modelNames[0], ci->bodyModel, CG_MODEL_NAME_SIZE);
  models.tagNames[0][0] = 0;
  for (int k = 0; k < CG_ATTACHMENTS; k++) {
    memcpy(models.modelNames[k + 1], ci->attachModels[k], CG_MODEL_NAME_SIZE);
    if (k < CG_ATTACHMENT_TAGS) memcpy(models.tagNames[k + 1], ci->attachTags[k], CG_MODEL_NAME_SIZE);
  }
  if (ci->modelsChanged) anim->rebuildModels = 1;
  ci->modelsChanged = 0;
}

void CG_SetupCharacterAnimTree(int localClient, const EntityState* es, CgClientInfo* ci, bool checkAnimation) {
  const uint32_t word = es->animWord;
  if (word & 1) {
    // The class may animate a scriptable: the character's reserved one follows it, as the
    // server's does.
    const AnimClass* cls = BG_GetAnimClassForEntity(es);
    if (cls && cls->scriptable) {
      CG_LinkReservedScriptable(localClient, es->number, reinterpret_cast<ScriptableDef*>(cls->scriptable));
    } else {
      CG_UnlinkReservedScriptable(localClient, es->number);
    }
    const uint16_t anim = static_cast<uint16_t>((word >> 1) & 0x7F);
    if (checkAnimation && anim != ci->classAnim) ci->classPending = 1;
    ci->classIndex = static_cast<uint16_t>((word >> 13) & 0xF);
    ci->classAnim = anim;
    ci->classSecond = static_cast<uint8_t>((word >> 8) & 0x1F);
    ci->classWord = static_cast<uint32_t>(es->time3);
    if (!ci->classFlag) {
      ci->classFlag = 1;
      ci->classPending = 1;
    }
  } else {
    ci->legsAnim = BG_GetEntityLegsAnim(es);
    ci->torsoAnim = BG_GetEntityTorsoAnim(es);
    CG_UnlinkReservedScriptable(localClient, es->number);
    if (ci->classFlag) {
      ci->classFlag = 0;
      ci->classPending = 1;
    }
  }
}
