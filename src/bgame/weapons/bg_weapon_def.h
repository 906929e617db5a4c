/*
 * Defines the binary records of weapons and attachments, the enumerations stored in them and
 * compile-time checks of their layout. A WeaponDef is the root: it points to its attachments,
 * animation and sound tables and override lists, whose lengths are byte counts in the same record.
 * An AttachmentDef changes a weapon through direct replacements and through a sorted list of keyed
 * overrides. The code here has no behaviour of its own; the static_asserts at the end stop the
 * build when an edit moves a checked field.
 */
#pragma once
// The weapon and attachment assets as the asset database lays them out. Attachment overrides
// name the field they change by its byte offset in WeaponDef, so every offset here is part of
// the asset format.

#include <cstddef>
#include <cstdint>

#include "bgame/bg_state.h"

// The records hold only pointers to these, so incomplete types are enough and their own sizes
// cannot affect the layouts below.
struct XModel;
struct EffectDef;
struct SndAliasList;
struct Material;
struct TracerDef;
struct LaserDef;
struct PhysCollmap;
struct PhysPreset;

// The numbers are stored in assets and index g_weaponTypeNames, so existing values must keep their
// place. NONE is 0, which is also what AttachmentDef::weapType uses for no replacement.
enum WeaponType : uint32_t {
  WEAPTYPE_NONE,
  WEAPTYPE_BULLET,
  WEAPTYPE_GRENADE,
  WEAPTYPE_PROJECTILE,
  WEAPTYPE_RIOTSHIELD,
  WEAPTYPE_ENERGY,
  WEAPTYPE_COUNT
};

// Value 0 is a real class here, yet AttachmentDef::weapClass reads 0 as no replacement, so that
// field can name every class except WEAPCLASS_RIFLE.
enum WeaponClass : uint32_t {
  WEAPCLASS_RIFLE,
  WEAPCLASS_SNIPER,
  WEAPCLASS_MG,
  WEAPCLASS_SMG,
  WEAPCLASS_SPREAD,
  WEAPCLASS_PISTOL,
  WEAPCLASS_GRENADE,
  WEAPCLASS_ROCKETLAUNCHER,
  WEAPCLASS_TURRET,
  WEAPCLASS_THROWINGKNIFE,
  WEAPCLASS_NON_PLAYER,
  WEAPCLASS_ITEM,
  WEAPCLASS_CONE,
  WEAPCLASS_BEAM,
  WEAPCLASS_SHIELD,
  WEAPCLASS_HOVER,
  WEAPCLASS_CLOAK,
  WEAPCLASS_PING,
  WEAPCLASS_REPULSOR,
  WEAPCLASS_ADRENALINE,
  WEAPCLASS_HEALTH,
  WEAPCLASS_MUTE,
  WEAPCLASS_UNDERWATER,
  WEAPCLASS_BALL,
  WEAPCLASS_COUNT
};

// Stored in WeaponDef::inventoryType. The first value is 0, so a zeroed record reads as a primary
// weapon.
enum WeaponInventoryType : uint32_t {
  WEAPINVENTORY_PRIMARY,
  WEAPINVENTORY_OFFHAND,
  WEAPINVENTORY_ITEM,
  WEAPINVENTORY_ALTMODE,
  WEAPINVENTORY_EXCLUSIVE,
  WEAPINVENTORY_SCAVENGER,
  WEAPINVENTORY_MELEE,
  WEAPINVENTORY_COUNT
};

// Stored in WeaponDef::fireType. The numbers are not shot counts: BURSTFIRE2 is 2 and BURSTFIRE3
// is 3 only because two values come before them, and DOUBLEBARREL is 6.
enum WeaponFireType : uint32_t {
  WEAPON_FIRETYPE_FULLAUTO,
  WEAPON_FIRETYPE_SINGLESHOT,
  WEAPON_FIRETYPE_BURSTFIRE2,
  WEAPON_FIRETYPE_BURSTFIRE3,
  WEAPON_FIRETYPE_BURSTFIRE4,
  WEAPON_FIRETYPE_BURSTFIRE5,
  WEAPON_FIRETYPE_DOUBLEBARREL,
  WEAPON_FIRETYPE_SINGLEBARREL,
  WEAPON_FIRETYPE_DOUBLEBARREL2,
  WEAPON_FIRETYPE_COUNT
};

// The definition keeps this one in a signed field, WeaponDef::penetrateType, so comparing it with
// these unsigned values needs a cast or care with negatives.
enum WeaponPenetrateType : uint32_t {
  PENETRATE_TYPE_NONE,
  PENETRATE_TYPE_SMALL,
  PENETRATE_TYPE_MEDIUM,
  PENETRATE_TYPE_LARGE,
  PENETRATE_TYPE_COUNT
};

// Both WeaponDef::statLevel and AttachmentDef::statLevel hold one of these; in an attachment, NONE
// leaves the weapon's own level alone.
enum WeaponStatLevel : uint32_t {
  WEAPSTATLEVEL_NONE,
  WEAPSTATLEVEL_ACCURACY1,
  WEAPSTATLEVEL_ACCURACY2,
  WEAPSTATLEVEL_FIRERATE1,
  WEAPSTATLEVEL_FIRERATE2,
  WEAPSTATLEVEL_COUNT
};

// The texts scripts and tools see, indexed by the enumerations above.
extern const char* const g_weaponTypeNames[WEAPTYPE_COUNT];
// The bounds come from the COUNT values. A new enumerator therefore needs its text at the same
// position: an initialiser list that is too short still compiles and leaves null pointers at the
// end.
extern const char* const g_weaponClassNames[WEAPCLASS_COUNT];
extern const char* const g_weaponInventoryTypeNames[WEAPINVENTORY_COUNT];
extern const char* const g_weaponFireTypeNames[WEAPON_FIRETYPE_COUNT];
extern const char* const g_weaponPenetrateTypeNames[PENETRATE_TYPE_COUNT];
extern const char* const g_weaponStatLevelNames[WEAPSTATLEVEL_COUNT];

