/*
 * Lays out the fixed-size tables that lead from a move type or an event to the animations to play.
 * A script points to items, an item pairs conditions with commands, and a command names an
 * animation by its index in the animations array. That animation's record leads on to its aim,
 * lean, turn and twitch sets. Two pairs of index tables translate between local animation indices
 * and the shorter network ranges of torso and legs.
 */
#pragma once
// The player animation script tables: what the parser fills once per level start in each game
// module and what the run time reads. Animations are indexed by their node in the player
// animation tree "multiplayer"; durations are milliseconds.

#include <cstdint>

#include "bgame/anim/bg_animscript.h"

struct XAnimSet;

// The keyword tables' enumerations are those the shared rules already name.
using AnimEvent = PlayerAnimEvent;
using AnimMoveType = PlayerLegsMoveType;
using AnimConditionType = PlayerAnimCondition;

constexpr int ANIM_MAX_PLAYER_ANIMS = 2395;
constexpr int ANIM_STATE_TYPE_COUNT = 1;
constexpr int ANIM_FIXED_MOVETYPE_COUNT = 23;
constexpr int ANIM_MAX_TRANSITION_MOVETYPES = 35;
// Transition move types take 23 to 57, after the fixed ones. The MOVETYPE condition keeps one bit
// per move type in a 64-bit word, so the total has to stay at 64 or less.
constexpr int ANIM_MOVETYPE_COUNT = ANIM_FIXED_MOVETYPE_COUNT + ANIM_MAX_TRANSITION_MOVETYPES;  // 58
constexpr int ANIM_EVENT_COUNT = 28;
constexpr int ANIM_MAX_ITEMS_PER_SCRIPT = 70;
constexpr int ANIM_MAX_ITEMS = 1950;
constexpr int ANIM_MAX_TRANSITIONS_PER_SCRIPT = 16;
constexpr int ANIM_MAX_TRANSITIONS = 512;
constexpr int ANIM_MAX_CONDITIONS = 5;
constexpr int ANIM_MAX_COMMANDS = 11;
constexpr int ANIM_MAX_AIM_SETS = 81;
constexpr int ANIM_MAX_LEAN_SETS = 2;
constexpr int ANIM_MAX_SYNC_GROUPS = 8;
constexpr int ANIM_MAX_IDLE_TURN_SETS = 48;
constexpr int ANIM_MAX_IDLE_TWITCH_SETS = 48;
constexpr int ANIM_MAX_TWITCHES = 5;
constexpr int ANIM_MAX_DEFINES_PER_TYPE = 5;
constexpr int ANIM_MAX_ANIM_NAME = 44;
constexpr int ANIM_STRING_BUFFER_SIZE = 2300;
constexpr int ANIM_NAME_BUFFER_SIZE = 58000;
constexpr int ANIM_MAX_PLAYER_ANIM_TYPES = 200;
constexpr int ANIM_SCRIPT_FILE_SIZE = 98304;
constexpr int ANIM_NET_TORSO_COUNT = 512;
constexpr int ANIM_NET_LEGS_COUNT = 2048;
constexpr int ANIM_CONDITION_TYPE_COUNT = 22;
constexpr uint16_t ANIM_NO_NET_INDEX = 0xFFFF;
// Lies just above the 2048 network leg values (0 to 2047), so it can share a word with one of
// them. A local index can run into it: 2100 is 0x834, which already has this bit set.
constexpr uint32_t ANIM_TOGGLE_BIT = 0x800;

