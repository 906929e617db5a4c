#pragma once
// The player animation run time of one game module: the animation table built from the player
// tree at level start, the network indices of animations, per-client condition values and
// selection, and the per-frame legs and torso playback.

#include <cstdint>

#include "bgame/anim/bg_animscript_types.h"
#include "bgame/anim/bg_body_yaw.h"

struct DObj;
struct EntityState;
struct PlayerState;
struct PlayerMoveState;
struct UserCmd;
struct XAnimSet;
struct XAnimTree;

constexpr int ANIM_CLIENT_INFO_COUNT = 64;  // players, then agents from 50
constexpr int PANIM_FIXED_NODE_COUNT = 23;

struct AnimLerpState {
  float yaw;
  uint32_t yawing;
  float pitch;
  uint32_t pitching;
  uint32_t animation;  // with the toggle
  const PlayerAnim* record;
  int32_t blendTime;  // ms
  float oldPosition[3];
  float refOrigin[3];
  float refAngles[3];
  uint32_t refKept;
  float rate;
  int32_t lastRateTime;  // ms
};

// What an animation-class entity last had applied.
struct AnimClassClientInfo {
  uint16_t classIndex;
  uint16_t state;
  uint16_t anim;
  uint16_t aimRoot;  // tree index, 0 none
  int32_t startTime;
  uint8_t applied;  // the fields above hold a start
  float controllerAngles[BG_CONTROLLER_VALUE_COUNT];
};

constexpr int CLIENT_MODEL_SLOTS = 21;  // slot 0 is the body, then the entity's 20 attachments
// Slot 0 has no parent tag; slots 1-16 carry the tags of the first 16 attachments.
constexpr int CLIENT_MODEL_TAG_SLOTS = 17;
constexpr int CLIENT_MODEL_NAME_SIZE = 64;
constexpr int CLIENT_HIDE_PART_WORDS = 8;

// What a player model was last built from (model assembly).
struct ClientModelInfo {
  char modelNames[CLIENT_MODEL_SLOTS][CLIENT_MODEL_NAME_SIZE];
  char tagNames[CLIENT_MODEL_TAG_SLOTS][CLIENT_MODEL_NAME_SIZE];  // parent tag of each slot
  uint8_t emblem;          // the slot models wear the emblem's colour map
  int32_t emblemRow;       // row of the emblems table
  int32_t colorMapIndex;   // 0-7
  int32_t rebuildTime;     // module animation time of the last build (ms)
  uint32_t shownWeapons[3];  // main, carried, extra last shown
  uint32_t hideParts[CLIENT_HIDE_PART_WORDS];  // the hidden-part data last applied
  uint8_t hideRocketTag;
  // Any set: the akimbo twin keeps its own hidden parts.
  uint8_t duplicateWeaponBlocks[4];
};

struct ClientInfo {
  uint8_t valid;
  uint32_t perks[4];  // the game's copy of the player's perk words (bit n & 31 of word n >> 5)
  uint64_t conditions[ANIM_CONDITION_TYPE_COUNT];
  // Where the player state keeps no field of its own for them, the module keeps them here.
  int32_t animMoveType;
  // The body yaw byte and its idle turn (its direction chooses the turn animation).
  BodyYawState bodyTurn;
  uint8_t female;
  uint8_t akimbo;
  uint8_t juggernaut;
  uint8_t ballCarrier;
  DObj* dobj;  // the model instance whose tree plays this client's animations
  AnimLerpState legs;
  AnimLerpState torso;
  uint32_t legsAnim;
  uint32_t torsoAnim;
  float viewAngles[3];
  float bodyYaw;  // degrees, from bodyTurn
  int32_t stanceChangeTime;
  int32_t legsStartTime;  // server time the legs and torso animations started (ms)
  int32_t torsoStartTime;
  uint8_t modelsFollowTorso;
  uint8_t rebuildModels;
  uint8_t localMeleeVictim;
  uint8_t rateOverride;
  float rateOverrideValue;
  // back_low, back_mid, back_up, pelvis, root angles, root offset (degrees but the last)
  float controllerAngles[BG_CONTROLLER_VALUE_COUNT];
  uint8_t animClassCharacter;  // the entity's animation word marks an animation-class character
  uint8_t clearTree;  // the tree's goal weights are cleared at the next model assembly
  XAnimTree* tree;    // the animation tree player models are built with
  ClientModelInfo models;
  AnimClassClientInfo animClass;
};

// The module's shared values that playback reads (ms).
struct PlayerAnimModuleTimes {
  int32_t animTime;
  int32_t time;
  int32_t frameTime;
};

// One module's records: client game 0, game logic 1.
struct PlayerAnimModule {
  PlayerAnimScriptData scriptData;
  const XAnimSet* tree;
  uint64_t nodeHandles[PANIM_FIXED_NODE_COUNT];
  ClientInfo clientInfo[ANIM_CLIENT_INFO_COUNT];
  PlayerAnimModuleTimes times;
};

PlayerAnimModule* BG_GetPlayerAnimModule(uint8_t module);
// Level end: the module's table, scripts and tree go together, since the scripts name table rows.
void BG_ClearPlayerAnims(PlayerAnimModule* module);
// The calling thread's module (its game context), else the one that parsed last.
PlayerAnimModule* BG_GetCurrentPlayerAnimModule();
PlayerAnimScriptData* BG_GetScriptData();
ClientInfo* BG_GetClientInfo(int clientNum);