// Part of the layout, not a tunable: 74 pointers of 8 bytes fill the 592 bytes from
// WeaponDef::sounds at 328 to slotSounds at 920.
constexpr int WEAPON_SOUND_SLOTS = 74;
// The length of the list behind each slot's entry in WeaponDef::slotSounds. These lists lie
// outside the record, so no size check here catches a wrong count.
constexpr int WEAPON_SLOT_SOUND_COUNT = 53;
// Applies to WeaponDef::hideTags; the tag lists of an attachment hold 4 entries instead. A 0 may
// end either list early.
constexpr int WEAPON_HIDE_TAG_COUNT = 32;
constexpr int WEAPON_SCOPE_MODEL_COUNT = 64;

// Attachment types; type 1 is the under-barrel slot.
constexpr uint32_t ATTACHMENT_TYPE_UNDERBARREL = 1;
// Types run from 0 to 3, so this is the size for an array indexed by AttachmentDef::type.
constexpr int ATTACHMENT_TYPE_COUNT = 4;

// Value kinds of a numeric override record.
constexpr uint8_t OVERRIDE_KIND_MPH = 8;      // miles per hour, read as inches per second
// Lets a record give 0.25 for a field that is kept as 250 ms; speeds work the same way, 10 mph
// being 176 inches per second.
constexpr uint8_t OVERRIDE_KIND_SECONDS = 9;  // seconds, read as milliseconds
// Numeric operations; any other is a set.
constexpr uint8_t OVERRIDE_OP_ADD = 4;
constexpr uint8_t OVERRIDE_OP_ADD_SCALED = 5;  // adds value x the field's own value
// To raise a field by a tenth the value must be 1.1 here, against 0.1 for the scaled add.
constexpr uint8_t OVERRIDE_OP_MULTIPLY = 6;
// String operations.
constexpr uint8_t OVERRIDE_OP_STRING_SET = 0;
// String and numeric codes overlap: 1 replaces in a text record but is a plain set in a numeric
// one. The kind of field must be known before op is read.
constexpr uint8_t OVERRIDE_OP_STRING_REPLACE = 1;
constexpr uint8_t OVERRIDE_OP_STRING_APPEND = 2;

// One change to one field or array element. The record does not hold the field's offset; that is
// at the same position in AttachmentDef::overrideKeys.
struct AttachmentOverride {
  // Makes it possible for several records to share one key, each changing a different element of
  // the same array.
  uint8_t index;  // array element; records of one key are sorted by it
  uint8_t kind;
  uint8_t op;
  // Filler that brings the 3 bytes above up to 8, where the pointer in the union has to be
  // aligned.
  uint8_t unused[5];
  // Both members start at byte 8, and number fills only the first 4 of the 8 bytes. Reading text
  // from a numeric record would take a float's bits for an address.
  union {
    float number;
    const char* text;
  };
};
// Holds only with 8-byte pointers: with 4-byte ones the record would be 12 bytes and the build
// would stop here.
static_assert(sizeof(AttachmentOverride) == 16);
static_assert(offsetof(AttachmentOverride, number) == 8);

// Name, replacements and override list of one attachment. Weapons refer to it through
// WeaponDef::attachments, so several weapons can point at the same record.
struct AttachmentDef {
  const char* name;
  // Filler arrays in these records are named after their byte offset. When a field is carved out
  // of one, what remains must be renamed and resized so that the fields after it stay put.
  uint8_t pad8[8];
  uint32_t type;       // 0..3
  uint32_t weapType;   // WeaponType replacement, 0 none
  // This has two uses: a replacement class in general, and for an under-barrel attachment a
  // nonzero value that also marks an alternate mode.
  uint32_t weapClass;  // WeaponClass replacement, 0 none; under-barrel: an alternate mode
  uint32_t statLevel;  // WeaponStatLevel replacement, 0 none
  uint8_t pad32[24];
  // Pointers to tables of lists, in the same form as the weapon's own, so a slot can be swapped by
  // taking another pointer without copying sounds.
  SndAliasList** slotSounds;     // replace the entries of WeaponDef::slotSounds
  SndAliasList** slotSoundsAlt;  // and of WeaponDef::slotSoundsAlt
  uint8_t pad72[16];
  // Unlike the weapon's list of 32, a loop over this one must stop after 4 entries even if it has
  // met no 0.
  const uint32_t* hideTags;  // 4 script strings, 0 ends
  const uint32_t* showTags;
  // Runs parallel to overrides, one key per record. Ascending order puts records of equal key side
  // by side and allows a binary search, so a new entry must be inserted in place in both arrays.
  // 16 bits are enough because the offsets stay below 3616.
  const uint16_t* overrideKeys;  // WeaponDef offsets, ascending
  const AttachmentOverride* overrides;
  // The one length for both overrideKeys and overrides; neither array has an end mark.
  int32_t overrideCount;
  uint8_t pad124[9];
  uint8_t modelPartFlags[3];
  // A single byte with two effects, so setting it for one of them also turns on the other.
  uint8_t keepsOthersInAltMode;  // also: shares the primary's ammunition
  uint8_t pad137;
  uint8_t makesShield;
  // Ends the record at 144, a multiple of 8, so the pointer alignment adds no hidden tail bytes.
  uint8_t pad139[5];
};
static_assert(sizeof(AttachmentDef) == 144, "AttachmentDef is 144 bytes");
static_assert(offsetof(AttachmentDef, type) == 16);
static_assert(offsetof(AttachmentDef, weapType) == 20);
static_assert(offsetof(AttachmentDef, weapClass) == 24);
static_assert(offsetof(AttachmentDef, statLevel) == 28);
static_assert(offsetof(AttachmentDef, slotSounds) == 56);
static_assert(offsetof(AttachmentDef, slotSoundsAlt) == 64);
static_assert(offsetof(AttachmentDef, hideTags) == 88);
static_assert(offsetof(AttachmentDef, showTags) == 96);
static_assert(offsetof(AttachmentDef, overrideKeys) == 104);
static_assert(offsetof(AttachmentDef, overrides) == 112);
static_assert(offsetof(AttachmentDef, overrideCount) == 120);
// An odd offset is fine for a byte array. The three flags cover 133 to 135, directly before
// keepsOthersInAltMode at 136.
static_assert(offsetof(AttachmentDef, modelPartFlags) == 133);
static_assert(offsetof(AttachmentDef, keepsOthersInAltMode) == 136);
static_assert(offsetof(AttachmentDef, makesShield) == 138);

