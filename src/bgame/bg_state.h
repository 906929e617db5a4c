#pragma once
// The records the shared rules move and the network sends: the entity state at the head of
// every entity, the player state at the head of every client, and their parts. Members are in
// declaration order; numbered members (esMemberNN, psMemberNNN) are networked members whose
// meaning belongs to the game logic, kept at their width and place in that order. Movement's
// values that have no row name of their own (prone angles, view limits, stance-sound,
// footstep and foliage times, the foot toggle) took numbered members of their width and kind:
// angles the 16-bit angle rows, times the time and 32-bit rows.

#include <cstddef>
#include <cstdint>

#include "bgame/bg_hud_elem.h"
#include "bgame/bg_objective.h"
#include "bgame/bg_omnvar_slot.h"

// A weapon with its variant, camouflage, scope and attachment combination (bit layout in
// bg_weapons.h).
using WeaponValue = uint32_t;

// One slot of an event ring.
struct EntityEventSlot {
  uint32_t event;
  uint32_t parm;
};
static_assert(sizeof(EntityEventSlot) == 8);

constexpr int BG_EVENT_RING_SIZE = 4;
constexpr uint32_t BG_EVENT_RING_MASK = BG_EVENT_RING_SIZE - 1;

struct Trajectory {
  uint32_t trType;
  int32_t trTime;
  int32_t trDuration;
  float trBase[3];
  float trDelta[3];
};
static_assert(sizeof(Trajectory) == 36);

struct EntityState {
  uint16_t number;
  int16_t otherEntityNum;
  int16_t refEntityNum;
  uint8_t weaponFlag;
  uint16_t esMember4;
  uint8_t eType;
  uint8_t esMember6;
  int8_t clientNum;
  uint8_t esMember8;
  uint32_t esMember9;
  uint32_t packedWord;
  int32_t time;
  uint8_t esMember12;
  int32_t esMember13;  // the 24-bit solid word SV_LinkEntity writes (packed box of the entity)
  uint32_t esMember14;
  int32_t eventCounter;  // the event ring's sequence
  EntityEventSlot events[BG_EVENT_RING_SIZE];
  WeaponValue weapon;
  int32_t time2;
  uint32_t animWord;
  int32_t time3;
  // The lerp part: flags and both trajectories, in this order.
  int32_t eFlags;
  Trajectory pos;
  Trajectory apos;
  uint32_t typeData[11];
  uint32_t linkWord;
  uint32_t extra[8];
  uint32_t clientMask;  // bit i set: the entity, or the event it carries, is not sent to client i
  // Not networked: the snapshot pool keeps a block's reference count here.
  uint32_t unsentTail;
};
static_assert(sizeof(EntityState) == 256, "EntityState is 256 bytes");
static_assert(offsetof(EntityState, otherEntityNum) == 2);
static_assert(offsetof(EntityState, refEntityNum) == 4);
static_assert(offsetof(EntityState, weaponFlag) == 6);
static_assert(offsetof(EntityState, esMember4) == 8);
static_assert(offsetof(EntityState, eType) == 10);
static_assert(offsetof(EntityState, esMember6) == 11);
static_assert(offsetof(EntityState, clientNum) == 12);
static_assert(offsetof(EntityState, esMember8) == 13);
static_assert(offsetof(EntityState, esMember9) == 16);
static_assert(offsetof(EntityState, packedWord) == 20);
static_assert(offsetof(EntityState, time) == 24);
static_assert(offsetof(EntityState, esMember12) == 28);
static_assert(offsetof(EntityState, esMember13) == 32);
static_assert(offsetof(EntityState, esMember14) == 36);
static_assert(offsetof(EntityState, eventCounter) == 40);
static_assert(offsetof(EntityState, events) == 44);
static_assert(offsetof(EntityState, weapon) == 76);
static_assert(offsetof(EntityState, time2) == 80);
static_assert(offsetof(EntityState, animWord) == 84);
static_assert(offsetof(EntityState, time3) == 88);
static_assert(offsetof(EntityState, eFlags) == 92);
static_assert(offsetof(EntityState, pos) == 96);
static_assert(offsetof(EntityState, apos) == 132);
static_assert(offsetof(EntityState, typeData) == 168);
static_assert(offsetof(EntityState, linkWord) == 212);
static_assert(offsetof(EntityState, extra) == 216);
static_assert(offsetof(EntityState, clientMask) == 248);
static_assert(offsetof(EntityState, unsentTail) == 252);

