/*
 * Script methods, a mode table and a per-frame update that tie an entity's animation word, its
 * record in ClientInfo and its model together. A script first turns the mode on, which picks the
 * class "default_anim"; it may then change the class and set a state and alias, which are written
 * into the word along with a start time. G_UpdateAnimClassEntities later reads the word, advances
 * the tree and notifies scripts near the end of an animation. The argument helpers raise the
 * script error themselves, so a caller that gets null, -1 or false just returns.
 */
#include "game/script/gsc_anim_class.h"

#include <cstddef>
#include <cstring>

#include "ai/agent_anim.h"
#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "core/text/com_helpers.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_player_anim.h"
#include "game/g_records.h"
#include "game/g_scriptable.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_animtree.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"

namespace {

// Entity numbers below this bound index both the mode bytes and the animation records, clients
// first and agents after them.
constexpr int G_ANIM_CLASS_ENTITIES = MAX_GAME_CLIENTS + MAX_GAME_AGENTS;
// The part of the record that a mode change clears: the last start applied (12 bytes when the
// mode is switched on, the whole 16-byte block with its applied mark when switched off).
constexpr size_t G_ANIM_CLASS_START_BYTES = 12;
constexpr size_t G_ANIM_CLASS_BLOCK_BYTES = 16;
static_assert(offsetof(AnimClassClientInfo, applied) == G_ANIM_CLASS_START_BYTES);
static_assert(offsetof(AnimClassClientInfo, controllerAngles) == G_ANIM_CLASS_BLOCK_BYTES);

struct AnimClassModeGlobals {
  // Nonzero while the entity of that number is in the mode. It is kept apart from the
  // ANIM_WORD_CLASS_ENTITY bit, so entering and leaving must change both.
  uint8_t mode[G_ANIM_CLASS_ENTITIES];
};
AnimClassModeGlobals s_animClassMode;

bool G_IsPlayerOrAgentType(const GameEntity* ent) { return ent->s.eType == ET_PLAYER || ent->s.eType == ET_AGENT; }

// A player or agent in animation-class mode with a class; null after the script error.
const AnimClass* GScr_SelfAnimClass(GameEntity* ent) {
  // A null entity, a wrong type, no class and a class without a group all end in the same error.
  // Callers can therefore use cls->group unchecked.
  const AnimClass* cls = ent && G_IsPlayerOrAgentType(ent) ? BG_GetAnimClassForEntity(&ent->s) : nullptr;
  if (!cls || !cls->group) {
    Scr_Error();
    return nullptr;
  }
  return cls;
}

// Does no range check: the state must come from GScr_StateArg or have been compared with
// stateCount first.
const AnimClassState* G_ClassState(const AnimClass* cls, int state) { return &cls->group->states[state]; }

// The state named by argument index; -1 after the script error.
int GScr_StateArg(const AnimClass* cls, uint32_t index) {
  int state = -1;
  if (!BG_FindAnimClassState(cls, Scr_GetConstString(index), &state)) {
    Scr_Error();
    return -1;
  }
  return state;
}

// An alias given as an index or a name; -1 after the script error.
int GScr_AliasArg(const AnimClass* cls, int state, uint32_t index) {
  // With an animCount of 3 the integers 0, 1 and 2 pass, while -1 and 3 fall through to the error,
  // as does any type other than integer or string.
  const int count = G_ClassState(cls, state)->animCount;
  if (Scr_GetType(index) == VAR_INTEGER) {
    const int32_t alias = Scr_GetInt(index);
    if (alias >= 0 && alias < count) return alias;
  } else if (Scr_GetType(index) == VAR_STRING) {
    int alias = -1;
    if (BG_FindAnimClassStateAnim(cls, state, Scr_GetConstString(index), &alias)) return alias;
  }
  Scr_Error();
  return -1;
}

// The state and alias of the arguments, or of self's animation word without any.
bool G_GetAnimStateArgs(GameEntity* ent, const AnimClass** clsOut, int* state, int* alias) {
  const AnimClass* cls = GScr_SelfAnimClass(ent);
  if (!cls) return false;
  const uint32_t count = Scr_GetNumParam();
  if (count == 0) {
    *state = static_cast<int>(BG_AnimWordState(ent->s.animWord));
    *alias = static_cast<int>(BG_AnimWordAnim(ent->s.animWord));
    // The word may hold a state and alias chosen under another class, because G_SetAnimClass
    // replaces only the class bits. The state is tested first, since the alias test indexes the
    // states with it.
    if (*state >= cls->group->stateCount || *alias >= G_ClassState(cls, *state)->animCount) {
      Scr_Error();
      return false;
    }
  } else {
    // Given a state alone, the alias still comes from the entity's current word and may not exist
    // in the named state.
    if ((*state = GScr_StateArg(cls, 0)) < 0) return false;
    *alias = count > 1 ? GScr_AliasArg(cls, *state, 1) : static_cast<int>(BG_AnimWordAnim(ent->s.animWord));
    if (*alias < 0 || *alias >= G_ClassState(cls, *state)->animCount) {
      // With two arguments GScr_AliasArg has already raised the error, so it is raised here only
      // for an alias taken from the word.
      if (count <= 1) Scr_Error();
      return false;
    }
  }
  *clsOut = cls;
  return true;
}

// Names of an alias: its first (the alias) and second (the animation) script strings.
void GScr_PushAliasName(uint32_t entref, int which) {
  const AnimClass* cls = nullptr;
  int state = 0;
  int alias = 0;
  if (!G_GetAnimStateArgs(Scr_GetEntitySelf(entref), &cls, &state, &alias)) return;
  const AnimClassState* s = G_ClassState(cls, state);
  if (!s->anims) {
    Scr_Error();
    return;
  }
  // Strings lie in pairs, two for each alias: alias 3 has its first name at index 6 and its second
  // at index 7.
  Scr_AddConstString(s->anims[2 * alias + which]);
}

ClientInfo* G_AnimRecordOf(const GameEntity* ent) {
  // The bound keeps other entities from reaching the record lookup; they get null.
  return ent->s.number < G_ANIM_CLASS_ENTITIES ? G_GetClientAnimInfo(ent->s.number) : nullptr;
}

// The tree an entity's animations play on: its model instance's, else its record's.
XAnimTree* G_AnimClassTreeOf(const GameEntity* ent, const ClientInfo* ci) {
  const DObj* dobj = Com_GetServerDObj(ent->s.number);
  XAnimTree* tree = dobj ? DObj_GetTree(dobj) : nullptr;
  // Can still be null when neither the instance nor the record has a tree, so the caller tests it.
  return tree ? tree : ci->tree;
}

void G_LeaveAnimClassMode(GameEntity* ent, ClientInfo* ci) {
  s_animClassMode.mode[ent->s.number] = 0;
  // Clears the applied mark too, but stops short of controllerAngles, which starts at byte 16.
  std::memset(&ci->animClass, 0, G_ANIM_CLASS_BLOCK_BYTES);
  ent->s.animWord &= ~ANIM_WORD_CLASS_ENTITY;
  // A level without the player animations has no word to restore.
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  // Runs after the class bit is cleared and rebuilds the word from the player state. The state is
  // null-checked because not every entity passed in need have one.
  if (ps && G_PlayerAnimsLoaded()) BG_PlayerStateToAnimWord(ps, &ent->s);
  if (G_IsScriptableEntity(ent)) G_UnlinkReservedScriptable(ent);
  // Players have no brain whose animation state the mode changes.
  if (ent->agent) Agent_SetAnimClassAnimation(ent, false);
}

void G_EnterAnimClassMode(GameEntity* ent, ClientInfo* ci) {
  s_animClassMode.mode[ent->s.number] = 1;
  // Only the first 12 bytes go, so the applied mark at byte 12 outlives a switch into the mode.
  std::memset(&ci->animClass, 0, G_ANIM_CLASS_START_BYTES);
  // Zeroes bits 1 to 12, keeping bit 0 and the bits from 13 up: a word of 0xFFFF becomes 0xE001
  // before the class bit is set. G_SetAnimClass then fills in bits 13 to 16.
  ent->s.animWord = (ent->s.animWord & ~0x1FFEu) | ANIM_WORD_CLASS_ENTITY;
  if (!G_SetAnimClass(ent, "default_anim")) {
    Scr_Error();
    return;
  }
  if (ent->agent) Agent_SetAnimClassAnimation(ent, true);
}

void G_NotifyAnimWillFinish(GameEntity* ent, const ClientInfo* ci) {
  const AnimClass* cls = BG_GetAnimClassForEntity(&ent->s);
  // The lookups chain: no class gives notify 0, and notify 0 gives animation -1, so a state
  // without a notify ends at the one test below.
  const uint32_t notify = cls ? BG_GetAnimClassStateNotify(cls, &ent->s) : 0;
  const int anim = notify ? BG_GetAnimClassEntityAnim(cls, &ent->s) : -1;
  const XAnimTree* tree = G_AnimClassTreeOf(ent, ci);
  if (anim < 0 || !tree || !tree->anims) return;
  const float length = XAnim_GetLength(tree->anims, anim);
  // The tree's time is a fraction of the length. At 0.98 of a 2 second animation 0.04 s remain and
  // the notify goes out; at 0.97 there are 0.06 s left and it does not. Nothing records that it
  // was sent, so a later update still inside the window sends it again.
  if (length - length * XAnim_GetTime(tree, anim) >= G_ANIM_CLASS_FINISH_SECONDS) return;
  // The string is the notify's single parameter and has to be pushed before the call that counts
  // it.
  Scr_AddConstString(scr_const.anim_will_finish);
  Scr_NotifyEntity(ent, notify, 1);
  // Woken threads run here, in the middle of the entity loop, and may change modes or classes
  // before the next entity is looked at.
  Scr_RunCurrentThreads();
}

// The position of the class among the animation-class constant strings, the name compared
// ignoring case (each class asset carries its constant string as its name); -1 when none.
int G_FindAnimClassIndex(const char* name) {
  for (int i = 0; i < ANIM_CLASS_COUNT; i++) {
    const AnimClass* cls = BG_GetAnimClassByIndex(i);
    // Empty slots and unnamed classes are skipped. The first match wins, and its position is the
    // number stored in the word.
    if (cls && cls->name && !I_stricmp(cls->name, name)) return i;
  }
  return -1;
}

}  // namespace