// Level start
const char* const* BG_PlayerAnimTreeNodeNames();
void BG_RegisterPlayerAnimTreeNodes();
// The collecting pass into a name list of ANIM_MAX_PLAYER_ANIMS records.
void BG_CollectPlayerAnimNames(const char* mapName, PlayerAnimNameRecord* names, int* count);
void BG_FindPlayerAnimTree();
// Tests and tools: a tree already built, with its node indices looked up by name.
void BG_SetPlayerAnimTree(const XAnimSet* tree);
void BG_FinalizePlayerAnims(const char* mapName, const PlayerAnimNameRecord* names, int nameCount);
void BG_BuildAnimNetIndexMaps(const uint8_t* usage, uint32_t count);
void BG_MarkEventAnims(PlayerAnimScriptData* scriptData);
const char* BG_GetPlayerAnimName(int index);

// Animation words and queries
void BG_PlayerStateToAnimWord(const PlayerState* ps, EntityState* es);
void BG_SetAnimWordLegs(EntityState* es, uint32_t localAnim);
uint32_t BG_GetEntityLegsAnim(const EntityState* es);
uint32_t BG_GetEntityTorsoAnim(const EntityState* es);
const PlayerAnim* BG_GetAnimationForIndex(uint32_t index);
int BG_GetAnimMoveType(uint32_t animation);
bool BG_IsWalkingAnim(uint32_t animation);
bool BG_IsCrouchedAnim(uint32_t animation);
bool BG_IsProneAnim(uint32_t animation);
bool BG_IsWalkForwardBackAnim(uint32_t animation);
bool BG_IsClimbMoveAnim(uint32_t animation);
bool BG_IsFireAnim(uint32_t animation);
bool BG_IsReloadAnim(uint32_t animation);
bool BG_IsKnifeMeleeAnim(uint32_t animation);
bool BG_IsKnifeInRightHandAnim(uint32_t animation);
bool BG_IsThrowAnim(uint32_t animation);
bool BG_IsDropWeaponSpecialAnim(uint32_t animation);
bool BG_IsSpecialUseAnim(uint32_t animation);
bool BG_IsActionEventAnim(uint32_t animation);
bool BG_IsTransitionAnim(uint32_t animation);
bool BG_IsTurningAnim(uint32_t animation);  // the idle turn animations
bool BG_IsSynchronizedAnim(uint32_t animation);

// Selection
void BG_UpdateConditionsFromPlayerState(PlayerMoveState* pm);
// Client game: the conditions of a drawn player from its entity state.
void BG_UpdateConditionsFromEntityState(const EntityState* es, ClientInfo* ci);
void BG_UpdateMantleCondition(const EntityState* es, ClientInfo* ci);
bool BG_ClientInfoIsJuggernaut(const ClientInfo* ci);
bool BG_ClientInfoIsBallCarrier(const ClientInfo* ci);
void BG_SetConditionBit(ClientInfo* ci, int condition, int bit);
void BG_SetConditionValue(ClientInfo* ci, int condition, uint64_t value);
bool BG_FindAnimScriptItem(int clientNum, int stateType, int moveType, AnimScript** script, AnimScriptItem** item);
AnimScriptItem* BG_FirstValidItem(const ClientInfo* ci, const AnimScript* script);
int BG_AnimScriptAnimation(PlayerState* ps, int stateType, int moveType, bool force, int turnChoice);
// BG_AnimScriptEvent is declared with the shared rules (anim/bg_animscript.h).
int BG_PlayAnim(PlayerState* ps, int animation, int bodyPart, int duration, bool setTimer, bool isContinue, bool force,
                bool interrupt, int turnChoice);
int BG_GetAnimCompleteTarget(int stateType, int moveType);
int BG_GetStrafeDirection(const UserCmd* cmd);
float BG_GetLegsAnimElapsed(int32_t legsTimer, uint32_t animation);
float BG_GetAnimSpeedScale(float speed, uint32_t animation, float played);
bool BG_IsMovingSpeedScaledTransition(uint32_t animation);
void BG_ClearTorsoDropAnim(PlayerState* ps);
void BG_ClearTorsoPrepareAnim(PlayerState* ps);
void BG_ClearTorsoReloadAnim(PlayerState* ps);
void BG_ClearTorsoAnim(PlayerState* ps);

// Playback
void BG_SwingAngle(float destination, float tolerance, float clamp, float speed, float* angle, uint32_t* swinging);
// Magnitude and weight of directions 1, 2, 3, 4, 6, 7, 8, 9 (indices 0..7).
void BG_ComputeAimWeights(float down, float left, float right, float up, float* magnitude, float* weight);
void BG_ChooseIdleTwitch(int clientNum, const ClientInfo* ci, uint32_t idle, uint32_t* outAnim, float* outFraction);
bool BG_SetLerpFrameAnimation(int clientNum, ClientInfo* ci, AnimLerpState* lerp, uint32_t newAnim,
                              const EntityState* es);
bool BG_RunLerpFrameRate(int clientNum, ClientInfo* ci, AnimLerpState* lerp, uint32_t newAnim, const EntityState* es,
                         const float* refOrigin, const float* refAngles);
void BG_StoreReferenceFrame(const EntityState* es, AnimLerpState* lerp, const float* origin, const float* angles);
void BG_PlayerAngles(const EntityState* es, ClientInfo* ci);
void BG_UpdateAimBlends(int clientNum, ClientInfo* ci, const EntityState* es);
// Yaw scale K; the root and first direction are PANIM_NODE_* slots.
void BG_SetAimBlend(DObj* obj, float yaw, float scale, float down, float up, int rootSlot, int firstDirSlot);
void BG_SetAimDirection(DObj* obj, int dirNode, float magnitude, float weight);
// The per-frame entry: the game logic passes client -1, no waiting and is-server.
void BG_UpdatePlayerAnimation(int clientNum, const EntityState* es, ClientInfo* ci, const float* refOrigin,
                              const float* refAngles, int32_t time, bool torsoWaits, bool legsWaits, bool isServer);
