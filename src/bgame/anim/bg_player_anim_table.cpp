// The player animation table: one record per node of the player tree "multiplayer", the
// filling pass of the scripts, the network index maps and the queries on one animation.

#include <cmath>
#include <cstring>

#include "anim/xanim.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_state.h"
#include "core/platform/com_error.h"
#include "script/scr_animtree.h"

namespace {

// The order is tied to kNodeSlot and to each module's nodeHandles, which are indexed alike, so an
// entry cannot be moved on its own.
const char* const kTreeNodeNames[PANIM_FIXED_NODE_COUNT] = {
    "torso",          "legs",           "stndrd_aim",     "stndrd_aim_1",   "stndrd_aim_2",   "stndrd_aim_3",
    "stndrd_aim_4",   "stndrd_aim_6",   "stndrd_aim_7",   "stndrd_aim_8",   "stndrd_aim_9",   "strafe_aim",
    "strafe_aim_1",   "strafe_aim_2",   "strafe_aim_3",   "strafe_aim_4",   "strafe_aim_6",   "strafe_aim_7",
    "strafe_aim_8",   "strafe_aim_9",   "lean",           "lean_left",      "lean_right"};

// Fixed name n goes to node slot kNodeSlot[n]: slot 2 is the tree's root, always 0.
constexpr int kNodeSlot[PANIM_FIXED_NODE_COUNT] = {0,  1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                   13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

PlayerAnimModule s_modules[2];
// The module used by threads without a game context. The collecting and finalizing passes move it
// to the module they work on.
PlayerAnimModule* s_lastLoaded = &s_modules[GAME_MODULE_GAME];

// One per module: the table's names point into it, and the other module's load must not
// rewrite them while this one reads.
struct NameBuffer {
  char text[ANIM_NAME_BUFFER_SIZE];
  // Bytes taken so far, terminators included.
  int used;
};
NameBuffer s_nameBuffers[2];
// The buffer CopyName appends to; BG_FinalizePlayerAnims points it at its own module's buffer
// first.
NameBuffer* s_names = &s_nameBuffers[GAME_MODULE_GAME];

uint8_t ModuleOfThread() {
  const GameModuleContext* context = BG_GetThreadGameContext();
  return context ? context->module : GAME_MODULE_GAME;
}

// The returned pointer stays good until the same module is finalized again, which rewinds its
// buffer. Running out of space drops with an error rather than cutting a name short.
const char* CopyName(const char* name) {
  const size_t length = strlen(name) + 1;
  if (s_names->used + length > sizeof(s_names->text)) {
    Com_Error(ERR_DROP, "\x1f" "Animation name buffer out of space, failed copying '%s'", name);
  }
  char* out = s_names->text + s_names->used;
  memcpy(out, name, length);
  s_names->used += static_cast<int>(length);
  return out;
}

const PlayerAnim* Checked(uint32_t animation) { return BG_GetAnimationForIndex(animation); }

// Bit 0 is masked off, so it gives 0 just as an empty mask does. The zero test is needed because
// __builtin_clzll is undefined for 0. A mask of 0x30 gives 5.
int HighestMoveTypeBit(uint64_t bits) {
  bits &= ~1ull;
  return bits ? 63 - __builtin_clzll(bits) : 0;
}

// Expects a freshly reset record, since flags are added to what is there. Name, looping, duration
// and speed come from the animation asset itself, not from the scripts.
void FillLeaf(PlayerAnim* a, const XAnimSet* set, int index) {
  const char* name = XAnim_GetLeafName(set, index);
  a->name = CopyName(name);
  a->nameHash = BG_KeywordHash(a->name);
  a->blendTime = 0xFFFF;
  if (XAnim_IsLooped(set, index)) a->flags |= PANIM_LOOPING;
  const float length = XAnim_GetLength(set, index);
  const int ms = static_cast<int>(static_cast<double>(length) * 1000.0);
  // Clamped to fit 16 bits and to last at least half a second: a 0.3 s animation is stored as 500,
  // and one over 65.535 s as 65535.
  a->duration = static_cast<uint16_t>(ms < 500 ? 500 : (ms > 0xFFFF ? 0xFFFF : ms));
  a->speed = 0.0f;
  // Average travel speed over the whole animation: 120 units in 0.8 s gives 150. A zero-length
  // animation keeps speed 0, which BG_GetAnimSpeedScale treats as not scalable.
  if (length > 0.0f) {
    float rotation[4];
    float translation[3];
    XAnim_GetNodeDelta(set, index, rotation, translation, 1.0f);
    const float distance =
        std::sqrt(translation[0] * translation[0] + translation[1] * translation[1] + translation[2] * translation[2]);
    a->speed = distance / length;
  }
}

// Computes how long one full round of an idle and its twitches lasts. Needs the parsed items and
// sets, so it runs after the scripts are read. If several idles share a twitch set, the last one
// visited decides its time.
void ComputeTwitchCycles(PlayerAnimScriptData* data) {
  const XAnimSet* set = data->animSet;
  for (uint32_t i = 0; i < data->numItems; i++) {
    const AnimScriptItem& item = data->items[i];
    for (int c = 0; c < item.numCommands; c++) {
      const PlayerAnim& idle = data->animations[item.commands[c].anim];
      if (!(idle.flags & PANIM_IDLE) || !idle.idleTwitchSet) continue;
      IdleTwitchSet& twitches = data->twitchSets[idle.idleTwitchSet - 1];
      // The idle plays once per twitch, and every clip counts 0.1 s less than its length. An idle
      // of 4.1 s with twitches of 2.1 s and 3.1 s gives 4 * 2 + 2 + 3 = 13 s.
      float cycle = (XAnim_GetLength(set, item.commands[c].anim) - 0.1f) * static_cast<float>(twitches.count);
      for (int t = 0; t < twitches.count; t++) cycle += XAnim_GetLength(set, twitches.anims[t]) - 0.1f;
      // Very short clips could bring the sum to zero or below; 1 keeps the cycle positive.
      twitches.cycleTime = cycle > 0.0f ? cycle : 1.0f;
    }
  }
}

// The low 16 bits of an animation handle are the node's index in its tree.
uint16_t NodeIndexOfHandle(uint64_t handle) { return static_cast<uint16_t>(handle & 0xFFFF); }

}  // namespace

// An unknown module number falls back to the game module, so the result is not null.
PlayerAnimModule* BG_GetPlayerAnimModule(uint8_t module) {
  return &s_modules[module < 2 ? module : GAME_MODULE_GAME];
}

// Forgets the tree, the scripts and the item counts but keeps the client infos and node handles.
// With numAnimations at 0, BG_GetAnimationForIndex rejects every index until the table is
// finalized again.
void BG_ClearPlayerAnims(PlayerAnimModule* module) {
  PlayerAnimScriptData& data = module->scriptData;
  data.numAnimations = 0;
  data.animSet = nullptr;
  for (auto& state : data.scripts) {
    for (AnimScript& s : state) s = AnimScript{};
  }
  for (AnimScript& s : data.events) s = AnimScript{};
  data.numItems = 0;
  data.numTransitions = 0;
  data.numTurnSets = 0;
  data.numTwitchSets = 0;
  module->tree = nullptr;
}

// The thread's own context decides, so game and client game code on different threads each reach
// their own tables. A thread without one gets the module loaded last.
PlayerAnimModule* BG_GetCurrentPlayerAnimModule() {
  return BG_GetThreadGameContext() ? BG_GetPlayerAnimModule(ModuleOfThread()) : s_lastLoaded;
}

PlayerAnimScriptData* BG_GetScriptData() { return &BG_GetCurrentPlayerAnimModule()->scriptData; }

// Null for a number outside the table, so callers must check before use. The same number leads to
// a different record in each module.
ClientInfo* BG_GetClientInfo(int clientNum) {
  if (clientNum < 0 || clientNum >= ANIM_CLIENT_INFO_COUNT) return nullptr;
  return &BG_GetCurrentPlayerAnimModule()->clientInfo[clientNum];
}

const char* const* BG_PlayerAnimTreeNodeNames() { return kTreeNodeNames; }

// Hands over the address of each handle as raw bytes. BG_FindPlayerAnimTree reads those handles,
// so this has to come before it.
void BG_RegisterPlayerAnimTreeNodes() {
  PlayerAnimModule* m = BG_GetCurrentPlayerAnimModule();
  for (int i = 0; i < PANIM_FIXED_NODE_COUNT; i++) {
    m->nodeHandles[i] = 0;
    Scr_AddAnimReferenceByName("multiplayer", kTreeNodeNames[i], reinterpret_cast<uint8_t*>(&m->nodeHandles[i]),
                               ModuleOfThread());
  }
}

// First of two parses of the same script: this one gathers the names the scripts refer to, and
// BG_FinalizePlayerAnims takes the resulting records and parses again for the rest.
void BG_CollectPlayerAnimNames(const char* mapName, PlayerAnimNameRecord* names, int* count) {
  PlayerAnimModule* m = BG_GetCurrentPlayerAnimModule();
  s_lastLoaded = m;
  *count = 0;
  BG_AnimParseAnimScript(&m->scriptData, mapName, names, count, nullptr);
}

// Takes the node indices from the registered handles. Use this or BG_SetPlayerAnimTree before
// finalizing, which reads the animSet they set.
void BG_FindPlayerAnimTree() {
  const XAnimSet* tree = Scr_FindAnimTree("multiplayer");
  if (!tree) Com_Error(ERR_DROP, "\x1f" "Could not find animation tree '%s'", "multiplayer");
  PlayerAnimModule* m = BG_GetCurrentPlayerAnimModule();
  m->tree = tree;
  m->scriptData.animSet = tree;
  m->scriptData.nodeIndices[PANIM_NODE_ROOT] = 0;
  for (int i = 0; i < PANIM_FIXED_NODE_COUNT; i++) {
    m->scriptData.nodeIndices[kNodeSlot[i]] = NodeIndexOfHandle(m->nodeHandles[i]);
  }
}

// Does the same job without handles, by comparing names against the tree. The first match from
// node 1 on wins, and a name that is absent leaves its slot at 0, the same index as the root.
void BG_SetPlayerAnimTree(const XAnimSet* tree) {
  PlayerAnimModule* m = BG_GetCurrentPlayerAnimModule();
  m->tree = tree;
  m->scriptData.animSet = tree;
  memset(m->scriptData.nodeIndices, 0, sizeof(m->scriptData.nodeIndices));
  const int size = XAnim_GetSize(tree);
  for (int i = 0; i < PANIM_FIXED_NODE_COUNT; i++) {
    for (int n = 1; n < size; n++) {
      if (strcmp(XAnim_GetAnimName(tree, static_cast<uint32_t>(n)), kTreeNodeNames[i]) == 0) {
        m->scriptData.nodeIndices[kNodeSlot[i]] = static_cast<uint16_t>(n);
        break;
      }
    }
  }
}

// Builds the whole table for the current module. The order matters: records get their names and
// hashes first, then the scripts are parsed against them, and the index maps, event marks and
// twitch times are derived from what the parse produced.
void BG_FinalizePlayerAnims(const char* mapName, const PlayerAnimNameRecord* names, int nameCount) {
  PlayerAnimModule* m = BG_GetCurrentPlayerAnimModule();
  s_lastLoaded = m;
  PlayerAnimScriptData* data = &m->scriptData;
  const XAnimSet* set = data->animSet;
  const int count = XAnim_GetSize(set);
  // Checked before anything is filled, because the record table and the two work arrays below have
  // this fixed size.
  if (count > ANIM_MAX_PLAYER_ANIMS) {
    Com_Error(ERR_DROP, "\x1f" "Player animation tree has %d animations, max is %d", count, ANIM_MAX_PLAYER_ANIMS);
  }
  s_names = &s_nameBuffers[m == &s_modules[GAME_MODULE_CGAME] ? GAME_MODULE_CGAME : GAME_MODULE_GAME];
  // Rewinding makes every name pointer of this module's previous table stale; the records that
  // held them are reset a few lines below.
  s_names->used = 0;
  // Copied first, so it sits at the start of the buffer and all nodes the scripts do not name can
  // share that one string.
  CopyName("unused");
  const char* unused = s_names->text;
  // Has to be set before the parse, since BG_GetAnimationForIndex checks indices against it.
  data->numAnimations = static_cast<uint32_t>(count);
  for (PlayerAnim& a : data->animations) a = PlayerAnim{};
  PlayerAnim& root = data->animations[0];
  root.name = CopyName("root");
  root.flags |= PANIM_NOT_NAMED | PANIM_BLEND_NODE;
  root.nameHash = 0;
  // Each node's collecting-pass record, by node index.
  static thread_local int16_t recordOfNode[ANIM_MAX_PLAYER_ANIMS];
  // The array outlives the call, so entries from an earlier load must be cleared.
  for (int i = 0; i < count; i++) recordOfNode[i] = -1;
  for (int r = 0; r < nameCount; r++) {
    const int node = NodeIndexOfHandle(names[r].handle);
    // Node 0 is left out because the root is filled by hand above. If two records name one node,
    // the later one wins.
    if (node > 0 && node < count) recordOfNode[node] = static_cast<int16_t>(r);
  }
  for (int i = 1; i < count; i++) {
    PlayerAnim& a = data->animations[i];
    if (recordOfNode[i] < 0) {
      a.name = unused;
      a.nameHash = 0;
      a.flags = PANIM_NOT_NAMED;
    } else if (XAnim_IsLeaf(set, i)) {
      FillLeaf(&a, set, i);
    } else {
      const PlayerAnimNameRecord& r = names[recordOfNode[i]];
      // Inner nodes have no clip to take a name, length or speed from, so name and hash come from
      // the collected record and the duration stays at its reset value.
      a.name = CopyName(r.name);
      a.nameHash = r.hash;
      a.flags |= PANIM_BLEND_NODE;
      a.blendTime = 0xFFFF;
    }
  }
  static thread_local uint8_t usage[ANIM_MAX_PLAYER_ANIMS];
  // Static storage keeps the previous load's marks, and a stale one would give an unreferenced
  // animation a network index.
  memset(usage, 0, sizeof(usage));
  BG_AnimParseAnimScript(data, mapName, nullptr, nullptr, usage);
  BG_BuildAnimNetIndexMaps(usage, data->numAnimations);
  BG_MarkEventAnims(data);
  ComputeTwitchCycles(data);
}

// Numbers the used animations densely from 1 in tree order, legs and torso apart, so a small index
// can be sent instead of the tree index. With legs at nodes 5 and 9 and torso at 7, legs map to 1
// and 2 and the torso to 1. Both ends need the same tree and usage to agree on the numbers.
void BG_BuildAnimNetIndexMaps(const uint8_t* usage, uint32_t count) {
  PlayerAnimScriptData* data = BG_GetScriptData();
  // Filling with 0xFF bytes makes each 16-bit entry 0xFFFF, the mark for an animation without a
  // network index.
  memset(data->localToNetTorso, 0xFF, sizeof(data->localToNetTorso));
  memset(data->netToLocalTorso, 0xFF, sizeof(data->netToLocalTorso));
  memset(data->localToNetLegs, 0xFF, sizeof(data->localToNetLegs));
  memset(data->netToLocalLegs, 0xFF, sizeof(data->netToLocalLegs));
  int legs = 1;
  int torso = 1;
  for (uint32_t i = 1; i < count; i++) {
    // Animations for both parts get a legs index alone, matching BG_PlayAnim, which stores them on
    // the legs with torso 0.
    if (usage[i] == ANIM_BP_LEGS || usage[i] == ANIM_BP_BOTH) {
      if (legs >= ANIM_NET_LEGS_COUNT) {
        int total = legs;
        // Counts on through the rest so the message reports the full demand. The counter started
        // at 1 for the reserved index, hence total - 1.
        for (uint32_t j = i; j < count; j++) total += (usage[j] == ANIM_BP_LEGS || usage[j] == ANIM_BP_BOTH);
        Com_Error(ERR_DROP,
                  "\x1f" "Too many leg animations specified for the player. Specified %d animations, max is %d\n",
                  total - 1, ANIM_NET_LEGS_COUNT);
      }
      data->localToNetLegs[i] = static_cast<uint16_t>(legs);
      data->netToLocalLegs[legs++] = static_cast<uint16_t>(i);
    } else if (usage[i] == ANIM_BP_TORSO) {
      if (torso >= ANIM_NET_TORSO_COUNT) {
        int total = torso;
        for (uint32_t j = i; j < count; j++) total += usage[j] == ANIM_BP_TORSO;
        Com_Error(ERR_DROP,
                  "\x1f" "Too many torso animations specified for the player. Specified %d animations, max is %d\n",
                  total - 1, ANIM_NET_TORSO_COUNT);
      }
      data->localToNetTorso[i] = static_cast<uint16_t>(torso);
      data->netToLocalTorso[torso++] = static_cast<uint16_t>(i);
    }
  }
  // Index 0 stands for no animation on both sides, so it maps to itself.
  data->localToNetTorso[0] = data->netToLocalTorso[0] = 0;
  data->localToNetLegs[0] = data->netToLocalLegs[0] = 0;
}

// Classes are cleared for either module but set for the client game's data alone.
void BG_MarkEventAnims(PlayerAnimScriptData* data) {
  for (PlayerAnim& a : data->animations) a.eventClass = 0;
  if (data != &s_modules[GAME_MODULE_CGAME].scriptData) return;
  const struct {
    int event;
    uint8_t eventClass;
  } kMarks[] = {{9, 1}, {0, 4}};
  // Later marks overwrite earlier ones, so an animation used by both events ends up with class 4.
  for (const auto& mark : kMarks) {
    const AnimScript& script = data->events[mark.event];
    for (int i = 0; i < script.numItems; i++) {
      for (int c = 0; c < script.items[i]->numCommands; c++) {
        const AnimScriptCommand& command = script.items[i]->commands[c];
        if (command.bodyPart != ANIM_BP_UNUSED && command.bodyPart != ANIM_BP_SKIP) {
          data->animations[command.anim].eventClass = mark.eventClass;
        }
      }
    }
  }
}

const char* BG_GetPlayerAnimName(int index) { return BG_GetAnimationForIndex(static_cast<uint32_t>(index))->name; }

// Network words

namespace {

// The Checked call is there for its bounds error, before the map is read. An animation without a
// network index is sent as 0.
uint32_t NetIndex(const uint16_t* map, uint32_t animation) {
  const uint32_t index = animation & ~ANIM_TOGGLE_BIT;
  Checked(index);
  return map[index] == ANIM_NO_NET_INDEX ? 0 : map[index];
}

}  // namespace

// Packs both animations into bits 1 to 22. Torso takes bits 1 to 10, nine for the index and one
// for the toggle; legs take bits 11 to 22, eleven and one. Legs index 2 with the toggle set and
// torso index 1 without it give 0x401000 | 0x2 = 0x401002. Bit 0 keeps its value.
void BG_PlayerStateToAnimWord(const PlayerState* ps, EntityState* es) {
  const PlayerAnimScriptData* data = BG_GetScriptData();
  const uint32_t legsAnim = static_cast<uint32_t>(ps->legsAnim);
  const uint32_t torsoAnim = static_cast<uint32_t>(ps->torsoAnim);
  const uint32_t legs = ((NetIndex(data->localToNetLegs, legsAnim) | (legsAnim & ANIM_TOGGLE_BIT)) << 11) & 0x7FF800;
  const uint32_t torso =
      ((NetIndex(data->localToNetTorso, torsoAnim) | ((torsoAnim & ANIM_TOGGLE_BIT) ? 0x200 : 0)) << 1) & 0x7FE;
  es->animWord = (es->animWord & ~0x7FFFFEu) | legs | torso;
}

// Replaces the legs part alone and sets its toggle bit whatever the old word held.
void BG_SetAnimWordLegs(EntityState* es, uint32_t localAnim) {
  const uint32_t legs = ((NetIndex(BG_GetScriptData()->localToNetLegs, localAnim) | ANIM_TOGGLE_BIT) << 11) & 0x7FF800;
  es->animWord = (es->animWord & ~0x7FF800u) | legs;
}

// Reverses the packing. A word with bit 0 set carries no player animation here and gives 0, as
// does the index of an animation the local table does not know, though the latter keeps its toggle
// bit.
uint32_t BG_GetEntityLegsAnim(const EntityState* es) {
  if (es->animWord & 1) return 0;
  const uint32_t part = (es->animWord >> 11) & 0xFFF;
  const uint16_t local = BG_GetScriptData()->netToLocalLegs[part & 0x7FF];
  return (local == ANIM_NO_NET_INDEX ? 0 : local) | (part & ANIM_TOGGLE_BIT);
}

uint32_t BG_GetEntityTorsoAnim(const EntityState* es) {
  if (es->animWord & 1) return 0;
  const uint32_t part = (es->animWord >> 1) & 0x3FF;
  const uint16_t local = BG_GetScriptData()->netToLocalTorso[part & 0x1FF];
  // The torso toggle travels as 0x200, and times four puts it back at 0x800, where the local words
  // keep it.
  return (local == ANIM_NO_NET_INDEX ? 0 : local) | ((part & 0x200) * 4);
}

// Accepts words with or without the toggle bit. An index past the table drops with an error, so
// callers use the result without a null check.
const PlayerAnim* BG_GetAnimationForIndex(uint32_t index) {
  const PlayerAnimScriptData* data = BG_GetScriptData();
  index &= ~ANIM_TOGGLE_BIT;
  if (index >= data->numAnimations) {
    Com_Error(ERR_DROP, "\x1f" "BG_GetAnimationForIndex: index out of bounds");
  }
  return &data->animations[index];
}

// An animation listed for several move types reports the highest one.
int BG_GetAnimMoveType(uint32_t animation) { return HighestMoveTypeBit(Checked(animation)->moveTypes); }

// These tests check for overlap with a set of move types, here 4 to 9. An animation listed under
// several move types can therefore pass more than one of them.
bool BG_IsWalkingAnim(uint32_t a) { return (Checked(a)->moveTypes & 0x3F0) != 0; }
// Move types 2, 6, 7, 12 and 13.
bool BG_IsCrouchedAnim(uint32_t a) { return (Checked(a)->moveTypes & 0x30C4) != 0; }
// Move types 3, 8 and 9; the last two also count as walking above.
bool BG_IsProneAnim(uint32_t a) { return (Checked(a)->moveTypes & 0x308) != 0; }
bool BG_IsWalkForwardBackAnim(uint32_t a) { return (Checked(a)->moveTypes & 0x30) != 0; }
bool BG_IsClimbMoveAnim(uint32_t a) { return (Checked(a)->flags & PANIM_CLIMB_MOVE) != 0; }
bool BG_IsFireAnim(uint32_t a) { return (Checked(a)->flags & PANIM_FIRE) != 0; }
bool BG_IsReloadAnim(uint32_t a) { return (Checked(a)->flags & PANIM_RELOAD) != 0; }
bool BG_IsKnifeMeleeAnim(uint32_t a) { return (Checked(a)->flags & PANIM_KNIFE_MELEE) != 0; }
bool BG_IsKnifeInRightHandAnim(uint32_t a) { return (Checked(a)->flags & PANIM_KNIFE_RIGHT_HAND) != 0; }
// Preparing a throw counts as throwing, so either flag is enough.
bool BG_IsThrowAnim(uint32_t a) { return (Checked(a)->flags & (PANIM_THROW | PANIM_PREPARE)) != 0; }
bool BG_IsDropWeaponSpecialAnim(uint32_t a) { return (Checked(a)->flags & PANIM_WEAPON_DROP_SPECIAL) != 0; }
bool BG_IsSpecialUseAnim(uint32_t a) { return (Checked(a)->flags & PANIM_SPECIAL_USE) != 0; }
bool BG_IsActionEventAnim(uint32_t a) { return (Checked(a)->flags & PANIM_ACTION_EVENT) != 0; }
bool BG_IsTransitionAnim(uint32_t a) { return (Checked(a)->flags & PANIM_TRANSITION) != 0; }
bool BG_IsTurningAnim(uint32_t a) { return (Checked(a)->flags & PANIM_TURN) != 0; }
bool BG_IsSynchronizedAnim(uint32_t a) { return (Checked(a)->flags & PANIM_SYNCHRONIZED) != 0; }