// Keys of the ammunition tables: a weapon value and one (clip) or two (stock) flag bytes.
struct AmmoKey {
  WeaponValue weapon;
  uint8_t alt;
  uint8_t second;
};
static_assert(sizeof(AmmoKey) == 8);
struct ClipKey {
  WeaponValue weapon;
  uint8_t alt;
};
static_assert(sizeof(ClipKey) == 8);

struct WeaponHandState {
  uint32_t weapAnim;
  int32_t weaponTime;
  int32_t weaponDelay;
  int32_t weaponSequenceTime;
  uint32_t weaponState;
  uint32_t handFlags;
  uint32_t weaponShotCount;
};
static_assert(sizeof(WeaponHandState) == 28);

struct PlayerWeaponRecord {
  uint8_t hasBeenRaised;
  uint8_t dualWield;
  uint8_t altMode;
  uint8_t needsRechamber[2];
  uint8_t altReload;
  uint32_t zoomLevel;
  uint8_t scopeToggle;
  uint8_t placedDevice;
  uint8_t itemFlag;
};
static_assert(sizeof(PlayerWeaponRecord) == 16);
static_assert(offsetof(PlayerWeaponRecord, zoomLevel) == 8);
static_assert(offsetof(PlayerWeaponRecord, itemFlag) == 14);

// Stock ammunition; free while weapon and both bytes are 0.
struct PlayerAmmoRecord {
  AmmoKey key;
  int32_t count;
};
static_assert(sizeof(PlayerAmmoRecord) == 12);

// Clip ammunition per hand; free while weapon and the alternate byte are 0.
struct PlayerClipRecord {
  ClipKey key;
  int32_t clip[2];
  int32_t unsent[2];
};
static_assert(sizeof(PlayerClipRecord) == 24);

struct PlayerMantleState {
  float mantleYaw;
  int32_t mantlePitchCode;
  int32_t mantleType;
  int32_t mantleFlags;
  int32_t mantleStartTime;
  float mantleStartOrigin[3];
  int32_t mantleStateWord;
  int32_t mantleSpeedValue;
  int32_t mantleOffsets[4];
  int32_t mantleEndAnimKind;
};
static_assert(sizeof(PlayerMantleState) == 60);

constexpr int PS_WEAPON_SLOTS = 15;
constexpr int PS_SUB_RECORDS = OBJECTIVE_SLOT_COUNT;
constexpr int PS_HUD_ELEMS = 30;
constexpr int PS_ARCHIVED_HUD_ELEMS = 15;
constexpr int PS_OMNVAR_SLOTS = OMNVAR_MAX_PLAYERSTATE_COUNT;
constexpr int PS_ANIM_TABLES = 4;  // main hand, its alternate mode, other hand, its alternate
constexpr int WEAPON_ANIM_COUNT = 190;

struct XAnim;

