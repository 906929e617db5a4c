#pragma once
// Weapon properties as the rules read them: every getter takes a weapon value and an
// alternate-mode flag, picks the definition that serves the mode, reads the field at its byte
// offset (the key) and lets the attachments of the value's combination change it. Safe on any
// thread: the working buffers live on the caller's stack.

#include <cstdint>

#include "bgame/weapons/bg_weapons.h"

// Records one getter gathers at most for a string field.
constexpr int BG_MAX_STRING_OVERRIDES = 300;
constexpr int BG_STRING_OVERRIDE_SIZE = 128;
constexpr int WEAPON_FLOAT_TABLE_COUNT = 53;

// Which attachments' overrides apply for a mode.
int BG_CollectAttachmentOverrides(WeaponValue value, bool altMode, const AttachmentDef** out);
const AttachmentOverride* BG_FindOverrideRecord(const AttachmentDef* attachment, int key);
// index -1 matches any element; outCount receives the number of consecutive matching records.
const AttachmentOverride* BG_FindIndexedOverrideRecord(const AttachmentDef* attachment, int key,
                                                       int index, int* outCount);
int BG_CollectOverrideRecords(WeaponValue value, bool altMode, int key, int index,
                              const AttachmentOverride** out, int max);
float BG_ApplyNumericOverride(const AttachmentOverride* record, float base, float current);
// Runs the records in order on a copy of base; every copy stops at outSize - 1 characters.
void BG_ApplyStringOverrides(const AttachmentOverride* const* records, int count, const char* base,
                             char* out, int outSize);

// Typed getters; key is the WeaponDef byte offset of the field.
bool BG_GetWeaponBoolField(WeaponValue value, bool altMode, int key);
int BG_GetWeaponByteField(WeaponValue value, bool altMode, int key);
int BG_GetWeaponIntField(WeaponValue value, bool altMode, int key);
float BG_GetWeaponFloatField(WeaponValue value, bool altMode, int key);
float BG_GetWeaponFloatArrayField(WeaponValue value, bool altMode, int key, int index);
// The definition's own text when no record overrides it, else out.
const char* BG_GetWeaponStringField(WeaponValue value, bool altMode, char* out, int outSize,
                                    int key);
using BGStringListElementFn = void (*)(const char* name, int index, void* context);
void BG_GetWeaponStringListField(WeaponValue value, bool altMode, int key,
                                 BGStringListElementFn onElement, void* context);
const EffectDef* BG_GetWeaponEffectField(WeaponValue value, bool altMode, int key);
Material* BG_GetWeaponMaterialField(WeaponValue value, bool altMode, int key);
SndAliasList* BG_GetWeaponSoundField(WeaponValue value, bool altMode, int key);
XModel* BG_GetWeaponModelField(WeaponValue value, bool altMode, int key);
XModel* BG_GetWeaponModelArrayField(WeaponValue value, bool altMode, int key, int index);
LaserDef* BG_GetWeaponLaserField(WeaponValue value, bool altMode, int key);
TracerDef* BG_GetWeaponTracerField(WeaponValue value, bool altMode, int key);

// The definition's combination tables.
int BG_ApplyAnimTimeOverride(WeaponValue value, bool altMode, int time, int slot);
SndAliasList* BG_FindSoundOverride(WeaponValue value, bool altMode, int slot);
const WeaponAssetOverride* BG_FindEffectOverride(WeaponValue value, bool altMode, int slot);
// Only in alternate mode: the pointer pair of the first record whose attachment is present.
bool BG_FindPairOverride(WeaponValue value, bool altMode, const void** outFirst,
                         const void** outSecond);
bool BG_BuildWeaponAnimSet(WeaponValue value, bool akimbo, const XAnim** outMain,
                           const XAnim** outMainAlt, const XAnim** outOther,
                           const XAnim** outOtherAlt);
// 1-based positions of the combination's attachments in the definition's list (0 absent).
int BG_GetAttachmentNumbers(WeaponValue value, uint8_t* out);

// Replacement fields.
uint32_t BG_GetWeaponType(WeaponValue value, bool altMode);
uint32_t BG_GetWeaponClass(WeaponValue value, bool altMode);
const char* BG_GetWeaponStatLevelName(WeaponValue value, bool altMode);

// Alternate modes.
bool BG_WeaponHasAltMode(WeaponValue value);
WeaponValue BG_GetAltWeapon(WeaponValue value);
bool BG_HasUnderBarrelAltMode(WeaponValue value);
bool BG_IsUnderBarrelGrenadeLauncher(WeaponValue value);
bool BG_IsUnderBarrelShotgun(WeaponValue value);
bool BG_HasUnderBarrelWeapon(WeaponValue value);
// Some weapon of the player's carried list has one.
bool BG_HasUnderbarrelWeapon(const PlayerState* ps);
bool BG_ComboKeepsOthersInAltMode(WeaponValue value);
// The mode of the getters that follow an under-barrel attachment: alternate when asked or when
// the value has an attachment of the under-barrel type.
bool BG_UnderBarrelMode(WeaponValue value, bool altMode);