// PlayerAnim flags.
constexpr uint32_t PANIM_BLEND_NODE = 0x1;
constexpr uint32_t PANIM_CLIMB_MOVE = 0x2;
constexpr uint32_t PANIM_TURRET = 0x4;
constexpr uint32_t PANIM_FIRE = 0x8;
constexpr uint32_t PANIM_RELOAD = 0x10;
constexpr uint32_t PANIM_STRAFE_LEFT = 0x20;
constexpr uint32_t PANIM_STRAFE_RIGHT = 0x40;
constexpr uint32_t PANIM_DEATH = 0x80;
constexpr uint32_t PANIM_LOOPING = 0x100;
constexpr uint32_t PANIM_KNIFE_MELEE = 0x200;
constexpr uint32_t PANIM_KNIFE_RIGHT_HAND = 0x400;
constexpr uint32_t PANIM_THROW = 0x800;
constexpr uint32_t PANIM_PREPARE = 0x1000;
constexpr uint32_t PANIM_WEAPON_DROP = 0x2000;
constexpr uint32_t PANIM_WEAPON_DROP_SPECIAL = 0x4000;
constexpr uint32_t PANIM_SERVER_TIME = 0x8000;
constexpr uint32_t PANIM_SPECIAL_USE = 0x10000;
constexpr uint32_t PANIM_ACTION_EVENT = 0x20000;
constexpr uint32_t PANIM_NO_PITCH_AIM = 0x40000;
constexpr uint32_t PANIM_TRANSITION = 0x100000;
constexpr uint32_t PANIM_SYNCHRONIZED = 0x200000;
constexpr uint32_t PANIM_IDLE = 0x400000;
constexpr uint32_t PANIM_TWITCH = 0x800000;
constexpr uint32_t PANIM_TURN = 0x1000000;
constexpr uint32_t PANIM_IDLE_TRANSITION = 0x2000000;
constexpr uint32_t PANIM_SPEED_SCALED = 0x4000000;
constexpr uint32_t PANIM_NOT_NAMED = 0x8000000;

// AnimScript flags.
constexpr uint32_t ANIMSCRIPT_CHOOSE_ONCE = 1;
constexpr uint32_t ANIMSCRIPT_PRONE_TRANSITION = 2;
constexpr uint32_t ANIMSCRIPT_INTERRUPT_TORSO = 4;

enum AnimBodyPart : int16_t {
  ANIM_BP_UNUSED = 0,
  ANIM_BP_LEGS = 1,
  ANIM_BP_TORSO = 2,
  ANIM_BP_BOTH = 3,
  ANIM_BP_SKIP = 4,
};

enum AnimTransitionKind : int32_t {
  ANIM_TRANS_MOVETYPE = 0,
  ANIM_TRANS_MOVETYPE_NOT_STRAFING = 1,
  ANIM_TRANS_ANIM_COMPLETE = 2,
  ANIM_TRANS_ANIM_CHANGE = 3,
};

struct PlayerAnim {
  const char* name;
  uint64_t moveTypes;
  float speed;
  uint32_t nameHash;
  uint32_t flags;
  uint16_t blendTime;  // 0xFFFF: the default
  uint16_t duration;
  uint16_t linkedAnim;
  uint8_t eventClass;
  // One-based so that a zeroed record has no sets: aimSet 3 means aimSets[2].
  uint8_t aimSet;  // index + 1 in each of these five, 0 for none
  uint8_t leanSet;
  uint8_t idleTurnSet;
  uint8_t idleTwitchSet;
  uint8_t syncGroup;
};

struct AnimScriptCondition {
  int32_t type;
  // Halves of one 64-bit value, with room for a bit per move type: bit 40 is bit 8 of value[1].
  uint32_t value[2];  // low, high
};

struct AnimScriptCommand {
  int16_t bodyPart;
  int16_t anim;
  int16_t duration;
};

struct AnimScriptItem {
  int32_t numConditions;
  AnimScriptCondition conditions[ANIM_MAX_CONDITIONS];
  int32_t numCommands;
  AnimScriptCommand commands[ANIM_MAX_COMMANDS];
};

struct AnimScriptTransition {
  int32_t kind;
  int32_t moveType;
  int32_t target;  // 0 exits to the requested move type
};