struct PlayerState {
  int32_t commandTime;
  uint8_t pm_type;
  uint8_t psMember001;
  uint8_t psMember002;
  // Damage feedback of the hits since the last frame: event counter, direction bytes (both 255
  // without a direction), amount, flags.
  uint8_t damageEvent;
  uint8_t damageYaw;
  uint8_t damagePitch;
  uint8_t damageCount;
  uint8_t damageFlags;
  uint8_t psMember008;
  uint8_t shellshockIndex;
  int8_t clientNum;
  uint8_t psMember011;
  int8_t corpseIndex;  // the player's corpse slot, 15 none
  uint8_t psMember013;
  uint8_t psMember014;
  uint8_t psMember015;
  uint8_t psMember016;
  uint8_t psMember017;
  uint8_t psMember018;
  uint8_t psMember019;
  uint8_t psMember020;
  uint8_t psMember021;
  uint8_t psMember022;
  uint8_t psMember023;
  uint8_t meleeChargeDist;
  uint8_t meleeChargeResult;
  // A killcam's view: the entity it follows and the one it looks at (2047 none).
  int16_t psMember024;
  int16_t psMember025;
  int16_t usedEntityNum;
  int16_t groundEntityNum;
  int16_t psMember028;
  int16_t moverEntityNum;
  int16_t meleeChargeEnt;
  int16_t heldGrenadeEntity;
  int16_t psMember032;
  uint16_t psMember033;
  int16_t throwbackEntity;
  int16_t psMember035;
  uint16_t psMember036;
  uint16_t psMember037;
  uint16_t psMember038;
  int16_t linkFlags;
  int16_t gravity;
  int16_t speed;
  uint32_t psMember039;
  int32_t pmTime;
  int32_t lastFoliageSoundTime;
  int32_t lastProneFootstepTime;
  uint32_t moveFlags;
  int32_t eFlags;
  uint32_t statusFlags;
  int32_t jumpTime;
  float jumpOriginZ;
  uint32_t psMember048;
  int32_t psMember049;
  int32_t psMember050;
  int32_t lastProneSoundTime;
  int32_t psMember052;
  int32_t footToggle;  // 0 or 1, flips at every footstep
  int32_t psMember054;
  int32_t psMember055;  // the sequence of the first event ring already handed to the entity
  // The second event ring: the weapon code's events that must not share the first ring; its
  // sequence, the sequence already handed to the entity, and its four events.
  uint32_t secondEventSequence;
  int32_t psMember057;
  EntityEventSlot secondEvents[BG_EVENT_RING_SIZE];
  float origin[3];
  float velocity[3];
  float deltaAngles[3];
  uint32_t eventSequence;  // low 8 bits used
  EntityEventSlot events[BG_EVENT_RING_SIZE];
  float viewAngles[3];
  float viewLimitRange[2];  // pitch, yaw; 180 or more: that axis is free
  float psMember068;
  float psMember069;
  float psMember070;
  float psMember071;
  float psMember072;
  uint32_t psMember073;
  float viewLimitCentre[2];  // pitch, yaw
  float proneYaw;
  float proneBodyPitch;
  float proneViewPitch;
  float psMember079;
  uint32_t psMember080;
  uint32_t psMember081;
  int32_t lastCrouchSoundTime;
  int32_t psMember083;
  int32_t psMember084;
  int32_t psMember085;
  int32_t psMember086;
  int32_t psMember087;
  int32_t psMember088;
  int32_t viewHeightTarget;  // doubles as the stance
  float viewHeightCurrent;
  int32_t viewHeightLerpTime;
  int32_t viewHeightLerpTarget;
  int32_t viewHeightLerpDown;
  int32_t deadYaw;  // 999 unset
  float lean;
  float ladderNormal[3];
  int32_t damageSlowdownTime;
  uint32_t bobCycle;  // 16 bits used
  int32_t legsTimer;
  int32_t legsAnim;
  int32_t torsoTimer;
  int32_t torsoAnim;
  uint32_t pendingAnimTrigger;
  float moveSpeedScale;
  int32_t sprintState[5];
  PlayerMantleState mantleState;
  int32_t meleeChargeTime;
  int32_t minMeleeChargeTime;
  uint32_t perks[4];
  WeaponHandState hands[2];
  WeaponValue weapon;
  WeaponValue offHandWeapon;
  WeaponValue offHandPrimary;
  WeaponValue offHandSecondary;
  uint32_t weapFlags;
  uint32_t dualWield;
  float adsFraction;
  float adsFractionPrev;
  uint32_t adsTransitionWord;
  float aimSpreadScale;
  int32_t spreadOverride;
  uint32_t spreadOverrideState;
  float aimSpreadCap;
  int32_t holdBreathTime;
  float breathSwayScale;
  int32_t adsIdleTime;
  float adsIdleFraction;
  uint32_t swayTime;
  int32_t grenadeTimeLeft;
  WeaponValue throwbackWeapon;
  int32_t throwbackFuseTime;
  float weaponSpeedScale;
  uint32_t targetingFlags;
  int32_t forcedLowerUntil;
  int32_t ammoRegenTime;
  uint8_t recoilPercent;
  int32_t psMember118;
  int16_t psMember119;
  float psMember120;
  float psMember121;
  float psMember122;
  uint32_t psMember124;
  uint32_t psMember125;
  uint32_t psMember126;
  uint32_t psMember127;
  uint32_t psMember128;
  uint32_t psMember129;
  uint32_t psMember130;
  uint32_t psMember131;
  uint32_t psMember132;
  uint32_t psMember133;
  uint32_t psMember134;
  uint32_t psMember135;
  uint32_t psMember136;
  uint32_t psMember137;
  uint32_t psMember138;
  uint32_t psMember139;
  int16_t psMember140;
  int16_t psMember141;
  int16_t psMember142;
  int16_t psMember143;
  int16_t psMember144;
  int16_t psMember145;
  int16_t psMember146;
  int16_t psMember147;
  int16_t psMember148;
  int16_t psMember149;
  float psMember150;
  float psMember151;
  float psMember152;
  float psMember153;
  float psMember154;
  float psMember155;
  float psMember156;
  float psMember157;
  float psMember158;
  uint32_t psMember159;
  float psMember160;
  float psMember161;
  float psMember162;
  float psMember163;
  float psMember164;
  float psMember165;
  int32_t psMember166;
  int16_t psMember167;
  int16_t psMember168;
  int8_t psMember169;
  uint8_t psMember170;
  uint32_t psMember171;
  uint32_t psMember172;
  uint32_t psMember173;
  uint32_t psMember174;
  uint32_t psMember175;
  uint32_t psMember176;
  uint32_t psMember177;
  uint32_t psMember178;
  int32_t psMember179;
  uint32_t psMember180;
  // Two floats outside the network that the default player state sets to 29.301.
  float unsentDefaults[2];
  // The sections coded apart from the field table.
  int32_t stats[4];  // stats[0] is the health
  WeaponValue weapons[PS_WEAPON_SLOTS];
  PlayerWeaponRecord weaponRecords[PS_WEAPON_SLOTS];
  PlayerAmmoRecord ammoRecords[PS_WEAPON_SLOTS];
  PlayerClipRecord clipRecords[PS_WEAPON_SLOTS];
  ObjectiveSlot subRecords[PS_SUB_RECORDS];
  HudElem hudElems[PS_HUD_ELEMS];
  HudElem archivedHudElems[PS_ARCHIVED_HUD_ELEMS];
  OmnvarSlot omnvars[PS_OMNVAR_SLOTS];
  // Animation pointers: never sent, rebuilt on each side from the weapon.
  const XAnim* weaponAnimTable[PS_ANIM_TABLES][WEAPON_ANIM_COUNT];
  // Kept by the server for the damage feedback, not sent: the blend (0..255) and the view kick
  // scale.
  float damageBlend;
  float viewKickScale;
};
static_assert(sizeof(PlayerState) == 18560, "PlayerState is 18560 bytes");
// Pinned so that the snapshot, movement and weapon code agree on one layout.
static_assert(offsetof(PlayerState, usedEntityNum) == 34);
static_assert(offsetof(PlayerState, groundEntityNum) == 36);
static_assert(offsetof(PlayerState, moveFlags) == 84);
static_assert(offsetof(PlayerState, eFlags) == 88);
static_assert(offsetof(PlayerState, statusFlags) == 92);
static_assert(offsetof(PlayerState, secondEventSequence) == 136);
static_assert(offsetof(PlayerState, psMember057) == 140);
static_assert(offsetof(PlayerState, secondEvents) == 144);
static_assert(offsetof(PlayerState, origin) == 176);
static_assert(offsetof(PlayerState, eventSequence) == 212);
static_assert(offsetof(PlayerState, events) == 216);
static_assert(offsetof(PlayerState, viewAngles) == 248);
static_assert(offsetof(PlayerState, perks) == 512);
static_assert(offsetof(PlayerState, hands) == 528);
static_assert(offsetof(PlayerState, weapon) == 584);
static_assert(offsetof(PlayerState, weapFlags) == 600);
static_assert(offsetof(PlayerState, weaponSpeedScale) == 668);
static_assert(offsetof(PlayerState, weapons) == 932);
static_assert(offsetof(PlayerState, weaponRecords) == 992);
static_assert(offsetof(PlayerState, ammoRecords) == 1232);
static_assert(offsetof(PlayerState, clipRecords) == 1412);
static_assert(offsetof(PlayerState, subRecords) == 1772);
static_assert(offsetof(PlayerState, hudElems) == 3072);
static_assert(offsetof(PlayerState, archivedHudElems) == 8832);
static_assert(offsetof(PlayerState, omnvars) == 11712);
static_assert(offsetof(PlayerState, stats) == 916);
static_assert(offsetof(PlayerState, weaponAnimTable) == 12472);