bool G_IsAnimClassMode(const GameEntity* ent) {
  // The bound comes first because numbers beyond it have no mode byte.
  return ent->s.number < G_ANIM_CLASS_ENTITIES && s_animClassMode.mode[ent->s.number];
}

void G_ClearAnimClassModes() { s_animClassMode = {}; }

bool G_SetAnimClass(GameEntity* ent, const char* name) {
  const int index = G_FindAnimClassIndex(name);
  if (index < 0) {
    // An unknown name leaves the word, tree and model as they were; only a reserved scriptable is
    // unlinked.
    if (G_IsReservedScriptableEntity(ent)) G_UnlinkReservedScriptable(ent);
    return false;
  }
  // The class takes four bits from bit 13, so the index must stay within 0 to 15: index 5 is
  // stored as 0xA000. This has to precede the animation set lookup below, which works from the
  // entity state.
  ent->s.animWord = (ent->s.animWord & ~(0xFu << 13)) | (static_cast<uint32_t>(index) << 13);
  const AnimClass* cls = BG_GetAnimClassByIndex(index);
  if (cls->scriptable) {
    G_LinkReservedScriptable(ent, reinterpret_cast<ScriptableDef*>(cls->scriptable));
  } else if (G_IsScriptableEntity(ent)) {
    G_UnlinkReservedScriptable(ent);
  }
  ClientInfo* ci = G_AnimRecordOf(ent);
  const XAnimSet* anims = BG_GetAnimSetForEntity(&ent->s);
  // A tree already built on the same set is kept. Otherwise the old one is freed before its
  // pointer is overwritten, and without a set the record ends up with no tree, which makes the
  // frame update skip the entity.
  if (ci && (!ci->tree || XAnim_GetAnims(ci->tree) != anims)) {
    if (ci->tree) Com_XAnimTreeFree(ci->tree);
    ci->tree = anims ? Com_XAnimTreeCreate(const_cast<XAnimSet*>(anims)) : nullptr;
  }
  // Comes last so that the model is refreshed when the record already holds its final tree.
  G_RefreshEntityModel(ent, false);
  return true;
}