// A better animation (and its time) when certain attachments are present. Attachment numbers
// are 1-based positions in WeaponDef::attachments, 0 none.
struct WeaponAnimOverride {
  // Chooses which hand's animations the record applies to, so the same slot may appear once for
  // each hand.
  uint8_t handSet;  // 0 the main hand, 1 the other hand
  // The numbers are positions in this weapon's own list, so the same attachment can have a
  // different number in another weapon. Number 3 is attachments[2].
  uint8_t attachment1;
  uint8_t attachment2;
  uint8_t slot;
  uint8_t unused[4];
  const XAnim* anim;
  const XAnim* altAnim;
  // The replacement time travels with the animation; changing anim without it would leave the
  // state's length out of step with what is shown.
  uint32_t time;
  uint32_t altTime;
};
static_assert(sizeof(WeaponAnimOverride) == 32);
static_assert(offsetof(WeaponAnimOverride, anim) == 8);
static_assert(offsetof(WeaponAnimOverride, time) == 24);

// A sound or effect that replaces the one of a slot when certain attachments are present.
struct WeaponAssetOverride {
  // Serves two lists with one shape. The pointers are untyped, so only the list a record came
  // from, soundOverrides or effectOverrides, tells what asset points to.
  uint8_t attachment1;
  uint8_t attachment2;
  uint8_t slot;
  uint8_t unused[5];
  const void* asset;
  const void* altAsset;
};
static_assert(sizeof(WeaponAssetOverride) == 24);
static_assert(offsetof(WeaponAssetOverride, asset) == 8);

// Keyed by a single attachment, with a 32-bit number rather than the bytes used above. Four 4-byte
// members fill the 16 bytes without padding.
struct WeaponTimeOverride {
  uint32_t attachment;
  uint32_t times[3];
};
static_assert(sizeof(WeaponTimeOverride) == 16);

// The compiler leaves 4 bytes after attachment so that first lands at 8. Unlike elsewhere, this
// gap has no named filler.
struct WeaponPairOverride {
  uint32_t attachment;
  const void* first;
  const void* second;
};
static_assert(sizeof(WeaponPairOverride) == 24);

// Has the same unnamed 4-byte gap, here after value: 8 bytes and four pointers make 40.
struct WeaponSoundSet {
  float value;
  SndAliasList* sounds[4];
};
static_assert(sizeof(WeaponSoundSet) == 40);