// Items and transitions are held by pointer, so a copied script shares them with its source. The
// limits per script and the pool sizes are separate: 86 scripts (58 + 28) with 70 items apiece
// would need 6020, but the pool has 1950.
struct AnimScript {
  int32_t numItems;
  AnimScriptItem* items[ANIM_MAX_ITEMS_PER_SCRIPT];
  int32_t numTransitions;
  AnimScriptTransition* transitions[ANIM_MAX_TRANSITIONS_PER_SCRIPT];
  uint32_t flags;
};

// Directions 1, 2, 3, 4, 6, 7, 8, 9 of a numeric keypad around 5.
struct AimSet {
  // The missing 5 shifts the upper digits: 4 is at index 3, 6 at index 4 and 9 at index 7.
  uint16_t anims[8];
};
struct LeanSet {
  uint16_t left;
  uint16_t right;
};
struct IdleTurnSet {
  uint16_t turnLeft;
  uint16_t turnRight;
};
struct IdleTwitchSet {
  int16_t anims[ANIM_MAX_TWITCHES];
  int32_t count;
  // Differs in unit from the millisecond durations, so comparing the two needs a factor of 1000.
  float cycleTime;  // seconds
};

// Node indices of the player tree's fixed names, in the order of PANIM_NODE_*.
enum PlayerAnimNode : int {
  PANIM_NODE_TORSO = 0,
  PANIM_NODE_LEGS = 1,
  PANIM_NODE_ROOT = 2,  // always 0
  PANIM_NODE_STNDRD_AIM = 3,
  // Takes slots 4 to 11, so direction i is at this value plus i and the next name starts at 12.
  PANIM_NODE_STNDRD_AIM_DIR = 4,  // 8 directions
  PANIM_NODE_STRAFE_AIM = 12,
  PANIM_NODE_STRAFE_AIM_DIR = 13,  // 8 directions
  PANIM_NODE_LEAN = 21,
  PANIM_NODE_LEAN_LEFT = 22,
  PANIM_NODE_LEAN_RIGHT = 23,
  PANIM_NODE_COUNT = 24,
};

// The item pool alone is over 260 KB, so an instance does not belong on the stack. The movement
// rules take numAnimations above zero as the sign that the scripts are loaded.
struct PlayerAnimScriptData {
  PlayerAnim animations[ANIM_MAX_PLAYER_ANIMS];
  uint32_t numAnimations;
  AnimScript scripts[ANIM_STATE_TYPE_COUNT][ANIM_MOVETYPE_COUNT];
  AnimScript events[ANIM_EVENT_COUNT];
  AnimScriptItem items[ANIM_MAX_ITEMS];
  uint32_t numItems;
  AnimScriptTransition transitions[ANIM_MAX_TRANSITIONS];
  uint32_t numTransitions;
  AimSet aimSets[ANIM_MAX_AIM_SETS];
  LeanSet leanSets[ANIM_MAX_LEAN_SETS];
  IdleTurnSet turnSets[ANIM_MAX_IDLE_TURN_SETS];
  uint32_t numTurnSets;
  IdleTwitchSet twitchSets[ANIM_MAX_IDLE_TWITCH_SETS];
  uint32_t numTwitchSets;
  const XAnimSet* animSet;
  uint16_t nodeIndices[PANIM_NODE_COUNT];
  uint16_t localToNetTorso[ANIM_MAX_PLAYER_ANIMS];
  // With 512 entries for up to 2395 animations, not every animation can have a torso number.
  // ANIM_NO_NET_INDEX lies outside both network ranges.
  uint16_t netToLocalTorso[ANIM_NET_TORSO_COUNT];
  uint16_t localToNetLegs[ANIM_MAX_PLAYER_ANIMS];
  uint16_t netToLocalLegs[ANIM_NET_LEGS_COUNT];
};

// A record of the collecting pass: handle's low 16 bits become the node index once the tree is
// built.
struct PlayerAnimNameRecord {
  uint64_t handle;
  uint32_t hash;
  char name[ANIM_MAX_ANIM_NAME + 1];
};