void G_UpdateAnimClassEntities() {
  GameLevel* level = G_GetLevel();
  GameEntity* ents = G_GetEntities();
  for (int n = 0; n < G_ANIM_CLASS_ENTITIES; n++) {
    GameEntity* ent = &ents[n];
    // A client slot counts only below the level's maxclients; any other number needs an agent to
    // be updated.
    const bool player = n < MAX_GAME_CLIENTS && n < level->maxclients && ent->client;
    if (!ent->inUse || !s_animClassMode.mode[n] || (!player && !ent->agent)) continue;
    ClientInfo* ci = G_GetClientAnimInfo(n);
    if (!ci || !ci->tree) continue;
    // The animation is advanced before the notify check, which reads the tree's time.
    BG_UpdateAnimClassEntity(n, &ent->s, ci, 0);
    G_NotifyAnimWillFinish(ent, ci);
  }
}

void GScr_SetAnimClassMode(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  ClientInfo* ci = G_AnimRecordOf(ent);
  if ((!ent->client && !ent->agent) || !ci) {
    Scr_Error();
    return;
  }
  // Passing nonzero while the mode is already on enters it again, clearing the last start and
  // going back to "default_anim".
  if (Scr_GetInt(0)) {
    G_EnterAnimClassMode(ent, ci);
  } else {
    G_LeaveAnimClassMode(ent, ci);
  }
}