// One weapon, in a fixed sequence of pointers, numbers and byte flags. A field cannot be added,
// dropped or resized without taking the difference from a neighbouring filler, because stored
// override keys would then hit the wrong field.
struct WeaponDef {
  const char* internalName;  // the base weapon name
  uint8_t pad8[8];
  // Only the name as authored; code that needs the weapon itself uses altWeapon, which is filled
  // from this name.
  const char* altWeaponName;  // "" none
  // Points to a table of two model pointers rather than holding them inline, as worldModels does
  // too, so reaching a model takes two loads.
  XModel** gunModels;         // 2, by the model-variant bit
  uint8_t pad32[16];
  XModel** scopeModels;  // 64, by scope number; may be null
  const char* lobbyWorldModelName;
  // Null is allowed, so check it before indexing, as with scopeModels above.
  const XAnim** akimboAnims;  // akimbo main hand; may be null
  const XAnim** akimboOtherHandAnims;
  const uint32_t* hideTags;     // 32 script strings of hidden model tags, 0 ends
  // Attachment number n is attachments[n - 1], valid from 1 to numAttachments. Number 0 means none
  // and must be caught first, or it would index before the table.
  AttachmentDef** attachments;  // numAttachments; combinations refer to them 1-based
  const XAnim** anims;          // WEAPON_ANIM_COUNT view animations
  // This and the four lists below it have no end mark. Their lengths are numAnimOverrides to
  // numPairOverrides, in the same order.
  const WeaponAnimOverride* animOverrides;
  const WeaponAssetOverride* soundOverrides;
  const WeaponAssetOverride* effectOverrides;
  const WeaponTimeOverride* timeOverrides;
  const WeaponPairOverride* pairOverrides;
  uint8_t pad144[88];
  const EffectDef* effects[12];
  SndAliasList* sounds[WEAPON_SOUND_SLOTS];  // by sound slot
  // Indexed twice, first by slot and then within that slot's list of WEAPON_SLOT_SOUND_COUNT
  // entries. An attachment may supply another list for a slot.
  SndAliasList** slotSounds;                 // 53 per slot, replaced by attachment lists
  SndAliasList** slotSoundsAlt;
  const EffectDef* moreEffects[5];
  Material* materials[2];
  XModel** worldModels;  // 2, by the model-variant bit
  XModel* extraModels[2];
  XModel* knifeModel;
  XModel* secondKnifeModel;
  Material* moreMaterials[6];
  // Weapons with equal names here get the same ammoKey, so changing the text can join or split
  // ammunition pools. clipName and clipKey work the same way.
  const char* ammoName;
  const char* clipName;
  const char* sharedAmmoCapName;  // "" none
  const PhysCollmap* physCollmap;
  const PhysPreset* physPreset;
  const char* meleeImpactRumble;  // "" or null none
  uint8_t pad1128[8];
  // May be missing, and then every hit location counts as 1. Test the pointer before indexing; a
  // valid location is 0 to 21.
  const float* locationDamageMultipliers;  // 22 floats by hit location; none: 1 everywhere
  const char* strings[4];
  TracerDef* tracer;
  TracerDef* secondTracer;
  LaserDef* laser;
  uint8_t pad1200[120];
  const WeaponSoundSet* soundSet;
  // Takes 4 bytes, as the next field at 1332 shows. It is a value derived from a name, so it
  // belongs to the loaded weapon list rather than to the authored data.
  WeaponValue altWeapon;  // resolved from altWeaponName; 0 none
  // The counts are single bytes, which limits each list to 255 records and lets an 8-bit
  // attachment number reach every entry.
  uint8_t numAttachments;
  uint8_t numAnimOverrides;
  uint8_t numSoundOverrides;
  uint8_t numEffectOverrides;
  uint8_t numTimeOverrides;
  uint8_t numPairOverrides;
  uint8_t playerAnimType;
  // One byte brings the offset from 1339 to 1340, where the 32-bit fields can start aligned.
  uint8_t pad1339[1];
  // Kept as a plain number, like the other enumerated fields, so a value needs a range check
  // before it indexes a name table.
  uint32_t weapType;      // WeaponType
  uint32_t weapClass;     // WeaponClass
  int32_t penetrateType;  // WeaponPenetrateType
  float penetrationMultiplier;
  uint8_t pad1356[4];
  uint32_t inventoryType;  // WeaponInventoryType
  uint32_t fireType;       // WeaponFireType
  uint32_t barrelSetting;
  // Zero is neither of the two modes. Delay and requirement are separate numbers, so test the
  // value itself, not just whether it is set.
  int32_t adsFireMode;  // 1 delay until aimed, 2 aiming required
  float burstDelay;     // ms
  uint32_t statLevel;   // WeaponStatLevel
  uint32_t autoReload;
  uint8_t pad1388[192];
  int32_t startAmmo;
  // Holding the first weapon's index makes equality of keys the test for shared ammunition. Each
  // key type takes 8 bytes: 1584 to 1592, then to 1600.
  AmmoKey ammoKey;  // index of the first weapon with the same ammunition name
  ClipKey clipKey;  // the same for the clip name
  int32_t maxAmmo;
  int32_t minClipAmmoToFire;
  int32_t clipSize;
  uint8_t pad1612[4];
  // The mark for none is -1 because 0 is a valid index, so a zeroed field would name the first
  // cap.
  int32_t sharedAmmoCapIndex;  // -1 none
  int32_t sharedAmmoCap;
  int32_t damage;
  uint8_t pad1628[4];
  // Doubles as a switch: the value 0 turns melee off, so it cannot be used for an instant swing.
  int32_t meleeTime;  // 0: no melee
  uint8_t pad1636[4];
  int32_t fireDelay;
  int32_t meleeDelay;
  int32_t meleeVariantDelay;
  uint8_t pad1652[4];
  int32_t fireTime;
  int32_t rechamberTime;
  int32_t rechamberNoOverrideTime;
  int32_t rechamberBrassTime;
  int32_t offhandPrepareTime;
  int32_t offhandStartTime;
  uint8_t pad1680[4];
  int32_t meleeAnimTime;
  int32_t meleeVariantTime;
  // Reload lengths are split by stage and by whether the clip was empty. The Variant fields have
  // no akimbo twins further down.
  int32_t reloadTime;
  uint8_t pad1696[4];
  int32_t reloadEmptyTime;
  int32_t reloadAddTime;
  int32_t reloadEmptyAddTime;
  int32_t reloadStartTime;
  int32_t reloadStartAddTime;
  int32_t reloadEndTime;
  int32_t reloadVariantTime;
  int32_t reloadAddVariantTime;
  int32_t reloadEmptyVariantTime;
  int32_t reloadEmptyAddVariantTime;
  uint8_t pad1740[8];
  // Lengths of putting the weapon away and raising it. Each of the normal, alt-switch and quick
  // forms has its own pair; StateDuration in bg_weapon_crosshair.cpp shows which state uses which.
  int32_t dropTime;
  int32_t raiseTime;
  int32_t altDropTime;
  int32_t altRaiseTime;
  int32_t quickDropTime;
  int32_t quickRaiseTime;
  int32_t firstRaiseTime;
  int32_t slot38Time;
  int32_t emptyRaiseTime;
  int32_t emptyDropTime;
  int32_t sprintInTime;
  int32_t sprintLoopTime;
  int32_t sprintOutTime;
  int32_t forcedLowerTime;
  int32_t loweredLoopTime;
  int32_t forcedRaiseTime;
  int32_t slot62Time;
  uint8_t pad1816[8];
  int32_t slot63Time;
  uint8_t pad1828[8];
  int32_t fuseTime;
  int32_t secondFuseTime;
  uint8_t pad1844[4];
  int32_t slot7Time;
  uint8_t pad1852[4];
  int32_t slot67Time;
  int32_t slot68Time;
  int32_t slot69Time;
  int32_t slot70Time;
  uint8_t pad1872[44];
  int32_t offhandSwitchTime;
  uint8_t pad1920[20];
  // The akimbo times mirror the block above at a constant distance of 300 bytes: fireDelay is at
  // 1640 and this field at 1940, dropTime at 1748 and akimboDropTime at 2048. Fillers stand where
  // no twin is named, so moving one block alone would break that distance.
  int32_t akimboFireDelay;
  int32_t akimboMeleeDelay;
  int32_t akimboMeleeVariantDelay;
  uint8_t pad1952[4];
  int32_t akimboFireTime;
  int32_t akimboRechamberTime;
  int32_t akimboRechamberNoOverrideTime;
  int32_t akimboRechamberBrassTime;
  int32_t akimboOffhandPrepareTime;
  uint8_t pad1976[8];
  int32_t akimboMeleeAnimTime;
  int32_t akimboMeleeVariantTime;
  int32_t akimboReloadTime;
  uint8_t pad1996[4];
  int32_t akimboReloadEmptyTime;
  int32_t akimboReloadAddTime;
  int32_t akimboReloadEmptyAddTime;
  int32_t akimboReloadStartTime;
  int32_t akimboReloadStartAddTime;
  int32_t akimboReloadEndTime;
  uint8_t pad2024[24];
  int32_t akimboDropTime;
  int32_t akimboRaiseTime;
  int32_t akimboAltDropTime;
  int32_t akimboAltRaiseTime;
  int32_t akimboQuickDropTime;
  int32_t akimboQuickRaiseTime;
  int32_t akimboFirstRaiseTime;
  int32_t akimboSlot38Time;
  int32_t akimboEmptyRaiseTime;
  int32_t akimboEmptyDropTime;
  int32_t akimboSprintInTime;
  int32_t akimboSprintLoopTime;
  int32_t akimboSprintOutTime;
  int32_t akimboForcedLowerTime;
  int32_t akimboLoweredLoopTime;
  int32_t akimboForcedRaiseTime;
  int32_t akimboSlot62Time;
  uint8_t pad2116[8];
  int32_t akimboSlot63Time;
  uint8_t pad2128[28];
  int32_t akimboSlot67Time;
  int32_t akimboSlot68Time;
  int32_t akimboSlot69Time;
  int32_t akimboSlot70Time;
  uint8_t pad2172[112];
  // With the clamp on, a stored 25 acts as 20 and a stored 2 as 4. Flag 3565 is the byte
  // adsZoomClamp near the end of the record.
  float adsZoomValue;  // clamped to [4, 20] while aiming, with flag 3565
  uint8_t pad2288[40];
  int32_t scopeOverlaySetting;
  uint8_t pad2332[132];
  int32_t adsInTime;
  uint8_t pad2468[4];
  int32_t adsOutTime;
  uint8_t pad2476[64];
  float adsAimThreshold;
  uint8_t pad2544[72];
  Material* scopeMaterials[2];
  Material* lastMaterial;
  uint8_t pad2640[8];
  int32_t lastShotTime;
  // This twin sits right after its normal field, not 300 bytes further on like those of the
  // earlier times.
  int32_t akimboLastShotTime;
  int32_t inspectTime;
  int32_t segmentedReloadAmmo;
  int32_t segmentedReloadAmmoAlt;
  uint8_t pad2668[16];
  int32_t explosionRadius;
  uint8_t pad2688[128];
  // Both tables live outside the record, so their length of 53 is a promise of the data that
  // sizeof cannot check.
  const float* floatTable;        // 53 floats
  const float* secondFloatTable;  // 53 floats
  uint8_t pad2832[68];
  int32_t adsSequenceShots;
  uint8_t pad2904[76];
  int32_t hipSequenceShots;
  uint8_t pad2984[208];
  int32_t pelletCount;
  float ricochetChance;
  float explosiveBulletRadiusFactor;
  int32_t deathAnimKind;
  uint8_t rifleBullet;
  uint8_t bulletDamageFlag;  // bullet hits carry damage flag 2
  uint8_t scriptedImpact;    // the game-type scripts handle the bullet's hit
  // Three byte flags end at 3211; these 21 bytes reach 3232, where 4-byte fields resume.
  uint8_t pad3211[21];
  int32_t midDamage;
  int32_t minDamage;
  uint8_t pad3240[8];
  float damageRangeMin;
  float damageRangeMax;
  // The engine's own places for values the shot and the swing read.
  int32_t meleeDamage;
  float adsSpread;  // degrees
  int32_t projectileSpeed;
  int32_t projectileSpeedUp;
  int32_t projectileSpeedForward;  // the horizontal boost of a throw
  uint8_t pad3276[124];
  int32_t projectileGuidance;  // bots: 1 a guided projectile
  uint8_t pad3404[8];
  // Test hasMeleeValues before using these three: when it is 0 their contents do not count, even
  // if they are nonzero.
  float meleeWidth;  // 3412, 3416 and 3420 count only with hasMeleeValues
  float meleeRange;
  float meleeHeight;
  float fireTimeChangeSeconds;
  int32_t fireTimeChangeShots;
  uint32_t fireTimeChangeMode;
  // A rate, not an amount per tick: 10 means 2 rounds a second on average.
  int32_t ammoRegen;  // per 5 s
  int32_t ammoPerShot;
  uint8_t pad3444[4];
  // The bot values keep off 3388-3399 and 3404-3423: the fly-by margins and the melee values.
  float botNoRange;  // exactly 1: no engagement range
  float reloadFraction;
  uint8_t pad3456[4];
  int32_t airLockKind;  // 1 or 2 reaches aerial targets
  uint8_t pad3464[8];
  // From here on the named fields are single bytes, which need no alignment and can sit at odd
  // offsets. Widening one to an int would shift those after it.
  uint8_t registerViewModel;
  uint8_t pad3473[1];
  uint8_t hasMeleeValues;
  uint8_t pad3475[2];
  uint8_t sharesAmmoByName;
  uint8_t pad3478[6];
  uint8_t fastReloadApplies;
  uint8_t pad3485[3];
  uint8_t rechamberEachShot;
  uint8_t hasAds;
  uint8_t canHoldBreath;
  uint8_t pad3491[3];
  uint8_t variableZoom;
  uint8_t pad3495[9];
  uint8_t thermalScope;
  uint8_t pad3505[4];
  uint8_t noAdsWhenClipEmpty;
  uint8_t segmentedReload;
  uint8_t stagedReloadAnims;
  uint8_t pad3512[1];
  uint8_t silenced;
  uint8_t pad3514[19];
  uint8_t scopeToggle;
  uint8_t scopeToggleAlt;
  uint8_t pad3535[8];
  uint8_t dualClipReload;  // with the fast-reload perk
  uint8_t alternatingReload;
  uint8_t pad3545[3];
  uint8_t namesAltWeapon;
  uint8_t pad3549[16];
  // Turns on the limits of 4 and 20 for adsZoomValue; when it is 0 that range does not apply.
  uint8_t adsZoomClamp;
  uint8_t scopeOverlay;
  uint8_t pad3567[37];
  // Neither byte is enough alone: the bonus needs this one and mgBonusB, and applies to an mg.
  uint8_t mgBonusA;  // with mgBonusB: an mg scores higher with bots
  uint8_t mgBonusB;
  uint8_t pad3606[1];
  uint8_t botNoGun;  // bots treat it like a riot shield
  uint8_t lockOnWeapon;
  uint8_t airTargeting;
  uint8_t combatLauncher;
  // Closes the record at 3616, a multiple of 8, so an array of definitions has no hidden gap
  // between elements.
  uint8_t pad3611[5];
};
// A filler of the wrong length usually shows up here and in every offset check after the place of
// the mistake, so start with the lowest failing offset.
static_assert(sizeof(WeaponDef) == 3616, "WeaponDef is 3616 bytes");
static_assert(offsetof(WeaponDef, internalName) == 0);
static_assert(offsetof(WeaponDef, altWeaponName) == 16);
static_assert(offsetof(WeaponDef, gunModels) == 24);
static_assert(offsetof(WeaponDef, scopeModels) == 48);
static_assert(offsetof(WeaponDef, lobbyWorldModelName) == 56);
static_assert(offsetof(WeaponDef, akimboAnims) == 64);
static_assert(offsetof(WeaponDef, akimboOtherHandAnims) == 72);
static_assert(offsetof(WeaponDef, hideTags) == 80);
static_assert(offsetof(WeaponDef, attachments) == 88);
static_assert(offsetof(WeaponDef, anims) == 96);
static_assert(offsetof(WeaponDef, animOverrides) == 104);
static_assert(offsetof(WeaponDef, soundOverrides) == 112);
static_assert(offsetof(WeaponDef, effectOverrides) == 120);
static_assert(offsetof(WeaponDef, timeOverrides) == 128);
static_assert(offsetof(WeaponDef, pairOverrides) == 136);
static_assert(offsetof(WeaponDef, effects) == 232);
static_assert(offsetof(WeaponDef, sounds) == 328);
// Checks the sound array's length as well: 328 + 74 x 8 = 920, so changing WEAPON_SOUND_SLOTS
// alone fails here.
static_assert(offsetof(WeaponDef, slotSounds) == 920);
static_assert(offsetof(WeaponDef, slotSoundsAlt) == 928);
static_assert(offsetof(WeaponDef, moreEffects) == 936);
static_assert(offsetof(WeaponDef, materials) == 976);
static_assert(offsetof(WeaponDef, worldModels) == 992);
static_assert(offsetof(WeaponDef, extraModels) == 1000);
static_assert(offsetof(WeaponDef, knifeModel) == 1016);
static_assert(offsetof(WeaponDef, secondKnifeModel) == 1024);
static_assert(offsetof(WeaponDef, moreMaterials) == 1032);
static_assert(offsetof(WeaponDef, ammoName) == 1080);
static_assert(offsetof(WeaponDef, clipName) == 1088);
static_assert(offsetof(WeaponDef, sharedAmmoCapName) == 1096);
static_assert(offsetof(WeaponDef, physCollmap) == 1104);
static_assert(offsetof(WeaponDef, physPreset) == 1112);
static_assert(offsetof(WeaponDef, meleeImpactRumble) == 1120);
static_assert(offsetof(WeaponDef, strings) == 1144);
static_assert(offsetof(WeaponDef, tracer) == 1176);
static_assert(offsetof(WeaponDef, secondTracer) == 1184);
static_assert(offsetof(WeaponDef, laser) == 1192);
static_assert(offsetof(WeaponDef, soundSet) == 1320);
static_assert(offsetof(WeaponDef, altWeapon) == 1328);
static_assert(offsetof(WeaponDef, numAttachments) == 1332);
static_assert(offsetof(WeaponDef, numAnimOverrides) == 1333);
static_assert(offsetof(WeaponDef, numSoundOverrides) == 1334);
static_assert(offsetof(WeaponDef, numEffectOverrides) == 1335);
static_assert(offsetof(WeaponDef, numTimeOverrides) == 1336);
static_assert(offsetof(WeaponDef, numPairOverrides) == 1337);
static_assert(offsetof(WeaponDef, playerAnimType) == 1338);
static_assert(offsetof(WeaponDef, weapType) == 1340);
static_assert(offsetof(WeaponDef, weapClass) == 1344);
static_assert(offsetof(WeaponDef, penetrateType) == 1348);
static_assert(offsetof(WeaponDef, penetrationMultiplier) == 1352);
static_assert(offsetof(WeaponDef, inventoryType) == 1360);
// Stands out of offset order, which does no harm because each check is independent. When adding
// one, search by field name, not by position.
static_assert(offsetof(WeaponDef, locationDamageMultipliers) == 1136);
static_assert(offsetof(WeaponDef, pelletCount) == 3192);
static_assert(offsetof(WeaponDef, deathAnimKind) == 3204);
static_assert(offsetof(WeaponDef, rifleBullet) == 3208);
static_assert(offsetof(WeaponDef, fireType) == 1364);
static_assert(offsetof(WeaponDef, barrelSetting) == 1368);
static_assert(offsetof(WeaponDef, adsFireMode) == 1372);
static_assert(offsetof(WeaponDef, burstDelay) == 1376);
static_assert(offsetof(WeaponDef, statLevel) == 1380);
static_assert(offsetof(WeaponDef, autoReload) == 1384);
static_assert(offsetof(WeaponDef, startAmmo) == 1580);
static_assert(offsetof(WeaponDef, ammoKey) == 1584);
// Together with ammoKey at 1584 and maxAmmo at 1600, this also pins the size of both key types at
// 8 bytes. A change to either type fails here.
static_assert(offsetof(WeaponDef, clipKey) == 1592);
static_assert(offsetof(WeaponDef, maxAmmo) == 1600);
static_assert(offsetof(WeaponDef, minClipAmmoToFire) == 1604);
static_assert(offsetof(WeaponDef, clipSize) == 1608);
static_assert(offsetof(WeaponDef, sharedAmmoCapIndex) == 1616);
static_assert(offsetof(WeaponDef, sharedAmmoCap) == 1620);
static_assert(offsetof(WeaponDef, damage) == 1624);
static_assert(offsetof(WeaponDef, meleeTime) == 1632);
static_assert(offsetof(WeaponDef, fireDelay) == 1640);
static_assert(offsetof(WeaponDef, meleeDelay) == 1644);
static_assert(offsetof(WeaponDef, meleeVariantDelay) == 1648);
static_assert(offsetof(WeaponDef, fireTime) == 1656);
static_assert(offsetof(WeaponDef, rechamberTime) == 1660);
static_assert(offsetof(WeaponDef, rechamberNoOverrideTime) == 1664);
static_assert(offsetof(WeaponDef, rechamberBrassTime) == 1668);
static_assert(offsetof(WeaponDef, offhandPrepareTime) == 1672);
static_assert(offsetof(WeaponDef, offhandStartTime) == 1676);
static_assert(offsetof(WeaponDef, meleeAnimTime) == 1684);
static_assert(offsetof(WeaponDef, meleeVariantTime) == 1688);
static_assert(offsetof(WeaponDef, reloadTime) == 1692);
static_assert(offsetof(WeaponDef, reloadEmptyTime) == 1700);
static_assert(offsetof(WeaponDef, reloadAddTime) == 1704);
static_assert(offsetof(WeaponDef, reloadEmptyAddTime) == 1708);
static_assert(offsetof(WeaponDef, reloadStartTime) == 1712);
static_assert(offsetof(WeaponDef, reloadStartAddTime) == 1716);
static_assert(offsetof(WeaponDef, reloadEndTime) == 1720);
static_assert(offsetof(WeaponDef, reloadVariantTime) == 1724);
static_assert(offsetof(WeaponDef, reloadAddVariantTime) == 1728);
static_assert(offsetof(WeaponDef, reloadEmptyVariantTime) == 1732);
static_assert(offsetof(WeaponDef, reloadEmptyAddVariantTime) == 1736);
static_assert(offsetof(WeaponDef, dropTime) == 1748);
static_assert(offsetof(WeaponDef, raiseTime) == 1752);
static_assert(offsetof(WeaponDef, altDropTime) == 1756);
static_assert(offsetof(WeaponDef, altRaiseTime) == 1760);
static_assert(offsetof(WeaponDef, quickDropTime) == 1764);
static_assert(offsetof(WeaponDef, quickRaiseTime) == 1768);
static_assert(offsetof(WeaponDef, firstRaiseTime) == 1772);
static_assert(offsetof(WeaponDef, slot38Time) == 1776);
static_assert(offsetof(WeaponDef, emptyRaiseTime) == 1780);
static_assert(offsetof(WeaponDef, emptyDropTime) == 1784);
static_assert(offsetof(WeaponDef, sprintInTime) == 1788);
static_assert(offsetof(WeaponDef, sprintLoopTime) == 1792);
static_assert(offsetof(WeaponDef, sprintOutTime) == 1796);
static_assert(offsetof(WeaponDef, forcedLowerTime) == 1800);
static_assert(offsetof(WeaponDef, loweredLoopTime) == 1804);
static_assert(offsetof(WeaponDef, forcedRaiseTime) == 1808);
static_assert(offsetof(WeaponDef, slot62Time) == 1812);
static_assert(offsetof(WeaponDef, slot63Time) == 1824);
static_assert(offsetof(WeaponDef, fuseTime) == 1836);
static_assert(offsetof(WeaponDef, secondFuseTime) == 1840);
static_assert(offsetof(WeaponDef, slot7Time) == 1848);
static_assert(offsetof(WeaponDef, slot67Time) == 1856);
static_assert(offsetof(WeaponDef, slot68Time) == 1860);
static_assert(offsetof(WeaponDef, slot69Time) == 1864);
static_assert(offsetof(WeaponDef, slot70Time) == 1868);
static_assert(offsetof(WeaponDef, offhandSwitchTime) == 1916);
// These akimbo checks can be verified by subtraction: each offset less 300 is that of the normal
// field of the same name.
static_assert(offsetof(WeaponDef, akimboFireDelay) == 1940);
static_assert(offsetof(WeaponDef, akimboMeleeDelay) == 1944);
static_assert(offsetof(WeaponDef, akimboMeleeVariantDelay) == 1948);
static_assert(offsetof(WeaponDef, akimboFireTime) == 1956);
static_assert(offsetof(WeaponDef, akimboRechamberTime) == 1960);
static_assert(offsetof(WeaponDef, akimboRechamberNoOverrideTime) == 1964);
static_assert(offsetof(WeaponDef, akimboRechamberBrassTime) == 1968);
static_assert(offsetof(WeaponDef, akimboOffhandPrepareTime) == 1972);
static_assert(offsetof(WeaponDef, akimboMeleeAnimTime) == 1984);
static_assert(offsetof(WeaponDef, akimboMeleeVariantTime) == 1988);
static_assert(offsetof(WeaponDef, akimboReloadTime) == 1992);
static_assert(offsetof(WeaponDef, akimboReloadEmptyTime) == 2000);
static_assert(offsetof(WeaponDef, akimboReloadAddTime) == 2004);
static_assert(offsetof(WeaponDef, akimboReloadEmptyAddTime) == 2008);
static_assert(offsetof(WeaponDef, akimboReloadStartTime) == 2012);
static_assert(offsetof(WeaponDef, akimboReloadStartAddTime) == 2016);
static_assert(offsetof(WeaponDef, akimboReloadEndTime) == 2020);
static_assert(offsetof(WeaponDef, akimboDropTime) == 2048);
static_assert(offsetof(WeaponDef, akimboRaiseTime) == 2052);
static_assert(offsetof(WeaponDef, akimboAltDropTime) == 2056);
static_assert(offsetof(WeaponDef, akimboAltRaiseTime) == 2060);
static_assert(offsetof(WeaponDef, akimboQuickDropTime) == 2064);
static_assert(offsetof(WeaponDef, akimboQuickRaiseTime) == 2068);
static_assert(offsetof(WeaponDef, akimboFirstRaiseTime) == 2072);
static_assert(offsetof(WeaponDef, akimboSlot38Time) == 2076);
static_assert(offsetof(WeaponDef, akimboEmptyRaiseTime) == 2080);
static_assert(offsetof(WeaponDef, akimboEmptyDropTime) == 2084);
static_assert(offsetof(WeaponDef, akimboSprintInTime) == 2088);
static_assert(offsetof(WeaponDef, akimboSprintLoopTime) == 2092);
static_assert(offsetof(WeaponDef, akimboSprintOutTime) == 2096);
static_assert(offsetof(WeaponDef, akimboForcedLowerTime) == 2100);
static_assert(offsetof(WeaponDef, akimboLoweredLoopTime) == 2104);
static_assert(offsetof(WeaponDef, akimboForcedRaiseTime) == 2108);
static_assert(offsetof(WeaponDef, akimboSlot62Time) == 2112);
static_assert(offsetof(WeaponDef, akimboSlot63Time) == 2124);
static_assert(offsetof(WeaponDef, akimboSlot67Time) == 2156);
static_assert(offsetof(WeaponDef, akimboSlot68Time) == 2160);
static_assert(offsetof(WeaponDef, akimboSlot69Time) == 2164);
static_assert(offsetof(WeaponDef, akimboSlot70Time) == 2168);
static_assert(offsetof(WeaponDef, adsZoomValue) == 2284);
static_assert(offsetof(WeaponDef, scopeOverlaySetting) == 2328);
static_assert(offsetof(WeaponDef, adsInTime) == 2464);
static_assert(offsetof(WeaponDef, adsOutTime) == 2472);
static_assert(offsetof(WeaponDef, adsAimThreshold) == 2540);
static_assert(offsetof(WeaponDef, scopeMaterials) == 2616);
static_assert(offsetof(WeaponDef, lastMaterial) == 2632);
static_assert(offsetof(WeaponDef, lastShotTime) == 2648);
static_assert(offsetof(WeaponDef, akimboLastShotTime) == 2652);
static_assert(offsetof(WeaponDef, inspectTime) == 2656);
static_assert(offsetof(WeaponDef, segmentedReloadAmmo) == 2660);
static_assert(offsetof(WeaponDef, segmentedReloadAmmoAlt) == 2664);
static_assert(offsetof(WeaponDef, explosionRadius) == 2684);
static_assert(offsetof(WeaponDef, floatTable) == 2816);
static_assert(offsetof(WeaponDef, secondFloatTable) == 2824);
static_assert(offsetof(WeaponDef, adsSequenceShots) == 2900);
static_assert(offsetof(WeaponDef, hipSequenceShots) == 2980);
static_assert(offsetof(WeaponDef, midDamage) == 3232);
static_assert(offsetof(WeaponDef, minDamage) == 3236);
static_assert(offsetof(WeaponDef, damageRangeMin) == 3248);
static_assert(offsetof(WeaponDef, damageRangeMax) == 3252);
static_assert(offsetof(WeaponDef, meleeDamage) == 3256);
static_assert(offsetof(WeaponDef, adsSpread) == 3260);
// projectileSpeed and projectileSpeedUp lie between adsSpread at 3260 and this field without
// checks of their own. Both are 4-byte integers, so swapping them would still build while the data
// changed places.
static_assert(offsetof(WeaponDef, projectileSpeedForward) == 3272);
static_assert(offsetof(WeaponDef, meleeWidth) == 3412);
static_assert(offsetof(WeaponDef, meleeRange) == 3416);
static_assert(offsetof(WeaponDef, meleeHeight) == 3420);
static_assert(offsetof(WeaponDef, fireTimeChangeSeconds) == 3424);
static_assert(offsetof(WeaponDef, fireTimeChangeShots) == 3428);
static_assert(offsetof(WeaponDef, fireTimeChangeMode) == 3432);
static_assert(offsetof(WeaponDef, ammoRegen) == 3436);
static_assert(offsetof(WeaponDef, ammoPerShot) == 3440);
static_assert(offsetof(WeaponDef, registerViewModel) == 3472);
static_assert(offsetof(WeaponDef, hasMeleeValues) == 3474);
static_assert(offsetof(WeaponDef, projectileGuidance) == 3400);
static_assert(offsetof(WeaponDef, botNoRange) == 3448);
static_assert(offsetof(WeaponDef, reloadFraction) == 3452);
static_assert(offsetof(WeaponDef, airLockKind) == 3460);
static_assert(offsetof(WeaponDef, mgBonusA) == 3604);
static_assert(offsetof(WeaponDef, mgBonusB) == 3605);
static_assert(offsetof(WeaponDef, botNoGun) == 3607);
static_assert(offsetof(WeaponDef, lockOnWeapon) == 3608);
static_assert(offsetof(WeaponDef, airTargeting) == 3609);
static_assert(offsetof(WeaponDef, combatLauncher) == 3610);
static_assert(offsetof(WeaponDef, sharesAmmoByName) == 3477);
static_assert(offsetof(WeaponDef, fastReloadApplies) == 3484);
static_assert(offsetof(WeaponDef, rechamberEachShot) == 3488);
static_assert(offsetof(WeaponDef, hasAds) == 3489);
static_assert(offsetof(WeaponDef, canHoldBreath) == 3490);
static_assert(offsetof(WeaponDef, variableZoom) == 3494);
static_assert(offsetof(WeaponDef, thermalScope) == 3504);
static_assert(offsetof(WeaponDef, noAdsWhenClipEmpty) == 3509);
static_assert(offsetof(WeaponDef, segmentedReload) == 3510);
static_assert(offsetof(WeaponDef, stagedReloadAnims) == 3511);
static_assert(offsetof(WeaponDef, silenced) == 3513);
static_assert(offsetof(WeaponDef, scopeToggle) == 3533);
static_assert(offsetof(WeaponDef, scopeToggleAlt) == 3534);
static_assert(offsetof(WeaponDef, dualClipReload) == 3543);
static_assert(offsetof(WeaponDef, alternatingReload) == 3544);
static_assert(offsetof(WeaponDef, namesAltWeapon) == 3548);
static_assert(offsetof(WeaponDef, adsZoomClamp) == 3565);
static_assert(offsetof(WeaponDef, scopeOverlay) == 3566);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(WeaponPairOverride, first) == 8 && offsetof(WeaponPairOverride, second) == 16);
// Confirms the 4 bytes of padding after value, which appear nowhere in the struct itself.
static_assert(offsetof(WeaponSoundSet, sounds) == 8);
static_assert(offsetof(AttachmentDef, name) == 0);
// Same offset as number, since both are members of one union; a loader that turns stored text into
// a pointer writes it here.
static_assert(offsetof(AttachmentOverride, text) == 8);