constexpr int16_t BG_ENTITY_NONE = 2047;

// The entity the player is linked to, 2047 none.
inline int BG_GetPlayerLinkedEntity(const PlayerState* ps) { return ps->psMember028; }
// The killcam's words in the state it shows: the entity it follows (2047 none), the client it
// looks at and the client it is forced onto. Entity-number words no other rule claims.
inline int16_t& BG_KillcamEntity(PlayerState* ps) { return ps->psMember032; }
inline int16_t& BG_KillcamLookAt(PlayerState* ps) { return ps->psMember167; }
inline int16_t& BG_KillcamForcedClient(PlayerState* ps) { return ps->psMember168; }
inline int BG_KillcamEntity(const PlayerState* ps) { return ps->psMember032; }
inline int BG_KillcamLookAt(const PlayerState* ps) { return ps->psMember167; }
inline int BG_KillcamForcedClient(const PlayerState* ps) { return ps->psMember168; }
// The killcam's replay offset (ms, 0 while no killcam plays) and its second word.
inline uint32_t& BG_KillcamTime(PlayerState* ps) { return ps->psMember173; }
inline uint32_t BG_KillcamTime(const PlayerState* ps) { return ps->psMember173; }
inline uint32_t BG_KillcamSecondWord(const PlayerState* ps) { return ps->psMember174; }