// View-model timings in ms; akimbo reads the akimbo set of keys.
int BG_GetWeaponDropTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponRaiseTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponAltDropTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponAltRaiseTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponQuickDropTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponQuickRaiseTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponFirstRaiseTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSlot38Time(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponEmptyRaiseTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponEmptyDropTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSprintInTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSprintLoopTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSprintOutTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponForcedLowerTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponLoweredLoopTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponForcedRaiseTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSlot62Time(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSlot63Time(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSlot67Time(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSlot68Time(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSlot69Time(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponSlot70Time(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponReloadTime(WeaponValue value, bool altMode, bool akimbo, bool emptyVariant);
int BG_GetWeaponReloadEmptyTime(WeaponValue value, bool altMode, bool akimbo, bool emptyVariant);
int BG_GetWeaponReloadStartTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponReloadEndTime(WeaponValue value, bool altMode, bool akimbo);
// The three reload-related times that the definition's time triples can replace.
int BG_GetWeaponReloadAddTime(WeaponValue value, bool altMode, bool akimbo, bool emptyVariant);
int BG_GetWeaponReloadEmptyAddTime(WeaponValue value, bool altMode, bool akimbo, bool emptyVariant);
int BG_GetWeaponReloadStartAddTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponRechamberTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponRechamberTimeNoOverride(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponRechamberBrassTime(WeaponValue value, bool altMode, bool akimbo);
int BG_GetWeaponFuseTime(WeaponValue value, bool altMode, bool second);
int BG_GetWeaponOffhandStartTime(WeaponValue value, bool altMode);
int BG_GetWeaponSlot7Time(const PlayerState* ps, WeaponValue value, bool altMode);
void BG_GetWeaponMeleeTimes(const uint32_t* perks, WeaponValue value, bool altMode, bool akimbo,
                            int* outTime, int* outDelay);
void BG_GetWeaponMeleeVariantTimes(const uint32_t* perks, WeaponValue value, bool altMode,
                                   bool akimbo, int slot, int* outTime, int* outDelay);
void BG_GetWeaponFireAnimTimes(WeaponValue value, bool altMode, bool akimbo, int slot, int* outTime,
                               int* outDelay);
int BG_GetWeaponInspectTime(WeaponValue value, bool altMode);

// Other fields.
uint32_t BG_GetWeaponInventoryType(WeaponValue value, bool altMode);
uint32_t BG_GetWeaponFireType(WeaponValue value, bool altMode);
int BG_GetWeaponDamage(WeaponValue value, bool altMode);
int BG_GetWeaponPlayerAnimType(WeaponValue value, bool altMode);
bool BG_WeaponHasAds(WeaponValue value, bool altMode);
bool BG_WeaponHasThermalScope(WeaponValue value, bool altMode);
bool BG_IsWeaponSilenced(WeaponValue value, bool altMode);
// Bullet and beam hits of the weapon carry damage flag 0x2.
bool BG_WeaponUsesDamageFlag2(WeaponValue value, bool altMode);
bool BG_WeaponHasScopeOverlay(WeaponValue value, bool altMode);
SndAliasList* BG_GetWeaponSoundAlias(WeaponValue value, bool altMode, int slot);
XModel* BG_GetWeaponKnifeModel(WeaponValue value, bool altMode);
XModel* BG_GetWeaponGunModel(WeaponValue value, bool altMode, int index);
XModel* BG_GetWeaponWorldModel(WeaponValue value, bool altMode, int index, bool inLobby = false);
float BG_GetWeaponMeleeRange(const uint32_t* perks, WeaponValue value, bool altMode);
// Width and height of a swing: the definition's when its melee values are set, else 10.
float BG_GetWeaponMeleeWidth(WeaponValue value, bool altMode);
float BG_GetWeaponMeleeHeight(WeaponValue value, bool altMode);
int BG_GetWeaponMeleeDamage(WeaponValue value, bool altMode);
// The rumble a swing plays on the entity it hits; "" none.
const char* BG_GetWeaponMeleeImpactRumble(WeaponValue value, bool altMode, char* out, int outSize);
float BG_GetWeaponAdsSpread(const PlayerState* ps, WeaponValue value, bool altMode);
// Forward and upward launch speed of a thrown or fired grenade.
void BG_GetProjectileSpeeds(WeaponValue value, bool altMode, int* speed, int* upSpeed);
int BG_GetProjectileHorizontalBoost(WeaponValue value, bool altMode);
// Thrown by something that is neither a client nor an agent: the second fuse.
int BG_GetGrenadeFuseTime(WeaponValue value, bool altMode, bool nonPlayer);

// The weapon carries a motion tracker (attachment overrides applied).
bool BG_WeaponHasMotionTracker(WeaponValue value, bool alternate);

// The aim-assist values of a definition (bg_weapon_aim_keys.h): the reach at the hip and fully
// aimed (world units), the melee box in virtual screen units (320 x 240 unset), the melee turn's
// rate (40 unset) and the melee charge's reach (always 128).
void BG_GetWeaponAimAssistRanges(WeaponValue value, bool altMode, float* ranges);
float BG_GetWeaponMeleeBoxWidth(WeaponValue value, bool altMode);
float BG_GetWeaponMeleeBoxHeight(WeaponValue value, bool altMode);
float BG_GetWeaponMeleeTurnRate(WeaponValue value, bool altMode);
float BG_GetWeaponMeleeChargeRange(WeaponValue value, bool altMode);
// The killcam values of a definition: the killcam mode (2 high chase, 3 missile camera), the
// projectile kind and the killcam effect (null none).
int BG_GetWeaponKillcamMode(WeaponValue value, bool altMode);
int BG_GetWeaponProjectileKind(WeaponValue value, bool altMode);
const struct EffectDef* BG_GetWeaponKillcamEffect(WeaponValue value, bool altMode);