void GScr_SetAnimClass(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const char* name = Scr_GetString(0);
  // G_SetAnimClass stands last in the chain because it changes the entity; a failed check before
  // it leaves the entity untouched.
  if (!name || !G_IsPlayerOrAgentType(ent) || !G_IsAnimClassMode(ent) || !G_SetAnimClass(ent, name)) Scr_Error();
}

// Takes a state, then optionally an alias, a rate and a start fraction, and returns the alias
// chosen. The state, alias and fraction are checked before the entity is written to, so a refused
// one changes nothing.
void GScr_SetAnimState(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  const AnimClass* cls = ent ? GScr_SelfAnimClass(ent) : nullptr;
  if (!cls) return;
  const uint32_t count = Scr_GetNumParam();
  const int state = GScr_StateArg(cls, 0);
  if (state < 0) return;
  const AnimClassState* s = G_ClassState(cls, state);
  int alias;
  if (count < 2 || Scr_GetType(1) == VAR_UNDEFINED) {
    const int32_t time = G_GetLevel()->time;
    // The seed depends only on level time and entity number, so the pick repeats for the same
    // entity within one time step: time 1000 and entity 3 give 3009.
    uint32_t seed = static_cast<uint32_t>(time + ent->s.number) * ent->s.number;
    alias = BG_SeededRandomInt(0, s->animCount, &seed);
  } else if ((alias = GScr_AliasArg(cls, state, 1)) < 0) {
    return;
  }
  const float rate = count > 2 ? Scr_GetFloat(2) : 1.0f;
  float fraction = 0.0f;
  if (count > 3) {
    fraction = Scr_GetFloat(3);
    // A fraction is accepted only for states with the restart flag, even when it is 0. The negated
    // range test also turns away a value that is not a number.
    if (!(s->flags & ANIM_CLASS_STATE_RESTART) || !(fraction >= 0.0f && fraction <= 1.0f)) {
      Scr_Error();
      return;
    }
  }
  // Must precede the animation lookup, which takes the state and alias from the entity's word.
  BG_SetAnimClassAnimWord(state, alias, &ent->s);
  int32_t offset = 0;
  const int anim = BG_GetAnimClassEntityAnim(cls, &ent->s);
  const XAnimSet* anims = BG_GetAnimSetForEntity(&ent->s);
  if (count > 3 && anim >= 0 && anims) offset = static_cast<int32_t>(XAnim_GetLengthMsec(anims, anim) * fraction);
  // Only an agent's entity state carries a rate; a player's plays at 1.
  if (ent->s.eType == ET_AGENT) std::memcpy(&ent->s.typeData[2], &rate, sizeof(rate));
  // Moving the start into the past skips the beginning: fraction 0.25 of a 2000 ms animation at
  // level time 10000 gives a start of 9500.
  BG_SetAnimClassStartTime(&ent->s, G_GetLevel()->time - (offset > 0 ? offset : 0));
  Scr_AddInt(alias);
}

void GScr_GetAnimStateAnim(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  const AnimClass* cls = nullptr;
  int state = 0;
  int alias = 0;
  if (!G_GetAnimStateArgs(ent, &cls, &state, &alias)) return;
  // The word is changed on a copy, so asking about another state does not alter what the entity
  // plays.
  EntityState probe = ent->s;
  BG_SetAnimClassAnimWord(state, alias, &probe);
  const int anim = BG_GetAnimClassEntityAnim(cls, &probe);
  const XAnimSet* anims = BG_GetAnimSetForEntity(&probe);
  if (anim < 0 || !anims) {
    Scr_Error();
    return;
  }
  // Tree index in the high 16 bits, animation in the low 16: tree 2 and animation 37 give 0x20025.
  Scr_AddAnim((Scr_FindAnimTreeIndex(anims, 1) << 16) | static_cast<uint32_t>(anim));
}

void GScr_GetAnimStateAliasName(uint32_t entref, uint32_t) { GScr_PushAliasName(entref, 0); }

void GScr_GetAnimStateAliasName2(uint32_t entref, uint32_t) { GScr_PushAliasName(entref, 1); }

void GScr_GetAnimStateAliasCount(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  const AnimClass* cls = ent ? GScr_SelfAnimClass(ent) : nullptr;
  if (!cls) return;
  const int state = GScr_StateArg(cls, 0);
  if (state >= 0) Scr_AddInt(G_ClassState(cls, state)->animCount);
}

void GScr_HasAnimState(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const uint32_t name = Scr_GetConstString(0);
  // Unlike the other queries, a wrong entity type or a missing class is answered with 0 and not
  // with a script error.
  const AnimClass* cls = G_IsPlayerOrAgentType(ent) ? BG_GetAnimClassForEntity(&ent->s) : nullptr;
  int state = -1;
  Scr_AddInt(cls && BG_FindAnimClassState(cls, name, &state) ? 1 : 0);
}
