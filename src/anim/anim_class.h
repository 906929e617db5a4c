#pragma once
// Animation classes: small state machines of named states over a tree of their own, chosen by
// class index through the network constant strings, played on entities from their anim word.

#include <cstdint>

#include "anim/xanim_types.h"

struct EntityState;
struct BoneControllerRecord;
struct PlayerControllerInput;
struct DObj;

using AnimClassAimSet = AnimClassEntry;
struct ClientInfo;
struct XAnimSet;

constexpr int ANIM_CLASS_COUNT = 16;
constexpr uint32_t ANIM_CLASS_CONST_CATEGORY = 21;
constexpr uint8_t ANIM_CLASS_STATE_RESTART = 0x01;
constexpr int32_t ANIM_CLASS_CONTROLLERS_PLAYER = 1;
constexpr int32_t ANIM_CLASS_CONTROLLERS_YAW = 2;
constexpr int32_t ANIM_CLASS_AIM_OFF = 0x40000;  // entity flag

// Anim word of an animation-class entity.
constexpr uint32_t ANIM_WORD_CLASS_ENTITY = 0x1;
inline uint32_t BG_AnimWordState(uint32_t word) { return (word >> 1) & 0x7F; }
inline uint32_t BG_AnimWordAnim(uint32_t word) { return (word >> 8) & 0x1F; }
inline uint32_t BG_AnimWordClass(uint32_t word) { return (word >> 13) & 0xF; }

// Start flags.
constexpr uint32_t ANIM_CLASS_START_EARLY = 0x1;
constexpr uint32_t ANIM_CLASS_FORCE_RESTART_UPDATE = 0x2;
constexpr uint32_t ANIM_CLASS_START_NO_BLEND = 0x4;
constexpr uint32_t ANIM_CLASS_START_RESTART = 0x8;

// The class of an index 0..15: the asset named by that constant string; none when either is
// missing.
const AnimClass* BG_GetAnimClassByIndex(int index);
const AnimClass* BG_GetAnimClassForEntity(const EntityState* es);
// Stands in for the lookup so that animation words can be coded without zones; null removes it.
void BG_SetAnimClassForTest(int index, const AnimClass* animClass);

// Script support.
bool BG_FindAnimClassState(const AnimClass* cls, uint32_t name, int* index);
bool BG_FindAnimClassStateAnim(const AnimClass* cls, int state, uint32_t alias, int* index);
void BG_SetAnimClassAnimWord(int state, int anim, EntityState* es);
bool BG_AnimClassStateHasFlags(const AnimClass* cls, const EntityState* es, uint8_t mask);
uint32_t BG_GetAnimClassStateNotify(const AnimClass* cls, const EntityState* es);
// The tree index of the entity's animation, -1 when the word names none.
int BG_GetAnimClassEntityAnim(const AnimClass* cls, const EntityState* es);
// The same for the class the word names; -1 without one.
int BG_GetAnimClassAnim(const EntityState* es);

// Level start: the names registered with the class's tree, then the trees' sets looked up.
void BG_RegisterAnimClassAnims();
void BG_FindAnimClassTrees();
const XAnimSet* BG_GetAnimSetForEntity(const EntityState* es);

// Where the entity state keeps what the class reads.
int32_t BG_AnimClassStartTime(const EntityState* es);
void BG_SetAnimClassStartTime(EntityState* es, int32_t ms);
float BG_AnimClassAimYaw(const EntityState* es);
float BG_AnimClassAimPitch(const EntityState* es);
float BG_AnimClassRate(const EntityState* es);

// Playback (the client info's model instance and tree; the module's animation time).
void BG_UpdateAnimClassEntity(int clientNum, const EntityState* es, ClientInfo* ci, uint32_t flags);
void BG_RestartAnimClassEntity(int clientNum, const EntityState* es, ClientInfo* ci);
void BG_AnimClassStartAnimation(int clientNum, const AnimClass* cls, const EntityState* es, ClientInfo* ci,
                                uint32_t flags);
void BG_AnimClassSetupAim(const AnimClass* cls, const EntityState* es, ClientInfo* ci, float blend);
void BG_UpdateAnimClassAim(const AnimClass* cls, const EntityState* es, ClientInfo* ci);
// One direction animation of the aim: its time and weight follow m and w by factor.
void BG_SetAnimClassAimDirection(DObj* dobj, int anim, float magnitude, float weight, float factor);

// Bone controllers by the class's controller type.
void BG_SetupAnimClassControllers(const AnimClass* cls, const DObj* dobj, const ClientInfo* ci,
                                  BoneControllerRecord* out);
void BG_ComputeAnimClassControllerAngles(const AnimClass* cls, const PlayerControllerInput* in, float* out);
void BG_UpdateAnimClassControllers(const AnimClass* cls, const PlayerControllerInput* in, ClientInfo* ci,
                                   int32_t frameTime);

// The fraction an animation of the given length starts at when joined elapsedMs after its
// start: a looping one keeps the fraction of its cycle, another one starts again at 0.
float BG_AnimClassStartFraction(int32_t elapsedMs, float length, bool looping);
